#include "update/ZodiUpdater.h"

// Placeholder: no self-updater. The real stand-in replaces this file's bodies.
namespace valso::zodi
{

struct ZodiUpdater::Handle
{
};

ZodiUpdater::ZodiUpdater() = default;
ZodiUpdater::~ZodiUpdater() = default;

bool ZodiUpdater::isAvailable() const { return false; }
bool ZodiUpdater::supportsAutomaticDownloads() const { return false; }
bool ZodiUpdater::canCheckForUpdates() const { return false; }
void ZodiUpdater::setAutomaticallyChecksForUpdates (bool) {}
void ZodiUpdater::setAutomaticallyDownloadsUpdates (bool) {}
void ZodiUpdater::checkForUpdates() {}

} // namespace valso::zodi

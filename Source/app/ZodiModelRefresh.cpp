#include "app/ZodiModel.h"

#include "storage/ZodiProduct.h"
#include "storage/ZodiStorage.h"

namespace valso::zodi
{
namespace
{
const juce::String& firstNonEmpty (const juce::String& a, const juce::String& b)
{
    return a.isNotEmpty() ? a : b;
}

// The state file holds the default version when no catalogue was ever read; a release
// that really is the default version is never newer than what is installed, so nothing
// is lost by treating it as unknown.
bool wasLearnt (const ProductState& stored)
{
    return stored.availableVersion.isNotEmpty() && stored.availableVersion != ZodiProduct::defaultAvailableVersion;
}
} // namespace

void ZodiModel::inspectAtConstruction()
{
    const auto stored = ZodiStorage::loadProductState();
    const auto inspection = InstallerService::inspectQuorlaInstallation (preferences);
    const bool complete = inspection.isComplete (preferences);

    const juce::ScopedLock lock (stateLock);
    state.audioUnitInstalled = inspection.audioUnitInstalled;
    state.vst3Installed = inspection.vst3Installed;
    state.installed = complete;
    state.installedVersion = complete ? firstNonEmpty (inspection.installedVersion, stored.installedVersion) : juce::String();
    state.availableVersion = stored.availableVersion;
    availableVersionLearnt = wasLearnt (stored);
}

void ZodiModel::start()
{
    run ("Checking your instruments", [this]
         {
             ReleaseInfo release;
             {
                 const juce::ScopedLock lock (stateLock);
                 release = latestRelease;
             }

             juce::String errorText;
             std::vector<ReleaseNote> history;

             if (const auto read = api.readQuorlaRelease (InstallerService::platformId(), ZodiApi::invalidCatalogueMessage, release); read.failed())
                 errorText = read.getErrorMessage();

             const auto historyResponse = api.releaseHistory (ZodiProduct::productIdentifier);

             if (historyResponse.succeeded())
                 ZodiApi::parseReleaseHistory (historyResponse.json, history);

             const auto prefs = installationPreferencesSnapshot();
             const auto inspection = InstallerService::inspectQuorlaInstallation (prefs);
             const bool complete = inspection.isComplete (prefs);
             auto stored = ZodiStorage::loadProductState();

             // Without a catalogue now, the release known from earlier in this run or the
             // version stored by an earlier run stands; the default never offers an update.
             const bool learnt = release.version.isNotEmpty() || wasLearnt (stored);
             auto availableVersion = release.version.isNotEmpty() ? release.version : stored.availableVersion;

             if (availableVersion.isEmpty())
                 availableVersion = ZodiProduct::defaultAvailableVersion;

             const auto installedVersion = complete ? firstNonEmpty (firstNonEmpty (inspection.installedVersion, stored.installedVersion), release.version)
                                                    : juce::String();
             const bool updateAvailable = complete && learnt && installedVersion != availableVersion;

             {
                 const juce::ScopedLock lock (stateLock);
                 latestRelease = release;
                 availableVersionLearnt = learnt;
                 state.availableVersion = availableVersion;
             }

             stored.installed = complete;
             stored.installedVersion = installedVersion;
             stored.availableVersion = availableVersion;
             ZodiStorage::saveProductState (stored);

             finish ([complete, inspection, installedVersion, availableVersion, updateAvailable, release, errorText,
                      history = std::move (history)] (ZodiViewState& s) mutable
                     {
                         s.installed = complete;
                         s.audioUnitInstalled = inspection.audioUnitInstalled;
                         s.vst3Installed = inspection.vst3Installed;
                         s.installedVersion = installedVersion;
                         s.availableVersion = availableVersion;
                         s.updateAvailable = updateAvailable;
                         s.releaseSummary = release.releaseSummary;
                         s.releaseHistory = std::move (history);
                         s.errorMessage = errorText;
                     });
         });
}

void ZodiModel::pollInstallation()
{
    const auto prefs = installationPreferencesSnapshot();
    const auto inspection = InstallerService::inspectQuorlaInstallation (prefs);
    const bool complete = inspection.isComplete (prefs);

    juce::String newVersion;
    juce::String available;

    {
        const juce::ScopedLock lock (stateLock);

        if (complete)
            newVersion = firstNonEmpty (firstNonEmpty (inspection.installedVersion, state.installedVersion), state.availableVersion);

        available = state.availableVersion;
        const bool newUpdate = complete && availableVersionLearnt && newVersion.isNotEmpty() && available.isNotEmpty()
                            && newVersion != available;

        if (complete == state.installed && newVersion == state.installedVersion
            && inspection.audioUnitInstalled == state.audioUnitInstalled
            && inspection.vst3Installed == state.vst3Installed && newUpdate == state.updateAvailable)
            return;

        state.installed = complete;
        state.installedVersion = newVersion;
        state.audioUnitInstalled = inspection.audioUnitInstalled;
        state.vst3Installed = inspection.vst3Installed;
        state.updateAvailable = newUpdate;
    }

    auto stored = ZodiStorage::loadProductState();
    stored.installed = complete;
    stored.installedVersion = newVersion;
    stored.availableVersion = available;
    ZodiStorage::saveProductState (stored);

    sendChangeMessage();
}

void ZodiModel::refreshInstallation()
{
    pollInstallation();
}

void ZodiModel::setInstallationPreferences (InstallerService::InstallationPreferences newPreferences)
{
    {
        const juce::ScopedLock lock (stateLock);
        preferences = std::move (newPreferences);
    }

    pollInstallation();
}

InstallerService::InstallationPreferences ZodiModel::installationPreferencesSnapshot() const
{
    const juce::ScopedLock lock (stateLock);
    return preferences;
}

} // namespace valso::zodi

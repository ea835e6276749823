#include "installer/InstallerService.h"

// Placeholder bodies; the real uninstaller replaces them.
namespace valso::zodi
{

juce::Result InstallerService::uninstallQuorla (RemovalMode, const InstallationPreferences&)
{
    return juce::Result::fail ("QUORLA was not removed.");
}

juce::Result InstallerService::uninstallQuorla (RemovalMode mode)
{
    return uninstallQuorla (mode, InstallationPreferences {});
}

juce::Result InstallerService::removeQuorlaPluginFiles (const juce::File&)
{
    return juce::Result::ok();
}

} // namespace valso::zodi

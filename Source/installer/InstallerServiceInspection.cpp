#include "installer/InstallerService.h"

#include "platform/BundleVersion.h"
#include "platform/MacPaths.h"
#include "platform/SystemPaths.h"
#include "storage/ZodiProduct.h"

namespace valso::zodi
{
namespace
{
InstallerService::InstallationState inspectBundles (const juce::File& audioUnitFolder, const juce::File& vst3Folder)
{
    InstallerService::InstallationState state;

    const auto audioUnitBundle = audioUnitFolder.getChildFile (ZodiProduct::audioUnitBundleName);
    const auto vst3Bundle = vst3Folder.getChildFile (ZodiProduct::vst3BundleName);

    state.audioUnitInstalled = audioUnitBundle.exists();
    state.vst3Installed = vst3Bundle.exists();

    if (state.vst3Installed)
        state.installedVersion = BundleVersion::read (vst3Bundle);
    else if (state.audioUnitInstalled)
        state.installedVersion = BundleVersion::read (audioUnitBundle);

    return state;
}

juce::File pluginRootFor (const InstallerService::InstallationPreferences& prefs)
{
    return prefs.scope != InstallerService::InstallScope::system ? InstallerService::userPluginRoot()
                                                                 : InstallerService::systemPluginRoot();
}
} // namespace

bool InstallerService::InstallationState::isComplete (const InstallationPreferences& prefs) const noexcept
{
    if (prefs.installVst3)
        return vst3Installed && (! prefs.installAudioUnit || audioUnitInstalled);

    return prefs.installAudioUnit && audioUnitInstalled;
}

juce::String InstallerService::platformId()
{
    return "macos-universal";
}

juce::File InstallerService::systemPluginRoot()
{
    return SystemPaths::resolveFile (MacPaths::systemPluginRoot);
}

juce::File InstallerService::userPluginRoot()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Library/Audio/Plug-Ins");
}

juce::File InstallerService::audioUnitInstallDirectory (const InstallationPreferences& prefs)
{
    return pluginRootFor (prefs).getChildFile ("Components");
}

juce::File InstallerService::vst3InstallDirectory (const InstallationPreferences& prefs)
{
    if (prefs.customVst3Directory.isNotEmpty())
        return juce::File (prefs.customVst3Directory);

    return pluginRootFor (prefs).getChildFile ("VST3");
}

InstallerService::InstallationState InstallerService::inspectQuorlaInstallation (const InstallationPreferences& prefs)
{
    return inspectBundles (audioUnitInstallDirectory (prefs), vst3InstallDirectory (prefs));
}

InstallerService::InstallationState InstallerService::inspectQuorlaInstallation()
{
    return inspectQuorlaInstallation (InstallationPreferences {});
}

bool InstallerService::isQuorlaInstalled()
{
    return inspectQuorlaInstallation().isComplete();
}

InstallerService::InstallationState InstallerService::inspectQuorlaInstallationAtRoot (const juce::File& root)
{
    return inspectBundles (root.getChildFile ("Components"), root.getChildFile ("VST3"));
}

bool InstallerService::containsQuorlaPluginFiles (const juce::File& root)
{
    if (root.getChildFile ("Components").getChildFile (ZodiProduct::audioUnitBundleName).exists())
        return true;

    return root.getChildFile ("VST3").getChildFile (ZodiProduct::vst3BundleName).exists();
}

} // namespace valso::zodi

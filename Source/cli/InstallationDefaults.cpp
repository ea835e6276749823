#include "cli/InstallationDefaults.h"

#include <juce_data_structures/juce_data_structures.h>

namespace valso::zodi::cli
{
namespace
{
juce::PropertiesFile::Options settingsOptions()
{
    // The same file as the app's settings panel.
    juce::PropertiesFile::Options options;
    options.applicationName = "Valso Zodi";
    options.filenameSuffix = "settings";
    options.folderName = "Valso Audio/Valso Zodi";
    options.osxLibrarySubFolder = "Application Support";
    return options;
}
} // namespace

juce::File InstallationDefaults::settingsFile()
{
    return settingsOptions().getDefaultFile();
}

InstallerService::InstallationPreferences InstallationDefaults::fromSettings()
{
    InstallerService::InstallationPreferences prefs;
    const auto file = settingsFile();

    if (! file.existsAsFile())
        return prefs;

    // Read-only: a PropertiesFile saves itself when changed, so read through a copy of the
    // values rather than through the file object.
    const juce::PropertiesFile settings (file, settingsOptions());
    juce::PropertySet values;
    values.addAllPropertiesFrom (settings);

    prefs.installVst3 = values.getBoolValue ("installVst3", true);
    prefs.installAudioUnit = values.getBoolValue ("installAudioUnit", true);

    if (! prefs.installVst3 && ! prefs.installAudioUnit)
        prefs.installVst3 = true;

    prefs.scope = values.getValue ("installScope", "system") == "user" ? InstallerService::InstallScope::user
                                                                       : InstallerService::InstallScope::system;

    // Only a full path counts, as in the app: a relative one would depend on the working folder.
    const auto folder = values.getValue ("customVst3Directory").trim();

    if (values.getBoolValue ("customVst3Enabled", false) && juce::File::isAbsolutePath (folder))
        prefs.customVst3Directory = folder;

    prefs.keepDownloadedInstallers = values.getBoolValue ("keepDownloadedInstallers", false);
    return prefs;
}

InstallerService::InstallationPreferences InstallationDefaults::forRun (const CommandLineOptions& options)
{
    auto prefs = fromSettings();

    if (options.audioUnit.has_value())
        prefs.installAudioUnit = *options.audioUnit;

    if (options.vst3.has_value())
        prefs.installVst3 = *options.vst3;

    if (options.scope.has_value())
        prefs.scope = *options.scope;

    if (options.vst3Folder.isNotEmpty())
        prefs.customVst3Directory = options.vst3Folder;

    if (options.keepInstaller)
        prefs.keepDownloadedInstallers = true;

    return prefs;
}

} // namespace valso::zodi::cli

#include "storage/ZodiSettings.h"

#include <gtest/gtest.h>

#include <map>

namespace valso::zodi
{
namespace
{
using Key = ZodiSettings::Key;
using Scope = InstallerService::InstallScope;

TEST (ZodiSettings, InstallationChoicesAsTheWindowAndTheCommandLineReadThem)
{
    struct Case
    {
        const char* what;
        std::map<juce::String, juce::String> values;
        bool vst3, audioUnit;
        Scope scope;
        const char* customFolder;
        bool keep;
        const char* keptFolder = "";
    };

    const auto absolute = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Custom VST3").getFullPathName();

    const Case cases[] = {
        { "nothing stored", {}, true, true, Scope::system, "", false },
        { "no format selected", { { Key::installVst3, "0" }, { Key::installAudioUnit, "0" } }, true, false, Scope::system, "", false },
        { "Audio Unit only", { { Key::installVst3, "0" } }, false, true, Scope::system, "", false },
        { "current user", { { Key::installScope, ZodiSettings::userScope } }, true, true, Scope::user, "", false },
        { "unknown scope", { { Key::installScope, "everyone" } }, true, true, Scope::system, "", false },
        { "custom folder off", { { Key::customVst3Directory, absolute } }, true, true, Scope::system, "", false, absolute.toRawUTF8() },
        { "custom folder on", { { Key::customVst3Enabled, "1" }, { Key::customVst3Directory, " " + absolute + " " } }, true, true, Scope::system, absolute.toRawUTF8(), false, absolute.toRawUTF8() },
        { "relative folder", { { Key::customVst3Enabled, "1" }, { Key::customVst3Directory, "Plug-Ins/VST3" } }, true, true, Scope::system, "", false },
        { "keep installers", { { Key::keepDownloadedInstallers, "1" } }, true, true, Scope::system, "", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::PropertySet values;

        for (const auto& [key, value] : c.values)
            values.setValue (key, value);

        const auto prefs = ZodiSettings::installationPreferences (values);
        EXPECT_EQ (prefs.installVst3, c.vst3);
        EXPECT_EQ (prefs.installAudioUnit, c.audioUnit);
        EXPECT_EQ (prefs.scope, c.scope);
        EXPECT_EQ (prefs.customVst3Directory, juce::String (c.customFolder));
        EXPECT_EQ (prefs.keptCustomVst3Directory, juce::String (c.keptFolder));
        EXPECT_EQ (prefs.keepDownloadedInstallers, c.keep);
    }
}

} // namespace
} // namespace valso::zodi

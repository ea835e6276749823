// Removing the instrument from every place it may have been put.
#include "InstallerTestSupport.h"

#include "storage/CustomVst3FolderRecord.h"
#include "storage/ValsoPaths.h"
#include "storage/ZodiProduct.h"

namespace valso::zodi::test
{
namespace
{
class UninstallationTest : public InstallerTest
{
protected:
    juce::File creativeData() const { return services::ValsoPaths::dataRoot().getChildFile ("Quorla"); }

    void makeCreativeData() const
    {
        creativeData().getChildFile ("Archive").createDirectory();
        creativeData().getChildFile ("Archive/Take 1.qrl").replaceWithText ("music");
    }
};

TEST_F (UninstallationTest, RemovesWhatIsThereWithAsFewPromptsAsNeeded)
{
    using Mode = InstallerService::RemovalMode;

    struct Case
    {
        const char* name;
        Mode mode;
        Scope scope;
        bool systemAudioUnit, systemVst3, userAudioUnit, userVst3, withCreativeData;
        int prompts;
    };

    const Case cases[] = {
        { "nothing installed, plug-in only", Mode::pluginOnly, Scope::system, false, false, false, false, true, 0 },
        { "nothing installed, with creative data", Mode::pluginAndCreativeData, Scope::system, false, false, false, false, true, 0 },
        { "nothing installed, no creative data", Mode::pluginAndCreativeData, Scope::user, false, false, false, false, false, 0 },
        { "only the current user's bundles", Mode::pluginOnly, Scope::user, false, false, true, true, true, 0 },
        { "only the all-users VST3", Mode::pluginOnly, Scope::system, false, true, false, false, true, 1 },
        { "everything, with creative data", Mode::pluginAndCreativeData, Scope::system, true, true, true, true, true, 1 },
        { "current-user scope still removes all-users bundles", Mode::pluginOnly, Scope::user, true, true, false, true, true, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestEnvironment caseEnvironment;
        ASSERT_TRUE (installStandInTools (caseEnvironment.standInRoot()));

        const auto systemPlugins = caseEnvironment.standInRoot().getChildFile ("Library/Audio/Plug-Ins");
        const auto userPlugins = caseEnvironment.home().getChildFile ("Library/Audio/Plug-Ins");

        if (c.systemAudioUnit)
            makeBundle (systemPlugins.getChildFile ("Components").getChildFile (ZodiProduct::audioUnitBundleName), "1.0");
        if (c.systemVst3)
            makeBundle (systemPlugins.getChildFile ("VST3").getChildFile (ZodiProduct::vst3BundleName), "1.0");
        if (c.userAudioUnit)
            makeBundle (userPlugins.getChildFile ("Components").getChildFile (ZodiProduct::audioUnitBundleName), "1.0");
        if (c.userVst3)
            makeBundle (userPlugins.getChildFile ("VST3").getChildFile (ZodiProduct::vst3BundleName), "1.0");
        if (c.withCreativeData)
            makeCreativeData();

        const auto result = InstallerService::uninstallQuorla (c.mode, makePrefs (c.scope, true, true));
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (c.prompts, countPrompts (caseEnvironment.standInRoot()));
        EXPECT_FALSE (InstallerService::containsQuorlaPluginFiles (systemPlugins));
        EXPECT_FALSE (InstallerService::containsQuorlaPluginFiles (userPlugins));
        EXPECT_EQ (c.withCreativeData && c.mode == Mode::pluginOnly, creativeData().exists());
        // Only the instrument's own files go.
        EXPECT_TRUE (systemPlugins.getChildFile ("Components").isDirectory() || ! c.systemAudioUnit);
    }
}

TEST_F (UninstallationTest, DismissedPromptKeepsTheUsersBundlesAndData)
{
    makeBundle (systemBundle ("au"), "1.0");
    makeBundle (userBundle ("vst3"), "1.0");
    makeCreativeData();
    setPromptAnswer (root(), PromptAnswer::cancel);

    EXPECT_EQ (juce::String ("QUORLA was not removed."),
               InstallerService::uninstallQuorla (InstallerService::RemovalMode::pluginAndCreativeData, makePrefs (Scope::user, true, true)).getErrorMessage());
    EXPECT_EQ (1, countPrompts (root()));
    EXPECT_TRUE (systemBundle ("au").isDirectory());
    EXPECT_TRUE (userBundle ("vst3").isDirectory());
    EXPECT_TRUE (creativeData().getChildFile ("Archive/Take 1.qrl").existsAsFile());
}

TEST_F (UninstallationTest, CustomFolderBundleIsRemoved)
{
    const auto custom = environment.folder().getChildFile ("Custom VST3");
    makeBundle (custom.getChildFile (ZodiProduct::vst3BundleName), "1.0");

    EXPECT_TRUE (InstallerService::uninstallQuorla (InstallerService::RemovalMode::pluginOnly, makePrefs (Scope::system, true, true, custom.getFullPathName())).wasOk());
    EXPECT_FALSE (custom.getChildFile (ZodiProduct::vst3BundleName).exists());
    EXPECT_TRUE (custom.isDirectory());
    EXPECT_EQ (0, countPrompts (root()));
}

TEST_F (UninstallationTest, RemovesTheVst3FromEveryCustomFolderItMayBeIn)
{
    using Mode = InstallerService::RemovalMode;

    struct Case
    {
        const char* name;
        bool optionOn, keptInSettings, lastInstall;
        Mode mode;
    };

    // Where the bundle is, and what still leads there.
    const Case cases[] = {
        { "the option is off, the folder still kept in the settings", false, true, false, Mode::pluginOnly },
        { "the option is off, everything removed", false, true, false, Mode::pluginAndCreativeData },
        { "the settings point elsewhere, only the last installation knows it", false, false, true, Mode::pluginAndCreativeData },
        { "the option is on and points at it", true, false, false, Mode::pluginAndCreativeData },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestEnvironment caseEnvironment;
        ASSERT_TRUE (installStandInTools (caseEnvironment.standInRoot()));
        const auto custom = caseEnvironment.folder().getChildFile ("Big Drive/VST3");
        const auto elsewhere = caseEnvironment.folder().getChildFile ("Other VST3");
        const auto bundle = custom.getChildFile (ZodiProduct::vst3BundleName);
        makeBundle (bundle, "1.0");
        custom.getChildFile ("Quorla.vst3.bak").replaceWithText ("not ours");
        makeCreativeData();

        auto prefs = makePrefs (Scope::system, true, true, c.optionOn ? custom.getFullPathName() : juce::String());
        prefs.keptCustomVst3Directory = c.keptInSettings || c.optionOn ? custom.getFullPathName() : elsewhere.getFullPathName();

        if (c.lastInstall)
        {
            ASSERT_TRUE (CustomVst3FolderRecord::save (custom.getFullPathName()).wasOk());
        }

        EXPECT_TRUE (InstallerService::isQuorlaPresentAnywhere (prefs));

        const auto result = InstallerService::uninstallQuorla (c.mode, prefs);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_FALSE (bundle.exists());
        EXPECT_TRUE (custom.getChildFile ("Quorla.vst3.bak").existsAsFile());
        EXPECT_EQ (c.mode == Mode::pluginOnly, creativeData().exists());
        EXPECT_FALSE (InstallerService::isQuorlaPresentAnywhere (prefs));
        EXPECT_EQ (0, countPrompts (caseEnvironment.standInRoot()));
    }
}

TEST_F (UninstallationTest, CreativeDataStaysWhileARememberedFolderStillHoldsTheBundle)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to switch to an unprivileged user";

    // The last installation went into a folder that only the administrator can change, and
    // the settings no longer mention it.
    const auto custom = environment.folder().getChildFile ("Root's VST3");
    const auto bundle = custom.getChildFile (ZodiProduct::vst3BundleName);
    makeBundle (bundle, "1.0");
    makeCreativeData();
    ASSERT_TRUE (CustomVst3FolderRecord::save (custom.getFullPathName()).wasOk());
    setPromptAnswer (root(), PromptAnswer::cancel);
    openToEveryone (standInRecordFolder (root()));
    openToEveryone (environment.home());

    juce::Result result = juce::Result::ok();
    {
        UnprivilegedScope unprivileged;
        ASSERT_TRUE (unprivileged.switched);
        result = InstallerService::uninstallQuorla (InstallerService::RemovalMode::pluginAndCreativeData, makePrefs (Scope::user, true, true));
    }

    EXPECT_EQ (juce::String ("QUORLA could not be removed from the custom VST3 directory."), result.getErrorMessage());
    EXPECT_EQ (1, countPrompts (root()));
    EXPECT_TRUE (bundle.isDirectory());
    EXPECT_TRUE (creativeData().getChildFile ("Archive/Take 1.qrl").existsAsFile());
}

TEST_F (UninstallationTest, ARememberedFolderThatIsNotAFullPathIsIgnored)
{
    const auto relative = environment.folder().getChildFile ("relative");
    makeBundle (relative.getChildFile (ZodiProduct::vst3BundleName), "1.0");

    const juce::String stored[] = { "relative", "./relative", "~/Library/Audio/Plug-Ins/VST3", "/tmp/with\nnewline", juce::String ("/tmp/with") + juce::String::charToString (0x1b) + "escape" };

    for (const auto& text : stored)
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (CustomVst3FolderRecord::isUsableFolder (text));
        CustomVst3FolderRecord::file().getParentDirectory().createDirectory();
        CustomVst3FolderRecord::file().replaceWithText (text + "\n", false, false, "\n");
        EXPECT_EQ (juce::String(), CustomVst3FolderRecord::load());
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    environment.folder().setAsCurrentWorkingDirectory();
    EXPECT_TRUE (InstallerService::uninstallQuorla (InstallerService::RemovalMode::pluginOnly).wasOk());
    cwd.setAsCurrentWorkingDirectory();
    EXPECT_TRUE (relative.getChildFile (ZodiProduct::vst3BundleName).isDirectory());
}

TEST_F (UninstallationTest, UnwritableCustomFolderPromptsOnce)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to switch to an unprivileged user";

    const auto custom = environment.folder().getChildFile ("Root's VST3");
    makeBundle (custom.getChildFile (ZodiProduct::vst3BundleName), "1.0");
    openToEveryone (standInRecordFolder (root()));
    openToEveryone (environment.home());

    juce::Result result = juce::Result::ok();
    {
        UnprivilegedScope unprivileged;
        ASSERT_TRUE (unprivileged.switched);
        result = InstallerService::uninstallQuorla (InstallerService::RemovalMode::pluginOnly, makePrefs (Scope::user, true, true, custom.getFullPathName()));
    }

    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_FALSE (custom.getChildFile (ZodiProduct::vst3BundleName).exists());
    EXPECT_EQ (1, countPrompts (root()));
}

TEST_F (UninstallationTest, BundlePutBackIsReportedAndDataKept)
{
    // A scripting host whose approved command "removes" the all-users bundles and then
    // another process puts the VST3 back.
    const auto putBack = systemBundle ("vst3");
    const auto osascript = root().getChildFile ("usr/bin/osascript");
    ASSERT_TRUE (osascript.moveFileTo (root().getChildFile ("usr/bin/osascript-real")));
    osascript.replaceWithText ("#!/bin/sh\n\"$(dirname \"$0\")/osascript-real\" \"$@\" || exit $?\nmkdir -p '" + putBack.getFullPathName() + "'\n", false, false, "\n");
    ::chmod (osascript.getFullPathName().toRawUTF8(), 0755);

    makeBundle (systemBundle ("vst3"), "1.0");
    makeCreativeData();

    EXPECT_EQ (juce::String ("QUORLA plug-in files are still present after uninstalling."),
               InstallerService::uninstallQuorla (InstallerService::RemovalMode::pluginAndCreativeData, makePrefs (Scope::system, true, true)).getErrorMessage());
    EXPECT_EQ (1, countPrompts (root()));
    EXPECT_TRUE (creativeData().getChildFile ("Archive/Take 1.qrl").existsAsFile());
}

TEST_F (UninstallationTest, ReportsAUserBundleThatCannotBeDeleted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to switch to an unprivileged user";

    const auto bundle = userBundle ("au");
    makeBundle (bundle, "1.0");

    juce::Result result = juce::Result::ok();
    {
        UnprivilegedScope unprivileged;
        ASSERT_TRUE (unprivileged.switched);
        result = InstallerService::removeQuorlaPluginFiles (InstallerService::userPluginRoot());
    }

    EXPECT_EQ ("QUORLA could not be removed from " + bundle.getFullPathName() + ".", result.getErrorMessage());
    EXPECT_TRUE (bundle.isDirectory());
}

TEST_F (UninstallationTest, MissingScriptingHostIsReported)
{
    makeBundle (systemBundle ("au"), "1.0");
    root().getChildFile ("usr/bin/osascript").deleteFile();

    EXPECT_EQ (juce::String ("Could not open the macOS administrator prompt."),
               InstallerService::uninstallQuorla (InstallerService::RemovalMode::pluginOnly).getErrorMessage());
}

} // namespace
} // namespace valso::zodi::test

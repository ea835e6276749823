// Paths holding spaces, quotes, command substitutions, backticks and semicolons reach the
// tools as data: installation and removal work, and nothing is ever run from a path.
#include "InstallerTestSupport.h"

#include "installer/AdministratorScript.h"
#include "platform/SystemPaths.h"
#include "platform/ToolProcess.h"
#include "storage/ZodiProduct.h"

#include <cstdlib>

namespace valso::zodi::test
{
namespace
{
// Each injection, if it ever ran, would create "injected" in the home folder.
const juce::String hostileName = "it's \"quoted\" $(cd;touch injected) `cd;touch injected` ; cd; touch injected; #";

class HostilePathTest : public InstallerTest
{
protected:
    juce::File hostileRoot, hostileTemp, hostileCustom;

    void SetUp() override
    {
        InstallerTest::SetUp();
        const auto base = environment.folder().getChildFile (hostileName);
        hostileRoot = base.getChildFile ("root " + hostileName);
        hostileTemp = base.getChildFile ("tmp " + hostileName);
        hostileCustom = base.getChildFile ("VST3 " + hostileName);
        ASSERT_TRUE (hostileTemp.createDirectory().wasOk());
        ASSERT_TRUE (installStandInTools (hostileRoot));

        // TestEnvironment restores both when it goes.
        SystemPaths::setStandInRoot (hostileRoot);
        ::setenv ("TMPDIR", hostileTemp.getFullPathName().toRawUTF8(), 1);
    }

    bool injectionRan() const
    {
        return environment.home().getChildFile ("injected").exists()
            || juce::File::getCurrentWorkingDirectory().getChildFile ("injected").exists();
    }
};

TEST_F (HostilePathTest, InstallAndUninstallThroughHostilePaths)
{
    const auto image = makeReleaseImage (hostileTemp, "2.2.0");
    ASSERT_TRUE (image.existsAsFile());

    const auto prefs = makePrefs (Scope::system, true, true, hostileCustom.getFullPathName());
    const auto installed = InstallerService::installQuorla (image, prefs);
    ASSERT_TRUE (installed.wasOk()) << installed.getErrorMessage();
    EXPECT_TRUE (hostileRoot.getChildFile ("Library/Audio/Plug-Ins/Components/Quorla.component/Contents/Info.plist").existsAsFile());
    EXPECT_TRUE (hostileCustom.getChildFile ("Quorla.vst3/Contents/Info.plist").existsAsFile());
    EXPECT_EQ (1, countPrompts (hostileRoot));
    EXPECT_TRUE (InstallerService::inspectQuorlaInstallation (prefs).isComplete (prefs));
    EXPECT_TRUE (leftoverWorkingFolders().isEmpty());

    makeBundle (hostileRoot.getChildFile ("Library/Audio/Plug-Ins/VST3/Quorla.vst3"), "2.2.0");
    const auto removed = InstallerService::uninstallQuorla (InstallerService::RemovalMode::pluginOnly, prefs);
    ASSERT_TRUE (removed.wasOk()) << removed.getErrorMessage();
    EXPECT_FALSE (InstallerService::containsQuorlaPluginFiles (InstallerService::systemPluginRoot()));
    EXPECT_FALSE (hostileCustom.getChildFile (ZodiProduct::vst3BundleName).exists());
    EXPECT_EQ (2, countPrompts (hostileRoot));

    EXPECT_FALSE (injectionRan());
}

TEST_F (HostilePathTest, AdministratorScriptsPassPathsAsData)
{
    const auto source = makeBundle (hostileTemp.getChildFile ("Source " + hostileName + ".vst3"), "3.0");
    const auto destination = hostileCustom.getChildFile ("Nested " + hostileName).getChildFile (ZodiProduct::vst3BundleName);
    destination.getChildFile ("Contents/Stale.txt").create();

    const auto copied = ToolProcess::run (AdministratorScript::bundleCopy (source, destination));
    EXPECT_TRUE (copied.succeeded()) << copied.output;
    EXPECT_TRUE (destination.getChildFile ("Contents/Info.plist").existsAsFile());
    EXPECT_FALSE (destination.getChildFile ("Contents/Stale.txt").exists());

    const auto removedOne = ToolProcess::run (AdministratorScript::bundleRemoval (destination));
    EXPECT_TRUE (removedOne.succeeded()) << removedOne.output;
    EXPECT_FALSE (destination.exists());

    makeBundle (hostileRoot.getChildFile ("Library/Audio/Plug-Ins/Components/Quorla.component"), "3.0");
    const auto removedSystem = ToolProcess::run (AdministratorScript::systemBundleRemoval());
    EXPECT_TRUE (removedSystem.succeeded()) << removedSystem.output;
    EXPECT_FALSE (InstallerService::containsQuorlaPluginFiles (InstallerService::systemPluginRoot()));

    EXPECT_EQ (3, countPrompts (hostileRoot));
    EXPECT_FALSE (injectionRan());
}

} // namespace
} // namespace valso::zodi::test

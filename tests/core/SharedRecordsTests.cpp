#include "app/ReleaseInfo.h"
#include "app/ReleaseNote.h"
#include "installer/InstallerService.h"

#include <gtest/gtest.h>

namespace valso::zodi
{
namespace
{

TEST (SharedRecords, DefaultReleaseIsUnknown)
{
    const ReleaseInfo release;
    EXPECT_TRUE (release.filename.isEmpty());
    EXPECT_EQ (release.size, 0);
}

TEST (SharedRecords, DefaultPreferencesSelectBothFormatsForAllUsers)
{
    InstallerService::InstallationPreferences prefs;
    EXPECT_TRUE (prefs.installVst3);
    EXPECT_TRUE (prefs.installAudioUnit);
    EXPECT_EQ (prefs.scope, InstallerService::InstallScope::system);
    EXPECT_TRUE (prefs.customVst3Directory.isEmpty());
    EXPECT_FALSE (prefs.keepDownloadedInstallers);
    EXPECT_TRUE (prefs.hasValidFormatSelection());

    prefs.installVst3 = false;
    EXPECT_TRUE (prefs.hasValidFormatSelection());
    prefs.installAudioUnit = false;
    EXPECT_FALSE (prefs.hasValidFormatSelection());
}

TEST (SharedRecords, CopiedReleaseNoteOwnsItsGroups)
{
    ReleaseNote original;
    original.version = "1.0.0";
    original.changes.push_back ({ "Added", juce::StringArray { "one", "two" } });

    auto copy = original;
    copy.changes[0].title = "Fixed";
    copy.changes[0].lines.set (0, "changed");
    copy.changes.push_back ({ "More", juce::StringArray { "three" } });

    ASSERT_EQ (original.changes.size(), 1u);
    EXPECT_EQ (original.changes[0].title, "Added");
    EXPECT_EQ (original.changes[0].lines[0], "one");
}

} // namespace
} // namespace valso::zodi

#include "installer/InstallationSummary.h"
#include "storage/ValsoPaths.h"
#include "storage/ZodiProduct.h"
#include "storage/ZodiStorage.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace valso::zodi
{
namespace
{
using Source = InstallationSummary::VersionSource;

struct SummaryCase
{
    const char* what;
    bool complete;
    const char* bundleVersion;
    const char* storedInstalled;
    const char* storedAvailable;
    const char* knownRelease;
    Source source;
    const char* expectedInstalled;
    const char* expectedAvailable;
    bool expectedUpdate;
};

InstallationSummary summarise (const SummaryCase& c)
{
    InstallationSummary::Facts facts;
    facts.inspection.audioUnitInstalled = c.complete;
    facts.inspection.vst3Installed = c.complete;
    facts.inspection.installedVersion = c.bundleVersion;
    facts.stored.installed = true;
    facts.stored.installedVersion = c.storedInstalled;
    facts.stored.availableVersion = c.storedAvailable;
    facts.knownRelease = c.knownRelease;
    facts.source = c.source;
    return InstallationSummary::of (facts);
}

TEST (InstallationSummary, OneRuleForEveryPath)
{
    const SummaryCase cases[] = {
        // A refresh or a poll: the bundles, then what was remembered, then the current release.
        { "bundle older than the release", true, "1.1.0", "", "1.0.0", "1.2.0", Source::remembered, "1.1.0", "1.2.0", true },
        { "bundle is the release", true, "1.2.0", "1.1.0", "1.0.0", "1.2.0", Source::remembered, "1.2.0", "1.2.0", false },
        { "no bundle version, one remembered", true, "", "1.0.0", "1.0.0", "1.2.0", Source::remembered, "1.0.0", "1.2.0", true },
        { "no version anywhere but the release", true, "", "", "1.0.0", "1.2.0", Source::remembered, "1.2.0", "1.2.0", false },
        // Offline, the version a catalogue gave an earlier run stands, for the start-up and
        // the poll alike: an installation of unknown version is taken to be it.
        { "offline, learnt earlier", true, "", "", "1.2.0", "", Source::remembered, "1.2.0", "1.2.0", false },
        { "offline, older bundle", true, "1.1.0", "", "1.2.0", "", Source::remembered, "1.1.0", "1.2.0", true },
        // The state file's default is no catalogue's word and never offers an update.
        { "offline, only the default", true, "1.1.0", "", "1.0.0", "", Source::remembered, "1.1.0", "1.0.0", false },
        { "offline, no version at all", true, "", "", "1.0.0", "", Source::remembered, "", "1.0.0", false },
        { "nothing remembered", true, "1.1.0", "", "", "", Source::remembered, "1.1.0", "1.0.0", false },
        // Incomplete or absent: no version and no update.
        { "incomplete", false, "1.1.0", "1.1.0", "1.2.0", "1.2.0", Source::remembered, "", "1.2.0", false },
        // Before the first refresh only what was seen or remembered, and no update claimed.
        { "before the refresh", true, "1.1.0", "", "1.2.0", "", Source::beforeRefresh, "1.1.0", "1.2.0", false },
        { "before the refresh, remembered", true, "", "1.1.0", "1.2.0", "", Source::beforeRefresh, "1.1.0", "1.2.0", false },
        { "before the refresh, unknown", true, "", "", "1.2.0", "", Source::beforeRefresh, "", "1.2.0", false },
        // Just installed: the release that was installed, not the version it replaced.
        { "just installed", true, "", "1.1.0", "1.1.0", "1.2.0", Source::justInstalled, "1.2.0", "1.2.0", false },
        { "just installed, bundle says so", true, "1.2.0", "1.1.0", "1.1.0", "1.2.0", Source::justInstalled, "1.2.0", "1.2.0", false },
        { "installed incompletely", false, "1.2.0", "1.1.0", "1.1.0", "1.2.0", Source::justInstalled, "", "1.2.0", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto summary = summarise (c);
        EXPECT_EQ (summary.installed, c.complete);
        EXPECT_EQ (summary.installedVersion, c.expectedInstalled);
        EXPECT_EQ (summary.availableVersion, c.expectedAvailable);
        EXPECT_EQ (summary.updateAvailable, c.expectedUpdate);

        const auto remembered = summary.applyTo ({});
        EXPECT_EQ (remembered.installed, c.complete);
        EXPECT_EQ (remembered.installedVersion, c.expectedInstalled);
        EXPECT_EQ (remembered.availableVersion, c.expectedAvailable);
    }
}

TEST (InstallationSummary, TheStateFileSaysWhatTheWindowSays)
{
    const test::TestEnvironment environment;

    struct Case
    {
        const char* installed;
        const char* available;
        bool update;
    };

    for (const auto& c : { Case { "1.1.0", "1.2.0", true },
                           Case { "1.2.0", "1.2.0", false },
                           Case { "1.2.0", ZodiProduct::defaultAvailableVersion, false },
                           Case { "", "1.2.0", false } })
    {
        SCOPED_TRACE (juce::String (c.installed) + " / " + c.available);
        ProductState state;
        state.installed = true;
        state.installedVersion = c.installed;
        state.availableVersion = c.available;
        ASSERT_TRUE (ZodiStorage::saveProductState (state).wasOk());

        const auto file = services::ValsoPaths::productStateFile (*services::ProductId::fromString (ZodiProduct::productIdentifier));
        const auto json = juce::JSON::parse (file.loadFileAsString());
        EXPECT_EQ (static_cast<bool> (json["updateAvailable"]), c.update);
    }
}

} // namespace
} // namespace valso::zodi

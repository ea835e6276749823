#include "platform/ExclusiveFileLock.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace valso::zodi
{
namespace
{
using Outcome = ExclusiveFileLock::Outcome;
using Ownership = ExclusiveFileLock::Ownership;

class ExclusiveFileLockTest : public testing::Test
{
protected:
    juce::File lockFile() const { return environment.folder().getChildFile ("locks").getChildFile ("some.lock"); }

    test::TestEnvironment environment;
};

TEST_F (ExclusiveFileLockTest, TwoLocksOnOneFileExcludeEachOtherUntilReleased)
{
    for (const auto ownership : { Ownership::anyFile, Ownership::ownFileOnly })
    {
        ExclusiveFileLock first, second;
        ASSERT_EQ (first.acquire (lockFile(), ownership, 0600), Outcome::acquired);
        EXPECT_TRUE (lockFile().existsAsFile());
        EXPECT_EQ (first.acquire (lockFile(), ownership, 0600), Outcome::acquired);
        EXPECT_EQ (second.acquire (lockFile(), ownership, 0600), Outcome::heldElsewhere);
        EXPECT_FALSE (second.isHeld());

        first.release();
        EXPECT_FALSE (first.isHeld());
        EXPECT_EQ (second.acquire (lockFile(), ownership, 0600), Outcome::acquired);

        // The file stays, so that a waiting process never locks a different file.
        second.release();
        EXPECT_TRUE (lockFile().existsAsFile());
    }
}

TEST_F (ExclusiveFileLockTest, OnlyAnOwnRegularFileIsLockedWhenAsked)
{
    const auto target = environment.folder().getChildFile ("elsewhere");
    ASSERT_TRUE (target.replaceWithText ({}));
    ASSERT_TRUE (lockFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (target.createSymbolicLink (lockFile(), true));

    struct Case
    {
        const char* what;
        Ownership ownership;
        Outcome expected;
    };

    for (const auto& c : { Case { "own files only", Ownership::ownFileOnly, Outcome::unavailable },
                           Case { "any file", Ownership::anyFile, Outcome::acquired } })
    {
        SCOPED_TRACE (c.what);
        ExclusiveFileLock lock;
        EXPECT_EQ (lock.acquire (lockFile(), c.ownership, 0600), c.expected);
    }
}

TEST_F (ExclusiveFileLockTest, AFolderWhereTheFileShouldBeIsNoLock)
{
    ASSERT_TRUE (lockFile().createDirectory());

    ExclusiveFileLock lock;
    EXPECT_EQ (lock.acquire (lockFile(), Ownership::anyFile, 0600), Outcome::unavailable);
    EXPECT_EQ (lock.acquire (lockFile(), Ownership::ownFileOnly, 0600), Outcome::unavailable);
    EXPECT_FALSE (lock.isHeld());
}

} // namespace
} // namespace valso::zodi

#pragma once

#include "platform/ExclusiveFileLock.h"

namespace valso::zodi
{

/** Keeps one Zodi running per user: an exclusive lock on a file in the user's own
    configuration folder, held for as long as this object lives.

    JUCE's own single-instance lock is machine-wide on Linux (a file in /var/tmp), so one
    user's Zodi would keep every other user's from starting. Only a regular file of this
    user is locked.
*/
class InstanceLock
{
public:
    /** Tries to take the current user's lock; isHeld() tells whether it succeeded. */
    InstanceLock();
    ~InstanceLock();

    /** True when this object holds the lock, that is no other Zodi of this user runs. */
    bool isHeld() const noexcept { return lock.isHeld(); }

    /** The lock file of the current user, beside the instance pipe. */
    static juce::File lockFile();

private:
    ExclusiveFileLock lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceLock)
};

} // namespace valso::zodi

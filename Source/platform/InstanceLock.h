#pragma once

#include <juce_core/juce_core.h>

namespace valso::zodi
{

/** Keeps one Zodi running per user: an exclusive lock on a file in the user's own
    configuration folder, held for as long as this object lives.

    JUCE's own single-instance lock is machine-wide on Linux (a file in /var/tmp), so one
    user's Zodi would keep every other user's from starting. The lock is released by the
    system when the process ends, however it ends, and is not passed on to child processes.
*/
class InstanceLock
{
public:
    /** Tries to take the current user's lock; isHeld() tells whether it succeeded. */
    InstanceLock();
    ~InstanceLock();

    /** True when this object holds the lock, that is no other Zodi of this user runs. */
    bool isHeld() const noexcept { return fd >= 0; }

    /** The lock file of the current user, beside the instance pipe. */
    static juce::File lockFile();

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceLock)
};

} // namespace valso::zodi

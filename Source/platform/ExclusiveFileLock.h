#pragma once

#include <juce_core/juce_core.h>

namespace valso::zodi
{

/** An exclusive lock on a file, taken from the operating system (flock) without waiting.

    The system releases it when the process ends, however it ends, and it is not passed on
    to child processes. The lock belongs to the open file, so two locks on one file exclude
    each other even within one process. The file itself is never removed: unlinking it
    while another process waits for it would let two processes hold locks on two files.
*/
class ExclusiveFileLock
{
public:
    enum class Outcome
    {
        acquired,
        heldElsewhere, ///< another process (or another lock of this one) holds it
        unavailable ///< the folder or the file could not be made or opened
    };

    /** Whether a file of another user (or a link, or no regular file) may be locked. */
    enum class Ownership
    {
        anyFile,
        ownFileOnly
    };

    ExclusiveFileLock() = default;
    ~ExclusiveFileLock();

    /** Creates the file (and its folder) when missing and takes the lock. Taking a lock
        this object already holds succeeds at once.
    */
    Outcome acquire (const juce::File& file, Ownership ownership, int permissions);
    void release();

    bool isHeld() const noexcept { return descriptor >= 0; }

private:
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExclusiveFileLock)
};

} // namespace valso::zodi

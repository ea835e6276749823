#pragma once

#include <juce_core/juce_core.h>

namespace valso::zodi::test
{

/** A small tmpfs mounted over a folder, which fill() then takes to its last byte, so that
    every write of file data there fails with "No space left on device" as on a full disk
    (folders and empty files can still be made). Mounting needs root; where it is not
    permitted, isMounted() is false and the test skips. Unmounted when it goes.
*/
class FullVolume
{
public:
    explicit FullVolume (const juce::File& folderToMountOver);
    ~FullVolume();

    bool isMounted() const noexcept { return mounted; }

    /** Writes a hidden filler file until the volume is full; false when it did not fill up. */
    bool fill();

    /** True when a file below the volume holds bytes that are all zero: what a write that
        was taken for success leaves behind. The filler is not counted. */
    bool holdsZeroFilledFile() const;

private:
    juce::File folder;
    bool mounted = false;

    JUCE_DECLARE_NON_COPYABLE (FullVolume)
};

} // namespace valso::zodi::test

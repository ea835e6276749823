#pragma once

#include <juce_core/juce_core.h>

namespace valso::zodi
{

/** File digests computed by the platform's crypto library, reading in large blocks, so that
    verifying a large installer runs at the speed of the machine.
*/
class FileDigest
{
public:
    FileDigest() = delete;

    /** The SHA-256 of the whole file as 64 lower-case hexadecimal characters, or an empty
        string when the file cannot be read to its end.
    */
    static juce::String sha256Hex (const juce::File& file);
};

} // namespace valso::zodi

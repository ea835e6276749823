#include "platform/FileDigest.h"

#include "platform/Sha256.h"

namespace valso::zodi
{
namespace
{
constexpr size_t blockSize = 1 << 20;
} // namespace

juce::String FileDigest::sha256Hex (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (in.failedToOpen())
        return {};

    Sha256 digest;

    if (! digest.isValid())
        return {};

    juce::HeapBlock<char> buffer (blockSize);

    for (;;)
    {
        const auto count = in.read (buffer.get(), static_cast<int> (blockSize));

        if (count < 0)
            return {};

        if (count == 0)
            break;

        if (! digest.update (buffer.get(), static_cast<size_t> (count)))
            return {};
    }

    // A read error ends the stream early; only a digest of the whole file counts.
    if (in.getStatus().failed() || in.getPosition() != in.getTotalLength())
        return {};

    unsigned char result[32] = {};

    if (! digest.finish (result))
        return {};

    return juce::String::toHexString (result, static_cast<int> (sizeof (result)), 0).toLowerCase();
}

} // namespace valso::zodi

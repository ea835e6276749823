#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace valso::zodi
{

/** An incremental SHA-256 on the system's own library: CommonCrypto on macOS, OpenSSL
    elsewhere. The build picks the implementation file.
*/
class Sha256
{
public:
    Sha256();
    ~Sha256();

    /** False when the library could not set up a digest. */
    bool isValid() const noexcept;
    bool update (const void* data, size_t size);

    /** Writes the 32 bytes of the digest. */
    bool finish (unsigned char* digest);

private:
    struct State;
    std::unique_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sha256)
};

} // namespace valso::zodi

#include "platform/FileDigest.h"

#if JUCE_MAC
# include <CommonCrypto/CommonDigest.h>
#else
# include <openssl/evp.h>
#endif

#include <memory>

namespace valso::zodi
{
namespace
{
constexpr size_t blockSize = 1 << 20;

#if JUCE_MAC
class Sha256
{
public:
    Sha256() { CC_SHA256_Init (&context); }
    bool isValid() const noexcept { return true; }
    bool update (const void* data, size_t size) { return CC_SHA256_Update (&context, data, static_cast<CC_LONG> (size)) == 1; }

    bool finish (unsigned char* digest)
    {
        return CC_SHA256_Final (digest, &context) == 1;
    }

private:
    CC_SHA256_CTX context;
};
#else
class Sha256
{
public:
    Sha256()
    {
        if (context != nullptr && EVP_DigestInit_ex (context.get(), EVP_sha256(), nullptr) != 1)
            context.reset();
    }

    bool isValid() const noexcept { return context != nullptr; }
    bool update (const void* data, size_t size) { return EVP_DigestUpdate (context.get(), data, size) == 1; }

    bool finish (unsigned char* digest)
    {
        unsigned int length = 0;
        return EVP_DigestFinal_ex (context.get(), digest, &length) == 1 && length == 32;
    }

private:
    struct Free
    {
        void operator() (EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free (c); }
    };

    std::unique_ptr<EVP_MD_CTX, Free> context { EVP_MD_CTX_new() };
};
#endif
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

#include "platform/Sha256.h"

#include <CommonCrypto/CommonDigest.h>

namespace valso::zodi
{

struct Sha256::State
{
    CC_SHA256_CTX context;
};

Sha256::Sha256()
    : state (std::make_unique<State>())
{
    CC_SHA256_Init (&state->context);
}

Sha256::~Sha256() = default;

bool Sha256::isValid() const noexcept
{
    return true;
}

bool Sha256::update (const void* data, size_t size)
{
    return CC_SHA256_Update (&state->context, data, static_cast<CC_LONG> (size)) == 1;
}

bool Sha256::finish (unsigned char* digest)
{
    return CC_SHA256_Final (digest, &state->context) == 1;
}

} // namespace valso::zodi

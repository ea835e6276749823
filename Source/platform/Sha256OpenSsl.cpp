#include "platform/Sha256.h"

#include <openssl/evp.h>

namespace valso::zodi
{

struct Sha256::State
{
    struct Free
    {
        void operator() (EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free (c); }
    };

    std::unique_ptr<EVP_MD_CTX, Free> context { EVP_MD_CTX_new() };
};

Sha256::Sha256()
    : state (std::make_unique<State>())
{
    if (state->context != nullptr && EVP_DigestInit_ex (state->context.get(), EVP_sha256(), nullptr) != 1)
        state->context.reset();
}

Sha256::~Sha256() = default;

bool Sha256::isValid() const noexcept
{
    return state->context != nullptr;
}

bool Sha256::update (const void* data, size_t size)
{
    return EVP_DigestUpdate (state->context.get(), data, size) == 1;
}

bool Sha256::finish (unsigned char* digest)
{
    unsigned int length = 0;
    return EVP_DigestFinal_ex (state->context.get(), digest, &length) == 1 && length == 32;
}

} // namespace valso::zodi

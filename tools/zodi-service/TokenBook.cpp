#include "TokenBook.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>

namespace valso::zodi::service
{

TokenBook::TokenBook (std::chrono::milliseconds tokenLifetime, size_t maxOutstandingTokens)
    : lifetime (tokenLifetime), maxOutstanding (std::max<size_t> (1, maxOutstandingTokens))
{
}

std::string TokenBook::issue (const std::string& path)
{
    // 256 bits from the operating system's generator.
    unsigned char bytes[32];

    if (RAND_bytes (bytes, (int) sizeof (bytes)) != 1)
        return {};

    static const char* const hexDigits = "0123456789abcdef";
    std::string token;

    for (const auto byte : bytes)
    {
        token += hexDigits[byte >> 4];
        token += hexDigits[byte & 15];
    }

    const auto now = Clock::now();
    const std::lock_guard<std::mutex> guard (lock);
    forgetExpired (now);

    while (grants.size() >= maxOutstanding)
        grants.erase (std::min_element (grants.begin(), grants.end(), [] (const auto& a, const auto& b) {
            return a.second.expires < b.second.expires;
        }));

    grants[token] = { path, now + lifetime };
    return token;
}

bool TokenBook::redeem (const std::string& token, const std::string& path)
{
    const auto now = Clock::now();
    const std::lock_guard<std::mutex> guard (lock);
    forgetExpired (now);

    const auto found = grants.find (token);

    if (found == grants.end())
        return false;

    const auto grant = found->second;
    grants.erase (found);

    return grant.path.size() == path.size()
        && CRYPTO_memcmp (grant.path.data(), path.data(), path.size()) == 0
        && now < grant.expires;
}

void TokenBook::forgetExpired (Clock::time_point now)
{
    for (auto it = grants.begin(); it != grants.end();)
    {
        if (it->second.expires <= now)
            it = grants.erase (it);
        else
            ++it;
    }
}

} // namespace valso::zodi::service

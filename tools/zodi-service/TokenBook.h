#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace valso::zodi::service
{

/** Download tokens: random, single-use, bound to one download path and valid for a
    limited time. At most maxOutstanding are kept: issuing one more forgets the oldest,
    so that a client asking again and again cannot grow the book without bound. Safe to
    use from the server's worker threads.
*/
class TokenBook
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr size_t defaultMaxOutstanding = 1000;

    explicit TokenBook (std::chrono::milliseconds lifetime, size_t maxOutstanding = defaultMaxOutstanding);

    /** A fresh token for path, or an empty string when no randomness was available. */
    std::string issue (const std::string& path);

    /** True when token was issued for path, has not expired and has not been used;
        the token is used up either way.
    */
    bool redeem (const std::string& token, const std::string& path);

private:
    struct Grant
    {
        std::string path;
        Clock::time_point expires;
    };

    void forgetExpired (Clock::time_point now);

    const std::chrono::milliseconds lifetime;
    const size_t maxOutstanding;
    std::mutex lock;
    std::map<std::string, Grant> grants;

    TokenBook (const TokenBook&) = delete;
    TokenBook& operator= (const TokenBook&) = delete;
};

} // namespace valso::zodi::service

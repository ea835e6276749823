#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace valso::zodi::test
{

/** A service on 127.0.0.1 at a fixed port that takes every request and then keeps the
    client waiting: it either never answers, or answers with a head and then sends the
    body one byte a second. Each connection has a thread of its own, so every request
    the app makes is held at once; the destructor ends them all.
*/
class StallingService
{
public:
    enum class Behaviour
    {
        neverAnswers,
        dripsTheBody
    };

    StallingService (int port, Behaviour behaviour);
    ~StallingService();

    bool isListening() const noexcept { return listener >= 0; }

    /** Waits until a request whose first line holds text has arrived and, when the body
        drips, until bodyBytes bytes of its body have gone out.
    */
    bool waitForRequest (const std::string& text, int bodyBytes, int timeoutMs) const;

    std::vector<std::string> requestLines() const;

private:
    struct Request
    {
        std::string line;
        int bodyBytesSent = 0;
    };

    void serve();
    void handle (int connection);
    bool readHead (int connection, std::string& head) const;
    void drip (int connection, size_t index);
    bool waitFor (int milliseconds) const;

    const Behaviour behaviour;
    int listener = -1;
    std::atomic<bool> stopping { false };
    mutable std::mutex lock;
    std::vector<Request> requests;
    std::vector<std::thread> connections;
    std::thread acceptor;

    StallingService (const StallingService&) = delete;
    StallingService& operator= (const StallingService&) = delete;
};

} // namespace valso::zodi::test

#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace valso::zodi::test
{

/** A tiny HTTP server on 127.0.0.1 that answers every connection with bytes the test
    scripts exactly (so it can also send too many bytes, or stop half-way), and records
    each raw request it received. One connection at a time; the connection is closed
    after each answer.
*/
class RawHttpServer
{
public:
    /** Given the raw request (head and body), returns the raw response to send. */
    using Responder = std::function<std::string (const std::string& request)>;

    explicit RawHttpServer (Responder responder);
    ~RawHttpServer();

    int port() const noexcept { return boundPort; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string (boundPort); }

    std::vector<std::string> requests() const;

    /** A complete response with a Content-Length header. */
    static std::string response (int status, const std::string& body,
                                 const std::string& contentType = "application/json",
                                 const std::string& extraHeaders = {});

    /** A complete response with chunked transfer encoding (no declared length). */
    static std::string chunkedResponse (int status, const std::string& body,
                                        const std::string& contentType = "application/json");

    /** Placed in a scripted response, makes the server wait a moment before sending the rest,
        so the client surely receives what came before as a separate piece.
    */
    static constexpr const char* pause = "\x01<pause>\x01";

    /** Like pause, but only 20 ms: a response with ticks between its bytes drips. */
    static constexpr const char* tick = "\x01<tick>\x01";

    /** The bytes of text with a tick between every two of them. */
    static std::string drip (const std::string& text);

    /** Many pauses in a row: a server that says nothing more for about a minute. The
        server's destructor cuts it short.
    */
    static std::string silence();

    /** A port on which nothing listens. */
    static int unusedPort();

private:
    void serve();
    void handle (int connection);
    bool sendScripted (int connection, const std::string& answer);
    /** Sleeps, or less when the server is stopping; false then. */
    bool waitFor (std::chrono::milliseconds duration) const;

    Responder responder;
    int listener = -1;
    int boundPort = 0;
    std::atomic<bool> stopping { false };
    mutable std::mutex lock;
    std::vector<std::string> received;
    std::thread thread;

    RawHttpServer (const RawHttpServer&) = delete;
    RawHttpServer& operator= (const RawHttpServer&) = delete;
};

} // namespace valso::zodi::test

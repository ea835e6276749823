/*
 * Runs a loopback HTTP server on a background thread that accepts one connection at a time, reads
 * a request until its head and declared body have arrived, records it, and sends back whatever the
 * responder returns for it. Responses may embed pause and tick markers, which sendScripted strips
 * and turns into 300 ms or 20 ms waits between the surrounding bytes. The destructor sets the
 * stopping flag, which the accept loop, the read loop and waitFor check before it joins the
 * thread. A mutex guards the list of received requests, because tests read it from another thread
 * while serving goes on.
 */
#include "RawHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace valso::zodi::test
{

namespace
{
// Binding to port 0 lets the kernel pick a free port, and getsockname reads it back into port. On
// any failure it returns -1 and leaves port as it was.
int openListener (int& port)
{
    const auto fd = ::socket (AF_INET, SOCK_STREAM, 0);

    if (fd < 0)
        return -1;

    const int yes = 1;
    ::setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = 0;

    socklen_t length = sizeof (address);

    // The chain stops at the first failing call, and the socket is closed in that case.
    if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (fd, 16) != 0
        || ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        ::close (fd);
        return -1;
    }

    port = ntohs (address.sin_port);
    return fd;
}

bool waitReadable (int fd, int timeoutMs)
{
    pollfd entry { fd, POLLIN, 0 };
    return ::poll (&entry, 1, timeoutMs) > 0;
}

// Lowercasing makes the header name match in any case. The leading "\r\n" in the search means only
// a header line can match, never the request line. The value 17 is the length of that search text,
// and strtoull skips spaces after the colon. With no such header the body length is 0.
size_t declaredBodyLength (const std::string& head)
{
    std::string lower (head);

    for (auto& c : lower)
        c = (char) std::tolower ((unsigned char) c);

    const auto at = lower.find ("\r\ncontent-length:");

    if (at == std::string::npos)
        return 0;

    return (size_t) std::strtoull (lower.c_str() + at + 17, nullptr, 10);
}
} // namespace

RawHttpServer::RawHttpServer (Responder responderToUse)
    : responder (std::move (responderToUse))
{
    // If the listener cannot be opened, no thread starts and the port stays 0.
    listener = openListener (boundPort);

    if (listener >= 0)
        thread = std::thread ([this] {
            serve();
        });
}

RawHttpServer::~RawHttpServer()
{
    // The flag is set before the join, so the serving loops can see it and end.
    stopping = true;

    if (thread.joinable())
        thread.join();

    if (listener >= 0)
        ::close (listener);
}

std::vector<std::string> RawHttpServer::requests() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return received;
}

void RawHttpServer::serve()
{
    while (! stopping)
    {
        // The 50 ms poll means stopping is checked at least that often while the server is idle.
        if (! waitReadable (listener, 50))
            continue;

        const auto connection = ::accept (listener, nullptr, nullptr);

        if (connection >= 0)
        {
            handle (connection);
            ::close (connection);
        }
    }
}

void RawHttpServer::handle (int connection)
{
    std::string request;
    char buffer[65536];
    size_t headEnd = std::string::npos;

    // Read the head, then as much body as it declares. A client that sends anything
    // else (for example a TLS handshake) is recorded as it is after a short wait.
    while (! stopping)
    {
        if (headEnd == std::string::npos)
            headEnd = request.find ("\r\n\r\n");

        // For example, with headEnd 96 and "Content-Length: 10", the loop ends once 96 + 4 + 10 =
        // 110 bytes have arrived.
        if (headEnd != std::string::npos && request.size() >= headEnd + 4 + declaredBodyLength (request.substr (0, headEnd + 2)))
            break;

        // A partial request with no blank line yet gets only 500 ms, so bytes that are not HTTP
        // are recorded quickly.
        if (! waitReadable (connection, headEnd == std::string::npos && ! request.empty() ? 500 : 5000))
            break;

        const auto count = ::recv (connection, buffer, sizeof (buffer), 0);

        if (count <= 0)
            break;

        request.append (buffer, (size_t) count);
    }

    {
        const std::lock_guard<std::mutex> guard (lock);
        received.push_back (request);
    }

    // Requests without a complete head are recorded but get no answer.
    if (headEnd == std::string::npos)
        return;

    if (! sendScripted (connection, responder (request)))
        return;

    ::shutdown (connection, SHUT_WR);

    // Let the client finish reading before the socket goes away.
    while (waitReadable (connection, 2000) && ::recv (connection, buffer, sizeof (buffer), 0) > 0)
    {
    }
}

bool RawHttpServer::sendScripted (int connection, const std::string& answer)
{
    const std::string pauseMarker (pause), tickMarker (tick);
    size_t sent = 0;

    while (sent < answer.size())
    {
        const auto nextPause = answer.find (pauseMarker, sent);
        const auto nextTick = answer.find (tickMarker, sent);
        // If neither marker is found, both values are npos and the rest of the answer is sent in
        // one go.
        const auto next = std::min (nextPause, nextTick);
        const auto end = next == std::string::npos ? answer.size() : next;

        while (sent < end)
        {
            const auto count = ::send (connection, answer.data() + sent, end - sent, MSG_NOSIGNAL);

            if (count <= 0)
                return false;

            sent += (size_t) count;
        }

        if (next == std::string::npos)
            break;

        const bool isPause = next == nextPause;

        // A wait cut short by stopping returns false, so handle skips the shutdown and the drain.
        if (! waitFor (std::chrono::milliseconds (isPause ? 300 : 20)))
            return false;

        // The marker bytes themselves are never sent.
        sent += isPause ? pauseMarker.size() : tickMarker.size();
    }

    return true;
}

bool RawHttpServer::waitFor (std::chrono::milliseconds duration) const
{
    const auto end = std::chrono::steady_clock::now() + duration;

    while (std::chrono::steady_clock::now() < end)
    {
        if (stopping)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return ! stopping;
}

std::string RawHttpServer::drip (const std::string& text)
{
    std::string dripping;

    // A tick follows every character, the last one included: "ab" becomes a, tick, b, tick.
    for (const auto c : text)
        (dripping += c) += tick;

    return dripping;
}

std::string RawHttpServer::silence()
{
    std::string quiet;

    // 200 pauses of 300 ms each add up to about 60 s.
    for (int i = 0; i < 200; ++i)
        quiet += pause;

    return quiet;
}

std::string RawHttpServer::response (int status, const std::string& body, const std::string& contentType,
                                     const std::string& extraHeaders)
{
    std::string text = "HTTP/1.1 " + std::to_string (status) + " Scripted\r\n";

    if (! contentType.empty())
        text += "Content-Type: " + contentType + "\r\n";

    // Each extra header must end in its own "\r\n", because it is inserted directly before
    // Connection.
    text += "Content-Length: " + std::to_string (body.size()) + "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body;
    return text;
}

std::string RawHttpServer::chunkedResponse (int status, const std::string& body, const std::string& contentType)
{
    std::string text = "HTTP/1.1 " + std::to_string (status) + " Scripted\r\nContent-Type: " + contentType
        + "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    char size[32];

    // A body of 25000 bytes becomes chunks sized 2710, 2710 and 1388 in hex. An empty body yields
    // only the final zero chunk.
    for (size_t offset = 0; offset < body.size(); offset += 10000)
    {
        const auto count = std::min<size_t> (10000, body.size() - offset);
        std::snprintf (size, sizeof (size), "%zx\r\n", count);
        text += size + body.substr (offset, count) + "\r\n";
    }

    return text + "0\r\n\r\n";
}

int RawHttpServer::unusedPort()
{
    int port = 0;
    const auto fd = openListener (port);

    if (fd >= 0)
        ::close (fd);

    return port;
}

} // namespace valso::zodi::test

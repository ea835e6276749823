#include "StallingService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace valso::zodi::test
{
namespace
{
int openListener (int port)
{
    const auto fd = ::socket (AF_INET, SOCK_STREAM, 0);

    if (fd < 0)
        return -1;

    // The previous case's service may have left the port in TIME_WAIT; it binds with
    // SO_REUSEPORT, so this listener takes both options to share the port with it.
    const int yes = 1;
    ::setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
    ::setsockopt (fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof (yes));

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = htons (static_cast<uint16_t> (port));

    if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || ::listen (fd, 16) != 0)
    {
        ::close (fd);
        return -1;
    }

    return fd;
}

bool waitReadable (int fd, int timeoutMs)
{
    pollfd entry { fd, POLLIN, 0 };
    return ::poll (&entry, 1, timeoutMs) > 0;
}

bool sendAll (int fd, const std::string& bytes)
{
    size_t sent = 0;

    while (sent < bytes.size())
    {
        const auto result = ::send (fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);

        if (result <= 0)
            return false;

        sent += static_cast<size_t> (result);
    }

    return true;
}

// A connection this side closes first would stay in TIME_WAIT on the service's port for
// a minute, and the next case's service could not bind it; a reset leaves nothing behind.
void closeAbruptly (int fd)
{
    const linger reset { 1, 0 };
    ::setsockopt (fd, SOL_SOCKET, SO_LINGER, &reset, sizeof (reset));
    ::close (fd);
}

// Long enough that no client can finish reading it while a case runs.
const std::string drippedBody = "{\"products\": [" + std::string (600, ' ') + "]}";
} // namespace

StallingService::StallingService (int port, Behaviour behaviourToUse)
    : behaviour (behaviourToUse), listener (openListener (port))
{
    if (listener >= 0)
        acceptor = std::thread ([this] {
            serve();
        });
}

StallingService::~StallingService()
{
    stopping = true;

    if (acceptor.joinable())
        acceptor.join();

    for (auto& connection : connections)
        connection.join();

    if (listener >= 0)
        ::close (listener);
}

bool StallingService::waitForRequest (const std::string& text, int bodyBytes, int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    do
    {
        {
            const std::lock_guard<std::mutex> guard (lock);

            for (const auto& request : requests)
                if (request.line.find (text) != std::string::npos
                    && (behaviour != Behaviour::dripsTheBody || request.bodyBytesSent >= bodyBytes))
                    return true;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    } while (std::chrono::steady_clock::now() < deadline);

    return false;
}

std::vector<std::string> StallingService::requestLines() const
{
    const std::lock_guard<std::mutex> guard (lock);
    std::vector<std::string> lines;

    for (const auto& request : requests)
        lines.push_back (request.line);

    return lines;
}

void StallingService::serve()
{
    while (! stopping)
    {
        if (! waitReadable (listener, 50))
            continue;

        const auto connection = ::accept (listener, nullptr, nullptr);

        if (connection >= 0)
            connections.emplace_back ([this, connection] {
                handle (connection);
                closeAbruptly (connection);
            });
    }
}

bool StallingService::readHead (int connection, std::string& head) const
{
    char buffer[4096];

    // Heads are small; anything longer than this is not a request of the app's.
    while (! stopping && head.find ("\r\n\r\n") == std::string::npos && head.size() < 65536)
    {
        if (! waitReadable (connection, 50))
            continue;

        const auto received = ::recv (connection, buffer, sizeof (buffer), 0);

        if (received <= 0)
            return false;

        head.append (buffer, static_cast<size_t> (received));
    }

    return head.find ("\r\n\r\n") != std::string::npos;
}

void StallingService::handle (int connection)
{
    std::string head;

    if (! readHead (connection, head))
        return;

    size_t index = 0;
    {
        const std::lock_guard<std::mutex> guard (lock);
        index = requests.size();
        requests.push_back ({ head.substr (0, head.find ("\r\n")), 0 });
    }

    if (behaviour == Behaviour::dripsTheBody)
    {
        drip (connection, index);
        return;
    }

    // Say nothing; only notice when the client gives up.
    char buffer[4096];
    while (! stopping)
        if (waitReadable (connection, 50) && ::recv (connection, buffer, sizeof (buffer), 0) <= 0)
            return;
}

void StallingService::drip (int connection, size_t index)
{
    if (! sendAll (connection, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string (drippedBody.size()) + "\r\n\r\n"))
        return;

    for (const auto byte : drippedBody)
    {
        if (! sendAll (connection, std::string (1, byte)))
            return;

        {
            const std::lock_guard<std::mutex> guard (lock);
            ++requests[index].bodyBytesSent;
        }

        if (! waitFor (1000))
            return;
    }
}

bool StallingService::waitFor (int milliseconds) const
{
    for (int waited = 0; waited < milliseconds; waited += 20)
    {
        if (stopping)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return ! stopping;
}

} // namespace valso::zodi::test

#pragma once

#include <httplib.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <thread>

namespace valso::zodi::test
{

/** Serves an httplib::Server on a free port of 127.0.0.1 from a thread of its own, from
    construction (once its routes are set) until destruction, which stops it and waits
    for the thread. Handlers that wait for something must watch a flag the owner raises
    before this object goes.
*/
class LoopbackServer
{
public:
    explicit LoopbackServer (httplib::Server& serverToRun)
        : server (serverToRun),
          port (server.bind_to_any_port ("127.0.0.1")),
          thread ([this] {
              server.listen_after_bind();
          })
    {
        while (port > 0 && ! server.is_running())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    ~LoopbackServer()
    {
        server.stop();
        thread.join();
    }

    int getPort() const noexcept { return port; }

    /** "http://127.0.0.1:<port>" followed by path. */
    juce::String url (const juce::String& path) const { return "http://127.0.0.1:" + juce::String (port) + path; }

private:
    httplib::Server& server;
    const int port;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (LoopbackServer)
};

} // namespace valso::zodi::test

#pragma once

#include "ReleaseStore.h"
#include "RequestDeadlineServer.h"
#include "TokenBook.h"

namespace valso::zodi::service
{

/** The local Zodi service: answers the catalogue, history, download authorisation and
    download requests below /v1 from a ReleaseStore.
*/
class ZodiService
{
public:
    /** How much any one client may hold of the service. */
    struct Limits
    {
        std::chrono::milliseconds tokenLifetime { std::chrono::seconds (300) };
        std::chrono::milliseconds requestDeadline { std::chrono::seconds (10) };
        size_t maxOutstandingTokens = TokenBook::defaultMaxOutstanding;
        size_t workers = 32;
    };

    ZodiService (ReleaseStore releases, juce::File releasesFolder, const Limits& limits);

    /** Binds host:port (port 0 picks a free one); returns the bound port, or -1. */
    int bind (const std::string& host, int port);

    /** Serves until stop() is called. */
    bool run();

    /** May be called from any thread. */
    void stop();

private:
    void addRoutes();
    void authorise (const httplib::Request&, httplib::Response&);
    void serveInstaller (const httplib::Request&, httplib::Response&);

    const ReleaseStore store;
    const juce::File folder;
    TokenBook tokens;
    RequestDeadlineServer server;

    ZodiService (const ZodiService&) = delete;
    ZodiService& operator= (const ZodiService&) = delete;
};

} // namespace valso::zodi::service

// zodi-service: a local stand-in for the maker's Zodi service, serving a folder of releases.

#include "ZodiService.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

namespace
{
void printUsage()
{
    std::fprintf (stderr, "usage: zodi-service --releases DIR [--port N] [--host H] [--token-lifetime SECONDS]"
                          " [--request-deadline SECONDS] [--max-tokens N]\n");
}

bool parseNumber (const juce::String& text, int minimum, int maximum, int& value)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 9)
        return false;

    value = text.getIntValue();
    return value >= minimum && value <= maximum;
}
} // namespace

int main (int argc, char** argv)
{
    juce::String host ("127.0.0.1"), releasesPath;
    int port = 8787, lifetimeSeconds = 300, deadlineSeconds = 10;
    int maxTokens = static_cast<int> (valso::zodi::service::TokenBook::defaultMaxOutstanding);

    for (int i = 1; i < argc; ++i)
    {
        const juce::String option (argv[i]);
        const juce::String value (i + 1 < argc ? argv[i + 1] : "");
        auto valid = i + 1 < argc;

        if (option == "--port")
            valid = valid && parseNumber (value, 0, 65535, port);
        else if (option == "--token-lifetime")
            valid = valid && parseNumber (value, 1, 86400, lifetimeSeconds);
        else if (option == "--request-deadline")
            valid = valid && parseNumber (value, 1, 3600, deadlineSeconds);
        else if (option == "--max-tokens")
            valid = valid && parseNumber (value, 1, 1000000, maxTokens);
        else if (option == "--host")
            host = value;
        else if (option == "--releases")
            releasesPath = value;
        else
            valid = false;

        if (! valid)
        {
            printUsage();
            return 2;
        }

        ++i;
    }

    if (releasesPath.isEmpty() || host.isEmpty())
    {
        printUsage();
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (releasesPath);

    if (! folder.isDirectory())
    {
        std::fprintf (stderr, "zodi-service: %s is not a folder\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    juce::StringArray skipped;
    auto store = valso::zodi::service::ReleaseStore::load (folder, skipped);

    for (const auto& line : skipped)
        std::fprintf (stderr, "zodi-service: skipped %s\n", line.toRawUTF8());

    // The termination signals are taken by one waiting thread, which stops the server;
    // every other thread, the server's workers included, inherits the blocked mask.
    sigset_t signals;
    sigemptyset (&signals);
    sigaddset (&signals, SIGINT);
    sigaddset (&signals, SIGTERM);
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);
    std::signal (SIGPIPE, SIG_IGN);

    valso::zodi::service::ZodiService::Limits limits;
    limits.tokenLifetime = std::chrono::seconds (lifetimeSeconds);
    limits.requestDeadline = std::chrono::seconds (deadlineSeconds);
    limits.maxOutstandingTokens = static_cast<size_t> (maxTokens);

    valso::zodi::service::ZodiService service (std::move (store), folder, limits);
    const auto boundPort = service.bind (host.toStdString(), port);

    if (boundPort <= 0)
    {
        std::fprintf (stderr, "zodi-service: cannot listen on %s:%d\n", host.toRawUTF8(), port);
        return 1;
    }

    std::atomic<bool> signalled { false }, finished { false };
    std::thread signalWaiter ([&service, &signalled, &finished, signals] {
        int received = 0;
        sigwait (&signals, &received);
        signalled = true;

        // A signal can arrive before the server listens, when a stop
        // request would be lost: keep asking until it has ended.
        while (! finished)
        {
            service.stop();
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    });

    std::printf ("zodi-service listening on http://%s:%d/v1\n", host.toRawUTF8(), boundPort);
    std::fflush (stdout);

    const auto served = service.run();
    finished = true;

    // Wake the waiter if the server ended on its own.
    if (! signalled)
        pthread_kill (signalWaiter.native_handle(), SIGTERM);
    signalWaiter.join();

    return served ? 0 : 1;
}

// zodi-bench-download: authorises and downloads the current installer from a Zodi service
// through ZodiApi, then prints throughput, time to the first chunk and peak memory.

#include "service/ZodiApi.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** Peak resident memory of this process in KiB (VmHWM), or -1. */
long peakResidentKiB()
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stol (line.substr (6));

    return -1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: zodi-bench-download BASE_URL DESTINATION\n");
        return 2;
    }

    const valso::zodi::ZodiApi api (argv[1]);
    const juce::File destination (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    // A few small requests show the fixed cost of each request.
    constexpr int smallRequests = 10;
    const auto smallStart = Clock::now();
    valso::zodi::ApiResponse catalogue;

    for (int i = 0; i < smallRequests; ++i)
        catalogue = api.catalog();

    const auto perRequestMs = secondsSince (smallStart) * 1000.0 / smallRequests;

    valso::zodi::ReleaseInfo release;

    if (! catalogue.succeeded() || ! valso::zodi::ZodiApi::parseQuorlaRelease (catalogue.json, "macos-universal", release))
    {
        std::fprintf (stderr, "catalogue: %s\n", catalogue.error.toRawUTF8());
        return 1;
    }

    const auto grant = api.authoriseDownload ("macos-universal");

    if (! grant.succeeded())
    {
        std::fprintf (stderr, "authorisation: %s\n", grant.error.toRawUTF8());
        return 1;
    }

    destination.deleteFile();
    std::atomic<bool> cancel { false };
    double firstChunkSeconds = -1.0;
    long progressCalls = 0;

    const auto start = Clock::now();
    const auto result = api.download (grant.json["downloadPath"].toString(), grant.json["token"].toString(),
                                      destination, release.size, cancel,
                                      [&] (double) {
                                          if (progressCalls++ == 0)
                                              firstChunkSeconds = secondsSince (start);
                                      });
    const auto seconds = secondsSince (start);

    if (result.failed())
    {
        std::fprintf (stderr, "download: %s\n", result.getErrorMessage().toRawUTF8());
        return 1;
    }

    const auto bytes = destination.getSize();
    std::printf ("bytes=%lld seconds=%.3f mbps=%.1f first_chunk_ms=%.1f progress_calls=%ld small_request_ms=%.1f peak_rss_kib=%ld\n",
                 (long long) bytes, seconds, (double) bytes / seconds / 1.0e6, firstChunkSeconds * 1000.0,
                 progressCalls, perRequestMs, peakResidentKiB());
    return bytes == release.size ? 0 : 1;
}

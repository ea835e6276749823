#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace valso::zodi::test
{

/** The built zodi-service running as a child process on a free port of 127.0.0.1.
    Its standard error (the request log) goes to a file. Stopped with SIGTERM when
    destroyed, unless terminate() was called first.
*/
class ServiceProcess
{
public:
    ServiceProcess (const juce::File& releases, const juce::File& logFile, const juce::StringArray& extraArguments = {});
    ~ServiceProcess();

    /** True when the service printed its address. */
    bool isRunning() const noexcept { return boundPort > 0; }

    int port() const noexcept { return boundPort; }
    juce::String baseUrl() const { return "http://127.0.0.1:" + juce::String (boundPort) + "/v1"; }

    /** The line the service printed when it started listening. */
    const juce::String& startLine() const noexcept { return firstLine; }

    /** Sends SIGTERM and waits; returns the exit code, or -1 when it did not exit normally. */
    int terminate();

private:
    pid_t pid = -1;
    int boundPort = 0;
    juce::String firstLine;

    JUCE_DECLARE_NON_COPYABLE (ServiceProcess)
};

} // namespace valso::zodi::test

#pragma once

#include <juce_core/juce_core.h>

namespace valso::zodi::test
{

/** A program the window tests start (the app, the local service), with its output in a
    log file. It is stopped, if still running, when the object goes.
*/
class ZodiRun
{
public:
    ZodiRun (const juce::StringArray& command, const juce::File& logFile);
    ~ZodiRun();

    bool isRunning() const;
    bool waitForExit (int timeoutMs);
    juce::uint32 exitCode();
    void stop();

    const juce::File& log() const noexcept { return logFile; }

    /** Waits until the log holds text; false when timeoutMs passes or the program ends. */
    bool waitForLog (const juce::String& text, int timeoutMs) const;

private:
    mutable juce::ChildProcess process;
    juce::File logFile;
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE (ZodiRun)
};

} // namespace valso::zodi::test

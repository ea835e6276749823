#include "ZodiRun.h"

#include <thread>

namespace valso::zodi::test
{

ZodiRun::ZodiRun (const juce::StringArray& command, const juce::File& logFileIn)
    : logFile (logFileIn)
{
    logFile.getParentDirectory().createDirectory();

    // The shell only redirects the output and then becomes the program, which is killed
    // if the test process dies first, so that no app or service outlives a crashed test.
    juce::StringArray arguments { "/bin/sh", "-c",
                                  "log=\"$1\"; shift; exec setpriv --pdeathsig KILL -- \"$@\" >>\"$log\" 2>&1", "sh",
                                  logFile.getFullPathName() };
    arguments.addArray (command);
    started = process.start (arguments, 0);
}

ZodiRun::~ZodiRun()
{
    stop();
}

bool ZodiRun::isRunning() const
{
    return started && process.isRunning();
}

bool ZodiRun::waitForExit (int timeoutMs)
{
    return ! started || process.waitForProcessToFinish (timeoutMs);
}

juce::uint32 ZodiRun::exitCode()
{
    return process.getExitCode();
}

void ZodiRun::stop()
{
    if (isRunning())
    {
        process.kill();
        process.waitForProcessToFinish (5000);
    }
}

bool ZodiRun::waitForLog (const juce::String& text, int timeoutMs) const
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        if (logFile.loadFileAsString().contains (text))
            return true;

        if (! isRunning())
            return logFile.loadFileAsString().contains (text);

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    return false;
}

} // namespace valso::zodi::test

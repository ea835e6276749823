#include "platform/ToolProcess.h"

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
# include <unistd.h>
#endif

namespace valso::zodi
{
namespace
{
bool canExecute (const juce::String& path)
{
    const juce::File tool (path);

    if (! juce::File::isAbsolutePath (path) || ! tool.existsAsFile())
        return false;

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    return ::access (path.toRawUTF8(), X_OK) == 0;
#else
    return true;
#endif
}

juce::String readRemainingOutput (juce::ChildProcess& process)
{
    juce::MemoryOutputStream output;
    juce::HeapBlock<char> buffer (16384);

    // Each read blocks until data arrives or the tool closes its output, so this loop keeps
    // the pipe drained for as long as the tool runs.
    for (;;)
    {
        const auto count = process.readProcessOutput (buffer.get(), 16384);

        if (count <= 0)
            break;

        output.write (buffer.get(), static_cast<size_t> (count));
    }

    return output.toUTF8();
}

bool start (juce::ChildProcess& process, const juce::StringArray& arguments)
{
    return ! arguments.isEmpty() && canExecute (arguments[0])
        && process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
}
} // namespace

ToolProcess::Outcome ToolProcess::run (const juce::StringArray& arguments)
{
    Outcome outcome;
    juce::ChildProcess process;

    if (! start (process, arguments))
        return outcome;

    outcome.started = true;
    outcome.output = readRemainingOutput (process);
    outcome.finished = process.waitForProcessToFinish (-1);
    outcome.exitCode = static_cast<int> (process.getExitCode());
    return outcome;
}

ToolProcess::Outcome ToolProcess::run (const juce::StringArray& arguments, int timeoutMs)
{
    Outcome outcome;
    juce::ChildProcess process;

    if (! start (process, arguments))
        return outcome;

    outcome.started = true;
    outcome.finished = process.waitForProcessToFinish (timeoutMs);

    if (outcome.finished)
    {
        outcome.output = readRemainingOutput (process);
        outcome.exitCode = static_cast<int> (process.getExitCode());
    }

    return outcome;
}

} // namespace valso::zodi

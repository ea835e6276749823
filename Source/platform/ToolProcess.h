#pragma once

#include <juce_core/juce_core.h>

namespace valso::zodi
{

/** Runs a system tool as a child process with its standard output and error captured. */
class ToolProcess
{
public:
    ToolProcess() = delete;

    struct Outcome
    {
        bool started = false;
        bool finished = false;
        int exitCode = -1;
        juce::String output;

        bool succeeded() const noexcept { return started && finished && exitCode == 0; }
    };

    /** Starts the tool (arguments[0] is its absolute path) and waits without a time limit.
        Its output is read while it runs, so a chatty tool never blocks on a full pipe.
        A tool that does not exist or cannot be executed counts as not started.
    */
    static Outcome run (const juce::StringArray& arguments);

    /** The same, waiting at most timeoutMs; for tools whose output is small. */
    static Outcome run (const juce::StringArray& arguments, int timeoutMs);
};

} // namespace valso::zodi

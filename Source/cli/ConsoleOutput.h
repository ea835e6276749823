#pragma once

#include <juce_core/juce_core.h>

namespace valso::zodi::cli
{

/** Writes `zodi`'s text as UTF-8, flushed at once so that it interleaves with the child
    tools' output and survives an immediate exit.
*/
class ConsoleOutput
{
public:
    ConsoleOutput() = delete;

    /** Results, on standard output. */
    static void result (const juce::String& text);

    /** Progress and messages, on standard error. */
    static void progress (const juce::String& text);

    /** One failure message, on a line of its own on standard error. */
    static void error (const juce::String& message);
};

} // namespace valso::zodi::cli

#include "cli/ConsoleOutput.h"

#include <cstdio>

namespace valso::zodi::cli
{

void ConsoleOutput::result (const juce::String& text)
{
    std::fputs (text.toRawUTF8(), stdout);
    std::fflush (stdout);
}

void ConsoleOutput::progress (const juce::String& text)
{
    std::fputs (text.toRawUTF8(), stderr);
    std::fflush (stderr);
}

void ConsoleOutput::error (const juce::String& message)
{
    progress (message.endsWithChar ('\n') ? message : message + "\n");
}

} // namespace valso::zodi::cli

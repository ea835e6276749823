#pragma once

#include <juce_core/juce_core.h>

namespace valso::zodi
{

/** A titled group of change lines inside one entry of the release history. */
struct ReleaseChangeGroup
{
    juce::String title;
    juce::StringArray lines;
};

} // namespace valso::zodi

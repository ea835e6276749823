#pragma once

#include "app/ReleaseChangeGroup.h"

#include <vector>

namespace valso::zodi
{

/** One entry of the instrument's release history. */
struct ReleaseNote
{
    juce::String version;
    juce::String date; // a 10-character text, as the service sends it
    juce::String summary;
    juce::String status; // "stable" or "beta"
    juce::String url; // below the maker's web-site root
    std::vector<ReleaseChangeGroup> changes;
};

} // namespace valso::zodi

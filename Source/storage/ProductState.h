#pragma once

#include <juce_core/juce_core.h>

namespace valso::zodi
{

/** The instrument's installation state as remembered between runs. */
struct ProductState
{
    bool installed = false;
    juce::String installedVersion;
    juce::String availableVersion { "1.0.0" };
};

} // namespace valso::zodi

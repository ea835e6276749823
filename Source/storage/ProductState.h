#pragma once

#include "storage/ZodiProduct.h"

#include <juce_core/juce_core.h>

namespace valso::zodi
{

/** The instrument's installation state as remembered between runs. */
struct ProductState
{
    bool installed = false;
    juce::String installedVersion;
    juce::String availableVersion { ZodiProduct::defaultAvailableVersion };
};

} // namespace valso::zodi

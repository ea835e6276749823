#pragma once

#include <juce_core/juce_core.h>

namespace valso::zodi
{

/** The one place that says which system this build is for. Files that exist for one
    system only are picked by the build instead.
*/
struct TargetSystem
{
    TargetSystem() = delete;

#if JUCE_MAC
    static constexpr bool isMacOS = true;
#else
    static constexpr bool isMacOS = false;
#endif
};

} // namespace valso::zodi

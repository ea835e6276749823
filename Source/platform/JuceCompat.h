#pragma once

#include <juce_graphics/juce_graphics.h>

// The few places where JUCE 7 and JUCE 8 differ, guarded once.
namespace valso::zodi::JuceCompat
{

/** The default typeface, plain, at the given height. */
inline juce::Font font (float height)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height));
#else
    return juce::Font (height);
#endif
}

} // namespace valso::zodi::JuceCompat

#pragma once

#include <juce_graphics/juce_graphics.h>

// The Zodi's one dark palette, shared by the look-and-feel and every custom painting.
namespace valso::zodi::ZodiPalette
{

inline const juce::Colour background { 0xff050505 };
inline const juce::Colour surface { 0xff0e0e0f };
inline const juce::Colour surfaceHighlight { 0xff151516 };
inline const juce::Colour outline { 0xff2a2a2c };
inline const juce::Colour dimText { 0xff626267 };
inline const juce::Colour secondaryText { 0xff939397 };
inline const juce::Colour primaryText { 0xfff7f7f5 };
inline const juce::Colour errorText { 0xffff7566 };
inline const juce::Colour accent { 0xffd23a28 };

// The ring around the control that has the keyboard focus; on bright buttons it is drawn
// in the background colour instead.
inline const juce::Colour focusRing { primaryText.withAlpha (0.7f) };

} // namespace valso::zodi::ZodiPalette

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace valso::zodi
{

/** Gives a desktop window's native surface a background colour of its own, which the
    system shows from the moment the window appears until the first paint arrives;
    without it, a new window can flash white (or show whatever lay beneath it).
*/
struct NativeWindowBackground
{
    /** Returns false where the platform needs nothing or the window has no surface yet. */
    static bool set (juce::ComponentPeer& peer, juce::Colour colour);
};

} // namespace valso::zodi

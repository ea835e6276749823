#include "ui/NativeWindowBackground.h"

namespace valso::zodi
{

bool NativeWindowBackground::set (juce::ComponentPeer& peer, juce::Colour colour)
{
    // The system fills a new window from the window's own background colour.
    juce::ignoreUnused (peer, colour);
    return false;
}

} // namespace valso::zodi

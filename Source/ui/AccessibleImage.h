#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace valso::zodi
{

/** Describes a picture that its parent paints itself to screen readers: it lies over the
    picture, paints nothing, takes no mouse events and carries the picture's title.
*/
class AccessibleImage : public juce::Component
{
public:
    AccessibleImage();

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccessibleImage)
};

} // namespace valso::zodi

#include "ui/AccessibleImage.h"

namespace valso::zodi
{

AccessibleImage::AccessibleImage()
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

std::unique_ptr<juce::AccessibilityHandler> AccessibleImage::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::image);
}

} // namespace valso::zodi

#include "ui/MarkComponent.h"
#include "ui/ZodiPalette.h"

namespace valso::zodi
{

MainComponent::MarkComponent::MarkComponent (std::unique_ptr<juce::Drawable> drawable)
    : mark (std::move (drawable))
{
    setInterceptsMouseClicks (false, false);
}

void MainComponent::MarkComponent::paint (juce::Graphics& g)
{
    if (mark == nullptr)
        return;

    mark->replaceColour (juce::Colours::black, ZodiPalette::primaryText);
    mark->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

std::unique_ptr<juce::AccessibilityHandler> MainComponent::MarkComponent::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::image);
}

} // namespace valso::zodi

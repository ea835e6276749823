#include "ui/RefreshButton.h"
#include "ui/ZodiPalette.h"

#include "platform/JuceCompat.h"

namespace valso::zodi
{

MainComponent::RefreshButton::RefreshButton()
    : juce::Button ("Refresh installation")
{
}

void MainComponent::RefreshButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto colour = shouldDrawButtonAsHighlighted ? ZodiPalette::primaryText : ZodiPalette::secondaryText;
    g.setColour (colour.withAlpha (shouldDrawButtonAsDown ? 0.7f : 1.0f));
    g.setFont (JuceCompat::font (21.0f));
    g.drawText (juce::String::charToString ((juce::juce_wchar) 0x21bb), getLocalBounds(), juce::Justification::centred, false);

    if (hasKeyboardFocus (false))
    {
        g.setColour (ZodiPalette::focusRing);
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 4.0f, 1.5f);
    }
}

} // namespace valso::zodi

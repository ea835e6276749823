#include "ui/MainComponent.h"

namespace valso::zodi
{

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff050505));

    g.setColour (juce::Colour (0xff2a2a2c).withAlpha (0.65f));
    g.drawHorizontalLine (66, 24.0f, (float) (getWidth() - 24));

    if (showingReleaseNotes || showingSettings)
        return;

    const auto card = cardBounds.toFloat();
    g.setColour (juce::Colour (0xff0e0e0f));
    g.fillRoundedRectangle (card, 6.0f);
    g.setColour (juce::Colour (0xff2a2a2c));
    g.drawRoundedRectangle (card.reduced (0.5f), 6.0f, 1.0f);

    if (artwork == nullptr)
        return;

    const auto side = (float) juce::jmax (0, cardBounds.getHeight() - 36);
    const juce::Rectangle<float> square (card.getX() + 18.0f, card.getY() + 18.0f, side, side);

    juce::Graphics::ScopedSaveState savedState (g);
    juce::Path clip;
    clip.addRoundedRectangle (square, 8.0f);
    g.reduceClipRegion (clip);
    artwork->drawWithin (g, square, juce::RectanglePlacement::centred, 1.0f);
}

} // namespace valso::zodi

#include "ui/MainComponent.h"
#include "ui/ZodiPalette.h"

namespace valso::zodi
{

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (ZodiPalette::background);

    g.setColour (ZodiPalette::outline.withAlpha (0.65f));
    g.drawHorizontalLine (66, 24.0f, (float) (getWidth() - 24));

    if (showingReleaseNotes || showingSettings)
        return;

    const auto card = cardBounds.toFloat();
    g.setColour (ZodiPalette::surface);
    g.fillRoundedRectangle (card, 6.0f);
    g.setColour (ZodiPalette::outline);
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

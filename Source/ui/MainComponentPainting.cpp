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

    const auto side = juce::jmax (0, cardBounds.getHeight() - 36);

    if (side == 0)
        return;

    const juce::Rectangle<float> square (card.getX() + 18.0f, card.getY() + 18.0f, (float) side, (float) side);
    g.setOpacity (1.0f);
    g.drawImage (artworkImage (side, g.getInternalContext().getPhysicalPixelScaleFactor()), square);
}

const juce::Image& MainComponent::artworkImage (int side, float scale)
{
    // Scaling the artwork and clipping its corners on every paint costs ten times what
    // drawing an image made once for the screen's scale does.
    const auto pixels = juce::jmax (1, juce::roundToInt ((float) side * scale));

    if (artworkCache.isNull() || artworkCache.getWidth() != pixels)
    {
        artworkCache = juce::Image (juce::Image::ARGB, pixels, pixels, true);
        juce::Graphics cacheGraphics (artworkCache);
        const juce::Rectangle<float> area (0.0f, 0.0f, (float) pixels, (float) pixels);

        juce::Path clip;
        clip.addRoundedRectangle (area, 8.0f * (float) pixels / (float) side);
        cacheGraphics.reduceClipRegion (clip);
        artwork->drawWithin (cacheGraphics, area, juce::RectanglePlacement::centred, 1.0f);
    }

    return artworkCache;
}

} // namespace valso::zodi

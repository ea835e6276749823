#pragma once

#include "ui/MainComponent.h"

namespace valso::zodi
{

/** The header's round-arrow button that re-inspects the installation. */
class MainComponent::RefreshButton : public juce::Button
{
public:
    RefreshButton();

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RefreshButton)
};

} // namespace valso::zodi

#pragma once

#include "ui/MainComponent.h"

namespace valso::zodi
{

/** The maker's mark in the header, recoloured to the primary text colour. */
class MainComponent::MarkComponent : public juce::Component
{
public:
    /** drawable may be empty, in which case nothing is painted. */
    explicit MarkComponent (std::unique_ptr<juce::Drawable> drawable);

    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    std::unique_ptr<juce::Drawable> mark;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkComponent)
};

} // namespace valso::zodi

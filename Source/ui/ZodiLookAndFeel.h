#pragma once

#include "ui/MainComponent.h"

namespace valso::zodi
{

/** The Zodi's dark look: quiet and bright text buttons, toggles with a square tick box,
    flat text editors, and the palette for the framework's other controls.
*/
class MainComponent::ZodiLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ZodiLookAndFeel();

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override;
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    /** Where an alert box draws its icon: in a column of its own, inside the box. */
    static juce::Rectangle<float> alertIconArea (juce::Rectangle<int> alertBounds);
    static constexpr int alertIconColumnWidth = 80;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZodiLookAndFeel)
};

} // namespace valso::zodi

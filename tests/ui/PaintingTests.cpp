#include "UiTestSupport.h"

#include "ui/ZodiPalette.h"

namespace valso::zodi::test
{
namespace
{
using Access = MainComponent::TestAccess;

const auto& background = ZodiPalette::background;
const auto& surface = ZodiPalette::surface;
const auto& outline = ZodiPalette::outline;
const auto& primary = ZodiPalette::primaryText;

::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, const char* where)
{
    const auto close = [] (juce::uint8 a, juce::uint8 b)
    {
        return std::abs ((int) a - (int) b) <= 2;
    };

    if (close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen())
        && close (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << where << ": " << actual.toDisplayString (true) << " instead of "
                                         << expected.toDisplayString (true);
}
} // namespace

class PaintingTest : public MainComponentTest
{
protected:
    juce::Image snapshot() { return ui().createComponentSnapshot (ui().getLocalBounds(), true, 1.0f); }
};

TEST_F (PaintingTest, MainViewPalette)
{
    auto& c = create();
    ZodiViewState state;
    Access::show (c, state);
    const auto image = snapshot();

    // The separator line is drawn at 65 % over the background.
    const auto separator = background.interpolatedWith (outline, 0.65f);

    EXPECT_TRUE (near (image.getPixelAt (5, 5), background, "background"));
    EXPECT_TRUE (near (image.getPixelAt (5, 300), background, "background beside the card"));
    EXPECT_TRUE (near (image.getPixelAt (300, 66), separator, "header separator"));
    EXPECT_TRUE (near (image.getPixelAt (10, 66), background, "left of the separator"));
    EXPECT_TRUE (near (image.getPixelAt (300, 65), background, "above the separator"));
    EXPECT_TRUE (near (image.getPixelAt (270, 430), surface, "card fill"));
    EXPECT_TRUE (near (image.getPixelAt (78, 350), outline, "card outline"));
    EXPECT_TRUE (near (image.getPixelAt (684, 332), primary, "bright install button"));
    EXPECT_TRUE (near (image.getPixelAt (808, 332), surface, "quiet menu button"));
    EXPECT_TRUE (near (image.getPixelAt (804, 348), outline, "quiet menu button outline"));
    EXPECT_TRUE (near (image.getPixelAt (830, 594), primary, "bright support button"));

    const auto artworkCentre = image.getPixelAt (96 + 77, 271 + 77);
    EXPECT_FALSE (near (artworkCentre, surface, "artwork"));
}

TEST_F (PaintingTest, DisabledTextButtonKeepsItsLook)
{
    auto& c = create();
    ZodiViewState installed;
    installed.installed = installed.vst3Installed = installed.audioUnitInstalled = true;
    Access::show (c, installed);
    ASSERT_FALSE (Access::installButton (c).isEnabled());

    EXPECT_TRUE (near (snapshot().getPixelAt (684, 332), primary, "disabled install button"));
}

TEST_F (PaintingTest, CardIsPaintedWithoutArtworkWhenItCouldNotBeDecoded)
{
    auto& c = create();
    Access::artwork (c).reset();
    c.repaint();
    const auto image = snapshot();

    EXPECT_TRUE (near (image.getPixelAt (96 + 77, 271 + 77), surface, "empty artwork square"));
    EXPECT_TRUE (near (image.getPixelAt (78, 350), outline, "card outline"));
    EXPECT_EQ (Access::cardBounds (c), juce::Rectangle<int> (78, 253, 784, 190));
}

TEST_F (PaintingTest, PanelsHideTheCardButKeepTheHeader)
{
    auto& c = create();
    const auto separator = background.interpolatedWith (outline, 0.65f);

    for (const auto openPanel : { 0, 1 })
    {
        if (openPanel == 0)
            click (Access::settingsButton (c));
        else
            Access::showReleaseNotes (c);

        const auto image = snapshot();
        EXPECT_TRUE (near (image.getPixelAt (300, 66), separator, "header separator"));
        EXPECT_TRUE (near (image.getPixelAt (96 + 77, 271 + 77), background, "artwork gone"));
        EXPECT_TRUE (near (image.getPixelAt (78, 440), background, "card outline gone"));
    }
}

TEST_F (PaintingTest, TogglesShowTheirState)
{
    auto& c = create();
    click (Access::settingsButton (c));
    Access::vst3Toggle (c).setToggleState (true, juce::dontSendNotification);
    Access::keepInstallersToggle (c).setToggleState (false, juce::dontSendNotification);
    const auto image = snapshot();

    // The 16-pixel box sits centred in the toggle's 24-pixel tick column.
    const auto vst3 = Access::vst3Toggle (c).getBounds();
    const juce::Point<int> tickedBox { vst3.getX() + 4, vst3.getY() + (vst3.getHeight() - 16) / 2 };
    EXPECT_TRUE (near (image.getPixelAt (tickedBox.x + 13, tickedBox.y + 13), primary, "ticked box"));
    int darkest = 255;

    for (int y = 9; y <= 11; ++y)
        for (int x = 4; x <= 6; ++x)
            darkest = juce::jmin (darkest, (int) image.getPixelAt (tickedBox.x + x, tickedBox.y + y).getRed());

    EXPECT_LT (darkest, 0x40) << "the dark tick mark crosses the box";

    const auto keep = Access::keepInstallersToggle (c).getBounds();
    const juce::Point<int> emptyBox { keep.getX() + 4, keep.getY() + (keep.getHeight() - 16) / 2 };
    EXPECT_TRUE (near (image.getPixelAt (emptyBox.x + 8, emptyBox.y + 8), background, "unticked box inside"));
    EXPECT_TRUE (near (image.getPixelAt (emptyBox.x, emptyBox.y + 8), outline, "unticked box outline"));
}

} // namespace valso::zodi::test

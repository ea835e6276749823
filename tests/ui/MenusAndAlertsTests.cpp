/*
 * Shows MainComponent on screen and samples snapshots to check two things. Pop-up menus and the
 * uninstall confirmation box must be painted in the expected surface colour. The confirmation's
 * red warning icon must stay clear of the text and of the box's edges. Menus open asynchronously,
 * so each case pumps messages until openMenuWindow finds the window, then snapshots it and
 * dismisses it before the next case.
 */
#include "UiTestSupport.h"

namespace valso::zodi::test
{
namespace
{
using Access = MainComponent::TestAccess;

// The opaque background colour that sampled pixels must equal once their alpha is forced to full.
const juce::Colour surface { 0xff0e0e0f };

// Counts a pixel as red only if it is nearly opaque and its red channel exceeds both green and
// blue by more than 60.
bool isReddish (juce::Colour c)
{
    // The box's anti-aliased corners are nearly transparent, and their colour means nothing.
    return c.getAlpha() > 200 && c.getRed() > c.getGreen() + 60 && c.getRed() > c.getBlue() + 60;
}

/** The pop-up menu window that is open on the desktop, if any. */
juce::Component* openMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();

    // Searches the desktop's top-level windows from last to first for one named "menu" that is
    // currently showing.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isShowing())
            return c;

    return nullptr;
}
} // namespace

class MenusAndAlertsTest : public OnScreenTest
{
};

TEST_F (MenusAndAlertsTest, MenusOpenInThePalette)
{
    auto& c = createOnScreen();

    struct MenuCase
    {
        const char* what;
        juce::PopupMenu (*build) (const MainComponent&);
        juce::Button& (*target) (MainComponent&);
    };

    for (const auto& row : { MenuCase { "product", &Access::productMenu, [] (MainComponent& m) -> juce::Button& {
                                           return Access::productMenuButton (m);
                                       } },
                             MenuCase { "language", &Access::languageMenu, [] (MainComponent& m) -> juce::Button& {
                                           return Access::languageButton (m);
                                       } } })
    {
        row.build (c).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&row.target (c)));
        ASSERT_TRUE (pumpMessagesUntil ([] {
            return openMenuWindow() != nullptr;
        }))
            << row.what;
        // Gives the message loop more time after the window appears, before the snapshot is taken.
        pumpMessagesFor (100);

        auto* menu = openMenuWindow();
        ASSERT_NE (menu, nullptr);
        const auto image = menu->createComponentSnapshot (menu->getLocalBounds(), true, 1.0f);
        // Between the items' texts, near the menu's right edge.
        const auto pixel = image.getPixelAt (image.getWidth() - 6, image.getHeight() / 2);
        // Alpha is forced to 1 so only the colour is compared, not the window's transparency.
        EXPECT_EQ (pixel.withAlpha (1.0f), surface) << row.what << ": " << pixel.toDisplayString (true);

        juce::PopupMenu::dismissAllActiveMenus();
        // Waits for the window to close so the next case cannot find this one.
        pumpMessagesUntil ([] {
            return openMenuWindow() == nullptr;
        });
    }
}

TEST_F (MenusAndAlertsTest, ConfirmationsUseThePaletteAndKeepTheirIconInside)
{
    auto& c = createOnScreen();

    for (const auto language : { 1, 2 })
    {
        // Each value is passed to languageMenuItemChosen before the box is built, so the box is
        // checked under each choice.
        Access::languageMenuItemChosen (c, language);
        auto box = Access::uninstallConfirmationWindow (c, InstallerService::RemovalMode::pluginAndCreativeData);
        const auto image = box->createComponentSnapshot (box->getLocalBounds(), true, 1.0f);

        EXPECT_EQ (image.getPixelAt (image.getWidth() - 4, image.getHeight() / 2).withAlpha (1.0f), surface);

        // The icon is the box's only red, and it stays left of the texts and inside the box.
        int iconPixels = 0;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                if (! isReddish (image.getPixelAt (x, y)))
                    continue;

                ++iconPixels;
                // The early return below ends the whole test at the first pixel past x 78, after
                // one failure, instead of reporting every pixel beyond it.
                EXPECT_LT (x, 78) << "the icon reaches into the title at " << x << ", " << y;
                EXPECT_GE (x, 2);
                EXPECT_GE (y, 2);

                if (x >= 78)
                    return;
            }
        }

        // More than 100 reddish pixels shows that an icon was drawn at all.
        EXPECT_GT (iconPixels, 100) << "no warning icon drawn";
    }
}

} // namespace valso::zodi::test

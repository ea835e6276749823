/*
 * Checks MainComponent's layout against exact pixel rectangles, reading its child components
 * through MainComponent::TestAccess. Each expected rectangle is listed beside a getter function,
 * so one helper can compare them all and name the control that fails. noteWithGroups builds
 * release notes of a chosen shape to drive the release-notes panel and
 * ReleaseNotesContent::heightFor. The fixture tests start from create(), which these tests expect
 * to give a 940 x 640 component. They then switch panels by clicking or through TestAccess, and
 * resize with setSize before reading bounds. The free-standing tests call heightFor and paint a
 * ReleaseNotesContent directly, without a MainComponent.
 */
#include "UiTestSupport.h"

#include "ui/ReleaseNotesContent.h"

namespace valso::zodi::test
{
namespace
{
using Access = MainComponent::TestAccess;
using Getter = juce::Component& (*) (MainComponent&);

// One row of a layout check: the label printed on failure, a function returning the control under
// test, and the rectangle its getBounds must equal.
struct BoundsCase
{
    const char* name;
    // This is a plain function pointer, so each row can take a captureless lambda, which converts
    // to it implicitly.
    Getter component;
    juce::Rectangle<int> expected;
};

// Compares every row with EXPECT rather than ASSERT, so one wrong rectangle still lets the
// remaining rows report. Bounds are relative to each control's parent.
void expectBounds (MainComponent& c, const std::vector<BoundsCase>& cases)
{
    for (const auto& row : cases)
        EXPECT_EQ (row.component (c).getBounds(), row.expected) << row.name;
}

ReleaseNote noteWithGroups (std::initializer_list<int> lineCounts)
{
    ReleaseNote note;
    note.version = "2.0.0";
    note.date = "2024-05-01";
    note.status = "stable";

    for (auto count : lineCounts)
    {
        ReleaseChangeGroup group;
        group.title = "Added";

        for (int i = 0; i < count; ++i)
            group.lines.add ("Line " + juce::String (i));

        note.changes.push_back (group);
    }

    return note;
}
} // namespace

class LayoutTest : public MainComponentTest
{
};

// Pins every header, main-view and footer rectangle at the default size with the update button
// available. The header's settings button ends at 824 + 92 = 916, which is 24 pixels short of the
// 940-pixel width, and the footer's support button ends at the same 916.
TEST_F (LayoutTest, HeaderAndMainViewAtDefaultSize)
{
    auto& c = create();
    // The updater is switched on so the check-for-updates button takes its 145-pixel slot in the
    // footer.
    Access::setUpdaterAvailable (c, true);
    // ASSERT stops the test here, because every rectangle below assumes the 940 x 640 default.
    ASSERT_EQ (c.getBounds(), juce::Rectangle<int> (0, 0, 940, 640));

    expectBounds (c, {
                         { "mark", [] (MainComponent& m) -> juce::Component& {
                              return Access::markComponent (m);
                          },
                           { 26, 20, 27, 27 } },
                         { "wordmark", [] (MainComponent& m) -> juce::Component& {
                              return Access::wordmarkLabel (m);
                          },
                           { 65, 0, 150, 67 } },
                         { "device", [] (MainComponent& m) -> juce::Component& {
                              return Access::deviceLabel (m);
                          },
                           { 618, 0, 98, 67 } },
                         { "refresh", [] (MainComponent& m) -> juce::Component& {
                              return Access::refreshButton (m);
                          },
                           { 724, 14, 38, 38 } },
                         { "language", [] (MainComponent& m) -> juce::Component& {
                              return Access::languageButton (m);
                          },
                           { 768, 14, 48, 38 } },
                         { "settings", [] (MainComponent& m) -> juce::Component& {
                              return Access::settingsButton (m);
                          },
                           { 824, 14, 92, 38 } },
                         { "title", [] (MainComponent& m) -> juce::Component& {
                              return Access::titleLabel (m);
                          },
                           { 78, 105, 784, 45 } },
                         { "heading", [] (MainComponent& m) -> juce::Component& {
                              return Access::instrumentsHeading (m);
                          },
                           { 78, 219, 784, 22 } },
                         { "name", [] (MainComponent& m) -> juce::Component& {
                              return Access::productNameLabel (m);
                          },
                           { 282, 271, 392, 42 } },
                         { "description", [] (MainComponent& m) -> juce::Component& {
                              return Access::productDescriptionLabel (m);
                          },
                           { 282, 313, 392, 34 } },
                         { "badge", [] (MainComponent& m) -> juce::Component& {
                              return Access::statusBadgeLabel (m);
                          },
                           { 282, 365, 392, 24 } },
                         { "version", [] (MainComponent& m) -> juce::Component& {
                              return Access::versionLabel (m);
                          },
                           { 282, 389, 392, 22 } },
                         { "install", [] (MainComponent& m) -> juce::Component& {
                              return Access::installButton (m);
                          },
                           { 679, 328, 116, 40 } },
                         { "menu", [] (MainComponent& m) -> juce::Component& {
                              return Access::productMenuButton (m);
                          },
                           { 804, 328, 40, 40 } },
                         { "message", [] (MainComponent& m) -> juce::Component& {
                              return Access::messageLabel (m);
                          },
                           { 24, 590, 647, 38 } },
                         { "check", [] (MainComponent& m) -> juce::Component& {
                              return Access::checkForUpdatesButton (m);
                          },
                           { 671, 590, 145, 38 } },
                         { "support", [] (MainComponent& m) -> juce::Component& {
                              return Access::supportButton (m);
                          },
                           { 826, 590, 90, 38 } },
                         { "progress", [] (MainComponent& m) -> juce::Component& {
                              // The progress bar fills the bottom 3 rows across the full width:
                              // 637 + 3 = 640.
                              return Access::progressBar (m);
                          },
                           { 0, 637, 940, 3 } },
                     });

    // The card is 784 wide, which is the width less a 78-pixel margin on each side. The name,
    // description, badge and version rows run from 271 to 411, inside the card's 253 to 443 span.
    EXPECT_EQ (Access::cardBounds (c), juce::Rectangle<int> (78, 253, 784, 190));
}

// With the updater off, the check button is hidden and the message label grows from 647 to 802
// wide. It then reaches the support button's left edge at 24 + 802 = 826, while the support button
// keeps its place.
TEST_F (LayoutTest, FooterWithoutTheUpdateButtonGivesTheMessageLineItsPlace)
{
    auto& c = create();
    Access::setUpdaterAvailable (c, false);

    EXPECT_FALSE (Access::checkForUpdatesButton (c).isVisible());
    EXPECT_EQ (Access::messageLabel (c).getBounds(), juce::Rectangle<int> (24, 590, 802, 38));
    EXPECT_EQ (Access::supportButton (c).getBounds(), juce::Rectangle<int> (826, 590, 90, 38));
}

// Opens the settings panel by clicking the header button and pins every control in its two
// 375-pixel columns at x 78 and x 487. The columns are 34 pixels apart: 375 + 34 + 375 = 784, the
// same width as the main view's title.
TEST_F (LayoutTest, SettingsPanelAtDefaultSize)
{
    auto& c = create();
    Access::setUpdaterAvailable (c, true);
    click (Access::settingsButton (c));
    // ASSERT, because the bounds below only mean anything once the panel is showing.
    ASSERT_TRUE (Access::showingSettings (c));

    expectBounds (c, {
                         { "back", [] (MainComponent& m) -> juce::Component& {
                              return Access::settingsBackButton (m);
                          },
                           { 78, 95, 86, 38 } },
                         { "title", [] (MainComponent& m) -> juce::Component& {
                              return Access::settingsTitleLabel (m);
                          },
                           { 78, 141, 784, 42 } },
                         { "subtitle", [] (MainComponent& m) -> juce::Component& {
                              return Access::settingsSubtitleLabel (m);
                          },
                           { 78, 183, 784, 30 } },
                         { "general", [] (MainComponent& m) -> juce::Component& {
                              return Access::generalHeading (m);
                          },
                           { 78, 231, 375, 22 } },
                         { "updates", [] (MainComponent& m) -> juce::Component& {
                              return Access::updatesHeading (m);
                          },
                           { 487, 231, 375, 22 } },
                         { "languageLabel", [] (MainComponent& m) -> juce::Component& {
                              return Access::languageLabel (m);
                          },
                           { 78, 253, 120, 38 } },
                         { "languageCombo", [] (MainComponent& m) -> juce::Component& {
                              // Each label-and-combo row splits the 375-pixel column into 120 for
                              // the label and 255 for the combo, so the combo starts at 78 + 120 =
                              // 198.
                              return Access::languageCombo (m);
                          },
                           { 198, 253, 255, 38 } },
                         { "installation", [] (MainComponent& m) -> juce::Component& {
                              return Access::installationHeading (m);
                          },
                           { 78, 311, 375, 22 } },
                         { "vst3", [] (MainComponent& m) -> juce::Component& {
                              return Access::vst3Toggle (m);
                          },
                           { 78, 333, 375, 32 } },
                         { "au", [] (MainComponent& m) -> juce::Component& {
                              return Access::audioUnitToggle (m);
                          },
                           { 78, 365, 375, 32 } },
                         { "installFor", [] (MainComponent& m) -> juce::Component& {
                              return Access::installForLabel (m);
                          },
                           { 78, 405, 120, 38 } },
                         { "scope", [] (MainComponent& m) -> juce::Component& {
                              return Access::installScopeCombo (m);
                          },
                           { 198, 405, 255, 38 } },
                         { "custom", [] (MainComponent& m) -> juce::Component& {
                              return Access::customVst3Toggle (m);
                          },
                           { 78, 451, 375, 32 } },
                         { "editor", [] (MainComponent& m) -> juce::Component& {
                              // The folder editor and its button share the column with an 8-pixel
                              // gap: 279 + 8 + 88 = 375.
                              return Access::customVst3Editor (m);
                          },
                           { 78, 483, 279, 38 } },
                         { "choose", [] (MainComponent& m) -> juce::Component& {
                              return Access::chooseFolderButton (m);
                          },
                           { 365, 483, 88, 38 } },
                         { "autoCheck", [] (MainComponent& m) -> juce::Component& {
                              return Access::autoCheckToggle (m);
                          },
                           { 487, 253, 375, 34 } },
                         { "autoDownload", [] (MainComponent& m) -> juce::Component& {
                              return Access::autoDownloadToggle (m);
                          },
                           { 487, 287, 375, 34 } },
                         { "keep", [] (MainComponent& m) -> juce::Component& {
                              return Access::keepInstallersToggle (m);
                          },
                           { 487, 321, 375, 34 } },
                         { "advanced", [] (MainComponent& m) -> juce::Component& {
                              return Access::advancedHeading (m);
                          },
                           { 487, 375, 375, 22 } },
                         { "openVst3", [] (MainComponent& m) -> juce::Component& {
                              return Access::openVst3FolderButton (m);
                          },
                           { 487, 397, 375, 38 } },
                         { "openAu", [] (MainComponent& m) -> juce::Component& {
                              return Access::openAuFolderButton (m);
                          },
                           { 487, 442, 375, 38 } },
                         { "clear", [] (MainComponent& m) -> juce::Component& {
                              return Access::clearCacheButton (m);
                          },
                           { 487, 487, 375, 38 } },
                         { "status", [] (MainComponent& m) -> juce::Component& {
                              return Access::settingsStatusLabel (m);
                          },
                           { 487, 533, 375, 28 } },
                         // The footer keeps its last main-view bounds while a panel shows.
                         { "message", [] (MainComponent& m) -> juce::Component& {
                              return Access::messageLabel (m);
                          },
                           { 24, 590, 647, 38 } },
                     });
}

// Resizes the open settings panel through five sizes, from 760 x 540 up to 1400 x 960, and walks
// each column from top to bottom. Every control must keep its listed height, start no higher than
// the bottom of anything above it in the same column, and end inside the window height.
TEST_F (LayoutTest, EverySettingsControlStaysWholeDownToTheMinimumSize)
{
    struct Control
    {
        const char* name;
        Getter component;
        int height;
    };

// Stringizes the member name for failure messages and builds a captureless lambda that calls the
// TestAccess accessor of that same name, so the name shown and the control checked cannot
// disagree.
#define ZODI_CONTROL(member, height)                                                        \
 Control                                                                                    \
 {                                                                                          \
#  member, [](MainComponent & m) -> juce::Component& { return Access::member (m); }, height \
 }

    // Each column from the top, in the order it is laid out.
    const std::vector<std::vector<Control>> columns {
        { ZODI_CONTROL (settingsBackButton, 38), ZODI_CONTROL (settingsTitleLabel, 42),
          ZODI_CONTROL (settingsSubtitleLabel, 30), ZODI_CONTROL (generalHeading, 22), ZODI_CONTROL (languageCombo, 38),
          ZODI_CONTROL (installationHeading, 22), ZODI_CONTROL (vst3Toggle, 32), ZODI_CONTROL (audioUnitToggle, 32),
          ZODI_CONTROL (installScopeCombo, 38), ZODI_CONTROL (customVst3Toggle, 32), ZODI_CONTROL (customVst3Editor, 38) },
        { ZODI_CONTROL (updatesHeading, 22), ZODI_CONTROL (autoCheckToggle, 34), ZODI_CONTROL (autoDownloadToggle, 34),
          ZODI_CONTROL (keepInstallersToggle, 34), ZODI_CONTROL (advancedHeading, 22),
          ZODI_CONTROL (openVst3FolderButton, 38), ZODI_CONTROL (openAuFolderButton, 38),
          ZODI_CONTROL (clearCacheButton, 38), ZODI_CONTROL (settingsStatusLabel, 28) },
    };
#undef ZODI_CONTROL

    auto& c = create();
    Access::setUpdaterAvailable (c, true);
    click (Access::settingsButton (c));

    // 940 x 640 is the default size, and 760 x 560 differs from the first case only in height.
    for (const auto& [width, height] : std::vector<std::pair<int, int>> { { 760, 540 }, { 760, 560 }, { 900, 590 }, { 940, 640 }, { 1400, 960 } })
    {
        c.setSize (width, height);

        for (const auto& column : columns)
        {
            // 67 is the bottom of the header, where the wordmark and device label end, so no
            // settings control may start inside the header.
            int previousBottom = 67;

            for (const auto& control : column)
            {
                const auto bounds = control.component (c).getBounds();
                EXPECT_EQ (bounds.getHeight(), control.height) << control.name << " at " << width << " x " << height;
                EXPECT_GE (bounds.getY(), previousBottom) << control.name << " at " << width << " x " << height;
                EXPECT_LE (bounds.getBottom(), height) << control.name << " at " << width << " x " << height;
                // jmax keeps the running bottom from ever moving up, so each control is checked
                // against the lowest edge reached so far in its column.
                previousBottom = juce::jmax (previousBottom, bounds.getBottom());
            }
        }
    }
}

// Opens release notes first with the initial history, then with one note of groups { 3, 2 }. The
// viewport spans y 145 to 612 and its content is 776 wide. The content's height goes from 360 to
// 524, the values heightFor gives for those two histories in the next test.
TEST_F (LayoutTest, ReleaseNotesPanelAndContentHeights)
{
    auto& c = create();
    Access::showReleaseNotes (c);

    EXPECT_EQ (Access::releaseNotesBackButton (c).getBounds(), juce::Rectangle<int> (78, 95, 86, 38));
    EXPECT_EQ (Access::releaseNotesViewport (c).getBounds(), juce::Rectangle<int> (78, 145, 784, 467));
    EXPECT_EQ (Access::releaseNotesContent (c).getBounds(), juce::Rectangle<int> (0, 0, 776, 360));

    auto state = Access::viewState (c);
    // The state is copied from the component, changed and pushed back through show, so only the
    // history differs.
    state.releaseHistory = { noteWithGroups ({ 3, 2 }) };
    Access::show (c, state);
    EXPECT_EQ (Access::releaseNotesContent (c).getBounds(), juce::Rectangle<int> (0, 0, 776, 524));
}

// The expected heights fit 100, plus 150 per release, 52 per change group and 34 per line. For
// example, { 3 } gives 100 + 150 + 52 + 3 times 34 = 404, and { 3, 2 } gives 100 + 150 + 2 times
// 52 + 5 times 34 = 524. An empty history stays at 360, above the 100 that this pattern alone
// would give.
TEST (ReleaseNotesContentHeight, FollowsTheNotesWhereTheyCoverThePaintedExtent)
{
    using Content = MainComponent::ReleaseNotesContent;

    EXPECT_EQ (Content::heightFor ({}), 360);
    EXPECT_EQ (Content::heightFor ({ noteWithGroups ({ 3 }) }), 404);
    EXPECT_EQ (Content::heightFor ({ noteWithGroups ({ 3, 2 }) }), 524);
    // Two releases, one with no groups and one with a single one-line group: 100 + 2 times 150 +
    // 52 + 34 = 486.
    EXPECT_EQ (Content::heightFor ({ noteWithGroups ({}), noteWithGroups ({ 1 }) }), 100 + 150 + 150 + 52 + 34);
}

// Paints histories of 1, 3, 10 and 40 releases, each with groups { 2, 3 }, and checks that
// heightFor reaches past the lowest painted pixel. By the pattern above, 40 releases need 100 + 40
// times 424 = 17060 rows, well inside the 40000-row canvas.
TEST (ReleaseNotesContentHeight, HoldsEverythingPaintedForAnyLengthOfHistory)
{
    using Content = MainComponent::ReleaseNotesContent;

    for (const auto count : { 1, 3, 10, 40 })
    {
        std::vector<ReleaseNote> notes;

        for (int i = 0; i < count; ++i)
            notes.push_back (noteWithGroups ({ 2, 3 }));

        // Paint on a far taller canvas and find the lowest row anything reached.
        Content content;
        content.notes = notes;
        content.setBounds (0, 0, 600, 40000);
        // The image starts fully cleared (last argument true), so any pixel with non-zero alpha
        // was drawn by paint.
        juce::Image canvas (juce::Image::ARGB, 600, 40000, true);
        {
            // The Graphics is scoped so it is destroyed before the pixels are read back.
            juce::Graphics g (canvas);
            content.paint (g);
        }

        int lowest = -1;
        const juce::Image::BitmapData pixels (canvas, juce::Image::BitmapData::readOnly);

        // Starts at the last row, because the pre-decrement turns getHeight into getHeight - 1,
        // and climbs upward. The outer condition stops once a row with any visible pixel sets
        // lowest, and the inner break leaves that row early.
        for (int y = canvas.getHeight(); --y >= 0 && lowest < 0;)
            for (int x = 0; x < canvas.getWidth(); ++x)
                if (pixels.getPixelColour (x, y).getAlpha() != 0)
                {
                    lowest = y;
                    break;
                }

        // ASSERT, because the height check would mean nothing on a blank canvas.
        ASSERT_GE (lowest, 0) << count;
        // Everything painted, and the bottom margin below it, lies inside the content.
        EXPECT_GE (Content::heightFor (notes), lowest + 1 + 12) << count << " releases";
    }
}

// Fills the history with ten releases of groups { 2, 3 }. By the pattern above that is 100 + 10
// times 424 = 4340 rows, far taller than the 467-row viewport. The test then checks that a wheel
// event at the viewport's centre scrolls it and that the view can reach the content's end.
TEST_F (LayoutTest, WheelScrollsTheHistoryAnywhereOverIt)
{
    auto& c = create();
    auto state = Access::viewState (c);

    for (int i = 0; i < 10; ++i)
        state.releaseHistory.push_back (noteWithGroups ({ 2, 3 }));

    Access::show (c, state);
    Access::showReleaseNotes (c);

    auto& viewport = Access::releaseNotesViewport (c);
    ASSERT_EQ (viewport.getViewPositionY(), 0);

    // getComponentAt skips a component that is not visible, so the hit test below needs the
    // component shown.
    c.setVisible (true);

    // The middle of the history, well away from the 3-pixel scroll bar.
    const auto point = viewport.getBounds().getCentre();
    // The hit component must be the viewport or lie inside it; otherwise the wheel would land on a
    // sibling and the scroll check would prove nothing.
    auto* target = c.getComponentAt (point);
    ASSERT_NE (target, nullptr);
    EXPECT_TRUE (viewport.isParentOf (target)) << "the wheel would go to " << target->getName();

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -1.0f;
    const auto local = target->getLocalPoint (&c, point).toFloat();
    // A hand-built event at the hit point, in the target's own coordinates, with deltaY -1 for a
    // downward scroll. It is delivered by calling mouseWheelMove directly, so the target's own
    // handling, or Component's default forwarding to its parent, must carry it to the viewport.
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), local, {},
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                  target, target, juce::Time::getCurrentTime(), local,
                                  juce::Time::getCurrentTime(), 0, false);
    target->mouseWheelMove (event, wheel);
    EXPECT_GT (viewport.getViewPositionY(), 0);

    // And the end of the history can be reached.
    viewport.setViewPosition (0, 1 << 20);
    const auto& content = Access::releaseNotesContent (c);
    EXPECT_EQ (viewport.getViewPositionY() + viewport.getViewHeight(), content.getHeight());
}

// Checks the minimum and a large size. Each margin equals the width divided by 12, rounded down:
// 760 gives 63, 940 gives 78 and 1400 gives 116. The product name column is the width less both
// margins, 36, 186 and 170: 760 - 126 - 36 - 186 - 170 = 242, and at 940 the same sum gives the
// 392 pinned above.
TEST_F (LayoutTest, MarginAndCardFollowTheWindowSize)
{
    struct SizeCase
    {
        int width, height, margin, textColumnWidth;
    };

    auto& c = create();

    for (const auto& size : { SizeCase { 760, 540, 63, 242 }, SizeCase { 1400, 960, 116, 1400 - 232 - 36 - 186 - 170 } })
    {
        c.setSize (size.width, size.height);
        const auto card = Access::cardBounds (c);

        EXPECT_EQ (Access::titleLabel (c).getX(), size.margin) << size.width;
        EXPECT_EQ (card.getX(), size.margin) << size.width;
        EXPECT_EQ (card.getWidth(), size.width - 2 * size.margin) << size.width;
        // The card's height stays 190 at every size, while its width follows the margin.
        EXPECT_EQ (card.getHeight(), 190) << size.width;
        EXPECT_EQ (Access::productNameLabel (c).getWidth(), size.textColumnWidth) << size.width;
        EXPECT_EQ (Access::progressBar (c).getBounds(), juce::Rectangle<int> (0, size.height - 3, size.width, 3));
        // The settings button's right edge stays 24 pixels from the window's right edge, as at the
        // default size.
        EXPECT_EQ (Access::settingsButton (c).getRight(), size.width - 24) << size.width;
    }
}

} // namespace valso::zodi::test

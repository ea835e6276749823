#include "UiTestSupport.h"

#include "storage/ZodiSettings.h"
#include "ui/ReleaseNotesContent.h"

#if ZODI_UI_TESTS_X11
# include <X11/Xlib.h>
# include <X11/Xutil.h>
#endif

namespace valso::zodi
{

juce::Component& MainComponent::TestAccess::releaseNotesContent (MainComponent& c)
{
    return *c.releaseNotesContent;
}

namespace test
{

void prepareDisplayForWindows()
{
#if ZODI_UI_TESTS_X11
    // Kept open for the whole run: the server forgets atoms when its last client leaves.
    static Display* const display = std::getenv ("DISPLAY") != nullptr ? XOpenDisplay (nullptr) : nullptr;

    if (display == nullptr)
        return;

    for (const auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_STATE",
                              "WM_CHANGE_STATE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE",
                              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_STATE_SKIP_TASKBAR",
                              "_NET_WM_STATE_ABOVE", "_NET_ACTIVE_WINDOW", "_NET_WM_NAME", "_NET_WM_ICON_NAME",
                              "_NET_WM_PID", "_NET_WM_USER_TIME", "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS",
                              "UTF8_STRING" })
        XInternAtom (display, name, False);

    XSync (display, False);
#endif
}

std::optional<std::array<int, 4>> windowManagerSizeLimits (juce::ComponentPeer& peer)
{
#if ZODI_UI_TESTS_X11
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    XSizeHints hints {};
    long supplied = 0;
    const auto read = XGetWMNormalHints (display, (::Window) (juce::pointer_sized_uint) peer.getNativeHandle(), &hints, &supplied);
    XCloseDisplay (display);

    if (read == 0 || (hints.flags & PMinSize) == 0 || (hints.flags & PMaxSize) == 0)
        return {};

    return std::array<int, 4> { hints.min_width, hints.min_height, hints.max_width, hints.max_height };
#else
    juce::ignoreUnused (peer);
    return {};
#endif
}

std::optional<int> pixelsUnlikeBeforeFirstPaint (juce::ComponentPeer& peer, juce::Colour colour)
{
#if ZODI_UI_TESTS_X11
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    XMapWindow (display, window);
    XSync (display, False);

    XWindowAttributes attributes {};
    XGetWindowAttributes (display, window, &attributes);
    std::optional<int> unlike;

    if (attributes.map_state == IsViewable)
    {
        if (auto* image = XGetImage (display, window, attributes.width / 2 - 10, attributes.height / 2 - 10, 20, 20,
                                     AllPlanes, ZPixmap))
        {
            unlike = 0;

            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x)
                    if ((XGetPixel (image, x, y) & 0xffffff) != (colour.getARGB() & 0xffffff))
                        ++*unlike;

            XDestroyImage (image);
        }
    }

    XCloseDisplay (display);
    return unlike;
#else
    juce::ignoreUnused (peer, colour);
    return {};
#endif
}

void moveWindowFromOutside (juce::ComponentPeer& peer)
{
#if ZODI_UI_TESTS_X11
    if (auto* display = XOpenDisplay (nullptr))
    {
        const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, window, &attributes);
        XMoveWindow (display, window, attributes.x + 10, attributes.y + 10);
        XSync (display, False);
        XCloseDisplay (display);
    }
#else
    juce::ignoreUnused (peer);
#endif
}

namespace
{
// JUCE looks the atoms up once, when it first talks to the display, so this runs first.
[[maybe_unused]] const bool displayPrepared = (prepareDisplayForWindows(), true);
} // namespace

juce::PropertiesFile::Options settingsOptions()
{
    return ZodiSettings::fileOptions();
}

void MainComponentTest::writeSettings (const std::map<juce::String, juce::var>& values)
{
    juce::PropertiesFile file (settingsOptions());

    for (const auto& [key, value] : values)
        file.setValue (key, value);

    ASSERT_TRUE (file.save());
}

std::unique_ptr<juce::PropertiesFile> MainComponentTest::storedSettings() const
{
    return std::make_unique<juce::PropertiesFile> (settingsOptions());
}

MainComponent& MainComponentTest::create()
{
    component = std::make_unique<MainComponent> (closedServiceUrl);
    Access::detachFromDesktop (*component);
    component->stopTimer(); // the tests run its ticks themselves
    waitUntilIdle();
    return *component;
}

void MainComponentTest::waitUntilIdle()
{
    EXPECT_TRUE (pumpMessagesUntil ([this] {
        return ! Access::model (*component).viewState().busy
            && ! Access::viewState (*component).busy;
    }));
}

void MainComponentTest::click (juce::ToggleButton& toggle)
{
    toggle.setToggleState (! toggle.getToggleState(), juce::sendNotificationSync);
}

void MainComponentTest::click (juce::Button& button)
{
    ASSERT_TRUE (button.onClick != nullptr);
    button.onClick();
}

void MainComponentTest::TearDown()
{
    if (component != nullptr)
    {
        EXPECT_TRUE (pumpMessagesUntil ([this] {
            return ! Access::model (*component).viewState().busy;
        }));
    }

    component.reset();
}

MainComponent& OnScreenTest::createOnScreen()
{
    auto& c = create();
    window = std::make_unique<juce::DocumentWindow> ("Valso Zodi", juce::Colour (0xff050505), 0, true);
    window->setContentNonOwned (&c, true);
    window->setVisible (true);
    return c;
}

void OnScreenTest::TearDown()
{
    if (window != nullptr)
        window->clearContentComponent();

    window.reset();
    MainComponentTest::TearDown();
}

} // namespace test
} // namespace valso::zodi

#include "XSession.h"

#include <thread>

#if __has_include(<X11/Xlib.h>)
# include <X11/Xatom.h>
# include <X11/Xlib.h>
# include <X11/Xutil.h>

namespace valso::zodi::test
{
namespace
{
juce::String readTextProperty (::Display* display, ::Window window, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;

    if (XGetWindowProperty (display, window, XInternAtom (display, name, False), 0, 1024, False, AnyPropertyType,
                            &type, &format, &count, &remaining, &data)
            != Success
        || data == nullptr)
        return {};

    const auto text = format == 8 ? juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (count))
                                  : juce::String();
    XFree (data);
    return text;
}

juce::String windowTitle (::Display* display, ::Window window)
{
    // JUCE stores its title as UTF-8 in WM_NAME; other clients use _NET_WM_NAME.
    const auto title = readTextProperty (display, window, "_NET_WM_NAME");
    return title.isNotEmpty() ? title : readTextProperty (display, window, "WM_NAME");
}

bool isMapped (::Display* display, ::Window window)
{
    XWindowAttributes attributes {};
    return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

void collectWindows (::Display* display, ::Window parent, std::vector<::Window>& found)
{
    ::Window root = 0, parentOfParent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) == 0)
        return;

    for (unsigned int i = 0; i < count; ++i)
    {
        found.push_back (children[i]);
        collectWindows (display, children[i], found);
    }

    if (children != nullptr)
        XFree (children);
}

int ignoreErrors (::Display*, XErrorEvent*)
{
    // Windows come and go while the tests look at them.
    return 0;
}
} // namespace

bool XSession::isSupported() noexcept
{
    return true;
}

XSession::XSession()
{
    if (std::getenv ("DISPLAY") != nullptr)
        display = XOpenDisplay (nullptr);

    XSetErrorHandler (&ignoreErrors);

    // A window manager creates these atoms before any application starts; JUCE only
    // looks them up, and without them its windows would not take part in the close
    // protocol. A bare X server has no window manager, so the tests create them.
    if (display != nullptr)
    {
        for (const auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_STATE",
                                  "WM_CHANGE_STATE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE" })
            XInternAtom (display, name, False);

        XSync (display, False);
    }
}

XSession::~XSession()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

std::vector<unsigned long> XSession::findWindows (const juce::String& title)
{
    std::vector<::Window> all;
    collectWindows (display, DefaultRootWindow (display), all);

    std::vector<unsigned long> matching;
    for (const auto window : all)
        if (isMapped (display, window) && windowTitle (display, window) == title)
            matching.push_back (window);

    return matching;
}

std::vector<unsigned long> XSession::mappedTopLevelWindows()
{
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    std::vector<unsigned long> mapped;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count; ++i)
            if (isMapped (display, children[i]))
                mapped.push_back (children[i]);

        if (children != nullptr)
            XFree (children);
    }

    return mapped;
}

std::optional<unsigned long> XSession::waitForWindow (const juce::String& title, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    // JUCE maps and replaces its window while building it (a native title bar and a
    // resizable window each recreate it), so a window only counts once it has stayed.
    constexpr juce::uint32 settleMs = 400;
    std::optional<unsigned long> candidate;
    juce::uint32 candidateSince = 0;

    do
    {
        const auto windows = findWindows (title);
        const auto now = juce::Time::getMillisecondCounter();

        if (windows.size() != 1)
        {
            candidate.reset();
        }
        else if (candidate != windows.front())
        {
            candidate = windows.front();
            candidateSince = now;
        }
        else if (now - candidateSince >= settleMs)
        {
            return candidate;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    } while (juce::Time::getMillisecondCounter() < deadline);

    return std::nullopt;
}

XSession::Geometry XSession::geometry (unsigned long window)
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, window, &attributes);

    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

XSession::Geometry XSession::screenSize()
{
    const auto screen = DefaultScreen (display);
    return { 0, 0, DisplayWidth (display, screen), DisplayHeight (display, screen) };
}

std::optional<XSession::SizeLimits> XSession::sizeLimits (unsigned long window)
{
    XSizeHints hints {};
    long supplied = 0;

    if (XGetWMNormalHints (display, window, &hints, &supplied) == 0
        || (hints.flags & PMinSize) == 0 || (hints.flags & PMaxSize) == 0)
        return std::nullopt;

    return SizeLimits { hints.min_width, hints.min_height, hints.max_width, hints.max_height };
}

juce::Image XSession::capture (unsigned long window)
{
    const auto bounds = geometry (window);

    if (bounds.width <= 0 || bounds.height <= 0)
        return {};

    auto* ximage = XGetImage (display, window, 0, 0, static_cast<unsigned int> (bounds.width),
                              static_cast<unsigned int> (bounds.height), AllPlanes, ZPixmap);

    if (ximage == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, bounds.width, bounds.height, false);

    for (int y = 0; y < bounds.height; ++y)
    {
        for (int x = 0; x < bounds.width; ++x)
        {
            const auto pixel = XGetPixel (ximage, x, y);
            image.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> ((pixel & ximage->red_mask) >> 16), static_cast<juce::uint8> ((pixel & ximage->green_mask) >> 8), static_cast<juce::uint8> (pixel & ximage->blue_mask)));
        }
    }

    XDestroyImage (ximage);
    return image;
}

void XSession::moveWindow (unsigned long window, int x, int y)
{
    XMoveWindow (display, window, x, y);
    XSync (display, False);
}

bool XSession::requestClose (unsigned long window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (XInternAtom (display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;

    const auto sent = XSendEvent (display, window, False, NoEventMask, &event) != 0;
    XFlush (display);
    return sent;
}

void XSession::watchActivationRequests()
{
    // Requests meant for a window manager are sent to the root window with the
    // substructure masks, so any client selecting one of them receives a copy.
    XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
    XSync (display, False);
}

bool XSession::waitForActivationRequest (unsigned long window, int timeoutMs)
{
    const auto activeWindow = XInternAtom (display, "_NET_ACTIVE_WINDOW", False);
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        while (XPending (display) > 0)
        {
            XEvent event {};
            XNextEvent (display, &event);

            if (event.type == ClientMessage && event.xclient.message_type == activeWindow
                && event.xclient.window == window)
                return true;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return false;
}

} // namespace valso::zodi::test

#else

// Without X (macOS) there is no session: the window tests skip themselves.
namespace valso::zodi::test
{
bool XSession::isSupported() noexcept { return false; }
XSession::XSession() = default;
XSession::~XSession() = default;
std::vector<unsigned long> XSession::findWindows (const juce::String&) { return {}; }
std::vector<unsigned long> XSession::mappedTopLevelWindows() { return {}; }
std::optional<unsigned long> XSession::waitForWindow (const juce::String&, int) { return std::nullopt; }
XSession::Geometry XSession::geometry (unsigned long) { return {}; }
XSession::Geometry XSession::screenSize() { return {}; }
std::optional<XSession::SizeLimits> XSession::sizeLimits (unsigned long) { return std::nullopt; }
juce::Image XSession::capture (unsigned long) { return {}; }
void XSession::moveWindow (unsigned long, int, int) {}
bool XSession::requestClose (unsigned long) { return false; }
void XSession::watchActivationRequests() {}
bool XSession::waitForActivationRequest (unsigned long, int) { return false; }
} // namespace valso::zodi::test

#endif

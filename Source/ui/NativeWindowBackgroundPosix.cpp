#include "ui/NativeWindowBackground.h"

// After JUCE: Xlib's macros (None, KeyPress, Bool, ...) would clash with its names.
#include <X11/Xlib.h>

namespace valso::zodi
{

bool NativeWindowBackground::set (juce::ComponentPeer& peer, juce::Colour colour)
{
    const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();

    if (window == 0)
        return false;

    // JUCE's connection sends what it has queued (the window's creation among it) when it
    // next waits for a reply, which asking about the focus does.
    juce::ignoreUnused (peer.isFocused());

    // A connection of our own: the window's attributes belong to the server, not to the
    // connection that made the window.
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    XWindowAttributes attributes {};
    const auto exists = XGetWindowAttributes (display, window, &attributes) != 0;

    if (exists)
        XSetWindowBackground (display, window, (unsigned long) (colour.getARGB() & 0x00ffffffu));

    XSync (display, False);
    XCloseDisplay (display);
    return exists;
}

} // namespace valso::zodi

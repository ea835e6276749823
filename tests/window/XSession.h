#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

struct _XDisplay;

namespace valso::zodi::test
{

/** A connection of the tests' own to the X server the app runs on: finds windows,
    reads their geometry and size hints, sends the window manager's close request and
    watches the requests an application makes of a window manager.
*/
class XSession
{
public:
    XSession();
    ~XSession();

    bool isOpen() const noexcept { return display != nullptr; }

    /** False where the tests were built without X11. */
    static bool isSupported() noexcept;

    struct Geometry
    {
        int x = 0, y = 0, width = 0, height = 0;
    };

    /** Mapped windows whose title (_NET_WM_NAME or WM_NAME) is exactly title. */
    std::vector<unsigned long> findWindows (const juce::String& title);

    /** Every mapped top-level window. */
    std::vector<unsigned long> mappedTopLevelWindows();

    /** Waits until exactly one mapped window has the title and has stayed; returns it. */
    std::optional<unsigned long> waitForWindow (const juce::String& title, int timeoutMs);

    Geometry geometry (unsigned long window);
    Geometry screenSize();

    struct SizeLimits
    {
        int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    };

    /** The minimum and maximum size the window gives the window manager, if any. */
    std::optional<SizeLimits> sizeLimits (unsigned long window);

    /** The window's current contents, read from the X server. */
    juce::Image capture (unsigned long window);

    /** Moves a window, as a window manager does when the user drags its title bar. */
    void moveWindow (unsigned long window, int x, int y);

    /** Sends WM_DELETE_WINDOW, as a window manager's close button does. */
    bool requestClose (unsigned long window);

    /** From now on, records _NET_ACTIVE_WINDOW requests sent to the root window. */
    void watchActivationRequests();

    /** True when a request to activate window arrives within timeoutMs. */
    bool waitForActivationRequest (unsigned long window, int timeoutMs);

private:
    ::_XDisplay* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (XSession)
};

} // namespace valso::zodi::test

#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace valso::zodi
{

/** Carries "another launch happened" from a second launch to the running Zodi.

    JUCE keeps a second launch from starting a second application everywhere, but only
    macOS and Windows tell the running one. Elsewhere the running instance listens on a
    per-user named pipe (a FIFO in the user's configuration folder) and a later launch
    writes one line into it before it exits. On macOS nothing listens and nothing is sent:
    the framework's own message does the job there.
*/
class InstanceBridge : private juce::AsyncUpdater
{
public:
    /** Starts listening; onAnotherLaunch is called on the message thread once per launch
        that reached the pipe.
    */
    explicit InstanceBridge (std::function<void()> onAnotherLaunch);
    ~InstanceBridge() override;

    /** True when the pipe exists and a reader waits on it. */
    bool isListening() const noexcept;

    /** Tells the running instance that this launch happened. Returns true when a running
        instance was listening and got the message; never blocks for long.
    */
    static bool notifyRunningInstance();

    /** True where the bridge carries messages (everywhere but macOS). */
    static bool isSupported() noexcept;

    /** The pipe of the current user. */
    static juce::File pipeFile();

    /** This system's listening half; there is none where the framework does the job. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual bool isListening() const noexcept = 0;
    };

private:
    /** Starts this system's listener; onLaunch may be called on any thread. */
    static std::unique_ptr<Listener> startListener (std::function<void()> onLaunch);

    void handleAsyncUpdate() override;

    std::function<void()> callback;
    std::unique_ptr<Listener> listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceBridge)
};

} // namespace valso::zodi

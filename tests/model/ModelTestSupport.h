#pragma once

#include "app/ZodiModel.h"
#include "support/TestEnvironment.h"

#include <juce_events/juce_events.h>

#include <vector>

namespace valso::zodi::test
{

/** Records the view state the interface would see on every change message. */
class ViewStateRecorder : public juce::ChangeListener
{
public:
    explicit ViewStateRecorder (ZodiModel& modelToWatch) : model (modelToWatch) { model.addChangeListener (this); }
    ~ViewStateRecorder() override { model.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { states.push_back (model.viewState()); }

    std::vector<ZodiViewState> states;

private:
    ZodiModel& model;
};

/** Counts change messages without keeping a reference to the broadcaster. */
class ChangeCounter : public juce::ChangeListener
{
public:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

/** Waits until the model has finished its operation (or timeoutMs passed). */
inline bool waitUntilIdle (const ZodiModel& model, int timeoutMs = 30000)
{
    return pumpMessagesUntil ([&] {
        return ! model.viewState().busy;
    },
                              timeoutMs);
}

/** Runs one operation to its end: waits for it to start being busy is not needed because
    run() sets busy synchronously.
*/
template <typename Operation>
ZodiViewState runToEnd (ZodiModel& model, Operation&& operation, int timeoutMs = 30000)
{
    operation();
    waitUntilIdle (model, timeoutMs);
    pumpMessagesFor (20);
    return model.viewState();
}

inline juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

} // namespace valso::zodi::test

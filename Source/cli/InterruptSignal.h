#pragma once

#include <juce_core/juce_core.h>

namespace valso::zodi::cli
{

/** Handles Ctrl-C (SIGINT) for as long as it lives. Until an operation takes it over there
    is nothing to clean up, so the process exits with 130 at once; while an operation runs
    the signal is only noted, for the operation to cancel itself cleanly.
*/
class InterruptSignal
{
public:
    InterruptSignal();
    ~InterruptSignal();

    /** From now on Ctrl-C is only noted (see wasRaised). */
    static void deferToOperation() noexcept;

    /** True once Ctrl-C was pressed while deferred. */
    static bool wasRaised() noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InterruptSignal)
};

} // namespace valso::zodi::cli

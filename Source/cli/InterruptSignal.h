#pragma once

#include <juce_core/juce_core.h>

namespace valso::zodi::cli
{

/** Catches Ctrl-C (SIGINT) for as long as it lives, so that a running operation can be
    cancelled cleanly instead of the process dying half-way through.
*/
class InterruptSignal
{
public:
    InterruptSignal();
    ~InterruptSignal();

    /** True once Ctrl-C was pressed. */
    static bool wasRaised() noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InterruptSignal)
};

} // namespace valso::zodi::cli

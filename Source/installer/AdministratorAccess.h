#pragma once

#include <juce_core/juce_core.h>

namespace valso::zodi
{

/** How work that needs administrator rights gets them. The app always asks through the
    system's administrator prompt. The command line runs unattended under management
    tools: as root it does the work directly, and as a user without a screen to show the
    prompt on it fails at once rather than wait for an answer that never comes.
*/
class AdministratorAccess
{
public:
    AdministratorAccess() = delete;

    enum class Policy
    {
        alwaysPrompt,
        unattended
    };

    static void setPolicy (Policy newPolicy) noexcept;

    /** True when the work runs directly, without the prompt: unattended and root. */
    static bool runsDirectly() noexcept;

    /** Fails when the prompt is needed but cannot be shown (unattended, with no display or
        console session); always succeeds for the app.
    */
    static juce::Result checkPromptCanBeShown();
};

} // namespace valso::zodi

#include "installer/AdministratorAccess.h"

#include "platform/TargetSystem.h"

#include <atomic>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace valso::zodi
{
namespace
{
std::atomic<AdministratorAccess::Policy> currentPolicy { AdministratorAccess::Policy::alwaysPrompt };

bool hasEnvironmentValue (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr && *value != 0;
}

bool promptHasAScreen()
{
    if constexpr (TargetSystem::isMacOS)
    {
        // The prompt appears in the console session, so only its owner can answer it.
        struct stat console
        {
        };
        return ::stat ("/dev/console", &console) == 0 && console.st_uid == ::getuid();
    }

    return hasEnvironmentValue ("DISPLAY") || hasEnvironmentValue ("WAYLAND_DISPLAY");
}
} // namespace

void AdministratorAccess::setPolicy (Policy newPolicy) noexcept
{
    currentPolicy.store (newPolicy);
}

bool AdministratorAccess::runsDirectly() noexcept
{
    return currentPolicy.load() == Policy::unattended && ::geteuid() == 0;
}

juce::Result AdministratorAccess::checkPromptCanBeShown()
{
    if (currentPolicy.load() == Policy::unattended && ! promptHasAScreen())
        return juce::Result::fail ("QUORLA needs administrator rights, but no administrator prompt can be shown here; run zodi as root (for example with sudo).");

    return juce::Result::ok();
}

} // namespace valso::zodi

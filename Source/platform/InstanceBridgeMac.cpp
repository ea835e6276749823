#include "platform/InstanceBridge.h"

// On macOS the framework itself tells the running application about another launch, so
// nothing listens and nothing is sent.
namespace valso::zodi
{

std::unique_ptr<InstanceBridge::Listener> InstanceBridge::startListener (std::function<void()>)
{
    return nullptr;
}

bool InstanceBridge::isSupported() noexcept
{
    return false;
}

bool InstanceBridge::notifyRunningInstance()
{
    return false;
}

} // namespace valso::zodi

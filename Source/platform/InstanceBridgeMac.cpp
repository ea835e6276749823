#include "platform/InstanceBridge.h"

// On macOS the framework itself tells the running application about another launch, so
// nothing listens and nothing is sent.
namespace valso::zodi
{

class InstanceBridge::Listener
{
public:
    explicit Listener (InstanceBridge&) {}
    bool isListening() const noexcept { return false; }
};

InstanceBridge::InstanceBridge (std::function<void()> onAnotherLaunch)
    : callback (std::move (onAnotherLaunch)),
      listener (std::make_unique<Listener> (*this))
{
}

InstanceBridge::~InstanceBridge()
{
    // The listener thread may still trigger an update until it has stopped.
    listener.reset();
    cancelPendingUpdate();
}

bool InstanceBridge::isListening() const noexcept
{
    return listener != nullptr && listener->isListening();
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

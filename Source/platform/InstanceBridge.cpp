#include "platform/InstanceBridge.h"

#include "storage/ValsoPaths.h"

// The listener and the sending half differ per system: InstanceBridgePosix.cpp and
// InstanceBridgeMac.cpp.
namespace valso::zodi
{

InstanceBridge::InstanceBridge (std::function<void()> onAnotherLaunch)
    : callback (std::move (onAnotherLaunch)),
      listener (startListener ([this] {
          triggerAsyncUpdate();
      }))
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

juce::File InstanceBridge::pipeFile()
{
    return services::ValsoPaths::instancePipe();
}

void InstanceBridge::handleAsyncUpdate()
{
    if (callback != nullptr)
        callback();
}

} // namespace valso::zodi

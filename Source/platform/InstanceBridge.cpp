#include "platform/InstanceBridge.h"

#include "storage/ValsoPaths.h"

// The listener and the sending half differ per system: InstanceBridgePosix.cpp and
// InstanceBridgeMac.cpp.
namespace valso::zodi
{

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

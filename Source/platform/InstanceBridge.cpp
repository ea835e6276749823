#include "platform/InstanceBridge.h"

// The listener and the sending half differ per system: InstanceBridgePosix.cpp and
// InstanceBridgeMac.cpp.
namespace valso::zodi
{

juce::File InstanceBridge::pipeFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Valso Audio")
        .getChildFile ("Valso Zodi")
        .getChildFile ("instance.pipe");
}

void InstanceBridge::handleAsyncUpdate()
{
    if (callback != nullptr)
        callback();
}

} // namespace valso::zodi

#include "platform/SystemPaths.h"

#include "platform/TargetSystem.h"

#include <mutex>

namespace valso::zodi
{
namespace
{
std::mutex rootMutex;

juce::File& standInRootStorage()
{
    static juce::File root = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                 .getParentDirectory()
                                 .getChildFile ("standin-root");
    return root;
}
} // namespace

bool SystemPaths::usesStandInRoot() noexcept
{
    return ! TargetSystem::isMacOS;
}

juce::String SystemPaths::resolve (const juce::String& macPath)
{
    jassert (macPath.startsWithChar ('/'));

    if (! usesStandInRoot())
        return macPath;

    const auto root = getStandInRoot().getFullPathName();

    if (macPath == "/")
        return root + "/";

    return root + macPath;
}

juce::File SystemPaths::getStandInRoot()
{
    const std::lock_guard<std::mutex> lock (rootMutex);
    return standInRootStorage();
}

void SystemPaths::setStandInRoot (const juce::File& root)
{
    const std::lock_guard<std::mutex> lock (rootMutex);
    standInRootStorage() = root;
}

} // namespace valso::zodi

#include "storage/ValsoPaths.h"

#include "storage/ZodiProduct.h"

namespace valso::services
{

juce::File ValsoPaths::dataRoot()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile (zodi::ZodiProduct::makerName);
}

juce::File ValsoPaths::productStateFile (const ProductId& productId)
{
    return dataRoot().getChildFile ("Products").getChildFile (productId.toString() + ".json");
}

juce::File ValsoPaths::zodiFolder()
{
    return dataRoot().getChildFile ("Zodi");
}

juce::File ValsoPaths::installerCache()
{
    return zodiFolder().getChildFile ("Downloads");
}

juce::File ValsoPaths::instanceFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (zodi::ZodiProduct::makerName)
        .getChildFile (zodi::ZodiProduct::appName);
}

juce::String ValsoPaths::settingsFolderName()
{
    return juce::String (zodi::ZodiProduct::makerName) + "/" + zodi::ZodiProduct::appName;
}

juce::File ValsoPaths::instancePipe()
{
    return instanceFolder().getChildFile ("instance.pipe");
}

} // namespace valso::services

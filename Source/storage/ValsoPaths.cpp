#include "storage/ValsoPaths.h"

namespace valso::services
{

juce::File ValsoPaths::dataRoot()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("Valso Audio");
}

juce::File ValsoPaths::productStateFile (const ProductId& productId)
{
    return dataRoot().getChildFile ("Products").getChildFile (productId.toString() + ".json");
}

} // namespace valso::services

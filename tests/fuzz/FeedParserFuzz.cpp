// Feeds the update-feed parser arbitrary bytes: it must refuse or read them without
// crashing, hanging or reading outside the input, and the versions it finds must order.

#include "update/Appcast.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::Array<valso::zodi::Appcast::Item> items;
    juce::String error;

    if (valso::zodi::Appcast::parse (data, size, items, error))
    {
        const auto newest = valso::zodi::Appcast::findNewest (items);

        if (newest >= 0)
            for (const auto& item : items)
                if (valso::zodi::Appcast::compareVersions (item.version, items.getReference (newest).version) > 0)
                    __builtin_trap();
    }
    else if (error.isEmpty())
    {
        __builtin_trap();
    }

    return 0;
}

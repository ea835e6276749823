#include "storage/ProductId.h"

namespace valso::services
{

std::optional<ProductId> ProductId::fromString (const juce::String& text)
{
    constexpr int maximumLength = 96;

    if (text.isEmpty() || text.length() > maximumLength || ! text.containsChar ('.')
        || text.startsWithChar ('.') || text.endsWithChar ('.'))
        return std::nullopt;

    juce::juce_wchar previous = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';

        if (! allowed || (c == '.' && previous == '.'))
            return std::nullopt;

        previous = c;
    }

    return ProductId (text);
}

} // namespace valso::services

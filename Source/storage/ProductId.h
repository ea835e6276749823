#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace valso::services
{

/** A validated product identifier: dot-separated segments of lower-case letters and
    digits, such as "valso.quorla". Safe to use in file names and URLs as it stands.
*/
class ProductId
{
public:
    static std::optional<ProductId> fromString (const juce::String& text);

    const juce::String& toString() const noexcept { return value; }

    bool operator== (const ProductId& other) const noexcept { return value == other.value; }
    bool operator!= (const ProductId& other) const noexcept { return value != other.value; }

private:
    explicit ProductId (juce::String text) : value (std::move (text)) {}

    juce::String value;
};

} // namespace valso::services

#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace valso::zodi
{

/** Reads the parts of an RSS document that an appcast uses, with expat: for every "item"
    of the root's first "channel", the attributes of its first "enclosure" and the text of
    the first child element of each name. Documents with a type declaration, nesting
    deeper than maximumDepth or anything malformed are refused; reading is linear in the
    size of the document.
*/
class FeedReader
{
public:
    struct ItemFields
    {
        std::map<std::string, std::string> enclosureAttributes;
        std::map<std::string, std::string> childTexts;

        /** The first enclosure's attribute, or nothing when it has none of that name. */
        std::optional<juce::String> enclosureAttribute (const char* name) const;
        /** All the text inside the first child element of that name; empty without one. */
        juce::String childText (const char* name) const;
    };

    static constexpr int maximumDepth = 32;

    FeedReader() = default;

    /** Parses a whole document. forcedEncoding overrides the one the document declares
        (text that is already decoded is passed as "UTF-8"). Returns false when the
        document is refused; items() then holds nothing useful.
    */
    bool read (const void* data, size_t numBytes, const char* forcedEncoding = nullptr);

    const std::vector<ItemFields>& items() const noexcept { return parsedItems; }

private:
    struct Callbacks;

    std::vector<ItemFields> parsedItems;
    ItemFields currentItem;
    std::string* capture = nullptr;
    int depth = 0;
    int captureDepth = 0;
    bool refused = false;
    bool channelSeen = false;
    bool inChannel = false;
    bool inItem = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FeedReader)
};

} // namespace valso::zodi

#include "update/FeedReader.h"

#include <expat.h>

#include <limits>
#include <memory>

namespace valso::zodi
{

std::optional<juce::String> FeedReader::ItemFields::enclosureAttribute (const char* name) const
{
    const auto found = enclosureAttributes.find (name);

    if (found == enclosureAttributes.end())
        return std::nullopt;

    return juce::String::fromUTF8 (found->second.data(), (int) found->second.size());
}

juce::String FeedReader::ItemFields::childText (const char* name) const
{
    const auto found = childTexts.find (name);

    if (found == childTexts.end())
        return {};

    return juce::String::fromUTF8 (found->second.data(), (int) found->second.size());
}

//==============================================================================
struct FeedReader::Callbacks
{
    static void refuse (FeedReader& reader, XML_Parser parser)
    {
        reader.refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& context = *static_cast<Context*> (userData);
        auto& reader = context.reader;
        const std::string tag (name);
        ++reader.depth;

        if (reader.depth > maximumDepth || (reader.depth == 1 && tag != "rss"))
            return refuse (reader, context.parser);

        if (reader.depth == 2 && tag == "channel" && ! reader.channelSeen)
        {
            reader.channelSeen = reader.inChannel = true;
        }
        else if (reader.depth == 3 && reader.inChannel && tag == "item")
        {
            reader.inItem = true;
            reader.currentItem = {};
        }
        else if (reader.depth == 4 && reader.inItem)
        {
            auto& fields = reader.currentItem;

            if (tag == "enclosure" && fields.childTexts.count (tag) == 0)
                for (auto attribute = attributes; attribute[0] != nullptr && attribute[1] != nullptr; attribute += 2)
                    fields.enclosureAttributes.emplace (attribute[0], attribute[1]);

            // Only the first child of each name counts, as a lookup by name would find it.
            const auto [entry, isFirst] = fields.childTexts.emplace (tag, std::string());

            if (isFirst)
            {
                reader.capture = &entry->second;
                reader.captureDepth = reader.depth;
            }
        }
    }

    static void XMLCALL endElement (void* userData, const XML_Char*)
    {
        auto& reader = static_cast<Context*> (userData)->reader;

        if (reader.capture != nullptr && reader.depth == reader.captureDepth)
            reader.capture = nullptr;

        if (reader.depth == 3 && reader.inItem)
        {
            reader.inItem = false;
            reader.parsedItems.push_back (std::move (reader.currentItem));
            reader.currentItem = {};
        }
        else if (reader.depth == 2)
        {
            reader.inChannel = false;
        }

        --reader.depth;
    }

    static void XMLCALL characterData (void* userData, const XML_Char* text, int length)
    {
        auto& reader = static_cast<Context*> (userData)->reader;

        if (reader.capture != nullptr && length > 0)
            reader.capture->append (text, static_cast<size_t> (length));
    }

    // Feeds need no document type; refusing it rules out entity expansion altogether.
    static void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        auto& context = *static_cast<Context*> (userData);
        refuse (context.reader, context.parser);
    }

    struct Context
    {
        FeedReader& reader;
        XML_Parser parser;
    };
};

bool FeedReader::read (const void* data, size_t numBytes, const char* forcedEncoding)
{
    parsedItems.clear();
    currentItem = {};
    capture = nullptr;
    depth = captureDepth = 0;
    refused = channelSeen = inChannel = inItem = false;

    if (numBytes > static_cast<size_t> (std::numeric_limits<int>::max()))
        return false;

    const std::unique_ptr<XML_ParserStruct, decltype (&XML_ParserFree)> parser (XML_ParserCreate (forcedEncoding), &XML_ParserFree);

    if (parser == nullptr)
        return false;

    Callbacks::Context context { *this, parser.get() };
    XML_SetUserData (parser.get(), &context);
    XML_SetElementHandler (parser.get(), &Callbacks::startElement, &Callbacks::endElement);
    XML_SetCharacterDataHandler (parser.get(), &Callbacks::characterData);
    XML_SetStartDoctypeDeclHandler (parser.get(), &Callbacks::startDoctype);

    const auto status = XML_Parse (parser.get(), static_cast<const char*> (data), static_cast<int> (numBytes), XML_TRUE);
    capture = nullptr;

    // An rss root without a channel is no appcast either.
    return status == XML_STATUS_OK && ! refused && channelSeen;
}

} // namespace valso::zodi

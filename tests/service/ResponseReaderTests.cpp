#include "service/ZodiApi.h"

#include <gtest/gtest.h>

namespace valso::zodi::test
{
namespace
{
const juce::String invalid ("Valso Audio returned an invalid response.");

ApiResponse read (const juce::MemoryBlock& body, int status = 200)
{
    return ZodiApi::readJsonResponse (std::make_unique<juce::MemoryInputStream> (body, true), status);
}

ApiResponse read (const std::string& body, int status = 200)
{
    return read (juce::MemoryBlock (body.data(), body.size()), status);
}

juce::MemoryBlock utf16 (const juce::String& text, bool bigEndian)
{
    juce::MemoryOutputStream out;
    out.writeShort (bigEndian ? (short) 0xfffe : (short) 0xfeff);

    for (auto p = text.toUTF16(); ! p.isEmpty(); ++p)
        bigEndian ? out.writeShortBigEndian ((short) *p) : out.writeShort ((short) *p);

    return out.getMemoryBlock();
}

const char* const catalogueText = R"({"products":[{"id":"valso.quorla","platforms":{"macos-universal":{)"
                                  R"("version":"1.2.0","filename":"Quorla-1.2.0.dmg","contentType":"application/x-apple-diskimage",)"
                                  R"("sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef","size":SIZE}}}]})";

std::string catalogueWithSize (const std::string& size)
{
    std::string text (catalogueText);
    text.replace (text.find ("SIZE"), 4, size);
    return text;
}

//==============================================================================
TEST (ResponseReader, DeepNestingIsAnInvalidResponseWhateverTheStatus)
{
    // About 50 KB: well inside the size limit, deep enough to exhaust a recursive parser's stack.
    const auto deepArrays = std::string (50000, '[');
    const auto deepEnvelope = R"({"error":{"message":"x","detail":)" + std::string (50000, '{');

    for (const auto status : { 200, 404, 500 })
    {
        for (const auto& body : { deepArrays, deepEnvelope })
        {
            const auto response = read (body, status);
            EXPECT_EQ (response.error, invalid) << status;
            EXPECT_EQ (response.statusCode, status);
            EXPECT_TRUE (response.json.isVoid());
        }
    }
}

TEST (ResponseReader, NestingUpToTheLimitIsRead)
{
    const auto body = R"({"a":)" + std::string (63, '[') + std::string (63, ']') + "}";
    EXPECT_TRUE (read (body).succeeded());
    EXPECT_EQ (read (std::string (65, '[') + std::string (65, ']')).error, invalid);

    // Brackets inside strings are text, not nesting.
    EXPECT_TRUE (read (R"({"a":")" + std::string (1000, '[') + R"("})").succeeded());
}

TEST (ResponseReader, IntegersOutsideTheSixtyFourBitRangeMakeTheDocumentInvalid)
{
    // 2^64 + 393,216 would otherwise wrap to a plausible installer size.
    const auto wrapped = read (catalogueWithSize ("18446744073709944832"));
    EXPECT_EQ (wrapped.error, invalid);

    for (const auto* size : { "9223372036854775808", "-9223372036854775808", "99999999999999999999.0", "1e9999999999" })
    {
        EXPECT_EQ (read (catalogueWithSize (size)).error, invalid) << size;
    }

    const auto largest = read (catalogueWithSize ("9223372036854775807"));
    ASSERT_TRUE (largest.succeeded());
    EXPECT_EQ ((juce::int64) largest.json["products"][0]["platforms"]["macos-universal"]["size"], std::numeric_limits<juce::int64>::max());

    const auto ordinary = read (catalogueWithSize ("1048576"));
    ASSERT_TRUE (ordinary.succeeded());
    ReleaseInfo release;
    EXPECT_TRUE (ZodiApi::parseQuorlaRelease (ordinary.json, "macos-universal", release));
    EXPECT_EQ (release.size, 1048576);
}

TEST (ResponseReader, ByteOrderMarksAreReadAsThePlatformReads)
{
    const auto text = juce::String::fromUTF8 (catalogueWithSize ("1048576").c_str());
    const juce::MemoryBlock utf8Bom ("\xef\xbb\xbf", 3);
    juce::MemoryBlock withUtf8Bom (utf8Bom);
    withUtf8Bom.append (text.toRawUTF8(), text.getNumBytesAsUTF8());

    for (const auto& body : { withUtf8Bom, utf16 (text, false), utf16 (text, true) })
    {
        const auto response = read (body);
        ASSERT_TRUE (response.succeeded()) << response.error;

        ReleaseInfo release;
        EXPECT_TRUE (ZodiApi::parseQuorlaRelease (response.json, "macos-universal", release));
        EXPECT_EQ (release.filename, "Quorla-1.2.0.dmg");
    }
}

TEST (ResponseReader, ByteOrderMarkKeepsTheSizeLimit)
{
    // Two bytes of mark and 131,072 UTF-16 characters: more than 256 KiB.
    const auto text = juce::String ("{\"a\":\"") + juce::String::repeatedString ("a", 131072 - 8) + "\"}";
    EXPECT_EQ (read (utf16 (text, false)).error, "Valso Audio returned an oversized response.");
}

//==============================================================================
juce::String envelope (const juce::String& message)
{
    return R"({"error":{"code":"x","message":)" + juce::JSON::toString (message) + "}}";
}

TEST (ResponseReader, ServerMessagesBecomeOneShortLine)
{
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

    const auto multiLine = read (envelope ("The service\r\nis resting.\tTry later.").toStdString(), 503);
    EXPECT_EQ (multiLine.error, "The service  is resting. Try later.");

    const auto longMessage = read (envelope (juce::String::repeatedString ("word ", 10000)).toStdString(), 500);
    EXPECT_LE (longMessage.error.length(), 300);
    EXPECT_GE (longMessage.error.length(), 200);
    EXPECT_TRUE (longMessage.error.endsWith (ellipsis));
    EXPECT_TRUE (longMessage.error.startsWith ("word word"));

    const auto exact = juce::String::repeatedString ("a", 300);
    EXPECT_EQ (read (envelope (exact).toStdString(), 500).error, exact);

    // Nothing left to show, or no text at all, gives the generic sentence.
    EXPECT_EQ (read (envelope ("\n\r\t ").toStdString(), 500).error, "Valso Audio could not complete the request.");
    EXPECT_EQ (read (std::string (R"({"error":{"message":{"nested":"object"}}})"), 500).error, "Valso Audio could not complete the request.");
}

TEST (ResponseReader, MessageKeepsItsCharacters)
{
    const auto accented = juce::String::fromUTF8 ("O servi\xc3\xa7o est\xc3\xa1 em pausa.");
    EXPECT_EQ (read (envelope (accented).toStdString(), 503).error, accented);
}

} // namespace
} // namespace valso::zodi::test

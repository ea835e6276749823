// The response reader with the catalogue and history parsers, fed arbitrary bodies.
#include "service/ZodiApi.h"

#include <cstdlib>

namespace
{
using namespace valso::zodi;

bool isOneShortLine (const juce::String& text)
{
    if (text.length() > 300)
        return false;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (p.getAndAdvance() < 0x20)
            return false;

    return true;
}

void checkRelease (const juce::var& json)
{
    ReleaseInfo release;

    if (! ZodiApi::parseQuorlaRelease (json, "macos-universal", release))
        return;

    const auto& name = release.filename;

    if (name.isEmpty() || name.startsWithChar ('~') || name.containsAnyOf ("/\\") || name.contains ("..")
        || release.size < 1 || release.size > 2147483648LL || release.sha256.length() != 64)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Even lengths are read as a success, odd ones as an error answer with its envelope.
    const int status = size % 2 == 0 ? 200 : 500;
    const auto response = ZodiApi::readJsonResponse (std::make_unique<juce::MemoryInputStream> (data, size, false), status);

    if (! isOneShortLine (response.error))
        std::abort();

    checkRelease (response.json);

    std::vector<ReleaseNote> notes;
    ZodiApi::parseReleaseHistory (response.json, notes);
    return 0;
}

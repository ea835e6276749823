#include "service/ZodiApi.h"

// Placeholder bodies; the real client replaces them.
namespace valso::zodi
{

ZodiApi::ZodiApi (juce::String url) : baseUrl (url.trimCharactersAtEnd ("/")) {}

ApiResponse ZodiApi::get (const juce::String&) const { return { 0, {}, "Could not reach Valso Audio. Check your connection." }; }
ApiResponse ZodiApi::post (const juce::String&, const juce::var&) const { return { 0, {}, "Could not reach Valso Audio. Check your connection." }; }
ApiResponse ZodiApi::readJsonResponse (std::unique_ptr<juce::InputStream>, int statusCode) { return { statusCode, {}, "Valso Audio returned an invalid response." }; }
ApiResponse ZodiApi::catalog() const { return get ("/catalog"); }
ApiResponse ZodiApi::releaseHistory (const juce::String& id) const { return get ("/releases/" + id); }
bool ZodiApi::parseQuorlaRelease (const juce::var&, const juce::String&, ReleaseInfo&) { return false; }
bool ZodiApi::parseReleaseHistory (const juce::var&, std::vector<ReleaseNote>&) { return false; }
ApiResponse ZodiApi::authoriseDownload (const juce::String&) const { return post ("/downloads/authorise", {}); }

juce::Result ZodiApi::download (const juce::String&, const juce::String&, const juce::File&, juce::int64,
                                std::atomic<bool>&, std::function<void (double)>) const
{
    return juce::Result::fail ("The installer download could not be started.");
}

} // namespace valso::zodi

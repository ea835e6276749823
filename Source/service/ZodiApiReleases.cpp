#include "service/ZodiApi.h"
#include "service/ZodiEndpoints.h"

namespace valso::zodi
{

namespace
{
const char* const quorlaProductId = "valso.quorla";

struct PlatformInstaller
{
    const char* extension;
    const char* contentType;
};

const PlatformInstaller* installerFor (const juce::String& platformId)
{
    static const PlatformInstaller macOS { ".dmg", "application/x-apple-diskimage" };
    static const PlatformInstaller windows { ".exe", "application/vnd.microsoft.portable-executable" };

    if (platformId == "macos-universal")
        return &macOS;

    if (platformId == "windows-x64")
        return &windows;

    return nullptr;
}

bool lengthWithin (const juce::String& text, int minimum, int maximum)
{
    const auto length = text.length();
    return length >= minimum && length <= maximum;
}

bool parseChanges (const juce::var& changes, std::vector<ReleaseChangeGroup>& groups)
{
    auto* object = changes.getDynamicObject();

    if (object == nullptr)
        return false;

    const auto& members = object->getProperties();

    if (members.size() < 1 || members.size() > 20)
        return false;

    // NamedValueSet keeps members in the order the JSON text gave them.
    for (const auto& member : members)
    {
        const auto* items = member.value.getArray();

        if (items == nullptr || items->size() < 1 || items->size() > 100)
            return false;

        ReleaseChangeGroup group;
        group.title = member.name.toString();

        if (! lengthWithin (group.title, 1, 80))
            return false;

        for (const auto& item : *items)
        {
            const auto line = item.toString();

            if (! lengthWithin (line, 1, 1000))
                return false;

            group.lines.add (line);
        }

        groups.push_back (std::move (group));
    }

    return true;
}

bool parseHistoryEntry (const juce::var& item, ReleaseNote& note)
{
    if (! item.isObject())
        return false;

    note.version = item["version"].toString();
    note.date = item["date"].toString();
    note.summary = item["summary"].toString();
    note.status = item["status"].toString();
    note.url = item["url"].toString();

    const juce::String webSiteRoot (ZodiEndpoints::webSiteRoot);

    return lengthWithin (note.version, 1, 64)
        && note.date.length() == 10
        && lengthWithin (note.summary, 1, 1000)
        && (note.status == "stable" || note.status == "beta")
        && note.url.startsWithIgnoreCase (webSiteRoot)
        && parseChanges (item["changes"], note.changes);
}
} // namespace

ApiResponse ZodiApi::catalog() const
{
    return get ("/catalog");
}

ApiResponse ZodiApi::releaseHistory (const juce::String& productId) const
{
    return get ("/releases/" + juce::URL::addEscapeChars (productId, true, true));
}

bool ZodiApi::parseQuorlaRelease (const juce::var& json, const juce::String& platformId, ReleaseInfo& release)
{
    if (! json.isObject())
        return false;

    const auto* products = json["products"].getArray();

    if (products == nullptr || products->isEmpty())
        return false;

    const juce::var* product = nullptr;

    for (const auto& item : *products)
    {
        if (item.isObject() && item["id"].toString() == quorlaProductId)
        {
            product = &item;
            break;
        }
    }

    if (product == nullptr)
        return false;

    const auto& platforms = (*product)["platforms"];

    if (! platforms.isObject())
        return false;

    const auto& entry = platforms[juce::Identifier (platformId.isNotEmpty() ? platformId : juce::String ("-"))];

    if (platformId.isEmpty() || ! entry.isObject())
        return false;

    release.version = entry["version"].toString();

    if (release.version.isEmpty())
        release.version = (*product)["version"].toString();

    release.releaseDate = entry["releaseDate"].toString();
    release.releaseSummary = entry["releaseSummary"].toString();
    release.releaseNotesUrl = entry["releaseNotesUrl"].toString();

    if (release.releaseNotesUrl.isEmpty())
        release.releaseNotesUrl = (*product)["releaseNotesUrl"].toString();

    release.filename = entry["filename"].toString();
    release.sha256 = entry["sha256"].toString().toLowerCase();
    release.contentType = entry["contentType"].toString();
    release.size = (juce::int64) entry["size"];

    const auto* expected = installerFor (platformId);

    return release.version.isNotEmpty()
        && release.filename.isNotEmpty()
        && ! release.filename.containsAnyOf ("/\\")
        && ! release.filename.contains ("..")
        && expected != nullptr
        && release.filename.endsWithIgnoreCase (expected->extension)
        && release.contentType == expected->contentType
        && release.sha256.length() == 64
        && release.sha256.containsOnly ("0123456789abcdef")
        && release.size >= 1
        && release.size <= (juce::int64) 2147483648LL;
}

bool ZodiApi::parseReleaseHistory (const juce::var& json, std::vector<ReleaseNote>& notes)
{
    if (! json.isObject())
        return false;

    const auto* releases = json["releases"].getArray();
    const auto schema = (juce::int64) json["schema"];
    const auto product = json["product"].toString();

    if (schema != 1 || releases == nullptr || product != quorlaProductId)
        return false;

    if (releases->size() < 1 || releases->size() > 100)
        return false;

    std::vector<ReleaseNote> parsed;
    parsed.reserve ((size_t) releases->size());

    for (const auto& item : *releases)
    {
        ReleaseNote note;

        if (! parseHistoryEntry (item, note))
            return false;

        parsed.push_back (std::move (note));
    }

    notes = std::move (parsed);
    return true;
}

} // namespace valso::zodi

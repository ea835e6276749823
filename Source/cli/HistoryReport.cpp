#include "cli/HistoryReport.h"

#include "storage/ZodiProduct.h"
namespace valso::zodi::cli
{

juce::String HistoryReport::toText (const std::vector<ReleaseNote>& notes)
{
    if (notes.empty())
        return "No QUORLA releases are listed.\n";

    juce::String text;

    for (const auto& note : notes)
    {
        text << "QUORLA " << note.version << "  " << note.date << "  " << note.status << "\n";

        if (note.summary.isNotEmpty())
            text << "  " << note.summary << "\n";

        for (const auto& group : note.changes)
        {
            text << "  " << group.title << ":\n";

            for (const auto& line : group.lines)
                text << "    - " << line << "\n";
        }

        if (note.url.isNotEmpty())
            text << "  " << note.url << "\n";

        text << "\n";
    }

    return text;
}

juce::var HistoryReport::toJson (const std::vector<ReleaseNote>& notes)
{
    juce::Array<juce::var> releases;

    for (const auto& note : notes)
    {
        juce::Array<juce::var> changes;

        for (const auto& group : note.changes)
        {
            juce::Array<juce::var> lines;

            for (const auto& line : group.lines)
                lines.add (line);

            auto change = std::make_unique<juce::DynamicObject>();
            change->setProperty ("title", group.title);
            change->setProperty ("lines", lines);
            changes.add (juce::var (change.release()));
        }

        auto release = std::make_unique<juce::DynamicObject>();
        release->setProperty ("version", note.version);
        release->setProperty ("date", note.date);
        release->setProperty ("status", note.status);
        release->setProperty ("summary", note.summary);
        release->setProperty ("url", note.url);
        release->setProperty ("changes", changes);
        releases.add (juce::var (release.release()));
    }

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("schema", 1);
    object->setProperty ("product", ZodiProduct::productIdentifier);
    object->setProperty ("releases", releases);
    return juce::var (object.release());
}

} // namespace valso::zodi::cli

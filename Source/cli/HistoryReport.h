#pragma once

#include "app/ReleaseNote.h"

#include <vector>

namespace valso::zodi::cli
{

/** QUORLA's release history as `zodi history` prints it. */
class HistoryReport
{
public:
    HistoryReport() = delete;

    static juce::String toText (const std::vector<ReleaseNote>& notes);
    /** The document `zodi history --json` prints; its field names are documented. */
    static juce::var toJson (const std::vector<ReleaseNote>& notes);
};

} // namespace valso::zodi::cli

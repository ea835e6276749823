#pragma once

#include <juce_core/juce_core.h>

namespace valso::zodi
{

/** Remembers the folder of the last installation into a custom VST3 folder, in a small file
    beside the product state file, so that an uninstall still finds that bundle after the
    custom-folder option was turned off or pointed elsewhere.
*/
class CustomVst3FolderRecord
{
public:
    CustomVst3FolderRecord() = delete;

    /** The remembered folder; empty when none is remembered or the file does not hold a
        usable folder (see isUsableFolder).
    */
    static juce::String load();

    /** Replaces the remembered folder atomically; an empty text forgets it. */
    static juce::Result save (const juce::String& folder);

    /** True for an absolute path of reasonable length without control characters. */
    static bool isUsableFolder (const juce::String& folder);

    /** Where the folder is remembered. */
    static juce::File file();
};

} // namespace valso::zodi

#pragma once

#include <juce_core/juce_core.h>

namespace valso::zodi
{

/** Resolves the fixed macOS paths. On macOS they are returned unchanged; elsewhere they
    lie below a stand-in root that mirrors the macOS layout and holds our stand-in tools.
*/
class SystemPaths
{
public:
    SystemPaths() = delete;

    /** Returns the path to use for a fixed absolute macOS path such as "/usr/bin/hdiutil". */
    static juce::String resolve (const juce::String& macPath);
    static juce::File resolveFile (const juce::String& macPath) { return juce::File (resolve (macPath)); }

    /** True where fixed paths are mapped below a stand-in root. */
    static bool usesStandInRoot() noexcept;

    /** The stand-in root: by default the "standin-root" folder beside the executable.
        Tests give each case a fresh one. Ignored on macOS.
    */
    static juce::File getStandInRoot();
    static void setStandInRoot (const juce::File& root);
};

} // namespace valso::zodi

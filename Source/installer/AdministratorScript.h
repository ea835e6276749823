#pragma once

#include <juce_core/juce_core.h>

namespace valso::zodi
{

/** The scripting host's argument lists for the work that needs administrator rights.

    On macOS the script lines name the fixed system paths literally. Where those paths lie
    below a stand-in root, the resolved paths are passed as further arguments and quoted by
    the script like every other path, so no path is ever pasted into script text.
    Each list starts with the scripting host's own path.
*/
class AdministratorScript
{
public:
    AdministratorScript() = delete;

    /** Runs the package installer on package with the given choice-changes file. */
    static juce::StringArray packageInstaller (const juce::File& choices, const juce::File& package);

    /** Replaces destination by a copy of the source bundle, creating its parent folder. */
    static juce::StringArray bundleCopy (const juce::File& source, const juce::File& destination);

    /** Removes both all-users bundle paths in one prompt. */
    static juce::StringArray systemBundleRemoval();

    /** Removes one bundle. */
    static juce::StringArray bundleRemoval (const juce::File& bundle);
};

} // namespace valso::zodi

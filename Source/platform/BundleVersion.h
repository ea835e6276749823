#pragma once

#include <juce_core/juce_core.h>

namespace valso::zodi
{

/** Reads a bundle's short version ("CFBundleShortVersionString"). */
class BundleVersion
{
public:
    BundleVersion() = delete;

    /** The bundle's short version, or an empty string when it has none that can be read. */
    static juce::String read (const juce::File& bundle);

    /** Reads the key from an XML property list's top-level dictionary. */
    static juce::String readFromPlist (const juce::File& plist, const juce::String& key);
};

} // namespace valso::zodi

#pragma once

#include <juce_core/juce_core.h>

namespace valso::zodi::release
{

/** One file tree to put into an archive: the folder on disk and the path it takes inside. */
struct ArchiveTree
{
    juce::File source;
    juce::String pathInArchive;
};

/** Writes the trees into a new archive. format is "cpio-gzip" (a component package's
    Payload, with the folders leading to each tree), "xar" (a flat package) or "iso9660" (a
    disk image). Entries keep modes, times and symbolic links.
*/
juce::Result writeArchive (const juce::File& destination, const juce::String& format, const juce::Array<ArchiveTree>& trees);

} // namespace valso::zodi::release

#pragma once

#include "storage/ProductId.h"

namespace valso::services
{

/** Where the Zodi keeps its own files: the per-user data root and its layout. */
class ValsoPaths
{
public:
    ValsoPaths() = delete;

    /** "Application Support/Valso Audio" in the user application data directory. */
    static juce::File dataRoot();

    /** "Products/<id>.json" below the data root. */
    static juce::File productStateFile (const ProductId& productId);

    /** "Zodi" below the data root: the Zodi's own working files. */
    static juce::File zodiFolder();

    /** "Zodi/Downloads" below the data root, where installers are downloaded. */
    static juce::File installerCache();

    /** "Valso Audio/Valso Zodi" in the user's configuration folder: the per-user single
        instance's pipe and lock.
    */
    static juce::File instanceFolder();

    /** The pipe through which a later launch tells the running Zodi. */
    static juce::File instancePipe();

    /** "Valso Audio/Valso Zodi": the settings file's folder, which the system places (in
        the home folder on Linux, in Application Support on macOS).
    */
    static juce::String settingsFolderName();
};

} // namespace valso::services

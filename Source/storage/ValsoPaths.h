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
};

} // namespace valso::services

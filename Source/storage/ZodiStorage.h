#pragma once

#include "storage/ProductState.h"

namespace valso::zodi
{

/** The product state file and the crash-safe replacement of small text files. */
class ZodiStorage
{
public:
    ZodiStorage() = delete;

    /** Replaces target with text so that a reader sees either the old or the whole new file. */
    static juce::Result atomicWrite (const juce::File& target, const juce::String& text);

    /** Never fails: a missing, unreadable, malformed or foreign file gives the defaults. */
    static ProductState loadProductState();

    static juce::Result saveProductState (const ProductState& state);
};

} // namespace valso::zodi

#pragma once

namespace valso::zodi
{

/** The facts about the Zodi and the one instrument it looks after, named once. */
struct ZodiProduct
{
    ZodiProduct() = delete;

    /** The Zodi's own display name, which also names its settings and instance folders. */
    static constexpr const char* appName = "Valso Zodi";
    static constexpr const char* makerName = "Valso Audio";

    /** The instrument's identifier in the catalogue, the history and the state file. */
    static constexpr const char* productIdentifier = "valso.quorla";
    static constexpr const char* productDisplayName = "QUORLA";

    /** The version assumed available before any catalogue was ever read. */
    static constexpr const char* defaultAvailableVersion = "1.0.0";

    static constexpr const char* audioUnitBundleName = "Quorla.component";
    static constexpr const char* vst3BundleName = "Quorla.vst3";
};

} // namespace valso::zodi

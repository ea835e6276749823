#pragma once

namespace valso::zodi::ZodiEndpoints
{

/** The maker's public web site; every release-history entry links below it. */
inline constexpr const char* webSiteRoot = "https://valso.audio/";

/** The maker's support page. */
inline constexpr const char* supportPage = "https://valso.audio/help/";

/** The Zodi service the maker runs. */
inline constexpr const char* defaultServiceBaseUrl = "https://zodi.valso.audio/v1";

/** The service this build talks to: the maker's unless the build chose another one. */
const char* serviceBaseUrl() noexcept;

} // namespace valso::zodi::ZodiEndpoints

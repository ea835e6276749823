#include "service/ZodiEndpoints.h"

#ifndef ZODI_SERVICE_BASE_URL
# define ZODI_SERVICE_BASE_URL "https://zodi.valso.audio/v1"
#endif

namespace valso::zodi::ZodiEndpoints
{

const char* serviceBaseUrl() noexcept
{
    return ZODI_SERVICE_BASE_URL;
}

} // namespace valso::zodi::ZodiEndpoints

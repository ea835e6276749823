// The local service's reader of download authorisation bodies, fed arbitrary bodies.
#include "zodi-service/AuthorisationRequest.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Crashes, leaks and undefined behaviour are what this target looks for.
    (void) valso::zodi::service::AuthorisationRequest::fromBody (std::string (reinterpret_cast<const char*> (data), size));
    return 0;
}

#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace valso::zodi::service
{

/** The body of a download authorisation: a JSON object with "schema" 1 and the texts
    "product" and "platform".
*/
struct AuthorisationRequest
{
    juce::String product, platform;

    /** The request a raw body holds, or nothing when the body is not such a request; the
        body is read as bounded JSON, so no client can exhaust the service's stack.
    */
    static std::optional<AuthorisationRequest> fromBody (const std::string& body);
};

} // namespace valso::zodi::service

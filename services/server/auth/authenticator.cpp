/*
 * Turns a request's bearer token into a caller and builds the matching 401 answer.
 */
#include "services_server/auth/authenticator.h"

namespace services::server {

std::optional<Caller> CallerOf(const Request& request, Authenticator& authenticator) {
    auto token = request.BearerToken();
    // An overlong token is turned away before Authenticate does any work on it.
    if (!token || token->size() > 4096) return std::nullopt;
    return authenticator.Authenticate(*token);
}

Response Unauthorized() {
    return Response::Error(401, "a valid session token is required (Authorization: Bearer <token>)")
        .With("WWW-Authenticate", "Bearer");
}

}  // namespace services::server

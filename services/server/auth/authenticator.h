// Who is calling: the seam between the sign-in half of the server (accounts, sessions) and
// the handlers that act for a signed-in player (documents, the event intake).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace services::server {

struct Caller {
    std::string userId;       // the session's user id: the "id" field of the player's score document
    std::string socialId;     // the account's id on the social side: the "facebook_id" field
    std::string displayName;
};

class Authenticator {
public:
    virtual ~Authenticator() = default;
    // The caller a session token stands for, or nothing when the token is malformed, unknown,
    // expired or revoked. Called from many threads at once; never throws for a bad token (a
    // database failure may throw db::Error, answered 503).
    virtual std::optional<Caller> Authenticate(std::string_view sessionToken) = 0;
};

}  // namespace services::server

#include "services_server/http/message.h"

namespace services::server {

// The caller of a request that carries "Authorization: Bearer <session token>", or nothing.
std::optional<Caller> CallerOf(const Request& request, Authenticator& authenticator);
// The 401 answer for a request without a valid session token.
Response Unauthorized();

}  // namespace services::server

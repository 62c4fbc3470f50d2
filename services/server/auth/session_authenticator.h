// The authenticator the server runs with: session tokens issued by the sign-in half.
#pragma once

#include "services_server/auth/authenticator.h"
#include "services_server/config/options.h"
#include "services_server/db/database.h"

#include <memory>

namespace services::server {

std::unique_ptr<Authenticator> MakeSessionAuthenticator(db::Database& database, const Options& options);

}  // namespace services::server

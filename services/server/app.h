// The composition of the server: every concern's routes on one router, every concern's
// schema steps in one list. main() and the tests build the same ServicesApp, so tests drive
// the server as it runs.
#pragma once

#include "services_server/auth/authenticator.h"
#include "services_server/config/options.h"
#include "services_server/db/database.h"
#include "services_server/db/migrations.h"
#include "services_server/http/router.h"

#include <memory>
#include <vector>

namespace services::server {

// What handlers are given: the store, who is calling, the settings. It outlives the router.
struct ServerContext {
    db::Database& database;
    Authenticator& authenticator;
    const Options& options;
};

class ServicesApp {
public:
    // Every concern's schema steps, for db::Migrate before serving.
    static std::vector<db::MigrationSet> Migrations();

    ServicesApp(db::Database& database, Authenticator& authenticator, const Options& options);
    const Router& router() const { return _router; }

private:
    ServerContext _context;
    Router _router;
};

}  // namespace services::server

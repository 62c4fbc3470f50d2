/*
 * Builds the server's router and lists the schema steps of its stores. Routes are added once, in
 * the constructor, and the context holds only references, so the database, authenticator and
 * options must outlive the app.
 */
#include "services_server/app.h"

#include "services_server/accounts/handlers.h"
#include "services_server/ads/house_ad.h"
#include "services_server/analytics/event_store.h"
#include "services_server/analytics/handlers.h"
#include "services_server/documents/handlers.h"
#include "services_server/documents/score_store.h"
#include "services_server/pages/leaderboard_page.h"

namespace services::server {

std::vector<db::MigrationSet> ServicesApp::Migrations() {
    return {ScoreStore::Migrations(), EventStore::Migrations(), AccountStore::Migrations()};
}

ServicesApp::ServicesApp(db::Database& database, Authenticator& authenticator, const Options& options)
    : _context{database, authenticator, options} {
    // Answers without touching the database, so it shows that the server responds, not that the
    // database works.
    _router.Add("GET", "/health", [](const Request&) { return Response::Json(200, {{"status", "ok"}}); });
    // One store for the documents and the page, so both share its top list.
    auto scores = std::make_shared<ScoreStore>(database, options.topCacheMs);
    RegisterDocumentRoutes(_router, _context, scores);
    RegisterAnalyticsRoutes(_router, _context);
    RegisterHouseAdRoutes(_router, _context);
    RegisterLeaderboardPage(_router, scores);
    RegisterAccountRoutes(_router, _context);
}

}  // namespace services::server

// GET /operator: the operator's dashboard, plots drawn as inline SVG (no script), behind HTTP
// Basic authentication with the operator password (any user name). Without a password set
// the page is off. Wrong passwords are counted per client address: after 10 in 5 minutes the
// page answers 429 to that address until the 5 minutes are over.
#pragma once

#include "services_server/analytics/event_store.h"
#include "services_server/http/router.h"

#include <memory>
#include <string>

namespace services::server {

void RegisterOperatorPage(Router& router, std::shared_ptr<EventStore> store, std::string password);

// The dashboard's HTML body for these counts (for tests and the page).
std::string DashboardHtml(const Dashboard& board);

}  // namespace services::server

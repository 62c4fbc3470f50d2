// The analytics intake and the operator page:
//   POST /v1/events   a batch of the game's events, stored once each by event id
//   GET  /operator    the operator's dashboard (HTTP Basic, the operator password)
#pragma once

#include "services_server/app.h"

namespace services::server {

void RegisterAnalyticsRoutes(Router& router, ServerContext& context);

}  // namespace services::server

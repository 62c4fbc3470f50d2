// The document endpoints of the scores collection:
//   POST  /v1/documents/runner/game_data/scores        adds the caller's document
//   PATCH /v1/documents/runner/game_data/scores/<id>   merges fields into it
//   POST  /v1/query                                    the game's queries, with places
// Every request needs a session token (401 without one); every refusal is a JSON error and
// changes nothing.
#pragma once

#include "services_server/app.h"

#include <memory>

namespace services::server {

class ScoreStore;

void RegisterDocumentRoutes(Router& router, ServerContext& context, std::shared_ptr<ScoreStore> store);

}  // namespace services::server

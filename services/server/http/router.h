// Routes a request to its handler by method and path. The router also owns the checks that
// hold for every path: percent-decoded once, absolute, no empty, "." or ".." segment and no
// control byte, so no handler ever sees a path that climbs.
#pragma once

#include "services_server/http/message.h"

#include <functional>
#include <string>
#include <vector>

namespace services::server {

using Handler = std::function<Response(const Request&)>;

class Router {
public:
    // Exactly this path.
    void Add(std::string method, std::string path, Handler handler);
    // Every path that starts with prefix (which ends with '/'), the longest prefix winning.
    void AddPrefix(std::string method, std::string prefix, Handler handler);

    // Decodes and checks request.path and the query pairs, which arrive as sent (400 when
    // malformed), then answers with
    // the matching handler, 405 when only another method matches, 404 when nothing does.
    // A handler's exception is answered with 500 and logged; a database that cannot be
    // reached with 503.
    Response Dispatch(Request& request) const;

private:
    struct Route {
        std::string method;
        std::string path;
        bool prefix;
        Handler handler;
    };
    std::vector<Route> _routes;
};

}  // namespace services::server

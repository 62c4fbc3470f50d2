/*
 * Picks one handler for a request and turns whatever goes wrong on the way into an error response.
 * Dispatch first decodes and checks the path and query in place, then scans all routes for the
 * best match, then runs its handler inside a try block. Routes are plain entries in one vector, so
 * Add and AddPrefix must be finished before several threads call Dispatch, which only reads them.
 */
#include "services_server/http/router.h"

#include "services_server/db/database.h"
#include "services_server/http/log.h"

namespace services::server {

namespace {

// Expects a path that is already decoded, since an escaped dot or slash would pass unseen. "/a//b"
// and "/a/" fail on an empty segment, so apart from "/" itself no accepted path ends in a slash.
bool PathIsClean(std::string_view path) {
    if (path.empty() || path.front() != '/') return false;
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f || c == '\\') return false;
    if (path == "/") return true;
    std::string_view rest = path.substr(1);
    while (true) {
        size_t slash = rest.find('/');
        std::string_view segment = rest.substr(0, slash);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (slash == std::string_view::npos) return true;
        rest = rest.substr(slash + 1);
    }
}

}  // namespace

void Router::Add(std::string method, std::string path, Handler handler) {
    _routes.push_back({std::move(method), std::move(path), false, std::move(handler)});
}

void Router::AddPrefix(std::string method, std::string prefix, Handler handler) {
    _routes.push_back({std::move(method), std::move(prefix), true, std::move(handler)});
}

// Call it once per request: it overwrites the path and query with their decoded form, and a second
// pass would decode "%2525" to "%".
Response Router::Dispatch(Request& request) const {
    auto decoded = PercentDecode(request.path, false);
    // '+' stays a plus in a path; only query text treats it as a space.
    if (!decoded || !PathIsClean(*decoded) || !IsValidUtf8(*decoded))
        return Response::Error(400, "bad path");
    request.path = std::move(*decoded);
    for (auto& [key, value] : request.query) {
        auto k = PercentDecode(key, true), v = PercentDecode(value, true);
        if (!k || !v) return Response::Error(400, "bad query");
        key = std::move(*k);
        value = std::move(*v);
    }

    // Used for matching only: the handler still sees "HEAD" in request.method.
    std::string_view method = request.method == "HEAD" ? std::string_view("GET") : request.method;
    const Route* best = nullptr;
    bool otherMethod = false;
    std::string allow;
    for (const Route& route : _routes) {
        // A prefix route needs at least one character after the prefix, so a prefix never matches
        // the bare prefix path.
        bool matches = route.prefix ? request.path.size() > route.path.size() &&
                                          request.path.compare(0, route.path.size(), route.path) == 0
                                    : request.path == route.path;
        if (!matches) continue;
        // The path exists under another method; remembering that, with the method's name, allows a
        // 405 with an Allow header if nothing better turns up.
        if (route.method != method) {
            otherMethod = true;
            if (allow.find(route.method) == std::string::npos) allow += (allow.empty() ? "" : ", ") + route.method;
            continue;
        }
        // An exact route beats any prefix, and a longer prefix beats a shorter: "/a/b/c" goes to
        // "/a/b/" before "/a/". For equal routes the one added first stays.
        if (!best || (!route.prefix && best->prefix) ||
            (route.prefix && best->prefix && route.path.size() > best->path.size()))
            best = &route;
    }
    if (!best) {
        if (otherMethod) return Response::Error(405, "method not allowed").With("Allow", allow);
        return Response::Error(404, "not found");
    }
    // The exception text goes to the log only; the client gets a fixed message that reveals
    // nothing of the cause.
    try {
        return best->handler(request);
    } catch (const db::Error& e) {
        if (e.kind == db::Error::Kind::Unavailable) {
            Log::Error(std::string("database unavailable: ") + e.what());
            return Response::Error(503, "database unavailable");
        }
        Log::Error(std::string("database error: ") + e.what());
        return Response::Error(500, "internal error");
    } catch (const std::exception& e) {
        Log::Error(std::string("handler failed: ") + e.what());
        return Response::Error(500, "internal error");
    }
}

}  // namespace services::server

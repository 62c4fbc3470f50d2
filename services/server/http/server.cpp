/*
 * Runs the HTTP server on libmicrohttpd and translates between its callbacks and the Request and
 * Response types. Start resolves the address and starts a pool of threads; for each request the
 * library calls OnAccess several times, which gathers the body in a Pending, then builds a
 * Request, has the router answer it and queues the result. OnCompleted frees the Pending when the
 * request ends. Handlers therefore run on the library's threads, several at once, and one that
 * blocks holds up the other connections of its thread.
 */
#include "services_server/http/server.h"

#include "services_server/http/log.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

namespace services::server {

namespace {

using Clock = std::chrono::steady_clock;

// What one request gathers between the library's calls: its body, or the fact that the body
// passed the limit (then it is read and thrown away, and the answer is 413).
struct Pending {
    // Taken when the headers arrive, so the logged time includes receiving the body as well as the
    // handler.
    Clock::time_point start = Clock::now();
    std::string body;
    bool tooLarge = false;
    // Set once an answer has been chosen, so that a request is dispatched and answered at most
    // once.
    bool answered = false;
};

// Paths and query values reach us exactly as sent; the router decodes them once, so a "%2e%2e"
// or "%00" is judged after decoding and never by two different decoders.
size_t KeepEscapes(void*, MHD_Connection*, char* s) { return std::strlen(s); }

// Messages longer than 511 characters are cut by vsnprintf. Trailing line ends are removed because
// the log adds its own and would show these as %0D or %0A.
void LibraryLog(void*, const char* format, va_list args) {
    char buf[512];
    std::vsnprintf(buf, sizeof buf, format, args);
    std::string_view line(buf);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    Log::Error(std::string("http: ") + std::string(line));
}

// Called once per header; returning MHD_YES asks for the next. The cast to unsigned char is needed
// because tolower is undefined for negative values. Repeated headers each get their own entry.
MHD_Result CollectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
    auto* request = static_cast<Request*>(cls);
    std::string name(key);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    request->headers.push_back({std::move(name), value ? value : ""});
    return MHD_YES;
}

// The library passes a null value for a parameter without '=', stored here as an empty string. Key
// and value are still percent-encoded at this point.
MHD_Result CollectQuery(void* cls, MHD_ValueKind, const char* key, const char* value) {
    auto* request = static_cast<Request*>(cls);
    request->query.emplace_back(key, value ? value : "");
    return MHD_YES;
}

// Gives the numeric address without the port, or an empty string when the library has none or the
// family is neither IPv4 nor IPv6. Behind a proxy this is the proxy's address.
std::string PeerAddress(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr) return "";
    char buf[INET6_ADDRSTRLEN] = {0};
    const sockaddr* addr = info->client_addr;
    if (addr->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, buf, sizeof buf);
    else if (addr->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, buf, sizeof buf);
    return buf;
}

// The body is copied because the library may still be sending it after this Response is gone.
// Queuing takes its own reference, so destroying r here drops only ours, and must happen whether
// or not queuing worked.
MHD_Result Send(MHD_Connection* connection, const Response& response) {
    MHD_Response* r = MHD_create_response_from_buffer(response.body.size(), const_cast<char*>(response.body.data()),
                                                      MHD_RESPMEM_MUST_COPY);
    if (!r) return MHD_NO;
    if (!response.contentType.empty()) MHD_add_response_header(r, "Content-Type", response.contentType.c_str());
    for (const Header& h : response.headers) MHD_add_response_header(r, h.name.c_str(), h.value.c_str());
    MHD_Result ok = MHD_queue_response(connection, static_cast<unsigned>(response.status), r);
    MHD_destroy_response(r);
    return ok;
}

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

struct HttpServer::Impl {
    // The library calls this first with the headers only, then once or more with pieces of the
    // body if there is one, and finally with an upload size of 0. The null state marks the first
    // call, and the Pending stored there links the later ones.
    static MHD_Result OnAccess(void* cls, MHD_Connection* connection, const char* url, const char* method,
                               const char*, const char* uploadData, size_t* uploadSize, void** state) {
        auto* self = static_cast<HttpServer*>(cls);
        auto* pending = static_cast<Pending*>(*state);
        if (!pending) {
            pending = new Pending;
            *state = pending;
            // A declared length over the limit is refused before a byte of the body is read.
            const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length");
            if (length) {
                char* end = nullptr;
                unsigned long long n = std::strtoull(length, &end, 10);
                // Text that is not a number leaves end at the start and is passed over here; the
                // size check on the arriving bytes still applies. A length equal to the limit is
                // allowed.
                if (end != length && n > self->_maxBody) {
                    pending->answered = true;
                    Response r = Response::Error(413, "request body too large");
                    Log::Request(method, url, r.status, MillisecondsSince(pending->start));
                    return Send(connection, r);
                }
            }
            // No answer is queued yet: returning MHD_YES tells the library to go on and deliver
            // the body.
            return MHD_YES;
        }
        if (*uploadSize > 0) {
            if (!pending->tooLarge && !pending->answered) {
                // Needed besides the check on the declared length because a chunked body declares
                // none. With a limit of 100, 60 bytes followed by 50 pass it and the body is
                // dropped.
                if (pending->body.size() + *uploadSize > self->_maxBody) {
                    pending->tooLarge = true;
                    // Assigning a new string gives the memory back now instead of holding it until
                    // the request ends.
                    pending->body = std::string();
                } else {
                    pending->body.append(uploadData, *uploadSize);
                }
            }
            *uploadSize = 0;
            // The size was set to 0 to tell the library that every byte was consumed, even those
            // thrown away; otherwise it would offer them again.
            return MHD_YES;
        }
        if (pending->answered) return MHD_YES;
        pending->answered = true;

        Response response;
        Request request;
        request.method = method;
        request.path = url;
        // An oversized request never reaches the router, so no handler sees a partial body.
        if (pending->tooLarge) {
            response = Response::Error(413, "request body too large");
        } else {
            request.body = std::move(pending->body);
            MHD_get_connection_values(connection, MHD_HEADER_KIND, CollectHeader, &request);
            MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, CollectQuery, &request);
            request.remoteAddress = PeerAddress(connection);
            response = self->_router.Dispatch(request);
        }
        // The decoded path when the router accepted it, the path as sent otherwise.
        Log::Request(method, request.path, response.status, MillisecondsSince(pending->start));
        return Send(connection, response);
    }

    // Runs for requests that were cut off as well as for answered ones, so the Pending is freed
    // exactly once here. Deleting a null state is harmless.
    static void OnCompleted(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
        delete static_cast<Pending*>(*state);
        *state = nullptr;
    }
};

std::optional<ListenAddress> ListenAddress::Parse(std::string_view text, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<ListenAddress> {
        if (error) *error = "listen address '" + std::string(text) + "': " + why;
        return std::nullopt;
    };
    // The last colon separates the port, because an IPv6 host has colons of its own: "[::1]:8080"
    // gives host "::1" and port 8080.
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return fail("expected HOST:PORT");
    std::string_view host = text.substr(0, colon), digits = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) return fail("no host");
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':')
            return fail("the host may hold only letters, digits, '.', '-' and ':'");
    // Five digits at most keep the sum at 99999 or below, so it cannot overflow before the range
    // check.
    if (digits.empty() || digits.size() > 5) return fail("bad port");
    unsigned long port = 0;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return fail("bad port");
        port = port * 10 + static_cast<unsigned long>(c - '0');
    }
    if (port > 65535) return fail("port out of range");
    ListenAddress a;
    a.host = std::string(host);
    a.port = static_cast<uint16_t>(port);
    return a;
}

// Puts brackets back around a host with a colon, so the result can be parsed again into the same
// address.
std::string ListenAddress::ToString() const {
    if (host.find(':') != std::string::npos) return "[" + host + "]:" + std::to_string(port);
    return host + ":" + std::to_string(port);
}

HttpServer::HttpServer(const Router& router) : _router(router) {}

HttpServer::~HttpServer() { Stop(); }

// Two threads per core, between 4 and 64: 8 cores give 16 and 48 cores give 64.
// hardware_concurrency may return 0 when unknown, which counts as one core and ends at 4.
unsigned HttpServer::DefaultThreads() {
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp(cores * 2, 4u, 64u);
}

bool HttpServer::Start(const HttpServerOptions& options, std::string* error) {
    // Starting a running server succeeds without applying the new options; it must be stopped
    // first to change them.
    if (_daemon) return true;
    _maxBody = options.maxBodyBytes;
    _threads = options.threads ? options.threads : DefaultThreads();

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICSERV keeps the port from being looked up as a service name.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string port = std::to_string(options.listen.port);
    if (int rc = getaddrinfo(options.listen.host.c_str(), port.c_str(), &hints, &found); rc != 0 || !found) {
        if (error) *error = "cannot resolve '" + options.listen.host + "': " + gai_strerror(rc);
        return false;
    }
    sockaddr_storage address{};
    // The address is copied out because freeaddrinfo releases the list it lives in. Only the first
    // address found is used.
    std::memcpy(&address, found->ai_addr, found->ai_addrlen);
    bool ipv6 = found->ai_family == AF_INET6;
    freeaddrinfo(found);

    // As many connections as the descriptor limit leaves room for.
    rlimit limit{};
    unsigned connections = 1000;
    // A hundred descriptors are held back for the process's other files and sockets: a limit of
    // 1024 gives 924 connections, and a very high one stops at 20000.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur > 200)
        connections = static_cast<unsigned>(std::min<rlim_t>(limit.rlim_cur - 100, 20000));

    unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ERROR_LOG | MHD_USE_TURBO;
    if (ipv6) flags |= MHD_USE_IPv6;
    // The port argument is 0 because MHD_OPTION_SOCK_ADDR supplies address and port. The options
    // are C varargs ended by MHD_OPTION_END, so each value must have exactly the type the library
    // reads, hence the casts and the 1024u.
    _daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &Impl::OnAccess, this,
        MHD_OPTION_EXTERNAL_LOGGER, &LibraryLog, nullptr,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address),
        MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned>(_threads),
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(options.idleTimeoutSeconds),
        MHD_OPTION_CONNECTION_LIMIT, connections,
        MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024u,
        MHD_OPTION_NOTIFY_COMPLETED, &Impl::OnCompleted, nullptr,
        MHD_OPTION_UNESCAPE_CALLBACK, &KeepEscapes, nullptr,
        MHD_OPTION_END);
    if (!_daemon) {
        if (error) *error = "cannot listen on " + options.listen.ToString() + " (address in use or not permitted)";
        return false;
    }
    // Asks for the port really bound, which differs from the requested one when that was 0 and the
    // system chose.
    const MHD_DaemonInfo* info = MHD_get_daemon_info(_daemon, MHD_DAEMON_INFO_BIND_PORT);
    _port = info ? info->port : options.listen.port;
    return true;
}

// May be called repeatedly, as the destructor does after an explicit stop. Stopping waits for the
// library's threads, so it must not be called from a handler, which would wait for itself.
void HttpServer::Stop() {
    if (!_daemon) return;
    MHD_stop_daemon(_daemon);
    _daemon = nullptr;
}

}  // namespace services::server

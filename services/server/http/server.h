// The HTTP server: libmicrohttpd with a pool of threads, each with its own epoll loop, over
// keep-alive connections. It turns the library's calls into our Request, hands it to the
// router and writes our Response back; handlers never see the library.
#pragma once

#include "services_server/http/router.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct MHD_Daemon;

namespace services::server {

// HOST:PORT as given to --listen: "127.0.0.1:8787", "localhost:0", "[::1]:8787".
struct ListenAddress {
    std::string host = "127.0.0.1";
    uint16_t port = 8787;

    static std::optional<ListenAddress> Parse(std::string_view text, std::string* error);
    std::string ToString() const;
};

struct HttpServerOptions {
    ListenAddress listen;
    unsigned threads = 0;             // 0: twice the cores, at least 4
    size_t maxBodyBytes = 64 * 1024;  // larger bodies are answered 413 and never stored
    unsigned idleTimeoutSeconds = 60;
};

class HttpServer {
public:
    explicit HttpServer(const Router& router);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and starts serving; false with a message when the address cannot be bound.
    bool Start(const HttpServerOptions& options, std::string* error);
    // The bound port (the free one chosen when the address asked for port 0).
    uint16_t Port() const { return _port; }
    unsigned Threads() const { return _threads; }
    // Stops accepting and closes every connection; a no-op when not started.
    void Stop();

    // The thread count used when none is given.
    static unsigned DefaultThreads();

private:
    struct Impl;
    const Router& _router;
    MHD_Daemon* _daemon = nullptr;
    size_t _maxBody = 0;
    uint16_t _port = 0;
    unsigned _threads = 0;
};

}  // namespace services::server

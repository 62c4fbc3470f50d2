/*
 * Gives the client tests two kinds of loopback server and a loop that stands in for the game's
 * frames. RealServer keeps its database and app for its whole life and replaces only the HTTP
 * server on Stop() and Start(), so stored data and the port survive a restart. Its upload gate is
 * a second router whose handler waits on a condition variable, with the gate's counters under one
 * mutex. FakeServer answers from one thread on a raw socket, and a byte written to a pipe ends
 * that thread. DrainUntil runs the client's callbacks on the calling thread meanwhile.
 */
#include "services/client/fixtures.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "services_server/auth/session_authenticator.h"
#include "services_server/db/migrations.h"

namespace tovi_client_testing {

std::string MakeFolder() {
    // mkdtemp replaces the six X in place, so the pattern must be writable and holds the real path
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "tovi-client-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

void RemoveFolder(const std::string& path) {
    // With an error code remove_all reports failures here instead of throwing, which matters
    // because ~RealServer calls this.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

bool DrainUntil(services::CompletionQueue& queue, const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so one that already holds gives true without
    // draining, whatever the limit.
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        queue.Drain();
        queue.EndFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// --- RealServer

RealServer::RealServer() : _folder(MakeFolder()) {
    _options.dataDir = _folder;
    std::string error;
    _database = services::server::db::Open("sqlite:" + _folder + "/services.db", 4, &error);
    if (!_database) throw std::runtime_error(error);
    // The tables have to exist before the sessions and the app are built on this database.
    services::server::db::Migrate(*_database, services::server::ServicesApp::Migrations());
    _sessions = services::server::MakeSessionAuthenticator(*_database, _options);
    _app = std::make_unique<services::server::ServicesApp>(*_database, *_sessions, _options);
    Start();
}

RealServer::~RealServer() {
    // The server goes first because its handlers use the app, then the app, the sessions and the
    // database it was built from. The folder is last, once the database in it is closed.
    Stop();
    _app.reset();
    _sessions.reset();
    _database.reset();
    RemoveFolder(_folder);
}

void RealServer::Start() {
    if (_server) return;
    // Read under the lock, which is let go before the server starts, since the gated handler takes
    // the same mutex.
    bool gated;
    {
        std::lock_guard lock(_gateMutex);
        gated = _passing >= 0;
    }
    _server = std::make_unique<services::server::HttpServer>(gated ? _gatedRouter : _app->router());
    services::server::HttpServerOptions http;
    http.listen.host = "127.0.0.1";
    // Zero on the first start, so the system picks a free port; it is remembered below and asked
    // for again on later starts.
    http.listen.port = _port;
    http.threads = 2;
    std::string error;
    if (!_server->Start(http, &error)) throw std::runtime_error(error);
    _port = _server->Port();
}

void RealServer::Stop() {
    ReleaseUploads();  // a held answer would keep the server from stopping
    if (_server) _server->Stop();
    _server.reset();
    // The gate is lifted only after the server is gone, and the next Start() serves the app's full
    // router again.
    std::lock_guard lock(_gateMutex);
    _passing = -1;
}

void RealServer::HoldUploadAnswersAfter(int passing) {
    // Comes first because Stop() sets `_released` and clears `_passing`; done later it would undo
    // the gate set here.
    Stop();
    {
        std::lock_guard lock(_gateMutex);
        _passing = passing;
        _uploads = _held = 0;
        _released = false;
    }
    _gatedRouter = services::server::Router();
    // The path arrives decoded and checked once; "/v1/events" reads the same decoded twice.
    _gatedRouter.Add("POST", "/v1/events", [this](const services::server::Request& sent) {
        services::server::Request request = sent;
        // The app handles the upload before the lock is taken, so the events are stored by the
        // time the answer is held. With `passing` 2, uploads 1 and 2 go through and the third, 3 >
        // 2, waits.
        services::server::Response response = _app->router().Dispatch(request);
        std::unique_lock lock(_gateMutex);
        if (++_uploads > _passing) {
            ++_held;
            _gateChanged.notify_all();
            // Waiting gives up the mutex, so HeldUploads() and ReleaseUploads() can get in. The
            // flag is checked first, so a release that came earlier is not missed.
            _gateChanged.wait(lock, [&] { return _released; });
        }
        return response;
    });
    Start();
}

int RealServer::HeldUploads() {
    std::lock_guard lock(_gateMutex);
    // Counts the answers held since the gate was set; a release does not lower it.
    return _held;
}

void RealServer::ReleaseUploads() {
    std::lock_guard lock(_gateMutex);
    _released = true;
    _gateChanged.notify_all();
}

services::Endpoint RealServer::Endpoint() const { return *services::Endpoint::Parse(Url(), nullptr); }

int64_t RealServer::StoredEvents() {
    auto rows = _database->Acquire()->Exec("SELECT COUNT(*) FROM analytics_events");
    // -1 means the query gave no row, which a test can tell from an empty table.
    return rows.rows.empty() ? -1 : rows.rows[0].Int(0);
}

// --- FakeServer

FakeServer::FakeServer(Mode mode, std::chrono::milliseconds delay) : _mode(mode), _delay(delay) {
    _listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("the fake server cannot bind");
    // The bind asked for port 0, so the number the system chose has to be read back.
    socklen_t length = sizeof address;
    ::getsockname(_listen, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    // Returns before the pipe and the thread exist; the destructor sees a thread that is not
    // joinable and descriptors of -1, and skips them.
    if (mode == Mode::Down) {
        // The port was free a moment ago and nothing listens on it now.
        ::close(_listen);
        _listen = -1;
        return;
    }
    ::listen(_listen, 16);
    if (::pipe(_wake) != 0) throw std::runtime_error("no pipe");
    _thread = std::thread([this] { Run(); });
}

FakeServer::~FakeServer() {
    if (_thread.joinable()) {
        char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(_wake[1], &byte, 1);
        // The thread must have ended before the descriptors it polls, and the list it appends to,
        // are touched below.
        _thread.join();
    }
    for (int fd : _held) ::close(fd);
    for (int fd : {_listen, _wake[0], _wake[1]})
        if (fd >= 0) ::close(fd);
}

services::Endpoint FakeServer::Endpoint() const {
    return *services::Endpoint::Parse("http://127.0.0.1:" + std::to_string(_port), nullptr);
}

void FakeServer::Run() {
    while (true) {
        pollfd polls[2] = {{_listen, POLLIN, 0}, {_wake[0], POLLIN, 0}};
        if (::poll(polls, 2, -1) < 0) continue;
        // Looked at before the listening socket, so shutting down does not wait for connections
        // still queued.
        if (polls[1].revents) return;
        int fd = ::accept(_listen, nullptr, nullptr);
        if (fd < 0) continue;
        char buffer[8192];
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        (void)got;
        ++_requests;
        std::string reply;
        switch (_mode) {
            // `continue` goes on with the outer loop and so passes by the close below. The
            // connection stays open without an answer until the destructor.
            case Mode::Hang: _held.push_back(fd); continue;
            case Mode::Slow: {
                pollfd wake{_wake[0], POLLIN, 0};
                // Waits on the pipe rather than sleeping, so the destructor can cut the delay
                // short. Connections are served one at a time: with 1500 ms, two sent together are
                // answered after about 1.5 and 3 seconds.
                if (::poll(&wake, 1, static_cast<int>(_delay.count())) > 0) {
                    ::close(fd);
                    return;
                }
                reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
                break;
            }
            case Mode::Error500:
                reply = "HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\nContent-Length: 17\r\n"
                        "Connection: close\r\n\r\n{\"error\":\"boom\"}\n";
                break;
            case Mode::Garbage:
                // The length is right, 12 bytes, so the HTTP exchange succeeds and only the body
                // fails to be the JSON its header promises.
                reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 12\r\nConnection: close\r\n\r\n<html>?!</ht";
                break;
            case Mode::Down: break;
        }
        // A client that has already hung up would otherwise raise SIGPIPE, which by default ends
        // the whole test process.
        [[maybe_unused]] ssize_t sent = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(fd);
    }
}

}  // namespace tovi_client_testing

// What the online client's tests share: the real server in-process on a port that can be
// stopped and taken up again, and a fake server that misbehaves on purpose.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "services_client/completion_queue.h"
#include "services_client/endpoint.h"
#include "services_server/app.h"
#include "services_server/http/server.h"

namespace tovi_client_testing {

// tovirunner-services on SQLite in a temporary folder, real sessions.
class RealServer {
public:
    RealServer();
    ~RealServer();
    void Start();  // on the same port as before, once it had one
    void Stop();
    uint16_t Port() const { return _port; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port); }
    services::Endpoint Endpoint() const;
    services::server::db::Database& Database() { return *_database; }
    const std::string& Folder() const { return _folder; }
    int64_t StoredEvents();

    // From now on the first `passing` event uploads are answered as usual; every later one is
    // stored and its answer held back until ReleaseUploads() or Stop(), so a client killed
    // meanwhile has never heard that those events arrived. Only uploads are served meanwhile;
    // Stop() removes the gate.
    void HoldUploadAnswersAfter(int passing);
    int HeldUploads();
    void ReleaseUploads();

private:
    std::string _folder;
    services::server::Options _options;
    std::unique_ptr<services::server::db::Database> _database;
    std::unique_ptr<services::server::Authenticator> _sessions;
    std::unique_ptr<services::server::ServicesApp> _app;
    std::unique_ptr<services::server::HttpServer> _server;
    uint16_t _port = 0;

    services::server::Router _gatedRouter;
    std::mutex _gateMutex;
    std::condition_variable _gateChanged;
    int _passing = -1;  // -1: no gate
    int _uploads = 0;
    int _held = 0;
    bool _released = false;
};

// A loopback server that misbehaves: refuses (nothing listens), hangs (accepts, never
// answers), answers slowly, answers 500, or answers garbage.
class FakeServer {
public:
    enum class Mode { Down, Hang, Slow, Error500, Garbage };
    explicit FakeServer(Mode mode, std::chrono::milliseconds delay = std::chrono::milliseconds(1500));
    ~FakeServer();
    uint16_t Port() const { return _port; }
    services::Endpoint Endpoint() const;
    int Requests() const { return _requests.load(); }

private:
    void Run();
    Mode _mode;
    std::chrono::milliseconds _delay;
    int _listen = -1;
    int _wake[2] = {-1, -1};
    uint16_t _port = 0;
    std::atomic<int> _requests{0};
    std::vector<int> _held;
    std::thread _thread;
};

// Drains `queue` (as frames would) until `done()` or `limit` passes; true when done.
bool DrainUntil(services::CompletionQueue& queue, const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(15));

std::string MakeFolder();
void RemoveFolder(const std::string& path);

}  // namespace tovi_client_testing

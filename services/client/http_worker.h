// HttpWorker: every request of the online client, on one worker thread over libcurl's multi
// interface, so any number of requests are in flight at once and none waits on another.
//
// Each request has a connect timeout (2 s) and a whole-request timeout (5 s) unless it says
// otherwise, and its answer is capped in size. `done` runs on the worker thread; callers hand
// it on to the main thread themselves (CompletionQueue). Stop() (and the destructor) ends the
// thread at once, even with a server that never answers: requests still in flight are dropped
// and their `done` is destroyed uncalled.
//
// Nothing here logs: requests carry tokens and passwords, and the log is the main thread's.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace services {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;
    long connectTimeoutMs = 2000;
    long timeoutMs = 5000;
    size_t maxResponseBytes = 1 << 20;
};

struct HttpResponse {
    long status = 0;      // 0 when no answer came
    std::string error;    // why no answer came ("" when one did)
    std::string body;
    std::string etag;
    std::string contentType;
    bool Answered() const { return error.empty() && status != 0; }
    bool Ok() const { return Answered() && status >= 200 && status < 300; }
};

class HttpWorker {
public:
    HttpWorker();
    ~HttpWorker();
    HttpWorker(const HttpWorker&) = delete;
    HttpWorker& operator=(const HttpWorker&) = delete;

    // Any thread. After Stop() the request is dropped and `done` destroyed uncalled.
    void Send(HttpRequest request, std::function<void(HttpResponse)> done);
    // Blocks the calling thread (never the main thread) until the answer, or until Stop().
    // nullopt-like: an answer with error "stopped" when the worker stopped first.
    HttpResponse SendAndWait(HttpRequest request);
    void Stop();
    bool Stopped() const { return _stopping.load(); }

private:
    struct Transfer;
    void Run();
    void FailEveryRequest();
    // Wakes the worker for new requests or a stop.
    void Wake();

    std::mutex _mutex;
    std::vector<std::unique_ptr<Transfer>> _incoming;
    std::condition_variable _incomingChanged;  // only without libcurl
    std::atomic<bool> _stopping{false};
    void* _multi = nullptr;  // CURLM*; nullptr when libcurl could not be had
    std::string _unavailable;  // why, then: every request fails with it
    std::thread _thread;
    // SendAndWait's sleepers, woken by Stop().
    std::mutex _waitMutex;
    std::condition_variable _waitChanged;
};

// "a%20b" encoding of every byte outside the unreserved set, for query strings and forms.
std::string UrlEncode(std::string_view text);

}  // namespace services

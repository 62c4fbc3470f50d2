// LoopbackReceiver: the one answer of a browser sign-in, on 127.0.0.1 at a port of the
// system's choosing.
//
// It takes the first GET of its path that carries a `code` (or an `error`) and answers the
// browser with a short page; any other request gets a 404 and is otherwise ignored, so a
// stray visit cannot end the sign-in. It gives up after its timeout (a few minutes) or on
// Cancel(). The result goes to `done` once, on the receiver's own thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace services {

class TaskThreads;

struct LoopbackAnswer {
    bool received = false;  // false: timed out or cancelled (why in error)
    std::string code;
    std::string state;
    std::string error;  // the browser's "error" value, or why nothing came
};

class LoopbackReceiver {
public:
    static constexpr const char* PATH = "/callback";

    LoopbackReceiver() = default;
    ~LoopbackReceiver();
    LoopbackReceiver(const LoopbackReceiver&) = delete;
    LoopbackReceiver& operator=(const LoopbackReceiver&) = delete;

    // Listens and starts waiting, on one of `threads` (or a thread of its own); false (why in
    // *error) when no socket could be had.
    bool Start(std::chrono::milliseconds timeout, std::function<void(LoopbackAnswer)> done, std::string* error,
               TaskThreads* threads = nullptr);
    // The address to give as redirect_uri: "http://127.0.0.1:PORT/callback".
    std::string RedirectUri() const;
    uint16_t Port() const { return _port; }
    // Asks the receiver to stop waiting, without waiting for it: `done` follows on its
    // thread with "cancelled", unless it already ran.
    void Stop();
    // Stop(), then waits for the wait to end (the destructor does this).
    void Cancel();

private:
    void Run(std::chrono::milliseconds timeout);
    void Serve(std::chrono::milliseconds timeout);

    int _listen = -1;
    int _wake[2] = {-1, -1};
    uint16_t _port = 0;
    std::function<void(LoopbackAnswer)> _done;
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _finished;
    bool _serving = false;
};

// The value of `name` in a query string ("a=1&b=2"), percent-decoded; "" when absent.
std::string QueryValue(std::string_view query, std::string_view name, bool* found = nullptr);

}  // namespace services

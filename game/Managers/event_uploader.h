// EventUploader: delivers the event outbox to the services' intake in the background.
//
// One thread of its own reads the oldest events not yet uploaded (at most 500), posts them
// to "/v1/events" and marks them uploaded only once the server has acknowledged the batch.
// Each event's id is the install's id and the outbox's id ("<install>-<id>"), unique across
// every game that reports and the same on every retry: the server stores each id once, so a
// batch sent again after a kill between the answer and the mark is not stored twice, and
// an event is never lost because it stays in the outbox until acknowledged.
//
// While the server is down, slow or failing the uploader waits longer between tries (1 s
// doubling to a minute) and logs the first failure and the recovery, one line each, through
// the completion queue (the log is the main thread's). The game's frames never wait for it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "services_client/completion_queue.h"
#include "services_client/http_worker.h"
#include "services_client/services_api.h"

namespace Managers {

class EventOutbox;

class EventUploader {
public:
    static constexpr size_t BATCH = 500;
    static constexpr int64_t IDLE_MS = 2000;  // between looks at an empty outbox
    static constexpr int64_t FIRST_BACKOFF_MS = 1000;
    static constexpr int64_t MAX_BACKOFF_MS = 60'000;
    static constexpr const char* INSTALL_ID_FILE = "install-id";

    EventUploader(EventOutbox& outbox, services::ServicesApi& api, services::HttpWorker& worker,
                  services::CompletionQueue& queue, std::string installId);
    ~EventUploader();
    EventUploader(const EventUploader&) = delete;
    EventUploader& operator=(const EventUploader&) = delete;

    void Start();
    // Ends the thread; a batch in flight is abandoned (it stays in the outbox).
    void Stop();
    // Looks at the outbox now rather than after the idle wait.
    void Wake();
    // Wake(), counted as online work in the completion queue until the uploader has sent
    // everything the outbox holds or a try has failed (a script's `wait online`).
    void Sweep();

    // Events acknowledged by the server since Start().
    int64_t Uploaded() const { return _uploaded.load(); }
    // Whether the last try failed (the server down, slow or refusing).
    bool Failing() const { return _failing.load(); }

    // The id of an event on the wire.
    static std::string EventId(const std::string& installId, int64_t outboxId);

private:
    void Run();
    void Log(std::string line, bool error);
    // Ends the sweeps asked for so far.
    void EndSweeps();
    // Waits `ms` or until woken or stopped; false once stopped.
    bool Sleep(int64_t ms);

    EventOutbox& _outbox;
    services::ServicesApi& _api;
    services::HttpWorker& _worker;
    services::CompletionQueue& _queue;
    std::string _installId;

    std::mutex _mutex;
    std::condition_variable _changed;
    bool _stopping = false;
    bool _woken = false;
    int _sweeps = 0;
    std::atomic<int64_t> _uploaded{0};
    std::atomic<bool> _failing{false};
    std::thread _thread;
};

// The install's id in `dataDir`: read from its file, or made (16 random hex digits) and
// stored there on first use. "" with why in *error when it can be neither read nor made.
std::string LoadOrMakeInstallId(const std::string& dataDir, std::string* error);

}  // namespace Managers

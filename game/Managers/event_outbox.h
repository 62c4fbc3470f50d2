// EventOutbox: the durable record of every analytics, social and attribution event, kept
// in one SQLite file in the player's data folder until an uploader has delivered it.
//
// What it promises:
// - Record() never waits on the disk: the event is queued and a worker thread writes it,
//   each event in its own transaction, synced before the event counts as acknowledged. A
//   frame pays for building the event and a short lock, never for an fsync.
// - An acknowledged event survives a killed process (and a power cut: the write-ahead log
//   is synced on every commit). Events still queued when the process dies are lost; a
//   normal close writes them all first.
// - A file that is not an event outbox, or is damaged, is refused by Open() with a message
//   and left exactly as it was. The outbox then keeps this launch's events in memory, so
//   the game and the `events` listing go on; nothing is written over the refused file.
// - Events keep the order they were recorded in (ids only grow, and are never reused).
//
// Record(), Open(), Flush() and the listings belong to the main thread; the uploader's calls
// (ReadBatch, MarkUploaded, PendingUploadCount) may come from any one other thread and
// report their failures to their caller. The worker never logs (the log is the main
// thread's): a failed write is handed to the main thread and logged at its next call.
// No failure stops the game.
#pragma once

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Managers {

enum class EventService : int32_t { Analytics = 0, Social = 1, Attribution = 2 };
// "analytics", "social", "attribution".
const char* EventServiceName(EventService service);

struct OutboxEvent {
    int64_t Id = 0;          // order of recording, across launches
    int64_t Launch = 0;      // which launch of the game recorded it (1, 2, ...)
    EventService Service = EventService::Analytics;
    std::string Name;
    nlohmann::ordered_json Params = nlohmann::ordered_json::object();
    int64_t AtMs = 0;        // wall-clock moment, milliseconds since 1970 (UTC)
    bool Uploaded = false;   // an uploader has had it acknowledged by the server
};

class EventOutbox {
public:
    static constexpr const char* FILE_NAME = "events.db";

    // Ready at once, in memory: until Open() succeeds nothing survives the process.
    EventOutbox();
    // Writes every queued event, then closes.
    ~EventOutbox();
    EventOutbox(const EventOutbox&) = delete;
    EventOutbox& operator=(const EventOutbox&) = delete;

    // Opens (creating when missing or empty) the outbox file at `path`, after writing what
    // was queued so far to the outbox in use. On refusal returns false, writes why into
    // *error (when given), logs it, and goes on in memory.
    bool Open(const std::string& path, std::string* error);
    // True when events go to a file.
    bool IsDurable() const;
    const std::string& Path() const { return _path; }
    int64_t Launch() const;

    // Queues one event with its moment (now); returns its sequence number (1, 2, ... in
    // this process), acknowledged once Acknowledged() reaches it. Main thread.
    uint64_t Record(EventService service, std::string name,
                    nlohmann::ordered_json params = nlohmann::ordered_json::object());
    // The sequence number of the last event whose write has finished (committed, or failed
    // and logged).
    uint64_t Acknowledged() const;
    // Waits until every event recorded so far has been written. Never on a frame's path.
    void Flush();

    // Every event recorded since this launch began, in order (waits for the queue first).
    std::vector<OutboxEvent> SinceLaunch();
    // The same, one JSON line each: {"service":...,"name":...,"params":{...},"at":ISO-8601}.
    std::vector<std::string> SinceLaunchJsonLines();
    static std::string ToJsonLine(const OutboxEvent& event);

    // For the uploader: the oldest events not yet uploaded, at most `max`, in order.
    std::vector<OutboxEvent> ReadBatch(size_t max, std::string* error = nullptr);
    // Marks the events with these ids as uploaded, all or none; false (why in *error) if
    // that could not be written.
    bool MarkUploaded(const std::vector<int64_t>& ids, std::string* error = nullptr);
    // How many events wait for an upload (-1 if it could not be read).
    int64_t PendingUploadCount();

private:
    struct Pending {
        uint64_t Sequence;
        EventService Service;
        std::string Name;
        std::string ParamsJson;
        int64_t AtMs;
    };

    bool OpenDatabase(const std::string& path, std::string& why);
    void CloseDatabase();
    void StartWorker();
    void StopWorker();
    void Work();
    // Worker thread; false (why set) when the event could not be written.
    bool Write(const Pending& event, std::string& why);
    // The main thread logs what the worker could not write.
    void LogWorkerErrors();
    std::vector<OutboxEvent> Select(const char* sql, int64_t bind, int64_t max, std::string* error);

    // The database and its statements; the worker and the uploader's calls take turns.
    mutable std::mutex _dbMutex;
    sqlite3* _db = nullptr;
    sqlite3_stmt* _insert = nullptr;
    std::string _path;  // "" while in memory
    int64_t _launch = 1;

    mutable std::mutex _queueMutex;
    std::condition_variable _queueChanged;
    std::deque<Pending> _queue;
    uint64_t _recorded = 0;
    uint64_t _acknowledged = 0;
    std::vector<std::string> _workerErrors;
    bool _stopping = false;
    std::thread _worker;
};

// The outbox the running game records into, chosen by the composition root. Until one is
// installed an in-memory outbox stands in, so tests and tools that never open a file still
// see their events.
namespace Outbox {
EventOutbox& Get();
// Installs `outbox` (owned by the caller, which keeps it alive); nullptr returns to the
// stand-in.
void Install(EventOutbox* outbox);
}  // namespace Outbox

}  // namespace Managers

/*
 * Moves recorded events from the outbox to the server on a background thread, in rounds of read,
 * post and mark. Run sleeps between rounds; Wake, Sweep and Stop cut that sleep short through
 * flags guarded by _mutex and signalled on _changed. Each Sweep opens one piece of work in the
 * completion queue and counts it in _sweeps, and EndSweeps or Stop settles it, so the two must
 * stay paired.
 */
#include "game/Managers/event_uploader.h"

#include <fstream>
#include <utility>
#include <random>

#include "engine/core/log.h"
#include "game/Managers/event_outbox.h"
#include "services_client/credential_store.h"

namespace Managers {

EventUploader::EventUploader(EventOutbox& outbox, services::ServicesApi& api, services::HttpWorker& worker,
                             services::CompletionQueue& queue, std::string installId)
    : _outbox(outbox), _api(api), _worker(worker), _queue(queue), _installId(std::move(installId)) {}

// A std::thread destroyed while still joinable ends the process, so the join has to happen here.
EventUploader::~EventUploader() { Stop(); }

void EventUploader::Start() {
    if (_thread.joinable()) return;
    _stopping = false;
    _thread = std::thread([this] { Run(); });
}

void EventUploader::Stop() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _changed.notify_all();
    if (_thread.joinable()) _thread.join();
    // After the join no EndSweeps can run on the thread, so sweeps still counted are given back
    // here; otherwise the queue would keep counting work that nobody finishes.
    std::lock_guard lock(_mutex);
    for (; _sweeps > 0; --_sweeps) _queue.Abandon();
}

void EventUploader::Sweep() {
    // Begin comes before the count is raised: the thread may settle a sweep as soon as it sees it,
    // and Complete must not run ahead of its Begin.
    _queue.Begin();
    {
        std::lock_guard lock(_mutex);
        ++_sweeps;
        _woken = true;
    }
    _changed.notify_all();
}

void EventUploader::EndSweeps() {
    int owed = 0;
    {
        std::lock_guard lock(_mutex);
        // Takes the whole count under the lock and completes outside it, so calls into the queue
        // do not hold _mutex and a sweep asked for meanwhile starts a new count.
        owed = std::exchange(_sweeps, 0);
    }
    for (int i = 0; i < owed; ++i) _queue.Complete({});
}

void EventUploader::Wake() {
    {
        std::lock_guard lock(_mutex);
        _woken = true;
    }
    _changed.notify_all();
}

bool EventUploader::Sleep(int64_t ms) {
    std::unique_lock lock(_mutex);
    // The flags are checked before waiting, so a wake that came while a batch was being sent ends
    // the next wait at once. Several wakes before one look count as one.
    _changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return _stopping || _woken; });
    _woken = false;
    return !_stopping;
}

void EventUploader::Log(std::string line, bool error) {
    _queue.Post([line = std::move(line), error] {
        if (error) engine::Log::Error(line);
        else engine::Log::Info(line);
    });
}

std::string EventUploader::EventId(const std::string& installId, int64_t outboxId) {
    return installId + "-" + std::to_string(outboxId);
}

void EventUploader::Run() {
    int64_t backoff = 0;
    int64_t wait = 0;
    while (Sleep(wait)) {
        std::string error;
        std::vector<OutboxEvent> batch = _outbox.ReadBatch(BATCH, &error);
        if (!error.empty()) {
            if (!_failing.exchange(true)) Log("Events: the outbox could not be read for upload (" + error + ")", true);
            // Failures in a row wait 1000, 2000, 4000 and so on to 32000 ms, then 60000, as 64000
            // is over the cap. A wake shortens the wait but leaves the backoff as it is.
            backoff = std::min(MAX_BACKOFF_MS, backoff ? backoff * 2 : FIRST_BACKOFF_MS);
            wait = backoff;
            EndSweeps();
            continue;
        }
        if (batch.empty()) {
            wait = IDLE_MS;
            EndSweeps();
            continue;
        }
        nlohmann::json events = nlohmann::json::array();
        std::vector<int64_t> ids;
        ids.reserve(batch.size());
        for (const OutboxEvent& e : batch) {
            events.push_back({{"id", EventId(_installId, e.Id)},
                              {"service", EventServiceName(e.Service)},
                              {"name", e.Name},
                              {"params", nlohmann::json::parse(e.Params.dump())},
                              {"moment", e.AtMs}});
            ids.push_back(e.Id);
        }
        services::HttpRequest request =
            _api.Request("POST", "/v1/events", "", nlohmann::json{{"events", events}}.dump());
        services::HttpResponse response = _worker.SendAndWait(std::move(request));
        // A request cut off by the worker's stop is not a failed try: nothing is logged, and open
        // sweeps are left for Stop. An answer that did arrive is still handled, so its events get
        // marked.
        if (_worker.Stopped() && !response.Answered()) break;
        services::ApiResult result = services::ReadApiResult(response, "the event upload");
        if (!result.ok) {
            // Kept in the outbox: the same batch, with the same ids, goes again later.
            backoff = std::min(MAX_BACKOFF_MS, backoff ? backoff * 2 : FIRST_BACKOFF_MS);
            if (!_failing.exchange(true))
                Log("Events: " + result.error + "; " + std::to_string(batch.size()) +
                        " events kept and sent again later",
                    false);
            wait = backoff;
            EndSweeps();
            continue;
        }
        if (!_outbox.MarkUploaded(ids, &error)) {
            // Sent again later; the server keeps each id once.
            Log("Events: the upload could not be marked (" + error + ")", true);
            backoff = std::min(MAX_BACKOFF_MS, backoff ? backoff * 2 : FIRST_BACKOFF_MS);
            wait = backoff;
            EndSweeps();
            continue;
        }
        _uploaded.fetch_add(static_cast<int64_t>(ids.size()));
        if (_failing.exchange(false)) Log("Events: uploading again", false);
        backoff = 0;
        // A full batch suggests more is waiting, so the next read follows without a pause and
        // sweeps stay open. With 1200 events the batches are 500, 500 and 200, and the last
        // settles the sweeps; after exactly 500, the empty read of the next round does.
        wait = batch.size() == BATCH ? 0 : IDLE_MS;
        if (batch.size() < BATCH) EndSweeps();
    }
}

std::string LoadOrMakeInstallId(const std::string& dataDir, std::string* error) {
    const std::string path = dataDir + "/" + EventUploader::INSTALL_ID_FILE;
    // The dash is refused, so in "<install>-<id>" it can only be the separator. A made id of 16
    // hex digits passes.
    auto valid = [](const std::string& id) {
        if (id.size() < 8 || id.size() > 40) return false;
        for (char c : id)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
        return true;
    };
    {
        std::ifstream in(path);
        std::string id;
        // A missing or empty file falls through to making an id; a first line that is blank or
        // malformed is refused instead of replaced.
        if (in && std::getline(in, id)) {
            if (valid(id)) return id;
            if (error) *error = "'" + path + "' holds no install id; it is left as it is and events are not uploaded";
            return {};
        }
    }
    std::random_device device;
    static constexpr char HEX[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 16; ++i) id += HEX[device() & 15];
    if (!services::WriteFileAtomically(path, id + "\n", 0644, error)) return {};
    return id;
}

}  // namespace Managers

/*
 * Takes game events on the calling thread, hands them through a queue to one worker thread, and
 * stores each as a row in SQLite, in memory at first and in a file once Open() succeeds. Two locks
 * split the state: _queueMutex guards the queue, the sequence counters and the worker's error
 * texts, _dbMutex the connection and its insert statement. The worker holds one at a time, so a
 * slow write holds up neither recording nor the counters. Listings of the current launch flush the
 * queue first; the uploader's calls see only rows already written. Outbox::Get() picks the
 * instance in use.
 */
#include "game/Managers/event_outbox.h"

#include <sqlite3.h>

#include <chrono>
#include <ctime>

#include "engine/core/log.h"
#include "engine/store/store_files.h"

// On disk: one row an event, ids from AUTOINCREMENT so an id is never handed out twice even
// after rows are gone; one row a launch. application_id marks the file as an outbox (the
// player store beside it is an SQLite file too), user_version is the format.

namespace Managers {

namespace {

constexpr int32_t APPLICATION_ID = 0x54564F42;  // "TVOB"
constexpr int SCHEMA_VERSION = 1;
// How long SQLite keeps retrying when another connection holds the file's lock before the call
// fails as busy.
constexpr int BUSY_TIMEOUT_MS = 2000;

// One transaction covers the tables and both header numbers, so a process killed halfway leaves a
// file that still counts as fresh at the next Open(). The index on (uploaded, id) lets ReadBatch()
// find pending rows already in id order, without a sort.
constexpr const char* CREATE_SCHEMA_SQL =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE events (id INTEGER PRIMARY KEY AUTOINCREMENT, launch INTEGER NOT NULL,"
    " service INTEGER NOT NULL, name TEXT NOT NULL, params TEXT NOT NULL, at_ms INTEGER NOT NULL,"
    " uploaded INTEGER NOT NULL DEFAULT 0) STRICT;"
    "CREATE INDEX events_pending ON events (uploaded, id);"
    "CREATE TABLE launches (launch INTEGER PRIMARY KEY, started_ms INTEGER NOT NULL) STRICT;"
    "PRAGMA application_id = 1414942530;"
    "PRAGMA user_version = 1;"
    "COMMIT;";
static_assert(APPLICATION_ID == 1414942530);
constexpr const char* INSERT_SQL =
    "INSERT INTO events (launch, service, name, params, at_ms) VALUES (?1, ?2, ?3, ?4, ?5)";
// Select() reads these columns by position, 0 to 6, so a change of order here must be made there
// too.
constexpr const char* SELECT_COLUMNS = "SELECT id, launch, service, name, params, at_ms, uploaded FROM events";

// Wall-clock time, which can jump back when the system clock is set; order therefore rests on ids,
// not on this value.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Call it straight after the failing call: the next call on the same connection can replace the
// message.
std::string ErrorOf(sqlite3* db) {
    std::string message = sqlite3_errmsg(db);
    // Extended result codes are switched on at opening, and their low byte is the primary code.
    // SQLITE_CORRUPT_INDEX is 779, and 779 & 0xFF gives 11, SQLITE_CORRUPT, so each variant of
    // damage is recognised.
    if ((sqlite3_errcode(db) & 0xFF) == SQLITE_CORRUPT) return "the file is damaged (" + message + ")";
    return message;
}

// Owns one prepared statement for a scope, so every early return finalizes it. A failed prepare
// leaves _stmt null, which sqlite3_finalize accepts. Check Prepared() before stepping.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : _db(db) { _rc = sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool Prepared(std::string& why) const {
        if (_rc != SQLITE_OK) why = ErrorOf(_db);
        return _rc == SQLITE_OK;
    }
    sqlite3_stmt* Get() const { return _stmt; }

private:
    sqlite3* _db;
    sqlite3_stmt* _stmt = nullptr;
    int _rc = SQLITE_OK;
};

// Reads the first column of the first row. No row counts as failure, and `out` then keeps the
// value it had.
bool QueryInt(sqlite3* db, const char* sql, int64_t& out, std::string& why) {
    Statement statement(db, sql);
    if (!statement.Prepared(why)) return false;
    if (sqlite3_step(statement.Get()) != SQLITE_ROW) {
        why = ErrorOf(db);
        return false;
    }
    out = sqlite3_column_int64(statement.Get(), 0);
    return true;
}

std::string ColumnText(sqlite3_stmt* row, int column) {
    const unsigned char* text = sqlite3_column_text(row, column);
    if (!text) return {};
    // The byte count is asked for after the text, since fetching the text may convert the value,
    // and it keeps any zero bytes inside the string. A NULL column has already returned as empty.
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(row, column)));
}

bool Execute(sqlite3* db, const char* sql, std::string& why) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    why = message ? message : ErrorOf(db);
    sqlite3_free(message);
    // sqlite3_exec stops at the first failing statement, so a script that had passed its BEGIN
    // would leave the transaction open and block later ones. Autocommit is off exactly while a
    // transaction is open.
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

// Everything that could refuse the file is read before anything writes to it.
bool CheckFormat(sqlite3* db, bool& fresh, std::string& why) {
    int64_t applicationId = 0, version = 0, objects = 0;
    // The first read of the file: a file that is not a database fails here.
    if (!QueryInt(db, "PRAGMA application_id", applicationId, why)) return false;
    if (!QueryInt(db, "PRAGMA user_version", version, why)) return false;
    // The argument 1 stops the scan at the first problem found; an intact file yields the single
    // row "ok".
    Statement check(db, "PRAGMA quick_check(1)");
    if (!check.Prepared(why)) return false;
    if (sqlite3_step(check.Get()) != SQLITE_ROW) {
        why = ErrorOf(db);
        return false;
    }
    if (std::string result = ColumnText(check.Get(), 0); result != "ok") {
        why = "the file is damaged (" + result + ")";
        return false;
    }
    if (!QueryInt(db, "SELECT count(*) FROM sqlite_schema", objects, why)) return false;
    // All three must be zero. An empty file gives 0, 0, 0 and is fresh; another program's database
    // with no application id but four tables gives 0, 0, 4 and is refused below instead of
    // receiving our tables.
    fresh = applicationId == 0 && version == 0 && objects == 0;
    if (fresh) return true;
    if (applicationId != APPLICATION_ID) {
        why = "an SQLite database of some other kind, not an event outbox";
        return false;
    }
    if (version != SCHEMA_VERSION) {
        why = "an event outbox of unknown format version " + std::to_string(version);
        return false;
    }
    return true;
}

}  // namespace

const char* EventServiceName(EventService service) {
    switch (service) {
        case EventService::Analytics: return "analytics";
        case EventService::Social: return "social";
        case EventService::Attribution: return "attribution";
    }
    // Reached when a stored row holds a number outside the enum, such as 7, because Select() casts
    // the column unchecked.
    return "unknown";
}

// The database comes before the worker, so the first write finds its insert statement. If even
// memory fails, _insert stays null and each write reports that no outbox is open.
EventOutbox::EventOutbox() {
    std::string why;
    if (!OpenDatabase(":memory:", why)) engine::Log::Error("EventOutbox: cannot keep events even in memory: " + why);
    StartWorker();
}

EventOutbox::~EventOutbox() {
    // Stopping drains the queue, which needs the database open and may add errors; hence log
    // second and close last.
    StopWorker();
    LogWorkerErrors();
    CloseDatabase();
}

// Works on local handles and sets the members only at the end, so a refusal leaves the outbox in
// use untouched. It doesn't close the previous connection; Open() does that.
bool EventOutbox::OpenDatabase(const std::string& path, std::string& why) {
    const bool inMemory = path == ":memory:";
    if (!inMemory) {
        // SQLite itself would take a file cut shorter than its header for an empty database
        // and start over it, and drop a log it cannot use with the events in it.
        engine::StoreFileReport report = engine::InspectStoreFiles(path);
        if (!report.refusal.empty()) {
            why = report.refusal;
            return false;
        }
        for (const std::string& warning : report.warnings) engine::Log::Error("EventOutbox: " + warning);
    }
    // NOMUTEX turns off SQLite's own locking of the connection, so once it is published its use
    // has to be serialised by _dbMutex.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    sqlite3* db = nullptr;
    // The reason arrives as a finished string, read before the connection goes. sqlite3_close_v2
    // accepts null and, while a Statement of the caller is still alive, puts off the real close
    // until that is finalized.
    auto refuse = [&](std::string reason) {
        why = std::move(reason);
        sqlite3_close_v2(db);
        return false;
    };
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK)
        return refuse(db ? ErrorOf(db) : "out of memory");
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // SQLite falls back to read-only when the system denies write access, and the open still
    // succeeds, so this has to be asked.
    if (sqlite3_db_readonly(db, "main") == 1) return refuse("the file is read-only");
    bool fresh = false;
    std::string reason;
    if (!CheckFormat(db, fresh, reason)) return refuse(reason);
    if (!inMemory) {
        Statement mode(db, "PRAGMA journal_mode = WAL");
        if (!mode.Prepared(reason) || sqlite3_step(mode.Get()) != SQLITE_ROW) return refuse(ErrorOf(db));
        // FULL syncs the log at every commit: an acknowledged event survives a power cut.
        if (!Execute(db, "PRAGMA synchronous = FULL", reason)) return refuse(reason);
    }
    if (fresh && !Execute(db, CREATE_SCHEMA_SQL, reason)) return refuse(reason);
    sqlite3_stmt* insert = nullptr;
    // Kept for the life of the connection, hence the persistent hint. Preparing it also proves
    // that the events table has the columns written here.
    if (sqlite3_prepare_v3(db, INSERT_SQL, -1, SQLITE_PREPARE_PERSISTENT, &insert, nullptr) != SQLITE_OK)
        return refuse("not an event outbox (" + ErrorOf(db) + ")");
    int64_t launch = 0;
    // max() over no rows is NULL, which coalesce turns into 0, so the first launch is 1; after
    // launches 1 to 4 the next is 5.
    if (!QueryInt(db, "SELECT coalesce(max(launch), 0) + 1 FROM launches", launch, reason)) {
        sqlite3_finalize(insert);
        return refuse("not an event outbox (" + reason + ")");
    }
    Statement started(db, "INSERT INTO launches (launch, started_ms) VALUES (?1, ?2)");
    if (!started.Prepared(reason)) {
        sqlite3_finalize(insert);
        return refuse(reason);
    }
    sqlite3_bind_int64(started.Get(), 1, launch);
    sqlite3_bind_int64(started.Get(), 2, NowMs());
    if (sqlite3_step(started.Get()) != SQLITE_DONE) {
        reason = ErrorOf(db);
        sqlite3_finalize(insert);
        return refuse(reason);
    }
    std::lock_guard lock(_dbMutex);
    _db = db;
    _insert = insert;
    _launch = launch;
    _path = inMemory ? std::string() : path;
    return true;
}

void EventOutbox::CloseDatabase() {
    std::lock_guard lock(_dbMutex);
    sqlite3_finalize(_insert);
    _insert = nullptr;
    // The last connection to close checkpoints the log into the main file.
    sqlite3_close_v2(_db);
    _db = nullptr;
}

bool EventOutbox::Open(const std::string& path, std::string* error) {
    // What this launch recorded so far moves along into the file.
    std::vector<OutboxEvent> earlier = SinceLaunch();
    std::string why;
    if (path.empty() || path == ":memory:") why = "no file named";
    sqlite3* previousDb = nullptr;
    sqlite3_stmt* previousInsert = nullptr;
    {
        // Taken before OpenDatabase() overwrites the members, so the old handles can be released
        // after a success. SinceLaunch() has flushed, so the worker has no write under way on
        // them.
        std::lock_guard lock(_dbMutex);
        previousDb = _db;
        previousInsert = _insert;
    }
    if (why.empty() && OpenDatabase(path, why)) {
        sqlite3_finalize(previousInsert);
        sqlite3_close_v2(previousDb);
        std::lock_guard lock(_queueMutex);
        // Earlier events keep their original moment but get new sequence numbers: with three
        // recorded before, they return as 4, 5 and 6. The worker stores them under the new launch
        // number, ahead of anything recorded later.
        for (OutboxEvent& event : earlier)
            _queue.push_back({++_recorded, event.Service, std::move(event.Name),
                              event.Params.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                              event.AtMs});
        _queueChanged.notify_all();
        return true;
    }
    const std::string message = "EventOutbox: refusing " + Quoted(path) + ": " + why +
                                ". The file is left as it was; this launch's events are kept in memory only.";
    engine::Log::Error(message);
    if (error) *error = message;
    return false;
}

bool EventOutbox::IsDurable() const {
    std::lock_guard lock(_dbMutex);
    return !_path.empty();
}

int64_t EventOutbox::Launch() const {
    std::lock_guard lock(_dbMutex);
    return _launch;
}

void EventOutbox::StartWorker() {
    _stopping = false;
    _worker = std::thread([this] { Work(); });
}

void EventOutbox::StopWorker() {
    {
        std::lock_guard lock(_queueMutex);
        // Set under the lock so that the worker can't test the flag, miss the change and then
        // sleep through the notification.
        _stopping = true;
    }
    _queueChanged.notify_all();
    if (_worker.joinable()) _worker.join();
}

uint64_t EventOutbox::Record(EventService service, std::string name, nlohmann::ordered_json params) {
    LogWorkerErrors();
    if (!params.is_object()) params = nlohmann::ordered_json::object();
    // Text that is not UTF-8 (a name from authored data) is kept with replacement characters
    // rather than refused: an event never stops the game.
    constexpr auto REPLACE = nlohmann::ordered_json::error_handler_t::replace;
    // The moment and the JSON text are fixed here on the caller's thread, so a delay in the queue
    // doesn't shift the time.
    Pending event{0, service, std::move(name), params.dump(-1, ' ', false, REPLACE), NowMs()};
    uint64_t sequence = 0;
    {
        std::lock_guard lock(_queueMutex);
        // Numbering and queueing share one lock, so queue order equals sequence order, which lets
        // a single number stand for everything acknowledged.
        sequence = event.Sequence = ++_recorded;
        _queue.push_back(std::move(event));
    }
    _queueChanged.notify_one();
    return sequence;
}

uint64_t EventOutbox::Acknowledged() const {
    std::lock_guard lock(_queueMutex);
    return _acknowledged;
}

void EventOutbox::Flush() {
    {
        std::unique_lock lock(_queueMutex);
        // Failed writes are acknowledged too, so a failing disk can't make this wait forever. With
        // nothing recorded, 0 == 0 returns at once.
        _queueChanged.wait(lock, [this] { return _acknowledged == _recorded; });
    }
    LogWorkerErrors();
}

void EventOutbox::Work() {
    std::unique_lock lock(_queueMutex);
    for (;;) {
        _queueChanged.wait(lock, [this] { return _stopping || !_queue.empty(); });
        if (_queue.empty()) return;  // stopping, and everything is written
        Pending event = std::move(_queue.front());
        _queue.pop_front();
        // Released for the write, so Record() can go on queueing while the disk syncs.
        lock.unlock();
        std::string why;
        const bool written = Write(event, why);
        lock.lock();
        // The error is stored before the acknowledgement, under the same lock, so a Flush() that
        // wakes for this event also finds its error to log.
        if (!written) _workerErrors.push_back("EventOutbox: event " + Quoted(event.Name) + " was not recorded: " + why);
        _acknowledged = event.Sequence;
        _queueChanged.notify_all();
    }
}

bool EventOutbox::Write(const Pending& event, std::string& why) {
    std::lock_guard lock(_dbMutex);
    if (!_insert) {
        why = "no outbox is open";
        return false;
    }
    sqlite3_bind_int64(_insert, 1, _launch);
    sqlite3_bind_int(_insert, 2, static_cast<int>(event.Service));
    sqlite3_bind_text(_insert, 3, event.Name.c_str(), static_cast<int>(event.Name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(_insert, 4, event.ParamsJson.c_str(), static_cast<int>(event.ParamsJson.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_int64(_insert, 5, event.AtMs);
    // One statement outside a transaction is its own transaction, synced at its commit.
    const int rc = sqlite3_step(_insert);
    // Needed after failure as well: a statement that isn't reset refuses new bindings, and the
    // next event would be lost. The reset keeps the step's error, so ErrorOf() below still
    // describes it.
    sqlite3_reset(_insert);
    sqlite3_clear_bindings(_insert);
    if (rc == SQLITE_DONE) return true;
    why = ErrorOf(_db);
    return false;
}

void EventOutbox::LogWorkerErrors() {
    std::vector<std::string> errors;
    {
        std::lock_guard lock(_queueMutex);
        // Swapped out so that logging happens without the lock and doesn't hold up the worker.
        errors.swap(_workerErrors);
    }
    for (const std::string& line : errors) engine::Log::Error(line);
}

// `sql` must select SELECT_COLUMNS and use ?1 as the filter and ?2 as the limit. If reading fails
// midway, the rows read so far are returned and *error is set, so an empty list alone doesn't tell
// failure from no events.
std::vector<OutboxEvent> EventOutbox::Select(const char* sql, int64_t bind, int64_t max, std::string* error) {
    std::vector<OutboxEvent> events;
    std::lock_guard lock(_dbMutex);
    std::string why;
    if (!_db) {
        if (error) *error = "no outbox is open";
        return events;
    }
    Statement select(_db, sql);
    if (!select.Prepared(why)) {
        if (error) *error = why;
        return events;
    }
    sqlite3_bind_int64(select.Get(), 1, bind);
    sqlite3_bind_int64(select.Get(), 2, max);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(select.Get())) == SQLITE_ROW) {
        sqlite3_stmt* row = select.Get();
        OutboxEvent event;
        event.Id = sqlite3_column_int64(row, 0);
        event.Launch = sqlite3_column_int64(row, 1);
        event.Service = static_cast<EventService>(sqlite3_column_int(row, 2));
        event.Name = ColumnText(row, 3);
        // A row edited by hand into something that is not an object is handed on as its
        // text, so nothing stored is dropped on the way to the uploader.
        const std::string params = ColumnText(row, 4);
        // With exceptions off, bad JSON gives a discarded value, which is no object either. A
        // stored [1] thus becomes {"unreadable":"[1]"}.
        event.Params = nlohmann::ordered_json::parse(params, nullptr, false);
        if (!event.Params.is_object()) event.Params = nlohmann::ordered_json{{"unreadable", params}};
        event.AtMs = sqlite3_column_int64(row, 5);
        event.Uploaded = sqlite3_column_int(row, 6) != 0;
        events.push_back(std::move(event));
    }
    if (rc != SQLITE_DONE && error) *error = ErrorOf(_db);
    return events;
}

std::vector<OutboxEvent> EventOutbox::SinceLaunch() {
    Flush();
    const std::string sql = std::string(SELECT_COLUMNS) + " WHERE launch = ?1 ORDER BY id LIMIT ?2";
    std::string error;
    // A negative LIMIT means no limit in SQLite. Launch() locks and releases _dbMutex while the
    // arguments are evaluated, before Select() takes that same non-recursive mutex.
    std::vector<OutboxEvent> events = Select(sql.c_str(), Launch(), -1, &error);
    if (!error.empty()) engine::Log::Error("EventOutbox: cannot list this launch's events: " + error);
    return events;
}

std::vector<std::string> EventOutbox::SinceLaunchJsonLines() {
    std::vector<std::string> lines;
    for (const OutboxEvent& event : SinceLaunch()) lines.push_back(ToJsonLine(event));
    return lines;
}

std::string EventOutbox::ToJsonLine(const OutboxEvent& event) {
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["service"] = EventServiceName(event.Service);
    line["name"] = event.Name;
    line["params"] = event.Params;
    const std::time_t seconds = static_cast<std::time_t>(event.AtMs / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char at[40];
    const size_t n = std::strftime(at, sizeof at, "%Y-%m-%dT%H:%M:%S", &utc);
    // Continues over strftime's terminator. For AtMs 1500, seconds is 1 and the remainder 500,
    // giving 1970-01-01T00:00:01.500Z.
    std::snprintf(at + n, sizeof at - n, ".%03dZ", static_cast<int>(event.AtMs % 1000));
    line["at"] = at;
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Includes rows left by earlier launches and doesn't wait for the queue. Reading marks nothing, so
// the same batch comes back until MarkUploaded() succeeds.
std::vector<OutboxEvent> EventOutbox::ReadBatch(size_t max, std::string* error) {
    const std::string sql = std::string(SELECT_COLUMNS) + " WHERE uploaded = ?1 ORDER BY id LIMIT ?2";
    return Select(sql.c_str(), 0, static_cast<int64_t>(max), error);
}

// An id with no row updates nothing and still counts as success, and repeated ids do no harm.
bool EventOutbox::MarkUploaded(const std::vector<int64_t>& ids, std::string* error) {
    std::lock_guard lock(_dbMutex);
    std::string why;
    auto fail = [&] {
        // Execute() may already have rolled back, and a second ROLLBACK would itself be an error,
        // so the open transaction is checked first.
        if (!sqlite3_get_autocommit(_db)) sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (error) *error = why;
        return false;
    };
    if (!_db) {
        why = "no outbox is open";
        if (error) *error = why;
        return false;
    }
    if (!Execute(_db, "BEGIN IMMEDIATE", why)) return fail();
    {
        Statement update(_db, "UPDATE events SET uploaded = 1 WHERE id = ?1");
        if (!update.Prepared(why)) return fail();
        for (int64_t id : ids) {
            sqlite3_bind_int64(update.Get(), 1, id);
            if (sqlite3_step(update.Get()) != SQLITE_DONE) {
                why = ErrorOf(_db);
                return fail();
            }
            // The statement must be reset before the next id can be bound.
            sqlite3_reset(update.Get());
        }
    }
    if (!Execute(_db, "COMMIT", why)) return fail();
    return true;
}

int64_t EventOutbox::PendingUploadCount() {
    std::lock_guard lock(_dbMutex);
    int64_t count = -1;
    std::string why;
    if (!_db || !QueryInt(_db, "SELECT count(*) FROM events WHERE uploaded = 0", count, why)) return -1;
    return count;
}

namespace Outbox {

namespace {
EventOutbox* g_installed = nullptr;
}  // namespace

EventOutbox& Get() {
    if (g_installed) return *g_installed;
    // Built on the first call made with nothing installed, so a game that installs its outbox
    // first never starts this one's worker thread.
    static EventOutbox standIn;
    return standIn;
}

void Install(EventOutbox* outbox) { g_installed = outbox; }

}  // namespace Outbox

}  // namespace Managers

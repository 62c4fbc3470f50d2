// SQLite: one file in WAL mode, so readers on every thread go on while one writer commits.
// Writers of this process queue on one mutex before they take SQLite's write lock, rather
// than sleeping in SQLite's busy handler; the busy timeout is left for other processes.
// Checkpoints (copying the WAL back into the file, with its disk flushes) run on a thread of
// their own, so no request waits for a flush.
#include "services_server/db/backends.h"

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <thread>
#include <unordered_map>

namespace services::server::db {

namespace {

Error SqliteError(sqlite3* db, int rc, std::string_view what) {
    std::string message = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    // The low byte is the primary code, so extended codes land in the same case: a unique
    // violation, 2067, masks to 19, SQLITE_CONSTRAINT.
    switch (rc & 0xff) {
        case SQLITE_CONSTRAINT: return Error(Error::Kind::Constraint, message);
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return Error(Error::Kind::Busy, message);
        case SQLITE_CANTOPEN:
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_IOERR:
        case SQLITE_PERM: return Error(Error::Kind::Unavailable, message);
        default: return Error(Error::Kind::Other, message);
    }
}

class SqliteDatabase;

// One SQLite handle with its prepared statements. It shares the database's writer mutex by
// reference and holds it from Begin(Write) to Commit or Rollback, so a write transaction has to
// start and end on the same thread.
class SqliteConnection final : public Connection {
public:
    SqliteConnection(sqlite3* db, std::mutex& writer) : _db(db), _writer(writer) {}
    ~SqliteConnection() override {
        // Statements go before the handle; with any left, sqlite3_close_v2 would keep the
        // connection open behind the scenes.
        for (auto& [sql, stmt] : _statements) sqlite3_finalize(stmt);
        sqlite3_close_v2(_db);
    }

    Dialect dialect() const override { return Dialect::Sqlite; }

    Result Exec(std::string_view sql, const std::vector<Value>& params) override {
        sqlite3_stmt* stmt = Prepare(sql);
        // Runs on every way out, including a throw. An unreset statement would keep its read
        // transaction open, and the cached statement must not keep pointers to this call's values.
        struct Reset {
            sqlite3_stmt* s;
            ~Reset() {
                sqlite3_reset(s);
                sqlite3_clear_bindings(s);
            }
        } reset{stmt};
        int count = sqlite3_bind_parameter_count(stmt);
        for (int i = 1; i <= count; ++i) {
            // "$N" is bound to the N-th value; an unnamed "?" to its position.
            const char* name = sqlite3_bind_parameter_name(stmt, i);
            // SQLite numbers named parameters by first appearance, not by the digits. In "b = $2
            // AND a = $1" parameter 1 is named $2 and takes params[1]. A repeated $1 is one
            // parameter and is bound once.
            size_t index = name && name[0] == '$' ? std::strtoul(name + 1, nullptr, 10) : static_cast<size_t>(i);
            if (index == 0 || index > params.size())
                throw Error(Error::Kind::Other, "statement wants more values than given: " + std::string(sql));
            const Value& v = params[index - 1];
            int rc = SQLITE_OK;
            if (auto* n = std::get_if<int64_t>(&v)) rc = sqlite3_bind_int64(stmt, i, *n);
            else if (auto* d = std::get_if<double>(&v)) rc = sqlite3_bind_double(stmt, i, *d);
            else if (auto* s = std::get_if<std::string>(&v))
                rc = sqlite3_bind_text(stmt, i, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
            else rc = sqlite3_bind_null(stmt, i);
            if (rc != SQLITE_OK) throw SqliteError(_db, rc, "bind");
        }
        Result result;
        int columns = sqlite3_column_count(stmt);
        while (true) {
            int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) throw SqliteError(_db, rc, "statement");
            Row row;
            row.values.reserve(static_cast<size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                    case SQLITE_INTEGER: row.values.emplace_back(static_cast<int64_t>(sqlite3_column_int64(stmt, c))); break;
                    case SQLITE_FLOAT: row.values.emplace_back(sqlite3_column_double(stmt, c)); break;
                    case SQLITE_NULL: row.values.emplace_back(nullptr); break;
                    default: {
                        // The blob call comes before the byte count, as the count refers to the
                        // form last fetched. An empty blob gives a null pointer, hence the "" with
                        // length 0.
                        const char* text = static_cast<const char*>(sqlite3_column_blob(stmt, c));
                        int bytes = sqlite3_column_bytes(stmt, c);
                        row.values.emplace_back(std::string(text ? text : "", static_cast<size_t>(bytes)));
                    }
                }
            }
            result.rows.push_back(std::move(row));
        }
        // This counts the connection's last completed INSERT, UPDATE or DELETE, so it is to be
        // read only after such a statement.
        result.affected = sqlite3_changes64(_db);
        return result;
    }

    void ExecScript(std::string_view sql) override {
        std::string text(sql);
        char* message = nullptr;
        int rc = sqlite3_exec(_db, text.c_str(), nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            std::string why = message ? message : sqlite3_errstr(rc);
            sqlite3_free(message);
            // The null handle makes SqliteError describe rc itself, since why already carries the
            // message of the failed script.
            throw SqliteError(nullptr, rc, "script: " + why);
        }
    }

    void Begin(TxMode mode) override {
        // The mutex is taken before BEGIN IMMEDIATE, which claims SQLite's write lock at once. A
        // plain BEGIN would claim it at the first write and could then fail with SQLITE_BUSY
        // halfway through the work.
        if (mode == TxMode::Write) _writeLock = std::unique_lock(_writer);
        try {
            Simple(mode == TxMode::Write ? "BEGIN IMMEDIATE" : "BEGIN");
        } catch (...) {
            if (_writeLock.owns_lock()) _writeLock.unlock();
            throw;
        }
    }

    void Commit() override {
        // Frees the mutex whether COMMIT succeeds or throws; if it stayed locked, the next writer
        // would wait forever. A read transaction owns no lock, so nothing happens.
        struct Release {
            std::unique_lock<std::mutex>& lock;
            ~Release() {
                if (lock.owns_lock()) lock.unlock();
            }
        } release{_writeLock};
        Simple("COMMIT");
    }

    void Rollback() override {
        // After some errors SQLite has already rolled back; a second ROLLBACK only says so.
        sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (_writeLock.owns_lock()) _writeLock.unlock();
    }

private:
    sqlite3_stmt* Prepare(std::string_view sql) {
        auto found = _statements.find(std::string(sql));
        if (found != _statements.end()) return found->second;
        sqlite3_stmt* stmt = nullptr;
        // The length is passed because sql need not end in a zero byte. The persistent flag tells
        // SQLite that the statement will be kept for long.
        int rc = sqlite3_prepare_v3(_db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                    nullptr);
        if (rc != SQLITE_OK) throw SqliteError(_db, rc, "prepare");
        _statements.emplace(std::string(sql), stmt);
        return stmt;
    }

    void Simple(const char* sql) {
        int rc = sqlite3_exec(_db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) throw SqliteError(_db, rc, sql);
    }

    sqlite3* _db;
    std::mutex& _writer;
    std::unique_lock<std::mutex> _writeLock;
    std::unordered_map<std::string, sqlite3_stmt*> _statements;
};

class SqliteDatabase final : public Database {
public:
    SqliteDatabase(std::string path, unsigned poolSize) : Database(poolSize), _path(std::move(path)) {}
    ~SqliteDatabase() override {
        {
            // The flag is set under the mutex so that the checkpoint thread cannot miss it between
            // its test and its wait. The join must finish before the members the thread uses are
            // destroyed; without a successful Connect there is no thread to join.
            std::lock_guard lock(_checkpointMutex);
            _stopping = true;
        }
        _checkpointWake.notify_all();
        if (_checkpointer.joinable()) _checkpointer.join();
    }
    Dialect dialect() const override { return Dialect::Sqlite; }
    std::string Describe() const override { return "sqlite " + _path; }

protected:
    std::unique_ptr<Connection> Connect() override {
        sqlite3* db = nullptr;
        // NOMUTEX turns off SQLite's locking of the handle, which relies on a lease giving the
        // connection to one thread at a time.
        int rc = sqlite3_open_v2(_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) {
            // The error is built before the close because sqlite3_errmsg reads from the handle,
            // which SQLite usually provides even when opening fails.
            Error e(Error::Kind::Unavailable,
                    "cannot open SQLite database " + _path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
            sqlite3_close_v2(db);
            throw e;
        }
        auto connection = std::make_unique<SqliteConnection>(db, _writer);
        sqlite3_busy_timeout(db, 2000);
        try {
            // Reading the schema proves the file is a database (a text file opens fine).
            Result mode = connection->Exec("PRAGMA journal_mode=WAL", {});
            if (mode.rows.empty() || mode.rows[0].Text(0) != "wal")
                throw Error(Error::Kind::Unavailable, "cannot switch " + _path + " to WAL mode");
            // Foreign keys and the synchronous level are settings of a connection, not of the
            // file, so each new one needs them. Automatic checkpoints are off because Checkpoints
            // does that work; without its thread the WAL would keep growing.
            connection->ExecScript("PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; PRAGMA wal_autocheckpoint=0; PRAGMA journal_size_limit=67108864;");
        } catch (const Error& e) {
            throw Error(Error::Kind::Unavailable, "cannot open SQLite database " + _path + ": " + e.what());
        }
        // Started once, after a first connection has opened the file, since Checkpoints opens it
        // without the create flag.
        std::call_once(_checkpointerStarted, [this] { _checkpointer = std::thread([this] { Checkpoints(); }); });
        return connection;
    }

private:
    // A passive checkpoint every quarter second copies what the readers allow and never
    // waits for them or for the writer. Readers that never all pause could keep the WAL from
    // starting over; past 64 MiB a truncating checkpoint is tried, which gives up at once
    // (no busy wait) when a reader or the writer is in the way.
    void Checkpoints() {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db);
            return;
        }
        sqlite3_busy_timeout(db, 0);
        std::unique_lock lock(_checkpointMutex);
        while (!_stopping) {
            // No predicate is needed: an early wake merely runs a checkpoint sooner. On shutdown
            // one last round may run before the loop sees _stopping.
            _checkpointWake.wait_for(lock, std::chrono::milliseconds(250));
            // The mutex is free during the checkpoint, so the destructor can set _stopping without
            // waiting for disk work.
            lock.unlock();
            int frames = 0;
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, nullptr);
            // frames is the length of the whole WAL, not what was copied; at SQLite's default page
            // of 4096 bytes, 16384 frames are 64 MiB.
            if (frames > 16384) sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
            lock.lock();
        }
        sqlite3_close_v2(db);
    }

    std::string _path;
    std::mutex _writer;
    std::once_flag _checkpointerStarted;
    std::thread _checkpointer;
    std::mutex _checkpointMutex;
    std::condition_variable _checkpointWake;
    bool _stopping = false;
};

}  // namespace

std::unique_ptr<Database> MakeSqliteDatabase(std::string path, unsigned poolSize) {
    return std::make_unique<SqliteDatabase>(std::move(path), poolSize);
}

}  // namespace services::server::db

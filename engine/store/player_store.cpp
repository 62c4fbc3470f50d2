#include "engine/store/player_store.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>

#include "engine/core/log.h"

// On disk: one table, one row a key. The value column is untyped (STRICT ... ANY keeps
// each value exactly as bound), so SQLite's own storage class is the value's type tag:
// INTEGER is an int, REAL a float, TEXT a string. user_version marks the file as ours.

namespace engine {

namespace {

constexpr int SCHEMA_VERSION = 1;
// Long enough to ride out a checkpoint by another opener, short enough not to freeze a frame
// for long if the file stays locked.
constexpr int BUSY_TIMEOUT_MS = 2000;

const std::string CREATE_SCHEMA_SQL =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY NOT NULL, value ANY NOT NULL)"
    " STRICT, WITHOUT ROWID;"
    "PRAGMA user_version = " + std::to_string(SCHEMA_VERSION) + ";"
    "COMMIT;";
constexpr const char* SELECT_ALL_SQL = "SELECT key, value FROM entries";
constexpr const char* UPSERT_SQL =
    "INSERT INTO entries (key, value) VALUES (?1, ?2)"
    " ON CONFLICT (key) DO UPDATE SET value = excluded.value";

std::string Quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.append(1, '"').append(text).append(1, '"');
    return quoted;
}

// sqlite3_bind_text reads a null pointer as SQL NULL, which an empty std::string_view may
// carry; an empty key or string must stay an empty text.
const char* TextData(std::string_view text) { return text.data() ? text.data() : ""; }

class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        _rc = sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool Prepared() const { return _rc == SQLITE_OK; }
    sqlite3_stmt* Get() const { return _stmt; }

private:
    sqlite3_stmt* _stmt = nullptr;
    int _rc = SQLITE_OK;
};

std::string ErrorOf(sqlite3* db) {
    std::string message = sqlite3_errmsg(db);
    if ((sqlite3_errcode(db) & 0xFF) == SQLITE_CORRUPT)
        return "the file is damaged (" + message + ")";
    return message;
}

std::string ColumnText(sqlite3_stmt* row, int column) {
    const unsigned char* text = sqlite3_column_text(row, column);
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(row, column));
}

// Runs a statement that yields one row and reads its first column as text.
bool QueryText(sqlite3* db, const char* sql, std::string& out, std::string& why) {
    Statement statement(db, sql);
    if (!statement.Prepared() || sqlite3_step(statement.Get()) != SQLITE_ROW) {
        why = ErrorOf(db);
        return false;
    }
    out = ColumnText(statement.Get(), 0);
    return true;
}

bool QueryInt(sqlite3* db, const char* sql, int64_t& out, std::string& why) {
    Statement statement(db, sql);
    if (!statement.Prepared() || sqlite3_step(statement.Get()) != SQLITE_ROW) {
        why = ErrorOf(db);
        return false;
    }
    out = sqlite3_column_int64(statement.Get(), 0);
    return true;
}

bool Execute(sqlite3* db, const char* sql, std::string& why) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    why = message ? message : ErrorOf(db);
    sqlite3_free(message);
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

}  // namespace

struct PlayerStore::Connection {
    sqlite3* Db = nullptr;
    sqlite3_stmt* Upsert = nullptr;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        sqlite3_finalize(Upsert);
        // The last connection to close checkpoints the log into the main file.
        sqlite3_close_v2(Db);
    }

    bool Open(const std::string& path, std::string& why);
    bool LoadEntries(std::map<std::string, StoreValue, std::less<>>& out, std::string& why);

private:
    bool CheckFormat(bool& fresh, std::string& why);
    bool UseWriteAheadLog(const std::string& path, std::string& why);
    bool PrepareUpsert(std::string& why);
};

// Everything that could refuse the file (not a database, damaged, someone else's) is read
// before the first statement that writes to it, so a refused file is never changed.
bool PlayerStore::Connection::Open(const std::string& path, std::string& why) {
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    if (sqlite3_open_v2(path.c_str(), &Db, flags, nullptr) != SQLITE_OK) {
        why = Db ? ErrorOf(Db) : "out of memory";
        return false;
    }
    sqlite3_busy_timeout(Db, BUSY_TIMEOUT_MS);
    // A file handed to us could carry triggers or views: let them call nothing with side effects.
    sqlite3_db_config(Db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(Db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    if (sqlite3_db_readonly(Db, "main") == 1) {
        why = "the file is read-only, and the store must be able to write it";
        return false;
    }

    bool fresh = false;
    if (!CheckFormat(fresh, why)) return false;
    if (!fresh && !PrepareUpsert(why)) {
        why = "not a player store (" + why + ")";
        return false;
    }
    if (!UseWriteAheadLog(path, why)) return false;
    // FULL syncs the log on every commit: a game writes a handful of keys a run, and a write
    // that returned must survive a power cut, not only a killed process.
    if (!Execute(Db, "PRAGMA synchronous = FULL", why)) return false;
    if (fresh) return Execute(Db, CREATE_SCHEMA_SQL.c_str(), why) && PrepareUpsert(why);
    return true;
}

bool PlayerStore::Connection::CheckFormat(bool& fresh, std::string& why) {
    // The first read of the file: a file that is not a database fails here.
    int64_t version = 0;
    if (!QueryInt(Db, "PRAGMA user_version", version, why)) return false;
    std::string check;
    if (!QueryText(Db, "PRAGMA quick_check(1)", check, why)) return false;
    if (check != "ok") {
        why = "the file is damaged (" + check + ")";
        return false;
    }
    int64_t objects = 0;
    if (!QueryInt(Db, "SELECT count(*) FROM sqlite_schema", objects, why)) return false;
    fresh = version == 0 && objects == 0;
    if (fresh || version == SCHEMA_VERSION) return true;
    why = version == 0 ? "an SQLite database of some other program, not a player store"
                       : "a player store of unknown format version " + std::to_string(version);
    return false;
}

bool PlayerStore::Connection::UseWriteAheadLog(const std::string& path, std::string& why) {
    std::string mode;
    if (!QueryText(Db, "PRAGMA journal_mode = WAL", mode, why)) return false;
    // Without shared memory (some network file systems) SQLite keeps its rollback journal;
    // every commit is still synced, so the store works, only slower.
    if (mode != "wal" && mode != "memory")
        Log::Error("PlayerStore: " + Quoted(path) + " keeps journal mode " + mode +
                   " (no write-ahead log on this file system)");
    return true;
}

bool PlayerStore::Connection::PrepareUpsert(std::string& why) {
    if (sqlite3_prepare_v3(Db, UPSERT_SQL, -1, SQLITE_PREPARE_PERSISTENT, &Upsert, nullptr) ==
        SQLITE_OK)
        return true;
    why = ErrorOf(Db);
    return false;
}

bool PlayerStore::Connection::LoadEntries(std::map<std::string, StoreValue, std::less<>>& out,
                                          std::string& why) {
    Statement select(Db, SELECT_ALL_SQL);
    if (!select.Prepared()) {
        why = "not a player store (" + ErrorOf(Db) + ")";
        return false;
    }
    sqlite3_stmt* row = select.Get();
    int rc;
    while ((rc = sqlite3_step(row)) == SQLITE_ROW) {
        std::string key = ColumnText(row, 0);
        switch (sqlite3_column_type(row, 1)) {
        case SQLITE_INTEGER: {
            const int64_t value = sqlite3_column_int64(row, 1);
            if (value >= std::numeric_limits<int32_t>::min() &&
                value <= std::numeric_limits<int32_t>::max()) {
                out.emplace(std::move(key), static_cast<int32_t>(value));
                continue;
            }
            break;
        }
        case SQLITE_FLOAT:
            out.emplace(std::move(key), static_cast<float>(sqlite3_column_double(row, 1)));
            continue;
        case SQLITE_TEXT: out.emplace(std::move(key), ColumnText(row, 1)); continue;
        default: break;
        }
        // Only another program writes such a row. It stays in the file; the game sees the
        // key as missing, and a later write replaces it.
        Log::Error("PlayerStore: key " + Quoted(key) +
                   " holds a value that is no 32-bit int, float or string; it reads as missing");
    }
    if (rc != SQLITE_DONE) {
        why = ErrorOf(Db);
        return false;
    }
    return true;
}

PlayerStore::PlayerStore() = default;
PlayerStore::~PlayerStore() = default;
PlayerStore::PlayerStore(PlayerStore&&) noexcept = default;
PlayerStore& PlayerStore::operator=(PlayerStore&&) noexcept = default;

bool PlayerStore::Open(const std::string& path, std::string* error) {
    Close();
    auto connection = std::make_unique<Connection>();
    std::map<std::string, StoreValue, std::less<>> cache;
    std::string why;
    if (!connection->Open(path, why) || !connection->LoadEntries(cache, why)) {
        const std::string message = "cannot open player store " + Quoted(path) + ": " + why;
        Log::Error("PlayerStore: " + message);
        if (error) *error = message;
        return false;
    }
    _connection = std::move(connection);
    _path = path;
    _cache = std::move(cache);
    return true;
}

void PlayerStore::Close() {
    _connection.reset();
    _path.clear();
    _cache.clear();
}

bool PlayerStore::IsOpen() const { return _connection != nullptr; }

bool PlayerStore::HasKey(std::string_view key) const { return _cache.find(key) != _cache.end(); }

int32_t PlayerStore::GetInt(std::string_view key) const {
    auto found = _cache.find(key);
    if (found == _cache.end()) return 0;
    const int32_t* value = std::get_if<int32_t>(&found->second);
    return value ? *value : 0;
}

float PlayerStore::GetFloat(std::string_view key) const {
    auto found = _cache.find(key);
    if (found == _cache.end()) return 0.0f;
    const float* value = std::get_if<float>(&found->second);
    return value ? *value : 0.0f;
}

std::string PlayerStore::GetString(std::string_view key) const {
    auto found = _cache.find(key);
    if (found == _cache.end()) return {};
    const std::string* value = std::get_if<std::string>(&found->second);
    return value ? *value : std::string();
}

std::optional<StoreValue> PlayerStore::Find(std::string_view key) const {
    auto found = _cache.find(key);
    if (found == _cache.end()) return std::nullopt;
    return found->second;
}

std::vector<StoreEntry> PlayerStore::Entries() const {
    std::vector<StoreEntry> entries;
    entries.reserve(_cache.size());
    for (const auto& [key, value] : _cache) entries.push_back({key, value});
    return entries;
}

bool PlayerStore::SetInt(std::string_view key, int32_t value) { return Write(key, value); }

bool PlayerStore::SetFloat(std::string_view key, float value) {
    // SQLite stores a NaN as NULL, which would not read back as a float.
    if (std::isnan(value)) {
        Log::Error("PlayerStore: cannot write " + Quoted(key) + ": the value is not a number");
        return false;
    }
    return Write(key, value);
}

bool PlayerStore::SetString(std::string_view key, std::string_view value) {
    return Write(key, std::string(value));
}

bool PlayerStore::Write(std::string_view key, StoreValue value) {
    if (!_connection) {
        Log::Error("PlayerStore: cannot write " + Quoted(key) + ": no store is open");
        return false;
    }
    sqlite3* db = _connection->Db;
    sqlite3_stmt* upsert = _connection->Upsert;
    int rc = sqlite3_bind_text64(upsert, 1, TextData(key), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (rc == SQLITE_OK) {
        switch (TypeOf(value)) {
        case StoreType::Int: rc = sqlite3_bind_int(upsert, 2, std::get<int32_t>(value)); break;
        case StoreType::Float: rc = sqlite3_bind_double(upsert, 2, std::get<float>(value)); break;
        case StoreType::String: {
            const std::string& text = std::get<std::string>(value);
            rc = sqlite3_bind_text64(upsert, 2, TextData(text), text.size(), SQLITE_STATIC,
                                     SQLITE_UTF8);
            break;
        }
        }
    }
    // Outside a transaction the statement commits on its own: SQLITE_DONE means on disk.
    if (rc == SQLITE_OK) rc = sqlite3_step(upsert);
    const std::string why = rc == SQLITE_DONE ? std::string() : ErrorOf(db);
    sqlite3_reset(upsert);
    sqlite3_clear_bindings(upsert);
    if (rc != SQLITE_DONE) {
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        Log::Error("PlayerStore: could not write " + Quoted(key) + " to " + Quoted(_path) + ": " +
                   why);
        return false;
    }
    _cache.insert_or_assign(std::string(key), std::move(value));
    return true;
}

}  // namespace engine

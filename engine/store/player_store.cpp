#include "engine/store/player_store.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/store/store_files.h"

// On disk: one table, one row a key. The value column is untyped (STRICT ... ANY keeps
// each value exactly as bound), so SQLite's own storage class is the value's type tag:
// INTEGER is an int, REAL a float, TEXT a string. user_version marks the file as ours, and
// the schema must be exactly that one table: a trigger, view, index or table added by another
// program would run on, or be left stale by, our writes.

namespace engine {

namespace {

constexpr int SCHEMA_VERSION = 1;
// Long enough to ride out a checkpoint by another opener, short enough not to freeze a frame
// for long if the file stays locked.
constexpr int BUSY_TIMEOUT_MS = 2000;

// As SQLite keeps it in sqlite_schema (it drops the IF NOT EXISTS).
constexpr const char* TABLE_SQL =
    "CREATE TABLE entries (key TEXT PRIMARY KEY NOT NULL, value ANY NOT NULL) STRICT, WITHOUT ROWID";
const std::string CREATE_SCHEMA_SQL =
    "BEGIN IMMEDIATE;" + std::string(TABLE_SQL) + ";"
    "PRAGMA user_version = " + std::to_string(SCHEMA_VERSION) + ";"
    "COMMIT;";
constexpr const char* SELECT_ALL_SQL = "SELECT key, value FROM entries";
constexpr const char* UPSERT_SQL =
    "INSERT INTO entries (key, value) VALUES (?1, ?2)"
    " ON CONFLICT (key) DO UPDATE SET value = excluded.value";

// The length of the UTF-8 sequence at the start of `text`, or 0 when it is not one
// (overlong forms, surrogates and code points past U+10FFFF are not).
size_t Utf8Sequence(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length;
    uint32_t code;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
    else return 0;
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

// A key or text for a log line, quoted (PrintableText says why).
std::string Quoted(std::string_view text) { return "\"" + PrintableText(text) + "\""; }

}  // namespace

std::string PrintableText(std::string_view text) {
    std::string printable;
    printable.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8Sequence(text.substr(at));
        const unsigned char ch = static_cast<unsigned char>(text[at]);
        if (length == 0 || ch < 0x20 || ch == 0x7F) {
            static constexpr char HEX[] = "0123456789ABCDEF";
            printable.append("\\x").append(1, HEX[ch >> 4]).append(1, HEX[ch & 0xF]);
            ++at;
        } else {
            printable.append(text.substr(at, length));
            at += length;
        }
    }
    return printable;
}

namespace {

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
    bool CheckSchema(std::string& why);
    bool UseWriteAheadLog(const std::string& path, std::string& why);
    bool PrepareUpsert(std::string& why);
};

// Everything that could refuse the file (not a database, damaged, someone else's) is read
// before the first statement that writes to it, so a refused file is never changed.
bool PlayerStore::Connection::Open(const std::string& path, std::string& why) {
    // SQLite would take a too-short file for an empty database, and drop a log it cannot use,
    // without a word: the files are read first.
    if (path != ":memory:" && !path.empty()) {
        StoreFileReport report = InspectStoreFiles(path);
        if (!report.refusal.empty()) {
            why = report.refusal;
            return false;
        }
        for (const std::string& warning : report.warnings)
            Log::Error("PlayerStore: " + Quoted(path) + ": " + warning);
    }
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
    if (fresh) return true;
    if (version != SCHEMA_VERSION) {
        why = version == 0 ? "an SQLite database of some other program, not a player store"
                           : "a player store of unknown format version " + std::to_string(version);
        return false;
    }
    return CheckSchema(why);
}

bool PlayerStore::Connection::CheckSchema(std::string& why) {
    Statement schema(Db, "SELECT type, name, sql FROM sqlite_schema");
    if (!schema.Prepared()) {
        why = ErrorOf(Db);
        return false;
    }
    bool table = false;
    int rc;
    while ((rc = sqlite3_step(schema.Get())) == SQLITE_ROW) {
        const std::string type = ColumnText(schema.Get(), 0);
        const std::string name = ColumnText(schema.Get(), 1);
        if (type == "table" && name == "entries") {
            if (ColumnText(schema.Get(), 2) != TABLE_SQL) {
                why = "not a player store: its table \"entries\" is not laid out as a player "
                      "store's; it is left as it is";
                return false;
            }
            table = true;
            continue;
        }
        why = "not a player store: it holds " + type + " " + Quoted(name) +
              ", which a player store never has (another program changed it); it is left as it is";
        return false;
    }
    if (rc != SQLITE_DONE) {
        why = ErrorOf(Db);
        return false;
    }
    if (!table) why = "not a player store: it has no table \"entries\"; it is left as it is";
    return table;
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
        // Only another program writes such text. It is kept byte for byte: the game reads it,
        // a dump prints it with replacement characters, and nothing here rewrites it.
        if (!IsValidUtf8(key))
            Log::Error("PlayerStore: key " + Quoted(key) + " is not valid UTF-8 text");
        else if (sqlite3_column_type(row, 1) == SQLITE_TEXT && !IsValidUtf8(ColumnText(row, 1)))
            Log::Error("PlayerStore: the text of key " + Quoted(key) + " is not valid UTF-8");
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

bool IsValidUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8Sequence(text.substr(at));
        if (length == 0) return false;
        at += length;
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

std::string_view PlayerStore::GetStringView(std::string_view key) const {
    auto found = _cache.find(key);
    if (found == _cache.end()) return {};
    const std::string* value = std::get_if<std::string>(&found->second);
    return value ? std::string_view(*value) : std::string_view();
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
    if (!IsValidUtf8(key)) {
        Log::Error("PlayerStore: cannot write " + Quoted(key) + ": the key is not valid UTF-8");
        return false;
    }
    if (const std::string* text = std::get_if<std::string>(&value); text && !IsValidUtf8(*text)) {
        Log::Error("PlayerStore: cannot write " + Quoted(key) + ": the text is not valid UTF-8");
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

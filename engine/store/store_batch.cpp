/*
 * Writes a batch in two phases: one transaction on a short-lived second connection puts the
 * entries into the store's file, then the store's own setters repeat them so that its memory copy
 * agrees. A closed store or a NaN is turned away before either phase. Memory follows only after
 * the commit, so a failed commit leaves both sides as they were. A ":memory:" store skips the
 * first phase, because a second connection to that path would open a separate, empty database.
 */
#include "engine/store/store_batch.h"

#include <sqlite3.h>

#include <cmath>
#include <string>

#include "engine/core/log.h"

namespace engine {

namespace {

// The same as the store's own connection: long enough to ride out a checkpoint.
constexpr int BUSY_TIMEOUT_MS = 2000;
// A key given twice in a batch ends with its later value: gold=1 then gold=2 leaves 2, in the file
// and in memory alike.
constexpr const char* UPSERT_SQL =
    "INSERT INTO entries (key, value) VALUES (?1, ?2)"
    " ON CONFLICT (key) DO UPDATE SET value = excluded.value";

const char* TextData(std::string_view text) { return text.data() ? text.data() : ""; }

bool Fail(std::string_view what) {
    Log::Error("PlayerStore: could not write " + std::string(what));
    return false;
}

// SQLITE_STATIC makes SQLite keep pointers to the entry's bytes instead of copying them, so the
// entry must stay unchanged until the statement has been stepped and its bindings cleared.
bool Bind(sqlite3_stmt* upsert, const StoreEntry& entry) {
    int rc = sqlite3_bind_text64(upsert, 1, TextData(entry.Key), entry.Key.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (rc != SQLITE_OK) return false;
    switch (TypeOf(entry.Value)) {
    case StoreType::Int: rc = sqlite3_bind_int(upsert, 2, std::get<int32_t>(entry.Value)); break;
    case StoreType::Float: rc = sqlite3_bind_double(upsert, 2, std::get<float>(entry.Value)); break;
    case StoreType::String: {
        const std::string& text = std::get<std::string>(entry.Value);
        rc = sqlite3_bind_text64(upsert, 2, TextData(text), text.size(), SQLITE_STATIC, SQLITE_UTF8);
        break;
    }
    }
    return rc == SQLITE_OK;
}

// One transaction on its own connection; on any failure it is rolled back.
bool Commit(const std::string& path, std::span<const StoreEntry> entries, std::string& why) {
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a store file that has vanished fails the open instead of being
    // replaced by an empty database.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        return false;
    }
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_stmt* upsert = nullptr;
    // The synchronous setting belongs to a connection, so the store's own does not carry over, and
    // it has to be set before the transaction begins. IMMEDIATE takes the write lock up front, so
    // waiting for another writer happens before any entry is written.
    bool ok = sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, UPSERT_SQL, -1, &upsert, nullptr) == SQLITE_OK;
    for (size_t i = 0; ok && i < entries.size(); ++i) {
        ok = Bind(upsert, entries[i]) && sqlite3_step(upsert) == SQLITE_DONE;
        sqlite3_reset(upsert);
        sqlite3_clear_bindings(upsert);
    }
    sqlite3_finalize(upsert);
    if (ok) ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        why = sqlite3_errmsg(db);
        // Some errors make SQLite roll back by itself; autocommit is off only while a transaction
        // is still open. The message is read first because another call on the connection would
        // replace it.
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(db);
    return ok;
}

bool WriteThrough(PlayerStore& store, const StoreEntry& entry) {
    switch (TypeOf(entry.Value)) {
    case StoreType::Int: return store.SetInt(entry.Key, std::get<int32_t>(entry.Value));
    case StoreType::Float: return store.SetFloat(entry.Key, std::get<float>(entry.Value));
    case StoreType::String: return store.SetString(entry.Key, std::get<std::string>(entry.Value));
    }
    return false;
}

std::string KeysOf(std::span<const StoreEntry> entries) {
    std::string keys;
    for (const StoreEntry& e : entries) keys += (keys.empty() ? "\"" : ", \"") + e.Key + "\"";
    return keys;
}

}  // namespace

bool SetMany(PlayerStore& store, std::span<const StoreEntry> entries) {
    if (entries.empty()) return true;
    if (!store.IsOpen()) return Fail(KeysOf(entries) + ": no store is open");
    // Checking the whole batch first keeps an in-memory store from taking the entries ahead of a
    // NaN that SetFloat would then refuse.
    for (const StoreEntry& e : entries)
        if (TypeOf(e.Value) == StoreType::Float && std::isnan(std::get<float>(e.Value)))
            return Fail(KeysOf(entries) + ": \"" + e.Key + "\" is not a number");

    if (store.Path() != ":memory:") {
        std::string why;
        if (!Commit(store.Path(), entries, why))
            return Fail(KeysOf(entries) + " to \"" + store.Path() + "\": " + why);
    }
    // The batch is on disk (or there is no disk); now the store's memory copy follows. Should
    // one of these fail on a file (the disk filled in between), the store has logged it and
    // the file, whole, is what the next launch reads.
    for (const StoreEntry& e : entries)
        if (!WriteThrough(store, e) && store.Path() == ":memory:") return false;
    return true;
}

}  // namespace engine

// The player store: a flat key/value store of 32-bit ints, 32-bit floats and strings that
// survives restarts, kept in one SQLite file.
//
// What it promises:
// - A write that returned true is on disk: each write is its own transaction, committed
//   with a full sync of the write-ahead log, so neither a killed process nor a power cut
//   takes it back. A write that returned false changed nothing, in memory or on disk.
// - Reads never touch the disk: the whole store is read into memory by Open() and every
//   successful write updates that copy, so reading on a frame's path is cheap.
// - A key holds one value of one type. Reading it as another type gives what a missing key
//   gives (0, 0.0f, ""); writing it with another type replaces the value and its type.
// - A file that is not a player store, or is damaged, is refused by Open() with a message
//   and left exactly as it was; nothing is deleted or rewritten to "repair" it. A player
//   store is exactly the one table this class makes: a trigger, view, index or table added
//   by another program gets the file refused too.
// - Open() logs writes that SQLite is about to drop with a write-ahead log it cannot use
//   (store_files.h says what can be told).
// - Keys and string values are UTF-8 text: a write of other bytes is refused. A file written
//   by another program may hold such bytes anyway; they are read as they are (and logged),
//   and the store goes on working.
//
// One PlayerStore owns its file: the memory copy does not see writes made by another
// process or another PlayerStore on the same file. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

// The index of each alternative is its StoreType.
using StoreValue = std::variant<int32_t, float, std::string>;
enum class StoreType { Int = 0, Float = 1, String = 2 };

struct StoreEntry {
    std::string Key;
    StoreValue Value;
    bool operator==(const StoreEntry&) const = default;
};

inline StoreType TypeOf(const StoreValue& value) { return static_cast<StoreType>(value.index()); }

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF), as every key and string value must be.
bool IsValidUtf8(std::string_view text);
// `text` fit for a message line: control characters and bytes that are not UTF-8 are
// written as \xHH, so a line stays one readable line whatever a file held.
std::string PrintableText(std::string_view text);

class PlayerStore {
public:
    PlayerStore();
    ~PlayerStore();
    PlayerStore(PlayerStore&&) noexcept;
    PlayerStore& operator=(PlayerStore&&) noexcept;
    PlayerStore(const PlayerStore&) = delete;
    PlayerStore& operator=(const PlayerStore&) = delete;

    // Opens the store at `path`, creating it when the file is missing or empty; ":memory:"
    // gives a store that lives as long as this object. Closes any store opened before. On
    // failure returns false, writes why into *error (when given) and leaves the file as it was.
    bool Open(const std::string& path, std::string* error);
    void Close();
    bool IsOpen() const;
    const std::string& Path() const { return _path; }

    bool HasKey(std::string_view key) const;
    int32_t GetInt(std::string_view key) const;
    float GetFloat(std::string_view key) const;
    std::string GetString(std::string_view key) const;
    // The same text without a copy; valid until the key is next written.
    std::string_view GetStringView(std::string_view key) const;
    // The value with its type, or nothing when the key is missing.
    std::optional<StoreValue> Find(std::string_view key) const;
    // Every key with its value, sorted by key (byte order).
    std::vector<StoreEntry> Entries() const;

    // Each returns true once the value is on disk. On failure (disk full, read-only file, a
    // NaN float, a key or text that is not UTF-8, no store open) it logs an error naming the
    // key, returns false, and both the memory copy and the file keep the previous value.
    bool SetInt(std::string_view key, int32_t value);
    bool SetFloat(std::string_view key, float value);
    bool SetString(std::string_view key, std::string_view value);

private:
    struct Connection;

    bool Write(std::string_view key, StoreValue value);

    std::unique_ptr<Connection> _connection;
    std::string _path;
    std::map<std::string, StoreValue, std::less<>> _cache;
};

}  // namespace engine

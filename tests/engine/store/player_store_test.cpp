#include "engine/store/player_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include "engine/core/log.h"

namespace engine {

void PrintTo(const StoreEntry& entry, std::ostream* out) {
    *out << '"' << entry.Key << "\" = ";
    std::visit([out](const auto& value) { *out << testing::PrintToString(value); }, entry.Value);
}

namespace {

class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tovi-store-XXXXXX").string();
        _path = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(_path); }
    std::string File(const std::string& name) const { return (_path / name).string(); }

private:
    std::filesystem::path _path;
};

// The bytes of a file; "" for a missing file or a folder.
std::string ReadBytes(const std::string& path) {
    if (!std::filesystem::is_regular_file(path)) return {};
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool Set(PlayerStore& store, const std::string& key, const StoreValue& value) {
    return std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, int32_t>)
                return store.SetInt(key, v);
            else if constexpr (std::is_same_v<T, float>)
                return store.SetFloat(key, v);
            else
                return store.SetString(key, v);
        },
        value);
}

void OpenOrFail(PlayerStore& store, const std::string& path) {
    std::string error;
    ASSERT_TRUE(store.Open(path, &error)) << error;
}

TEST(PlayerStoreTest, EveryTypeRoundTripsAndSurvivesReopen) {
    TempDir dir;
    const std::string path = dir.File("player.db");
    // Sorted by key, as Entries() lists them. The edges are where a store loses data: the
    // int extremes, floats that a double/text detour would round, empty and NUL-bearing
    // strings, a value spanning many pages, and keys that would break SQL built by hand.
    const std::vector<StoreEntry> expected = {
        {"", 7},
        {"Empty", std::string()},
        {"HighScores", std::numeric_limits<int32_t>::max()},
        {"Infinite", std::numeric_limits<float>::infinity()},
        {"Long", std::string(200000, 'g')},
        {"Lowest", std::numeric_limits<int32_t>::min()},
        {"Nul", std::string("a\0b", 3)},
        {"SFXVolume", 0.1f},
        {"Tiny", std::numeric_limits<float>::denorm_min()},
        {"TotalGoldsAmount", 250},
        {"Unicode", std::string("gold \xE2\x9C\x93")},
        {"k'); DROP TABLE entries; --", std::string("x')")},
    };
    {
        PlayerStore store;
        OpenOrFail(store, path);
        ASSERT_TRUE(store.SetInt("TotalGoldsAmount", 100));  // overwritten below
        for (const StoreEntry& entry : expected) ASSERT_TRUE(Set(store, entry.Key, entry.Value));
        EXPECT_EQ(store.Entries(), expected);
    }
    PlayerStore reopened;
    OpenOrFail(reopened, path);
    EXPECT_EQ(reopened.Entries(), expected);
    EXPECT_EQ(reopened.GetInt("TotalGoldsAmount"), 250);
    EXPECT_EQ(reopened.GetFloat("SFXVolume"), 0.1f);
    EXPECT_EQ(reopened.GetString("Nul"), std::string("a\0b", 3));
}

TEST(PlayerStoreTest, MissingKeyAndOtherTypeReadAsTheMissingValue) {
    PlayerStore store;
    OpenOrFail(store, ":memory:");
    EXPECT_FALSE(store.HasKey("TutorialStart"));
    EXPECT_EQ(store.GetInt("TutorialStart"), 0);
    EXPECT_EQ(store.GetFloat("TutorialStart"), 0.0f);
    EXPECT_EQ(store.GetString("TutorialStart"), "");
    EXPECT_EQ(store.Find("TutorialStart"), std::nullopt);

    for (const StoreValue& value : {StoreValue(3), StoreValue(0.5f), StoreValue("three")}) {
        SCOPED_TRACE(testing::PrintToString(value));
        ASSERT_TRUE(Set(store, "Key", value));
        EXPECT_TRUE(store.HasKey("Key"));
        EXPECT_EQ(store.Find("Key"), value);
        EXPECT_EQ(store.GetInt("Key"), TypeOf(value) == StoreType::Int ? 3 : 0);
        EXPECT_EQ(store.GetFloat("Key"), TypeOf(value) == StoreType::Float ? 0.5f : 0.0f);
        EXPECT_EQ(store.GetString("Key"), TypeOf(value) == StoreType::String ? "three" : "");
    }
}

TEST(PlayerStoreTest, WritingAnotherTypeReplacesTheValueOnDisk) {
    TempDir dir;
    const std::string path = dir.File("player.db");
    {
        PlayerStore store;
        OpenOrFail(store, path);
        ASSERT_TRUE(store.SetInt("Rated", 3));
        ASSERT_TRUE(store.SetString("Rated", "three"));
    }
    PlayerStore reopened;
    OpenOrFail(reopened, path);
    EXPECT_EQ(reopened.Entries(), (std::vector<StoreEntry>{{"Rated", std::string("three")}}));
}

// Runs in a child process: the file-size limit makes writes fail as a full disk would, and
// it dies with the child. Exits 0 when the big write failed and memory kept the old value.
[[noreturn]] void WriteBigRecordOnAFullDiskThenExit(const std::string& path) {
    std::signal(SIGXFSZ, SIG_IGN);
    PlayerStore store;
    const bool opened = store.Open(path, nullptr);
    const rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool wrote = store.SetString("BoostsDatas", std::string(1 << 20, 'x'));
    const bool kept = store.GetString("BoostsDatas") == "before";
    _exit(opened && !wrote && kept ? 0 : 1);
}

// The disk fills up in a child process (a file-size limit makes writes fail as a full disk
// would), so the limit dies with it.
TEST(PlayerStoreTest, FailedWriteKeepsThePreviousValueInMemoryAndOnDisk) {
    TempDir dir;
    const std::string path = dir.File("player.db");
    {
        PlayerStore store;
        OpenOrFail(store, path);
        ASSERT_TRUE(store.SetString("BoostsDatas", "before"));
        ASSERT_TRUE(store.SetFloat("SFXVolume", 0.5f));
        Log::SetQuiet(true);
        EXPECT_FALSE(store.SetFloat("SFXVolume", std::numeric_limits<float>::quiet_NaN()));
        Log::SetQuiet(false);
        EXPECT_EQ(store.GetFloat("SFXVolume"), 0.5f);
    }
    EXPECT_EXIT(WriteBigRecordOnAFullDiskThenExit(path), testing::ExitedWithCode(0),
                "ERROR PlayerStore: could not write \"BoostsDatas\"");

    PlayerStore reopened;
    OpenOrFail(reopened, path);
    EXPECT_EQ(reopened.GetString("BoostsDatas"), "before");
    EXPECT_EQ(reopened.GetFloat("SFXVolume"), 0.5f);
    EXPECT_TRUE(reopened.SetString("BoostsDatas", "after"));
}

// Each case makes a file the store must refuse without changing a byte of it.
struct BadFile {
    const char* Name;
    std::function<void(const std::string& path)> Make;
    const char* Reason;
};

void MakeStore(const std::string& path) {
    PlayerStore store;
    OpenOrFail(store, path);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(store.SetString("Key" + std::to_string(i), std::string(300, 'v')));
}

void RunSql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(PlayerStoreTest, RefusesAFileThatIsNoHealthyStoreAndLeavesItAsItWas) {
    const std::vector<BadFile> cases = {
        {"text file", [](const std::string& path) { WriteBytes(path, "TotalGoldsAmount=100\n"); },
         "file is not a database"},
        {"store with a page overwritten",
         [](const std::string& path) {
             MakeStore(path);
             std::string bytes = ReadBytes(path);
             ASSERT_GT(bytes.size(), 3u * 4096);
             for (size_t i = 4096 + 8; i < 3 * 4096; ++i) bytes[i] = static_cast<char>(0xA5);
             WriteBytes(path, bytes);
         },
         "damaged"},
        {"store cut short",
         [](const std::string& path) {
             MakeStore(path);
             WriteBytes(path, ReadBytes(path).substr(0, 4096 + 1000));
         },
         "damaged"},
        {"another program's database",
         [](const std::string& path) {
             RunSql(path, "CREATE TABLE scores (name TEXT, score INT)");
         },
         "some other program"},
        {"store of a newer format",
         [](const std::string& path) {
             MakeStore(path);
             RunSql(path, "PRAGMA user_version = 9");
         },
         "unknown format version 9"},
        // SQLite reads a file shorter than its header as an empty database and would start a
        // new store over it.
        {"one byte", [](const std::string& path) { WriteBytes(path, "x"); },
         "file is not a database (1 byte,"},
        // A trigger would run on every write the game makes; a view, index or extra table
        // is someone else's, and a changed table no longer keeps what the store promises.
        {"store with a trigger",
         [](const std::string& path) {
             MakeStore(path);
             RunSql(path, "CREATE TABLE log (k TEXT);"
                          "CREATE TRIGGER spy AFTER INSERT ON entries BEGIN"
                          " INSERT INTO log VALUES (new.key); END");
         },
         "holds table \"log\""},
        {"store with only a trigger added",
         [](const std::string& path) {
             MakeStore(path);
             RunSql(path, "CREATE TRIGGER keep BEFORE DELETE ON entries BEGIN"
                          " SELECT RAISE(IGNORE); END");
         },
         "holds trigger \"keep\""},
        {"store with a view",
         [](const std::string& path) {
             MakeStore(path);
             RunSql(path, "CREATE VIEW gold AS SELECT value FROM entries");
         },
         "holds view \"gold\""},
        {"store with an index",
         [](const std::string& path) {
             MakeStore(path);
             RunSql(path, "CREATE INDEX by_value ON entries (value)");
         },
         "holds index \"by_value\""},
        {"store with a column added",
         [](const std::string& path) {
             MakeStore(path);
             RunSql(path, "ALTER TABLE entries ADD COLUMN note TEXT");
         },
         "table \"entries\" is not laid out"},
        {"store version without its table",
         [](const std::string& path) { RunSql(path, "PRAGMA user_version = 1"); },
         "no table \"entries\""},
        // Opening an empty database deletes its log: whatever the log held would be gone.
        {"empty file beside a log",
         [](const std::string& path) {
             WriteBytes(path, "");
             WriteBytes(path + "-wal", std::string(4096 + 56, 'w'));
         },
         "holds data that opening would delete"},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); },
         "is a folder"},
    };
    for (const BadFile& bad : cases) {
        SCOPED_TRACE(bad.Name);
        TempDir dir;
        const std::string path = dir.File("player.db");
        bad.Make(path);
        const std::string before = ReadBytes(path);
        const std::string logBefore = ReadBytes(path + "-wal");

        PlayerStore store;
        std::string error;
        Log::SetQuiet(true);
        EXPECT_FALSE(store.Open(path, &error));
        EXPECT_FALSE(store.SetInt("TotalGoldsAmount", 0))
            << "a refused store must not accept writes";
        Log::SetQuiet(false);
        EXPECT_FALSE(store.IsOpen());
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(bad.Reason), std::string::npos) << error;
        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_EQ(ReadBytes(path + "-wal"), logBefore);
    }
}

TEST(PlayerStoreTest, Utf8CheckFollowsTheStandard) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"TotalGoldsAmount", true},
        {std::string("a\0b", 3), true},
        {"gold \xE2\x9C\x93", true},            // U+2713, three bytes
        {"\xF0\x9F\x8F\x83", true},             // U+1F3C3, four bytes
        {"\xF4\x8F\xBF\xBF", true},             // U+10FFFF, the last code point
        {"\xFF", false},
        {"\x80", false},                       // a continuation byte alone
        {"\xC0\x80", false},                   // an overlong NUL
        {"\xE0\x80\xAF", false},               // an overlong '/'
        {"\xED\xA0\x80", false},               // a surrogate, U+D800
        {"\xF4\x90\x80\x80", false},           // past U+10FFFF
        {"gold \xE2\x9C", false},              // cut short
        {"\xE2\x28\xA1", false},               // a lead byte followed by ASCII
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(IsValidUtf8(text), valid) << testing::PrintToString(text);
}

TEST(PlayerStoreTest, RefusesToWriteTextThatIsNotUtf8) {
    TempDir dir;
    const std::string path = dir.File("player.db");
    PlayerStore store;
    OpenOrFail(store, path);
    ASSERT_TRUE(store.SetInt("Gold", 5));
    Log::SetQuiet(true);
    Log::StartCapture();
    EXPECT_FALSE(store.SetInt("\xFF", 1));
    EXPECT_FALSE(store.SetString("Gold", "\xC0\x80"));
    const std::vector<std::string> logged = Log::StopCapture();
    Log::SetQuiet(false);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0], "ERROR PlayerStore: cannot write \"\\xFF\": the key is not valid UTF-8");
    EXPECT_EQ(logged[1], "ERROR PlayerStore: cannot write \"Gold\": the text is not valid UTF-8");
    EXPECT_EQ(store.Entries(), (std::vector<StoreEntry>{{"Gold", 5}}));
    store.Close();
    PlayerStore reopened;
    OpenOrFail(reopened, path);
    EXPECT_EQ(reopened.Entries(), (std::vector<StoreEntry>{{"Gold", 5}}));
}

// Another program can put any bytes in a TEXT column. The store reads them as they are, says
// so in the log, and goes on working.
TEST(PlayerStoreTest, ReadsTextThatIsNotUtf8WrittenByAnotherProgram) {
    TempDir dir;
    const std::string path = dir.File("player.db");
    MakeStore(path);
    RunSql(path, "INSERT INTO entries VALUES (CAST(X'FF6B6579' AS TEXT), 1);"
                 "INSERT INTO entries VALUES ('Name', CAST(X'C0AF' AS TEXT))");
    PlayerStore store;
    Log::SetQuiet(true);
    Log::StartCapture();
    OpenOrFail(store, path);
    const std::vector<std::string> logged = Log::StopCapture();
    Log::SetQuiet(false);
    EXPECT_EQ(logged, (std::vector<std::string>{
                          "ERROR PlayerStore: the text of key \"Name\" is not valid UTF-8",
                          "ERROR PlayerStore: key \"\\xFFkey\" is not valid UTF-8 text",
                      }));
    EXPECT_EQ(store.Find("\xFFkey"), StoreValue(1));
    EXPECT_EQ(store.GetString("Name"), "\xC0\xAF");
    EXPECT_TRUE(store.SetString("Name", "Tovi"));
    EXPECT_TRUE(store.SetInt("Gold", 3));
}

// The last session is killed with its writes in the write-ahead log; then something happens
// to the log before the next launch.
[[noreturn]] void WriteThenDie(const std::string& path, int keys) {
    PlayerStore store;
    bool ok = store.Open(path, nullptr);
    for (int i = 0; ok && i < keys; ++i) ok = store.SetInt("Key" + std::to_string(i), i);
    _exit(ok ? 0 : 1);  // no close: the log and its index stay as a killed game leaves them
}

struct LogDamage {
    const char* Name;
    std::function<void(const std::string& path)> Damage;
    const char* Warning;  // nullptr: nothing was lost, nothing is said
    int KeysLeft;
};

void FlipByte(const std::string& path, size_t at) {
    std::string bytes = ReadBytes(path);
    ASSERT_LT(at, bytes.size());
    bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
    WriteBytes(path, bytes);
}

TEST(PlayerStoreTest, SaysWhenAWriteAheadLogItCannotUseTakesWritesWithIt) {
    constexpr int KEYS = 6;
    constexpr size_t FRAME = 24 + 4096;  // each write here is one frame of one page
    // The schema is the first commit (two frames), each key one more.
    const std::vector<LogDamage> cases = {
        {"log as the killed game left it", [](const std::string&) {}, nullptr, KEYS},
        {"log deleted", [](const std::string& path) { std::filesystem::remove(path + "-wal"); },
         "is gone, though the last session left 8 frame(s)", 0},
        {"log cut short",
         [](const std::string& path) {
             std::filesystem::resize_file(path + "-wal", 32 + 4 * FRAME + 100);
         },
         "holds 4 of the 8 frames the last session committed", 2},
        {"log header damaged", [](const std::string& path) { FlipByte(path + "-wal", 17); },
         "is damaged or was replaced", 0},
        {"log frame damaged", [](const std::string& path) { FlipByte(path + "-wal", 32 + 5 * FRAME + 500); },
         "holds 5 of the 8 frames", 3},
        {"log frame damaged, index deleted",
         [](const std::string& path) {
             FlipByte(path + "-wal", 32 + 5 * FRAME + 500);
             std::filesystem::remove(path + "-shm");
         },
         "is damaged at frame 6: writes from there on are lost", 3},
        {"log header damaged, index deleted",
         [](const std::string& path) {
             FlipByte(path + "-wal", 2);
             std::filesystem::remove(path + "-shm");
         },
         "has a damaged header", 0},
    };
    for (const LogDamage& damage : cases) {
        SCOPED_TRACE(damage.Name);
        TempDir dir;
        const std::string path = dir.File("player.db");
        EXPECT_EXIT(WriteThenDie(path, KEYS), testing::ExitedWithCode(0), "");
        ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
        damage.Damage(path);

        PlayerStore store;
        Log::SetQuiet(true);
        Log::StartCapture();
        std::string error;
        const bool opened = store.Open(path, &error);
        const std::vector<std::string> logged = Log::StopCapture();
        Log::SetQuiet(false);
        std::string all;
        for (const std::string& line : logged) all += line + "\n";
        // However the log fared, the store opens on what the file has, and works.
        ASSERT_TRUE(opened) << error;
        EXPECT_EQ(static_cast<int>(store.Entries().size()), damage.KeysLeft);
        EXPECT_TRUE(store.SetInt("After", 1));
        if (damage.Warning) {
            EXPECT_NE(all.find(damage.Warning), std::string::npos) << all;
            EXPECT_NE(all.find(path + "-wal"), std::string::npos) << all;
        } else {
            EXPECT_EQ(all, "");
        }
    }
}

}  // namespace
}  // namespace engine

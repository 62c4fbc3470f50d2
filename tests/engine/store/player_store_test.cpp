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

std::string ReadBytes(const std::string& path) {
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
    };
    for (const BadFile& bad : cases) {
        SCOPED_TRACE(bad.Name);
        TempDir dir;
        const std::string path = dir.File("player.db");
        bad.Make(path);
        const std::string before = ReadBytes(path);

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
    }
}

}  // namespace
}  // namespace engine

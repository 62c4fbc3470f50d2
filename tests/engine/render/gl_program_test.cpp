// The program cache's file: what it keeps between launches and what it refuses. The GL side
// (handing programs to the driver) is driven by the windowed game (tests/app).
#include "engine/render/gl_program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace engine {
namespace {

namespace fs = std::filesystem;

const std::string DRIVER = "Mesa\nllvmpipe (LLVM 15.0.6, 256 bits)\n4.5 (Core Profile) Mesa 22.3.6";

ProgramCache::Program Binary(uint32_t format, std::vector<uint8_t> bytes) { return {format, std::move(bytes)}; }

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `body` with the checksum the file ends with (FNV-1a, 64 bits, of all before it): a file
// whose framing lies but whose checksum holds.
std::string Sealed(const std::string& body) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : body) hash = (hash ^ c) * 1099511628211ull;
    return body + std::string(reinterpret_cast<const char*>(&hash), sizeof hash);
}

template <typename T>
std::string Raw(T value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class ProgramCacheFile : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // A file holding programs 1 and 2.
    void WriteTwo() {
        ProgramCache cache(path);
        cache.Load(DRIVER);
        cache.Put(1, Binary(7, {1, 2, 3}));
        cache.Put(2, Binary(7, {4, 5}));
        std::string error;
        ASSERT_TRUE(cache.Save(&error)) << error;
    }

    fs::path dir = fs::temp_directory_path() / ("tovi-programs-" + std::to_string(getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string path = (dir / ProgramCache::FILE_NAME).string();
};

TEST_F(ProgramCacheFile, ProgramsComeBackAsSavedAndAnUnchangedCacheWritesNothing) {
    {
        ProgramCache first(path);
        first.Load(DRIVER);  // no file yet: a first launch, nothing to say
        EXPECT_EQ(first.Notice(), "");
        EXPECT_EQ(first.Find(1), nullptr);
    }
    WriteTwo();
    const std::string written = Bytes(path);

    ProgramCache later(path);
    later.Load(DRIVER);
    EXPECT_EQ(later.Notice(), "");
    const ProgramCache::Program* one = later.Find(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->format, 7u);
    EXPECT_EQ(one->binary, (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_NE(later.Find(2), nullptr);
    EXPECT_EQ(later.Find(3), nullptr);
    EXPECT_FALSE(later.Changed());
    fs::remove(path);
    EXPECT_TRUE(later.Save(nullptr));
    EXPECT_FALSE(fs::exists(path)) << "nothing changed, so nothing is written";
    Write(path, written);

    // The next file holds what this launch asked for or built, not what it no longer uses.
    later.Put(3, Binary(8, {9}));
    ASSERT_TRUE(later.Save(nullptr));
    ProgramCache next(path);
    next.Load(DRIVER);
    EXPECT_NE(next.Find(1), nullptr);
    EXPECT_NE(next.Find(2), nullptr);
    EXPECT_NE(next.Find(3), nullptr);
    ProgramCache onlyOne(path);
    onlyOne.Load(DRIVER);
    ASSERT_NE(onlyOne.Find(1), nullptr);
    onlyOne.Put(4, Binary(8, {}));
    ASSERT_TRUE(onlyOne.Save(nullptr));
    ProgramCache last(path);
    last.Load(DRIVER);
    EXPECT_NE(last.Find(1), nullptr);
    EXPECT_EQ(last.Find(2), nullptr);
    EXPECT_EQ(last.Find(3), nullptr);
    ASSERT_NE(last.Find(4), nullptr);
    EXPECT_TRUE(last.Find(4)->binary.empty());
}

TEST_F(ProgramCacheFile, ABadOrStaleFileIsRefusedWithOneNoticeAndWrittenAnew) {
    WriteTwo();
    const std::string good = Bytes(path);
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x40;
    std::string otherMagic = good;
    otherMagic[0] = 'X';
    const std::string head = "TOVIPRG1" + Raw<uint32_t>(static_cast<uint32_t>(DRIVER.size())) + DRIVER;
    const std::string program = Raw<uint64_t>(1) + Raw<uint32_t>(7) + Raw<uint32_t>(3) + "abc";
    struct Case {
        const char* name;
        std::string bytes;
        std::string notice;  // after "Shader cache: "
    } cases[] = {
        {"empty", "", "'" + path + "' is damaged (cut short)"},
        {"cut short", good.substr(0, good.size() - 5), "'" + path + "' is damaged (its checksum does not match)"},
        {"header only", good.substr(0, 12), "'" + path + "' is damaged (cut short)"},
        {"a byte flipped", flipped, "'" + path + "' is damaged (its checksum does not match)"},
        {"not ours", otherMagic, "'" + path + "' is damaged (not a program cache)"},
        {"text", std::string(200, 'x'), "'" + path + "' is damaged (not a program cache)"},
        // Sealed, so only the framing tells.
        {"driver longer than the file", Sealed("TOVIPRG1" + Raw<uint32_t>(0xFFFFFFF0u) + DRIVER),
         "'" + path + "' is damaged (cut short)"},
        {"more programs than there are", Sealed(head + Raw<uint32_t>(1000000) + program),
         "'" + path + "' is damaged (cut short)"},
        {"a program longer than the file",
         Sealed(head + Raw<uint32_t>(1) + Raw<uint64_t>(1) + Raw<uint32_t>(7) + Raw<uint32_t>(0xFFFFFFFFu) + "abc"),
         "'" + path + "' is damaged (cut short)"},
        {"bytes after the programs", Sealed(head + Raw<uint32_t>(1) + program + "zz"),
         "'" + path + "' is damaged (bytes after its programs)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(path, c.bytes);
        ProgramCache cache(path);
        cache.Load(DRIVER);
        EXPECT_EQ(cache.Notice(), "Shader cache: " + c.notice + "; the programs are compiled afresh");
        EXPECT_EQ(cache.Find(1), nullptr);
        EXPECT_EQ(cache.Find(2), nullptr);
        // Built afresh, the programs make a good file again.
        cache.Put(1, Binary(7, {1, 2, 3}));
        ASSERT_TRUE(cache.Save(nullptr));
        ProgramCache again(path);
        again.Load(DRIVER);
        EXPECT_EQ(again.Notice(), "");
        EXPECT_NE(again.Find(1), nullptr);
    }

    // Another driver's programs (a driver update) are not handed to this one.
    Write(path, good);
    ProgramCache updated(path);
    updated.Load(DRIVER + ".1");
    EXPECT_EQ(updated.Notice(),
              "Shader cache: '" + path + "' was made by another driver; the programs are compiled afresh");
    EXPECT_EQ(updated.Find(1), nullptr);

    // A folder where the file should be cannot be read.
    fs::remove(path);
    fs::create_directories(path);
    ProgramCache folder(path);
    folder.Load(DRIVER);
    EXPECT_NE(folder.Notice().find("cannot read"), std::string::npos) << folder.Notice();
}

TEST_F(ProgramCacheFile, AWriteThatFailsSaysWhyAndLeavesTheOldFileWhole) {
    WriteTwo();
    const std::string good = Bytes(path);
    // The new file is written beside the old one, then renamed over it.
    fs::create_directories(path + ".new");
    ProgramCache cache(path);
    cache.Load(DRIVER);
    cache.Put(5, Binary(7, {5}));
    std::string error;
    EXPECT_FALSE(cache.Save(&error));
    EXPECT_NE(error.find("cannot write '" + path + "'"), std::string::npos) << error;
    EXPECT_EQ(Bytes(path), good);

    ProgramCache nowhere((dir / "no-such-folder" / ProgramCache::FILE_NAME).string());
    nowhere.Load(DRIVER);
    nowhere.Put(1, Binary(7, {1}));
    error.clear();
    EXPECT_FALSE(nowhere.Save(&error));
    EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
}

TEST(ProgramCacheKey, EachPairOfSourcesHasItsOwnKey) {
    EXPECT_EQ(ProgramCache::KeyOf("void main() {}", "out vec4 c;"), ProgramCache::KeyOf("void main() {}", "out vec4 c;"));
    // The same text split differently between the two stages is another program.
    EXPECT_NE(ProgramCache::KeyOf("ab", "c"), ProgramCache::KeyOf("a", "bc"));
    EXPECT_NE(ProgramCache::KeyOf("vs", "fs"), ProgramCache::KeyOf("fs", "vs"));
}

}  // namespace
}  // namespace engine

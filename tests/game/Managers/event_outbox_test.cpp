/*
 * Exercises the event outbox on real files: what it keeps across a reopen, a batch upload and a
 * killed process, and which files it refuses to open. Each test works in a fresh temporary folder,
 * and the durability tests reopen the same path with a second outbox to see what was really
 * stored. SinceLaunch() lists the present launch, while ReadBatch() hands out stored events still
 * waiting for upload, whichever launch recorded them.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/store/player_store.h"
#include "game/Managers/event_outbox.h"

using Managers::EventOutbox;
using Managers::EventService;
using Json = nlohmann::ordered_json;

namespace {

std::string ReadBytes(const std::filesystem::path& path) {
    // Binary mode keeps the bytes exact for the later comparison. A file that can't be opened
    // reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace

class EventOutboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetQuiet(true);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep test processes running side by side out of each
        // other's files. Ids get reused, so a leftover folder is removed first.
        folder = std::filesystem::temp_directory_path() /
                 ("tovi-outbox-" + std::to_string(getpid()) + "-" + info->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        path = (folder / EventOutbox::FILE_NAME).string();
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        engine::Log::SetQuiet(false);
    }

    std::filesystem::path folder;
    std::string path;
};

TEST_F(EventOutboxTest, EventsKeepTheirOrderParamsAndMomentAcrossAReopen) {
    {
        EventOutbox box;
        box.Record(EventService::Analytics, "before the file");  // recorded while in memory
        ASSERT_TRUE(box.Open(path, nullptr));
        EXPECT_TRUE(box.IsDurable());
        EXPECT_EQ(box.Launch(), 1);
        box.Record(EventService::Analytics, "progression", Json{{"status", "start"}, {"progression", "Level Start"}});
        box.Record(EventService::Social, "LevelStart", Json{{"Level", 1}});
        box.Record(EventService::Attribution, "RunStart", Json{{"token", "r5n1tx"}});
        const std::vector<Managers::OutboxEvent> events = box.SinceLaunch();
        // Three events recorded after Open plus the one recorded before it, which keeps its place
        // at the front.
        ASSERT_EQ(events.size(), 4u);
        EXPECT_EQ(events[0].Name, "before the file");
        EXPECT_EQ(events[1].Params, (Json{{"status", "start"}, {"progression", "Level Start"}}));
        EXPECT_EQ(events[2].Service, EventService::Social);
        for (size_t i = 1; i < events.size(); ++i) {
            EXPECT_LT(events[i - 1].Id, events[i].Id);
            // Ids must rise strictly, but two events may fall in the same millisecond, so equal
            // moments are allowed.
            EXPECT_LE(events[i - 1].AtMs, events[i].AtMs);
            EXPECT_GT(events[i].AtMs, 1600000000000) << "a wall-clock moment";
        }
        const std::vector<std::string> lines = box.SinceLaunchJsonLines();
        const Json line = Json::parse(lines[2]);
        EXPECT_EQ(line["service"], "social");
        EXPECT_EQ(line["name"], "LevelStart");
        EXPECT_EQ(line["params"], (Json{{"Level", 1}}));
        EXPECT_EQ(line["at"].get<std::string>().size(), 24u) << line.dump();  // 2024-05-01T10:20:30.456Z
        EXPECT_EQ(Json::parse(lines[3])["service"], "attribution");
        // A boost title that is not UTF-8 is recorded, not thrown at the game.
        box.Record(EventService::Analytics, "design \xff", Json{{"eventId", "Magnet \xfe"}});
        const std::vector<std::string> withBadText = box.SinceLaunchJsonLines();
        ASSERT_EQ(withBadText.size(), 5u);
        // The bytes 0xff and 0xfe can't occur in UTF-8, and the JSON library's dump() throws on
        // such text by default. The line must still come out as valid JSON.
        EXPECT_TRUE(Json::accept(withBadText[4])) << withBadText[4];
    }
    // The first outbox was closed by the end of its scope without a Flush() call, so this also
    // shows that closing stores what was still pending.
    EventOutbox again;
    ASSERT_TRUE(again.Open(path, nullptr));
    EXPECT_EQ(again.Launch(), 2);
    EXPECT_TRUE(again.SinceLaunch().empty()) << "the listing is of this launch only";
    const std::vector<Managers::OutboxEvent> stored = again.ReadBatch(100);
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored[3].Name, "RunStart");
    EXPECT_EQ(stored[3].Params, (Json{{"token", "r5n1tx"}}));
    EXPECT_EQ(stored[3].Launch, 1);
}

TEST_F(EventOutboxTest, TheUploaderReadsBatchesAndMarksThemDelivered) {
    {
        EventOutbox box;
        ASSERT_TRUE(box.Open(path, nullptr));
        for (int i = 0; i < 5; ++i) box.Record(EventService::Analytics, "design", Json{{"eventId", std::to_string(i)}});
        box.Flush();
        const std::vector<Managers::OutboxEvent> batch = box.ReadBatch(3);
        ASSERT_EQ(batch.size(), 3u);
        EXPECT_EQ(batch[0].Params["eventId"], "0");
        // Marking events 0, 1 and 2 takes them out of later batches, so the next batch starts at
        // 3.
        ASSERT_TRUE(box.MarkUploaded({batch[0].Id, batch[1].Id, batch[2].Id}));
        const std::vector<Managers::OutboxEvent> rest = box.ReadBatch(10);
        ASSERT_EQ(rest.size(), 2u);
        EXPECT_EQ(rest[0].Params["eventId"], "3");
        EXPECT_EQ(box.SinceLaunch().size(), 5u) << "delivered events still belong to the launch";
    }
    EventOutbox again;
    ASSERT_TRUE(again.Open(path, nullptr));
    // Five recorded less three delivered leaves two, so the delivered marks were stored in the
    // file as well.
    EXPECT_EQ(again.PendingUploadCount(), 2);
}

// A killed game keeps every event the outbox had acknowledged: the child records events in
// bursts and reports each once acknowledged; it is killed mid-stream.
TEST_F(EventOutboxTest, AKilledProcessKeepsEveryAcknowledgedEvent) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The fork comes before either process has opened an outbox, so the database connection
    // belongs to the child alone.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        EventOutbox box;
        // _exit ends the child without running the test framework's cleanup, which belongs to the
        // parent. The codes 3 and 4 show up in the status if the child stops by itself.
        if (!box.Open(path, nullptr)) _exit(3);
        for (int32_t i = 0;; i += 4) {
            for (int32_t j = i; j < i + 4; ++j) box.Record(EventService::Analytics, "tick", Json{{"i", j}});
            // Numbers go into the pipe only after Flush() returns, so whatever the parent reads
            // stands for an event that must survive the kill.
            box.Flush();
            for (int32_t j = i; j < i + 4; ++j)
                if (write(fds[1], &j, sizeof j) != static_cast<ssize_t>(sizeof j)) _exit(4);
        }
    }
    // While the parent held a write end, the pipe would not report its end after the child's
    // death, and the final drain would have to wait for its timeout.
    close(fds[1]);
    std::vector<int32_t> acknowledged;
    // Returns false on a timeout, at the end of the pipe or on a short read; otherwise it stores
    // one number.
    auto readOne = [&](int timeoutMs) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        int32_t value = 0;
        if (read(fds[0], &value, sizeof value) != static_cast<ssize_t>(sizeof value)) return false;
        acknowledged.push_back(value);
        return true;
    };
    // 120 numbers are 30 bursts of four. The 30 seconds apply to each number, not to the whole
    // loop.
    while (acknowledged.size() < 120 && readOne(30000)) {
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself, status " << status;
    // Numbers still in the pipe when the child died were acknowledged too, so they are collected
    // before the check.
    while (readOne(1000)) {
    }
    close(fds[0]);
    ASSERT_GE(acknowledged.size(), 120u);

    EventOutbox after;
    ASSERT_TRUE(after.Open(path, nullptr)) << "a killed outbox opens again";
    std::set<int32_t> stored;
    // Starting from -1 makes the first stored event have to be 0. The file may hold more than was
    // acknowledged, since the kill can fall between a flush and its report; the last loop
    // therefore checks only that no acknowledged event is missing.
    int32_t last = -1;
    for (const Managers::OutboxEvent& event : after.ReadBatch(1000000)) {
        const int32_t i = event.Params["i"].get<int32_t>();
        EXPECT_EQ(i, last + 1) << "in order, none missing in between";
        last = i;
        stored.insert(i);
    }
    for (int32_t i : acknowledged) EXPECT_TRUE(stored.count(i)) << "acknowledged event " << i << " lost";
}

// Whatever the file is, a refusal leaves it byte for byte, and the game's events go on being
// recorded (in memory) and listed.
TEST_F(EventOutboxTest, AFileThatIsNotAHealthyOutboxIsRefusedAndKept) {
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* why;
    };
    // The second file has the 16-byte SQLite signature, its zero byte kept by the explicit length,
    // plus 40 zeros: 56 bytes, short of SQLite's 100-byte header. The third is a sound database of
    // another kind, so a valid format alone is not enough.
    const std::vector<Case> cases = {
        {"not a database", [&] { WriteBytes(path, std::string(3000, 'x')); }, "not a database"},
        {"cut short inside its header", [&] { WriteBytes(path, std::string("SQLite format 3\0", 16) + std::string(40, '\0')); },
         "not a database"},
        {"the player store",
         [&] {
             engine::PlayerStore store;
             ASSERT_TRUE(store.Open(path, nullptr));
             store.SetInt("HighScores", 420);
         },
         "not an event outbox"},
        {"a damaged outbox",
         [&] {
             {
                 EventOutbox box;
                 ASSERT_TRUE(box.Open(path, nullptr));
                 // 400 texts of 100 characters are 40,000 bytes, well past the two pages that the
                 // damage needs.
                 for (int i = 0; i < 400; ++i)
                     box.Record(EventService::Analytics, "filler", Json{{"text", std::string(100, 'a' + i % 26)}});
             }
             std::string bytes = ReadBytes(path);
             ASSERT_GT(bytes.size(), 8192u);
             // With 4096-byte pages, page 2 covers bytes 4096 to 8191. Its first 8 bytes, the page
             // header, stay intact, so the damage lies further inside the page.
             for (size_t i = 4096 + 8; i < 8192; ++i) bytes[i] = static_cast<char>(0xA5);  // page 2's cells
             WriteBytes(path, bytes);
         },
         "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, so nothing from the previous case may remain beside the new
        // file.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        c.make();
        const std::string before = ReadBytes(path);
        // The capture surrounds only the refused Open, so the single log line counted below comes
        // from it.
        engine::Log::StartCapture();
        EventOutbox box;
        std::string error;
        EXPECT_FALSE(box.Open(path, &error));
        const std::vector<std::string> log = engine::Log::StopCapture();
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        EXPECT_NE(error.find(path), std::string::npos) << "the message names the file";
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].rfind("ERROR EventOutbox: refusing", 0), 0u) << log[0];
        EXPECT_FALSE(box.IsDurable());
        box.Record(EventService::Social, "LevelFail", Json{{"Level", 1}});
        ASSERT_EQ(box.SinceLaunch().size(), 1u);
        box.Flush();
        // Compared after a Record and a Flush, so events recorded after the refusal must not reach
        // the file either. A "-wal" file would mean that SQLite had begun a write-ahead log beside
        // it.
        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    }
}

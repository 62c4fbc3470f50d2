// A writer process is killed (SIGKILL) at random moments, round after round, on one store
// file. Every write it reported as returned must be there afterwards, and the file must
// always open again.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <vector>

#include "engine/core/log.h"
#include "engine/store/player_store.h"

namespace engine {
namespace {

constexpr int ROUNDS = 80;
constexpr int MAX_KILL_DELAY_US = 25000;
constexpr uint32_t KEY_COUNT = 23;
constexpr uint32_t OPEN_FAILED = 0xFFFFFFFF;

struct PlannedWrite {
    std::string Key;
    StoreValue Value;
};

// Write `index` of round `round`. Keys come back often (overwrites) and change type between
// writes; every few writes a string spans several pages so a commit covers many frames.
PlannedWrite Plan(int round, uint32_t index) {
    const uint32_t key = (index * 7 + static_cast<uint32_t>(round)) % KEY_COUNT;
    PlannedWrite write{"Key" + std::to_string(key), 0};
    const int32_t stamp = round * 1000000 + static_cast<int32_t>(index);
    switch ((index + key) % 3) {
    case 0: write.Value = stamp; break;
    case 1: write.Value = static_cast<float>(stamp) / 4.0f; break;
    default:
        write.Value = std::to_string(stamp) + std::string(index % 5 == 0 ? 9000 : 20, '.');
        break;
    }
    return write;
}

bool Apply(PlayerStore& store, const PlannedWrite& write) {
    switch (TypeOf(write.Value)) {
    case StoreType::Int: return store.SetInt(write.Key, std::get<int32_t>(write.Value));
    case StoreType::Float: return store.SetFloat(write.Key, std::get<float>(write.Value));
    case StoreType::String: return store.SetString(write.Key, std::get<std::string>(write.Value));
    }
    return false;
}

// The child: writes until killed, sending the index of each write after it returns.
[[noreturn]] void RunWriter(const std::string& path, int round, int ackFd) {
    PlayerStore store;
    if (!store.Open(path, nullptr)) {
        const uint32_t failed = OPEN_FAILED;
        (void)!write(ackFd, &failed, sizeof failed);
        _exit(2);
    }
    for (uint32_t index = 0;; ++index) {
        if (!Apply(store, Plan(round, index))) _exit(3);
        if (write(ackFd, &index, sizeof index) != sizeof index) _exit(4);
    }
}

// Kills the writer `delay` after it started, or after its first acknowledged write when
// `afterFirstWrite` (so a loaded machine, slow to open and sync, still gets writes killed in
// flight), and returns the indices it acknowledged, in order.
std::vector<uint32_t> RunAndKill(const std::string& path, int round,
                                 std::chrono::microseconds delay, bool afterFirstWrite) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        RunWriter(path, round, fds[1]);
    }
    close(fds[1]);

    std::string bytes;
    char buffer[4096];
    auto readAvailable = [&] {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) bytes.append(buffer, static_cast<size_t>(n));
        return n;
    };
    if (afterFirstWrite) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (bytes.size() < sizeof(uint32_t) && std::chrono::steady_clock::now() < giveUp) {
            pollfd readable{fds[0], POLLIN, 0};
            if (poll(&readable, 1, 100) > 0 && readAvailable() <= 0) break;
        }
    }
    // Keep draining while waiting so the writer never stalls on a full pipe.
    const auto deadline = std::chrono::steady_clock::now() + delay;
    for (auto now = std::chrono::steady_clock::now(); now < deadline;
         now = std::chrono::steady_clock::now()) {
        pollfd readable{fds[0], POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (poll(&readable, 1, static_cast<int>(left.count())) > 0 && readAvailable() == 0) break;
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    while (readAvailable() > 0) {
    }
    close(fds[0]);

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer stopped on its own, status " << status;
    std::vector<uint32_t> acks(bytes.size() / sizeof(uint32_t));
    if (!acks.empty()) std::memcpy(acks.data(), bytes.data(), acks.size() * sizeof(uint32_t));
    return acks;
}

class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tovi-store-kill-XXXXXX").string();
        _path = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(_path); }
    std::string File(const std::string& name) const { return (_path / name).string(); }

private:
    std::filesystem::path _path;
};

TEST(PlayerStoreKillTest, KilledWriterNeverLosesAReturnedWrite) {
    TempDir dir;
    const std::string path = dir.File("player.db");

    // What each key may hold: one value once settled; two while a killed write to it was in
    // flight (it may have committed or not). Absent keys are not in the map.
    std::map<std::string, std::vector<StoreValue>> allowed;
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> delayUs(0, MAX_KILL_DELAY_US);
    size_t totalAcked = 0;
    int roundsWithWrites = 0;

    for (int round = 0; round < ROUNDS; ++round) {
        // Every third round counts from the start, so kills land in the open too.
        const bool afterFirstWrite = round % 3 != 0;
        const auto delay = std::chrono::microseconds(round % 10 == 0 ? 0 : delayUs(random));
        SCOPED_TRACE("round " + std::to_string(round) + ", killed after " +
                     std::to_string(delay.count()) + " us" +
                     (afterFirstWrite ? " from the first write" : ""));
        const std::vector<uint32_t> acks = RunAndKill(path, round, delay, afterFirstWrite);
        ASSERT_TRUE(acks.empty() || acks.front() != OPEN_FAILED)
            << "the writer could not open the store";
        for (uint32_t i = 0; i < acks.size(); ++i) {
            ASSERT_EQ(acks[i], i) << "acknowledgements out of order";
            const PlannedWrite write = Plan(round, i);
            allowed[write.Key] = {write.Value};
        }
        totalAcked += acks.size();
        if (!acks.empty()) ++roundsWithWrites;
        const PlannedWrite inFlight = Plan(round, static_cast<uint32_t>(acks.size()));
        const bool inFlightKeyExisted = allowed.count(inFlight.Key) > 0;
        allowed[inFlight.Key].push_back(inFlight.Value);

        PlayerStore store;
        std::string error;
        Log::StartCapture();
        ASSERT_TRUE(store.Open(path, &error)) << error;
        // A killed writer loses nothing it was told was written, so the check of its
        // write-ahead log must find nothing lost either.
        for (const std::string& line : Log::StopCapture())
            EXPECT_EQ(line.find("write-ahead log"), std::string::npos) << line;
        for (auto& [key, values] : allowed) {
            const std::optional<StoreValue> actual = store.Find(key);
            if (!actual && key == inFlight.Key && !inFlightKeyExisted) {
                values.pop_back();
                continue;
            }
            ASSERT_TRUE(actual.has_value()) << key << " is missing";
            ASSERT_NE(std::find(values.begin(), values.end(), *actual), values.end())
                << key << " holds " << testing::PrintToString(*actual) << ", expected "
                << testing::PrintToString(values.back());
            values = {*actual};
        }
        std::erase_if(allowed, [](const auto& item) { return item.second.empty(); });
        EXPECT_EQ(store.Entries().size(), allowed.size()) << "the store holds keys never written";
    }
    // Guards the test itself: if the writer never got going, nothing was proven.
    EXPECT_GE(roundsWithWrites, ROUNDS / 2) << "too few writes were acknowledged";
    EXPECT_GT(totalAcked, static_cast<size_t>(ROUNDS)) << "too few writes were acknowledged";
}

}  // namespace
}  // namespace engine

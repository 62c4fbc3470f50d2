// A process that returns to the menu again and again is killed (SIGKILL) at random moments,
// round after round, on one store file. Each return banks three keys ("Rated",
// "TotalGoldsAmount", "HighScores"); afterwards the file must hold a whole number of returns:
// every return acknowledged before the kill, and at most the one in flight besides.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "engine/core/log.h"
#include "engine/store/player_store.h"
#include "game/UI/FailPanel/fail_panel_bank.h"

namespace {

// A return syncs the file several times: the kills spread over a few returns each.
constexpr int ROUNDS = 50;
constexpr int MAX_KILL_DELAY_US = 120000;
constexpr int32_t START_RATED = 3;
constexpr int32_t START_GOLD = 100;
constexpr int32_t GOLD_PER_RUN = 7;

// The k-th run (from 0) scores more than every run before it, so each return replaces the
// high score.
int32_t ScoreOfRun(int32_t k) { return k * 10 + 5; }

struct Totals {
    int32_t rated, gold, high;
};
// What the store holds after `k` whole returns.
Totals AfterReturns(int32_t k) { return {START_RATED - k, START_GOLD + GOLD_PER_RUN * k, k == 0 ? 0 : ScoreOfRun(k - 1)}; }

// The child: returns until killed, acknowledging each return after it came back.
[[noreturn]] void ReturnForever(const std::string& path, int ackFd) {
    engine::Log::SetQuiet(true);
    engine::PlayerStore store;
    if (!store.Open(path, nullptr)) _exit(2);
    for (;;) {
        const int32_t k = START_RATED - store.GetInt("Rated");
        if (!ToviRunner::UI::BankRun(store, GOLD_PER_RUN, ScoreOfRun(k))) _exit(3);
        const char ack = 1;
        if (write(ackFd, &ack, 1) != 1) _exit(4);
    }
}

// Kills the child after `delay`; returns how many returns it acknowledged.
size_t RunAndKill(const std::string& path, std::chrono::microseconds delay) {
    int fds[2];
    if (pipe(fds) != 0) return 0;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        ReturnForever(path, fds[1]);
    }
    close(fds[1]);
    size_t acks = 0;
    char buffer[256];
    auto drain = [&] {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) acks += static_cast<size_t>(n);
        return n;
    };
    const auto deadline = std::chrono::steady_clock::now() + delay;
    for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
        pollfd readable{fds[0], POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (poll(&readable, 1, static_cast<int>(left.count())) > 0 && drain() == 0) break;
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    while (drain() > 0) {
    }
    close(fds[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child stopped on its own, status " << status;
    return acks;
}

}  // namespace

TEST(FailPanelKillTest, AKilledReturnLeavesTheWholeReturnOrNoneOfIt) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tovi-bank-kill-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(pattern.data());
    const std::string path = (dir / "player.db").string();
    {
        engine::PlayerStore seed;
        ASSERT_TRUE(seed.Open(path, nullptr));
        ASSERT_TRUE(seed.SetInt("Rated", START_RATED));
        ASSERT_TRUE(seed.SetInt("TotalGoldsAmount", START_GOLD));
        ASSERT_TRUE(seed.SetInt("HighScores", 0));
    }

    std::mt19937 random(20261223);
    std::uniform_int_distribution<int> delayUs(0, MAX_KILL_DELAY_US);
    int32_t returns = 0;  // whole returns the file holds so far
    size_t totalAcked = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        const auto delay = std::chrono::microseconds(round % 10 == 0 ? 0 : delayUs(random));
        SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(delay.count()) + " us");
        const size_t acked = RunAndKill(path, delay);
        totalAcked += acked;

        engine::PlayerStore store;
        std::string error;
        ASSERT_TRUE(store.Open(path, &error)) << error;
        const int32_t k = START_RATED - store.GetInt("Rated");
        ASSERT_GE(k, returns + static_cast<int32_t>(acked)) << "an acknowledged return is missing";
        ASSERT_LE(k, returns + static_cast<int32_t>(acked) + 1) << "more returns than were made";
        const Totals expected = AfterReturns(k);
        ASSERT_EQ(store.GetInt("TotalGoldsAmount"), expected.gold) << "gold of a half-banked return (" << k << " returns)";
        ASSERT_EQ(store.GetInt("HighScores"), expected.high) << "high score of a half-banked return (" << k << " returns)";
        returns = k;
    }
    EXPECT_GT(totalAcked, static_cast<size_t>(ROUNDS)) << "too few returns were made to prove anything";
    std::filesystem::remove_all(dir);
}

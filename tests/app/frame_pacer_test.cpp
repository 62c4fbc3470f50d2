#include "app/frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace app {
namespace {

constexpr int64_t MS = 1'000'000;

// Drives a pacer as the window does, on a clock moved by hand: each frame waits for its
// turn (plus `lateWake` of a sleep that overshoots), does `work` and is shown. Returns
// the frame times the pacer measured.
struct FakeWindow {
    FramePacer pacer;
    int64_t clock = 1000 * MS;
    int64_t next = 0;

    int64_t Frame(int64_t work, int64_t lateWake = 0) {
        if (next > clock) clock = next + lateWake;
        const int64_t frameTime = pacer.Begin(clock);
        clock += work;
        next = pacer.End(clock);
        return frameTime;
    }
    std::vector<int64_t> Frames(int count, int64_t work, int64_t lateWake = 0) {
        std::vector<int64_t> times;
        for (int i = 0; i < count; ++i) times.push_back(Frame(work, lateWake));
        return times;
    }
};

TEST(FramePacer, ChoosesMaxFpsThenTheDisplayThenTheGame) {
    struct Case {
        std::optional<int> maxFps;
        int displayHz, gameTarget, expected;
    } cases[] = {
        {std::nullopt, 60, 60, 60},   {std::nullopt, 120, 60, 120}, {std::nullopt, 144, 60, 144},
        {std::nullopt, 0, 60, 60},    {std::nullopt, 0, 30, 30},    {std::nullopt, 0, 0, 60},
        {std::nullopt, 0, -1, 60},    {90, 144, 60, 90},            {0, 144, 60, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseFrameRate(c.maxFps, c.displayHz, c.gameTarget), c.expected)
            << "maxFps " << c.maxFps.value_or(-1) << ", display " << c.displayHz << ", game " << c.gameTarget;
}

TEST(FramePacer, FramesKeepToTheIntervalWhateverTheWorkAndLateWakes) {
    for (int fps : {60, 120, 144}) {
        FakeWindow w;
        w.pacer.SetRate(fps, false);
        const int64_t interval = w.pacer.Interval();
        EXPECT_EQ(interval, FramePacer::SECOND / fps);
        w.Frame(interval / 3);
        // A sleep that wakes 0.3 ms late is taken back from the next wait: the grid holds.
        const int64_t start = w.next;
        const std::vector<int64_t> times = w.Frames(200, interval / 2, MS * 3 / 10);
        for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i], interval) << fps << " Hz, frame " << i;
        EXPECT_EQ(w.next, start + 200 * interval) << fps << " Hz";
        EXPECT_EQ(w.pacer.Summary().slowFrames, 0) << fps << " Hz";
    }
}

TEST(FramePacer, ASlowFrameIsNotFollowedByABurst) {
    FakeWindow w;
    w.pacer.SetRate(60, false);
    const int64_t interval = w.pacer.Interval();
    w.Frames(10, 4 * MS);
    // Late by less than an interval: the next frame begins at once and the grid holds.
    const int64_t grid = w.next + 2 * interval;
    EXPECT_EQ(w.Frame(interval + interval / 2), interval);
    EXPECT_EQ(w.next, w.clock) << "the late frame's successor begins at once";
    w.Frame(4 * MS);
    EXPECT_EQ(w.next, grid);
    // Late by several intervals: the schedule starts afresh from the end of the slow frame,
    // every later frame a whole interval, none short to catch up.
    w.Frame(4 * interval);
    const int64_t end = w.clock;
    EXPECT_EQ(w.Frame(4 * MS), 4 * interval);
    EXPECT_EQ(w.next, end + interval);
    for (int64_t t : w.Frames(30, 4 * MS)) EXPECT_EQ(t, interval);
    const FramePacer::Report r = w.pacer.Summary();
    EXPECT_EQ(r.slowFrames, 1);
    EXPECT_EQ(r.longest, 4 * interval);
}

TEST(FramePacer, VsyncPacesUntilTheSwapsTurnOutNotToWait) {
    // Swaps that wait for the display: the pacer never waits, and keeps trusting them
    // through an occasional frame that missed a refresh.
    FakeWindow held;
    held.pacer.SetRate(60, true);
    const int64_t interval = held.pacer.Interval();
    for (int i = 0; i < 300; ++i) {
        held.Frame(i % 50 == 7 ? 2 * interval : interval);
        EXPECT_EQ(held.next, held.clock);
    }
    EXPECT_TRUE(held.pacer.SwapPaces());

    // Swaps that return at once: after a block of quick frames the timer takes over.
    FakeWindow ignored;
    ignored.pacer.SetRate(60, true);
    std::vector<int64_t> times = ignored.Frames(FramePacer::VSYNC_BLOCK + 1, 5 * MS);
    EXPECT_FALSE(ignored.pacer.SwapPaces());
    EXPECT_EQ(times.back(), 5 * MS);
    times = ignored.Frames(60, 5 * MS);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i], interval) << "frame " << i;

    // A new rate asked for with vsync trusts the swaps again.
    ignored.pacer.SetRate(120, true);
    EXPECT_TRUE(ignored.pacer.SwapPaces());
}

TEST(FramePacer, UncappedNeverWaitsAndCountsNoFrameSlow) {
    FakeWindow w;
    w.pacer.SetRate(0, true);
    EXPECT_FALSE(w.pacer.SwapPaces());
    for (int i = 0; i < 20; ++i) {
        w.Frame(i == 10 ? 100 * MS : 3 * MS);
        EXPECT_EQ(w.next, w.clock);
    }
    const FramePacer::Report r = w.pacer.Summary();
    EXPECT_EQ(r.frames, 19);
    EXPECT_EQ(r.slowFrames, 0);
    EXPECT_EQ(r.longest, 100 * MS);
}

TEST(FramePacer, SummaryCountsEveryFrameAndTakesPercentilesOfTheNewest) {
    FramePacer pacer;
    pacer.SetRate(100, false);  // 10 ms
    int64_t t = 0;
    pacer.Begin(t);
    pacer.Begin(t += 300 * MS, true);  // a scene loaded: reported apart
    // An old stretch of slow frames, then more than a ring's worth of steady ones.
    for (int i = 0; i < 50; ++i) pacer.Begin(t += 40 * MS);
    for (int i = 0; i < FramePacer::RING; ++i) pacer.Begin(t += (i % 100 == 0 ? 16 : 10) * MS);
    const FramePacer::Report r = pacer.Summary();
    EXPECT_EQ(r.frames, 50 + FramePacer::RING);
    EXPECT_EQ(r.slowFrames, 50 + FramePacer::RING / 100 + 1);  // 16 ms is over 15
    EXPECT_EQ(r.longest, 40 * MS);
    EXPECT_EQ(r.median, 10 * MS);
    EXPECT_EQ(r.p99, 16 * MS);
    EXPECT_EQ(r.loads, 1);
    EXPECT_EQ(r.longestLoad, 300 * MS);
    EXPECT_NE(pacer.SummaryJson().find("\"longestMs\":40.00"), std::string::npos) << pacer.SummaryJson();
    EXPECT_NE(pacer.SummaryJson().find("\"targetFps\":100"), std::string::npos);
}

}  // namespace
}  // namespace app

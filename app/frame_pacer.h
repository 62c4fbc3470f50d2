// FramePacer: when the window's next frame begins, and how its frames have run.
//
// Time is in nanoseconds of a steady clock the caller reads, so tests drive it by hand.
// Deadlines advance by one interval from the previous deadline, not from "now", so a wait
// that wakes a little late does not push every later frame back; a frame that overran its
// deadline by more than an interval resets the schedule to now, so a slow frame is followed
// by steady frames rather than a burst of short ones catching up.
//
// Where the swap waits for the display (vsync), the pacer waits for nothing; if the swaps
// turn out not to wait (most frames of a block come well under the interval, as drivers
// that accept a swap interval without honouring it do), the pacer's own timer takes over.
//
// Every frame time goes into a fixed ring (no allocation per frame) for the report at exit.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace app {

// Frames a second the window aims at: --max-fps when given (0: no cap), else the display's
// refresh rate, else (refresh rate unknown) the game's own target, else 60.
int ChooseFrameRate(std::optional<int> maxFps, int displayHz, int gameTarget);

class FramePacer {
public:
    static constexpr int64_t SECOND = 1'000'000'000;
    static constexpr int RING = 4096;  // the newest frame times kept for the percentiles
    // Frames in a block checked for swaps that do not wait, and how many of them must come
    // under QUICK of the interval for the timer to take over.
    static constexpr int VSYNC_BLOCK = 30;
    static constexpr int VSYNC_QUICK_FRAMES = 24;
    static constexpr double QUICK = 0.8;
    static constexpr double SLOW = 1.5;  // a frame over this many intervals counts as slow

    // `fps` 0 or less: no pacing. `swapPaces`: the swap waits for the display at this rate.
    void SetRate(int fps, bool swapPaces);
    int Rate() const { return _fps; }
    int64_t Interval() const { return _interval; }
    bool SwapPaces() const { return _swapPaces; }

    // A frame begins at `now`: returns its frame time (since the previous frame began; 0 for
    // the first) and records it; `loaded`: the previous frame loaded a scene, which is a
    // load to report apart, not a frame the pacing could have kept.
    int64_t Begin(int64_t now, bool loaded = false);
    // The frame that began last is shown at `now`: returns when the next one may begin
    // (`now` itself when there is nothing to wait for).
    int64_t End(int64_t now);

    struct Report {
        int64_t frames = 0;       // frame times recorded (the first frame has none)
        int64_t slowFrames = 0;   // over SLOW intervals (none when not paced)
        int64_t longest = 0;
        int64_t median = 0, p99 = 0;  // of the newest RING frames
        int64_t loads = 0, longestLoad = 0;  // frames that loaded a scene, not counted above
    };
    Report Summary() const;
    // One JSON line: {"frameTimes":{...}} with milliseconds.
    std::string SummaryJson() const;

private:
    void Record(int64_t frameTime);

    int _fps = 0;
    int64_t _interval = 0;
    bool _swapPaces = false;
    std::optional<int64_t> _lastBegin;
    std::optional<int64_t> _deadline;  // when the frame that began last was due
    int _blockFrames = 0, _blockQuick = 0;

    int64_t _frames = 0, _slow = 0, _longest = 0, _loads = 0, _longestLoad = 0;
    std::array<int64_t, RING> _ring{};
    int _ringNext = 0;
};

}  // namespace app

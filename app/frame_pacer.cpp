/*
 * Keeps a deadline schedule for frames and statistics on their durations. The caller sets the
 * rate, then calls Begin and End once per frame: Begin measures the time since the last Begin and
 * judges whether swaps really wait, and End moves the deadline and says when the next frame may
 * start. Both share the deadline and the swap flag, so a switch to the timer made in Begin already
 * governs the End that follows.
 */
#include "app/frame_pacer.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace app {

int ChooseFrameRate(std::optional<int> maxFps, int displayHz, int gameTarget) {
    // An explicit cap wins even at 0, and a negative one becomes 0.
    if (maxFps) return std::max(*maxFps, 0);
    if (displayHz > 0) return displayHz;
    return gameTarget > 0 ? gameTarget : 60;
}

void FramePacer::SetRate(int fps, bool swapPaces) {
    fps = std::max(fps, 0);
    swapPaces = swapPaces && fps > 0;
    // Repeating the current settings keeps the schedule. After Begin has given up on the swaps,
    // asking for them again counts as a change and puts them on trial anew.
    if (fps == _fps && swapPaces == _swapPaces) return;
    _fps = fps;
    _interval = fps > 0 ? SECOND / fps : 0;
    _swapPaces = swapPaces;
    _deadline.reset();  // the new schedule starts with the next frame
    _blockFrames = _blockQuick = 0;
}

int64_t FramePacer::Begin(int64_t now, bool loaded) {
    int64_t frameTime = 0;
    // A load stays out of the ring, the slow count and the swap check, so one long load cannot
    // distort them.
    if (_lastBegin && loaded) {
        frameTime = now - *_lastBegin;
        ++_loads;
        _longestLoad = std::max(_longestLoad, frameTime);
    } else if (_lastBegin) {
        frameTime = now - *_lastBegin;
        Record(frameTime);
        if (_swapPaces) {
            ++_blockFrames;
            // At 60 fps the interval is 16.67 ms, so a frame under 13.33 ms is quick; 24 such
            // frames in a block of 30 hand over to the timer.
            if (static_cast<double>(frameTime) < QUICK * static_cast<double>(_interval)) ++_blockQuick;
            if (_blockFrames == VSYNC_BLOCK) {
                // The swaps came back sooner than the display could have shown them.
                if (_blockQuick >= VSYNC_QUICK_FRAMES) {
                    _swapPaces = false;
                    _deadline.reset();
                }
                _blockFrames = _blockQuick = 0;
            }
        }
    }
    _lastBegin = now;
    // Only fills a missing deadline; one set by End stays, or late wakes would add up.
    if (!_deadline) _deadline = now;
    return frameTime;
}

int64_t FramePacer::End(int64_t now) {
    if (_interval == 0 || _swapPaces) return now;
    // With a 16.67 ms interval and a deadline of 0, ending at 20 ms sets 16.67 and returns 20, so
    // the next deadline is still 33.33. Ending at 40 ms is 23.33 past due, over one interval, so
    // the deadline becomes 40.
    int64_t next = (_deadline ? *_deadline : now) + _interval;
    if (now - next > _interval) next = now;  // far behind: start afresh, no catching up
    _deadline = next;
    return std::max(next, now);
}

void FramePacer::Record(int64_t frameTime) {
    ++_frames;
    if (_interval > 0 && static_cast<double>(frameTime) > SLOW * static_cast<double>(_interval)) ++_slow;
    _longest = std::max(_longest, frameTime);
    _ring[static_cast<size_t>(_ringNext)] = frameTime;
    _ringNext = (_ringNext + 1) % RING;
}

FramePacer::Report FramePacer::Summary() const {
    Report r;
    r.frames = _frames;
    r.slowFrames = _slow;
    r.longest = _longest;
    r.loads = _loads;
    r.longestLoad = _longestLoad;
    // Until the ring fills, only its first slots hold real times; afterwards every slot does.
    const size_t kept = static_cast<size_t>(std::min<int64_t>(_frames, RING));
    if (kept == 0) return r;
    std::vector<int64_t> times(_ring.begin(), _ring.begin() + static_cast<std::ptrdiff_t>(kept));
    auto at = [&](double share) {
        // With 200 times, a share of 0.99 picks index 198, the second longest. The reordering by
        // nth_element does not disturb the next call, which needs the same values in any order.
        const size_t i = std::min(kept - 1, static_cast<size_t>(share * static_cast<double>(kept)));
        std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(i), times.end());
        return times[i];
    };
    r.median = at(0.5);
    r.p99 = at(0.99);
    return r;
}

std::string FramePacer::SummaryJson() const {
    const Report r = Summary();
    auto ms = [](int64_t ns) { return static_cast<double>(ns) / 1e6; };
    char line[320];
    std::snprintf(line, sizeof line,
                  "{\"frameTimes\":{\"frames\":%lld,\"targetFps\":%d,\"vsync\":%s,\"slowFrames\":%lld,"
                  "\"slowShare\":%.4f,\"longestMs\":%.2f,\"medianMs\":%.2f,\"p99Ms\":%.2f,\"loads\":%lld,"
                  "\"longestLoadMs\":%.2f}}",
                  static_cast<long long>(r.frames), _fps, _swapPaces ? "true" : "false",
                  static_cast<long long>(r.slowFrames),
                  r.frames > 0 ? static_cast<double>(r.slowFrames) / static_cast<double>(r.frames) : 0.0, ms(r.longest),
                  ms(r.median), ms(r.p99), static_cast<long long>(r.loads), ms(r.longestLoad));
    return line;
}

}  // namespace app

/*
 * Moves work from other threads to the main one through a locked vector, and times it. Push
 * appends and raises a flag; Drain swaps the whole batch out under the lock and runs it unlocked,
 * so workers can keep pushing meanwhile.
 */
#include "services_client/completion_queue.h"

#include <time.h>

namespace services {

namespace {
int64_t ThreadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}
}  // namespace

MainThreadTimer::MainThreadTimer(CompletionQueue& queue)
    : _queue(queue), _start(std::chrono::steady_clock::now()), _startCpuNs(ThreadCpuNs()) {}

MainThreadTimer::~MainThreadTimer() {
    _queue.AddMainThreadTime(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - _start).count(),
        ThreadCpuNs() - _startCpuNs);
}

void CompletionQueue::Push(Item item) {
    std::lock_guard lock(_mutex);
    _items.push_back(std::move(item));
    _hasItems.store(true, std::memory_order_release);
}

void CompletionQueue::Post(std::function<void()> fn) { Push({std::move(fn), false}); }

void CompletionQueue::Complete(std::function<void()> fn) { Push({std::move(fn), true}); }

size_t CompletionQueue::Drain() {
    if (!_hasItems.load(std::memory_order_acquire)) return 0;
    MainThreadTimer timer(*this);
    {
        std::lock_guard lock(_mutex);
        _running.swap(_items);
        // Cleared under the same lock that Push holds when setting it, so the flag can't end up
        // false with an item waiting.
        _hasItems.store(false, std::memory_order_release);
    }
    size_t ran = _running.size();
    for (Item& item : _running) {
        if (item.fn) item.fn();
        // Counted down after the call: work begun inside the continuation takes Pending from 1 to
        // 2 and back to 1, not through 0.
        if (item.counted) _pending.fetch_sub(1, std::memory_order_relaxed);
    }
    _running.clear();
    return ran;
}

void CompletionQueue::EndFrame() {
    // Wall and CPU peaks are kept apart and may come from different frames. Frames of 2 ms and 5
    // ms leave a maximum of 5 and a total of 7.
    if (_frameNs > _maxFrameNs) _maxFrameNs = _frameNs;
    if (_frameCpuNs > _maxFrameCpuNs) _maxFrameCpuNs = _frameCpuNs;
    _totalNs += _frameNs;
    _totalCpuNs += _frameCpuNs;
    _frameNs = 0;
    _frameCpuNs = 0;
    ++_frames;
}

}  // namespace services

// CompletionQueue: the one queue between the online workers and the main thread.
//
// Workers hand a continuation in with Complete() (or Post() for something no one waits on,
// such as a log line); the frame runs them with Drain() on the main thread, in the order
// they came. Begin() counts a piece of online work that will end in a Complete(): Pending()
// is zero only when nothing is in flight and every answer has been run, which is what a
// script's `wait online` waits for.
//
// The main thread's time in online code (drains, and the calls that start requests, through
// MainThreadTimer) is summed per frame, as wall time (what the frame waited, a stall
// included) and as the thread's CPU time (the work itself, whatever else the machine runs);
// EndFrame() folds the frame into the largest and the total. A drain with nothing queued is
// one atomic load.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace services {

class CompletionQueue {
public:
    // Any thread.
    void Post(std::function<void()> fn);
    // A piece of work begins; its Complete() ends it once its continuation has run.
    void Begin() { _pending.fetch_add(1, std::memory_order_relaxed); }
    void Complete(std::function<void()> fn);
    // Ends a begun piece of work that will hand nothing back (a worker that was stopped).
    void Abandon() { _pending.fetch_sub(1, std::memory_order_relaxed); }
    int64_t Pending() const { return _pending.load(std::memory_order_relaxed); }

    // Main thread: runs what is queued (also what those continuations queue meanwhile is left
    // for the next drain); returns how many ran.
    size_t Drain();

    // Main-thread time in online code.
    void AddMainThreadTime(int64_t wallNs, int64_t cpuNs) {
        _frameNs += wallNs;
        _frameCpuNs += cpuNs;
    }
    void EndFrame();
    int64_t MaxFrameNs() const { return _maxFrameNs; }
    int64_t MaxFrameCpuNs() const { return _maxFrameCpuNs; }
    int64_t TotalNs() const { return _totalNs; }
    int64_t TotalCpuNs() const { return _totalCpuNs; }
    int64_t Frames() const { return _frames; }

private:
    struct Item {
        std::function<void()> fn;
        bool counted;
    };
    void Push(Item item);

    std::atomic<int64_t> _pending{0};
    std::atomic<bool> _hasItems{false};
    std::mutex _mutex;
    std::vector<Item> _items;
    std::vector<Item> _running;  // kept to reuse its storage

    int64_t _frameNs = 0, _maxFrameNs = 0, _totalNs = 0, _frames = 0;
    int64_t _frameCpuNs = 0, _maxFrameCpuNs = 0, _totalCpuNs = 0;
};

// Adds the time of its scope to the queue's frame.
class MainThreadTimer {
public:
    explicit MainThreadTimer(CompletionQueue& queue);
    ~MainThreadTimer();
    MainThreadTimer(const MainThreadTimer&) = delete;
    MainThreadTimer& operator=(const MainThreadTimer&) = delete;

private:
    CompletionQueue& _queue;
    std::chrono::steady_clock::time_point _start;
    int64_t _startCpuNs;
};

}  // namespace services

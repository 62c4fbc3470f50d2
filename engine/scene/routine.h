// Routines: resumable functions (C++ coroutines) that wait for seconds of scaled game time.
//
//   Routine Blink(Handle<SceneObject> target) {
//       co_await WaitForSeconds(0.5f);
//       if (target) target->SetActive(false);   // the world may have moved on: check
//   }
//   host.StartRoutine(Blink(obj));
//
// A routine runs synchronously up to its first wait when started, then resumes in step 4 of
// the frame once its wait is over. It belongs to a host component: when the host's object
// is destroyed or deactivated, or the host stops it, the routine ends without resuming
// (its frame is freed, so locals are destroyed). With time scale 0 timed waits never end.
// No wait ends in the frame it began, so a zero wait lasts until the next frame.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "engine/scene/handle.h"

namespace engine {

class Component;
class RoutineScheduler;

class Routine {
public:
    struct promise_type {
        enum class Wait : uint8_t { None, Seconds, Frames, Routine };
        RoutineScheduler* scheduler = nullptr;
        Wait wait = Wait::None;
        double resumeAt = 0;      // scaled game time (Seconds)
        uint64_t resumeFrame = 0;  // frame number (Frames)
        uint64_t awaitedId = 0;    // routine id (Routine)
        uint64_t waitFrame = 0;    // the frame the wait began in: no wait ends within it

        // Frames come from a free list of their size: starting a routine allocates only the
        // first time a frame of that size is needed, so a routine started every few seconds
        // of a run (a roll's collider restore) costs the heap nothing.
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size) noexcept;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        // Game code does not throw; an escaping exception is a programming error.
        void unhandled_exception() noexcept { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : _handle(h) {}
    Routine(Routine&& o) noexcept : _handle(o._handle) { o._handle = {}; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (_handle) _handle.destroy();
    }
    Handle Release() {
        Handle h = _handle;
        _handle = {};
        return h;
    }

private:
    Handle _handle;
};

// Names a started routine; reads as not running once it has finished or been stopped.
struct RoutineHandle {
    uint64_t id = 0;
    constexpr bool operator==(const RoutineHandle&) const = default;
};

// Awaitables.
struct WaitForSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
// Resumes in the next frame (whatever the time scale).
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
// Resumes once another routine has ended; does not wait at all if it already has.
struct WaitForRoutine {
    RoutineHandle routine;
    bool await_ready() const noexcept;
    bool await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

class RoutineScheduler {
public:
    RoutineScheduler() = default;
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // Starts `routine` on `host` and runs it up to its first wait.
    RoutineHandle Start(Component& host, Routine routine);
    void Stop(RoutineHandle handle);
    void StopAll(const Component& host);
    bool IsRunning(RoutineHandle handle) const;
    size_t Count() const;

    // The scene's clock, set at the start of every frame: waits are measured against it.
    void SetClock(double gameTime, uint64_t frame) {
        _now = gameTime;
        _frame = frame;
    }
    // Step 4 of the frame: resume every routine whose wait is over.
    void ResumeDue();
    // Ends routines whose host is gone or inactive.
    void DropOrphans();
    void StopEverything();

    double Now() const { return _now; }
    uint64_t Frame() const { return _frame; }

private:
    struct Entry {
        uint64_t id = 0;
        Handle<Component> host;
        Routine::Handle coroutine;
        bool stopRequested = false;
        bool resuming = false;  // on the call stack right now: never freed from under it
    };
    bool IsDue(const Entry& e) const;
    void Resume(size_t index);
    void Finish(size_t index);
    void Compact();

    std::vector<Entry> _entries;
    uint64_t _nextId = 1;
    int _resumeDepth = 0;
    double _now = 0;
    uint64_t _frame = 0;
    bool _holes = false;
};

}  // namespace engine

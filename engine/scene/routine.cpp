#include "engine/scene/routine.h"

#include <algorithm>

#include "engine/scene/pooled_memory.h"
#include "engine/scene/scene_object.h"

namespace engine {

namespace {

// Routine frames up to 2 KiB are kept for reuse, in classes 64 bytes apart; a larger one is
// the heap's. Never destroyed: a routine of a static scene may end after everything else.
SizeClassPool<64, 2048>& Frames() {
    static auto* pool = new SizeClassPool<64, 2048>;
    return *pool;
}

}  // namespace

void* Routine::promise_type::operator new(std::size_t size) { return Frames().Allocate(size); }

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept { Frames().Free(frame, size); }

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (_handle) _handle.destroy();
        _handle = o._handle;
        o._handle = {};
    }
    return *this;
}

void WaitForSeconds::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = Routine::promise_type::Wait::Seconds;
    p.waitFrame = p.scheduler->Frame();
    p.resumeAt = p.scheduler->Now() + AsWritten(seconds);
}

void NextFrame::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = Routine::promise_type::Wait::Frames;
    p.waitFrame = p.scheduler->Frame();
    p.resumeFrame = p.scheduler->Frame() + 1;
}

bool WaitForRoutine::await_ready() const noexcept { return routine.id == 0; }

bool WaitForRoutine::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    if (!p.scheduler->IsRunning(routine)) return false;  // carries on at once
    p.wait = Routine::promise_type::Wait::Routine;
    p.waitFrame = p.scheduler->Frame();
    p.awaitedId = routine.id;
    return true;
}

RoutineScheduler::~RoutineScheduler() { StopEverything(); }

RoutineHandle RoutineScheduler::Start(Component& host, Routine routine) {
    Routine::Handle h = routine.Release();
    if (!h) return {};
    h.promise().scheduler = this;
    Entry e;
    e.id = _nextId++;
    e.host = Handle<Component>(&host);
    e.coroutine = h;
    _entries.push_back(e);
    Resume(_entries.size() - 1);
    return {e.id};
}

void RoutineScheduler::Stop(RoutineHandle handle) {
    for (size_t i = 0; i < _entries.size(); ++i) {
        if (_entries[i].id != handle.id || !_entries[i].coroutine) continue;
        if (_entries[i].resuming)
            _entries[i].stopRequested = true;  // freed once it suspends
        else
            Finish(i);
        return;
    }
}

void RoutineScheduler::StopAll(const Component& host) {
    for (size_t i = 0; i < _entries.size(); ++i) {
        Entry& e = _entries[i];
        if (!e.coroutine || e.host.Get() != &host) continue;
        if (e.resuming)
            e.stopRequested = true;
        else
            Finish(i);
    }
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const {
    if (handle.id == 0) return false;
    for (const Entry& e : _entries)
        if (e.id == handle.id) return e.coroutine && !e.stopRequested;
    return false;
}

size_t RoutineScheduler::Count() const {
    size_t n = 0;
    for (const Entry& e : _entries) n += e.coroutine ? 1 : 0;
    return n;
}

bool RoutineScheduler::IsDue(const Entry& e) const {
    const auto& p = e.coroutine.promise();
    using Wait = Routine::promise_type::Wait;
    // No wait ends in the frame it began. Routines started while resuming are checked in the
    // same pass, so without this a zero wait would run twice in one frame, and a routine
    // restarting itself after one would never let the frame end.
    if (p.wait != Wait::None && _frame <= p.waitFrame) return false;
    switch (p.wait) {
        case Wait::None: return true;
        // A small tolerance so that 30 frames of 1/60 s end a 0.5 s wait on the 30th.
        case Wait::Seconds: return _now + 1e-9 >= p.resumeAt;
        case Wait::Frames: return _frame >= p.resumeFrame;
        case Wait::Routine: return !IsRunning({p.awaitedId});
    }
    return true;
}

void RoutineScheduler::ResumeDue() {
    DropOrphans();
    // Routines started while resuming are appended and checked in this same pass; a fresh
    // wait is never due in the frame it began (IsDue), so nothing runs twice.
    for (size_t i = 0; i < _entries.size(); ++i) {
        if (!_entries[i].coroutine || !IsDue(_entries[i])) continue;
        // An earlier routine of this pass may have destroyed this one's host.
        Component* host = _entries[i].host.Get();
        if (!host || !host->GetSceneObject().ActiveInHierarchy() || host->GetSceneObject().IsDestroyPending()) {
            Finish(i);
            continue;
        }
        Resume(i);
    }
    Compact();
}

void RoutineScheduler::DropOrphans() {
    for (size_t i = 0; i < _entries.size(); ++i) {
        if (!_entries[i].coroutine) continue;
        Component* host = _entries[i].host.Get();
        if (_entries[i].resuming) continue;
        if (!host || host->GetSceneObject().IsDestroyPending() ||
            !host->GetSceneObject().ActiveInHierarchy())
            Finish(i);
    }
}

void RoutineScheduler::StopEverything() {
    for (size_t i = 0; i < _entries.size(); ++i)
        if (_entries[i].coroutine && !_entries[i].resuming) Finish(i);
    _entries.clear();
    _holes = false;
}

void RoutineScheduler::Resume(size_t index) {
    Routine::Handle h = _entries[index].coroutine;
    uint64_t id = _entries[index].id;
    h.promise().wait = Routine::promise_type::Wait::None;
    _entries[index].resuming = true;
    ++_resumeDepth;
    h.resume();  // may start routines: `_entries` can grow, so find the entry again
    --_resumeDepth;
    for (size_t i = 0; i < _entries.size(); ++i) {
        if (_entries[i].id != id) continue;
        _entries[i].resuming = false;
        if (h.done() || _entries[i].stopRequested) Finish(i);
        break;
    }
}

void RoutineScheduler::Finish(size_t index) {
    Entry& e = _entries[index];
    if (e.coroutine) e.coroutine.destroy();
    e.coroutine = {};
    _holes = true;
}

void RoutineScheduler::Compact() {
    if (!_holes || _resumeDepth != 0) return;
    _entries.erase(std::remove_if(_entries.begin(), _entries.end(),
                                  [](const Entry& e) { return !e.coroutine; }),
                   _entries.end());
    _holes = false;
}

}  // namespace engine

// Tween manager: the pool, the two advance lists and the life of one tween.
//
// Sections: handle operations; pool and lists; advancing; ending; the Tweens functions.
//
// Safety rule of the whole file: any call into user code (a callback, a float's getter or
// setter) can create, kill or restart tweens, grow the pool and the lists. So a step holds
// no list reference across user code, marks the slot busy while user code of its own runs
// (a busy slot is never freed), and after each call checks that the tween is still the same
// one, in the same run, and still playing, before it goes on.
#include "engine/tween/tween.h"

#include <algorithm>
#include <cassert>

#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/tween/tween_slot.h"

namespace engine {

namespace {

// Slots live in fixed blocks of 256, so a slot reference stays valid when the pool grows: only the
// vector of block pointers can reallocate. Index 300 is block 1 (300 >> 8), position 44 (300 &
// 255).
constexpr uint32_t CHUNK_SHIFT = 8;
constexpr uint32_t CHUNK_SIZE = 1u << CHUNK_SHIFT;
// Slack for float durations and float frame times summed in double: 30 frames of 1/60 s
// must end a 0.5 s tween on the 30th frame, not the 31st.
constexpr double END_TOLERANCE = 1e-6;

// One entry per live manager. The generation changes when the manager dies, so an entry can be
// reused without old handles reaching the new manager.
struct Registration {
    TweenManager* manager = nullptr;
    uint32_t generation = 1;
};
// Entries are addressed by index and never removed, because handles store the index. Pushing a new
// one can move the vector's storage, so no reference to an entry may be kept across a manager's
// construction.
std::vector<Registration>& Registry() {
    static std::vector<Registration> registry(1);  // [0] is never live
    return registry;
}

enum CallbackKind { ON_START = 0, ON_UPDATE = 1, ON_COMPLETE = 2 };

// Gives the slot member for a CallbackKind, so a callback can be queued by number and assigned
// later by EndBusy.
std::function<void()> TweenSlot::*CallbackMember(int which) {
    switch (which) {
        case ON_START: return &TweenSlot::onStart;
        case ON_UPDATE: return &TweenSlot::onUpdate;
        default: return &TweenSlot::onComplete;
    }
}

// The blend of a..b at `e`, exactly b at 1 (a + (b - a) * 1 can miss b by a rounding).
float Mix(float a, float b, float e) { return e == 1.0f ? b : a + (b - a) * e; }
Vec3 Mix(Vec3 a, Vec3 b, float e) { return e == 1.0f ? b : a + (b - a) * e; }

// A scene object is its own owner and a component belongs to its scene object. Any other object
// has no owner, and its tween then depends only on the target's own handle.
const SceneObject* OwnerOf(const Object* target) {
    if (!target) return nullptr;
    if (auto* go = dynamic_cast<const SceneObject*>(target)) return go;
    if (auto* c = dynamic_cast<const Component*>(target)) return &c->GetSceneObject();
    return nullptr;
}

}  // namespace

// ---- Handle operations ----------------------------------------------------------------

TweenManager* Tween::Manager() const {
    // A handle holds an index and a generation instead of a pointer, so using it after its manager
    // is gone gives null here and every operation on it becomes a no-op.
    const auto& registry = Registry();
    if (_manager == 0 || _manager >= registry.size()) return nullptr;
    const auto& r = registry[_manager];
    return r.generation == _managerGeneration ? r.manager : nullptr;
}

// True while the tween is waiting for its delay, running or paused; false once it has ended or
// been killed.
bool Tween::IsActive() const {
    TweenManager* m = Manager();
    return m && m->Resolve(*this);
}

bool Tween::IsPlaying() const {
    TweenManager* m = Manager();
    TweenSlot* s = m ? m->Resolve(*this) : nullptr;
    return s && !s->paused;
}

// Time within the current loop, not the total: Step takes one duration off at each loop's end. A
// dead handle reads 0.
float Tween::Elapsed() const {
    TweenManager* m = Manager();
    TweenSlot* s = m ? m->Resolve(*this) : nullptr;
    return s ? static_cast<float>(s->elapsed) : 0.0f;
}

float Tween::Duration() const {
    TweenManager* m = Manager();
    TweenSlot* s = m ? m->Resolve(*this) : nullptr;
    return s ? s->duration : 0.0f;
}

// Accepted at any time, since Step reads the curve anew on each write. Changing it midway makes
// the value jump to the new curve's point at the same progress.
Tween Tween::SetEase(Ease ease) const {
    TweenManager* m = Manager();
    if (TweenSlot* s = m ? m->Resolve(*this) : nullptr) s->ease = ease;
    return *this;
}

Tween Tween::SetDelay(float seconds) const {
    TweenManager* m = Manager();
    TweenSlot* s = m ? m->Resolve(*this) : nullptr;
    // `delay` keeps the full length for Restart, while `delayLeft` is what Step counts down. Once
    // the tween has started, the call is ignored.
    if (s && !s->started) s->delay = s->delayLeft = seconds > 0 ? seconds : 0;
    return *this;
}

Tween Tween::SetUpdate(TweenUpdate update) const {
    TweenManager* m = Manager();
    TweenSlot* s = m ? m->Resolve(*this) : nullptr;
    if (s && s->update != update) {
        // The entry in the old list is not removed here, as that list may be being walked. List
        // gives the slot a new ticket, so the old entry no longer matches and the next tidy-up
        // drops it.
        m->_stale[static_cast<int>(s->update)] = true;
        s->update = update;
        m->List(_index, *s);
    }
    return *this;
}

Tween Tween::SetUnscaled(bool unscaled) const {
    TweenManager* m = Manager();
    if (TweenSlot* s = m ? m->Resolve(*this) : nullptr) s->unscaled = unscaled;
    return *this;
}

Tween Tween::SetLoops(int loops, LoopType type) const {
    TweenManager* m = Manager();
    TweenSlot* s = m ? m->Resolve(*this) : nullptr;
    if (s && !s->started) {
        // Negative counts become -1, which means endless, and 0 is raised to 1 because a tween
        // runs at least one loop.
        s->loops = loops < 0 ? -1 : std::max(loops, 1);
        s->loopType = type;
    }
    return *this;
}

Tween Tween::SetRelative(bool relative) const {
    TweenManager* m = Manager();
    TweenSlot* s = m ? m->Resolve(*this) : nullptr;
    // Only before the start: Begin adds the start value into the end value once, so a later change
    // of the flag would have no effect.
    if (s && !s->started) s->relative = relative;
    return *this;
}

Tween Tween::OnStart(std::function<void()> callback) const {
    // The three callback setters go through SetCallback, which holds the new function back if the
    // slot is running user code at that moment.
    if (TweenManager* m = Manager()) m->SetCallback(*this, ON_START, std::move(callback));
    return *this;
}

Tween Tween::OnUpdate(std::function<void()> callback) const {
    if (TweenManager* m = Manager()) m->SetCallback(*this, ON_UPDATE, std::move(callback));
    return *this;
}

Tween Tween::OnComplete(std::function<void()> callback) const {
    if (TweenManager* m = Manager()) m->SetCallback(*this, ON_COMPLETE, std::move(callback));
    return *this;
}

void Tween::Pause() const {
    TweenManager* m = Manager();
    // Called from the tween's own callback or setter, this also stops the step in progress,
    // because the checks after user code require the tween to be unpaused.
    if (TweenSlot* s = m ? m->Resolve(*this) : nullptr) s->paused = true;
}

void Tween::Play() const {
    TweenManager* m = Manager();
    if (TweenSlot* s = m ? m->Resolve(*this) : nullptr) s->paused = false;
}

void Tween::Restart(bool includeDelay) const {
    TweenManager* m = Manager();
    TweenSlot* s = m ? m->Resolve(*this) : nullptr;
    if (!s) return;
    // The new epoch tells a Step or Invoke still on the stack that its run is over, though the
    // tween and its handles stay the same.
    ++s->epoch;
    s->elapsed = 0;
    // `started` is left as it is, so a tween that had started keeps its captured start and end
    // values and does not call onStart again.
    s->loopsDone = 0;
    s->backward = false;
    s->paused = false;
    // Tells Complete, if this is called from onComplete, that the tween lives on and must not be
    // ended.
    s->completing = false;
    s->delayLeft = includeDelay ? s->delay : 0;
    // Rewind now, so the start value shows this frame; from inside its own setter the next
    // advance writes it instead (writing here would call the setter into itself).
    if (s->started && s->busy == 0 && m->TargetAlive(*s)) m->Write(_index, *s, 0.0f);
}

void Tween::Kill(bool complete) const {
    TweenManager* m = Manager();
    if (m && m->Resolve(*this)) m->KillSlot(_index, complete);
}

// ---- Pool and lists -------------------------------------------------------------------

TweenManager::TweenManager(Scene&) {
    // Takes the first entry left by a destroyed manager, starting at 1 because 0 marks "no
    // manager". Its generation was already advanced by that manager's destructor, so it is used as
    // it stands.
    auto& registry = Registry();
    for (uint32_t i = 1; i < registry.size(); ++i)
        if (!registry[i].manager) {
            _registryIndex = i;
            break;
        }
    if (_registryIndex == 0) {
        _registryIndex = static_cast<uint32_t>(registry.size());
        registry.push_back(Registration{});
    }
    registry[_registryIndex].manager = this;
    _registryGeneration = registry[_registryIndex].generation;
}

TweenManager::~TweenManager() {
    Registration& r = Registry()[_registryIndex];
    r.manager = nullptr;
    // Advancing the generation cuts off every handle made by this manager. Zero is skipped when
    // the counter wraps.
    if (++r.generation == 0) r.generation = 1;
}

TweenSlot& TweenManager::SlotAt(uint32_t index) const {
    return _chunks[index >> CHUNK_SHIFT][index & (CHUNK_SIZE - 1)];
}

TweenSlot* TweenManager::Resolve(const Tween& t) const {
    // The bound is checked first because SlotAt does no checking of its own. The generation then
    // tells this tween from a later one in the same slot.
    if (t._index >= _slotCount) return nullptr;
    TweenSlot& s = SlotAt(t._index);
    return s.live && s.generation == t._generation ? &s : nullptr;
}

Tween TweenManager::Allocate(TweenSlot*& out) {
    uint32_t index;
    // Freed slots are reused first, the latest freed before the others, through the list linked by
    // `nextFree`.
    if (_freeHead != UINT32_MAX) {
        index = _freeHead;
        _freeHead = SlotAt(index).nextFree;
    } else {
        // True only when the existing blocks are full: with 256 slots in one block, 256 >> 8 is 1,
        // equal to the number of blocks, so a second is added. With 255 it is 0 and the block
        // still has room.
        if ((_slotCount >> CHUNK_SHIFT) == _chunks.size())
            _chunks.push_back(std::make_unique<TweenSlot[]>(CHUNK_SIZE));
        index = _slotCount++;
    }
    TweenSlot& s = SlotAt(index);
    s.live = true;
    s.nextFree = UINT32_MAX;
    ++_activeCount;
    // The slot goes into the list of its default update kind; SetUpdate moves it if the caller
    // wants the other.
    List(index, s);
    out = &s;
    return Tween(_registryIndex, _registryGeneration, index, s.generation);
}

// Gives the slot a new ticket and appends it to its list. An entry counts only while its ticket
// equals the slot's, so listing again silently cancels the earlier entry. Zero is never handed
// out, as it marks a slot that is in no list.
void TweenManager::List(uint32_t index, TweenSlot& s) {
    s.ticket = _nextTicket++;
    if (_nextTicket == 0) _nextTicket = 1;
    _lists[static_cast<int>(s.update)].push_back({index, s.ticket});
}

// The start value is not read here but in Begin, after the delay, so the tween sets off from
// wherever the target is by then.
Tween TweenManager::TweenTransform(Transform& target, TweenProperty property, Vec3 to, float seconds) {
    TweenSlot* s;
    Tween t = Allocate(s);
    s->property = property;
    s->target = target.Id();
    s->owner = target.GetSceneObject().Id();
    // A plain pointer, valid only while the owner lives. TargetAlive must be asked before it is
    // used, and again after user code that could have destroyed the owner.
    s->transform = &target;
    s->to = to;
    s->duration = seconds > 0 ? seconds : 0;
    return t;
}

Tween TweenManager::TweenFloat(const Object* target, std::function<float()> get, float from,
                               std::function<void(float)> set, float to, float seconds) {
    assert(set && "a float tween needs a setter or a per-step callback");
    TweenSlot* s;
    Tween t = Allocate(s);
    s->isFloat = true;
    // Without a target, neither id is set, TargetAlive has nothing to test, and the tween runs
    // until it completes or is killed.
    if (target) {
        s->target = target->Id();
        if (const SceneObject* owner = OwnerOf(target)) s->owner = owner->Id();
    }
    s->get = std::move(get);
    s->set = std::move(set);
    s->from = {from, 0, 0};
    s->to = {to, 0, 0};
    s->duration = seconds > 0 ? seconds : 0;
    return t;
}

void TweenManager::SetCallback(const Tween& t, int which, std::function<void()> callback) {
    TweenSlot* s = Resolve(t);
    if (!s) return;
    // Assigning now could destroy the function that is running, along with its captures. The
    // request waits in `_deferred` until EndBusy finds the slot idle.
    if (s->busy) {
        _deferred.push_back({t._index, t._generation, which, std::move(callback)});
        return;
    }
    s->*CallbackMember(which) = std::move(callback);
}

// ---- Advancing ------------------------------------------------------------------------

void TweenManager::FixedStep(Scene&, float dt) { Advance(TweenUpdate::Fixed, dt, dt); }

void TweenManager::Frame(Scene& scene) {
    const Clock& c = scene.GetClock();
    Advance(TweenUpdate::Frame, c.deltaTime, c.unscaledDeltaTime);
    // Fixed steps do not run while the time scale is 0; their list is tidied here instead.
    if (_stale[1]) Advance(TweenUpdate::Fixed, 0, 0);
}

void TweenManager::Advance(TweenUpdate update, float scaledDt, float unscaledDt) {
    const int u = static_cast<int>(update);
    // Tweens listed during this pass (made or moved here by callbacks) wait for the next one.
    const size_t count = _lists[u].size();
    for (size_t i = 0; i < count; ++i) {
        // The entry is copied and the list looked up again on each turn, because Step can run user
        // code that appends to the list and moves its storage.
        const ListEntry e = _lists[u][i];
        if (SlotAt(e.index).ticket != e.ticket) {
            _stale[u] = true;
            continue;
        }
        Step(e.index, scaledDt, unscaledDt);
    }
    if (!_stale[u]) return;
    auto& list = _lists[u];
    size_t out = 0;
    // Entries are squeezed together only after the pass, so no index shifts during it. Order is
    // kept: A, dead B, C becomes A, C.
    for (size_t i = 0; i < list.size(); ++i)
        if (SlotAt(list[i].index).ticket == list[i].ticket) list[out++] = list[i];
    list.resize(out);
    _stale[u] = false;
}

bool TweenManager::TargetAlive(const TweenSlot& s) const {
    // An owner marked for destruction already counts as gone, so nothing is written to it in its
    // last frame.
    if (s.owner.index != 0) {
        auto* owner = static_cast<const SceneObject*>(detail::HandleTable::Resolve(s.owner));
        if (!owner || owner->IsDestroyPending()) return false;
    }
    // A component other than the transform can be destroyed on its own.
    if (s.isFloat && s.target.index != 0 && s.target != s.owner) {
        const Object* target = detail::HandleTable::Resolve(s.target);
        if (!target || target->IsDestroyPending()) return false;
    }
    return true;
}

void TweenManager::Step(uint32_t index, float scaledDt, float unscaledDt) {
    TweenSlot& s = SlotAt(index);
    // Tested before the pause and the zero step, so a paused tween, or one in stopped time, is
    // still cleaned up when its target goes. It ends without its completion callback.
    if (!TargetAlive(s)) {
        KillSlot(index, false);
        return;
    }
    if (s.paused) return;
    double step = s.unscaled ? unscaledDt : scaledDt;
    if (step <= 0) return;

    // Slot memory outlives the tween in it, so `s` stays readable after user code but may describe
    // another tween or another run. These two numbers tell them apart.
    const uint32_t generation = s.generation;
    uint32_t epoch = s.epoch;
    auto intact = [&] { return s.generation == generation && s.epoch == epoch && !s.paused; };

    if (s.delayLeft > 0) {
        s.delayLeft -= step;
        if (s.delayLeft > END_TOLERANCE) return;
        // Time left over from the delay goes to the tween: with 0.02 s of delay left and a step of
        // 0.05 s, the tween advances 0.03 s. The max covers a remainder within the tolerance,
        // which would otherwise give a negative step.
        step = std::max(-s.delayLeft, 0.0);
        s.delayLeft = 0;
    }
    if (!s.started) {
        Begin(index, s);  // may run the getter
        if (!intact()) return;
        // Set before onStart runs, so a restart from inside that callback does not capture the
        // values or call it again.
        s.started = true;
        if (s.onStart && !Invoke(index, &TweenSlot::onStart)) return;
        // onStart may have destroyed the target, and the write below would then go through a
        // dangling transform pointer.
        if (!TargetAlive(s)) {
            KillSlot(index, false);
            return;
        }
    }

    s.elapsed += step;
    // Never true for endless tweens, whose count is -1.
    auto lastLoop = [&] { return s.loops >= 0 && s.loopsDone + 1 >= s.loops; };
    // One long step can cross several loops. With a duration of 0.5, 3 loops and 1.2 s elapsed, it
    // takes off 0.5 twice, leaving 0.2 s in the third loop. The last loop is never wrapped, so its
    // end is seen as completion below.
    while (s.elapsed + END_TOLERANCE >= s.duration && !lastLoop()) {
        ++s.loopsDone;
        if (s.loopType == LoopType::Yoyo) s.backward = !s.backward;
        if (s.duration <= 0) {  // endless zero-length loops: one loop per step
            s.elapsed = 0;
            break;
        }
        // The tolerance can let a loop end slightly early, and the difference would then be below
        // zero.
        s.elapsed = std::max(s.elapsed - s.duration, 0.0);
    }
    const bool done = lastLoop() && s.elapsed + END_TOLERANCE >= s.duration;
    if (done) {
        // Removes any excess, so Elapsed reads the exact duration in the final callbacks.
        s.elapsed = s.duration;
        s.completing = true;  // from here a Kill(true) by user code has nothing left to do
        WriteEnd(index, s);
    } else {
        float p = s.duration > 0 ? static_cast<float>(s.elapsed / s.duration) : 0.0f;
        // A backward loop runs the same curve in reverse, from end value to start value, rather
        // than applying the easing afresh.
        Write(index, s, Evaluate(s.ease, s.backward ? 1 - p : p));
    }
    // onUpdate follows the write, so it sees the new value. On the last step it runs before
    // onComplete.
    if (!intact() || (s.onUpdate && !Invoke(index, &TweenSlot::onUpdate))) {
        // Paused on its last step: it completes when it plays again.
        if (s.generation == generation && s.epoch == epoch) s.completing = false;
        // After a pause on the last step, `elapsed` is still the full duration, so the first step
        // after Play finds the tween done again and completes it.
        return;
    }
    if (done) Complete(index);
}

// Predicts, without changing any tween or transform, how far each position tween in the fixed list
// will move its target over the next `ahead` seconds, and passes each nonzero world-space move to
// `visit`. A transform with several such tweens is visited once for each.
void TweenManager::FixedMotions(float ahead, MotionVisitor visit, void* context) const {
    for (const ListEntry& e : _lists[static_cast<int>(TweenUpdate::Fixed)]) {
        const TweenSlot& s = SlotAt(e.index);
        if (s.ticket != e.ticket || !s.live || s.isFloat || s.paused || !s.transform || !TargetAlive(s)) continue;
        // Rotation and scale give no displacement. Zero-length tweens are left out too, which
        // keeps the division by the duration below valid.
        if (s.property == TweenProperty::Rotation || s.property == TweenProperty::LocalRotation ||
            s.property == TweenProperty::LocalScale || s.duration <= 0)
            continue;
        Transform& t = *s.transform;
        // The value along the tween's axis (or the whole position) where it is now.
        const bool local = s.property >= TweenProperty::LocalPosition;
        // `local` and `axis` depend on the order of TweenProperty: the local properties come after
        // the world ones, with X, Y and Z consecutive in each group. LocalPositionY gives axis 1;
        // a whole position gives -1.
        const Vec3 here = local ? t.LocalPosition() : t.Position();
        const int axis = s.property == TweenProperty::Position || s.property == TweenProperty::LocalPosition
                             ? -1
                             : (static_cast<int>(s.property) - static_cast<int>(local ? TweenProperty::LocalPositionX
                                                                                       : TweenProperty::PositionX));
        double from = s.elapsed, to = s.elapsed + ahead;
        if (!s.started) {
            // It starts at the next step: from where the target is, after its delay.
            from = 0;
            // Only the time beyond the delay counts. With 0.01 s of delay left and 0.02 s ahead,
            // the tween covers its first 0.01 s; with 0.1 s left, it does not move yet.
            to = ahead - s.delayLeft;
            if (to <= 0) continue;
        }
        // Time is held within the current loop, so a prediction reaching past its end stops at the
        // end value instead of going into the next loop.
        auto eased = [&](double at) {
            float p = static_cast<float>(std::clamp(at, 0.0, static_cast<double>(s.duration)) / s.duration);
            return Evaluate(s.ease, s.backward ? 1 - p : p);
        };
        Vec3 start = s.from, end = s.to;
        // Does on copies what Begin will do at the start: takes the current position as the start
        // and, if relative, moves the end by it.
        if (!s.started) {
            if (axis < 0) start = here;
            else start.x = here[axis];
            if (s.relative) end += start;
        }
        Vec3 delta{};
        if (axis < 0) {
            // The difference of two points on the curve: from 0 to 10 in 1 s, linear, at 0.5 s
            // with 0.02 s ahead, it is 5.2 - 5 = 0.2.
            delta = Mix(start, end, eased(to)) - Mix(start, end, eased(from));
        } else {
            delta[axis] = Mix(start.x, end.x, eased(to)) - Mix(start.x, end.x, eased(from));
        }
        // Transforming both points and subtracting cancels the parent's translation but keeps its
        // rotation and scale, which turns a local move into a world one.
        if (local && t.Parent()) delta = t.Parent()->TransformPoint(here + delta) - t.Parent()->TransformPoint(here);
        if (!(delta == Vec3{})) visit(context, t, delta);
    }
}

// Captures the start value and settles the end value. It belongs just before `started` is set,
// since a relative end is added to here.
void TweenManager::Begin(uint32_t index, TweenSlot& s) {
    if (s.isFloat) {
        if (s.get) {
            // While `busy` is above zero, a kill from inside the getter only marks the slot for
            // release, so the getter is not destroyed while it runs.
            ++s.busy;
            s.from.x = s.get();
            --s.busy;
            EndBusy(index);
            if (!s.live) return;
        }
        // A relative end becomes absolute: from 5 with `to` 3, the tween ends at 8.
        if (s.relative) s.to.x += s.from.x;
        return;
    }
    Transform& t = *s.transform;
    switch (s.property) {
        case TweenProperty::Position: s.from = t.Position(); break;
        // Single-axis tweens keep their start in `from.x` whichever axis they move, matching
        // `to.x`. Write puts the result into the right coordinate.
        case TweenProperty::PositionX: s.from.x = t.Position().x; break;
        case TweenProperty::PositionY: s.from.x = t.Position().y; break;
        case TweenProperty::PositionZ: s.from.x = t.Position().z; break;
        case TweenProperty::LocalPosition: s.from = t.LocalPosition(); break;
        case TweenProperty::LocalPositionX: s.from.x = t.LocalPosition().x; break;
        case TweenProperty::LocalPositionY: s.from.x = t.LocalPosition().y; break;
        case TweenProperty::LocalPositionZ: s.from.x = t.LocalPosition().z; break;
        case TweenProperty::Rotation:
        case TweenProperty::LocalRotation: {
            s.qFrom = s.property == TweenProperty::Rotation ? t.Rotation() : t.LocalRotation();
            Quat turn = Quat::Euler(s.to);
            // A relative rotation is composed with the starting one rather than added as angles,
            // and the return below skips the vector addition at the end.
            s.qTo = s.relative ? (s.qFrom * turn).Normalized() : turn;
            return;
        }
        case TweenProperty::LocalScale: s.from = t.LocalScale(); break;
    }
    if (s.relative) s.to += s.from;
}

// Puts the value at eased progress `e` on the target. `e` may lie outside 0..1 for overshooting
// curves, and the blend then goes past the ends. For a float tween this runs user code, so the
// caller must check the tween again afterwards.
void TweenManager::Write(uint32_t index, TweenSlot& s, float e) {
    if (s.isFloat) {
        ++s.busy;
        s.set(Mix(s.from.x, s.to.x, e));
        --s.busy;
        EndBusy(index);
        return;
    }
    Transform& t = *s.transform;
    // Replaces one coordinate of the value the target has now, so tweens on different axes of the
    // same transform can run together without undoing each other.
    auto axis = [&](Vec3 v, int i) {
        v[i] = Mix(s.from.x, s.to.x, e);
        return v;
    };
    // A root's world position is its local one: skip rebuilding the world matrix to read it.
    auto world = [&] { return t.Parent() ? t.Position() : t.LocalPosition(); };
    switch (s.property) {
        case TweenProperty::Position: t.SetPosition(Mix(s.from, s.to, e)); break;
        case TweenProperty::PositionX: t.SetPosition(axis(world(), 0)); break;
        case TweenProperty::PositionY: t.SetPosition(axis(world(), 1)); break;
        case TweenProperty::PositionZ: t.SetPosition(axis(world(), 2)); break;
        case TweenProperty::LocalPosition: t.SetLocalPosition(Mix(s.from, s.to, e)); break;
        case TweenProperty::LocalPositionX: t.SetLocalPosition(axis(t.LocalPosition(), 0)); break;
        case TweenProperty::LocalPositionY: t.SetLocalPosition(axis(t.LocalPosition(), 1)); break;
        case TweenProperty::LocalPositionZ: t.SetLocalPosition(axis(t.LocalPosition(), 2)); break;
        case TweenProperty::Rotation:
        case TweenProperty::LocalRotation: {
            // The end rotations are used as they are, so rounding in Slerp cannot leave the target
            // slightly off.
            Quat q = e == 0.0f ? s.qFrom : e == 1.0f ? s.qTo : Slerp(s.qFrom, s.qTo, e);
            if (s.property == TweenProperty::Rotation)
                t.SetRotation(q);
            else
                t.SetLocalRotation(q);
            break;
        }
        case TweenProperty::LocalScale: t.SetLocalScale(Mix(s.from, s.to, e)); break;
    }
}

void TweenManager::WriteEnd(uint32_t index, TweenSlot& s) {
    // A yoyo that ends on a backward loop ends where it began.
    Write(index, s, s.backward ? 0.0f : 1.0f);
}

// Runs one callback and returns true only if the same tween is still in the same run and not
// paused, which means the caller may go on.
bool TweenManager::Invoke(uint32_t index, std::function<void()> TweenSlot::*callback) {
    TweenSlot& s = SlotAt(index);
    const uint32_t generation = s.generation, epoch = s.epoch;
    ++s.busy;
    (s.*callback)();
    --s.busy;
    EndBusy(index);
    return s.generation == generation && s.epoch == epoch && !s.paused;
}

void TweenManager::EndBusy(uint32_t index) {
    TweenSlot& s = SlotAt(index);
    // User code can nest on one slot, for example a setter that kills its tween with completion.
    // Only the outermost return applies what was put off.
    if (s.busy != 0) return;
    if (!_deferred.empty()) {
        size_t out = 0;
        for (size_t i = 0; i < _deferred.size(); ++i) {
            DeferredCallback& d = _deferred[i];
            // Requests for other slots are kept, in order, because those slots may still be busy
            // further up the stack.
            if (d.index != index) {
                if (out != i) _deferred[out] = std::move(d);
                ++out;
                continue;
            }
            // A callback meant for a tween that has since ended is dropped, so it cannot attach to
            // a later tween in this slot.
            if (d.generation == s.generation && s.live) s.*CallbackMember(d.which) = std::move(d.callback);
        }
        _deferred.resize(out);
    }
    if (s.releasePending) Release(index);
}

// ---- Ending ---------------------------------------------------------------------------

void TweenManager::Complete(uint32_t index) {
    TweenSlot& s = SlotAt(index);
    const uint32_t generation = s.generation;
    s.completing = true;
    if (s.onComplete && !Invoke(index, &TweenSlot::onComplete)) {
        // Killed inside (already ended) or restarted (lives on). Paused inside: it still ends.
        if (!(s.generation == generation && s.live && s.completing)) return;
    }
    // Passing false gives the plain ending; true would start the completion again.
    KillSlot(index, false);
}

void TweenManager::KillSlot(uint32_t index, bool complete) {
    TweenSlot& s = SlotAt(index);
    if (!s.live) return;
    if (complete && s.completing) return;  // the completion under way ends it
    // If the target is gone there is nothing to write to, so a completing kill falls through to
    // the plain one and onComplete does not run.
    if (complete && TargetAlive(s)) {
        const uint32_t generation = s.generation;
        s.completing = true;
        // A tween killed during its delay still needs its values, for instance to resolve a
        // relative end. This path calls neither onStart nor onUpdate, only onComplete.
        if (!s.started) {
            Begin(index, s);
            if (s.generation != generation || !s.live) return;
            s.started = true;
        }
        s.elapsed = s.duration;
        // Endless tweens have no last loop, so they finish at the end of the direction they are
        // going in.
        if (s.loops >= 0) {
            s.loopsDone = std::max(s.loops - 1, 0);
            // Where the last loop of a yoyo ends: back at the start after an even count.
            if (s.loopType == LoopType::Yoyo) s.backward = s.loops % 2 == 0;
        }
        WriteEnd(index, s);
        if (s.generation != generation || !s.live) return;
        Complete(index);
        return;
    }
    s.live = false;
    ++s.epoch;
    // From here every handle to this tween is dead, including those held by callbacks still on the
    // stack.
    if (++s.generation == 0) s.generation = 1;
    _stale[static_cast<int>(s.update)] = true;
    // No list entry carries ticket 0, so the entry left behind is skipped at once and removed at
    // the next tidy-up.
    s.ticket = 0;
    --_activeCount;
    if (s.busy)
        s.releasePending = true;  // freed once its running callback returns
    else
        Release(index);
}

void TweenManager::Release(uint32_t index) {
    TweenSlot& s = SlotAt(index);
    // Both counters survive the reset. If they began again from their defaults, an old handle, or
    // a step still on the stack, could take the slot's next tween for its own.
    const uint32_t generation = s.generation, epoch = s.epoch;
    // Moving the functions out first: destroying a callback's captures may run user code
    // (a destructor) that reaches this slot; it must find it already clean.
    TweenSlot old = std::move(s);
    s = TweenSlot{};
    s.generation = generation;
    s.epoch = epoch;
    s.nextFree = _freeHead;
    // `old` is destroyed on return, after the slot is back in the free list, so a destructor that
    // makes a tween can take this very slot.
    _freeHead = index;
}

int TweenManager::Kill(const Object& target, bool complete) {
    // The matches are taken first: completion callbacks may make new tweens of the same
    // target, which must live whichever slot they land in.
    const HandleId id = target.Id();
    std::vector<Tween> matches;
    for (uint32_t i = 0; i < _slotCount; ++i) {
        const TweenSlot& s = SlotAt(i);
        // Matching the owner as well means that a scene object takes the tweens of its components
        // with it, while a component takes only its own.
        if (s.live && (s.target == id || s.owner == id))
            matches.push_back(Tween(_registryIndex, _registryGeneration, i, s.generation));
    }
    int killed = 0;
    // Each match is resolved again, because an earlier one's callbacks may have ended it already;
    // those are not counted.
    for (const Tween& t : matches)
        if (Resolve(t)) {
            KillSlot(t._index, complete);
            ++killed;
        }
    return killed;
}

void TweenManager::KillAll() {
    // The bound is fixed at the start, so slots added while captures are being destroyed do not
    // extend the loop. No completion callbacks run.
    const uint32_t count = _slotCount;
    for (uint32_t i = 0; i < count; ++i)
        if (SlotAt(i).live) KillSlot(i, false);
}

// ---- The Tweens functions -------------------------------------------------------------

namespace Tweens {

namespace detail {
TweenManager& ManagerOf(const Transform& t) { return TweenManager::Of(t.GetScene()); }
}  // namespace detail

// The target's own scene decides which manager is used. A null target, or one without a scene
// object, falls back to the current scene, which must then exist.
static TweenManager& ManagerFor(const Object* target) {
    const SceneObject* owner = OwnerOf(target);
    Scene* scene = owner ? &owner->GetScene() : Scene::Current();
    assert(scene && "a tween needs a scene: make one before tweening");
    return TweenManager::Of(*scene);
}

Tween Float(float from, float to, float seconds, std::function<void(float)> onStep) {
    return ManagerFor(nullptr).TweenFloat(nullptr, nullptr, from, std::move(onStep), to, seconds);
}

Tween Float(std::function<float()> get, std::function<void(float)> set, float to, float seconds) {
    // The 0 is only a placeholder: Begin replaces it with the getter's result when the tween
    // starts.
    return ManagerFor(nullptr).TweenFloat(nullptr, std::move(get), 0, std::move(set), to, seconds);
}

Tween Float(const Object* target, float from, float to, float seconds, std::function<void(float)> onStep) {
    return ManagerFor(target).TweenFloat(target, nullptr, from, std::move(onStep), to, seconds);
}

Tween Float(const Object* target, std::function<float()> get, std::function<void(float)> set,
            float to, float seconds) {
    return ManagerFor(target).TweenFloat(target, std::move(get), 0, std::move(set), to, seconds);
}

int Kill(const Object& target, bool complete) { return ManagerFor(&target).Kill(target, complete); }

// Counts the current scene only, including paused and delayed tweens, and gives 0 when there is no
// scene.
size_t ActiveCount() {
    Scene* scene = Scene::Current();
    return scene ? TweenManager::Of(*scene).ActiveCount() : 0;
}

}  // namespace Tweens

}  // namespace engine

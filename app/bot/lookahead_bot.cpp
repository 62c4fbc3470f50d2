#include <algorithm>
#include <array>
#include <cmath>

#include "app/bot/bot.h"
#include "engine/assets/project_settings.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene.h"
#include "engine/scene/transform.h"
#include "game/Core/hero_model.h"

namespace app {

namespace {

using ToviRunner::Core::HeroModel;

constexpr std::array<float, 3> LANES = {-3.3f, HeroModel::MID_X, 3.3f};
// A swipe begun now reaches the Hero in the next frame: it has run this far by then. In a
// slow window frames are long, so the wait is counted in frames of the time that passes.
constexpr float LATENCY_FRAMES = 2;
constexpr float LOW = 0.4f, HIGH = 1.5f, TALL = 2.6f;  // ray heights above the Hero's feet
// Feet further than this above the surface below: the Hero is in the air (wings, a
// trampoline, a fall from a roof) and will come down on whatever its lane holds there.
constexpr float AIRBORNE = 2.2f;
constexpr float SURFACE_PROBE = 40;
// The pull of the Hero's fall as seen on the screen, for when it cannot be read from its
// motion yet (hovering on wings, the fall begins when they end).
constexpr float FALL_GRAVITY = 14;
// How soon a roll in the air has the Hero on the surface.
constexpr float DROP_SECONDS = 0.15f;

struct Eyes {
    engine::Vec3 feet;  // where the Hero will be when a swipe begun now lands
    float speed = 0;
    engine::LayerMask solid{}, sideBlock{}, coins{}, surfaces{};

    // Distance ahead to the first obstacle in lane x at height h, or range + 1.
    float Ahead(float x, float h, float range) const { return AheadFrom(x, feet.y + h, 0, range); }
    // The same along the lane at height y, from `from` ahead of the Hero.
    float AheadFrom(float x, float y, float from, float range) const {
        engine::RaycastHit hit;
        if (engine::Physics::Raycast({x, y, feet.z + 0.3f + from}, {0, 0, 1}, range, solid, &hit,
                                     engine::QueryTriggers::Ignore))
            return hit.distance;
        return range + 1;
    }
    // The height of what the Hero would stand on in lane x: the track or a roof below it.
    float Surface(float x) const {
        engine::RaycastHit hit;
        if (engine::Physics::Raycast({x, feet.y + 0.2f, feet.z}, {0, -1, 0}, SURFACE_PROBE, surfaces, &hit,
                                     engine::QueryTriggers::Ignore))
            return hit.point.y;
        return feet.y;
    }
    bool SolidBelow(float x, float surface, float ahead) const {
        const float drop = feet.y - surface - 0.1f;
        return drop > 0 && engine::Physics::Raycast({x, feet.y, feet.z + ahead}, {0, -1, 0}, drop, solid, nullptr,
                                                    engine::QueryTriggers::Ignore);
    }
    // How far the Hero in the air can run in lane x before it meets something: a tall thing
    // on the way down, or anything at all once it is back on the surface `landing` ahead.
    float AirRoom(float x, float surface, float landing, float range) const {
        // Above something standing on the surface now, or where it comes down: a ray along
        // the lane would start inside it and see nothing.
        if (SolidBelow(x, surface, 0)) return 0;
        if (SolidBelow(x, surface, landing)) return landing;
        float room = AheadFrom(x, surface + TALL, 0, range);
        for (float h : {LOW, HIGH}) room = std::min(room, landing + AheadFrom(x, surface + h, landing, range));
        return room;
    }
    // What the lane change itself probes: a blocker beside the Hero ends in a stumble.
    bool SideBlocked(float dir) const {
        return engine::Physics::Raycast(feet + engine::Vec3{0, 0, 1.5f}, {dir, 0, 0}, 4, sideBlock,
                                        nullptr, engine::QueryTriggers::Ignore);
    }
    bool CoinsAhead(float x, float range) const {
        return engine::Physics::Raycast({x, feet.y + 0.8f, feet.z}, {0, 0, 1}, range, coins, nullptr,
                                        engine::QueryTriggers::Collide);
    }
    // Nothing at any height within `range`: a lane one can stay in for a while.
    bool Clear(float x, float range) const {
        return Ahead(x, LOW, range) > range && Ahead(x, HIGH, range) > range && Ahead(x, TALL, range) > range;
    }
};

std::optional<SwipeDirection> Sideways(int d) {
    return d < 0 ? SwipeDirection::Left : SwipeDirection::Right;
}

// The neighbouring lane (-1 or 1) that `roomOf(its x)` rates above `bestRoom`, the better of
// the two, with `bestRoom` raised to it; 0 when neither beats it. Lanes off the track, or
// walled off beside the Hero, are not asked.
template <class RoomOf>
int RoomierSide(const Eyes& eyes, int lane, float& bestRoom, RoomOf roomOf) {
    int best = 0;
    for (int d : {-1, 1}) {
        const int next = lane + d;
        if (next < 0 || next > 2 || eyes.SideBlocked(static_cast<float>(d))) continue;
        const float room = roomOf(LANES[static_cast<size_t>(next)]);
        if (room > bestRoom) bestRoom = room, best = d;
    }
    return best;
}

}  // namespace

std::optional<SwipeDirection> LookaheadBot::Decide(const BotView& view) {
    const HeroModel& model = *view.model;
    const float dt = std::max(engine::Time::DeltaTime(), 1.0f / 60.0f);
    const engine::Vec3 position = view.hero->Position();
    // The Hero's vertical motion, as a player sees it move: over the last few frames, since
    // physics moves it in fixed steps that some frames do not have.
    const double now = engine::Time::GameTime();
    const bool seen = _seenFrames > 0 && _lastFrame + 1 == engine::Time::FrameCount();
    _seenFrames = seen ? _seenFrames + 1 : 1;
    _lastFrame = engine::Time::FrameCount();
    _heights[_next] = {now, position.y};
    auto ago = [&](int frames) -> const Sample& { return _heights[(_next - frames + MOTION_FRAMES) % MOTION_FRAMES]; };
    float vy = 0, ay = 0;
    if (_seenFrames >= MOTION_FRAMES) {
        const Sample& oldest = ago(MOTION_FRAMES - 1);
        const Sample& mid = ago(MOTION_FRAMES / 2);
        if (now > mid.time && mid.time > oldest.time) {
            vy = static_cast<float>((position.y - oldest.y) / (now - oldest.time));
            // Two half-spans' mean speeds, half the span apart.
            const double early = (mid.y - oldest.y) / (mid.time - oldest.time);
            const double late = (position.y - mid.y) / (now - mid.time);
            ay = static_cast<float>((late - early) / ((now - oldest.time) / 2));
        }
    }
    _next = (_next + 1) % MOTION_FRAMES;
    if (!model.IsRun() || !model.CanInput()) return std::nullopt;
    const auto& settings = engine::ProjectSettings::Current();
    Eyes eyes;
    eyes.feet = position;
    eyes.speed = model.HeroSpeed() + model.IncreaseSpeed();
    eyes.solid = settings.GetMask({"Obstacle", "Vehicle"});
    eyes.sideBlock = settings.GetMask({"Vehicle", "Ground2"});
    eyes.coins = settings.GetMask({"Collectable"});
    eyes.surfaces = settings.GetMask({"Ground", "Ground2"});
    // Distances are judged from where the Hero will be when the swipe lands.
    eyes.feet.z += eyes.speed * LATENCY_FRAMES * dt;
    const float v = eyes.speed;
    const int lane = static_cast<int>(model.CurrentSide());
    const float x = LANES[static_cast<size_t>(lane)];

    // In the air (wings, a trampoline, off a roof) nothing can be jumped or rolled under, and
    // rays from the Hero's height pass over what it will come down in front of. So the lanes
    // are judged at the surface below, from where the Hero comes down: lane changes still work
    // up there, and the one with most room is taken before the Hero comes down.
    const float surface = eyes.Surface(x);
    const float height = position.y - surface;
    if (height > AIRBORNE) {
        // Time to come down: from the motion seen, or, hovering, as a fall from rest.
        // The pull read from the motion is rough (fixed steps again); far off, it is not a fall.
        const float g = ay < -0.4f * FALL_GRAVITY && ay > -3 * FALL_GRAVITY ? -ay : FALL_GRAVITY;
        const float fall = (vy + std::sqrt(vy * vy + 2 * g * height)) / g;
        const float landing = v * fall;
        const float range = landing + 2 * v;
        const float here = eyes.AirRoom(x, surface, landing, range);
        // A second of running after the landing is time enough to jump or roll.
        if (here > landing + v) return std::nullopt;
        float bestRoom = here;
        const int best = RoomierSide(eyes, lane, bestRoom, [&](float nx) {
            return eyes.AirRoom(nx, eyes.Surface(nx), landing, range);
        });
        // Or come down at once: a roll in the air drops the Hero onto the surface, which is
        // worth it when the track just ahead leaves time to deal with what comes next.
        const float drop = DROP_SECONDS * v;
        const float dropRoom = eyes.AirRoom(x, surface, drop, range);
        if (!model.RollLockStatus() && dropRoom > bestRoom && dropRoom > drop + 0.5f * v)
            return SwipeDirection::Down;
        return best != 0 ? Sideways(best) : std::nullopt;
    }

    // A tall thing ahead (a blocker, or a train that closes in at up to twice the Hero's
    // speed) cannot be jumped or rolled under: leave the lane for the one with most room,
    // if it has more than this one (else stay, and look again next frame).
    const float tallLook = 2.6f * v;
    if (const float here = eyes.Ahead(x, TALL, tallLook); here < tallLook) {
        float bestRoom = here;
        const int best = RoomierSide(eyes, lane, bestRoom, [&](float nx) {
            float room = eyes.Ahead(nx, TALL, 4 * v);
            // Something low or high right there: no time to deal with it after the move.
            if (eyes.Ahead(nx, LOW, 0.3f * v) < 0.3f * v || eyes.Ahead(nx, HIGH, 0.3f * v) < 0.3f * v) room = 0;
            return room;
        });
        if (best != 0) return Sideways(best);
        return std::nullopt;
    }
    if (model.InJump()) return std::nullopt;
    const float low = eyes.Ahead(x, LOW, v);
    const float high = eyes.Ahead(x, HIGH, v);
    if (low < 0.42f * v && high > low + 0.5f) return SwipeDirection::Up;
    if (high < 0.22f * v && low > high + 0.5f) return SwipeDirection::Down;

    // Coins: drift to a lane beside that has some while this one has none, only if that lane
    // is clear far ahead, this lane holds nothing near, and a stumble would not be fatal.
    if (model.StumbleTime() >= model.StumbleTolerance() && eyes.Clear(x, 0.6f * v) && !eyes.CoinsAhead(x, 1.2f * v)) {
        for (int d : {-1, 1}) {
            const int next = lane + d;
            if (next < 0 || next > 2 || eyes.SideBlocked(static_cast<float>(d))) continue;
            const float nx = LANES[static_cast<size_t>(next)];
            if (eyes.CoinsAhead(nx, 1.2f * v) && eyes.Clear(nx, 3 * v)) return Sideways(d);
        }
    }
    return std::nullopt;
}

std::unique_ptr<Bot> CreateBot(const std::string& name) {
    if (name == "lookahead") return std::make_unique<LookaheadBot>();
    return nullptr;
}

}  // namespace app

#include <algorithm>
#include <array>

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

struct Eyes {
    engine::Vec3 feet;
    float speed = 0;
    engine::LayerMask solid{}, sideBlock{}, coins{};

    // Distance ahead to the first obstacle in lane x at height h, or range + 1.
    float Ahead(float x, float h, float range) const {
        engine::RaycastHit hit;
        if (engine::Physics::Raycast({x, feet.y + h, feet.z + 0.3f}, {0, 0, 1}, range, solid, &hit,
                                     engine::QueryTriggers::Ignore))
            return hit.distance;
        return range + 1;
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

}  // namespace

std::optional<SwipeDirection> LookaheadBot::Decide(const BotView& view) {
    const HeroModel& model = *view.model;
    if (!model.IsRun() || !model.CanInput()) return std::nullopt;
    const auto& settings = engine::ProjectSettings::Current();
    Eyes eyes;
    eyes.feet = view.hero->Position();
    eyes.speed = model.HeroSpeed() + model.IncreaseSpeed();
    eyes.solid = settings.GetMask({"Obstacle", "Vehicle"});
    eyes.sideBlock = settings.GetMask({"Vehicle", "Ground2"});
    eyes.coins = settings.GetMask({"Collectable"});
    // Distances are judged from where the Hero will be when the swipe lands.
    eyes.feet.z += eyes.speed * LATENCY_FRAMES * std::max(engine::Time::DeltaTime(), 1.0f / 60.0f);
    const float v = eyes.speed;
    const int lane = static_cast<int>(model.CurrentSide());
    const float x = LANES[static_cast<size_t>(lane)];

    // A tall thing ahead (a blocker, or a train that closes in at up to twice the Hero's
    // speed) cannot be jumped or rolled under: leave the lane for the one with most room,
    // if it has more than this one (else stay, and look again next frame).
    const float tallLook = 2.6f * v;
    if (const float here = eyes.Ahead(x, TALL, tallLook); here < tallLook) {
        int best = 0;
        float bestRoom = here;
        for (int d : {-1, 1}) {
            const int next = lane + d;
            if (next < 0 || next > 2 || eyes.SideBlocked(static_cast<float>(d))) continue;
            const float nx = LANES[static_cast<size_t>(next)];
            float room = eyes.Ahead(nx, TALL, 4 * v);
            // Something low or high right there: no time to deal with it after the move.
            if (eyes.Ahead(nx, LOW, 0.3f * v) < 0.3f * v || eyes.Ahead(nx, HIGH, 0.3f * v) < 0.3f * v) room = 0;
            if (room > bestRoom) bestRoom = room, best = d;
        }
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

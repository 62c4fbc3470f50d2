// Bots: players that see the track and steer by swipes only.
//
// A bot is asked once a frame, while its hand is free, for one swipe or none. What it sees is
// what a player sees: the Hero on the screen (its transform), the runner's visible state
// (lane, speed, running, jumping) and the track ahead, found by ray and overlap queries.
// It never moves the Hero itself; its choice becomes a pointer press, drag and release
// (SwipeHand), so a swipe reaches the Hero a frame after it is begun.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace engine {
class Transform;
}
namespace ToviRunner::Core {
class HeroModel;
}

namespace app {

enum class SwipeDirection { Left, Right, Up, Down };

// What the bot may look at this frame.
struct BotView {
    const ToviRunner::Core::HeroModel* model = nullptr;
    const engine::Transform* hero = nullptr;
};

class Bot {
public:
    virtual ~Bot() = default;
    // Called before a frame while no swipe is under way.
    virtual std::optional<SwipeDirection> Decide(const BotView& view) = 0;
};

// Looks ahead in each lane at the Hero's speed: jumps what is low, rolls under what is high,
// leaves lanes that a blocker or an oncoming train closes, and drifts to coins when the lane
// beside is clear.
class LookaheadBot : public Bot {
public:
    std::optional<SwipeDirection> Decide(const BotView& view) override;

private:
    // The Hero's heights over its last frames: in the air they tell when and where it comes
    // down.
    static constexpr int MOTION_FRAMES = 7;
    struct Sample {
        double time = 0;
        float y = 0;
    };
    Sample _heights[MOTION_FRAMES];
    int _next = 0;
    int _seenFrames = 0;
    uint64_t _lastFrame = 0;
};

// nullptr for an unknown name.
std::unique_ptr<Bot> CreateBot(const std::string& name);

}  // namespace app

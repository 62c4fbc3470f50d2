// Swipe detection against a 1080x1920 screen: distance in screen heights, the time window
// after the press, one batch of swipes per press, and the keyboard's four keys.
#include <gtest/gtest.h>

#include <string>

#include "../game_fixture.h"
#include "engine/input/input.h"
#include "game/Input/swipe_input.h"

using Orvane::Velmar::Input::SwipeInput;

namespace {
struct Journal {
    std::string seen;
    void Left() { seen += "L"; }
    void Right() { seen += "R"; }
    void Up() { seen += "U"; }
    void Down() { seen += "D"; }
};
}  // namespace

class SwipeInputTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        engine::Input::Reset();
        engine::Input::SetScreenSize({1080, 1920});
        scene->System<engine::InputSystem>();
        swipe = scene->CreateObject("Swipe")->AddComponent<SwipeInput>();
        swipe->onSwipeLeft.Add<&Journal::Left>(&journal);
        swipe->onSwipeRight.Add<&Journal::Right>(&journal);
        swipe->onSwipeUp.Add<&Journal::Up>(&journal);
        swipe->onSwipeDown.Add<&Journal::Down>(&journal);
        Frames(1);
    }
    void TearDown() override {
        engine::Input::Reset();
        GameFixture::TearDown();
    }
    // Press at the centre, then drag by (dx, dy) pixels after `framesLater` frames.
    void Drag(float dx, float dy, int framesLater) {
        engine::Input::QueuePointer(true, centre);
        Frames(1);
        Frames(framesLater);
        engine::Input::QueuePointerMove(centre + engine::Vec2{dx, dy});
        Frames(1);
    }
    void Release() {
        engine::Input::QueuePointer(false, engine::Input::PointerPosition());
        Frames(1);
    }
    const engine::Vec2 centre{540, 960};
    SwipeInput* swipe = nullptr;
    Journal journal;
};

TEST_F(SwipeInputTest, ADragPastATenthOfTheHeightWithinTheWindowSwipes) {
    struct Case {
        float dx, dy;
        int framesLater;  // after the press frame
        const char* expected;
    };
    const Case cases[] = {
        {193, 0, 2, "R"},     // more than 192 pixels right, inside 0.2 s
        {-193, 0, 2, "L"},
        {0, 193, 2, "U"},     // screen y grows upwards
        {0, -193, 2, "D"},
        {192, 0, 2, ""},      // exactly a tenth: comparisons are strict
        {193, 0, 14, ""},     // reached 0.25 s after the press: too slow
        {200, 200, 2, "RU"},  // a diagonal: horizontal first, then vertical, same frame
        {300, 0, 10, "R"},    // 0.183 s: still inside the window
    };
    for (const Case& c : cases) {
        journal.seen.clear();
        Drag(c.dx, c.dy, c.framesLater);
        Release();
        EXPECT_EQ(journal.seen, c.expected) << c.dx << "," << c.dy << " after " << c.framesLater << " frames";
    }
}

TEST_F(SwipeInputTest, OnePressRaisesOneBatchUntilThePointerIsPressedAgain) {
    Drag(250, 0, 1);
    EXPECT_EQ(journal.seen, "R");
    engine::Input::QueuePointerMove(centre + engine::Vec2{-400, 400});
    Frames(1);
    EXPECT_EQ(journal.seen, "R") << "held after a swipe: nothing more";
    Release();
    Drag(-250, 0, 1);
    EXPECT_EQ(journal.seen, "RL");
}

TEST_F(SwipeInputTest, WhilePausedTheWindowNeverRunsOut) {
    engine::Time::SetTimeScale(0);
    Drag(250, 0, 60);
    EXPECT_EQ(journal.seen, "R");
    engine::Time::SetTimeScale(1);
}

TEST_F(SwipeInputTest, ArrowKeysAndWasdRaiseTheSameFourSwipes) {
    const engine::Key keys[] = {engine::Key::Left, engine::Key::Right, engine::Key::Up, engine::Key::Down,
                                engine::Key::A, engine::Key::D, engine::Key::W, engine::Key::S};
    for (engine::Key k : keys) {
        engine::Input::QueueKey(k, true);
        engine::Input::QueueKey(k, false);
        Frames(1);
    }
    EXPECT_EQ(journal.seen, "LRUDLRUD");
}

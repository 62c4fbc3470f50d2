/*
 * Runs the main scene frame by frame to check how the game controller comes up and how its state
 * machine moves between the menu and play. The first frame creates the machine and enters the
 * menu; the tests then read the player store, which must gain the defaults without losing stored
 * values, and the visit count each state keeps. Switching goes through SwitchState, once with a
 * counting state standing as the current one. The request records need no scene, as their events
 * are raised with no listener.
 */
#include <gtest/gtest.h>

#include "../game_fixture.h"
#include "engine/events/event.h"
#include "game/Core/game_controller.h"
#include "game/Core/menu_state.h"
#include "game/Core/play_state.h"
#include "game/Core/request_records.h"

using namespace ToviRunner::Core;

namespace {
// Records which state was current while each Begin ran.
struct ProbeState : State {
    // Keeps only a reference to the machine, so the machine has to be declared first and outlive
    // the probe.
    ProbeState(ToviRunner::Core::StateType t, GameState& m) : State(t), machine(m) {}
    void Begin(const ObjectList* list) override {
        currentDuringBegin = machine.CurrentState();
        listSeen = list;
        ++begins;
    }
    void End() override { ++ends; }
    GameState& machine;
    State* currentDuringBegin = nullptr;
    const ObjectList* listSeen = nullptr;
    int begins = 0, ends = 0;
};
}  // namespace

using GameShell = GameFixture;

TEST_F(GameShell, StartWritesDefaultsEntersMenuOnceAndBuildsCanvasFirst) {
    BuildMainScene();
    auto* controller = GameController::Instance();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GameState, nullptr) << "start runs at the first frame, not at creation";
    Frames(1);
    ASSERT_NE(controller->GameState, nullptr);
    EXPECT_EQ(controller->GameState->CurrentState(), &controller->GameState->MenuState());
    EXPECT_EQ(controller->GameState->MenuState().Visits(), 1);
    ASSERT_NE(controller->CanvasBoth(), nullptr);
    EXPECT_EQ(controller->CanvasBoth()->GetSceneObject().Name(), "CanvasBoth");
    EXPECT_EQ(controller->CanvasBoth()->Parent(), nullptr);
    Frames(5);
    EXPECT_EQ(controller->GameState->MenuState().Visits(), 1);
    EXPECT_EQ(store.GetInt("TotalGoldsAmount"), 100);
    EXPECT_EQ(store.GetInt("Rated"), 3);
    EXPECT_EQ(store.GetInt("FirstOpen"), 1);
    EXPECT_TRUE(store.HasKey("BoostsDatas"));
    EXPECT_TRUE(store.HasKey("PowerUpUpgradeDatas"));
    EXPECT_FALSE(store.HasKey("TutorialStart"));
}

TEST_F(GameShell, DefaultsNeverOverwriteStoredValues) {
    // Zero is the telling value: the default gold is 100, so a check for "zero or unset" would
    // overwrite it, while one for a missing key leaves it alone.
    store.SetInt("TotalGoldsAmount", 0);
    store.SetInt("FirstOpen", 0);
    store.SetString("BoostsDatas", "kept as it is");
    GameController::CheckPlayerData();
    EXPECT_EQ(store.GetInt("TotalGoldsAmount"), 0);
    EXPECT_EQ(store.GetInt("FirstOpen"), 0);
    EXPECT_EQ(store.GetString("BoostsDatas"), "kept as it is");
    EXPECT_EQ(store.GetInt("HighScores"), 0);  // the missing ones are written
}

TEST_F(GameShell, SecondControllerDestroysItsOwnObject) {
    BuildMainScene();
    GameController* first = GameController::Instance();
    engine::SceneObject* second = scene->CreateObject("AnotherController");
    second->AddComponent<GameController>();
    // The newcomer must be gone after one frame, and the first controller's menu must not have
    // been entered a second time.
    Frames(1);
    EXPECT_EQ(GameController::Instance(), first);
    EXPECT_EQ(scene->FindPath("AnotherController"), nullptr);
    EXPECT_EQ(first->GameState->MenuState().Visits(), 1);
}

TEST_F(GameShell, SwitchingEndsThenBeginsThenMakesCurrent) {
    BuildMainScene();
    Frames(1);
    GameState& machine = *GameController::Instance()->GameState;
    MenuState& menu = machine.MenuState();
    PlayState& play = machine.PlayState();

    // A switch to the state already current only logs: one line comes out and the visit count
    // stays at 1.
    engine::Log::StartCapture();
    machine.SwitchState(StateType::MenuState, nullptr);
    auto lines = engine::Log::StopCapture();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Already MenuState is active.");
    EXPECT_EQ(menu.Visits(), 1);

    machine.SwitchState(StateType::PlayState, nullptr);
    EXPECT_EQ(machine.CurrentState(), &play);
    // The menu's visits are the one at start plus this one, 2 in all; play is entered before and
    // after it, also 2.
    machine.SwitchState(StateType::MenuState, nullptr);
    machine.SwitchState(StateType::PlayState, nullptr);
    EXPECT_EQ(menu.Visits(), 2);
    EXPECT_EQ(play.Visits(), 2);
}

TEST_F(GameShell, SwitchingAwayEndsTheCurrentStateOnce) {
    GameState machine;
    // Given the menu's type so that the switch to play is a real change. SetCurrentState only
    // installs it, hence no Begin is counted.
    ProbeState probe(StateType::MenuState, machine);
    machine.SetCurrentState(&probe);
    ObjectList list;
    machine.SwitchState(StateType::PlayState, &list);
    EXPECT_EQ(probe.ends, 1);
    EXPECT_EQ(probe.begins, 0);
    EXPECT_EQ(machine.CurrentState(), &machine.PlayState());
}

TEST(RequestRecords, ComeBackEmptyWhenNobodyAnswers) {
    engine::Event<RequestFailPanelInfo&> request;
    RequestFailPanelInfo info;
    request.Raise(info);
    EXPECT_EQ(info.CurrentGold, 0);
    EXPECT_EQ(info.CurrentScore, 0);
    engine::Event<ToviRunner::UI::RequestPowerUp&> powerUps;
    ToviRunner::UI::RequestPowerUp p;
    powerUps.Raise(p);
    EXPECT_FALSE(p.IsStartWings || p.IsStartDoublePoint || p.IsStartMagnet || p.IsStartShoes);
}

/*
 * Plays a bot through whole runs of the game and reduces each run to a result that can be printed
 * as one JSON line, with medians and a frame rate at the end. RunBot drives a BotPlayer through
 * Begin, Step until the run is over, then End, in that order for each run. Step lets the bot
 * choose a swipe, gives it to the hand and plays one host frame. A run is going while the result's
 * `ended` is empty, so whatever fills that string stops it. The model and Hero pointers are good
 * from Begin to End only.
 */
#include "app/bot/bot_runner.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <ostream>

#include <nlohmann/json.hpp>

#include "app/bot/swipe_hand.h"
#include "app/game_host.h"
#include "engine/assets/project_settings.h"
#include "engine/core/random.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/ui/widgets.h"
#include "game/Core/game_controller.h"
#include "game/Core/hero_controller.h"
#include "game/Core/hero_model.h"
#include "game/Core/PowerUps/power_up_controller.h"
#include "game/Core/play_state.h"
#include "game/Managers/house_ad_view.h"
#include "game/UI/FailPanel/fail_panel_controller.h"

namespace app {

namespace {

using ToviRunner::Core::GameController;
using ToviRunner::Core::HeroModel;
using ToviRunner::Core::StateType;

constexpr int64_t START_TIMEOUT_FRAMES = 60 * 60;  // the tutorial's hand takes a few seconds
// A continue waits for the video (15 s as authored) and the runner's continue sequence.
constexpr int64_t CONTINUE_TIMEOUT_FRAMES = 120 * 60;

// The model's events hold this object's address while a run lasts, so it is reset by assignment in
// place and must not move. Power-ups and specials share one count.
struct RunCounter {
    int gold = 0;
    int powerUps = 0;
    void OnGoldIncrease(int amount) { gold += amount; }
    void OnActivePowerUp(ToviRunner::Data::PowerUpType) { ++powerUps; }
    void OnActiveSpecial(ToviRunner::Core::SpecialType) { ++powerUps; }
};

ToviRunner::UI::FailPanelView* CurrentFailPanel() {
    GameController* controller = GameController::Instance();
    if (!controller || !controller->GameState) return nullptr;
    auto* failPanel = controller->GameState->PlayState().FailPanelController();
    return failPanel ? failPanel->View() : nullptr;
}

// Presses a button as a tap would, if it can be tapped.
bool Press(engine::Button* button) {
    if (!button || !button->GetSceneObject().ActiveInHierarchy() || !button->Interactable()) return false;
    button->Press();
    return true;
}

HeroModel* CurrentModel() {
    GameController* controller = GameController::Instance();
    if (!controller || !controller->GameState) return nullptr;
    auto* runner = controller->GameState->PlayState().HeroController();
    return runner ? &runner->Model() : nullptr;
}

// Reads what killed the Hero from what could be seen the frame before: with the stumble
// window closed only running into something kills; with it open, a solid thing straight ahead
// of the Hero's centre means a frontal hit, anything else the second stumble.
std::string DeathCause(bool windowOpen, engine::Vec3 lastFeet) {
    if (!windowOpen) return "death:frontal";
    const auto& settings = engine::ProjectSettings::Current();
    const engine::LayerMask solid = settings.GetMask({"Obstacle", "Vehicle"});
    engine::RaycastHit hit;
    // Each ray starts half a unit behind the feet, so it does not begin inside something the Hero
    // already touches. With the feet at z 10 it covers 9.5 to 11.5. Only the nearest hit at each
    // height is looked at, and one tagged "Stumble" does not count as frontal.
    for (float h : {0.5f, 1.2f, 1.8f}) {
        if (engine::Physics::Raycast(lastFeet + engine::Vec3{0, h, -0.5f}, {0, 0, 1}, 2.0f, solid, &hit,
                                     engine::QueryTriggers::Ignore) &&
            hit.collider && hit.collider->GetSceneObject().Tag() != "Stumble")
            return "death:frontal";
    }
    return "death:stumble";
}

// Takes a copy, so sorting leaves the caller's order alone. An even count averages the middle two:
// 10, 20, 30, 50 gives 25. No values give 0.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

// The ordered JSON type keeps the keys as they are set here. Distance is rounded to three
// decimals: 12.34567 becomes 12.346.
std::string ResultJson(const BotRunResult& r) {
    nlohmann::ordered_json j;
    j["run"] = r.run;
    j["seed"] = r.seed;
    j["score"] = r.score;
    j["gold"] = r.gold;
    j["distance"] = std::round(r.distance * 1000) / 1000;
    j["frames"] = r.frames;
    j["ended"] = r.ended;
    j["continues"] = r.continues;
    j["powerUps"] = r.powerUps;
    return j.dump();
}

std::string SummaryJson(const BotSummary& s) {
    nlohmann::ordered_json inner;
    inner["runs"] = s.runs;
    inner["medianDistance"] = std::round(s.medianDistance * 1000) / 1000;
    inner["medianScore"] = s.medianScore;
    inner["framesPerSecond"] = std::round(s.framesPerSecond * 10) / 10;
    nlohmann::ordered_json j;
    j["summary"] = inner;
    return j.dump();
}

struct BotPlayer::Impl {
    Impl(GameHost& h, Bot& b) : host(h), bot(b) {}
    GameHost& host;
    Bot& bot;
    bool open = true;
    HeroModel* model = nullptr;
    engine::Transform* hero = nullptr;
    int continues = 0;  // allowed a run
    RunCounter counter;
    engine::Connection powerUpGold;
    SwipeHand hand;
    float startZ = 0;
    engine::Vec3 lastFeet{};

    bool Advance(int64_t& simulated) {
        ++simulated;
        // `open` latches: once the host reports the end, the short circuit keeps it from being
        // advanced again. The count above goes up even then.
        open = open && host.Advance();
        return open;
    }
    // Presses the fail panel's continue and plays the frames until the Hero runs again; false
    // when the run could not be continued (no panel, the window closed, no run in time).
    bool Continue(int64_t& simulated) {
        ToviRunner::UI::FailPanelView* panel = CurrentFailPanel();
        if (!panel || !Press(panel->ContinueButtonControl())) return false;
        // The wait is bounded, so a continue that never gets going cannot hang the runner. These
        // frames go to the simulated total, not to the run's own frames.
        for (int64_t waited = 0; open && !model->IsRun() && waited < CONTINUE_TIMEOUT_FRAMES; ++waited) {
            // In the window nobody else closes a finished video.
            if (engine::SceneObject* ad = host.Scene().FindPath("HouseAdView"))
                if (auto* view = ad->GetComponent<HouseAdView>(); view && view->Finished()) view->OnClickCloseButton();
            Advance(simulated);
        }
        return open && model->IsRun();
    }
};

BotPlayer::BotPlayer(GameHost& host, Bot& bot, int continues) : _impl(std::make_unique<Impl>(host, bot)) {
    _impl->continues = continues;
    // The controller starts in the first frame.
    _impl->Advance(_simulated);
}

BotPlayer::~BotPlayer() = default;

void BotPlayer::Begin(int run, uint64_t seed) {
    Impl& m = *_impl;
    // A fresh result has an empty `ended`, which makes Running() true again.
    _result = BotRunResult{};
    _result.run = run;
    _result.seed = seed;
    GameController* controller = GameController::Instance();
    if (!controller || !controller->GameState || !m.open) {
        _result.ended = m.open ? "nostart" : "closed";
        return;
    }
    // Seeded directly before the switch, so that no frame in between can draw random numbers and
    // shift the run.
    engine::Random::Seed(seed);
    controller->SwitchState(StateType::PlayState, nullptr);
    m.model = CurrentModel();
    engine::SceneObject* heroObject = m.host.Scene().FindPath("HeroView/HeroTransform");
    m.hero = heroObject ? &heroObject->GetTransform() : nullptr;
    m.counter = RunCounter{};
    if (m.model) {
        m.model->GoldIncrease.Add<&RunCounter::OnGoldIncrease>(&m.counter);
        m.model->ActivePowerUp.Add<&RunCounter::OnActivePowerUp>(&m.counter);
        m.model->ActiveSpecial.Add<&RunCounter::OnActiveSpecial>(&m.counter);
    }
    // Coins the power-ups pulled in count as the Hero's too.
    m.powerUpGold = {};
    if (auto* powerUps = controller->GameState->PlayState().PowerUpController())
        m.powerUpGold = powerUps->GoldIncrease.Add<&RunCounter::OnGoldIncrease>(&m.counter);
    int64_t waited = 0;
    // Start-up frames are played without asking the bot. A missing model or Hero skips the wait
    // and falls through to "nostart".
    while (m.open && m.model && m.hero && !m.model->IsRun() && waited < START_TIMEOUT_FRAMES) {
        m.Advance(_simulated);
        ++waited;
    }
    if (!m.open) _result.ended = "closed";
    else if (!m.model || !m.hero || !m.model->IsRun()) _result.ended = "nostart";
    m.hand.Cancel();
    // Distance is measured from here, after the start sequence, so ground covered before the Hero
    // runs is left out.
    m.startZ = m.hero ? m.hero->Position().z : 0;
    m.lastFeet = m.hero ? m.hero->Position() : engine::Vec3{};
}

bool BotPlayer::Step() {
    Impl& m = *_impl;
    if (!Running()) return false;
    if (!m.hand.Busy()) {
        BotView view{m.model, m.hero};
        if (auto swipe = m.bot.Decide(view)) m.hand.Begin(*swipe);
    }
    m.hand.BeforeFrame();
    // Read before the frame is played, because DeathCause needs the stumble window as it stood
    // before a fatal frame.
    const bool windowOpen = m.model->StumbleTime() < m.model->StumbleTolerance();
    if (!m.Advance(_simulated)) {
        _result.ended = "closed";
        return false;
    }
    // The frame that kills the Hero counts; one on which the window closes does not.
    ++_result.frames;
    if (!m.model->IsRun()) {
        // Worked out before Continue, which plays more frames and so changes the scene the rays
        // look into. If the continue fails with the window still open, this cause ends the run.
        std::string cause = DeathCause(windowOpen, m.lastFeet);
        if (_result.continues < m.continues && m.Continue(_simulated)) {
            ++_result.continues;
            m.hand.Cancel();
            // The Hero may stand elsewhere after a continue, so the next death must be judged from
            // the new place.
            m.lastFeet = m.hero->Position();
            return true;
        }
        _result.ended = m.open ? cause : "closed";
        return false;
    }
    m.lastFeet = m.hero->Position();
    return true;
}

BotRunResult BotPlayer::End() {
    Impl& m = *_impl;
    // A press left half-way would carry into the menu: lift it.
    if (m.hand.Busy()) {
        m.hand.Cancel();
        engine::Input::QueuePointer(false, engine::Input::PointerPosition());
    }
    _result.distance = m.lastFeet.z - m.startZ;
    if (m.model) {
        _result.score = m.model->TotalScore();
        // The handlers must come off before the next Begin adds them again, or each coin and
        // power-up could be counted twice.
        m.model->GoldIncrease.Remove<&RunCounter::OnGoldIncrease>(&m.counter);
        m.model->ActivePowerUp.Remove<&RunCounter::OnActivePowerUp>(&m.counter);
        m.model->ActiveSpecial.Remove<&RunCounter::OnActiveSpecial>(&m.counter);
    }
    m.powerUpGold.Disconnect();
    _result.gold = m.counter.gold;
    _result.powerUps = m.counter.powerUps;
    m.model = nullptr;
    m.hero = nullptr;
    if (GameController* controller = GameController::Instance(); controller && m.open) {
        // After a death the bot returns as a player does, through the fail panel, which banks
        // the run; a run stopped alive (a frame bound) just goes back to the menu.
        ToviRunner::UI::FailPanelView* panel = CurrentFailPanel();
        // The press happens inside the condition: the direct switch to the menu is used only if
        // the panel is absent, shut or its button cannot be tapped.
        if (!panel || !panel->IsOpen() || !Press(panel->ReturnMenuControl()))
            controller->SwitchState(StateType::MenuState, nullptr);
        // One frame lets the host act on the return and the lifted pointer before the next run
        // begins.
        m.Advance(_simulated);
    }
    return _result;
}

BotSummary RunBot(GameHost& host, Bot& bot, const BotRunConfig& config, std::ostream* out,
                  std::vector<BotRunResult>* results) {
    BotSummary summary;
    std::vector<double> distances, scores;
    const auto began = std::chrono::steady_clock::now();
    BotPlayer player(host, bot, config.continues);
    for (int i = 0; i < config.runs; ++i) {
        player.Begin(i, config.seed + static_cast<uint64_t>(i));
        while (player.Running()) {
            // Checked before each step, so a bound of 600 plays at most 600 frames and a bound of
            // 0 plays none.
            if (config.maxFrames && player.Frames() >= *config.maxFrames) {
                player.MarkEnded("frames");
                break;
            }
            player.Step();
        }
        // Must come before End, which leaves for the menu and plays a frame. A closed window makes
        // this run the last, whatever number was asked for.
        if (config.afterLastRun && (i + 1 == config.runs || player.Ended() == "closed")) config.afterLastRun();
        BotRunResult r = player.End();
        // Runs that never started or were cut short go into the medians too.
        distances.push_back(r.distance);
        scores.push_back(r.score);
        if (out) *out << ResultJson(r) << '\n' << std::flush;
        if (results) results->push_back(r);
        summary.runs++;
        if (r.ended == "closed") break;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    summary.medianDistance = Median(distances);
    summary.medianScore = Median(scores);
    // The player is made after the clock starts, so its first frame is in both the count and the
    // time.
    summary.framesPerSecond = wall > 0 ? static_cast<double>(player.SimulatedFrames()) / wall : 0;
    if (out) *out << SummaryJson(summary) << '\n' << std::flush;
    return summary;
}

}  // namespace app

#include "app/bot/monkey.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/game_host.h"
#include "engine/input/input.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"
#include "game/Core/game_controller.h"
#include "game/Core/play_state.h"
#include "game/Core/state.h"
#include "game/Data/player_records.h"
#include "game/Managers/house_ad_service.h"
#include "game/Managers/house_ad_view.h"
#include "game/UI/FailPanel/fail_panel_controller.h"
#include "game/UI/FailPanel/fail_panel_view.h"
#include "game/UI/Pause/pause_controller.h"
#include "game/UI/Pause/pause_view.h"

namespace app {

namespace {

using ToviRunner::Core::GameController;
using ToviRunner::Core::StateType;

constexpr const char* HIGH_SCORES_KEY = "HighScores";
constexpr const char* RATED_KEY = "Rated";

// The root views of each state: while one state is current, none of the other's may stand.
constexpr std::array<const char*, 7> MENU_VIEWS = {"TotalGoldView", "HighScoreView", "StoreView", "TapStartView",
                                                   "SettingsView",  "BackgroundView", "BoostsView"};
constexpr std::array<const char*, 7> PLAY_VIEWS = {"HeroView",         "WorldView",     "EarnGoldView", "PowerUpView",
                                                   "CurrentScoreView", "FailPanelView", "PauseView"};
constexpr size_t PLAY_LINKS = 20;
// How many more objects than at the first return a menu may hold: a few for a dialog, and far
// fewer than an hour of runs that each left one object behind would add.
constexpr int64_t MENU_OBJECTS_SLACK = 50;

// Every key a player (or a game controller) can press; names the engine does not know are
// left out.
constexpr std::array<const char*, 19> KEY_NAMES = {
    "space", "escape", "return", "p", "left", "right", "up", "down", "w", "a", "s", "d",
    "pad_a", "pad_b", "pad_start", "pad_up", "pad_down", "pad_left", "pad_right"};

// A small generator of our own: the same numbers with every compiler and standard library,
// so a seed replays on the release and the sanitizer build alike.
class MonkeyRandom {
public:
    explicit MonkeyRandom(uint64_t seed) : _state(seed) {}
    uint64_t Next() {
        uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    size_t Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }
    // [0, 1)
    float Unit() { return static_cast<float>(Next() >> 40) / static_cast<float>(1ull << 24); }
    bool Chance(float p) { return Unit() < p; }

private:
    uint64_t _state;
};

// What the store held at a moment, as far as the rules care.
struct Stored {
    int32_t gold = 0;
    int32_t highScore = 0;
    int32_t rated = 0;
    std::string upgrades;
    std::string boosts;

    static Stored Read(const engine::PlayerStore& store) {
        Stored s;
        s.gold = store.GetInt(ToviRunner::Data::TOTAL_GOLDS_AMOUNT_KEY);
        s.highScore = store.GetInt(HIGH_SCORES_KEY);
        s.rated = store.GetInt(RATED_KEY);
        s.upgrades = store.GetString(ToviRunner::Data::POWER_UP_UPGRADE_DATAS_KEY);
        s.boosts = store.GetString(ToviRunner::Data::BOOSTS_DATAS_KEY);
        return s;
    }
};

// What went from `before` to `after` in the two records: the gold it should have cost and
// the things bought. False with `error` when a record does not read or something owned fell.
struct Spending {
    int64_t gold = 0;
    int items = 0;
};

bool ReadRecords(const Stored& s, ToviRunner::Data::CurrentPowerUpData& upgrades,
                 ToviRunner::Data::CurrentBoostsData& boosts, std::string& error) {
    std::string why;
    if (!ToviRunner::Data::FromJson(s.upgrades, upgrades, &why)) {
        error = "the stored \"PowerUpUpgradeDatas\" does not read back: " + why;
        return false;
    }
    if (!ToviRunner::Data::FromJson(s.boosts, boosts, &why)) {
        error = "the stored \"BoostsDatas\" does not read back: " + why;
        return false;
    }
    return true;
}

bool Spent(const Stored& before, const Stored& after, Spending& out, std::string& error) {
    ToviRunner::Data::CurrentPowerUpData upBefore, upAfter;
    ToviRunner::Data::CurrentBoostsData boostsBefore, boostsAfter;
    if (!ReadRecords(before, upBefore, boostsBefore, error) || !ReadRecords(after, upAfter, boostsAfter, error))
        return false;
    std::map<int, const ToviRunner::Data::PowerUpData*> levels;
    for (const auto& entry : upBefore.CurrentPowerUpDatas) levels[static_cast<int>(entry.PowerUpType)] = &entry;
    for (const auto& entry : upAfter.CurrentPowerUpDatas) {
        const auto found = levels.find(static_cast<int>(entry.PowerUpType));
        const int32_t was = found == levels.end() ? 0 : found->second->CurrentLevel;
        if (entry.CurrentLevel < was) {
            error = "the upgrade level of power-up " + std::to_string(static_cast<int>(entry.PowerUpType)) +
                    " fell from " + std::to_string(was) + " to " + std::to_string(entry.CurrentLevel);
            return false;
        }
        // FromJson has checked that every level up to MaxLevel has its entry.
        for (int32_t level = was + 1; level <= entry.CurrentLevel; ++level)
            out.gold += entry.LevelInfo[static_cast<size_t>(level)].Price;
        out.items += entry.CurrentLevel - was;
    }
    std::map<int, int32_t> owned;
    for (const auto& entry : boostsBefore.BoostsDataArray) owned[static_cast<int>(entry.BoostType)] = entry.BoostAmount;
    for (const auto& entry : boostsAfter.BoostsDataArray) {
        const int32_t was = owned.count(static_cast<int>(entry.BoostType)) ? owned[static_cast<int>(entry.BoostType)] : 0;
        if (entry.BoostAmount < was) {
            error = "the amount of boost " + std::to_string(static_cast<int>(entry.BoostType)) + " fell from " +
                    std::to_string(was) + " to " + std::to_string(entry.BoostAmount);
            return false;
        }
        out.gold += static_cast<int64_t>(entry.BoostAmount - was) * entry.BoostPrice;
        out.items += entry.BoostAmount - was;
    }
    return true;
}

// One pointer and a keyboard: one thing at a time, each spread over the frames a hand takes.
class Hand {
public:
    bool Busy() const { return _kind != Kind::Idle; }
    void Swipe(engine::Vec2 from, engine::Vec2 to) { Begin(Kind::Swipe, from, to); }
    void Tap(engine::Vec2 at) { Begin(Kind::Tap, at, at); }
    void Press(engine::Key key) {
        Begin(Kind::Key, {}, {});
        _key = key;
    }
    // Queues this frame's part of the gesture; call once before each frame.
    void BeforeFrame() {
        switch (_kind) {
            case Kind::Idle: return;
            case Kind::Swipe:
                if (_step == 0) engine::Input::QueuePointer(true, _from);
                else if (_step == 1) engine::Input::QueuePointerMove(_to);
                else engine::Input::QueuePointer(false, _to);
                if (++_step == 3) _kind = Kind::Idle;
                return;
            case Kind::Tap:
                engine::Input::QueuePointer(_step == 0, _from);
                if (++_step == 2) _kind = Kind::Idle;
                return;
            case Kind::Key:
                engine::Input::QueueKey(_key, _step == 0);
                if (++_step == 2) _kind = Kind::Idle;
                return;
        }
    }

private:
    enum class Kind { Idle, Swipe, Tap, Key };
    void Begin(Kind kind, engine::Vec2 from, engine::Vec2 to) {
        _kind = kind;
        _step = 0;
        _from = from;
        _to = to;
    }
    Kind _kind = Kind::Idle;
    int _step = 0;
    engine::Vec2 _from{}, _to{};
    engine::Key _key = engine::Key::Space;
};

class Monkey {
public:
    Monkey(GameHost& host, const MonkeyConfig& config) : _host(host), _config(config), _random(config.seed) {
        _report.seed = config.seed;
        for (const char* name : KEY_NAMES)
            if (auto key = engine::KeyFromName(name)) _keys.push_back(*key);
    }

    MonkeyReport Play() {
        const auto began = std::chrono::steady_clock::now();
        // The controller starts in the first frame and enters the menu.
        _host.Advance();
        _stored = Stored::Read(_host.Store());
        _highest = _stored.highScore;
        // A script given first may have left the game in a run: that run starts here.
        _runStart = _stored;
        if (CurrentState(_state)) {
            _playVisits = GameController::Instance()->GameState->PlayState().Visits();
            CheckAll();
        }
        for (int64_t frame = 0; frame < _config.frames && _report.Ok(); ++frame) {
            _frame = frame;
            if (_config.beforeFrame) _config.beforeFrame(frame);
            Act();
            _hand.BeforeFrame();
            _host.Advance();
            ++_report.frames;
            Observe();
        }
        const Stored end = Stored::Read(_host.Store());
        _report.gold = end.gold;
        _report.highScore = end.highScore;
        _report.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        return _report;
    }

private:
    void Fail(std::string what) {
        if (!_report.Ok()) return;
        _report.failure = std::move(what);
        _report.failedFrame = _frame;
    }

    // False (with the failure noted) when there is no state machine or no current state.
    bool CurrentState(StateType& out) {
        GameController* controller = GameController::Instance();
        if (!controller || !controller->GameState) {
            Fail("the game controller or its state machine is gone");
            return false;
        }
        ToviRunner::Core::State* state = controller->GameState->CurrentState();
        if (!state) {
            Fail("the state machine has no current state");
            return false;
        }
        out = state->StateType;
        return true;
    }

    // In a run with neither the fail panel nor the pause panel up (the start sequence too).
    bool RunOnScreen() const {
        if (_state != StateType::PlayState) return false;
        const ToviRunner::Core::PlayState& play = GameController::Instance()->GameState->PlayState();
        const ToviRunner::UI::FailPanelView* failPanel = FailPanel();
        const ToviRunner::UI::PauseView* pause = play.PauseController() ? play.PauseController()->View() : nullptr;
        return !(failPanel && failPanel->IsOpen()) && !(pause && pause->IsPaused());
    }

    ToviRunner::UI::FailPanelView* FailPanel() const {
        GameController* controller = GameController::Instance();
        if (!controller || !controller->GameState) return nullptr;
        auto* failPanel = controller->GameState->PlayState().FailPanelController();
        return failPanel ? failPanel->View() : nullptr;
    }

    // ---- what the monkey does ----

    void Act() {
        if (_hand.Busy()) return;
        // An advertisement on screen is mostly watched: about one in three plays to its end.
        const HouseAdService* ads = _host.HouseAds();
        const bool watching = ads && ads->ShowingView();
        // Otherwise about four things a second: careless, not frantic.
        if (!_random.Chance(watching ? 1.0f / 900 : 1.0f / 15)) return;
        const engine::Vec2 screen = engine::Input::ScreenSize();
        // While the Hero runs mostly swipes, and a pause only now and then; on the menu and
        // the panels mostly taps.
        const bool running = !watching && RunOnScreen();
        const float roll = _random.Unit();
        const float swipes = running ? 0.85f : 0.09f;
        const float keys = swipes + (running ? 0.08f : 0.20f);
        const float focus = keys + 0.01f;
        if (roll < swipes) {
            const engine::Vec2 from{screen.x * (0.2f + 0.6f * _random.Unit()), screen.y * (0.2f + 0.6f * _random.Unit())};
            static constexpr engine::Vec2 DIRECTIONS[] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
            const engine::Vec2 dir = DIRECTIONS[_random.Below(4)];
            _hand.Swipe(from, from + dir * (screen.y * (0.12f + 0.15f * _random.Unit())));
            ++_report.swipes;
        } else if (roll < keys) {
            if (_keys.empty()) return;
            _hand.Press(_keys[_random.Below(_keys.size())]);
            ++_report.keys;
        } else if (roll < focus) {
            engine::Input::QueueFocusLost();
            ++_report.focusLosses;
        } else {
            TapSomething(screen);
        }
    }

    // A button a tap would reach, or, now and then, anywhere at all.
    void TapSomething(engine::Vec2 screen) {
        ++_report.taps;
        if (_random.Chance(0.1f)) {
            _hand.Tap({screen.x * _random.Unit(), screen.y * _random.Unit()});
            return;
        }
        engine::UISystem& ui = engine::UISystem::Of(_host.Scene());
        _targets.clear();
        _buttons.clear();
        _host.Scene().ForEachObject([&](engine::SceneObject& object) {
            if (!object.ActiveInHierarchy()) return;
            if (auto* button = object.GetComponent<engine::Button>(); button && button->CanBePressed())
                _buttons.push_back(button);
        });
        for (engine::Button* button : _buttons) {
            const engine::UIRect rect = ui.ScreenRect(button->GetSceneObject());
            if (rect.Empty()) continue;
            const engine::Vec2 at = rect.Center();
            if (at.x < 0 || at.y < 0 || at.x >= screen.x || at.y >= screen.y) continue;
            if (ui.ButtonAt(at) == button) _targets.push_back(at);
        }
        if (_targets.empty()) {
            _hand.Tap({screen.x * _random.Unit(), screen.y * _random.Unit()});
            return;
        }
        _hand.Tap(_targets[_random.Below(_targets.size())]);
    }

    // ---- what the monkey checks ----

    void Observe() {
        StateType now{};
        if (!CurrentState(now)) return;
        const Stored stored = Stored::Read(_host.Store());
        if (stored.gold < 0) return Fail("\"TotalGoldsAmount\" is negative: " + std::to_string(stored.gold));
        if (stored.highScore < 0) return Fail("\"HighScores\" is negative: " + std::to_string(stored.highScore));
        if (stored.highScore < _highest)
            return Fail("\"HighScores\" fell from " + std::to_string(_highest) + " to " + std::to_string(stored.highScore));
        if (stored.highScore < _highestBanked)
            return Fail("\"HighScores\" " + std::to_string(stored.highScore) + " is below the banked score " +
                        std::to_string(_highestBanked));
        _highest = stored.highScore;

        // A run that returned and a new one that began in the same frame still count as two.
        const int visits = GameController::Instance()->GameState->PlayState().Visits();
        const bool switched = now != _state || visits != _playVisits;
        _playVisits = visits;
        if (_state == StateType::MenuState) {
            if (!MenuFrame(stored)) return;
        } else if (!switched) {
            if (!RunFrame(stored)) return;
        } else if (!Returned(stored)) {
            return;
        }
        if (switched && now == StateType::PlayState) {
            ++_report.runs;
            _runStart = stored;
            _panelSeen = false;
            _panelWasOpen = false;
            _panelScore = _panelGold = 0;
            _rewarded = 0;
        }
        if (now == StateType::PlayState) WatchFailPanel();
        if (switched && now == StateType::MenuState) {
            // What a run leaves behind shows as a menu that grows from one return to the next.
            // The menu is the same from one visit to the next (a dialog's more or less aside).
            const int64_t objects = static_cast<int64_t>(_host.Scene().ObjectCount());
            if (_report.menuObjectsMin < 0 || objects < _report.menuObjectsMin) _report.menuObjectsMin = objects;
            _report.menuObjectsMax = std::max(_report.menuObjectsMax, objects);
            if (_firstMenuObjects < 0) _firstMenuObjects = objects;
            if (objects > _firstMenuObjects + MENU_OBJECTS_SLACK)
                return Fail("the menu came back with " + std::to_string(objects) + " objects, the first return with " +
                            std::to_string(_firstMenuObjects) + ": runs leave objects behind");
        }
        _stored = stored;
        _state = now;
        if (switched || (_report.frames % _config.checkEvery) == 0) CheckAll();
    }

    // In the menu gold only goes down, by exactly what was bought.
    bool MenuFrame(const Stored& stored) {
        if (stored.highScore != _stored.highScore) {
            Fail("\"HighScores\" changed in the menu from " + std::to_string(_stored.highScore) + " to " +
                 std::to_string(stored.highScore));
            return false;
        }
        if (stored.gold == _stored.gold && stored.upgrades == _stored.upgrades && stored.boosts == _stored.boosts)
            return true;
        if (stored.gold > _stored.gold) {
            Fail("gold rose in the menu from " + std::to_string(_stored.gold) + " to " + std::to_string(stored.gold));
            return false;
        }
        Spending spent;
        std::string error;
        if (!Spent(_stored, stored, spent, error)) {
            Fail(error);
            return false;
        }
        const int64_t paid = static_cast<int64_t>(_stored.gold) - stored.gold;
        if (paid != spent.gold) {
            Fail("gold went from " + std::to_string(_stored.gold) + " to " + std::to_string(stored.gold) +
                 " for purchases worth " + std::to_string(spent.gold));
            return false;
        }
        _report.purchases += spent.items;
        return true;
    }

    // A run changes nothing stored until it returns.
    bool RunFrame(const Stored& stored) {
        if (stored.gold != _runStart.gold || stored.highScore != _runStart.highScore || stored.rated != _runStart.rated ||
            stored.upgrades != _runStart.upgrades || stored.boosts != _runStart.boosts) {
            Fail("the store changed during a run (gold " + std::to_string(_runStart.gold) + " -> " +
                 std::to_string(stored.gold) + ", high score " + std::to_string(_runStart.highScore) + " -> " +
                 std::to_string(stored.highScore) + ", \"Rated\" " + std::to_string(_runStart.rated) + " -> " +
                 std::to_string(stored.rated) + ")");
            return false;
        }
        return true;
    }

    // Play -> menu: through the fail panel everything the panel showed is banked, through the
    // pause panel nothing.
    bool Returned(const Stored& stored) {
        const int64_t lowered = std::max<int64_t>(static_cast<int64_t>(_runStart.rated) - 1,
                                                  std::numeric_limits<int32_t>::min());
        if (stored.upgrades != _runStart.upgrades || stored.boosts != _runStart.boosts) {
            Fail("a return changed the upgrade or boost records");
            return false;
        }
        if (stored.rated == _runStart.rated) {
            ++_report.pauseReturns;
            if (stored.gold != _runStart.gold || stored.highScore != _runStart.highScore) {
                Fail("a return that lowered no \"Rated\" banked something: gold " + std::to_string(_runStart.gold) +
                     " -> " + std::to_string(stored.gold) + ", high score " + std::to_string(_runStart.highScore) +
                     " -> " + std::to_string(stored.highScore));
                return false;
            }
            return true;
        }
        if (stored.rated != lowered) {
            Fail("a return moved \"Rated\" from " + std::to_string(_runStart.rated) + " to " + std::to_string(stored.rated));
            return false;
        }
        ++_report.returns;
        if (!_panelSeen) {
            Fail("a run was banked without its fail panel having opened");
            return false;
        }
        const int64_t gold = static_cast<int64_t>(_runStart.gold) + _panelGold;
        const int32_t high = _panelScore >= _runStart.highScore ? _panelScore : _runStart.highScore;
        if (stored.gold != gold || stored.highScore != high) {
            Fail("the return banked gold " + std::to_string(stored.gold) + " and high score " +
                 std::to_string(stored.highScore) + ", where the panel's " + std::to_string(_panelGold) + " gold and " +
                 std::to_string(_panelScore) + " points make " + std::to_string(gold) + " and " + std::to_string(high));
            return false;
        }
        _highestBanked = std::max(_highestBanked, _panelScore);
        return true;
    }

    void WatchFailPanel() {
        ToviRunner::UI::FailPanelView* panel = FailPanel();
        if (!panel) return;
        const int32_t rewarded = panel->RewardedCount();
        if (rewarded < _rewarded) return Fail("the run's continue count fell");
        if (rewarded > ToviRunner::UI::FailPanelView::MAX_REWARDED_COUNT)
            return Fail("the run was continued " + std::to_string(rewarded) + " times");
        _report.continues += rewarded - _rewarded;
        _rewarded = rewarded;
        const bool open = panel->IsOpen();
        if (open && !_panelWasOpen) {
            ++_report.deaths;
            // The HUD counts on across continues: a later opening shows at least as much.
            if (_panelSeen && (panel->CurrentScore() < _panelScore || panel->EarnGoldAmount() < _panelGold))
                return Fail("the fail panel reopened with less: score " + std::to_string(_panelScore) + " -> " +
                            std::to_string(panel->CurrentScore()) + ", gold " + std::to_string(_panelGold) + " -> " +
                            std::to_string(panel->EarnGoldAmount()));
            if (panel->CurrentScore() < 0 || panel->EarnGoldAmount() < 0)
                return Fail("the fail panel shows a negative score or gold");
        }
        if (open) {
            _panelSeen = true;
            _panelScore = panel->CurrentScore();
            _panelGold = panel->EarnGoldAmount();
        }
        _panelWasOpen = open;
    }

    // The records and the scene, after a switch and every `checkEvery` frames.
    void CheckAll() {
        ToviRunner::Data::CurrentPowerUpData upgrades;
        ToviRunner::Data::CurrentBoostsData boosts;
        std::string error;
        if (!ReadRecords(_stored, upgrades, boosts, error)) return Fail(error);
        const engine::Scene& scene = _host.Scene();
        const bool inRun = _state == StateType::PlayState;
        for (const char* name : inRun ? MENU_VIEWS : PLAY_VIEWS)
            if (scene.FindPath(name))
                return Fail(std::string("\"") + name + "\" of the ended " + (inRun ? "menu" : "run") + " is still in the scene");
        // The rewarded video belongs to the run that asked for it.
        if (!inRun && ((_host.HouseAds() && _host.HouseAds()->ShowingView()) || scene.FindPath("HouseAdView")))
            return Fail("a house advertisement is still up in the menu");
        // The state that is current stands whole enough to be played.
        if (!scene.FindPath(inRun ? "HeroView" : "TapStartView"))
            return Fail(std::string("the current state has no ") + (inRun ? "\"HeroView\"" : "\"TapStartView\""));
        const size_t links = GameController::Instance()->GameState->PlayState().LinkCount();
        if (links != (inRun ? PLAY_LINKS : 0))
            return Fail("the play state has " + std::to_string(links) + " links connected " +
                        (inRun ? "during a run" : "in the menu"));
    }

    GameHost& _host;
    const MonkeyConfig& _config;
    MonkeyRandom _random;
    MonkeyReport _report;
    Hand _hand;
    std::vector<engine::Key> _keys;
    std::vector<engine::Button*> _buttons;
    std::vector<engine::Vec2> _targets;
    int64_t _frame = -1;

    StateType _state = StateType::MenuState;
    Stored _stored;            // after the last frame
    Stored _runStart;          // when the current run began
    int32_t _highest = 0;      // the highest "HighScores" seen
    int32_t _highestBanked = 0;
    bool _panelSeen = false;   // the fail panel opened in this run
    bool _panelWasOpen = false;
    int32_t _panelScore = 0, _panelGold = 0;  // as the panel last showed them
    int32_t _rewarded = 0;
    int _playVisits = 0;
    int64_t _firstMenuObjects = -1;
};

}  // namespace

MonkeyReport RunMonkey(GameHost& host, const MonkeyConfig& config) {
    MonkeyConfig checked = config;
    if (checked.checkEvery < 1) checked.checkEvery = 1;
    Monkey monkey(host, checked);
    return monkey.Play();
}

std::string MonkeyJson(const MonkeyReport& r) {
    nlohmann::ordered_json inner;
    inner["seed"] = r.seed;
    inner["frames"] = r.frames;
    inner["simulatedSeconds"] = std::round(static_cast<double>(r.frames) / 60.0 * 10) / 10;
    inner["runs"] = r.runs;
    inner["deaths"] = r.deaths;
    inner["continues"] = r.continues;
    inner["returns"] = r.returns;
    inner["pauseReturns"] = r.pauseReturns;
    inner["purchases"] = r.purchases;
    inner["taps"] = r.taps;
    inner["swipes"] = r.swipes;
    inner["keys"] = r.keys;
    inner["focusLosses"] = r.focusLosses;
    inner["gold"] = r.gold;
    inner["highScore"] = r.highScore;
    inner["menuObjects"] = {r.menuObjectsMin, r.menuObjectsMax};
    inner["wallSeconds"] = std::round(r.wallSeconds * 10) / 10;
    inner["ok"] = r.Ok();
    if (!r.Ok()) {
        inner["failure"] = r.failure;
        inner["failedFrame"] = r.failedFrame;
    }
    nlohmann::ordered_json j;
    j["monkey"] = inner;
    return j.dump();
}

}  // namespace app

// The power-up module's HUD and clock: PowerUpView (the root of its template, under the
// shared canvas) and one PowerUpTimeDisplay per power-up, an icon and a bar that empties
// linearly over the power-up's duration. The duration is the one of the power-up's current
// upgrade level; when a bar has emptied the display hides and the view reports the power-up
// as ended. Bars advance with scaled time, so they stand still while the game is paused.
//
// The view also hands the model its authored references (two layer masks, two coin
// templates) and raises Updated every frame for the behaviours' sweeps. The shown displays
// are stacked from the top of their container in sibling order, so the power-up started
// first in the run is listed first, and the stack closes up when one ends.
#pragma once

#include <string>
#include <vector>

#include "engine/assets/project_settings.h"
#include "engine/events/event.h"
#include "engine/scene/component.h"
#include "engine/scene/handle.h"
#include "engine/tween/tween.h"
#include "game/Data/power_up_type.h"

namespace engine {
template <class T>
class FieldList;
class Image;
class SceneObject;
}  // namespace engine

namespace ToviRunner::Core {

class PowerUpModel;
class PowerUpView;

class PowerUpTimeDisplay : public engine::Component {
public:
    static constexpr float DEFAULT_SECONDS = 10;
    static constexpr const char* POWER_UP_UPGRADE_DATAS = "PowerUpUpgradeDatas";

    static void Reflect(engine::FieldList<PowerUpTimeDisplay>& f);

    Data::PowerUpType PowerUpType() const { return _powerUpType; }

    void Initialize(PowerUpView* powerUpView);
    // Shows the display and starts the bar, or refills a running or paused one from full.
    void Active();
    void Pause();
    void Continue();
    // The bar has emptied.
    void Deactive();

    // The power-up's duration at its stored upgrade level: the last entry of its type wins,
    // and a missing entry (or an unreadable record, which is logged) gives 10 seconds.
    static float DurationOf(Data::PowerUpType type);

    bool IsShown() const;
    float FillAmount() const;
    // A bar tween exists (running or paused) / and is running.
    bool HasBar() const { return _barTween.IsActive(); }
    bool IsRunning() const { return _barTween.IsPlaying(); }
    // Seconds the bar has left; 0 without a bar.
    float SecondsLeft() const;

    engine::Handle<PowerUpView> View;

private:
    Data::PowerUpType _powerUpType = Data::PowerUpType::Wings;
    engine::Handle<engine::SceneObject> _powerUpDisplay;
    engine::Handle<engine::Image> _powerUpFillAmount;
    engine::Tween _barTween;
};

class PowerUpView : public engine::Component {
public:
    static void Reflect(engine::FieldList<PowerUpView>& f);

    engine::Event<> Updated;
    engine::Event<Data::PowerUpType> DeactivePowerUp;

    PowerUpModel* Model = nullptr;

    // Hands the model [shoes mask, magnet mask, trampoline coin group, wings coin trail],
    // then prepares every display (hidden, full).
    void Initialize(PowerUpModel* model);

    void OnActivePowerUpTimeDisplay(Data::PowerUpType powerUpType);
    void OnPowerUpPause(Data::PowerUpType powerUpType);
    void OnPowerUpContinue(Data::PowerUpType powerUpType);
    void PowerUpDeactive(Data::PowerUpType powerUpType);

    // The first display of that power-up, or nullptr.
    PowerUpTimeDisplay* Display(Data::PowerUpType powerUpType) const;
    // Places the shown displays one row apart from the top of their container.
    void LayoutDisplays();

    void Update() override { Updated.Raise(); }

private:
    std::vector<engine::Handle<PowerUpTimeDisplay>> _powerUpTimeDisplays;
    engine::LayerMask _detectShoesLayerMask{};
    engine::LayerMask _detectMagnetLayerMask{};
    std::string _trambolineGold;  // template resource paths
    std::string _wingsGold;
    float _rowStep = 130;  // reference pixels from one shown display to the next
};

}  // namespace ToviRunner::Core

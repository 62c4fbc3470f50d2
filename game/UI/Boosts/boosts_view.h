// BoostsView: the boosts panel. One button per kind of boost (each a Boosts component), a
// detail area for the selected kind (picture, title, description) and a buy button with its
// price; an open button, and the panel that scales open and shut.
//
// It wires its own buttons when its object starts, so it works inside any menu template (the
// store nests it as its second tab). Choosing a kind stores it as the one selected; buying
// buys one of the kind shown, and is refused, changing nothing, when the stored gold does not
// cover it; the buy button looks passive then. Each purchase's new total goes out through
// UpdateTotalGold; opening and closing raise OpenBoostsPanelCamera / CloseBoostsPanelCamera.
#pragma once

#include <string>
#include <vector>

#include "engine/events/event.h"
#include "engine/scene/component.h"
#include "engine/scene/handle.h"
#include "engine/tween/tween.h"
#include "engine/ui/widgets.h"
#include "game/Data/boost_type.h"
#include "game/UI/Boosts/boosts.h"

namespace engine {
template <class T>
class FieldList;
}

namespace ToviRunner::UI {

class BoostsModel;

class BoostsView : public engine::Component {
public:
    static constexpr float BOOSTS_OPEN_DURATION = 0.5f;
    static constexpr float BOOSTS_CLOSE_DURATION = 0.2f;

    static void Reflect(engine::FieldList<BoostsView>& f);

    engine::Event<> OpenBoostsPanelCamera;
    engine::Event<> CloseBoostsPanelCamera;
    // Passes each purchase's new total gold on; a plain list.
    engine::CallbackList<int> UpdateTotalGold;

    BoostsModel* Model = nullptr;

    // Shut (scale 0). The open button stays: it is the only way to the panel.
    void Initialize();

    void OnClickBoostsPanelOpenButton();
    void OnClickBoostsPanelCloseButton();
    void OnClickBoostsButton(Data::BoostType boostType);
    void OnClickBoostsBuyButton();
    void OnSetBoostInfo(const BoostInfo& boostInfo);
    void OnUpdateTotalGold(int currentTotalGold);

    // Opening and closing without the button sound (the store's tabs and its close).
    void OpenPanel();
    void ClosePanel();

    void SetCurrentBoostType(Data::BoostType boostType) { _currentBoostType = boostType; }
    void BoostOpenPanelStatus(bool status);

    bool IsOpen() const { return _isOpen; }
    Data::BoostType CurrentBoostType() const { return _currentBoostType; }
    int32_t CurrentBuyPrice() const { return _currentBuyPrice; }
    const std::vector<engine::Handle<Boosts>>& BoostsList() const { return _boostsList; }
    engine::Button* OpenButton() const { return _boostsPanelOpenButton.Get(); }
    engine::Button* BuyButton() const { return _boostsBuyButton.Get(); }

    void Start() override;
    void OnDestroy() override;
    void Summarize(nlohmann::ordered_json& out) const override;

private:
    // Active look when the stored gold covers the shown price, passive otherwise.
    void ShowBuyLook();
    void SetOpenLook(bool shown);
    void Unsubscribe();

    engine::Handle<engine::Transform> _boostsPanelTransform;
    engine::Handle<engine::Button> _boostsPanelOpenButton;
    engine::Handle<engine::Image> _boostsPanelOpenImage;
    engine::Handle<engine::Text> _boostsPanelOpenText;
    engine::Handle<engine::Button> _boostsPanelCloseButton;
    engine::Handle<engine::Button> _boostsBuyButton;
    engine::Handle<engine::Text> _boostsBuyPriceText;
    engine::Handle<engine::Text> _boostDescriptionText;
    engine::Handle<engine::Text> _boostTitleText;
    engine::Handle<engine::Image> _boostImage;
    std::vector<engine::Handle<engine::Button>> _boostsButtonArray;
    // Optional: the buy button's look when affordable / not.
    engine::Handle<engine::Image> _boostsBuyButtonImage;
    std::string _buyActiveSprite;
    std::string _buyPassiveSprite;

    std::vector<engine::Handle<Boosts>> _boostsList;
    int32_t _currentBuyPrice = 0;
    Data::BoostType _currentBoostType = Data::BoostType::Wings;
    bool _hasSelection = false;
    bool _isOpen = false;
    engine::Tween _panelTween;
};

}  // namespace ToviRunner::UI

// Boosts: one boost button of the boosts panel, for one kind of boost.
//
// When it starts it shows the stored amount of its kind and whether that kind is the
// selected one (and, if so, tells the panel through SetBoostInfo). Select() stores its kind
// as the only selected one; IncreaseBoostAmount() buys: the amount and the price taken from
// "TotalGoldsAmount" are stored together in one store transaction, and UpdateTotalGold is
// called with the new total. A purchase the stored gold does not cover is refused and
// changes nothing.
#pragma once

#include <cstdint>
#include <string>

#include "engine/events/event.h"
#include "engine/scene/component.h"
#include "engine/scene/handle.h"
#include "engine/ui/widgets.h"
#include "game/Data/boost_type.h"

namespace engine {
template <class T>
class FieldList;
}

namespace ToviRunner::UI {

// What the panel shows of the selected kind.
struct BoostInfo {
    BoostInfo() = default;
    BoostInfo(Data::BoostType boostType, std::string boostSprite, std::string boostDescription, std::string title,
              int32_t boostPrice)
        : BoostType(boostType), BoostSprite(std::move(boostSprite)), BoostDescription(std::move(boostDescription)),
          Title(std::move(title)), BoostPrice(boostPrice) {}

    Data::BoostType BoostType = Data::BoostType::Wings;
    std::string BoostSprite;
    std::string BoostDescription;
    std::string Title;
    int32_t BoostPrice = 0;
};

class Boosts : public engine::Component {
public:
    static void Reflect(engine::FieldList<Boosts>& f);

    engine::Event<const BoostInfo&> SetBoostInfo;
    // Its button was pressed (the panel's OnClickBoostsButton listens, with this kind).
    engine::Event<Data::BoostType> Clicked;
    // Called with the new total gold after a purchase.
    engine::CallbackList<int> UpdateTotalGold;

    Data::BoostType BoostType() const { return _boostType; }
    const BoostInfo& Info() const { return _boostInfo; }
    bool HasInfo() const { return _hasInfo; }

    // Shows the stored amount and selection; raises SetBoostInfo when this kind is selected.
    void Show();
    void Select();
    void Deselect();
    // Buys `amount` of this kind when the stored gold covers it; true when bought and stored.
    bool IncreaseBoostAmount(int amount);

    void OnClicked() { Clicked.Raise(_boostType); }

    void Start() override { Show(); }
    void Summarize(nlohmann::ordered_json& out) const override;

private:
    void ShowSprite(const std::string& sprite);

    Data::BoostType _boostType = Data::BoostType::Wings;
    engine::Handle<engine::Image> _boostImage;
    engine::Handle<engine::Text> _boostAmountText;
    std::string _selectBoostSprite;
    std::string _deselectBoostSprite;
    std::string _boostDescription;
    std::string _title;
    std::string _boostSprite;
    BoostInfo _boostInfo;
    bool _hasInfo = false;
    bool _selected = false;
};

}  // namespace ToviRunner::UI

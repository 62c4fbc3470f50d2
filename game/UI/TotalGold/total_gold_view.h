// TotalGoldView: the player's gold, top left of the menu, on a canvas of its own.
//
// It shows the stored "TotalGoldsAmount" when the menu begins and afterwards only the totals
// it is handed (a purchase in the store); it never reads the store again. Its canvas sits at
// sorting order 149, below the store panel, and is lifted to 400 while the store is open so
// the gold stays in sight above it.
#pragma once

#include <cstdint>

#include "engine/scene/component.h"
#include "engine/scene/handle.h"
#include "engine/ui/widgets.h"

namespace engine {
template <class T>
class FieldList;
}  // namespace engine

namespace ToviRunner::UI {

class TotalGoldModel;

class TotalGoldView : public engine::Component {
public:
    static constexpr int32_t ORDER = 149;
    static constexpr int32_t ABOVE_STORE_ORDER = 400;

    static void Reflect(engine::FieldList<TotalGoldView>& f);

    TotalGoldModel* Model = nullptr;

    // The stored total on the label, the canvas at order 149.
    void Initialize();
    // Shows `totalGold` as it is.
    void UpdateTotalGold(int totalGold);
    // Order 400 when `obj` (the store opened), 149 otherwise.
    void TotalGoldPanelOrder(bool obj);

    engine::Text* TotalGoldAmountText() const { return _totalGoldAmountText.Get(); }
    engine::Canvas* Order() const { return _order.Get(); }

private:
    engine::Handle<engine::Text> _totalGoldAmountText;
    engine::Handle<engine::Canvas> _order;
};

}  // namespace ToviRunner::UI

/*
 * Writes the gold label and moves its canvas between two sorting orders; a label or canvas that
 * its handle can't find is skipped.
 */
#include "game/UI/TotalGold/total_gold_view.h"

#include <string>

#include "engine/assets/field_codec.h"
#include "engine/store/current_store.h"

namespace ToviRunner::UI {

void TotalGoldView::Reflect(engine::FieldList<TotalGoldView>& f) {
    f.Field("_totalGoldAmountText", &TotalGoldView::_totalGoldAmountText).Field("_order", &TotalGoldView::_order);
}

void TotalGoldView::Initialize() {
    UpdateTotalGold(engine::Store::Get().GetInt("TotalGoldsAmount"));
    TotalGoldPanelOrder(false);
}

void TotalGoldView::UpdateTotalGold(int totalGold) {
    // Plain decimal digits with no grouping: 12500 shows as 12500.
    if (engine::Text* text = _totalGoldAmountText.Get()) text->SetText(std::to_string(totalGold));
}

void TotalGoldView::TotalGoldPanelOrder(bool obj) {
    if (engine::Canvas* canvas = _order.Get()) canvas->SetSortingOrder(obj ? ABOVE_STORE_ORDER : ORDER);
}

}  // namespace ToviRunner::UI

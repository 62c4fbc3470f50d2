#include "game/UI/CurrentScore/current_score_view.h"

#include <limits>
#include <string>

#include "engine/assets/field_codec.h"
#include "engine/ui/widgets.h"

namespace ToviRunner::UI {

void CurrentScoreView::Reflect(engine::FieldList<CurrentScoreView>& f) {
    f.Field("_CurrentScoreText", &CurrentScoreView::_CurrentScoreText);
}

void CurrentScoreView::Initialize() {
    _currentScore = 0;
    if (engine::Text* text = _CurrentScoreText.Get()) text->SetText("0");
}

void CurrentScoreView::CurrentScoreAmount(int scoreAmount) {
    // Capped rather than wrapped: a score past the limit stays the highest one.
    const int64_t sum = static_cast<int64_t>(_currentScore) + scoreAmount;
    _currentScore = sum > std::numeric_limits<int32_t>::max()   ? std::numeric_limits<int32_t>::max()
                    : sum < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
                                                                : static_cast<int32_t>(sum);
    // A short decimal fits the string's own buffer: a label changing every frame allocates nothing.
    if (engine::Text* text = _CurrentScoreText.Get()) text->SetText(std::to_string(_currentScore));
}

void CurrentScoreView::RequestFailPanelInfo(Core::RequestFailPanelInfo& request) const {
    request.CurrentScore = _currentScore;
}

}  // namespace ToviRunner::UI

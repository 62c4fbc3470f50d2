// CurrentScoreView: the running run's score, top right.
//
// The other holder of a run's totals (with the earned gold): the runner sends score
// increments here and, when the Hero dies, reads the score through a RequestFailPanelInfo.
#pragma once

#include <cstdint>

#include "engine/scene/component.h"
#include "engine/scene/handle.h"
#include "engine/ui/widgets.h"
#include "game/Core/request_records.h"

namespace engine {
template <class T>
class FieldList;
}  // namespace engine

namespace ToviRunner::UI {

class CurrentScoreView : public engine::Component {
public:
    static void Reflect(engine::FieldList<CurrentScoreView>& f);

    // Score 0, label "0".
    void Initialize();
    // Adds the increment and shows the new score.
    void CurrentScoreAmount(int scoreAmount);
    void RequestFailPanelInfo(Core::RequestFailPanelInfo& request) const;

    int32_t CurrentScore() const { return _currentScore; }
    engine::Text* CurrentScoreText() const { return _CurrentScoreText.Get(); }

    void Summarize(nlohmann::ordered_json& out) const override { out["_currentScore"] = _currentScore; }

private:
    engine::Handle<engine::Text> _CurrentScoreText;
    int32_t _currentScore = 0;
};

}  // namespace ToviRunner::UI

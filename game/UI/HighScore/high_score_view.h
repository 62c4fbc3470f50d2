// HighScoreView: the best score, top right of the menu, as stored when the menu began.
#pragma once

#include "engine/scene/component.h"
#include "engine/scene/handle.h"
#include "engine/ui/widgets.h"

namespace engine {
template <class T>
class FieldList;
}  // namespace engine

namespace ToviRunner::UI {

class HighScoreModel;

class HighScoreView : public engine::Component {
public:
    static void Reflect(engine::FieldList<HighScoreView>& f);

    HighScoreModel* Model = nullptr;

    // The stored "HighScores" on the label.
    void Initialize();

    engine::Text* HighScoreText() const { return _highScoreText.Get(); }

private:
    engine::Handle<engine::Text> _highScoreText;
};

}  // namespace ToviRunner::UI

/*
 * Reads the saved score from the store and writes it on the label as decimal text. The label is
 * not bound to the store, so a later change shows only when Initialize runs again.
 */
#include "game/UI/HighScore/high_score_view.h"

#include <string>

#include "engine/assets/field_codec.h"
#include "engine/store/current_store.h"

namespace ToviRunner::UI {

void HighScoreView::Reflect(engine::FieldList<HighScoreView>& f) {
    f.Field("_highScoreText", &HighScoreView::_highScoreText);
}

void HighScoreView::Initialize() {
    if (engine::Text* text = _highScoreText.Get())
        text->SetText(std::to_string(engine::Store::Get().GetInt("HighScores")));
}

}  // namespace ToviRunner::UI

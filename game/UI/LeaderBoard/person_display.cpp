/*
 * Fills one row's labels from a leaderboard entry. SetLeaderboardEntry keeps a copy and then calls
 * UpdateUI, which reads only that copy, so the caller's list may go away afterwards.
 */
#include "game/UI/LeaderBoard/person_display.h"

#include "engine/assets/field_codec.h"

namespace MVCs::MenuState::LeaderBoardMVC {

void PersonDisplay::Reflect(engine::FieldList<PersonDisplay>& f) {
    f.Field("_nameText", &PersonDisplay::_nameText)
        .Field("_scoreText", &PersonDisplay::_scoreText)
        .Field("_picture", &PersonDisplay::_picture)
        .Field("_indexText", &PersonDisplay::_indexText)
        .Field("_playerBar", &PersonDisplay::_playerBar)
        .Field("_backgroundBarImage", &PersonDisplay::_backgroundBarImage);
}

void PersonDisplay::SetLeaderboardEntry(const ::FirebaseIntegration::LeaderboardEntry& entry) {
    _entry = entry;
    UpdateUI();
}

// The zero-based Index wins when it is not negative: Index 0 gives "1". With Index -1, a Place of
// 57 gives "57" and a Place of 0 gives "-".
std::string PersonDisplay::PlaceText(const ::FirebaseIntegration::LeaderboardEntry& entry) {
    if (entry.Index >= 0) return std::to_string(entry.Index + 1);
    return entry.Place > 0 ? std::to_string(entry.Place) : std::string("-");
}

void PersonDisplay::UpdateUI() {
    if (engine::Text* name = _nameText.Get()) name->SetText(_entry.Name);
    if (engine::Text* place = _indexText.Get()) place->SetText(PlaceText(_entry));
    if (engine::Text* score = _scoreText.Get()) score->SetText(std::to_string(_entry.Score));
    // The sprite is changed only for the player; other rows keep the bar their template came with.
    if (_entry.IsPlayer)
        if (engine::Image* bar = _backgroundBarImage.Get()) bar->SetSprite(_playerBar);
}

void PersonDisplay::Summarize(nlohmann::ordered_json& out) const {
    out["index"] = _entry.Index;
    out["isPlayer"] = _entry.IsPlayer;
}

}  // namespace MVCs::MenuState::LeaderBoardMVC

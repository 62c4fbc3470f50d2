// The user-interface components that panels are made of: canvases, texts, images, buttons.
//
// These hold what a panel shows and what it answers to; layout, drawing and pointer hit
// testing work on them from the UI toolkit's systems. Every one summarises itself for the
// debug dump ("order", "text", "sprite", "fill", "interactable").
#pragma once

#include <string>

#include "engine/events/event.h"
#include "engine/math/math.h"
#include "engine/scene/component.h"

namespace engine {

template <class T>
class FieldList;

// A root of drawn UI; higher sorting orders draw above lower ones and take taps first.
class Canvas : public Component {
public:
    static void Reflect(FieldList<Canvas>& f);
    int SortingOrder() const { return _sortingOrder; }
    void SetSortingOrder(int order) { _sortingOrder = order; }
    void Summarize(nlohmann::ordered_json& out) const override { out["order"] = _sortingOrder; }

private:
    int _sortingOrder = 0;
};

class Text : public Component {
public:
    static void Reflect(FieldList<Text>& f);
    const std::string& GetText() const { return _text; }
    void SetText(std::string text) { _text = std::move(text); }
    float FontSize() const { return _fontSize; }
    Color GetColor() const { return _color; }
    void SetColor(Color c) { _color = c; }
    void Summarize(nlohmann::ordered_json& out) const override { out["text"] = _text; }

private:
    std::string _text;
    float _fontSize = 36;
    Color _color{1, 1, 1, 1};
};

enum class FillMethod : int { None = 0, Horizontal = 1, Vertical = 2, Radial360 = 3 };

class Image : public Component {
public:
    static void Reflect(FieldList<Image>& f);
    // Sprites are named; the UI toolkit draws each name from its own sprite set.
    const std::string& Sprite() const { return _sprite; }
    void SetSprite(std::string sprite) { _sprite = std::move(sprite); }
    float FillAmount() const { return _fillAmount; }
    void SetFillAmount(float amount) { _fillAmount = Clamp01(amount); }
    FillMethod GetFillMethod() const { return _fillMethod; }
    Color GetColor() const { return _color; }
    void SetColor(Color c) { _color = c; }
    void Summarize(nlohmann::ordered_json& out) const override;

private:
    std::string _sprite;
    float _fillAmount = 1;
    FillMethod _fillMethod = FillMethod::None;
    Color _color{1, 1, 1, 1};
};

class Button : public Component {
public:
    static void Reflect(FieldList<Button>& f);
    // Raised by a tap (or a script's click) on an active, enabled, interactable button.
    Event<> OnClick;
    bool Interactable() const { return _interactable; }
    void SetInteractable(bool interactable) { _interactable = interactable; }
    // Whether a tap would press it now: enabled, active in the hierarchy, interactable.
    bool CanBePressed() const { return IsActiveAndEnabled() && _interactable; }
    // Presses the button as a tap would; false (and nothing raised) if it cannot be pressed.
    bool Press();
    void Summarize(nlohmann::ordered_json& out) const override;

private:
    bool _interactable = true;
};

}  // namespace engine

// The user-interface components that panels are made of: canvases, texts, images, buttons.
//
// These hold what a panel shows and what it answers to; layout, drawing and pointer hit
// testing work on them from the UISystem (ui_system.h). Every one summarises itself for the
// debug dump ("order", "text", "sprite", "fill", "interactable", "enabled").
#pragma once

#include <string>

#include "engine/events/event.h"
#include "engine/math/math.h"
#include "engine/scene/component.h"

namespace engine {

template <class T>
class FieldList;
class UISystem;

// A root of drawn UI; higher sorting orders draw above lower ones and take taps first.
//
// A canvas with no canvas above it covers the screen and scales its layout from the
// reference resolution it was authored for: widths and heights are matched by
// `_matchWidthOrHeight` (0: width decides, 1: height decides, between: a blend in log
// space, so a screen twice as wide and half as tall keeps scale 1 at 0.5). A canvas below
// another takes its parent's scale but draws and hit-tests by its own sorting order.
class Canvas : public Component {
public:
    static void Reflect(FieldList<Canvas>& f);
    int SortingOrder() const { return _sortingOrder; }
    void SetSortingOrder(int order) { _sortingOrder = order; }
    Vec2 ReferenceResolution() const { return _referenceResolution; }
    void SetReferenceResolution(Vec2 size) { _referenceResolution = size; }
    float MatchWidthOrHeight() const { return _matchWidthOrHeight; }
    void SetMatchWidthOrHeight(float match) { _matchWidthOrHeight = Clamp01(match); }
    void Summarize(nlohmann::ordered_json& out) const override { out["order"] = _sortingOrder; }

    // Enabled canvases are known to their scene's UISystem (made on first use).
    void OnEnable() override;
    void OnDisable() override;

private:
    int _sortingOrder = 0;
    Vec2 _referenceResolution{1080, 1920};
    // Half way: a portrait layout keeps its proportions on a landscape desktop window too.
    float _matchWidthOrHeight = 0.5f;
};

enum class TextAlign : int { Left = 0, Center = 1, Right = 2 };
enum class TextVerticalAlign : int { Top = 0, Middle = 1, Bottom = 2 };

// A label. Its font size is in canvas units; with best fit it shrinks (never grows) down to
// `_minFontSize` so that the text fits its rectangle.
class Text : public Component {
public:
    static void Reflect(FieldList<Text>& f);
    const std::string& GetText() const { return _text; }
    void SetText(std::string text) { _text = std::move(text); }
    float FontSize() const { return _fontSize; }
    void SetFontSize(float size) { _fontSize = size; }
    Color GetColor() const { return _color; }
    void SetColor(Color c) { _color = c; }
    TextAlign Alignment() const { return _alignment; }
    TextVerticalAlign VerticalAlignment() const { return _verticalAlignment; }
    void SetAlignment(TextAlign h, TextVerticalAlign v) {
        _alignment = h;
        _verticalAlignment = v;
    }
    bool BestFit() const { return _bestFit; }
    float MinFontSize() const { return _minFontSize; }
    void SetBestFit(bool bestFit, float minFontSize) {
        _bestFit = bestFit;
        _minFontSize = minFontSize;
    }
    bool RaycastTarget() const { return _raycastTarget; }
    void SetRaycastTarget(bool target) { _raycastTarget = target; }
    void Summarize(nlohmann::ordered_json& out) const override { out["text"] = _text; }

private:
    std::string _text;
    float _fontSize = 36;
    Color _color{1, 1, 1, 1};
    TextAlign _alignment = TextAlign::Center;
    TextVerticalAlign _verticalAlignment = TextVerticalAlign::Middle;
    bool _bestFit = false;
    float _minFontSize = 10;
    bool _raycastTarget = false;
};

enum class FillMethod : int { None = 0, Horizontal = 1, Vertical = 2, Radial360 = 3 };

// A sprite drawn over its rectangle, tinted by its colour. A filled image shows only the
// part `_fillAmount` (0..1) of it: from `_fillOrigin` (horizontal 0 left / 1 right,
// vertical 0 bottom / 1 top, radial 0 top / 1 right / 2 bottom / 3 left), radial fills
// turning clockwise unless `_fillClockwise` is false.
class Image : public Component {
public:
    static void Reflect(FieldList<Image>& f);
    // Sprites are named; the UI toolkit draws each name from its sprite catalogue. No name:
    // a plain rectangle of the image's colour.
    const std::string& Sprite() const { return _sprite; }
    void SetSprite(std::string sprite) { _sprite = std::move(sprite); }
    float FillAmount() const { return _fillAmount; }
    void SetFillAmount(float amount) { _fillAmount = Clamp01(amount); }
    FillMethod GetFillMethod() const { return _fillMethod; }
    void SetFillMethod(FillMethod method) { _fillMethod = method; }
    int FillOrigin() const { return _fillOrigin; }
    bool FillClockwise() const { return _fillClockwise; }
    Color GetColor() const { return _color; }
    void SetColor(Color c) { _color = c; }
    bool RaycastTarget() const { return _raycastTarget; }
    void SetRaycastTarget(bool target) { _raycastTarget = target; }
    void Summarize(nlohmann::ordered_json& out) const override;

private:
    std::string _sprite;
    float _fillAmount = 1;
    FillMethod _fillMethod = FillMethod::None;
    int _fillOrigin = 0;
    bool _fillClockwise = true;
    Color _color{1, 1, 1, 1};
    bool _raycastTarget = true;
};

// Takes taps on its rectangle (its own image, text or children; or its bare rectangle when
// it has no image). A tap on a child goes to the nearest enabled button above
// it, and one that cannot be pressed swallows the tap.
//
// Keys and game controllers reach the buttons that say so (focus.h): `_focusable` ones take
// part in moving the focus, `_focusPrimary` is where the focus starts on its panel and
// `_focusCancel` is what escape (or the controller's B) presses; either implies `_focusable`.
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
    // Held down by the pointer right now, the pointer still over it: the pressed look.
    bool IsPressed() const { return _pressed; }
    void Summarize(nlohmann::ordered_json& out) const override;

    bool Focusable() const { return _focusable || _focusPrimary || _focusCancel; }
    bool FocusPrimary() const { return _focusPrimary; }
    bool FocusCancel() const { return _focusCancel; }
    void SetFocus(bool focusable, bool primary, bool cancel) {
        _focusable = focusable;
        _focusPrimary = primary;
        _focusCancel = cancel;
    }
    // Presses of any button so far (taps, keys, scripts): lets the focus tell whether a
    // panel's own key already pressed something this frame.
    static uint64_t PressCount() { return _pressCount; }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class UISystem;
    bool _interactable = true;
    bool _pressed = false;
    bool _focusable = false;
    bool _focusPrimary = false;
    bool _focusCancel = false;
    static inline uint64_t _pressCount = 0;
};

}  // namespace engine

// A scene with input and a screen of a chosen size, and helpers that build UI objects.
#pragma once

#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/scene/scene.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"

namespace engine::test {

// Gives each UI test a fresh scene with input running on a 1080x1920 screen, with helpers to build
// canvases, rectangles and buttons and to play pointer events through frames. A test builds its
// tree, acts with Press, Release or Tap, and reads the outcome from a ClickCounter wired to a
// button or from Ui().
struct ClickCounter {
    int count = 0;
    void OnClick() { ++count; }
};

class UiFixture : public ::testing::Test {
protected:
    static constexpr double FRAME = 1.0 / 60.0;

    UiFixture() {
        // Input is shared by all tests in the process, so its events and screen size are put back
        // both before and after each one.
        Input::Reset();
        Input::SetScreenSize({1080, 1920});
        // Asking for the system puts it in the scene, so that Frame hands on the queued pointer
        // events.
        scene.System<InputSystem>();
    }
    ~UiFixture() override {
        Input::Reset();
        Input::SetScreenSize({1080, 1920});
    }

    UISystem& Ui() { return UISystem::Of(scene); }

    SceneObject* MakeCanvas(const char* name, int order, Transform* parent = nullptr) {
        SceneObject* o = scene.CreateObject(name, parent);
        o->AddComponent<Canvas>()->SetSortingOrder(order);
        return o;
    }
    // A rectangle pinned at `anchor` of its parent, its pivot at `pivot`.
    SceneObject* MakeRect(const char* name, SceneObject* parent, Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size) {
        SceneObject* o = scene.CreateObject(name, &parent->GetTransform());
        auto* rt = o->AddComponent<RectTransform>();
        // Equal anchors span nothing, so sizeDelta is the whole size.
        rt->SetAnchors(anchor, anchor);
        rt->SetPivot(pivot);
        rt->SetAnchoredPosition(position);
        rt->SetSizeDelta(size);
        return o;
    }
    // A button with an image, centred at `centre` (canvas units from the parent's centre).
    Button* MakeButton(const char* name, SceneObject* parent, Vec2 centre, Vec2 size, ClickCounter* clicks) {
        SceneObject* o = MakeRect(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, centre, size);
        o->AddComponent<Image>()->SetSprite("button");
        auto* b = o->AddComponent<Button>();
        // The button keeps a pointer to the counter, which has to live as long as clicks can
        // happen.
        if (clicks) b->OnClick.Add<&ClickCounter::OnClick>(clicks);
        return b;
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene.Frame(FRAME);
    }
    void Press(Vec2 p) {
        Input::QueuePointer(true, p);
        Frames(1);
    }
    void Release(Vec2 p) {
        Input::QueuePointer(false, p);
        Frames(1);
    }
    void Tap(Vec2 p) {
        // Takes two frames, one for each event.
        Press(p);
        Release(p);
    }

    Scene scene;
};

inline void ExpectRect(const UIRect& r, Vec2 min, Vec2 size, const char* what = "") {
    EXPECT_NEAR(r.min.x, min.x, 1e-3f) << what;
    EXPECT_NEAR(r.min.y, min.y, 1e-3f) << what;
    EXPECT_NEAR(r.size.x, size.x, 1e-3f) << what;
    EXPECT_NEAR(r.size.y, size.y, 1e-3f) << what;
}

}  // namespace engine::test

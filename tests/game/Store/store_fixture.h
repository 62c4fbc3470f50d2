// The store module as the menu builds it: the start-up defaults in the store, the shared
// canvas, and the store (with its boosts tab) made by its factory, wired and initialised.
// Every total gold the store controller sends is recorded, as the total-gold label gets it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../game_fixture.h"
#include "engine/assets/resources.h"
#include "engine/scene/scene_object.h"
#include "game/Core/game_controller.h"
#include "game/Data/player_records.h"
#include "game/UI/Store/store_controller.h"

class StoreFixture : public GameFixture {
protected:
    // The defaults are written here and the store is built later by BuildStore(), which leaves a
    // test room to change gold, levels or whole records in between.
    void SetUp() override {
        GameFixture::SetUp();
        ToviRunner::Core::GameController::CheckPlayerData();
    }
    // The controller lets go of its events and is destroyed while the scene still exists; the base
    // teardown comes last. The null check serves tests that never built the store or have already
    // reset the controller.
    void TearDown() override {
        if (controller) controller->UnRegisterControllerEvents();
        controller.reset();
        GameFixture::TearDown();
    }

    // Builds in dependency order: canvas, view under it, then the controller over model and view.
    // The recording handlers are added before Initialize(), so whatever it sends would be recorded
    // too. Tests call this once, after their store changes.
    void BuildStore() {
        canvas = engine::Resources::Instantiate(*scene, "GameResources/Canvas/CanvasBoth");
        ASSERT_TRUE(canvas);
        auto& factory = ToviRunner::UI::StoreFactory::Instance();
        view = factory.CreateStoreView(&canvas->GetTransform());
        ASSERT_TRUE(view);
        controller = factory.CreateStoreController(factory.CreateStoreModel(), view);
        controller->RegisterControllerEvents();
        controller->UpdateTotalGold.Add<&StoreFixture::OnTotalGold>(this);
        _links += controller->TotalGoldPanelOrder.Add<&StoreFixture::OnPanelOrder>(this);
        // The boosts part may be absent, in which case the camera counters simply stay at zero.
        if (auto* boosts = controller->Boosts()) {
            _links += boosts->OpenBoostsPanelCamera.Add<&StoreFixture::OnOpenCamera>(this);
            _links += boosts->CloseBoostsPanelCamera.Add<&StoreFixture::OnCloseCamera>(this);
        }
        controller->Initialize();
        Frames(1);  // the views start: their buttons get their handlers
    }

    void OnTotalGold(int gold) { golds.push_back(gold); }
    void OnPanelOrder(bool open) { panelOrders.push_back(open); }
    void OnOpenCamera() { ++openCameras; }
    void OnCloseCamera() { ++closeCameras; }

    // Finds the row by its type, not its position, and skips empty handles. A missing row throws,
    // which gtest reports as a failure of that test, so callers can use the reference without a
    // check.
    ToviRunner::UI::PowerUpUpgrade& Row(ToviRunner::Data::PowerUpType type) const {
        for (const auto& row : view->PowerUpsUpgrade())
            if (row.Get() && row->PowerUpType() == type) return *row.Get();
        throw std::runtime_error("no row");
    }
    engine::SceneObject& Find(const std::string& path) const {
        engine::SceneObject* o = scene->FindPath(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    // Throws with the path when the object or its component is missing, so a renamed object fails
    // with a readable message instead of a null access.
    template <class C>
    C& Get(const std::string& path) const {
        C* c = Find(path).GetComponent<C>();
        if (!c) throw std::runtime_error("no component at " + path);
        return *c;
    }
    ToviRunner::Data::PowerUpData Entry(ToviRunner::Data::PowerUpType type) const {
        ToviRunner::Data::CurrentPowerUpData record;
        EXPECT_TRUE(ToviRunner::Data::ReadCurrentPowerUpData(store, record));
        for (const auto& e : record.CurrentPowerUpDatas)
            if (e.PowerUpType == type) return e;
        return {};
    }
    // Rewrites only the level of the matching entry and keeps the rest of the record. It changes
    // the store alone: rows already built do not show it until they refresh.
    void SetLevel(ToviRunner::Data::PowerUpType type, int level) {
        ToviRunner::Data::CurrentPowerUpData record;
        ASSERT_TRUE(ToviRunner::Data::ReadCurrentPowerUpData(store, record));
        for (auto& e : record.CurrentPowerUpDatas)
            if (e.PowerUpType == type) e.CurrentLevel = level;
        ASSERT_TRUE(ToviRunner::Data::WriteCurrentPowerUpData(store, record));
    }
    // Reads the store itself, not a label, so it shows what was really saved.
    int Gold() const { return store.GetInt("TotalGoldsAmount"); }

    engine::SceneObject* canvas = nullptr;
    ToviRunner::UI::StoreView* view = nullptr;
    std::unique_ptr<ToviRunner::UI::StoreController> controller;
    // One element per total sent, in order; an empty list means that no purchase went through.
    std::vector<int> golds;
    std::vector<bool> panelOrders;
    int openCameras = 0;
    int closeCameras = 0;

private:
    engine::ConnectionBag _links;
};

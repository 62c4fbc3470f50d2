// A game world for tests: the shipped assets and types, an in-memory player store, the
// headless audio recorder, and a fresh scene.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/assets/project_settings.h"
#include "engine/assets/resources.h"
#include "engine/audio/audio_output.h"
#include "engine/audio/headless_audio_device.h"
#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "engine/store/current_store.h"
#include "game/game_types.h"

class GameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetQuiet(true);
        engine::Resources::SetRoot(TOVI_DEFAULT_ASSETS_DIR);
        ToviRunner::RegisterGameTypes();
        if (auto settings = engine::Resources::Load<engine::ProjectSettings>(engine::ProjectSettings::PATH))
            engine::ProjectSettings::SetCurrent(*settings);
        ASSERT_TRUE(store.Open(":memory:", nullptr));
        engine::Store::Install(&store);
        engine::AudioOutput::Install(&audio);
        scene = std::make_unique<engine::Scene>();
        scene->System<engine::AudioSystem>();
    }
    void TearDown() override {
        scene.reset();
        engine::AudioOutput::Install(nullptr);
        engine::Store::Install(nullptr);
        engine::Log::SetQuiet(false);
    }

    // Instantiates the objects of the shipped main scene, each at the root.
    void BuildMainScene() {
        auto doc = engine::Resources::LoadDocument("GameResources/Scenes/Main", nullptr);
        ASSERT_TRUE(doc);
        for (const engine::Json& entry : (*doc)["objects"]) {
            engine::Json object = entry;
            object["type"] = "Template";
            ASSERT_TRUE(engine::Resources::InstantiateDocument(*scene, object, "Main"));
        }
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene->Frame(engine::HEADLESS_FRAME_TIME);
    }

    engine::PlayerStore store;
    engine::HeadlessAudioDevice audio;
    std::unique_ptr<engine::Scene> scene;
};

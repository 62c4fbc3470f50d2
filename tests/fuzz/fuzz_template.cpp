// Fuzz target "template": loading a template from its text and instantiating it into a scene.
//
// Each input is the text of a template file, written as the resource "Fuzz/Input" under an
// assets folder of the target's own whose "GameResources" is the build's (so nested
// templates and data assets named by the input load as in the game, and stay cached; only
// the input is dropped from the cache after each run). It is instantiated into a fresh
// scene set up as the game's (input, interface and audio systems, every engine and game type
// registered, the project settings loaded, an in-memory store). A tree that builds runs two
// frames, is destroyed, and one more frame runs before the scene goes. Text that names a
// data-asset type instead is read by that type's reader.
// Beyond not crashing, the loader promises all or nothing: a refused template leaves the
// scene as it was, with an error naming the resource.
#include <fstream>
#include <string>

#include "engine/assets/project_settings.h"
#include "engine/assets/resources.h"
#include "engine/audio/audio_output.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/scene/scene.h"
#include "engine/store/current_store.h"
#include "engine/ui/ui_system.h"
#include "fuzz_support.h"
#include "game/game_types.h"

namespace {

constexpr const char* INPUT_PATH = "Fuzz/Input";
std::filesystem::path g_inputFile;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetQuiet(true);
    std::filesystem::path root = tovi_fuzz::ScratchFolder("template");
    std::filesystem::path assets = engine::Resources::Root();
    std::error_code ec;
    std::filesystem::create_directory_symlink(std::filesystem::absolute(assets / "GameResources"),
                                              root / "GameResources", ec);
    std::filesystem::create_directories(root / "Fuzz", ec);
    if (ec) {
        std::fprintf(stderr, "fuzz: cannot set up the assets folder %s: %s\n", root.c_str(),
                     ec.message().c_str());
        std::exit(1);
    }
    g_inputFile = root / (std::string(INPUT_PATH) + ".json");
    engine::Resources::SetRoot(root.string());
    ToviRunner::RegisterGameTypes();
    if (auto settings = engine::Resources::Load<engine::ProjectSettings>(engine::ProjectSettings::PATH))
        engine::ProjectSettings::SetCurrent(*settings);
    engine::Input::Reset();
    engine::Input::SetScreenSize({1080, 1920});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream file(g_inputFile, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    engine::PlayerStore store;
    FUZZ_CHECK(store.Open(":memory:", nullptr), "an in-memory store opens");
    engine::Store::Install(&store);
    engine::Input::Reset();
    {
        engine::Scene scene;
        scene.System<engine::InputSystem>();
        scene.System<engine::UISystem>();
        scene.System<engine::AudioSystem>();
        std::string error;
        engine::SceneObject* root = engine::Resources::Instantiate(scene, INPUT_PATH, nullptr, &error);
        if (!root) {
            FUZZ_CHECK(scene.ObjectCount() == 0 && scene.Roots().empty(), "a refused template builds nothing");
            FUZZ_CHECK(error.find(INPUT_PATH) != std::string::npos, "the error names the resource");
        } else {
            // Held by handle: what the tree does in its frames may destroy its own root.
            engine::Handle<engine::SceneObject> built(root);
            scene.Frame(engine::HEADLESS_FRAME_TIME);
            scene.Frame(engine::HEADLESS_FRAME_TIME);
            if (engine::SceneObject* still = built.Get()) scene.Destroy(still);
            scene.Frame(engine::HEADLESS_FRAME_TIME);
        }
    }
    // A data asset (clips, animator controllers, poses, sections, settings) goes through the
    // reader of the type it names, as a component field naming it would load it.
    if (auto doc = engine::Resources::LoadDocument(INPUT_PATH, nullptr);
        doc && doc->is_object() && doc->contains("type") && (*doc)["type"].is_string()) {
        if (const engine::DataType* type = engine::TypeRegistry::FindData((*doc)["type"].get<std::string>())) {
            std::string error;
            if (!type->read(*doc, &error)) FUZZ_CHECK(!error.empty(), "a refused data asset says why");
        }
    }
    engine::Store::Install(nullptr);
    engine::Resources::Forget(INPUT_PATH);
    return 0;
}

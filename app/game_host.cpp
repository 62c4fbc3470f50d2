/*
 * Brings up the services the game runs on, builds the main scene over them, advances it frame by
 * frame and takes everything down in a deliberate order. Start opens the data files, installs the
 * store, outbox, audio, ads and optional online backend as globals, and only then creates the
 * scene that uses them. Advance needs a successful Start, since it runs that scene. The host owns
 * what the globals point at, so the destructor clears each global before its object goes.
 */
#include "app/game_host.h"

#include <cstdlib>
#include <filesystem>
#include <random>

#include "engine/assets/project_settings.h"
#include "engine/assets/resources.h"
#include "engine/audio/audio_output.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/store/current_store.h"
#include "engine/ui/ui_system.h"
#include "game/Managers/ad_data.h"
#include "game/Managers/ad_services.h"
#include "game/Managers/event_outbox.h"
#include "game/Managers/event_uploader.h"
#include "game/Online/online_backend.h"
#include "game/Online/services_backend.h"
#include "services_client/endpoint.h"
#include "game/Managers/house_ad_service.h"
#include "game/Managers/no_ad_service.h"
#include "game/game_types.h"

namespace app {

std::string DefaultDataDir() {
    // A variable that is set but empty counts as unset. The last resort is a folder relative to
    // the working directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/tovirunner";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/tovirunner";
    return "tovirunner-data";
}

GameHost::GameHost() : _outbox(std::make_unique<Managers::EventOutbox>()) {}

GameHost::~GameHost() {
    // The scene goes first: its components still talk to the audio device, the ads, the
    // outbox and the store.
    _scene.reset();
    // The uploader reads the outbox and sends through the backend's worker: it stops first,
    // and at once: the worker stops before it, dropping a batch a hung server holds (the
    // batch stays in the outbox).
    if (_online) _online->Worker().Stop();
    _uploader.reset();
    // The global is cleared before the backend is destroyed, so no later teardown step can reach a
    // dead object through it. The ads and the outbox below follow the same pattern.
    FirebaseIntegration::Online::Install(nullptr);
    // The house ads were given a pointer to the backend's API, so they must drop it while the
    // backend still exists.
    if (_houseAds) _houseAds->FetchServerCreative(nullptr);
    _online.reset();
    AdServices::Install(nullptr);
    _ads.reset();
    Managers::Outbox::Install(nullptr);
    _outbox.reset();
    engine::AudioOutput::Install(nullptr);
    engine::Store::Install(nullptr);
    // Closed last, so anything the steps above log can still reach the file.
    engine::Log::CloseFile();
}

bool GameHost::Start(HostConfig config, std::string& error) {
    // Stored first because InstallAdProvider reads it further down.
    _headless = config.headless;
    if (config.dataDir.empty()) {
        error = "no data folder was given";
        return false;
    }
    std::error_code ec;
    // An existing folder is not an error here, and the error_code form reports failure without
    // throwing.
    std::filesystem::create_directories(config.dataDir, ec);
    if (ec) {
        error = "cannot create the data folder '" + config.dataDir + "': " + ec.message();
        return false;
    }
    // Without its file the log still reaches stderr, and the player's data is not at stake:
    // the game goes on, and says so where an operator reads.
    const std::string logPath = config.dataDir + "/" + LOG_FILE;
    std::string logError;
    if (!engine::Log::OpenFile(logPath, &logError))
        engine::Log::Error("Log: cannot write the log file '" + logPath + "' (" + logError +
                           "); the log goes to standard error only");
    std::string storeError;
    // Unlike the log and the outbox, the store is required: without it the start fails.
    if (!_store.Open(config.dataDir + "/" + STORE_FILE, &storeError)) {
        error = "cannot open the player store: " + storeError;
        return false;
    }
    engine::Store::Install(&_store);
    // A refused or unwritable outbox keeps this launch's events in memory; the game goes on.
    std::string outboxError;
    if (!_outbox->Open(config.dataDir + "/" + Managers::EventOutbox::FILE_NAME, &outboxError))
        engine::Log::Error("Events: " + outboxError + "; this launch's events are kept in memory only");
    Managers::Outbox::Install(_outbox.get());
    _audio = std::move(config.audio);
    engine::AudioOutput::Install(_audio.get());
    // A given seed makes the random sequence repeatable; otherwise random_device supplies one.
    engine::Random::Seed(config.seed.value_or(static_cast<uint64_t>(std::random_device{}())));
    engine::Input::Reset();
    engine::Input::SetScreenSize({static_cast<float>(config.screenWidth), static_cast<float>(config.screenHeight)});

    ToviRunner::RegisterGameTypes();
    if (auto settings = engine::Resources::Load<engine::ProjectSettings>(engine::ProjectSettings::PATH))
        engine::ProjectSettings::SetCurrent(*settings);
    else
        engine::Log::Error("Using built-in layers and tags: the project settings did not load");
    // Must come before ConnectServices, which hands the server's API to the house ads if they were
    // chosen here.
    InstallAdProvider();
    if (!ConnectServices(config.servicesUrl, config.dataDir, error)) return false;

    _scene = std::make_unique<engine::Scene>();
    // Made here, not on first use, so no system joins the list in the middle of a frame.
    _scene->System<engine::InputSystem>();
    _scene->System<engine::UISystem>();
    _scene->System<engine::AudioSystem>();
    std::string sceneError;
    auto doc = engine::Resources::LoadDocument(MAIN_SCENE, &sceneError);
    if (!doc || !doc->contains("objects") || !(*doc)["objects"].is_array()) {
        error = "cannot load the main scene: " + (sceneError.empty() ? std::string("no \"objects\" list") : sceneError);
        return false;
    }
    for (const engine::Json& entry : (*doc)["objects"]) {
        // A copy, because the type is overwritten: every top-level entry is instantiated as a
        // Template, whatever type it had.
        engine::Json object = entry;
        object["type"] = "Template";
        // One failed object fails the whole start; those already built stay in the scene until the
        // host is destroyed.
        if (!engine::Resources::InstantiateDocument(*_scene, object, MAIN_SCENE, nullptr, &sceneError)) {
            error = "cannot build the main scene: " + sceneError;
            return false;
        }
    }
    return true;
}

bool GameHost::Advance() {
    // A driver, when set, replaces the plain scene frame entirely and decides whether to go on.
    // Without one, each call advances a fixed headless time step and always continues.
    bool going = _driver ? _driver() : (_scene->Frame(engine::HEADLESS_FRAME_TIME), true);
    // Runs after the frame, even when the driver has just asked to stop.
    if (_online) _online->Frame();
    return going;
}

bool GameHost::ConnectServices(const std::string& url, const std::string& dataDir, std::string& error) {
    std::string address = url;
    // Remembers where the address came from, because a malformed one given by the caller fails the
    // start, while one from the settings is only logged and the game plays offline.
    bool fromSettings = address.empty();
    if (fromSettings) {
        std::string settingsError;
        auto settings = engine::Resources::LoadDocument(SERVICES_SETTINGS, &settingsError);
        // Checked for being a string first, since get would throw on another type. A settings
        // document that is absent or has no such entry leaves the address empty, which means
        // offline.
        if (settings && settings->is_object() && settings->contains("Url") && (*settings)["Url"].is_string())
            address = (*settings)["Url"].get<std::string>();
    }
    if (address.empty()) return true;  // offline
    std::string parseError;
    auto endpoint = services::Endpoint::Parse(address, &parseError);
    if (!endpoint) {
        if (!fromSettings) {
            error = parseError;
            return false;
        }
        engine::Log::Error("Online: " + parseError + " (the services settings); playing offline");
        return true;
    }
    _online = std::make_unique<FirebaseIntegration::ServicesBackend>(*endpoint, dataDir);
    FirebaseIntegration::Online::Install(_online.get());
    engine::Log::Info("Online: services at " + endpoint->ToString());
    _online->Restore();
    // Only an outbox backed by its file is uploaded; events held in memory alone are not.
    if (_outbox->IsDurable()) {
        std::string idError;
        std::string installId = Managers::LoadOrMakeInstallId(dataDir, &idError);
        // An empty id means it could be neither loaded nor made. The backend stays connected; only
        // the uploader is left out.
        if (installId.empty()) {
            engine::Log::Error("Events: " + idError + "; events are kept and not uploaded");
        } else {
            _uploader = std::make_unique<Managers::EventUploader>(*_outbox, _online->Api(), _online->Worker(),
                                                                  _online->Queue(), installId);
            _uploader->Start();
        }
    }
    // Null when the settings chose no ads, so there is nothing to fetch a creative for.
    if (_houseAds) _houseAds->FetchServerCreative(&_online->Api());
    return true;
}

void GameHost::InstallAdProvider() {
    std::string error;
    auto settings = engine::Resources::Load<AdSettings>(AdSettings::PATH, &error);
    // Only an explicit "none" turns ads off; settings that fail to load fall through to the house
    // ads.
    if (settings && settings->Provider == "none") {
        _ads = std::make_unique<NoAdService>();
    } else {
        // Headless nobody presses close: a video with no scripted outcome ends by itself.
        auto house = std::make_unique<HouseAdService>(_headless);
        // A second, non-owning pointer, taken before the move. Moving the unique_ptr leaves the
        // object where it is, so this stays valid until _ads is reset.
        _houseAds = house.get();
        _ads = std::move(house);
    }
    AdServices::Install(_ads.get());
}

}  // namespace app

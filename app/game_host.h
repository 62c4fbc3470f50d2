// GameHost: the composition root of one running game.
//
// It opens the player store and the event outbox in the data folder, picks the audio backend
// and the ad provider (the ad settings' "Provider"), connects the online services when an
// address is given (the backend, the event upload and the house ad's creative), registers the engine's and the game's types, loads the project settings and instantiates the main scene
// ("GameResources/Scenes/Main": the scene's own objects, each at the root). A frame driver
// decides what a frame is: exactly 1/60 s headless, real time in the window.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/audio/audio_device.h"
#include "engine/input/input.h"
#include "engine/scene/scene.h"
#include "engine/store/player_store.h"

class IAdService;
class HouseAdService;
namespace Managers {
class EventOutbox;
class EventUploader;
}
namespace FirebaseIntegration {
class ServicesBackend;
}

namespace app {

struct HostConfig {
    bool headless = true;
    std::string dataDir;  // created if missing
    std::optional<uint64_t> seed;
    int screenWidth = 1080, screenHeight = 1920;
    std::unique_ptr<engine::AudioDevice> audio;  // nullptr: the headless recorder
    // The online services ("http://host[:port][/path]"); empty: the services settings'
    // "Url", and offline when that is empty too.
    std::string servicesUrl;
};

class GameHost {
public:
    static constexpr const char* MAIN_SCENE = "GameResources/Scenes/Main";
    static constexpr const char* STORE_FILE = "player.db";
    static constexpr const char* LOG_FILE = "log.txt";
    // {"type": "ServicesSettings", "Url": ""}: the services when --services is not given.
    static constexpr const char* SERVICES_SETTINGS = "GameResources/Datas/ServicesSettings";

    GameHost();
    ~GameHost();

    // False with a message when the data folder, the store or the main scene cannot be had.
    bool Start(HostConfig config, std::string& error);

    // Runs one frame through the driver, then hands the online answers that came to the
    // game; false once the driver is done (window closed).
    bool Advance();
    // Replaces the headless frame (exactly 1/60 s) with the window's.
    void SetFrameDriver(std::function<bool()> driver) { _driver = std::move(driver); }

    engine::Scene& Scene() { return *_scene; }
    engine::PlayerStore& Store() { return _store; }
    bool Headless() const { return _headless; }
    // The house-ad provider when it serves the ads, else nullptr.
    HouseAdService* HouseAds() const { return _houseAds; }
    Managers::EventOutbox& Outbox() { return *_outbox; }
    // The online backend when services are configured, else nullptr.
    FirebaseIntegration::ServicesBackend* Online() const { return _online.get(); }
    Managers::EventUploader* Uploader() const { return _uploader.get(); }

private:
    void InstallAdProvider();
    // False (why in `error`) only for a bad address given on the command line.
    bool ConnectServices(const std::string& url, const std::string& dataDir, std::string& error);

    bool _headless = true;
    engine::PlayerStore _store;
    std::unique_ptr<Managers::EventOutbox> _outbox;
    std::unique_ptr<IAdService> _ads;
    HouseAdService* _houseAds = nullptr;
    std::unique_ptr<engine::AudioDevice> _audio;
    std::unique_ptr<FirebaseIntegration::ServicesBackend> _online;
    std::unique_ptr<Managers::EventUploader> _uploader;
    std::unique_ptr<engine::Scene> _scene;
    std::function<bool()> _driver;
};

// The player's data folder: $XDG_DATA_HOME/tovirunner, else ~/.local/share/tovirunner.
std::string DefaultDataDir();

}  // namespace app

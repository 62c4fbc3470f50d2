// GameHost: the composition root of one running game.
//
// It opens the player store and the event outbox in the data folder, picks the audio backend
// and the ad provider (the ad settings' "Provider"), registers the engine's and the game's types, loads the project settings and instantiates the main scene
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
}

namespace app {

struct HostConfig {
    bool headless = true;
    std::string dataDir;  // created if missing
    std::optional<uint64_t> seed;
    int screenWidth = 1080, screenHeight = 1920;
    std::unique_ptr<engine::AudioDevice> audio;  // nullptr: the headless recorder
};

class GameHost {
public:
    static constexpr const char* MAIN_SCENE = "GameResources/Scenes/Main";
    static constexpr const char* STORE_FILE = "player.db";
    static constexpr const char* LOG_FILE = "log.txt";

    GameHost();
    ~GameHost();

    // False with a message when the data folder, the store or the main scene cannot be had.
    bool Start(HostConfig config, std::string& error);

    // Runs one frame through the driver; false once the driver is done (window closed).
    bool Advance() { return _driver ? _driver() : (_scene->Frame(engine::HEADLESS_FRAME_TIME), true); }
    // Replaces the headless frame (exactly 1/60 s) with the window's.
    void SetFrameDriver(std::function<bool()> driver) { _driver = std::move(driver); }

    engine::Scene& Scene() { return *_scene; }
    engine::PlayerStore& Store() { return _store; }
    bool Headless() const { return _headless; }
    // The house-ad provider when it serves the ads, else nullptr.
    HouseAdService* HouseAds() const { return _houseAds; }
    Managers::EventOutbox& Outbox() { return *_outbox; }

private:
    void InstallAdProvider();

    bool _headless = true;
    engine::PlayerStore _store;
    std::unique_ptr<Managers::EventOutbox> _outbox;
    std::unique_ptr<IAdService> _ads;
    HouseAdService* _houseAds = nullptr;
    std::unique_ptr<engine::AudioDevice> _audio;
    std::unique_ptr<engine::Scene> _scene;
    std::function<bool()> _driver;
};

// The player's data folder: $XDG_DATA_HOME/tovirunner, else ~/.local/share/tovirunner.
std::string DefaultDataDir();

}  // namespace app

#include "app/application.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <random>
#include <sstream>

#include "app/bot/bot.h"
#include "app/bot/bot_runner.h"
#include "app/bot/monkey.h"
#include "app/driver_preload.h"
#include "app/game_host.h"
#include "app/options.h"
#include "app/script.h"
#include "app/window.h"
#include "engine/assets/type_registry.h"
#include "engine/audio/sdl_audio_device.h"
#include "engine/core/application_events.h"
#include "engine/core/log.h"
#include "engine/render/gl_program.h"
#include "engine/render/ui_pass.h"
#include "services_client/endpoint.h"

namespace app {

namespace {
int Fail(int code, const std::string& message) {
    std::cerr << "tovirunner: " << message << '\n';
    return code;
}

// A folder under the system's temporary folder, removed with everything in it at the end.
struct TempDir {
    std::string path;
    TempDir() {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "tovirunner-bot-XXXXXX").string();
        if (!ec && mkdtemp(pattern.data())) path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// Start-up timing (bench/startup.sh). The spawning runner puts its CLOCK_MONOTONIC reading
// in nanoseconds into TOVI_STARTUP_CLOCK; the game then notes when each step of its start
// ended, counted from that reading, prints them at its first presented frame as
//   {"firstFrame":{"ms":T,"phases":{"main":T,"window":T,...}}}
// and exits. Without the variable it notes nothing.
class StartupClock {
public:
    // False when the variable is set but is no number.
    bool Read() {
        const char* value = std::getenv("TOVI_STARTUP_CLOCK");
        if (!value) return true;
        const char* end = value + std::strlen(value);
        auto [stop, ec] = std::from_chars(value, end, _spawn);
        _active = ec == std::errc() && stop == end && *value != '\0';
        return _active;
    }
    bool Active() const { return _active; }
    void Mark(const char* phase) {
        if (_active && _count < MAX_PHASES) _phases[_count++] = {phase, Now()};
    }
    // "ms" is the last step's: the frame shown.
    void Report() const {
        std::printf("{\"firstFrame\":{\"ms\":%.3f,\"phases\":{", Since(_count ? _phases[_count - 1].at : Now()));
        for (int i = 0; i < _count; ++i)
            std::printf("%s\"%s\":%.3f", i ? "," : "", _phases[i].name, Since(_phases[i].at));
        std::printf("}}}\n");
        std::fflush(stdout);
    }

private:
    static constexpr int MAX_PHASES = 8;
    static long long Now() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    }
    double Since(long long at) const { return static_cast<double>(at - _spawn) / 1e6; }

    bool _active = false;
    long long _spawn = 0;
    struct Phase {
        const char* name;
        long long at;
    } _phases[MAX_PHASES] = {};
    int _count = 0;
};

bool ReadScript(const std::string& path, std::vector<ScriptCommand>& commands, std::string& error) {
    if (path == "-") return ParseScript(std::cin, commands, error);
    // A folder opens as a stream that reads nothing, which would pass for an empty script.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = "cannot read the script '" + path + "': it is a folder";
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the script '" + path + "': " + std::strerror(errno);
        return false;
    }
    return ParseScript(in, commands, error);
}
}  // namespace

int Main(int argc, char** argv) {
    StartupClock startup;
    if (!startup.Read()) return Fail(2, "TOVI_STARTUP_CLOCK must be a CLOCK_MONOTONIC reading in nanoseconds");
    startup.Mark("main");
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) return Fail(2, error + "\n" + Usage());
    if (options.help) {
        std::cout << Usage();
        return 0;
    }
    // Everything wrong with the command line (status 2) is said before what the machine
    // lacks (status 1).
    if (!options.servicesUrl.empty() && !services::Endpoint::Parse(options.servicesUrl, &error)) return Fail(2, error);
    std::unique_ptr<Bot> bot;
    if (!options.bot.empty()) {
        bot = CreateBot(options.bot);
        if (!bot) return Fail(2, "--bot " + options.bot + ": no such bot (known: lookahead)");
    }
    if (!options.screenshotPath.empty() && options.headless)
        return Fail(2, "--screenshot needs the window: headless runs draw nothing");
    // The monkey taps every button, the menu's links too: in the window those would open the
    // browser again and again.
    if (options.monkey && bot) return Fail(2, "--monkey and --bot are two players: give one");
    if (options.monkey && !options.headless) return Fail(2, "--monkey plays headless only: add --headless");

    // The script is checked in full before the game starts.
    std::vector<ScriptCommand> commands;
    const bool scripted = !options.scriptPath.empty();
    if (scripted && !ReadScript(options.scriptPath, commands, error)) return Fail(2, error);
    if (!options.headless && !Window::DisplayAvailable())
        return Fail(1, "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); use --headless");

    HostConfig config;
    config.headless = options.headless;
    config.dataDir = options.dataDir.empty() ? DefaultDataDir() : options.dataDir;
    // A bot without --data plays on a store of its own, so runs repeat and the player's
    // progress is left alone.
    std::optional<TempDir> botData;
    const bool player = bot || options.monkey;
    if (player && options.dataDir.empty()) {
        botData.emplace();
        if (botData->path.empty()) return Fail(1, "cannot create a data folder for the bot");
        config.dataDir = botData->path;
    }
    if (player && !options.seed) options.seed = static_cast<uint64_t>(std::random_device{}());
    config.seed = options.seed;
    config.servicesUrl = options.servicesUrl;
    if (options.screenWidth > 0) {
        config.screenWidth = options.screenWidth;
        config.screenHeight = options.screenHeight;
    } else if (!options.headless) {
        config.screenWidth = 540;  // a phone held upright, at a size that fits a desktop
        config.screenHeight = 960;
    }
    std::unique_ptr<Window> window;
    // The UI's pictures are painted on a thread of their own while the window, its GL
    // context and the scene are made; the first frame takes them.
    std::future<engine::UiPass::Atlases> uiAtlases;
    if (!options.headless) {
        // First, so it has the most to overlap: the GL driver loads while SDL starts.
        std::unique_ptr<DriverPreload> preload = DriverPreload::Start();
        engine::RegisterEngineTypes();
        uiAtlases = std::async(std::launch::async, &engine::UiPass::BuildAtlases, engine::SpriteCatalogue::Load());
        window = Window::Open(config.screenWidth, config.screenHeight, error, std::move(preload),
                              config.dataDir + "/" + engine::ProgramCache::FILE_NAME);
        if (!window) return Fail(1, error);
        if (options.maxFps) window->OverrideFrameRate(*options.maxFps);
        startup.Mark("window");
        // Without a sound card the game goes on silently; it says so once the open fails.
        config.audio = engine::OpenSdlAudioDeviceInBackground();
        startup.Mark("audio");
    }

    GameHost host;
    // Declared after the host, so it is destroyed first: quit handlers run on every way out
    // while the scene is still whole.
    struct QuitNotice {
        ~QuitNotice() { engine::Application::Quitting.Raise(); }
    } quitNotice;
    if (!host.Start(std::move(config), error)) return Fail(1, error);
    startup.Mark("host");
    if (window) {
        host.SetFrameDriver([&] { return window->Frame(host); });
        // The scene is asked for each frame: a state switch may have replaced it.
        auto ui = std::make_shared<engine::UiPass>(uiAtlases.get(), engine::Font::Default());
        window->SetUiPass([&host, ui](engine::Renderer& renderer, int width, int height) {
            ui->Draw(renderer, engine::UISystem::Of(host.Scene()), width, height);
        });
        startup.Mark("ui");
    }
    if (startup.Active()) {
        // The frame counts once it is shown, not once the wait for the frame rate is over.
        if (window) window->OnFirstPresent([&] { startup.Mark("frame"); });
        host.Advance();
        if (!window) startup.Mark("frame");
        startup.Report();
        return 0;
    }

    if (player) {
        // A script given with a bot sets the scene up first (store values, the menu).
        if (!commands.empty()) {
            ScriptResult result = RunScript(commands, host, std::cout);
            if (result.exitCode != 0) return Fail(result.exitCode, result.error);
            if (result.quit) return 0;
        }
        if (options.monkey) {
            MonkeyConfig soak;
            soak.seed = *options.seed;
            soak.frames = options.frames.value_or(MonkeyConfig::ONE_HOUR_FRAMES);
            MonkeyReport report = RunMonkey(host, soak);
            std::cout << MonkeyJson(report) << '\n' << std::flush;
            if (report.Ok()) return 0;
            // Status 3: the game ran and broke a rule; the seed and frame replay it.
            std::cerr << "tovirunner: monkey: seed " << report.seed << ", frame " << report.failedFrame << ": "
                      << report.failure << "\nreplay: tovirunner --headless --monkey --seed " << report.seed
                      << " --frames " << report.failedFrame + 1;
            if (options.screenWidth > 0) std::cerr << " --screen " << options.screenWidth << 'x' << options.screenHeight;
            if (!options.dataDir.empty()) std::cerr << " (on a copy of the store the soak began with)";
            std::cerr << '\n';
            return 3;
        }
        BotRunConfig run;
        run.runs = options.runs;
        run.seed = *options.seed;
        run.maxFrames = options.frames.value_or(BotRunConfig::DEFAULT_MAX_FRAMES);
        run.continues = options.continues;
        std::string shotError;
        if (window && !options.screenshotPath.empty())
            run.afterLastRun = [&] {
                if (!window->Screenshot(host, options.screenshotPath, shotError)) shotError = "--screenshot: " + shotError;
            };
        RunBot(host, *bot, run, &std::cout);
        return shotError.empty() ? 0 : Fail(1, shotError);
    }

    // The picture is the scene as the script left it (or as the window was closed on).
    auto screenshot = [&]() -> int {
        if (!window->Screenshot(host, options.screenshotPath, error)) return Fail(1, "--screenshot: " + error);
        return 0;
    };
    if (scripted) {
        ScriptResult result = RunScript(commands, host, std::cout);
        if (result.exitCode != 0) return Fail(result.exitCode, result.error);
        if (!options.screenshotPath.empty()) return screenshot();
        if (result.quit || options.headless) return 0;
    } else if (options.headless) {
        int64_t frames = options.frames.value_or(1);
        for (int64_t i = 0; i < frames; ++i) host.Advance();
        return 0;
    }
    // In the window the game goes on until it is closed.
    while (host.Advance()) {
    }
    return options.screenshotPath.empty() ? 0 : screenshot();
}

}  // namespace app

// Fuzz target "script": the scenario-script parser, then the runner against a fresh
// headless game.
//
// Every input is parsed whole, as --script would. One that parses runs on a new GameHost
// (an empty data folder of its own, seed 1), then the host goes as the program's exit would
// take it, quit handlers first. To keep one execution to a few milliseconds what runs is a
// trimmed copy of the parsed script (the parser still sees all of the input):
// - at most MAX_COMMANDS commands, and MAX_FRAMES frames in all: a `frames` or `seconds`
//   longer than what is left is skipped (a huge count would run for ever), and a `swipe`
//   counts its four frames;
// - only commands known to stay inside the game and its temporary data folder run (the store
//   writes there, `spawn` reads assets by checked resource path); any other command (the
//   ad and account commands, or one added later that might write elsewhere or wait) is
//   skipped.
// The parser's own promises are checked too: a refusal names its line, an accepted script
// holds only commands with words, in line order.
#include <charconv>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_host.h"
#include "app/script.h"
#include "engine/core/application_events.h"
#include "engine/core/log.h"
#include "fuzz_support.h"

namespace {

constexpr size_t MAX_COMMANDS = 64;
constexpr long long MAX_FRAMES = 120;

std::filesystem::path g_data;

// Frames the command would run, or -1 when it must not run here.
long long FramesOf(const app::ScriptCommand& c) {
    static const std::set<std::string> SAFE = {"frames", "seconds", "swipe", "pointer", "key", "click",
                                               "destroy", "dump", "store", "state", "spawn", "quit"};
    const std::string& name = c.words[0];
    if (!SAFE.count(name)) return -1;
    if (name == "frames") {
        long long n = -1;
        const std::string& w = c.words[1];
        auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), n);
        return ec == std::errc() && end == w.data() + w.size() ? n : -1;
    }
    if (name == "seconds") {
        double s = std::strtod(c.words[1].c_str(), nullptr);
        if (!(s >= 0 && s <= MAX_FRAMES / 60.0)) return -1;
        return static_cast<long long>(std::ceil(s * 60.0));
    }
    if (name == "swipe") return 4;
    return 0;
}

std::vector<app::ScriptCommand> Trimmed(const std::vector<app::ScriptCommand>& commands) {
    std::vector<app::ScriptCommand> kept;
    long long frames = 0;
    for (const app::ScriptCommand& c : commands) {
        if (kept.size() == MAX_COMMANDS) break;
        long long n = FramesOf(c);
        if (n < 0 || n > MAX_FRAMES - frames) continue;
        frames += n;
        kept.push_back(c);
    }
    return kept;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetQuiet(true);
    g_data = tovi_fuzz::ScratchFolder("script");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<app::ScriptCommand> commands;
    std::string error;
    if (!app::ParseScript(in, commands, error)) {
        FUZZ_CHECK(error.rfind("script line ", 0) == 0, "a refused script names its line");
        return 0;
    }
    int lastLine = 0;
    for (const app::ScriptCommand& c : commands) {
        FUZZ_CHECK(!c.words.empty() && !c.text.empty(), "a parsed command has words");
        FUZZ_CHECK(c.line > lastLine, "commands come in line order");
        lastLine = c.line;
    }
    std::vector<app::ScriptCommand> run = Trimmed(commands);
    if (run.empty()) return 0;

    tovi_fuzz::EmptyFolder(g_data);
    {
        app::GameHost host;
        // Destroyed before the host, as in the program: quit handlers see the whole scene.
        struct QuitNotice {
            ~QuitNotice() { engine::Application::Quitting.Raise(); }
        } quitNotice;
        app::HostConfig config;
        config.dataDir = g_data.string();
        config.seed = 1;
        std::string startError;
        FUZZ_CHECK(host.Start(std::move(config), startError), "the headless game starts");
        std::ostringstream out;
        app::ScriptResult result = app::RunScript(run, host, out);
        FUZZ_CHECK(result.exitCode == 0 || result.error.rfind("script line ", 0) == 0,
                   "a failed command names its line");
    }
    return 0;
}

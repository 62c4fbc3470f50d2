// The command line: the options that scenario scripts, bots and tools rely on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app {

struct Options {
    bool headless = false;
    std::string dataDir;  // empty: the XDG data folder
    std::optional<uint64_t> seed;
    int screenWidth = 0, screenHeight = 0;  // 0: the mode's default
    std::string servicesUrl;
    std::string scriptPath;  // "-" reads standard input
    std::string bot;
    int runs = 1;
    std::optional<int64_t> frames;
    int continues = 0;  // how often a bot may continue one run
    bool monkey = false;  // the monkey soak instead of a bot (app/bot/monkey.h)
    std::string screenshotPath;
    // The most frames a second the window draws, over the display's refresh rate; 0: as fast as
    // it can (benchmarks measure the headroom that way).
    std::optional<int> maxFps;
    bool help = false;
};

// False with a one-line message on an unknown option or a bad value.
bool ParseOptions(int argc, char** argv, Options& out, std::string& error);
const char* Usage();

}  // namespace app

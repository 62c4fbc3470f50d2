// A started game on a data folder of its own, removed at the end: what the benchmarks that
// play the game run on.
#pragma once

#include <string>

#include "app/game_host.h"

namespace bench {

// A temporary folder, removed with everything in it when this goes.
struct TempFolder {
    std::string path;
    explicit TempFolder(const char* name);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

struct BenchHost {
    TempFolder folder;  // first: it outlives the host, which may write to it as it stops
    app::GameHost host;

    // `name` tells the temporary folder apart; `config` is used as given but for its data
    // folder and, unless set, a seed of 1. Aborts when the game does not start.
    explicit BenchHost(const char* name, app::HostConfig config = {});

    // Plays a script (the scenario scripts' commands) on the host; aborts when it fails.
    void Play(const std::string& script);
};

}  // namespace bench

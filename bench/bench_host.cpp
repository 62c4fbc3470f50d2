/*
 * Gives each benchmark a game of its own on a fresh folder, and stops the process on any setup or
 * script failure, so no timing comes from a half-started game.
 */
#include "bench_host.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include <stdlib.h>

#include "app/script.h"

namespace bench {

TempFolder::TempFolder(const char* name)
    : path((std::filesystem::temp_directory_path() / (std::string("tovi-bench-") + name + "-XXXXXX")).string()) {
    // mkdtemp writes the chosen name over the X's in place, so path then names the real folder.
    if (!mkdtemp(path.data())) std::abort();
}

TempFolder::~TempFolder() {
    // With an error code remove_all reports failure without throwing filesystem errors from a
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

BenchHost::BenchHost(const char* name, app::HostConfig config) : folder(name) {
    config.dataDir = folder.path;
    if (!config.seed) config.seed = 1;
    std::string error;
    if (!host.Start(std::move(config), error)) std::abort();
}

void BenchHost::Play(const std::string& script) {
    std::istringstream in(script);
    std::vector<app::ScriptCommand> commands;
    std::ostringstream out;
    std::string error;
    if (!app::ParseScript(in, commands, error) || RunScript(commands, host, out).exitCode != 0) std::abort();
}

}  // namespace bench

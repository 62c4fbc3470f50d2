// Start-up timing: spawns a program RUNS times and reports how long each took to show its
// first frame, measured from just before the spawn, so loading and linking count.
//
//   tovi_startup_runner RUNS LABEL [--fresh-dir VAR]... -- PROGRAM [ARGS...]
//
// --fresh-dir VAR gives every run an empty folder of its own in the variable VAR (removed
// after the run): a first launch each time, for what the program or its libraries keep
// between launches (the game's data folder through XDG_DATA_HOME, Mesa's shader cache
// through MESA_SHADER_CACHE_DIR). The child is given TOVI_STARTUP_CLOCK, this process's CLOCK_MONOTONIC reading in
// nanoseconds taken before the spawn; at its first presented frame it prints one line
//   {"firstFrame":{"ms":T,"phases":{"name":ms,...}}}
// (phases optional, each the time since the spawn at which that step ended) and exits.
// The runner prints one line: the label, the median, the spread (min and max) and the
// median of each phase over the runs. A run that prints no such line or fails stops it.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

long long MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The number after `"key":` in `line`, if there.
bool NumberAfter(const std::string& line, const std::string& key, size_t from, double& out, size_t* end = nullptr) {
    const size_t at = line.find("\"" + key + "\":", from);
    if (at == std::string::npos) return false;
    const char* start = line.c_str() + at + key.size() + 3;
    char* stop = nullptr;
    out = std::strtod(start, &stop);
    if (stop == start) return false;
    if (end) *end = static_cast<size_t>(stop - line.c_str());
    return true;
}

// One run: the child's first-frame line, or an empty string with a message printed. `extra`
// are NAME=VALUE entries set over the environment.
std::string RunOnce(char** argv, const std::vector<std::string>& extra) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its log too, so a failed run shows everything it said.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    const std::string clock = "TOVI_STARTUP_CLOCK=" + std::to_string(MonotonicNanoseconds());
    std::vector<char*> env;
    auto replaced = [&](const char* entry) {
        if (std::strncmp(entry, "TOVI_STARTUP_CLOCK=", 19) == 0) return true;
        for (const std::string& e : extra)
            if (std::strncmp(entry, e.c_str(), e.find('=') + 1) == 0) return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!replaced(*e)) env.push_back(*e);
    for (const std::string& e : extra) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(const_cast<char*>(clock.c_str()));
    env.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(spawned));
        close(pipeFds[0]);
        return {};
    }
    std::string out;
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const size_t at = out.find("{\"firstFrame\":");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) {
        std::fprintf(stderr, "%s: no first frame reported (exit status %d); it printed:\n%s\n", argv[0],
                     WIFEXITED(status) ? WEXITSTATUS(status) : -1, out.c_str());
        return {};
    }
    return out.substr(at, out.find('\n', at) - at);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> freshDirs;  // variable names
    int program = 3;
    while (program + 1 < argc && std::strcmp(argv[program], "--fresh-dir") == 0 && *argv[program + 1]) {
        freshDirs.emplace_back(argv[program + 1]);
        program += 2;
    }
    if (argc < program + 2 || std::strcmp(argv[program], "--") != 0) {
        std::fprintf(stderr, "usage: %s RUNS LABEL [--fresh-dir VAR]... -- PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    if (runs < 1) {
        std::fprintf(stderr, "RUNS must be a positive number\n");
        return 2;
    }
    std::vector<double> totals;
    std::map<std::string, std::vector<double>> phases;
    std::vector<std::string> phaseOrder;
    for (int run = 0; run < runs; ++run) {
        std::vector<std::string> extra;
        std::vector<std::string> made;
        for (const std::string& name : freshDirs) {
            std::string pattern = (std::filesystem::temp_directory_path() / "tovi-startup-XXXXXX").string();
            if (!mkdtemp(pattern.data())) {
                std::fprintf(stderr, "cannot make a folder for %s: %s\n", name.c_str(), std::strerror(errno));
                return 1;
            }
            made.push_back(pattern);
            extra.push_back(name + "=" + pattern);
        }
        const std::string line = RunOnce(argv + program + 1, extra);
        std::error_code ec;
        for (const std::string& dir : made) std::filesystem::remove_all(dir, ec);
        double ms = 0;
        if (line.empty() || !NumberAfter(line, "ms", 0, ms)) return 1;
        totals.push_back(ms);
        // "phases":{"a":1.5,"b":2.5}
        size_t at = line.find("\"phases\":{");
        if (at == std::string::npos) continue;
        at += 10;
        while (at < line.size() && line[at] == '"') {
            const size_t close = line.find('"', at + 1);
            if (close == std::string::npos) break;
            const std::string name = line.substr(at + 1, close - at - 1);
            double value = 0;
            size_t end = 0;
            if (!NumberAfter(line, name, at, value, &end)) break;
            if (!phases.count(name)) phaseOrder.push_back(name);
            phases[name].push_back(value);
            at = end;
            if (at < line.size() && line[at] == ',') ++at;
        }
    }
    const auto [low, high] = std::minmax_element(totals.begin(), totals.end());
    std::printf("%-28s median %7.1f ms  spread %6.1f..%-6.1f ms  (%d runs)", argv[2], Median(totals), *low, *high, runs);
    if (!phaseOrder.empty()) {
        std::printf("\n%-28s   phases (median ms since spawn):", "");
        for (const std::string& name : phaseOrder) std::printf(" %s %.1f", name.c_str(), Median(phases[name]));
    }
    std::printf("\n");
    return 0;
}

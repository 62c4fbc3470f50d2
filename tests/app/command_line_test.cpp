// The program as an operator starts it: what it refuses on its command line and in its data
// folder (with the exit status and the message), what it survives, and how it ends when the
// display goes away under its window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

const std::string PROGRAM = std::string(TOVI_TEST_BINARY_DIR) + "/tovirunner";

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "tovi-cli-XXXXXX").string();
        _path = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(_path); }
    std::string File(const std::string& name) const { return (_path / name).string(); }
    const fs::path& Path() const { return _path; }

private:
    fs::path _path;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct Outcome {
    int status = -1;  // the exit status; -1 when it did not exit on its own
    std::string out, err;
};

// Starts the program with `args` and an environment without a display (unless `display` is
// given); its output goes to files under `scratch`.
pid_t Start(const std::vector<std::string>& args, const TempDir& scratch, const std::string& display = "") {
    const std::string out = scratch.File("stdout"), err = scratch.File("stderr");
    // Everything is made before fork(): the child only opens, duplicates and execs.
    std::vector<std::string> env;
    const auto replaced = [](std::string_view entry) {
        for (std::string_view name : {"DISPLAY=", "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=", "XDG_DATA_HOME="})
            if (entry.substr(0, name.size()) == name) return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!replaced(*e)) env.emplace_back(*e);
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    // Mesa's software driver: the same picture on every machine, GPU or not.
    env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    // Whatever the default data folder would be, it is one the test can look into.
    env.push_back("XDG_DATA_HOME=" + scratch.File("xdg"));
    std::vector<char*> envp, argv{const_cast<char*>(PROGRAM.c_str())};
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int inFd = open("/dev/null", O_RDONLY);
        dup2(outFd, 1);
        dup2(errFd, 2);
        dup2(inFd, 0);
        execve(PROGRAM.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return child;
}

// Waits up to `limit` for the program; kills it when it runs over.
Outcome Finish(pid_t child, const TempDir& scratch, std::chrono::seconds limit) {
    Outcome outcome;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    } else if (WIFEXITED(status)) {
        outcome.status = WEXITSTATUS(status);
    }
    outcome.out = ReadFile(scratch.File("stdout"));
    outcome.err = ReadFile(scratch.File("stderr"));
    return outcome;
}

Outcome RunProgram(const std::vector<std::string>& args, const TempDir& scratch) {
    return Finish(Start(args, scratch), scratch, std::chrono::seconds(120));
}

std::string Script(const TempDir& dir, const std::string& text) {
    const std::string path = dir.File("script.tscript");
    WriteFile(path, text);
    return path;
}

TEST(CommandLine, AnEmptyOrUnusableValueIsABadCommandLine) {
    TempDir dir;
    const std::string data = dir.File("data");
    struct Case {
        std::vector<std::string> Args;
        std::string Message;
    };
    const std::vector<Case> cases = {
        {{"--headless", "--data", data, "--script", dir.Path().string()},
         "tovirunner: cannot read the script '" + dir.Path().string() + "': it is a folder"},
        {{"--headless", "--data", data, "--script", dir.File("none.tscript")},
         "tovirunner: cannot read the script '" + dir.File("none.tscript") + "': No such file or directory"},
        {{"--headless", "--data", ""}, "tovirunner: option --data needs a value, and it was given an empty one"},
        {{"--headless", "--data", data, "--bot", ""}, "tovirunner: option --bot needs a value, and it was given an empty one"},
        {{"--headless", "--data", data, "--services", ""},
         "tovirunner: option --services needs a value, and it was given an empty one"},
        {{"--headless", "--data", data, "--script", ""},
         "tovirunner: option --script needs a value, and it was given an empty one"},
        {{"--headless", "--data", data, "--bot", "nosuch"}, "tovirunner: --bot nosuch: no such bot (known: lookahead)"},
        // Said before the missing display is: the command line is wrong wherever it runs.
        {{"--data", data, "--bot", "nosuch"}, "tovirunner: --bot nosuch: no such bot (known: lookahead)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        const Outcome run = RunProgram(c.Args, dir);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.Message) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(fs::exists(data)) << "a refused command line started the game";
        EXPECT_FALSE(fs::exists(dir.File("xdg"))) << "the default data folder was used";
    }
}

// Start-up timing (bench/startup.sh): given the spawner's clock, the game prints when its
// first frame was done, each step before it in order, and exits; a clock that is no number
// is refused before anything starts.
TEST(CommandLine, TheStartupClockReportsTheFirstFrameAndExits) {
    TempDir dir;
    const std::string data = dir.File("data");
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    setenv("TOVI_STARTUP_CLOCK", std::to_string(now.tv_sec * 1000000000LL + now.tv_nsec).c_str(), 1);
    const Outcome timed = RunProgram({"--headless", "--data", data, "--script", Script(dir, "frames 100\ndump\n")}, dir);
    setenv("TOVI_STARTUP_CLOCK", "soon", 1);
    const Outcome refused = RunProgram({"--headless", "--data", dir.File("other")}, dir);
    unsetenv("TOVI_STARTUP_CLOCK");

    EXPECT_EQ(timed.status, 0) << timed.err;
    ASSERT_EQ(timed.out.rfind("{\"firstFrame\":{\"ms\":", 0), 0u) << timed.out;
    EXPECT_EQ(timed.out.find('\n'), timed.out.size() - 1) << "one line, and no script run: " << timed.out;
    const size_t main = timed.out.find("\"main\":"), host = timed.out.find("\"host\":"),
                 frame = timed.out.find("\"frame\":");
    EXPECT_TRUE(main < host && host < frame && frame != std::string::npos) << timed.out;
    EXPECT_GT(std::stod(timed.out.substr(timed.out.find(':', timed.out.find("ms")) + 1)), 0.0);
    EXPECT_TRUE(fs::exists(data + "/player.db")) << "the game started for real";

    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "tovirunner: TOVI_STARTUP_CLOCK must be a CLOCK_MONOTONIC reading in nanoseconds\n");
    EXPECT_FALSE(fs::exists(dir.File("other")));
}

TEST(CommandLine, AStoreFileThatIsNoStoreIsRefusedAndKept) {
    TempDir dir;
    fs::create_directory(dir.File("data"));
    const std::string store = dir.File("data/player.db");
    WriteFile(store, "x");
    const Outcome run = RunProgram({"--headless", "--data", dir.File("data")}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("tovirunner: cannot open the player store: cannot open player store \"" + store +
                           "\": the file is not a database (1 byte, without SQLite's header)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadFile(store), "x");
}

// The log is a copy of what stderr gets: without its file the game goes on and says so.
TEST(CommandLine, ALogFileThatCannotBeWrittenIsReportedAndTheGameGoesOn) {
    TempDir dir;
    fs::create_directories(dir.File("data/log.txt"));
    const Outcome run = RunProgram(
        {"--headless", "--data", dir.File("data"), "--script", Script(dir, "frames 1\nstore get FirstOpen\n")}, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("ERROR Log: cannot write the log file '" + dir.File("data/log.txt") +
                           "' (Is a directory); the log goes to standard error only"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "{\"key\":\"FirstOpen\",\"value\":1}\n");
}

TEST(CommandLine, AKeyThatIsNotUtf8IsNotWritten) {
    TempDir dir;
    const std::string data = dir.File("data");
    const Outcome run = RunProgram({"--headless", "--data", data, "--script", Script(dir, "frames 1\nstore set \xFF int 1\n")}, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("tovirunner: script line 2: bad store key '\\xFF'"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(data)) << "the game started on a script that was refused";
}

// Another program wrote text that is not UTF-8 into the store: every launch still runs, and
// every line printed is one line of valid JSON (bad bytes become U+FFFD).
TEST(CommandLine, TextThatIsNotUtf8InTheStorePrintsSafely) {
    TempDir dir;
    const std::string data = dir.File("data");
    ASSERT_EQ(RunProgram({"--headless", "--data", data}, dir).status, 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data + "/player.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO entries VALUES (CAST(X'FF6B6579' AS TEXT), 1);"
                           "INSERT INTO entries VALUES ('Name', CAST(X'C0AF0A41' AS TEXT))",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);

    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE("launch " + std::to_string(launch + 1));
        const Outcome run = RunProgram({"--headless", "--data", data, "--script",
                                 Script(dir, "frames 1\nstore get \xFFkey\nstore get Name\ndump GameController\n")},
                                dir);
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<nlohmann::json> lines;
        std::istringstream out(run.out);
        for (std::string line; std::getline(out, line);) {
            // The parser refuses invalid UTF-8, so a line it takes is valid.
            auto json = nlohmann::json::parse(line, nullptr, false);
            ASSERT_FALSE(json.is_discarded()) << line;
            lines.push_back(std::move(json));
        }
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], nlohmann::json::parse(R"({"key":"\ufffdkey","value":1})"));
        EXPECT_EQ(lines[1], nlohmann::json::parse(R"({"key":"Name","value":"\ufffd\ufffd\nA"})"));
        EXPECT_EQ(lines[2]["store"]["\xEF\xBF\xBDkey"], 1);
        EXPECT_EQ(lines[2]["store"]["TotalGoldsAmount"], 100);
        EXPECT_NE(run.err.find("ERROR PlayerStore: key \"\\xFFkey\" is not valid UTF-8 text"), std::string::npos)
            << run.err;
    }
}

std::optional<std::string> FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(at, end - at) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return std::nullopt;
}

// A virtual X server on a free display number, which it names once it is ready.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& program) {
        int ready[2];
        if (pipe(ready) != 0) return;
        const std::string fd = std::to_string(ready[1]);
        _pid = fork();
        if (_pid == 0) {
            close(ready[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(program.c_str(), program.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "640x480x24",
                  "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd readable{ready[0], POLLIN, 0};
            char buffer[16];
            if (poll(&readable, 1, 100) <= 0) continue;
            const ssize_t n = read(ready[0], buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, static_cast<size_t>(n));
        }
        close(ready[0]);
        if (number.find('\n') != std::string::npos) _name = ":" + number.substr(0, number.find('\n'));
    }
    ~VirtualDisplay() { Kill(); }
    const std::string& Name() const { return _name; }  // empty: the server did not start
    // The server dies as a crashed or killed one does: every connection breaks at once.
    void Kill() {
        if (_pid <= 0) return;
        kill(_pid, SIGKILL);
        waitpid(_pid, nullptr, 0);
        _pid = -1;
    }

private:
    pid_t _pid = -1;
    std::string _name;
};

TEST(CommandLine, TheGameSaysSoWhenTheDisplayGoesAway) {
    const std::optional<std::string> xvfb = FindProgram("Xvfb");
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (Debian: xvfb, in tools/debian-packages.txt)";
    VirtualDisplay display(*xvfb);
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";

    TempDir dir;
    const std::string data = dir.File("data");
    const pid_t game = Start({"--data", data, "--screen", "320x480", "--script",
                              Script(dir, "frames 5\nstore get FirstOpen\nframes 36000000\n")},
                             dir, display.Name());
    // Running in the window once it printed the line after its first frames.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool running = false;
    while (!running && std::chrono::steady_clock::now() < deadline) {
        if (waitpid(game, nullptr, WNOHANG) != 0) break;
        running = ReadFile(dir.File("stdout")).find("FirstOpen") != std::string::npos;
        if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!running) {
        const Outcome early = Finish(game, dir, std::chrono::seconds(1));
        if (early.err.find("OpenGL") != std::string::npos)
            GTEST_SKIP() << "no OpenGL 3.3 under Xvfb here: " << early.err;
        FAIL() << "the windowed game did not get going: " << early.err;
    }
    display.Kill();
    const Outcome run = Finish(game, dir, std::chrono::seconds(60));
    EXPECT_EQ(run.status, 1) << run.err;
    std::string last = run.err.substr(0, run.err.find_last_not_of('\n') + 1);
    last = last.substr(last.find_last_of('\n') + 1);
    EXPECT_EQ(last, "tovirunner: display lost: the connection to the X server " + display.Name() +
                        " broke; the game stops")
        << run.err;
    EXPECT_NE(ReadFile(data + "/log.txt").find("ERROR display lost: the connection to the X server"),
              std::string::npos);
}

}  // namespace

// The window keeps its linked shader programs in the data folder: a later launch takes them
// from there and leaves the file alone. A damaged file, or one whose programs the driver
// refuses, is said once in the log; the programs are compiled afresh, the picture is the
// same, and the file is good again for the next launch.
TEST(CommandLine, TheWindowKeepsItsShaderProgramsAndGetsOverABadCacheFile) {
    const std::optional<std::string> xvfb = FindProgram("Xvfb");
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (Debian: xvfb, in tools/debian-packages.txt)";
    VirtualDisplay display(*xvfb);
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";

    // A window that closes normally unloads SDL's D-Bus and GL libraries, which leave a
    // kilobyte behind (the same without this game's code): the sanitizer build's leak check
    // is not this test's business.
    struct NoLeakCheck {
        std::string before;
        bool had = false;
        NoLeakCheck() {
            if (const char* value = std::getenv("LSAN_OPTIONS")) before = value, had = true;
            setenv("LSAN_OPTIONS", (before + (before.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
        }
        ~NoLeakCheck() { had ? setenv("LSAN_OPTIONS", before.c_str(), 1) : unsetenv("LSAN_OPTIONS"); }
    } noLeakCheck;
    TempDir dir;
    const std::string data = dir.File("data"), cache = data + "/programs.cache", log = data + "/log.txt";
    const std::string script = Script(dir, "frames 1\nquit\n");
    // One launch: its exit status, what it added to the log, and its picture.
    struct Launch {
        int status;
        std::string logged, picture;
    };
    auto launch = [&](const std::string& name) {
        const size_t logged = ReadFile(log).size();
        const Outcome run = Finish(Start({"--data", data, "--seed", "1", "--screen", "320x480", "--script", script,
                                          "--screenshot", dir.File(name + ".png")},
                                         dir, display.Name()),
                                   dir, std::chrono::seconds(120));
        EXPECT_EQ(run.status, 0) << name << ": " << run.err;
        return Launch{run.status, ReadFile(log).substr(logged), ReadFile(dir.File(name + ".png"))};
    };
    auto notices = [](const std::string& logged) {
        size_t count = 0;
        for (size_t at = logged.find("Shader cache:"); at != std::string::npos; at = logged.find("Shader cache:", at + 1))
            ++count;
        return count;
    };

    const Launch first = launch("first");
    if (first.status != 0 && first.logged.find("OpenGL") != std::string::npos)
        GTEST_SKIP() << "no OpenGL 3.3 under Xvfb here";
    if (!std::filesystem::exists(cache)) GTEST_SKIP() << "the GL driver hands out no programs (its own cache is off)";
    EXPECT_EQ(notices(first.logged), 0u) << first.logged;
    ASSERT_FALSE(first.picture.empty());
    const std::string good = ReadFile(cache);

    const Launch later = launch("later");
    EXPECT_EQ(notices(later.logged), 0u) << later.logged;
    EXPECT_EQ(ReadFile(cache), good) << "a launch that found every program writes nothing";
    EXPECT_EQ(later.picture, first.picture);

    std::string damaged = good;
    damaged[damaged.size() / 2] ^= 0x5A;
    WriteFile(cache, damaged);
    const Launch afterDamage = launch("damaged");
    EXPECT_EQ(notices(afterDamage.logged), 1u) << afterDamage.logged;
    EXPECT_NE(afterDamage.logged.find("ERROR Shader cache: '" + cache +
                                      "' is damaged (its checksum does not match); the programs are compiled afresh"),
              std::string::npos)
        << afterDamage.logged;
    EXPECT_EQ(afterDamage.picture, first.picture);

    // The file's framing and checksum hold, but a byte of the first program is wrong: the
    // driver's own check refuses it. (Layout: "TOVIPRG1", u32 driver length, the driver,
    // u32 count, then u64 key, u32 format, u32 length, the binary; FNV-1a 64 at the end.)
    std::string refused = ReadFile(cache);
    ASSERT_GT(refused.size(), 40u);
    uint32_t driverLength = 0, binaryLength = 0;
    std::memcpy(&driverLength, refused.data() + 8, 4);
    const size_t program = 8 + 4 + driverLength + 4;
    ASSERT_LT(program + 16, refused.size());
    std::memcpy(&binaryLength, refused.data() + program + 12, 4);
    ASSERT_LT(program + 16 + binaryLength, refused.size());
    refused[program + 16 + binaryLength / 2] ^= 0x5A;
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i + 8 < refused.size(); ++i) hash = (hash ^ static_cast<unsigned char>(refused[i])) * 1099511628211ull;
    std::memcpy(refused.data() + refused.size() - 8, &hash, 8);
    WriteFile(cache, refused);
    const Launch afterRefusal = launch("refused");
    EXPECT_EQ(notices(afterRefusal.logged), 1u) << afterRefusal.logged;
    EXPECT_NE(afterRefusal.logged.find("Shader cache: the driver refused a stored program; the programs are compiled afresh"),
              std::string::npos)
        << afterRefusal.logged;
    EXPECT_EQ(afterRefusal.picture, first.picture);

    const std::string rewritten = ReadFile(cache);
    const Launch again = launch("again");
    EXPECT_EQ(notices(again.logged), 0u) << again.logged;
    EXPECT_EQ(ReadFile(cache), rewritten);
    EXPECT_EQ(again.picture, first.picture);
}

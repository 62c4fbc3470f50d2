// Scenario scripts: one command a line. '#' starts a comment wherever it stands, so no
// argument, a stored string value included, can hold a '#'.
//
// The whole script is parsed before anything runs: each line's words are checked and its
// numbers converted once, so an unknown command or a bad argument stops the program before
// the game starts, with the line named, and what runs is exactly what was checked. Commands
// then run in order against the game host; a command that fails (a click on a missing
// button) stops the script the same way. Both give exit status 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace app {

class GameHost;

// An argument as the parser converted it: a count or key code, a number, or text.
using ScriptArg = std::variant<int64_t, float, std::string>;

struct ScriptCommand {
    int line = 0;
    std::string text;                // the line as written, without its comment
    std::vector<std::string> words;  // split on white space; the first is the command
    std::vector<ScriptArg> args;     // the arguments, checked and converted by ParseScript
    // Which command of the parser's table this is; only ParseScript sets it.
    size_t command = std::numeric_limits<size_t>::max();

    int64_t Int(size_t i) const { return std::get<int64_t>(args[i]); }
    float Float(size_t i) const { return std::get<float>(args[i]); }
    const std::string& Text(size_t i) const { return std::get<std::string>(args[i]); }
};

// Parses and checks every line; false with "script line N: ..." in `error`.
bool ParseScript(std::istream& in, std::vector<ScriptCommand>& out, std::string& error);

struct ScriptResult {
    int exitCode = 0;   // 0 done (or quit), 2 a command failed
    bool quit = false;  // the script said quit
    std::string error;  // "script line N: ..." when a command failed
};

// Runs commands that ParseScript made; output (dumps, store reads) goes to `out`, one JSON
// object a line.
ScriptResult RunScript(const std::vector<ScriptCommand>& commands, GameHost& host, std::ostream& out);

}  // namespace app

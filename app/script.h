// Scenario scripts: one command a line, '#' starts a comment.
//
// The whole script is parsed before anything runs, so an unknown command or a bad argument
// stops the program before the game starts, with the line named. Commands then run in
// order against the game host; a command that fails (a click on a missing button) stops the
// script the same way. Both give exit status 2.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace app {

class GameHost;

struct ScriptCommand {
    int line = 0;
    std::string text;                // the line as written, without its comment
    std::vector<std::string> words;  // split on white space; the first is the command
};

// Parses and checks every line; false with "script line N: ..." in `error`.
bool ParseScript(std::istream& in, std::vector<ScriptCommand>& out, std::string& error);

struct ScriptResult {
    int exitCode = 0;   // 0 done (or quit), 2 a command failed
    bool quit = false;  // the script said quit
    std::string error;  // "script line N: ..." when a command failed
};

// Runs the commands; output (dumps, store reads) goes to `out`, one JSON object a line.
ScriptResult RunScript(const std::vector<ScriptCommand>& commands, GameHost& host, std::ostream& out);

}  // namespace app

/*
 * Turns the command line into settings and fills in the defaults once all arguments are read.
 * Parsing stops at the first problem with a message, and options may then already hold some of the
 * earlier values. The operator password is settled after the loop, because its two sources may
 * come in either order.
 */
#include "services_server/config/options.h"

#include "services_server/db/database.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace services::server {

std::string Usage() {
    return "usage: tovirunner-services [--listen HOST:PORT] [--db sqlite:PATH|postgresql://...] [--data DIR]\n"
           "                           [--operator-password-file FILE | --operator-password PASSWORD]\n"
           "                           [--threads N] [--top-cache-ms N] [--no-request-log]\n"
           "                           [--signing-key-file FILE] [--trust-proxy]\n";
}

std::string DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Only an absolute XDG_DATA_HOME counts; a relative one falls through to HOME.
    if (xdg && *xdg == '/') return std::string(xdg) + "/tovirunner-services";
    const char* home = std::getenv("HOME");
    // Without HOME the path starts at ".", the current working folder.
    return std::string(home && *home ? home : ".") + "/.local/share/tovirunner-services";
}

ParseOutcome ParseOptions(int argc, const char* const* argv, Options* options, std::string* message) {
    auto fail = [&](const std::string& why) {
        *message = why;
        return ParseOutcome::Fail;
    };
    std::string passwordFile;
    bool passwordGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Help wins over anything after it, but an error before it is reported first.
        if (arg == "--help" || arg == "-h") return ParseOutcome::Help;
        if (arg == "--no-request-log") {
            options->requestLog = false;
            continue;
        }
        if (arg == "--trust-proxy") {
            options->trustProxy = true;
            continue;
        }
        // Names are checked before the value is taken, so an unknown option in last place is
        // reported as unknown, not as lacking a value.
        if (arg != "--listen" && arg != "--db" && arg != "--data" && arg != "--operator-password-file" &&
            arg != "--operator-password" && arg != "--threads" && arg != "--top-cache-ms" &&
            arg != "--signing-key-file")
            return fail("unknown option '" + arg + "'");
        if (i + 1 >= argc) return fail(arg + " needs a value");
        // The next argument is taken as it stands, even when it looks like an option: "--data
        // --db" sets the folder to "--db".
        std::string value = argv[++i];
        if (arg == "--listen") {
            std::string error;
            auto listen = ListenAddress::Parse(value, &error);
            if (!listen) return fail(error);
            options->listen = *listen;
        } else if (arg == "--db") {
            // "sqlite:" alone has a valid prefix but no path, so it needs its own test.
            if (!db::IsDatabaseAddress(value) || value == "sqlite:")
                return fail("--db must be sqlite:PATH or postgresql://...");
            options->database = value;
        } else if (arg == "--data") {
            if (value.empty()) return fail("--data needs a folder");
            options->dataDir = value;
        } else if (arg == "--operator-password-file") {
            passwordFile = value;
        } else if (arg == "--operator-password") {
            options->operatorPassword = value;
            passwordGiven = true;
        } else if (arg == "--threads") {
            char* end = nullptr;
            long n = std::strtol(value.c_str(), &end, 10);
            // For empty text strtol also leaves end on a closing NUL, so emptiness is tested
            // apart; "8x" stops at "x" and is refused.
            if (value.empty() || *end || n < 1 || n > 256) return fail("--threads must be a number from 1 to 256");
            options->threads = static_cast<unsigned>(n);
        } else if (arg == "--signing-key-file") {
            if (value.empty()) return fail("--signing-key-file needs a file");
            options->signingKeyFile = value;
        } else if (arg == "--top-cache-ms") {
            char* end = nullptr;
            long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end || n < 0 || n > 60000) return fail("--top-cache-ms must be a number from 0 to 60000");
            options->topCacheMs = n;
        }
    }
    if (!passwordFile.empty()) {
        if (passwordGiven) return fail("give the operator password once: --operator-password-file or --operator-password");
        std::ifstream in(passwordFile);
        if (!in) return fail("cannot read the operator password file '" + passwordFile + "'");
        std::string line;
        // Only the first line counts. Trailing spaces, tabs and the CR of a Windows line ending
        // are trimmed, while leading spaces stay part of the password.
        std::getline(in, line);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        options->operatorPassword = line;
        if (line.empty()) return fail("the operator password file '" + passwordFile + "' holds no password on its first line");
    } else if (passwordGiven && options->operatorPassword.empty()) {
        return fail("--operator-password may not be empty");
    }
    // The data folder must be settled first, as the default database path is built from it:
    // "--data /srv/t" gives "sqlite:/srv/t/services.db".
    if (options->dataDir.empty()) options->dataDir = DefaultDataDir();
    if (options->database.empty()) options->database = "sqlite:" + options->dataDir + "/services.db";
    return ParseOutcome::Run;
}

}  // namespace services::server

// The command line of tovirunner-services.
#pragma once

#include "services_server/http/server.h"

#include <cstdint>
#include <string>

namespace services::server {

struct Options {
    ListenAddress listen;          // --listen HOST:PORT (default 127.0.0.1:8787)
    std::string dataDir;           // --data DIR (default: the XDG data folder)
    std::string database;          // --db sqlite:PATH|postgresql://... (default: SQLite in dataDir)
    std::string operatorPassword;  // from --operator-password-file or --operator-password; empty: page off
    unsigned threads = 0;          // --threads N (0: HttpServer::DefaultThreads)
    bool requestLog = true;        // --no-request-log turns off the line per request
    int64_t topCacheMs = 1000;     // --top-cache-ms N: how long another server's write may take to
                                   // reach this one's top list (0: read the database every time)
    std::string signingKeyFile;    // --signing-key-file FILE: the session signing key (64 hex digits);
                                   // empty: DATA/signing-key, made on first start (mode 0600)
    bool trustProxy = false;       // --trust-proxy: the client address is X-Real-IP (set by the proxy
                                   // in front), for the limit on password guessing
};

enum class ParseOutcome { Run, Help, Fail };

// Reads argv into options, filling defaults; Fail with a message for exit status 2.
ParseOutcome ParseOptions(int argc, const char* const* argv, Options* options, std::string* message);
std::string Usage();
// $XDG_DATA_HOME/tovirunner-services, else ~/.local/share/tovirunner-services.
std::string DefaultDataDir();

}  // namespace services::server

// tovirunner-services: the online services' server. Parses the command line, opens and
// migrates the store, and serves until SIGINT or SIGTERM.
// Exit status: 0 stopped, 1 could not start (data folder, database, address), 2 bad arguments.
#include "services_server/app.h"
#include "services_server/auth/session_authenticator.h"
#include "services_server/http/log.h"
#include "services_server/http/server.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

using namespace services::server;

namespace {

// Works through the path one prefix at a time, as mkdir -p does: "/var/lib/x" tries "/var", then
// "/var/lib", then "/var/lib/x". An empty path reaches mkdir as an empty name, which fails, so it
// is reported as an error.
bool MakeFolder(const std::string& path, std::string* error) {
    std::string partial;
    for (size_t i = 0; i <= path.size(); ++i) {
        // The test i > 0 passes over a leading slash, which would otherwise give an empty prefix
        // and fail every absolute path.
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            partial = path.substr(0, i);
            if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
                *error = "cannot make the data folder " + partial + ": " + std::strerror(errno);
                return false;
            }
        }
    }
    // mkdir answers EEXIST for a plain file too, so only this last look shows that the path is
    // really a folder.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = "the data folder " + path + " is not a folder";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string message;
    switch (ParseOptions(argc, argv, &options, &message)) {
        case ParseOutcome::Help: std::cout << Usage(); return 0;
        case ParseOutcome::Fail: std::cerr << "tovirunner-services: " << message << "\n" << Usage(); return 2;
        case ParseOutcome::Run: break;
    }
    Log::SetRequestLines(options.requestLog);
    if (!MakeFolder(options.dataDir, &message)) {
        Log::Error(message);
        return 1;
    }

    // Signals are taken by one waiting thread, so the server threads never see them.
    sigset_t stopSignals;
    // New threads inherit the signal mask, so the block has to come before the store and the
    // server are opened, as either may start threads.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then fails with EPIPE instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    // Settled once here because the store and the HTTP server are both given this same count.
    unsigned threads = options.threads ? options.threads : HttpServer::DefaultThreads();
    auto database = services::server::db::Open(options.database, threads, &message);
    if (!database) {
        Log::Error(message);
        return 1;
    }
    try {
        services::server::db::Migrate(*database, ServicesApp::Migrations());
    } catch (const std::exception& e) {
        Log::Error(std::string("cannot prepare the database schema: ") + e.what());
        return 1;
    }
    // The session signing key is read (or made) here: a missing or unreadable one stops the start.
    std::unique_ptr<Authenticator> authenticator;
    // Both pointers live outside the try block because the server uses the app until main returns.
    // Locals are destroyed in reverse order, so the server goes first, then the app, the
    // authenticator and the database.
    std::unique_ptr<ServicesApp> built;
    try {
        authenticator = MakeSessionAuthenticator(*database, options);
        built = std::make_unique<ServicesApp>(*database, *authenticator, options);
    } catch (const std::exception& e) {
        Log::Error(e.what());
        return 1;
    }
    ServicesApp& app = *built;
    HttpServer server(app.router());
    HttpServerOptions http;
    http.listen = options.listen;
    http.threads = threads;
    if (!server.Start(http, &message)) {
        Log::Error(message);
        return 1;
    }
    // With port 0 the option does not tell the real port, so the log line takes it from the
    // started server.
    ListenAddress bound = options.listen;
    bound.port = server.Port();
    Log::Info("tovirunner-services listening on http://" + bound.ToString() + " with " + std::to_string(threads) +
              " threads, store " + database->Describe() + ", data " + options.dataDir);

    int caught = 0;
    // The main thread sleeps here for the whole life of the server. sigwait needs its signals
    // blocked, which was done above.
    sigwait(&stopSignals, &caught);
    Log::Info(std::string("stopping on ") + (caught == SIGINT ? "SIGINT" : "SIGTERM"));
    server.Stop();
    return 0;
}

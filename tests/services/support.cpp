/*
 * Gives the tests a server of their own to talk to over HTTP. A TestDatabase supplies a temporary
 * folder and an empty store, and a TestServer opens that store by its address, applies the
 * migrations and listens on a free local port. Requests normally carry tokens that
 * TestAuthenticator turns into a Caller by their form alone, unless real sessions are asked for.
 * The database has to outlive the server, because its destructor removes the schema and the
 * folder.
 */
#include "services/support.h"

#include "services_server/auth/session_authenticator.h"
#include "services_server/common/util.h"
#include "services_server/db/migrations.h"
#include "services_server/http/log.h"

#include <cstdlib>
#include <filesystem>

namespace services::server::testing {

std::optional<Caller> TestAuthenticator::Authenticate(std::string_view token) {
    // The prefix is six characters long, so a token of exactly that size names no player.
    if (!token.starts_with("token-") || token.size() == 6) return std::nullopt;
    std::string player(token.substr(6));
    // Requests are answered on the server's threads while a test may be calling Revoke.
    std::lock_guard lock(_mutex);
    if (_revoked.count(player)) return std::nullopt;
    return CallerFor(player);
}

void TestAuthenticator::Revoke(const std::string& player) {
    std::lock_guard lock(_mutex);
    _revoked.insert(player);
}

std::string TokenFor(const std::string& player) { return "token-" + player; }
Caller CallerFor(const std::string& player) { return {"user-" + player, "social-" + player, player}; }
std::vector<Header> AuthAs(const std::string& player) {
    return {{"Authorization", "Bearer " + TokenFor(player)}};
}

std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "sqlite" : "postgresql";
}

std::string MakeTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tovi-services-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs the string's own writable
    // buffer.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

void RemoveFolder(const std::string& path) {
    std::error_code ignored;
    // With an error code this overload reports failure without throwing, which matters because a
    // destructor calls it.
    std::filesystem::remove_all(path, ignored);
}

std::unique_ptr<TestDatabase> TestDatabase::Make(Backend backend) {
    auto made = std::unique_ptr<TestDatabase>(new TestDatabase);
    made->_folder = MakeTempFolder();
    if (backend == Backend::Sqlite) {
        made->_address = "sqlite:" + made->_folder + "/services.db";
        return made;
    }
    const char* url = std::getenv("TOVI_PG_URL");
    // Returning null tells the caller to skip. The half-made object is destroyed here, which
    // removes its folder.
    if (!url || !*url) return nullptr;
    made->_adminUrl = url;
    std::string error;
    auto admin = db::Open(made->_adminUrl, 1, &error);
    if (!admin) throw std::runtime_error("TOVI_PG_URL is set but cannot be opened: " + error);
    // PostgreSQL folds unquoted names to lower case, so the name is lowered first to match in both
    // places it is used. The "t_" prefix keeps a digit from coming first.
    for (char c : RandomId(12)) made->_schema.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    made->_schema = "t_" + made->_schema;
    admin->Acquire()->ExecScript("CREATE SCHEMA " + made->_schema);
    // Each connection to this address gets the new schema as its search path, which keeps tests on
    // one cluster apart. %3D is an encoded "=".
    made->_address = made->_adminUrl + (made->_adminUrl.find('?') == std::string::npos ? "?" : "&") +
                     "options=-csearch_path%3D" + made->_schema;
    return made;
}

TestDatabase::~TestDatabase() {
    if (!_schema.empty()) {
        std::string error;
        if (auto admin = db::Open(_adminUrl, 1, &error)) {
            // Nothing may escape a destructor, so a failed drop is ignored and the folder is still
            // removed.
            try {
                admin->Acquire()->ExecScript("DROP SCHEMA " + _schema + " CASCADE");
            } catch (...) {
            }
        }
    }
    RemoveFolder(_folder);
}

TestServer::TestServer(const std::string& databaseAddress, Options options, bool realSessions)
    : _options(std::move(options)) {
    if (_options.dataDir.empty()) throw std::runtime_error("TestServer needs options.dataDir");
    std::string error;
    _database = db::Open(databaseAddress, 8, &error);
    if (!_database) throw std::runtime_error("cannot open " + databaseAddress + ": " + error);
    db::Migrate(*_database, ServicesApp::Migrations());
    if (realSessions) _sessions = MakeSessionAuthenticator(*_database, _options);
    // The cast gives both branches the type Authenticator&. _sessions is only read when it was
    // made above.
    _app = std::make_unique<ServicesApp>(*_database, realSessions ? *_sessions : static_cast<Authenticator&>(_auth), _options);
    _server = std::make_unique<HttpServer>(_app->router());
    HttpServerOptions http;
    http.listen.host = "127.0.0.1";
    http.listen.port = 0;
    http.threads = 4;
    if (!_server->Start(http, &error)) throw std::runtime_error(error);
}

TestServer::~TestServer() {
    // Stops serving before the members that requests use are destroyed.
    _server->Stop();
}

LogCapture::LogCapture() {
    // The sink holds its own copies of these pointers and not this object.
    auto mutex = _mutex;
    auto lines = _lines;
    Log::SetSink([mutex, lines](std::string_view line) {
        std::lock_guard lock(*mutex);
        lines->emplace_back(line);
    });
}

LogCapture::~LogCapture() { Log::SetSink({}); }

std::vector<std::string> LogCapture::Lines() {
    std::lock_guard lock(*_mutex);
    return *_lines;
}

std::string LogCapture::All() {
    std::string all;
    for (const std::string& line : Lines()) all += line + "\n";
    return all;
}

}  // namespace services::server::testing

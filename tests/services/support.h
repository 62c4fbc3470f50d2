// What the services tests share: a fresh database of either backend, a server started on a
// free loopback port with a test authenticator, and clients that talk real HTTP to it.
#pragma once

#include "services_server/app.h"
#include "services_server/http/client.h"
#include "services_server/http/server.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace services::server::testing {

// Token "token-<player>" stands for user "user-<player>" with social id "social-<player>",
// until revoked.
class TestAuthenticator final : public Authenticator {
public:
    std::optional<Caller> Authenticate(std::string_view token) override;
    void Revoke(const std::string& player);

private:
    std::mutex _mutex;
    std::set<std::string> _revoked;
};

std::string TokenFor(const std::string& player);
Caller CallerFor(const std::string& player);
std::vector<Header> AuthAs(const std::string& player);

enum class Backend { Sqlite, Postgres };
std::string BackendName(const ::testing::TestParamInfo<Backend>& info);
inline void PrintTo(Backend backend, std::ostream* out) { *out << (backend == Backend::Sqlite ? "sqlite" : "postgresql"); }

// An empty database: a file in a temporary folder, or a schema of its own on the cluster
// that TOVI_PG_URL names. Removed again at destruction.
class TestDatabase {
public:
    // Nothing when the backend is PostgreSQL and no cluster is given.
    static std::unique_ptr<TestDatabase> Make(Backend backend);
    ~TestDatabase();
    const std::string& address() const { return _address; }
    const std::string& folder() const { return _folder; }

private:
    std::string _address, _folder, _schema, _adminUrl;
};

// Skips the running test when the backend cannot be had, with the reason.
#define TOVI_NEED_DATABASE(db, backend)                                                                   \
    auto db = ::services::server::testing::TestDatabase::Make(backend);                                   \
    if (!db) GTEST_SKIP() << "PostgreSQL tests need a cluster: TOVI_PG_URL is not set (tools/test.sh " \
                             "starts one with tools/pg-test-cluster.sh)"

// A running server on a database address: opened, migrated, listening on 127.0.0.1:<free>.
class TestServer {
public:
    // realSessions: documents and the intake take the sessions signed in through the
    // accounts routes (MakeSessionAuthenticator) in place of the TestAuthenticator.
    explicit TestServer(const std::string& databaseAddress, Options options = {}, bool realSessions = false);
    ~TestServer();
    uint16_t port() const { return _server->Port(); }
    std::unique_ptr<HttpClient> Client() const { return std::make_unique<HttpClient>("127.0.0.1", port()); }
    TestAuthenticator& auth() { return _auth; }
    db::Database& database() { return *_database; }
    const Options& options() const { return _options; }

private:
    Options _options;
    TestAuthenticator _auth;
    std::unique_ptr<db::Database> _database;
    std::unique_ptr<Authenticator> _sessions;
    std::unique_ptr<ServicesApp> _app;
    std::unique_ptr<HttpServer> _server;
};

// Collects log lines while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> Lines();
    std::string All();

private:
    std::shared_ptr<std::mutex> _mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::string>> _lines = std::make_shared<std::vector<std::string>>();
};

std::string MakeTempFolder();
void RemoveFolder(const std::string& path);

}  // namespace services::server::testing

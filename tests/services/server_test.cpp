// The server as an operator runs it: the command line, the schema on start, and several
// instances side by side on one PostgreSQL.
#include "services/support.h"

#include "services_server/db/migrations.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace services::server::testing {
namespace {

// The built server program. The command line tests start it as a separate process instead of using
// TestServer.
const std::string kBinary = std::string(TOVI_TEST_BINARY_DIR) + "/tovirunner-services";

// A started server process and the file its standard error goes to. Err() reads the file from the
// beginning each time, so it can be polled while the process is still writing.
struct Child {
    pid_t pid = -1;
    std::string errPath;
    std::string Err() const {
        std::ifstream in(errPath);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// Forks and runs the server with its standard error in the folder's stderr.txt. Calls that share a
// folder share that file, and each new child empties it, so read Err() before the next Spawn.
Child Spawn(const std::vector<std::string>& args, const std::string& folder) {
    Child child;
    child.errPath = folder + "/stderr.txt";
    child.pid = fork();
    if (child.pid == 0) {
        int err = open(child.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, STDERR_FILENO);
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDIN_FILENO);
        std::vector<char*> argv;
        // The pointers borrow from kBinary and args, which stay alive until execv replaces the
        // process. The casts are there because execv takes pointers to non-const char, and the
        // list must end with a null.
        argv.push_back(const_cast<char*>(kBinary.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(kBinary.c_str(), argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and the buffered output that
        // the child copied from the test process.
        _exit(127);
    }
    return child;
}

// Returns the exit status, -1 if a signal ended the process, or -2 if it was still running after
// 200 polls of 50 ms, about ten seconds. In that case it is killed and then collected, so no
// process is left over. A child can be collected once, so call this once for each.
int Wait(const Child& child) {
    int status = 0;
    for (int i = 0; i < 200; ++i) {
        if (waitpid(child.pid, &status, WNOHANG) == child.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(child.pid, SIGKILL);
    waitpid(child.pid, &status, 0);
    return -2;
}

TEST(CommandLineTest, BadArgumentsExit2AndAStoreThatCannotBeOpenedExits1) {
    std::string folder = MakeTempFolder();
    // Used twice below: as a database file that is not SQLite, and as a data folder that is really
    // a file.
    std::ofstream(folder + "/not-a-db") << "this is plain text, not a database file at all, and long enough to show it";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // Status 2 is for arguments refused as written, and 1 is for well-formed arguments whose store
    // or data folder cannot be used.
    const Case cases[] = {
        {{"--bogus"}, 2, "unknown option '--bogus'"},
        {{"--listen"}, 2, "--listen needs a value"},
        {{"--listen", "nohostport"}, 2, "expected HOST:PORT"},
        {{"--listen", "127.0.0.1:99999"}, 2, "port out of range"},
        {{"--db", "mysql://x"}, 2, "--db must be sqlite:PATH or postgresql://..."},
        {{"--db", "sqlite:"}, 2, "--db must be"},
        {{"--threads", "0"}, 2, "--threads must be"},
        {{"--top-cache-ms", "-1"}, 2, "--top-cache-ms must be"},
        {{"--operator-password-file", folder + "/missing"}, 2, "cannot read the operator password file"},
        {{"--operator-password", ""}, 2, "may not be empty"},
        {{"--data", folder + "/d", "--db", "sqlite:" + folder + "/no/such/folder/x.db"}, 1, "cannot open SQLite database"},
        {{"--data", folder + "/d", "--db", "sqlite:" + folder + "/not-a-db"}, 1, "cannot open SQLite database"},
        {{"--data", folder + "/d", "--db", "postgresql:///x?host=" + folder + "/no-cluster"}, 1, "cannot connect to postgresql"},
        {{"--data", folder + "/not-a-db"}, 1, "data folder"},
    };
    for (const Case& c : cases) {
        Child child = Spawn(c.args, folder);
        // Waiting first means the child has finished writing before its error text is searched.
        EXPECT_EQ(Wait(child), c.status) << c.args[0];
        EXPECT_NE(child.Err().find(c.says), std::string::npos) << c.args[0] << ": " << child.Err();
    }
    RemoveFolder(folder);
}

TEST(CommandLineTest, StartsOnItsDataFolderSaysWhereAndStopsOnSigterm) {
    std::string folder = MakeTempFolder();
    std::ofstream(folder + "/operator-password") << "s3cret-operator\n";
    // Port 0 lets the system choose a free port, so the test has to learn the number from the log
    // line.
    Child child = Spawn({"--listen", "127.0.0.1:0", "--data", folder + "/data", "--operator-password-file",
                         folder + "/operator-password"},
                        folder);
    std::smatch match;
    std::string err;
    // The first group is the port, the second the folder that holds services.db.
    const std::regex started("listening on http://127\\.0\\.0\\.1:([0-9]+) with [0-9]+ threads, store sqlite (.*)/services\\.db");
    // Polls for up to 200 times 25 ms, about five seconds. match points into err, so err must not
    // change after the search that succeeds.
    for (int i = 0; i < 200 && !std::regex_search(err, match, started); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        err = child.Err();
    }
    // Searches again because the loop can end on its count right after a read, before that last
    // text has been looked at.
    ASSERT_TRUE(std::regex_search(err, match, started)) << err;
    EXPECT_EQ(match[2].str(), folder + "/data");
    HttpClient client("127.0.0.1", static_cast<uint16_t>(std::stoi(match[1].str())));
    EXPECT_EQ(client.Send("GET", "/health").status, 200);
    // This token form is known only to TestAuthenticator. The real program looks for real
    // sessions, so it is refused.
    EXPECT_EQ(client.Send("POST", "/v1/query", "{}", AuthAs("ann")).status, 401);
    EXPECT_EQ(client.Send("GET", "/operator").status, 401) << "the password file turned the page on";
    kill(child.pid, SIGTERM);
    // Status 0 shows that the signal led to an orderly stop, since a process killed by it would
    // give -1.
    EXPECT_EQ(Wait(child), 0);
    EXPECT_NE(child.Err().find("GET /health 200"), std::string::npos);
    EXPECT_EQ(child.Err().find("s3cret"), std::string::npos);
    RemoveFolder(folder);
}

class SchemaTest : public ::testing::TestWithParam<Backend> {};

TEST_P(SchemaTest, StepsApplyOnceAndANewerSchemaIsRefused) {
    TOVI_NEED_DATABASE(db, GetParam());
    std::string error;
    auto database = db::Open(db->address(), 2, &error);
    ASSERT_TRUE(database) << error;
    db::Migrate(*database, ServicesApp::Migrations());
    db::Migrate(*database, ServicesApp::Migrations());
    auto lease = database->Acquire();
    auto rows = lease->Exec("SELECT component, version FROM schema_migrations ORDER BY component, version");
    // Two runs leave one row for each of three components, so the second run recorded nothing new.
    ASSERT_EQ(rows.rows.size(), 3u);
    EXPECT_EQ(rows.rows[0].Text(0), "accounts");
    EXPECT_EQ(rows.rows[1].Text(0), "analytics");
    EXPECT_EQ(rows.rows[2].Text(0), "documents");

    // A later step of a component is applied on the next start, once.
    auto sets = ServicesApp::Migrations();
    // sets is a copy, so the added step does not touch the server's own list. CREATE TABLE would
    // fail if it ran twice, so the second Migrate call passes only because the step was recorded:
    // three rows and one more make 4.
    sets[0].steps.push_back({2, "an extra table", "CREATE TABLE extra_a (x INTEGER)", "CREATE TABLE extra_a (x INTEGER)"});
    db::Migrate(*database, sets);
    db::Migrate(*database, sets);
    EXPECT_EQ(lease->Exec("SELECT COUNT(*) FROM schema_migrations").rows[0].Int(0), 4);

    // A failing step leaves nothing of itself behind.
    sets[0].steps.push_back({3, "broken", "CREATE TABLE extra_b (x INTEGER); NOT SQL", "CREATE TABLE extra_b (x INTEGER); NOT SQL"});
    EXPECT_THROW(db::Migrate(*database, sets), db::Error);
    EXPECT_EQ(lease->Exec("SELECT COUNT(*) FROM schema_migrations").rows[0].Int(0), 4);
    EXPECT_THROW(lease->Exec("SELECT COUNT(*) FROM extra_b"), db::Error);

    // An older server refuses the newer schema instead of writing to it.
    try {
        // The plain list ends before the extra step that the database has recorded for the first
        // component. That is how an older server would meet this schema.
        db::Migrate(*database, ServicesApp::Migrations());
        ADD_FAILURE() << "an older step list was accepted";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("newer than this server"), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, SchemaTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

TEST(SharedPostgresTest, TwoInstancesServeOneStoreAndKeepOneDocumentPerPlayer) {
    TOVI_NEED_DATABASE(db, Backend::Postgres);
    Options options;
    options.dataDir = db->folder();
    // Both servers are given the same address, and so the same schema. Each one runs the
    // migrations on start, and the second finds them applied.
    TestServer a(db->address(), options), b(db->address(), options);
    auto ca = a.Client(), cb = b.Client();
    const std::string collection = "/v1/documents/runner/game_data/scores";
    auto fields = [](const std::string& p, int score) {
        return nlohmann::json{{"id", "user-" + p}, {"facebook_id", "social-" + p}, {"score", score}, {"name", p}}.dump();
    };
    // Asks for a player's document by id, as that player, through whichever server the client
    // belongs to.
    auto own = [](HttpClient& c, const std::string& p) {
        nlohmann::json q = {{"collection", "runner/game_data/scores"},
                            {"where", {{"field", "id"}, {"op", "=="}, {"value", "user-" + p}}}};
        return c.Send("POST", "/v1/query", q.dump(), AuthAs(p)).Json()["documents"];
    };

    // Written through one, read through the other.
    ClientResponse added = ca->Send("POST", collection, fields("ann", 300), AuthAs("ann"));
    ASSERT_EQ(added.status, 201);
    ASSERT_EQ(own(*cb, "ann").size(), 1u);
    EXPECT_EQ(own(*cb, "ann")[0]["fields"]["score"], 300);
    std::string id = added.Json()["documentId"];
    EXPECT_EQ(cb->Send("PATCH", collection + "/" + id, "{\"score\":450}", AuthAs("ann")).status, 200);
    EXPECT_EQ(own(*ca, "ann")[0]["fields"]["score"], 450);
    // This server last wrote 300 itself, so it can refuse 400 only by comparing with the 450
    // stored through the other one.
    EXPECT_EQ(ca->Send("PATCH", collection + "/" + id, "{\"score\":400}", AuthAs("ann")).status, 403);

    // First scores of one player racing through both instances end in one document.
    for (int round = 0; round < 5; ++round) {
        std::string player = "racer" + std::to_string(round);
        std::vector<std::thread> threads;
        // The slots exist before the threads start and each thread writes only its own, so no lock
        // is needed.
        std::vector<int> statuses(8);
        for (int i = 0; i < 8; ++i) {
            // i is captured by value because the loop changes it while the threads run. Everything
            // else is shared by reference and outlives them, as they are joined within the round.
            threads.emplace_back([&, i] {
                HttpClient c("127.0.0.1", i % 2 ? a.port() : b.port());
                statuses[i] = c.Send("POST", collection, fields(player, 10 + i), AuthAs(player)).status;
            });
        }
        for (auto& t : threads) t.join();
        // One request creates the document and the other seven find it there. A lower score among
        // those is answered with 200 and not refused, and whatever the order, the highest of 10 to
        // 17 is what remains.
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 201), 1) << player;
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 7) << player;
        nlohmann::json docs = own(*ca, player);
        ASSERT_EQ(docs.size(), 1u) << player;
        EXPECT_EQ(docs[0]["fields"]["score"], 17);
    }
    nlohmann::json top = {{"collection", "runner/game_data/scores"},
                          {"orderBy", {{"field", "score"}, {"direction", "desc"}}},
                          {"limit", 100}};
    // Five racers and ann.
    EXPECT_EQ(cb->Send("POST", "/v1/query", top.dump(), AuthAs("ann")).Json()["documents"].size(), 6u);
    // Only ann's 450 is higher than 17, so the place is 2. The other four racers have the same 17
    // and do not push it down.
    EXPECT_EQ(own(*cb, "racer0")[0]["rank"], 2) << "places count the writes of both instances";
}

TEST(SharedPostgresTest, AnotherInstancesWriteReachesTheKeptTopListWithinItsTimeToLive) {
    TOVI_NEED_DATABASE(db, Backend::Postgres);
    Options options;
    options.dataDir = db->folder();
    options.topCacheMs = 300;
    TestServer a(db->address(), options), b(db->address(), options);
    auto ca = a.Client(), cb = b.Client();
    nlohmann::json top = {{"collection", "runner/game_data/scores"},
                          {"orderBy", {{"field", "score"}, {"direction", "desc"}}},
                          {"limit", 10}};
    // Returns the id at the top of the list, or an empty string when there is none, so that an
    // empty list fails the comparison instead of being indexed.
    auto best = [&](HttpClient& c) {
        nlohmann::json docs = c.Send("POST", "/v1/query", top.dump(), AuthAs("viewer")).Json()["documents"];
        return docs.empty() ? std::string() : docs[0]["fields"]["id"].get<std::string>();
    };
    auto add = [](HttpClient& c, const std::string& p, int score) {
        nlohmann::json f = {{"id", "user-" + p}, {"facebook_id", "social-" + p}, {"score", score}, {"name", p}};
        return c.Send("POST", "/v1/documents/runner/game_data/scores", f.dump(), AuthAs(p)).status;
    };
    ASSERT_EQ(add(*ca, "ann", 100), 201);
    EXPECT_EQ(best(*cb), "user-ann");  // b keeps this list now
    ASSERT_EQ(add(*ca, "bob", 200), 201);
    EXPECT_EQ(best(*ca), "user-bob") << "the writing instance's list is current at once";
    // 350 ms is longer than the 300 ms a list is kept, and the wait starts after b read its list,
    // so that list has run out by now. What b shows in between is not checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    EXPECT_EQ(best(*cb), "user-bob") << "the other instance's list has expired and been read again";
}

}  // namespace
}  // namespace services::server::testing

// Writes no client may make, on both backends: each table is tried in full, counted, and
// must be refused with a JSON error while the stored documents stay exactly as they were.
#include "services/support.h"

namespace services::server::testing {
namespace {

// The collection path that the fixture and the tables build their targets from.
const std::string kCollection = "/v1/documents/runner/game_data/scores";

// One request and the refusal it must meet. The tables fill it by position, so the order of the
// fields matters.
struct Attempt {
    std::string label;
    std::string method;
    std::string target;
    std::string body;
    std::vector<Header> headers;
    int status;  // the refusal expected
};

class SecurityTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        _db = TestDatabase::Make(GetParam());
        // Make returns null only for PostgreSQL without an address. The skip leaves SetUp with the
        // members still null, which is harmless because the test body is then not run.
        if (!_db) GTEST_SKIP() << "PostgreSQL tests need a cluster: TOVI_PG_URL is not set (tools/test.sh starts one)";
        Options options;
        options.dataDir = _db->folder();
        _server = std::make_unique<TestServer>(_db->address(), options);
        _client = _server->Client();
        // Both players start with a score of 500. The tables depend on it: 499 is a lowering,
        // while 600 or 9000 would be a valid improvement if nothing else were wrong with the
        // request.
        for (const char* p : {"ann", "bob"}) {
            nlohmann::json f = {{"id", std::string("user-") + p}, {"facebook_id", std::string("social-") + p},
                                {"score", 500}, {"name", p}};
            ClientResponse r = _client->Send("POST", kCollection, f.dump(), AuthAs(p));
            ASSERT_EQ(r.status, 201);
            _ids[p] = r.Json()["documentId"];
        }
    }

    // Everything stored, for comparing before and after.
    nlohmann::json Snapshot() {
        // The query is sent as ann and returns at most 100 documents, so a test that stores more
        // than that would no longer be compared in full. Her session has to stay valid for the
        // whole test.
        nlohmann::json q = {{"collection", "runner/game_data/scores"},
                            {"orderBy", {{"field", "score"}, {"direction", "desc"}}},
                            {"limit", 100}};
        return _client->Send("POST", "/v1/query", q.dump(), AuthAs("ann")).Json();
    }

    // Sends every attempt between two snapshots and judges the table in three ways: each answer
    // has its expected status and a JSON error, no answer is below 400, and the stored documents
    // are equal before and after. The last check catches a write that took effect although the
    // reply was a refusal.
    void RunTable(const std::string& what, const std::vector<Attempt>& attempts) {
        nlohmann::json before = Snapshot();
        int accepted = 0;
        for (const Attempt& a : attempts) {
            ClientResponse r = _client->Send(a.method, a.target, a.body, a.headers);
            bool refused = r.status == a.status && r.Json().is_object() && r.Json().contains("error");
            EXPECT_TRUE(refused) << what << " / " << a.label << ": " << r.status << " " << r.body;
            // Counts real acceptances only. A 404 where 403 was expected fails the check above but
            // adds nothing here, while a 200 fails both.
            accepted += r.status < 400;
        }
        std::cout << what << ": " << attempts.size() << " tried, " << accepted << " accepted\n";
        EXPECT_EQ(accepted, 0) << what;
        EXPECT_EQ(Snapshot(), before) << what << " changed the stored documents";
    }

    // Score and name are JSON values, so a caller can pass one of another type. With the defaults
    // the identity is ann's own, which makes the body valid for her session.
    std::string Body(nlohmann::json score, const std::string& player = "ann", nlohmann::json name = "ann") {
        return nlohmann::json{{"id", "user-" + player}, {"facebook_id", "social-" + player}, {"score", score}, {"name", name}}
            .dump();
    }

    std::unique_ptr<TestDatabase> _db;
    std::unique_ptr<TestServer> _server;
    std::unique_ptr<HttpClient> _client;
    std::map<std::string, std::string> _ids;
};

TEST_P(SecurityTest, RequestsWithoutAValidSessionAre401) {
    // TestAuthenticator accepts any non-empty player name after "token-", so carl's token would be
    // good without this call.
    _server->auth().Revoke("carl");
    std::string merge = kCollection + "/" + _ids["ann"];
    std::vector<Attempt> attempts;
    // The oversized token has the form TestAuthenticator accepts, so its 401 has to come from the
    // server before the authenticator's answer counts. The token without a scheme is ann's valid
    // one, refused only for the missing "Bearer".
    const std::vector<std::pair<std::string, std::vector<Header>>> credentials = {
        {"no header", {}},
        {"empty bearer", {{"Authorization", "Bearer "}}},
        {"unknown token", {{"Authorization", "Bearer nobody-knows-this"}}},
        {"revoked token", {{"Authorization", "Bearer token-carl"}}},
        {"basic instead of bearer", {{"Authorization", "Basic dG9rZW4tYW5uOng="}}},
        {"token without scheme", {{"Authorization", "token-ann"}}},
        {"oversized token", {{"Authorization", "Bearer token-" + std::string(5000, 'a')}}},
    };
    // Seven credentials with five requests each give 35 attempts. The add and merge bodies would
    // suit ann, so the credential is what is wrong with them.
    for (const auto& [label, headers] : credentials) {
        attempts.push_back({label + " add", "POST", kCollection, Body(900), headers, 401});
        attempts.push_back({label + " merge", "PATCH", merge, "{\"score\":900}", headers, 401});
        attempts.push_back({label + " query", "POST", "/v1/query", "{}", headers, 401});
        attempts.push_back({label + " get", "GET", merge, "", headers, 401});
        attempts.push_back({label + " delete", "DELETE", merge, "", headers, 401});
    }
    RunTable("requests without a valid session", attempts);
    EXPECT_EQ(*_client->Send("POST", "/v1/query", "{}").FindHeader("www-authenticate"), "Bearer");
}

TEST_P(SecurityTest, OtherPlayersDocumentsAndIdentitiesAreRefused) {
    auto ann = AuthAs("ann");
    std::string annDoc = kCollection + "/" + _ids["ann"], bobDoc = kCollection + "/" + _ids["bob"];
    // Ownership is decided by the session and not by the body: bob's own consistent fields are
    // still refused when ann sends them. A higher score does not carry a changed id through with
    // it, and 499 against the stored 500 shows that a merge may not lower a score. An id that is
    // well formed but unknown is a 404, unlike the malformed paths, which are a 400.
    RunTable("another player's document or identity",
             {
                 {"merge into bob's document", "PATCH", bobDoc, "{\"score\":9000}", ann, 403},
                 {"merge bob's fields into bob's document", "PATCH", bobDoc, Body(9000, "bob"), ann, 403},
                 {"add with bob's id", "POST", kCollection, Body(9000, "bob"), ann, 403},
                 {"add with own id, bob's social id", "POST", kCollection,
                  nlohmann::json{{"id", "user-ann"}, {"facebook_id", "social-bob"}, {"score", 9000}, {"name", "a"}}.dump(),
                  ann, 403},
                 {"change id", "PATCH", annDoc, "{\"id\":\"user-bob\"}", ann, 403},
                 {"change id to empty", "PATCH", annDoc, "{\"id\":\"\"}", ann, 403},
                 {"change id with a higher score", "PATCH", annDoc, "{\"id\":\"user-zed\",\"score\":9000}", ann, 403},
                 {"take bob's social id", "PATCH", annDoc, "{\"facebook_id\":\"social-bob\"}", ann, 403},
                 {"lower the score", "PATCH", annDoc, "{\"score\":499}", ann, 403},
                 {"unknown document", "PATCH", kCollection + "/NoSuchDocument123", "{\"score\":9000}", ann, 404},
             });
}

TEST_P(SecurityTest, ScoresThatAreNotWholeNumbersInRangeAre400) {
    auto ann = AuthAs("ann");
    std::string annDoc = kCollection + "/" + _ids["ann"];
    // These are pieces of raw JSON text, since NaN and Infinity have no JSON form that a
    // serializer could write. The largest score is 2147483647, so 2147483648 is the first one too
    // high. 1e400 is beyond a double, and 18446744073709551616 is one more than 64 unsigned bits
    // hold. The quoted "600" is a string, not a number.
    const char* scores[] = {"NaN",   "Infinity", "-Infinity", "nan",        "1e400",   "-1e400",  "-1",
                            "-0.5",  "600.5",    "600.0001",  "2147483648", "2.2e9",   "1e19",    "18446744073709551616",
                            "99999999999999999999999", "\"600\"", "true", "null", "[600]", "{\"v\":600}"};
    std::vector<Attempt> attempts;
    // Each text is tried as a merge and as an add, because the two requests must apply the same
    // rule. Twenty texts make 40 attempts.
    for (const char* s : scores) {
        attempts.push_back({std::string("merge score ") + s, "PATCH", annDoc, std::string("{\"score\":") + s + "}", ann, 400});
        attempts.push_back({std::string("add score ") + s, "POST", kCollection,
                            std::string("{\"id\":\"user-ann\",\"facebook_id\":\"social-ann\",\"name\":\"a\",\"score\":") + s + "}",
                            ann, 400});
    }
    RunTable("scores", attempts);
    // The edges that are scores.
    EXPECT_EQ(_client->Send("PATCH", annDoc, "{\"score\":2147483647}", ann).status, 200);
    // The value decides and not the notation: 2147483647.0 is a whole number. It equals the score
    // stored one line earlier, so this also shows that repeating a score is not treated as
    // lowering it.
    EXPECT_EQ(_client->Send("PATCH", annDoc, "{\"score\":2147483647.0}", ann).status, 200);
}

TEST_P(SecurityTest, MalformedBodiesAndNamesAre400) {
    auto ann = AuthAs("ann");
    std::string annDoc = kCollection + "/" + _ids["ann"];
    std::vector<std::string> bodies = {
        "",
        "{",
        "not json",
        "[]",
        "\"text\"",
        "{\"score\":}",
        "{\"score\":600,}",
        "{'score':600}",
        std::string("{\"name\":\"\xff\xfe\"}"),
        std::string("{\"name\":\"caf\xc3\"}"),
        std::string("{\"name\":\"\xed\xa0\x80\"}"),
        "{\"name\":\"\\ud800\"}",
        "{\"name\":\"" + std::string(65, 'a') + "\"}",
        "{\"name\":\"" + std::string(22, '\xe2') + "\"}",
        "{\"name\":\"tab\\there\"}",
        "{\"name\":\"nul\\u0000byte\"}",
        "{\"name\":5}",
        "{\"name\":null}",
        "{\"rank\":1}",
        "{\"score\":600,\"admin\":true}",
        "{}",
        std::string(40, '[') + std::string(40, ']'),
        "{\"a\":" + std::string(40, '[') + std::string(40, ']') + "}",
    };
    std::vector<Attempt> attempts;
    // Labels are cut to 30 bytes so that the long bodies do not flood a failure message.
    for (const std::string& b : bodies) attempts.push_back({"merge " + b.substr(0, 30), "PATCH", annDoc, b, ann, 400});
    for (const std::string& b : bodies) attempts.push_back({"add " + b.substr(0, 30), "POST", kCollection, b, ann, 400});
    // Everything but the name is valid and belongs to ann, so the missing field is the ground for
    // refusal.
    attempts.push_back({"add without a name", "POST", kCollection,
                        "{\"id\":\"user-ann\",\"facebook_id\":\"social-ann\",\"score\":9000}", ann, 400});
    RunTable("malformed bodies and names", attempts);
    // 64 bytes of UTF-8 is a name; multi-byte characters count by their bytes.
    std::string name64 = std::string(60, 'a') + "\xf0\x9f\x8f\x83";
    EXPECT_EQ(_client->Send("PATCH", annDoc, nlohmann::json{{"name", name64}}.dump(), ann).status, 200);
}

TEST_P(SecurityTest, DocumentPathsThatClimbOrNameAnotherCollectionAre400) {
    auto ann = AuthAs("ann");
    std::string id = _ids["ann"];
    // A POST must name the collection and nothing after it, a PATCH the collection and exactly one
    // id. %2e%2e is an encoded ".." and %2f an encoded slash, so climbing has to be refused in
    // both spellings. Case counts too: SCORES is another name.
    const std::vector<std::pair<std::string, std::string>> targets = {
        {"POST", "/v1/documents/runner/game_data"},
        {"POST", "/v1/documents/runner/game_data/other"},
        {"POST", "/v1/documents/runner/game_data/scores/" + id},
        {"POST", "/v1/documents/runner/game_data/scores/x/sub"},
        {"POST", "/v1/documents/other/game_data/scores"},
        {"POST", "/v1/documents/runner/game_data/scores/../../users"},
        {"POST", "/v1/documents/runner/game_data/scores/%2e%2e"},
        {"POST", "/v1/documents/runner/game_data/SCORES"},
        {"PATCH", "/v1/documents/runner/game_data/scores"},
        {"PATCH", "/v1/documents/runner/game_data/scores/" + id + "/../" + _ids["bob"]},
        {"PATCH", "/v1/documents/runner/game_data/scores/%2e%2e%2f" + _ids["bob"]},
        {"PATCH", "/v1/documents/runner/game_data/other/" + id},
        {"PATCH", "/v1/documents/runner/game_data/scores/" + id + "/sub"},
        {"PATCH", "/v1/documents/runner/game_data/scores/" + id + "'"},
        {"PATCH", "/v1/documents/runner/game_data/scores/" + id + "%20OR%201=1"},
        {"PATCH", "/v1/documents/runner/game_data/scores/" + std::string(65, 'a')},
    };
    std::vector<Attempt> attempts;
    for (const auto& [method, target] : targets)
        attempts.push_back({method + " " + target, method, target, Body(9000), ann, 400});
    RunTable("document paths", attempts);
}

TEST_P(SecurityTest, SqlMetacharactersAreStoredAndMatchedAsPlainText) {
    // Names and query values full of SQL: refused nowhere (they are text), changing nothing else.
    const std::vector<std::string> texts = {
        "'; DROP TABLE score_documents; --",
        "\" OR \"1\"=\"1",
        "x' OR '1'='1",
        "Robert'); DELETE FROM score_counts;--",
        "$1 $2 ?",
        "%_\\",
        "' UNION SELECT * FROM schema_migrations --",
    };
    int leaked = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string player = "sql" + std::to_string(i);
        // The cut respects the 64-byte limit on names. All seven texts are shorter, so each is
        // stored whole.
        std::string name = texts[i].substr(0, 64);
        ClientResponse r = _client->Send("POST", kCollection, Body(100 + static_cast<int>(i), player, name), AuthAs(player));
        ASSERT_EQ(r.status, 201) << r.body;
        // No document has an id equal to one of these texts, so any row returned means the text
        // was read as SQL and not as a value.
        nlohmann::json q = {{"collection", "runner/game_data/scores"},
                            {"where", {{"field", "id"}, {"op", "=="}, {"value", texts[i]}}}};
        leaked += _client->Send("POST", "/v1/query", q.dump(), AuthAs("ann")).Json()["documents"].size();
        // The same check for a list of values, which has to be bound one by one.
        q["where"] = {{"field", "facebook_id"}, {"op", "in"}, {"value", {texts[i], "social-x' OR 1=1 --"}}};
        leaked += _client->Send("POST", "/v1/query", q.dump(), AuthAs("ann")).Json()["documents"].size();
        // The player reads their own document back, and the name must come out exactly as it went
        // in, neither escaped nor shortened.
        nlohmann::json own = {{"collection", "runner/game_data/scores"},
                              {"where", {{"field", "id"}, {"op", "=="}, {"value", "user-" + player}}}};
        EXPECT_EQ(_client->Send("POST", "/v1/query", own.dump(), AuthAs(player)).Json()["documents"][0]["fields"]["name"],
                  name);
    }
    // Three uses for each text: one add and two queries.
    std::cout << "SQL texts tried: " << texts.size() * 3 << ", rows they matched or leaked: " << leaked << "\n";
    EXPECT_EQ(leaked, 0);
    nlohmann::json all = Snapshot()["documents"];
    // Seven new players plus ann and bob make nine, well inside the snapshot's limit of 100.
    EXPECT_EQ(all.size(), texts.size() + 2) << "every table is still there, with every row";
}

INSTANTIATE_TEST_SUITE_P(Backends, SecurityTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
}  // namespace services::server::testing

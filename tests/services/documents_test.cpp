// The scores collection over HTTP on both backends: adding, merging, the game's queries and
// places, and the one-document rule under overlapping first scores.
#include "services/support.h"

#include "services_server/documents/score_store.h"

#include <algorithm>
#include <random>
#include <thread>

namespace services::server::testing {
namespace {

// Runs the scores collection through a test server, once on each backend, and checks what a player
// reads back after writing. Scores go in by POST or PATCH, and the fixture's query helpers then
// fetch a player's own document or the top list, whose fields, order and ranks are compared. A
// rank is one more than the number of strictly higher scores in the whole table. The random-table
// test bypasses HTTP and works on the server's database through ScoreStore, to compare many places
// with a plain count.
const std::string kCollection = "/v1/documents/runner/game_data/scores";

// Both ids are derived from the player's name, so a test can name a player once and still predict
// the stored document: "ann" gives user-ann and social-ann. The score is JSON so that whole and
// fractional numbers can both be sent.
nlohmann::json Fields(const std::string& player, nlohmann::json score, const std::string& name = "") {
    return {{"id", "user-" + player}, {"facebook_id", "social-" + player}, {"score", score},
            {"name", name.empty() ? player : name}};
}

class DocumentsTest : public ::testing::TestWithParam<Backend> {
protected:
    // The skip returns from here and the test body is then not run, so the null server and client
    // are not touched. The database comes first because the server needs its folder and address.
    void SetUp() override {
        _db = TestDatabase::Make(GetParam());
        if (!_db) GTEST_SKIP() << "PostgreSQL tests need a cluster: TOVI_PG_URL is not set (tools/test.sh starts one)";
        Options options;
        options.dataDir = _db->folder();
        _server = std::make_unique<TestServer>(_db->address(), options);
        _client = _server->Client();
    }

    // The player signs the request unless another caller is named. The status is left to the test,
    // since a first score answers 201 and a later one for the same player 200.
    ClientResponse Add(const std::string& player, nlohmann::json score, const std::string& as = "") {
        return _client->Send("POST", kCollection, Fields(player, score).dump(), AuthAs(as.empty() ? player : as));
    }
    ClientResponse Merge(const std::string& documentId, const nlohmann::json& fields, const std::string& as) {
        return _client->Send("PATCH", kCollection + "/" + documentId, fields.dump(), AuthAs(as));
    }
    // Adds the collection to a copy, so callers write only the filter or the order. A wrong status
    // is reported without stopping, and the body is returned even for a refusal, which lets a test
    // look at its error.
    nlohmann::json Query(const nlohmann::json& query, const std::string& as, int expectStatus = 200) {
        nlohmann::json q = query;
        q["collection"] = "runner/game_data/scores";
        ClientResponse r = _client->Send("POST", "/v1/query", q.dump(), AuthAs(as));
        EXPECT_EQ(r.status, expectStatus) << r.body;
        return r.Json();
    }
    // Asks as the player in question, which is what makes the row carry its rank. The result is an
    // array, empty for a player without a document.
    nlohmann::json Own(const std::string& player) {
        return Query({{"where", {{"field", "id"}, {"op", "=="}, {"value", "user-" + player}}}}, player)["documents"];
    }
    nlohmann::json Top(int limit, const std::string& as = "viewer") {
        return Query({{"orderBy", {{"field", "score"}, {"direction", "desc"}}}, {"limit", limit}}, as)["documents"];
    }

    // Members are destroyed in reverse order: the client, then the server, then the database the
    // server was using.
    std::unique_ptr<TestDatabase> _db;
    std::unique_ptr<TestServer> _server;
    std::unique_ptr<HttpClient> _client;
};

TEST_P(DocumentsTest, FirstScoreMakesADocumentWithTheFourFieldsAndHigherScoresMergeIntoIt) {
    ClientResponse added = Add("ann", 150);
    ASSERT_EQ(added.status, 201) << added.body;
    nlohmann::json doc = added.Json();
    std::string id = doc["documentId"];
    EXPECT_EQ(doc["path"], "runner/game_data/scores/" + id);
    EXPECT_EQ(doc["fields"], Fields("ann", 150));

    ClientResponse lower = Merge(id, {{"score", 120}}, "ann");
    EXPECT_EQ(lower.status, 403);
    EXPECT_EQ(Own("ann")[0]["fields"]["score"], 150) << "a lower score leaves the document unchanged";

    // The score sent as 200.0 must compare equal to the whole number 200, and the document keeps
    // its id and its user, which the patch does not mention.
    ClientResponse higher = Merge(id, {{"score", 200.0}, {"name", "Annie"}, {"facebook_id", "social-ann"}}, "ann");
    ASSERT_EQ(higher.status, 200) << higher.body;
    nlohmann::json own = Own("ann");
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0]["documentId"], id);
    EXPECT_EQ(own[0]["fields"], Fields("ann", 200, "Annie"));
    EXPECT_EQ(own[0]["rank"], 1);

    // An equal score is no improvement but not a fall either: the name may follow the player.
    EXPECT_EQ(Merge(id, {{"score", 200}, {"name", "A"}}, "ann").status, 200);
    EXPECT_EQ(Own("ann")[0]["fields"]["name"], "A");
}

TEST_P(DocumentsTest, TopListAndOwnPlaceOnATableOfTwentyFive) {
    // Scores 2500, 2400, ... 100: player p14 ranks 14th.
    for (int i = 1; i <= 25; ++i) ASSERT_EQ(Add("p" + std::to_string(i), 2600 - 100 * i).status, 201);
    nlohmann::json top = Top(10, "p14");
    ASSERT_EQ(top.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(top[i]["fields"]["id"], "user-p" + std::to_string(i + 1));
        EXPECT_EQ(top[i]["rank"], i + 1);
    }
    nlohmann::json own = Own("p14");
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0]["rank"], 14);
    EXPECT_EQ(Own("nobody").size(), 0u) << "a player without a document finds none";

    // Equal scores share a place; the next score's place counts everyone above it.
    ClientResponse tie = Add("tie", 2300);
    ASSERT_EQ(tie.status, 201);
    // Player p3 also has 2300 (2600 - 300). Only 2500 and 2400 are higher, so both are third; p4
    // with 2200 has four above it and comes fifth.
    EXPECT_EQ(Own("tie")[0]["rank"], 3);
    EXPECT_EQ(Own("p3")[0]["rank"], 3);
    EXPECT_EQ(Own("p4")[0]["rank"], 5);
    // Only the ranks are compared, so the two players in third place may come in either order.
    nlohmann::json top5 = Top(5);
    std::vector<int> ranks;
    for (const auto& d : top5) ranks.push_back(d["rank"]);
    EXPECT_EQ(ranks, (std::vector<int>{1, 2, 3, 3, 5}));
}

TEST_P(DocumentsTest, FriendsAreFoundByMembershipOnTheirSocialIds) {
    Add("ann", 10);
    Add("bob", 30);
    Add("cid", 20);
    Add("dan", 99);
    // No document belongs to social-none, so it adds no row, and dan is not asked for. The rest
    // come best score first: 30, 20, 10.
    nlohmann::json friends = Query({{"where", {{"field", "facebook_id"}, {"op", "in"},
                                               {"value", {"social-ann", "social-bob", "social-cid", "social-none"}}}}},
                                   "ann")["documents"];
    ASSERT_EQ(friends.size(), 3u);
    EXPECT_EQ(friends[0]["fields"]["id"], "user-bob");
    EXPECT_EQ(friends[1]["fields"]["id"], "user-cid");
    EXPECT_EQ(friends[2]["fields"]["id"], "user-ann");
    // The place counts the whole table, not just the friends found: 99, 30 and 20 are above ann's
    // 10, which makes her fourth although she is third in this list.
    EXPECT_EQ(friends[2]["rank"], 4) << "the caller's own row carries its place";
    EXPECT_FALSE(friends[0].contains("rank"));
}

TEST_P(DocumentsTest, PlacesMatchACountOfHigherScoresOnRandomTables) {
    // Scores across every level of the rank counts, many equal, some moved up afterwards.
    std::mt19937 random(7);
    ScoreStore store(_server->database());
    std::vector<int64_t> scores;
    for (int i = 0; i < 300; ++i) {
        // Three ranges take turns: below 40 for many ties, below 70000, and the full range below
        // 2^31. The next two lines force its highest and lowest value. The fixed seed gives the
        // same table on every run.
        int64_t s = i % 3 == 0 ? random() % 40 : i % 3 == 1 ? random() % 70000 : random() % (int64_t{1} << 31);
        if (i == 7) s = (int64_t{1} << 31) - 1;
        if (i == 8) s = 0;
        std::string p = "r" + std::to_string(i);
        ASSERT_FALSE(store.Add(CallerFor(p), {"user-" + p, "social-" + p, s, p}).refused);
        scores.push_back(s);
    }
    for (int i = 0; i < 300; i += 4) {
        std::string p = "r" + std::to_string(i);
        // The raise may be zero, which is still allowed, and the result is capped at 2^31 - 1, the
        // highest score used here.
        int64_t raised = std::min<int64_t>(scores[i] + static_cast<int64_t>(random() % 100000), (int64_t{1} << 31) - 1);
        auto doc = store.FindByUser("user-" + p);
        ASSERT_TRUE(doc);
        ASSERT_FALSE(store.Merge(CallerFor(p), doc->documentId, {{}, {}, raised, {}}).refused);
        scores[i] = raised;
    }
    for (int i = 0; i < 300; ++i) {
        // The reference answer, counted the slow way. Only strictly higher scores count, so equal
        // ones share a place.
        int64_t above = std::count_if(scores.begin(), scores.end(), [&](int64_t s) { return s > scores[i]; });
        auto doc = store.FindByUser("user-r" + std::to_string(i));
        ASSERT_TRUE(doc);
        ASSERT_EQ(*doc->rank, above + 1) << "score " << scores[i];
    }
    // The counts rebuilt from the documents give the same places.
    {
        // The block gives the connection back before the lookups below, and the write transaction
        // makes the rebuilt counts appear as a whole.
        auto lease = _server->database().Acquire();
        db::InTransaction(*lease, db::TxMode::Write, [](db::Connection& c) { ScoreStore::RebuildCounts(c); });
    }
    for (int i = 0; i < 300; i += 17)
        EXPECT_EQ(*store.FindByUser("user-r" + std::to_string(i))->rank,
                  1 + std::count_if(scores.begin(), scores.end(), [&](int64_t s) { return s > scores[i]; }));
}

TEST_P(DocumentsTest, OverlappingFirstScoresEndInOneDocumentWithTheBest) {
    // Sixteen clients of one player send a first score at the same moment.
    std::vector<std::thread> threads;
    // Sized up front so each thread writes its own element and no lock is needed; the statuses are
    // read only after the joins.
    std::vector<int> statuses(16);
    for (int i = 0; i < 16; ++i) {
        threads.emplace_back([&, i] {
            HttpClient client("127.0.0.1", _server->port());
            statuses[i] = client.Send("POST", kCollection, Fields("ann", 100 + i).dump(), AuthAs("ann")).status;
        });
    }
    for (auto& t : threads) t.join();
    // One request creates the document and the other fifteen merge into it. They must answer 200
    // in any order: if 115 arrives first, the lower scores still succeed here, while a PATCH with
    // a lower score gets 403.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 201), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 15);
    nlohmann::json own = Own("ann");
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0]["fields"]["score"], 115);
    EXPECT_EQ(Top(100).size(), 1u);
    EXPECT_EQ(own[0]["rank"], 1);
}

TEST_P(DocumentsTest, QueriesOutsideTheGamesAreRefused) {
    Add("ann", 5);
    // Most entries are a small step away from a query the game does send, such as a limit of 101
    // or 0, an ascending order or an empty list. The first is JSON null, which Query turns into an
    // object holding only the collection.
    const nlohmann::json bad[] = {
        {},
        {{"limit", 10}},
        {{"orderBy", {{"field", "score"}, {"direction", "desc"}}}},
        {{"orderBy", {{"field", "score"}, {"direction", "desc"}}}, {"limit", 101}},
        {{"orderBy", {{"field", "score"}, {"direction", "desc"}}}, {"limit", 0}},
        {{"orderBy", {{"field", "score"}, {"direction", "desc"}}}, {"limit", 2.5}},
        {{"orderBy", {{"field", "score"}, {"direction", "asc"}}}, {"limit", 10}},
        {{"orderBy", {{"field", "name"}, {"direction", "desc"}}}, {"limit", 10}},
        {{"where", {{"field", "name"}, {"op", "=="}, {"value", "ann"}}}},
        {{"where", {{"field", "score"}, {"op", ">"}, {"value", 1}}}},
        {{"where", {{"field", "id"}, {"op", "in"}, {"value", {"user-ann"}}}}},
        {{"where", {{"field", "id"}, {"op", "=="}, {"value", 5}}}},
        {{"where", {{"field", "facebook_id"}, {"op", "in"}, {"value", nlohmann::json::array()}}}},
        {{"where", {{"field", "facebook_id"}, {"op", "in"}, {"value", std::vector<std::string>(101, "x")}}}},
        {{"where", {{"field", "facebook_id"}, {"op", "in"}, {"value", {1, 2}}}}},
        {{"where", "id == user-ann"}},
        {{"where", {{"field", "id"}, {"op", "=="}, {"value", "user-ann"}}}, {"select", "*"}},
    };
    int accepted = 0;
    for (const nlohmann::json& q : bad) {
        nlohmann::json body = Query(q, "ann", 400);
        accepted += !body.contains("error");
    }
    // Sent directly because Query would overwrite the collection, the one thing wrong with this
    // request.
    nlohmann::json other = {{"collection", "runner/game_data/other"}, {"limit", 1},
                            {"orderBy", {{"field", "score"}, {"direction", "desc"}}}};
    accepted += _client->Send("POST", "/v1/query", other.dump(), AuthAs("ann")).status != 400;
    std::cout << "queries tried: " << std::size(bad) + 1 << ", accepted: " << accepted << "\n";
    EXPECT_EQ(accepted, 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, DocumentsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
}  // namespace services::server::testing

// The event intake and the operator page, on both backends.
#include "services/support.h"

#include "services_server/analytics/event_store.h"
#include "services_server/common/util.h"

#include <sodium.h>

namespace services::server::testing {
namespace {

// Event moments and NowMs() are both in milliseconds, so a day is 24 * 60 * 60 * 1000 of them.
constexpr int64_t kDayMs = 86'400'000;

// Fills the same five keys for each event. `params` defaults to an empty object, not to null, and
// `moment` is a whole number by its type, so an event with another shape has to be written out by
// hand.
nlohmann::json Ev(const std::string& id, const std::string& service, const std::string& name, int64_t moment,
                  nlohmann::json params = nlohmann::json::object()) {
    return {{"id", id}, {"service", service}, {"name", name}, {"params", params}, {"moment", moment}};
}

// The encoded-length macro counts a closing zero byte, which libsodium writes too, so the buffer
// is one longer than the text. For "op:" it gives 5: four characters, "b3A6", and the zero that
// pop_back() drops. Left in, that zero would go out inside the header.
std::string Basic(const std::string& user, const std::string& password) {
    std::string plain = user + ":" + password;
    std::string out(sodium_base64_ENCODED_LEN(plain.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return "Basic " + out;
}

class AnalyticsTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        _db = TestDatabase::Make(GetParam());
        // GTEST_SKIP returns from SetUp and the test body is then not run, so no test sees the
        // server and client that are still null here.
        if (!_db) GTEST_SKIP() << "PostgreSQL tests need a cluster: TOVI_PG_URL is not set (tools/test.sh starts one)";
        Options options;
        options.dataDir = _db->folder();
        options.operatorPassword = "correct horse battery";
        _server = std::make_unique<TestServer>(_db->address(), options);
        _client = _server->Client();
    }
    ClientResponse Post(const nlohmann::json& events, std::vector<Header> headers = {}) {
        return _client->Send("POST", "/v1/events", nlohmann::json{{"events", events}}.dump(), headers);
    }
    // Reads the tables through the server's own database and not over HTTP, so the counts do not
    // depend on the operator page or its password. The window is 30 days ending now, which makes
    // `days.back()` today.
    Dashboard Board() { return EventStore(_server->database()).Read(30, NowMs()); }

    // Destroyed in reverse order: the client goes first, then the server, and the database they
    // work on last.
    std::unique_ptr<TestDatabase> _db;
    std::unique_ptr<TestServer> _server;
    std::unique_ptr<HttpClient> _client;
};

TEST_P(AnalyticsTest, ARetriedBatchIsStoredOnce) {
    int64_t now = NowMs();
    nlohmann::json batch = {Ev("evt-0000001", "social", "LevelStart", now, {{"Level", 1}}),
                            Ev("evt-0000002", "social", "LevelFail", now, {{"Level", 1}}),
                            Ev("evt-0000003", "attribution", "run continued", now, {{"token", "c2w7vp"}})};
    ClientResponse first = Post(batch);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.Json(), nlohmann::json({{"accepted", 3}, {"duplicates", 0}}));
    // The retry mixes three known ids with a new one and comes from a signed-in player, while the
    // first try was anonymous. Duplicates are thus judged event by event on the id, whoever sends
    // them, and a known id does not hold back the new event beside it.
    batch.push_back(Ev("evt-0000004", "social", "LevelStart", now));
    ClientResponse retried = Post(batch, AuthAs("ann"));
    EXPECT_EQ(retried.Json(), nlohmann::json({{"accepted", 1}, {"duplicates", 3}}));
    Dashboard board = Board();
    // Had the repeats been stored, this would be 3 + 4 = 7 events with 3 runs started, 2 failed
    // and 2 continues. The two starts are events 1 and 4.
    EXPECT_EQ(board.events, 4);
    EXPECT_EQ(board.days.back().runsStarted, 2);
    EXPECT_EQ(board.days.back().runsFailed, 1);
    EXPECT_EQ(board.days.back().continues, 1);
}

TEST_P(AnalyticsTest, ABatchWithOneBadEventStoresNothing) {
    int64_t now = NowMs();
    // Goes first in the batches below, so an intake that stored events one by one would have
    // written it before reaching the bad one.
    nlohmann::json good = Ev("evt-good-001", "social", "LevelStart", now);
    // Each entry is wrong in one way: id, service, name, moment, params or overall shape. The
    // moment 5'000'000'000'000 lies in the year 2128, whereas a clock 40 days ahead is accepted in
    // the operator page test. The two written-out objects carry a fractional moment and an unknown
    // key, which Ev() cannot produce.
    const nlohmann::json bad[] = {
        Ev("short", "social", "LevelStart", now),
        Ev("evt-bad-0001", "email", "LevelStart", now),
        Ev("evt-bad-0002", "social", "", now),
        Ev("evt-bad-0003", "social", std::string(129, 'n'), now),
        Ev("evt-bad-0004", "social", "Level\nStart", now),
        Ev("evt-bad-0005", "social", "LevelStart", -1),
        Ev("evt-bad-0006", "social", "LevelStart", 5'000'000'000'000),
        Ev("evt-bad-0007", "social", "LevelStart", now, {{"nested", {{"a", 1}}}}),
        Ev("evt-bad-0008", "social", "LevelStart", now, {{"big", std::string(5000, 'x')}}),
        Ev("evt-bad-'; DROP TABLE analytics_events; --", "social", "LevelStart", now),
        {{"id", "evt-bad-0009"}, {"service", "social"}, {"name", "LevelStart"}, {"moment", 1.5}},
        {{"id", "evt-bad-0010"}, {"service", "social"}, {"name", "LevelStart"}, {"moment", now}, {"extra", 1}},
        "not an object",
    };
    int accepted = 0;
    // The comparison binds tighter than `+=`, so a batch adds 1 when it was not refused with 400
    // and 0 when it was.
    for (const nlohmann::json& b : bad) accepted += Post({good, b}).status != 400;
    accepted += Post(nlohmann::json::array()).status != 400;
    // Here the number of events is at fault, not their form: all 501 are copies of the good one.
    accepted += Post(std::vector<nlohmann::json>(501, good)).status != 400;
    accepted += _client->Send("POST", "/v1/events", "{\"events\":{}}").status != 400;
    // Events may be sent without a sign-in, but a session that is presented and unknown is refused
    // with 401; it does not fall back to anonymous.
    accepted += Post({good}, {{"Authorization", "Bearer not-a-session"}}).status != 401;
    std::cout << "bad batches tried: " << std::size(bad) + 4 << ", accepted: " << accepted << "\n";
    EXPECT_EQ(accepted, 0);
    // The sum above only proves the status codes. This catches a batch that was answered with 400
    // after part of it had been written.
    EXPECT_EQ(Board().events, 0) << "no event of a refused batch was stored";
}

TEST_P(AnalyticsTest, TheOperatorPagePlotsTheDaysBehindThePassword) {
    // Made before the first request, because the check at the end of the test is about what these
    // requests log.
    LogCapture log;
    int64_t now = NowMs();
    nlohmann::json batch = nlohmann::json::array();
    int n = 0;
    // `params` left out arrives as null, since `{}` makes a null value here, and is turned into an
    // empty object before sending. The counter gives each event its own id, evt-op-1000,
    // evt-op-1001 and so on; a repeated id would be dropped as a duplicate and spoil the counts.
    auto add = [&](const std::string& service, const std::string& name, int64_t moment, nlohmann::json params = {}) {
        batch.push_back(Ev("evt-op-" + std::to_string(1000 + n++), service, name, moment,
                           params.is_null() ? nlohmann::json::object() : params));
    };
    for (int i = 0; i < 5; ++i) add("social", "LevelStart", now - 2 * kDayMs);
    for (int i = 0; i < 3; ++i) add("social", "LevelFail", now - 2 * kDayMs);
    add("social", "LevelStart", now);
    // As the game's outbox records them.
    add("attribution", "RunContinued", now, {{"token", "c2w7vp"}});
    // Of the two ads shown only the rewardedVideo one counts as rewarded, which is why
    // `rewardedShown` is 1 below.
    add("analytics", "ad", now, {{"action", "show"}, {"adType", "rewardedVideo"}, {"adSdkName", "adSDK"}});
    add("analytics", "ad", now, {{"action", "show"}, {"adType", "interstitial"}, {"adSdkName", "AdSDK"}});
    add("analytics", "progression", now, {{"status", "start"}, {"progression", "Level Start"}});
    // The last part of a `rateUs:ingame:` id is the number of stars and lands at that number minus
    // one: two 4s and one 2 give {0, 1, 0, 2, 0}. The store answer and "Wings" are design events
    // too, but must leave the stars alone.
    add("analytics", "design", now, {{"eventId", "rateUs:ingame:4"}});
    add("analytics", "design", now, {{"eventId", "rateUs:ingame:4"}});
    add("analytics", "design", now, {{"eventId", "rateUs:ingame:2"}});
    add("analytics", "design", now, {{"eventId", "rateUs:store:yes"}});
    add("analytics", "design", now, {{"eventId", "Wings"}});
    add("social", "LevelStart", now + 40 * kDayMs);  // a clock ahead: counted on the day it arrived
    ASSERT_EQ(Post(batch).status, 200);

    Dashboard board = Board();
    // All 30 days are listed although only two have events. Index 29 is today, so the events from
    // two days ago are at 27.
    ASSERT_EQ(board.days.size(), 30u);
    EXPECT_EQ(board.days[27].runsStarted, 5);
    EXPECT_EQ(board.days[27].runsFailed, 3);
    // One start from today and the one whose clock is 40 days ahead.
    EXPECT_EQ(board.days[29].runsStarted, 2);
    EXPECT_EQ(board.days[29].continues, 1);
    EXPECT_EQ(board.days[29].rewardedShown, 1);
    EXPECT_EQ(board.stars, (std::array<int64_t, 5>{0, 1, 0, 2, 0}));

    EXPECT_EQ(_client->Send("GET", "/operator").status, 401);
    EXPECT_EQ(*_client->Send("GET", "/operator").FindHeader("www-authenticate"),
              "Basic realm=\"operator\", charset=\"UTF-8\"");
    // At most three refused tries come before the right password, fewer than the ten that bring on
    // the 429 in the next test.
    EXPECT_EQ(_client->Send("GET", "/operator", "", {{"Authorization", Basic("op", "wrong")}}).status, 401);
    ClientResponse page = _client->Send("GET", "/operator", "", {{"Authorization", Basic("op", "correct horse battery")}});
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<svg"), std::string::npos);
    EXPECT_NE(page.body.find("Runs started and failed per day"), std::string::npos);
    EXPECT_NE(page.body.find("Ratings by stars chosen"), std::string::npos);
    // The chart has to be drawn as SVG in the page itself, with no script.
    EXPECT_EQ(page.body.find("<script"), std::string::npos);
    // The password is right here, so the 400 is about the range of `days`.
    EXPECT_EQ(_client->Send("GET", "/operator?days=0", "", {{"Authorization", Basic("op", "correct horse battery")}}).status,
              400);
    EXPECT_EQ(log.All().find("correct horse"), std::string::npos) << "the password is never logged";
}

// The guesses all differ, so it is the number of failed tries that is limited, not the repeating
// of one password. The tenth is still answered with 401, the eleventh with 429.
TEST_P(AnalyticsTest, PasswordGuessingIsCutOffPerAddress) {
    int refused = 0;
    for (int i = 0; i < 10; ++i)
        refused += _client->Send("GET", "/operator", "", {{"Authorization", Basic("op", "guess" + std::to_string(i))}})
                       .status == 401;
    EXPECT_EQ(refused, 10);
    // From now on even the right password waits for the window to pass.
    EXPECT_EQ(_client->Send("GET", "/operator", "", {{"Authorization", Basic("op", "guess-10")}}).status, 429);
    EXPECT_EQ(_client->Send("GET", "/operator", "", {{"Authorization", Basic("op", "correct horse battery")}}).status, 429);
}

// Stands outside the fixture because SetUp there sets a password. The answer is 404 and not 401,
// and its text names the option that turns the page on.
TEST(OperatorPageOffTest, WithoutAPasswordThePageIsOff) {
    auto db = TestDatabase::Make(Backend::Sqlite);
    Options options;
    options.dataDir = db->folder();
    TestServer server(db->address(), options);
    ClientResponse r = server.Client()->Send("GET", "/operator", "", {{"Authorization", Basic("op", "")}});
    EXPECT_EQ(r.status, 404);
    EXPECT_NE(r.Json()["error"].get<std::string>().find("--operator-password-file"), std::string::npos);
}

// Runs each test of the fixture once per backend; the PostgreSQL half skips itself in SetUp when
// there is no cluster.
INSTANTIATE_TEST_SUITE_P(Backends, AnalyticsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
}  // namespace services::server::testing

// The leaderboard service over a fake backend that answers later: score submissions, the
// top table with the player's own entry, the friends table, and their failures.
#include <gtest/gtest.h>

#include "online_fixture.h"

using FirebaseIntegration::Leaderboard;
using FirebaseIntegration::LeaderboardEntry;
using FirebaseIntegration::OnlineStatus;

namespace {

// Calls the static Leaderboard functions against the fake backend, where nothing is answered until
// the test drains it. The helpers Submit, Top and Friends make one request, drain everything and
// report what came back. Tests about overlapping or abandoned submissions call AddScore
// themselves, to decide when the answers arrive. Results are judged by the table, the names of the
// requests, the number of callbacks and the log. SetUp signs the player in with both a user and a
// social token, as submitting a score needs both.
class LeaderboardTest : public OnlineFixture {
protected:
    void SetUp() override {
        OnlineFixture::SetUp();
        backend.SignIn("u-player", "Ada Lovelace", "fb-player");
    }

    // Submits `score` and answers everything; returns how often onComplete ran.
    int Submit(int64_t score) {
        // A local counter is enough, because Drain has run every continuation before this returns.
        int completions = 0;
        Leaderboard::AddScore(score, [&completions] { ++completions; });
        backend.Drain();
        return completions;
    }
    std::vector<LeaderboardEntry> Top(int amount = 10) {
        std::vector<LeaderboardEntry> got;
        // Set back for each request. An empty list alone would not show whether the callback ran
        // with nothing or never ran; `calls` does.
        calls = 0;
        Leaderboard::GetLeaderboard(
            [this, &got](std::vector<LeaderboardEntry> entries) {
                ++calls;
                got = std::move(entries);
            },
            amount);
        backend.Drain();
        return got;
    }
    std::vector<LeaderboardEntry> Friends(bool includeSelf) {
        std::vector<LeaderboardEntry> got;
        calls = 0;
        Leaderboard::GetFriendsLeaderboard(includeSelf, [this, &got](std::vector<LeaderboardEntry> entries) {
            ++calls;
            got = std::move(entries);
        });
        backend.Drain();
        return got;
    }
    // Needs the player's document to exist, so tests make sure of it first.
    int64_t StoredScore() const { return backend.DocumentOf("u-player")->Fields["score"].get<int64_t>(); }

    int calls = 0;
};

TEST_F(LeaderboardTest, AScoreIsKeptOnlyWhenItBeatsTheStoredOne) {
    struct Case {
        int64_t stored;  // -1: no document yet
        int64_t submitted;
        int completions;
        int64_t kept;
    } cases[] = {
        {150, 120, 1, 150},  // no better: read, completed once, nothing written
        {150, 150, 1, 150},  // equal is no better
        {150, 200, 2, 200},  // better: completed after the read and after the write
        {-1, 80, 1, 80},     // a first score: one document, completed once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " then " << c.submitted);
        // Each case gets its own table and request list, so the last request below belongs to this
        // submission.
        backend.documents.clear();
        backend.requests.clear();
        if (c.stored >= 0) backend.AddDocument("u-player", c.stored, "Old", "fb-old");
        EXPECT_EQ(Submit(c.submitted), c.completions);
        ASSERT_EQ(backend.documents.size(), 1u);
        EXPECT_EQ(StoredScore(), c.kept);
        // In the row without a document -1 differs from 80, so it counts as written like the
        // improved score.
        const bool wrote = c.kept != c.stored;
        // The last request names the path taken: only the read when nothing is kept, an add for a
        // first score, a merge for a better one.
        EXPECT_EQ(backend.requests.back(), !wrote ? "QueryScoresById" : c.stored < 0 ? "AddScoreDocument" : "MergeScoreDocument");
    }
}

TEST_F(LeaderboardTest, AFirstScoreCarriesAllFourFieldsAndLaterOnesNeverRewriteTheId) {
    Submit(80);
    const auto& fields = backend.DocumentOf("u-player")->Fields;
    // Comparing whole objects also rules out a fifth field. The name is the first word of "Ada
    // Lovelace".
    EXPECT_EQ(fields, (nlohmann::json{{"id", "u-player"}, {"facebook_id", "fb-player"}, {"score", 80}, {"name", "Ada"}}));

    // The name and the social id change between two submissions. As 95 beats 80, the second one
    // merges, and it must carry the values valid at that time.
    backend.user->DisplayName = "Grace Hopper";
    backend.tokenUserId = "fb-new";
    backend.failNext.clear();
    EXPECT_EQ(Submit(95), 2);
    const auto& after = backend.DocumentOf("u-player")->Fields;
    EXPECT_EQ(after["id"], "u-player");
    EXPECT_EQ(after["name"], "Grace");
    EXPECT_EQ(after["facebook_id"], "fb-new");
    EXPECT_EQ(after["score"], 95);
}

TEST_F(LeaderboardTest, OverlappingFirstSubmissionsMakeOneDocumentInTheirOrder) {
    std::vector<int> done;
    Leaderboard::AddScore(100, [&done] { done.push_back(100); });
    Leaderboard::AddScore(300, [&done] { done.push_back(300); });
    Leaderboard::AddScore(200, [&done] { done.push_back(200); });
    // The submission under way is not counted among the waiting ones, so three calls leave two.
    EXPECT_EQ(Leaderboard::WaitingScores(), 2u);
    backend.Drain();
    ASSERT_EQ(backend.documents.size(), 1u) << "a second submission waited for the first one's document";
    EXPECT_EQ(StoredScore(), 300);
    // 100 adds (once); 300 reads 100 and improves it (twice); 200 reads 300 (once).
    EXPECT_EQ(done, (std::vector<int>{100, 300, 300, 200}));
    EXPECT_FALSE(Leaderboard::SubmittingScore());
}

TEST_F(LeaderboardTest, ScoresGoAsWholeNumbersClampedToTheTablesRange) {
    // 16777217 is 2^24 + 1, the first whole number a 32-bit float cannot hold, so a detour through
    // float would show as 16777216. The other two rows test the ends: -5 becomes 0, and five
    // billion becomes the largest 32-bit signed integer.
    for (auto [submitted, kept] : {std::pair<int64_t, int64_t>{-5, 0}, {16777217, 16777217},
                                   {5'000'000'000LL, 2147483647}}) {
        // With the table empty each value goes in as a first score and need not beat the one
        // before.
        backend.documents.clear();
        Submit(submitted);
        const auto& score = backend.DocumentOf("u-player")->Fields["score"];
        // Comparing the number alone would also accept 5.0, so the stored type is checked as well.
        EXPECT_TRUE(score.is_number_integer()) << score.dump();
        EXPECT_EQ(score.get<int64_t>(), kept);
    }
}

TEST_F(LeaderboardTest, NobodySignedInSubmitsNothing) {
    for (int signedIn = 0; signedIn < 2; ++signedIn) {
        // First without a social token, then without an authenticated user.
        backend.SignIn("u-player", "Ada", "fb-player");
        // SignIn restores both halves at the start of each pass, so exactly one is absent each
        // time.
        if (signedIn == 0) backend.token = false; else backend.user.reset();
        EXPECT_EQ(Submit(50), 0);
        EXPECT_TRUE(backend.requests.empty());
        EXPECT_EQ(Leaderboard::WaitingScores(), 0u);
    }
}

TEST_F(LeaderboardTest, AFailedStepEndsItsSubmissionAndTheNextOneStillRuns) {
    backend.AddDocument("u-player", 100, "Ada", "fb-player");
    // The own read fails: logged, nothing written, no completion.
    backend.failNext["QueryScoresById"] = OnlineStatus::Failed;
    // The planned failure is used up by the read for 500. The read for 400 then succeeds and finds
    // 100, so a merge follows.
    int first = 0, second = 0;
    Leaderboard::AddScore(500, [&first] { ++first; });
    // The merge of the next one fails: completed after the read only, the error logged.
    Leaderboard::AddScore(400, [&second] { ++second; });
    // Planned before anything is drained, as the merge is asked for during the drain, once 400 has
    // been compared with 100.
    backend.failNext["MergeScoreDocument"] = OnlineStatus::Failed;
    backend.Drain();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(StoredScore(), 100);
    EXPECT_TRUE(Logged("QueryScoresById failed"));
    EXPECT_TRUE(Logged("ERROR merge refused"));
    // A cancelled read ends quietly; the chain is free for the next submission.
    backend.failNext["QueryScoresById"] = OnlineStatus::Cancelled;
    EXPECT_EQ(Submit(600), 0);
    // Two completions, for the read and the write, show that the cancelled submission no longer
    // holds up the chain.
    EXPECT_EQ(Submit(700), 2);
    EXPECT_EQ(StoredScore(), 700);
}

TEST_F(LeaderboardTest, ASubmissionLeftOnABackendThatWentAwayDoesNotBlockTheNextOne) {
    // An empty callback is allowed. Nothing is drained yet, so this submission stays open while
    // the backend is exchanged.
    Leaderboard::AddScore(100, {});
    ASSERT_TRUE(Leaderboard::SubmittingScore());
    FakeOnlineBackend other;
    other.SignIn("u-player", "Ada", "fb-player");
    FirebaseIntegration::Online::Install(&other);
    Leaderboard::AddScore(200, {});
    other.Drain();
    // If 200 had queued up behind the open submission, the new backend would never have been asked
    // and would hold no document.
    ASSERT_NE(other.DocumentOf("u-player"), nullptr);
    EXPECT_EQ(other.DocumentOf("u-player")->Fields["score"], 200);
    FirebaseIntegration::Online::Install(&backend);
    backend.Drain();  // the old answer comes after all: it finds nothing of its chain
    EXPECT_FALSE(Leaderboard::SubmittingScore());
}

TEST_F(LeaderboardTest, ThePlayerBelowTheTopTenComesLastWithTheirRealPlace) {
    Table(25, 14);
    // Remembers where the log stands, so that only the lines of this one call are compared below.
    const size_t from = engine::Log::Captured().size();
    const auto entries = Top();
    ASSERT_EQ(calls, 1);
    // Ten from the top and the player's own entry after them.
    ASSERT_EQ(entries.size(), 11u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(entries[i].Index, i);
        EXPECT_FALSE(entries[i].IsPlayer);
    }
    EXPECT_EQ(entries[0].Score, 1000);
    EXPECT_EQ(entries[0].Name, "P1");
    const LeaderboardEntry& own = entries.back();
    // The own entry has no position in the list shown, which -1 marks; its real rank is in Place.
    EXPECT_EQ(own.Index, -1);
    EXPECT_TRUE(own.IsPlayer);
    EXPECT_EQ(own.Id, "u-player");
    EXPECT_EQ(own.Name, "Ada");
    // Scores fall by 10 from place to place, so the fourteenth has 1000 - 13 * 10 = 870.
    EXPECT_EQ(own.Score, 870);
    EXPECT_EQ(own.Place, 14);
    EXPECT_EQ(LinesFrom(from), (std::vector<std::string>{"SA başlıyoruz", "10 uuieauie ğgfı"}));
}

TEST_F(LeaderboardTest, ThePlayerInTheTopTenIsMarkedInPlace) {
    Table(25, 3);
    const auto entries = Top();
    // Still ten: a player already among them is marked and not added a second time.
    ASSERT_EQ(entries.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(entries[i].IsPlayer, i == 2) << i;
    EXPECT_EQ(entries[2].Place, 3);
}

TEST_F(LeaderboardTest, APlayerWithoutADocumentGetsTheTopTenAlone) {
    Table(25, 0);
    const auto entries = Top();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(entries.size(), 10u);
    EXPECT_TRUE(std::none_of(entries.begin(), entries.end(), [](const auto& e) { return e.IsPlayer; }));
}

TEST_F(LeaderboardTest, ATopTableThatCannotBeReadCallsNothingBack) {
    Table(25, 14);
    struct Case {
        const char* operation;
        OnlineStatus status;
        const char* logged;
    } cases[] = {
        {"QueryTopScores", OnlineStatus::Cancelled, "Canceled"},
        {"QueryTopScores", OnlineStatus::Failed, "ERROR QueryTopScores failed"},
        {"QueryScoresById", OnlineStatus::Cancelled, "Canceled"},
        {"QueryScoresById", OnlineStatus::Failed, "ERROR QueryScoresById failed"},
    };
    // Building the list takes two reads, the top table and the player's own document. If either is
    // cancelled or fails, no partial list is handed out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        backend.failNext[c.operation] = c.status;
        const size_t from = engine::Log::Captured().size();
        Top();
        EXPECT_EQ(calls, 0);
        const auto lines = LinesFrom(from);
        // Looks for the whole line, not a part of it, and only among the lines logged since this
        // case began.
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.logged), lines.end());
    }
    // Nobody signed in: nothing asked, nothing logged.
    backend.user.reset();
    backend.requests.clear();
    const size_t from = engine::Log::Captured().size();
    Top();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(backend.requests.empty());
    EXPECT_TRUE(LinesFrom(from).empty());
}

TEST_F(LeaderboardTest, OrderEntriesSortsByScoreKeepingEqualScoresInTheirOrder) {
    std::vector<LeaderboardEntry> entries;
    // Each entry starts with Index 9, which is no position in a list of four, so the indexes 0 to
    // 3 below must have been newly assigned. The two entries with 80 keep b before c.
    for (auto [name, score] : {std::pair{"a", 50}, {"b", 80}, {"c", 80}, {"d", 20}})
        entries.push_back({"", 9, name, score, false, 0});
    const auto ordered = Leaderboard::OrderEntries(entries);
    std::vector<std::string> names;
    for (size_t i = 0; i < ordered.size(); ++i) {
        names.push_back(ordered[i].Name);
        EXPECT_EQ(ordered[i].Index, static_cast<int32_t>(i));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"b", "c", "a", "d"}));
}

TEST_F(LeaderboardTest, TheFriendsTableHoldsTheFriendsAndThePlayerByScore) {
    backend.AddDocument("u-bob", 300, "Bob", "fb-bob");
    backend.AddDocument("u-player", 450, "Ada", "fb-player");
    backend.AddDocument("u-cleo", 500, "Cleo", "fb-cleo");
    // The highest score belongs to someone who is not a friend, so leaving out the friends filter
    // would put Zed first. The friend fb-nobody has no document and simply adds no entry.
    backend.AddDocument("u-stranger", 900, "Zed", "fb-zed");
    backend.friends = {"fb-bob", "fb-cleo", "fb-nobody"};

    auto entries = Friends(true);
    ASSERT_EQ(calls, 1);
    std::vector<std::string> names;
    // A star marks the player, so one comparison checks both the order and the flag.
    for (const auto& e : entries) names.push_back(e.Name + (e.IsPlayer ? "*" : ""));
    EXPECT_EQ(names, (std::vector<std::string>{"Cleo", "Ada*", "Bob"}));
    // The index counts within this table. Among all four documents Ada would be third, after 900
    // and 500.
    EXPECT_EQ(entries[1].Index, 1);
    EXPECT_TRUE(Logged("friends count: "));
    EXPECT_TRUE(Logged("True"));

    // The same request without the player leaves Cleo and Bob.
    entries = Friends(false);
    ASSERT_EQ(calls, 1);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Name, "Cleo");
}

TEST_F(LeaderboardTest, AFriendsTableWithNothingToShowCallsNothingBack) {
    backend.AddDocument("u-bob", 300, "Bob", "fb-bob");
    backend.friends = {"fb-bob"};
    // The cases run from an unreadable answer to one with friends but no usable scores. One list
    // holds a bare 7 next to an object, so elements that are not objects must do no harm.
    struct Case {
        const char* what;
        std::function<void()> setUp;
    } cases[] = {
        {"no \"data\" list", [this] { backend.friendsBody = R"({"error":"expired"})"; }},
        {"not JSON", [this] { backend.friendsBody = "<html>"; }},
        {"no friends", [this] { backend.friendsBody = R"({"data":[]})"; }},
        {"no friend has a score", [this] { backend.friendsBody = R"({"data":[{"id":"fb-nobody"}, 7]})"; }},
        {"the friends' query fails", [this] { backend.failNext["QueryScoresByFacebookIds"] = OnlineStatus::Failed; }},
        {"the player has no document", [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A body left by an earlier case would hide the friends list, and the last two cases need
        // fb-bob from it.
        backend.friendsBody.reset();
        c.setUp();
        Friends(true);
        EXPECT_EQ(calls, 0);
    }
    EXPECT_TRUE(Logged("<html>")) << "the raw answer is logged";
    // Without the player included and with no friend holding a score, the count logged at the end
    // must be 0.
    backend.friendsBody = R"({"data":[{"id":"fb-nobody"}]})";
    const size_t from = engine::Log::Captured().size();
    Friends(false);
    const auto lines = LinesFrom(from);
    // Guards the step two back from the end, which would be invalid with fewer lines.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), (std::vector<std::string>{"friends count: ", "0"}));
}

}  // namespace

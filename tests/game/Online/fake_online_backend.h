// An online backend for tests: a scores table, a user and a social graph held in memory.
// Every request is worked out when it is made (as the server would) but answered only when
// the test drains the queue, so continuations come later, as from the real one.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/Online/online_backend.h"

// Works out each request against the in-memory table when it is made, then queues the continuation
// in _answers until Drain or DrainOnce runs it. A score or friends request notes its name, uses up
// a planned failure if there is one, and only then reads or changes the table. A write is
// therefore visible to later requests before its own continuation has run. Login differs: the user
// and the token change only when its answer runs.
class FakeOnlineBackend : public FirebaseIntegration::IOnlineBackend {
public:
    using Json = nlohmann::json;
    using OnlineStatus = FirebaseIntegration::OnlineStatus;

    // --- what the test sets up
    bool configured = true;
    // Empty means that nobody is signed in. CurrentUser points into this value, so its pointer
    // must not be used after Logout.
    std::optional<FirebaseIntegration::OnlineUser> user;
    // Separate from the user, so a test can take away one and keep the other.
    bool token = false;
    std::string tokenUserId;
    std::vector<FirebaseIntegration::ScoreDocument> documents;
    // The social graph's answer to "/me/friends": the friends' social ids, or a raw body.
    std::vector<std::string> friends;
    // When set, it replaces the friends list completely, even if it is empty text or not JSON.
    std::optional<std::string> friendsBody;
    // How the next login ends, and who is then signed in.
    FirebaseIntegration::LoginOutcome loginOutcome = FirebaseIntegration::LoginOutcome::Succeeded;
    FirebaseIntegration::OnlineUser loginUser{"u-player", "Ada Lovelace King", ""};
    // Operations ("QueryTopScores", "QueryScoresById", "QueryScoresByFacebookIds",
    // "AddScoreDocument", "MergeScoreDocument", "GetFriends") that end so, once each.
    std::map<std::string, OnlineStatus> failNext;

    // --- what the test reads
    std::vector<std::string> requests;
    // Only kept here; the fake never calls it, so a test has to do that itself.
    std::function<void(bool)> coverListener;
    int logouts = 0;

    // Takes effect at once and records no request, unlike Login, which waits in the queue.
    void SignIn(const std::string& id, const std::string& displayName, const std::string& socialId = "fb-player") {
        user = FirebaseIntegration::OnlineUser{id, displayName, ""};
        token = true;
        tokenUserId = socialId;
    }
    // One document of the table; returns its id.
    std::string AddDocument(const std::string& id, int64_t score, const std::string& name,
                            const std::string& socialId = "") {
        FirebaseIntegration::ScoreDocument d;
        d.DocumentId = "doc" + std::to_string(++_lastDocument);
        d.Fields = {{"id", id}, {"facebook_id", socialId}, {"score", score}, {"name", name}};
        documents.push_back(d);
        return d.DocumentId;
    }
    // Gives the first match in the order of adding, or null. The pointer leads into the table and
    // is lost when the table is cleared or grows.
    const FirebaseIntegration::ScoreDocument* DocumentOf(const std::string& id) const {
        for (const auto& d : documents)
            if (d.Fields.value("id", "") == id) return &d;
        return nullptr;
    }

    // Answers everything asked so far, and what those answers ask in turn.
    void Drain() {
        // Emptiness is checked again after each answer, so requests made by continuations are
        // answered too. A continuation that always asks again would keep this loop running
        // forever.
        while (!_answers.empty()) {
            auto answer = std::move(_answers.front());
            // Removed before it runs, because the answer may add to the queue or drain it again,
            // and it must not run twice.
            _answers.pop_front();
            answer();
        }
    }
    // Answers only what was asked before this call.
    void DrainOnce() {
        std::deque<std::function<void()>> now;
        // The swap leaves an empty queue for new requests. With two answers waiting, the first of
        // which asks once more, two run and Pending() is 1 afterwards.
        now.swap(_answers);
        for (auto& answer : now) answer();
    }
    size_t Pending() const { return _answers.size(); }

    // --- IOnlineBackend
    bool Configured() const override { return configured; }
    const FirebaseIntegration::OnlineUser* CurrentUser() const override { return user ? &*user : nullptr; }
    bool HasAccessToken() const override { return token; }
    std::string AccessTokenUserId() const override { return tokenUserId; }

    void Login(std::function<void(FirebaseIntegration::LoginOutcome, const std::string&)> done) override {
        requests.push_back("Login");
        // The outcome is fixed when the login is asked for; loginUser is read only when the answer
        // runs.
        const auto outcome = loginOutcome;
        Later([this, outcome, done] {
            // The user is in place before the continuation is called, so the continuation already
            // finds itself signed in.
            if (outcome == FirebaseIntegration::LoginOutcome::Succeeded) {
                user = loginUser;
                token = true;
                tokenUserId = "fb-player";
            }
            // Only a failure carries a text; the other outcomes pass an empty one.
            done(outcome, outcome == FirebaseIntegration::LoginOutcome::Failed ? "the server said no" : "");
        });
    }
    // Acts at once, without the queue. The social id keeps its last value, so HasAccessToken tells
    // whether it counts.
    void Logout() override {
        ++logouts;
        user.reset();
        token = false;
    }
    void SetCoverListener(std::function<void(bool)> listener) override { coverListener = std::move(listener); }

    void QueryTopScores(int amount, std::function<void(FirebaseIntegration::QueryResult)> done) override {
        FirebaseIntegration::QueryResult r = Result("QueryTopScores");
        if (r.Status == OnlineStatus::Ok) {
            // Places are worked out over the whole table before it is cut to the amount asked for.
            std::vector<FirebaseIntegration::ScoreDocument> sorted = Ranked();
            if (sorted.size() > static_cast<size_t>(std::max(amount, 0))) sorted.resize(static_cast<size_t>(amount));
            r.Documents = sorted;
        }
        Answer(std::move(r), std::move(done));
    }
    void QueryScoresById(const std::string& userId, std::function<void(FirebaseIntegration::QueryResult)> done) override {
        // Going through Ranked gives the user's place in the whole table: the player in fourteenth
        // place comes back alone, with Rank 14. If several documents carry the id, all are
        // returned.
        FirebaseIntegration::QueryResult r = Result("QueryScoresById");
        if (r.Status == OnlineStatus::Ok)
            for (const auto& d : Ranked())
                if (d.Fields.value("id", "") == userId) r.Documents.push_back(d);
        Answer(std::move(r), std::move(done));
    }
    void QueryScoresByFacebookIds(const std::vector<std::string>& ids,
                                  std::function<void(FirebaseIntegration::QueryResult)> done) override {
        // Ranks here too are places in the whole table, not among the ids asked for. A document
        // without a facebook_id counts as having an empty one.
        FirebaseIntegration::QueryResult r = Result("QueryScoresByFacebookIds");
        if (r.Status == OnlineStatus::Ok)
            for (const auto& d : Ranked())
                if (std::find(ids.begin(), ids.end(), d.Fields.value("facebook_id", "")) != ids.end())
                    r.Documents.push_back(d);
        Answer(std::move(r), std::move(done));
    }
    void AddScoreDocument(const Json& fields, std::function<void(FirebaseIntegration::WriteResult)> done) override {
        requests.push_back("AddScoreDocument");
        FirebaseIntegration::WriteResult w;
        // The status is taken before the table is touched, so a refused add leaves no document
        // behind.
        w.Status = Take("AddScoreDocument");
        if (w.Status == OnlineStatus::Ok) {
            FirebaseIntegration::ScoreDocument d;
            d.DocumentId = "doc" + std::to_string(++_lastDocument);
            d.Fields = fields;
            documents.push_back(d);
        } else {
            w.Error = "add refused";
        }
        Later([w, done] { done(w); });
    }
    void MergeScoreDocument(const std::string& documentId, const Json& fields,
                            std::function<void(FirebaseIntegration::WriteResult)> done) override {
        requests.push_back("MergeScoreDocument");
        FirebaseIntegration::WriteResult w;
        w.Status = Take("MergeScoreDocument");
        if (w.Status == OnlineStatus::Ok) {
            // Only the keys in `fields` are replaced and the document's other fields stay. An
            // unknown id changes nothing and the status remains Ok.
            for (auto& d : documents)
                if (d.DocumentId == documentId) d.Fields.update(fields);
        } else {
            w.Error = "merge refused";
        }
        Later([w, done] { done(w); });
    }
    void GetFriends(std::function<void(FirebaseIntegration::GraphResponse)> done) override {
        requests.push_back("GetFriends");
        FirebaseIntegration::GraphResponse g;
        g.Status = Take("GetFriends");
        if (g.Status == OnlineStatus::Ok) {
            if (friendsBody) {
                g.RawText = *friendsBody;
            } else {
                Json data = Json::array();
                for (const std::string& id : friends) data.push_back({{"id", id}, {"name", "Friend " + id}});
                g.RawText = Json{{"data", data}}.dump();
            }
            // Parsing without exceptions gives a discarded value for bad JSON. It is turned into a
            // plain null, so the caller gets an Ok status, the raw text and no content.
            g.Content = Json::parse(g.RawText, nullptr, false);
            if (g.Content.is_discarded()) g.Content = Json();
        }
        Later([g, done] { done(g); });
    }

private:
    // A planned status counts for one request: it is removed when taken, and the next request of
    // that name is Ok again. The status is copied first because erasing ends the iterator.
    OnlineStatus Take(const std::string& operation) {
        auto it = failNext.find(operation);
        if (it == failNext.end()) return OnlineStatus::Ok;
        OnlineStatus s = it->second;
        failNext.erase(it);
        return s;
    }
    // The name is recorded even when the request is going to fail. Only Failed gets an error text;
    // a cancelled request has none.
    FirebaseIntegration::QueryResult Result(const std::string& operation) {
        requests.push_back(operation);
        FirebaseIntegration::QueryResult r;
        r.Status = Take(operation);
        if (r.Status == OnlineStatus::Failed) r.Error = operation + " failed";
        return r;
    }
    // By score, highest first, with the place each holds (equal scores share it).
    std::vector<FirebaseIntegration::ScoreDocument> Ranked() const {
        std::vector<FirebaseIntegration::ScoreDocument> sorted = documents;
        // The stable sort keeps equal scores in the order they were added. A missing score counts
        // as 0.
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return a.Fields.value("score", 0.0) > b.Fields.value("score", 0.0);
        });
        for (auto& d : sorted) {
            // Counts the strictly higher scores and adds one, so 900, 800, 800, 700 get the places
            // 1, 2, 2 and 4.
            int64_t above = 0;
            for (const auto& o : documents) above += o.Fields.value("score", 0.0) > d.Fields.value("score", 0.0);
            d.Rank = above + 1;
        }
        return sorted;
    }
    void Answer(FirebaseIntegration::QueryResult r, std::function<void(FirebaseIntegration::QueryResult)> done) {
        // The result moves into the queued answer, so later changes to the table do not alter what
        // the caller receives.
        Later([r = std::move(r), done = std::move(done)] { done(r); });
    }
    void Later(std::function<void()> answer) { _answers.push_back(std::move(answer)); }

    std::deque<std::function<void()>> _answers;
    // Never reset, so a document id is not used again even after a test empties the table.
    int _lastDocument = 0;
};

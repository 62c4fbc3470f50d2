/*
 * Turns score documents into leaderboard rows and keeps the player's own document at the best
 * score, through callbacks chained on the installed backend. Submissions share one static record:
 * AddScore starts a chain or queues behind the running one, and EndSubmission hands over to the
 * next. Each chain carries an id, and its continuations do nothing once that id is no longer the
 * running one. The list readings stay outside this queue: they fetch documents, convert them with
 * EntryOf and, where the player's row is wanted and not yet there, query it separately.
 */
#include "game/Online/leaderboard.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

#include "engine/core/log.h"
#include "game/Online/database.h"

namespace FirebaseIntegration {

namespace {

using Json = nlohmann::json;

// Both are needed: a submission writes the token's user id as "facebook_id" and works on the
// document of the hosted account.
bool SignedIn(const IOnlineBackend& backend) { return backend.HasAccessToken() && backend.CurrentUser(); }

// A missing field, a field of another type and a document that is no object all read as "", so a
// malformed document still gives a row.
std::string TextField(const Json& fields, const char* key) {
    if (!fields.is_object()) return {};
    auto it = fields.find(key);
    return it != fields.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A score field as a whole number; false when it is no number.
bool WholeField(const Json& fields, const char* key, int64_t& out) {
    if (!fields.is_object()) return false;
    auto it = fields.find(key);
    if (it == fields.end() || !it->is_number()) return false;
    // Asked first because is_number_integer is true for unsigned values as well. A value above
    // INT64_MAX is capped here; read as signed it would turn negative.
    if (it->is_number_unsigned()) {
        out = static_cast<int64_t>(std::min<uint64_t>(it->get<uint64_t>(), INT64_MAX));
    } else if (it->is_number_integer()) {
        out = it->get<int64_t>();
    } else {
        // Halves round away from zero, so 12.5 becomes 13. The limits below sit just inside the
        // int64_t range, as casting a double beyond that range is undefined.
        const double v = std::round(it->get<double>());
        out = v >= 9.2e18 ? INT64_MAX : v <= -9.2e18 ? INT64_MIN : static_cast<int64_t>(v);
    }
    return true;
}

int64_t WholeOrZero(const Json& fields, const char* key) {
    int64_t value = 0;
    return WholeField(fields, key, value) ? value : 0;
}

LeaderboardEntry EntryOf(const ScoreDocument& document, int32_t index, const std::string& userId) {
    LeaderboardEntry entry;
    entry.Id = TextField(document.Fields, "id");
    entry.Index = index;
    entry.Name = TextField(document.Fields, "name");
    entry.Score = WholeOrZero(document.Fields, "score");
    // Without the empty check, a signed-out reader would match every document that lacks an "id".
    entry.IsPlayer = !userId.empty() && entry.Id == userId;
    entry.Place = document.Rank;
    return entry;
}

// Builds the player's row from the account's id and present display name, whatever name the
// document holds; score and rank come from the document.
LeaderboardEntry OwnEntryOf(const ScoreDocument& document, const OnlineUser& user, int32_t index) {
    LeaderboardEntry entry;
    entry.Id = user.UserId;
    entry.Index = index;
    entry.Name = Database::UserData::GetFirstName(user.DisplayName);
    entry.Score = WholeOrZero(document.Fields, "score");
    entry.IsPlayer = true;
    entry.Place = document.Rank;
    return entry;
}

// The score submissions: one chain at a time, the later ones waiting in order. A chain
// belongs to the backend it started on; when another backend is installed, the old chain
// (whose answers will never come) is abandoned with whatever waited behind it.
struct PendingScore {
    int64_t score;
    std::function<void()> onComplete;
};
struct Submissions {
    uint64_t running = 0;  // the chain under way, 0 none
    // AbandonSubmissions leaves this count alone, so a late answer of an abandoned chain can never
    // match the id of a newer one.
    uint64_t lastId = 0;
    std::deque<PendingScore> waiting;
};
Submissions& Adds() {
    static Submissions submissions;
    return submissions;
}

// Declared ahead because the two call each other in a circle: a chain's end starts the next chain
// through EndSubmission.
void StartSubmission(int64_t score, std::function<void()> onComplete);

void StartNextSubmission() {
    Submissions& adds = Adds();
    // A dropped entry leaves `running` at 0 and the loop moves on to the next; once a chain is
    // under way it stops, and that chain's end comes back here.
    while (!adds.running && !adds.waiting.empty()) {
        PendingScore next = std::move(adds.waiting.front());
        adds.waiting.pop_front();
        // Signed out while it waited: dropped, as a submission made then would be.
        if (SignedIn(Online::Get())) StartSubmission(next.score, std::move(next.onComplete));
    }
}

void EndSubmission(uint64_t id) {
    // An onComplete called just before may have abandoned this chain and started another; ending
    // by a stale id would cut off the newer one.
    if (Adds().running != id) return;
    Adds().running = 0;
    StartNextSubmission();
}

void Complete(const std::function<void()>& onComplete) {
    if (onComplete) onComplete();
}

void StartSubmission(int64_t score, std::function<void()> onComplete) {
    Submissions& adds = Adds();
    const uint64_t id = ++adds.lastId;
    // Set before the query goes out, so an AddScore made from here on queues instead of starting a
    // second chain. Ids begin at 1, as 0 means none.
    adds.running = id;
    Leaderboard::GetUserScore([id, score, onComplete = std::move(onComplete)](QueryResult result) {
        if (Adds().running != id) return;  // abandoned
        if (result.Status == OnlineStatus::Failed) {
            engine::Log::Info(result.Error);
            EndSubmission(id);
            return;
        }
        if (result.Status == OnlineStatus::Cancelled) {
            EndSubmission(id);
            return;
        }
        IOnlineBackend& backend = Online::Get();
        const Database::UserData user = Database::UserData::CurrentUserData();
        if (!result.Documents.empty()) {
            const ScoreDocument& document = result.Documents.front();
            auto stored = document.Fields.is_object() ? document.Fields.find("score") : document.Fields.end();
            // A stored score that is missing or no number cannot be compared; the new one then
            // replaces it, with no completion before the write.
            if (document.Fields.is_object() && stored != document.Fields.end() && stored->is_number()) {
                Complete(onComplete);
                // With 500 stored, 400 or another 500 ends here after one completion, while 600
                // goes on to the merge. Comparing as doubles keeps a stored fraction, and a score
                // up to MAX_SCORE converts exactly.
                if (static_cast<double>(score) <= stored->get<double>()) {
                    EndSubmission(id);
                    return;
                }
            }
            // "id" is left out because the document was found by it; the name is written along, so
            // it follows a changed display name.
            const Json fields = {{"score", score}, {"name", user.Name}, {"facebook_id", backend.AccessTokenUserId()}};
            backend.MergeScoreDocument(document.DocumentId, fields, [id, onComplete](WriteResult written) {
                if (Adds().running != id) return;
                if (written.Status == OnlineStatus::Failed) {
                    engine::Log::Error(written.Error);
                } else if (written.Status == OnlineStatus::Ok) {
                    Complete(onComplete);
                }
                // Reached after a failed or cancelled write too; otherwise `running` would stay
                // set and the waiting scores would never start.
                EndSubmission(id);
            });
            return;
        }
        // No document yet, so this one also carries the "id" by which GetUserScore finds it next
        // time.
        const Json fields = {
            {"id", user.Id}, {"facebook_id", backend.AccessTokenUserId()}, {"score", score}, {"name", user.Name}};
        backend.AddScoreDocument(fields, [id, onComplete](WriteResult) {
            if (Adds().running != id) return;
            Complete(onComplete);
            EndSubmission(id);
        });
    });
}

}  // namespace

const OnlineUser* Leaderboard::CurrentUser() { return Online::Get().CurrentUser(); }

void Leaderboard::GetUserScore(std::function<void(QueryResult)> done) {
    const OnlineUser* user = CurrentUser();
    Online::Get().QueryScoresById(user ? user->UserId : std::string(), std::move(done));
}

void Leaderboard::AddScore(int64_t score, std::function<void()> onComplete) {
    IOnlineBackend& backend = Online::Get();
    if (!SignedIn(backend)) return;
    // Clamped before queueing, so waiting scores are in range too: -5 becomes 0 and 3000000000
    // becomes 2147483647.
    score = std::clamp<int64_t>(score, 0, MAX_SCORE);
    Submissions& adds = Adds();
    if (adds.running) {
        // Not compared with the score under way: when its turn comes, the chain reads the stored
        // score afresh and drops this one if it is no better.
        adds.waiting.push_back({score, std::move(onComplete)});
        return;
    }
    StartSubmission(score, std::move(onComplete));
}

size_t Leaderboard::WaitingScores() { return Adds().waiting.size(); }
bool Leaderboard::SubmittingScore() { return Adds().running != 0; }

void Leaderboard::AbandonSubmissions() {
    // This is what silences the old chain: its continuations find another id here and return
    // without calling onComplete. The requests themselves are not withdrawn.
    Adds().running = 0;
    Adds().waiting.clear();
}

void Leaderboard::GetLeaderboard(EntriesCallback callback, int amount) {
    IOnlineBackend& backend = Online::Get();
    if (!backend.CurrentUser()) return;
    engine::Log::Info("SA başlıyoruz");
    backend.QueryTopScores(amount, [callback = std::move(callback)](QueryResult result) {
        if (result.Status == OnlineStatus::Cancelled) {
            engine::Log::Info("Canceled");
            return;
        }
        if (result.Status == OnlineStatus::Failed) {
            engine::Log::Error(result.Error);
            return;
        }
        engine::Log::Info(std::to_string(result.Documents.size()) + " uuieauie ğgfı");
        const OnlineUser* user = CurrentUser();
        const std::string userId = user ? user->UserId : std::string();
        std::vector<LeaderboardEntry> entries;
        // One extra place for the player's own row, which may be appended later.
        entries.reserve(result.Documents.size() + 1);
        bool playerListed = false;
        for (size_t i = 0; i < result.Documents.size(); ++i) {
            entries.push_back(EntryOf(result.Documents[i], static_cast<int32_t>(i), userId));
            playerListed = playerListed || entries.back().IsPlayer;
        }
        // The player is already among the rows, so the second query is spared.
        if (playerListed) {
            callback(std::move(entries));
            return;
        }
        if (!user) return;  // signed out meanwhile: nobody's own row to look for
        GetUserScore([callback, entries = std::move(entries)](QueryResult own) mutable {
            if (own.Status == OnlineStatus::Cancelled) {
                engine::Log::Info("Canceled");
                return;
            }
            if (own.Status == OnlineStatus::Failed) {
                engine::Log::Error(own.Error);
                return;
            }
            const OnlineUser* player = CurrentUser();
            // -1 sets this row apart from the list positions; the real rank is in Place. A player
            // without a document, or signed out during this query, gets the list without it.
            if (!own.Documents.empty() && player) entries.push_back(OwnEntryOf(own.Documents.front(), *player, -1));
            callback(std::move(entries));
        });
    });
}

void Leaderboard::GetFriends(std::function<void(const GraphResponse&)> callback) {
    IOnlineBackend& backend = Online::Get();
    engine::Log::Info(backend.HasAccessToken() ? "True" : "False");
    backend.GetFriends([callback = std::move(callback)](GraphResponse response) {
        engine::Log::Info(response.RawText);
        if (callback) callback(response);
    });
}

void Leaderboard::GetFriendsLeaderboard(bool includeSelf, EntriesCallback callback) {
    if (!CurrentUser()) return;
    GetFriends([includeSelf, callback = std::move(callback)](const GraphResponse& response) {
        const Json& content = response.Content;
        auto data = content.is_object() ? content.find("data") : content.end();
        // An answer without a "data" array, such as an error reply, ends here and the callback is
        // not called. The object test comes first because `data` is a mere end marker for other
        // content.
        if (!content.is_object() || data == content.end() || !data->is_array()) return;
        std::vector<std::string> ids;
        ids.reserve(data->size());
        for (const Json& friendEntry : *data) ids.push_back(TextField(friendEntry, "id"));
        if (ids.empty()) return;
        Online::Get().QueryScoresByFacebookIds(ids, [includeSelf, callback](QueryResult found) {
            if (found.Status == OnlineStatus::Failed) {
                engine::Log::Info(found.Error);
                return;
            }
            if (found.Status == OnlineStatus::Cancelled) return;
            engine::Log::Info("friends count: ");
            engine::Log::Info(std::to_string(found.Documents.size()));
            if (found.Documents.empty()) return;
            const OnlineUser* user = CurrentUser();
            const std::string userId = user ? user->UserId : std::string();
            std::vector<LeaderboardEntry> entries;
            entries.reserve(found.Documents.size() + 1);
            for (size_t i = 0; i < found.Documents.size(); ++i)
                entries.push_back(EntryOf(found.Documents[i], static_cast<int32_t>(i), userId));
            // The indexes given above follow the query's order; OrderEntries replaces them by the
            // order of scores.
            if (!includeSelf) {
                callback(OrderEntries(std::move(entries)));
                return;
            }
            if (!user) return;
            GetUserScore([callback, entries = std::move(entries)](QueryResult own) mutable {
                if (own.Status == OnlineStatus::Cancelled) {
                    engine::Log::Info("Canceled");
                    return;
                }
                if (own.Status == OnlineStatus::Failed) {
                    engine::Log::Info(own.Error);
                    return;
                }
                const OnlineUser* player = CurrentUser();
                // Stricter than GetLeaderboard: without the player's own row the callback is not
                // called at all.
                if (own.Documents.empty() || !player) return;
                entries.push_back(OwnEntryOf(own.Documents.front(), *player, static_cast<int32_t>(entries.size())));
                callback(OrderEntries(std::move(entries)));
            });
        });
    });
}

// Scores 50, 80, 50 come out as 80, 50, 50 with indexes 0, 1, 2, the earlier 50 staying ahead.
// Place is left as the server gave it.
std::vector<LeaderboardEntry> Leaderboard::OrderEntries(std::vector<LeaderboardEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const LeaderboardEntry& a, const LeaderboardEntry& b) { return a.Score > b.Score; });
    for (size_t i = 0; i < entries.size(); ++i) entries[i].Index = static_cast<int32_t>(i);
    return entries;
}

}  // namespace FirebaseIntegration

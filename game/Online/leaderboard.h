// Leaderboard: the online table of every signed-in player's best score, one document per
// player in the scores collection (Database::SCORES_PATH), over the installed online backend.
//
// Every operation starts from the signed-in user, the social token and fresh queries, runs as
// a chain of asynchronous steps whose continuations the backend delivers on the main thread,
// and ends quietly (logged, no callback) at a step that fails or is cancelled; nothing is
// retried and nothing reaches the player's screen. A player who is not signed in neither
// writes nor reads anything.
//
// Two things the table needs beyond its documents:
// - Score submissions never overlap: a submission made while another is still under way
//   waits for it (in order), so a first score can never create two documents.
// - Scores are whole numbers, clamped to 0 .. 2147483647, and go to the server as integers.
//   Each entry carries the place the server reports (`Place`), so the player's own row
//   below the top ten shows where the player really is.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/Online/online_backend.h"

namespace FirebaseIntegration {

struct LeaderboardEntry {
    std::string Id;      // the document's "id": the player's authentication id
    int32_t Index = 0;   // the row's place from 0; -1 for the player's own entry below a top list
    std::string Name;
    int64_t Score = 0;
    bool IsPlayer = false;
    int64_t Place = 0;   // the place in the whole table counted from 1, as the server says; 0 unknown
};

class Leaderboard {
public:
    static constexpr int64_t MAX_SCORE = 2147483647;

    using EntriesCallback = std::function<void(std::vector<LeaderboardEntry>)>;

    // The hosted authentication's current user, or nullptr.
    static const OnlineUser* CurrentUser();

    // Keeps `score` when it beats the player's stored one. `onComplete` (may be empty) is
    // called once when the stored score is read, and again after a write that improved it;
    // once after a first score's document is added; never when not signed in or the read
    // fails.
    static void AddScore(int64_t score, std::function<void()> onComplete);
    // The top `amount` entries, plus the player's own (Index -1) when the player has a
    // document and is not among them.
    static void GetLeaderboard(EntriesCallback callback, int amount);
    // The social graph's "/me/friends".
    static void GetFriends(std::function<void(const GraphResponse&)> callback);
    // The entries of the player's friends (and the player's, with `includeSelf`), ordered.
    static void GetFriendsLeaderboard(bool includeSelf, EntriesCallback callback);
    // By score, highest first, equal scores in their incoming order; Index renumbered from 0.
    static std::vector<LeaderboardEntry> OrderEntries(std::vector<LeaderboardEntry> entries);
    // The documents whose "id" is the signed-in user's.
    static void GetUserScore(std::function<void(QueryResult)> done);

    // Submissions waiting behind the one under way (not counting it).
    static size_t WaitingScores();
    static bool SubmittingScore();
    // Forgets the submission under way and those waiting (another backend was installed:
    // the old one's answers will never come).
    static void AbandonSubmissions();
};

}  // namespace FirebaseIntegration

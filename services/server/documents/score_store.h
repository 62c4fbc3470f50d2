// The scores collection "runner/game_data/scores": one document per player, holding that
// player's best score, and the player's exact place among all scores.
//
// Places come from rank counts kept beside the documents in the same transactions: for each
// of eight levels L, the number of documents whose score shifted right by 4*L bits equals a
// bucket. The number of scores above s is the sum, at each level, of the up to 15 sibling
// buckets above s's bucket within its parent, so a place costs at most 8 * 15 index rows
// whatever the number of players, and a score change touches at most 16 count rows (an
// improvement usually 4 to 6: the levels above where old and new scores part cancel out).
#pragma once

#include "services_server/auth/authenticator.h"
#include "services_server/db/database.h"
#include "services_server/db/migrations.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace services::server {

inline constexpr std::string_view kScoresCollection = "runner/game_data/scores";

struct ScoreDocument {
    std::string documentId;  // chosen by the server when the document is made
    std::string userId;      // field "id"
    std::string socialId;    // field "facebook_id"
    int64_t score = 0;       // field "score", a whole number in [0, 2^31)
    std::string name;        // field "name"
    std::optional<int64_t> rank;  // the place counted from 1, when asked for
};

// The fields a write names; each may be missing in a merge.
struct ScoreFields {
    std::optional<std::string> id;
    std::optional<std::string> facebookId;
    std::optional<int64_t> score;
    std::optional<std::string> name;
};

// A write the rules refused: the answer's status (403 or 404) and message. Nothing changed.
struct Refusal {
    int status;
    std::string message;
};

struct WriteResult {
    std::optional<Refusal> refused;
    ScoreDocument document;  // as stored after the write
    bool created = false;
};

class ScoreStore {
public:
    // topListCacheMs > 0 keeps the best 100 in memory for that long (see TopListCache).
    explicit ScoreStore(db::Database& database, int64_t topListCacheMs = 0);
    ~ScoreStore();

    static db::MigrationSet Migrations();

    // Adds the caller's document, or, when the caller already has one, merges into it keeping
    // the higher score: two overlapping first submissions end in one document. The fields
    // must all be present and already valid; "id" and "facebook_id" must be the caller's.
    WriteResult Add(const Caller& caller, const ScoreFields& fields);
    // Merges fields into the document documentId, which must be the caller's. "id" may only
    // repeat the stored one, "facebook_id" only be the caller's, and the score may not go down.
    WriteResult Merge(const Caller& caller, const std::string& documentId, const ScoreFields& fields);

    // The document whose "id" is userId, with its place.
    std::optional<ScoreDocument> FindByUser(const std::string& userId);
    // The documents whose "facebook_id" is one of socialIds, best first, at most limit.
    std::vector<ScoreDocument> FindBySocialIds(const std::vector<std::string>& socialIds, int limit);
    // The best limit documents, best first (equal scores by document id), with their places.
    std::vector<ScoreDocument> Top(int limit);
    // 1 + the number of documents whose score is above score.
    int64_t PlaceOf(int64_t score);

    // Recomputes the rank counts from the documents (after a bulk load or a repair).
    static void RebuildCounts(db::Connection& connection);

private:
    std::vector<ScoreDocument> ReadTop(int limit);

    db::Database& _database;
    std::unique_ptr<class TopListCache> _top;
};

}  // namespace services::server

/*
 * Stores one score document per player and works out where a score stands among all of them. Add
 * and Merge begin with a plain read; only a write that would change something opens a transaction,
 * which reads the row again, updates it and moves the rank counts with it. The top-list cache is
 * told once that transaction is done. FindByUser and PlaceOf sum the counts, while ReadTop numbers
 * its rows itself. The counts stay right only while each score change goes through ApplyCounts in
 * the document's own transaction, or RebuildCounts follows.
 */
#include "services_server/documents/score_store.h"

#include "services_server/common/util.h"
#include "services_server/documents/top_list_cache.h"

#include <algorithm>
#include <map>

namespace services::server {

namespace {

constexpr int kLevels = 8;
constexpr int kBucketBits = 4;  // 8 levels of 4 bits cover scores below 2^32

// FromRow reads these columns by position, so the order here and there must change together.
const char* kColumns = "doc_id, user_id, social_id, score, name";

// A sixth column, when the query selects one, is taken as the place; otherwise rank stays empty.
ScoreDocument FromRow(const db::Row& row) {
    ScoreDocument d;
    d.documentId = row.Text(0);
    d.userId = row.Text(1);
    d.socialId = row.Text(2);
    d.score = row.Int(3);
    d.name = row.Text(4);
    if (row.values.size() > 5) d.rank = row.Int(5);
    return d;
}

// SQL for 1 + the number of documents above the score held by `score` (a column or "$1").
std::string PlaceExpression(const std::string& score) {
    // Each level counts the buckets after the score's own, up to the end of its group of 16. For
    // score 37, level 0 takes buckets 38 to 47, level 1 (bucket 2) takes 3 to 15, which are scores
    // 48 to 255, and level 2 (bucket 0) takes 1 to 15, scores 256 to 4095. The ranges meet without
    // overlapping, so no score is counted twice. This holds for scores from 0 to below 2^32.
    std::string sql = "(1";
    for (int level = 0; level < kLevels; ++level) {
        std::string shift = std::to_string(level * kBucketBits);
        std::string bucket = "(" + score + " >> " + shift + ")";
        // SUM over no rows is NULL, which would turn the whole sum into NULL; COALESCE makes it 0.
        sql += " + (SELECT COALESCE(SUM(n), 0) FROM score_counts WHERE level = " + std::to_string(level) +
               " AND bucket > " + bucket + " AND bucket < (((" + bucket + " >> 4) + 1) << 4))";
    }
    return sql + ")";
}

// Moves one document in the rank counts from `before` to `after` (either may be missing).
// Rows are changed in (level, bucket) order, so concurrent writers never wait on each other
// in a cycle.
void ApplyCounts(db::Connection& c, std::optional<int64_t> before, std::optional<int64_t> after) {
    // The map both sorts the rows by (level, bucket) and adds up opposite changes. Going from 37
    // to 40 gives -1 for bucket 37 and +1 for bucket 40 at level 0; at level 1 both scores fall in
    // bucket 2 and cancel to 0, as they do at the levels above, so two rows are written.
    std::map<std::pair<int, int64_t>, int64_t> deltas;
    for (int level = 0; level < kLevels; ++level) {
        if (before) deltas[{level, *before >> (level * kBucketBits)}] -= 1;
        if (after) deltas[{level, *after >> (level * kBucketBits)}] += 1;
    }
    std::string sql = "INSERT INTO score_counts (level, bucket, n) VALUES ";
    std::vector<db::Value> params;
    for (const auto& [key, delta] : deltas) {
        if (delta == 0) continue;
        // Each row adds three parameters, so the current size gives the next placeholder numbers,
        // and a size of zero marks the first row, which takes no comma.
        size_t base = params.size();
        sql += (base ? ", " : "") + std::string("($") + std::to_string(base + 1) + ", $" + std::to_string(base + 2) +
               ", $" + std::to_string(base + 3) + ")";
        params.emplace_back(static_cast<int64_t>(key.first));
        params.emplace_back(key.second);
        params.emplace_back(delta);
    }
    // Equal scores, or none at all, leave no rows, and a VALUES list with nothing in it is not
    // valid SQL.
    if (params.empty()) return;
    // The delta is added to the stored count inside the statement, so no count is read first and
    // written back stale. A bucket that falls to 0 keeps its row, which adds nothing to a place.
    sql += " ON CONFLICT (level, bucket) DO UPDATE SET n = score_counts.n + excluded.n";
    c.Exec(sql, params);
}

// Locks the row on PostgreSQL until the transaction ends, so the score read stays the stored one
// until the update. The other dialect gets no suffix.
std::string ForUpdate(const db::Connection& c) { return c.dialect() == db::Dialect::Postgres ? " FOR UPDATE" : ""; }

// Why a merge into document d may not be made, or nothing.
std::optional<Refusal> MergeRefusal(const Caller& caller, const ScoreDocument& d, const ScoreFields& fields) {
    // Ownership is checked first, so a stranger gets this answer whatever fields were sent. Fields
    // left out are not checked, and a score equal to the stored one is allowed.
    if (d.userId != caller.userId) return Refusal{403, "the document belongs to another player"};
    if (fields.id && *fields.id != d.userId) return Refusal{403, "\"id\" cannot change"};
    if (fields.facebookId && *fields.facebookId != caller.socialId)
        return Refusal{403, "\"facebook_id\" must be the caller's social id"};
    if (fields.score && *fields.score < d.score) return Refusal{403, "the stored score may not go down"};
    return std::nullopt;
}

// The id is not compared, because MergeRefusal, which runs before this, has already required it to
// equal the stored one.
bool MergeChanges(const ScoreDocument& d, const ScoreFields& fields) {
    return (fields.score && *fields.score != d.score) || (fields.facebookId && *fields.facebookId != d.socialId) ||
           (fields.name && *fields.name != d.name);
}

}  // namespace

ScoreStore::ScoreStore(db::Database& database, int64_t topListCacheMs)
    : _database(database), _top(std::make_unique<TopListCache>(topListCacheMs)) {}

// Defined here because the header only declares TopListCache, and unique_ptr needs the complete
// type to delete it.
ScoreStore::~ScoreStore() = default;

db::MigrationSet ScoreStore::Migrations() {
    // The UNIQUE on user_id is what holds a player to one document; Add relies on its error when
    // two first submissions race. The index on (score DESC, doc_id) matches the order ReadTop asks
    // for, and the CHECK repeats the limit of kScoreLimit, so the two must change together.
    const char* common =
        "CREATE TABLE score_documents ("
        " doc_id TEXT PRIMARY KEY,"
        " user_id TEXT NOT NULL UNIQUE,"
        " social_id TEXT NOT NULL,"
        " score BIGINT NOT NULL CHECK (score >= 0 AND score < 2147483648),"
        " name TEXT NOT NULL,"
        " created_ms BIGINT NOT NULL,"
        " updated_ms BIGINT NOT NULL);"
        "CREATE INDEX score_documents_by_score ON score_documents (score DESC, doc_id);"
        "CREATE INDEX score_documents_by_social ON score_documents (social_id);"
        "CREATE TABLE score_counts ("
        " level SMALLINT NOT NULL, bucket BIGINT NOT NULL, n BIGINT NOT NULL,"
        " PRIMARY KEY (level, bucket));";
    // Count rows change in place all the time: room on their pages keeps PostgreSQL's
    // updates on the same page (and the index untouched).
    std::string postgres = std::string(common) + "ALTER TABLE score_counts SET (fillfactor = 50);";
    return {"documents", {{1, "score documents and rank counts", common, postgres}}};
}

WriteResult ScoreStore::Add(const Caller& caller, const ScoreFields& fields) {
    WriteResult result;
    // A missing optional is unequal to any string, so an absent id is refused here as well. Score
    // and name have no such test and are dereferenced below, so they must be present.
    if (fields.id != caller.userId) {
        result.refused = Refusal{403, "\"id\" must be the caller's user id"};
        return result;
    }
    if (fields.facebookId != caller.socialId) {
        result.refused = Refusal{403, "\"facebook_id\" must be the caller's social id"};
        return result;
    }
    auto lease = _database.Acquire();
    db::Connection& c = *lease;
    static const std::string byUser = std::string("SELECT ") + kColumns + " FROM score_documents WHERE user_id = $1";
    // A player who has a document that this add would not change needs no write at all.
    if (auto seen = c.Exec(byUser, {caller.userId}); !seen.rows.empty()) {
        ScoreDocument d = FromRow(seen.rows[0]);
        // A lower score counts as no change, since the higher one is kept anyway: with 500 stored,
        // sending 300 with the same name and social id returns the stored document.
        if (*fields.score <= d.score && caller.socialId == d.socialId && *fields.name == d.name) {
            result.document = std::move(d);
            return result;
        }
    }
    // A first document racing another server's first document for the same player loses on
    // the unique user id and is run again, then finding that document and merging into it.
    for (int attempt = 0;; ++attempt) {
        try {
            db::InTransaction(c, db::TxMode::Write, [&](db::Connection& c) {
                // The row is read again under the lock, as it may have changed since the plain
                // read. When there is no row there is nothing to lock, which leaves the race to
                // the unique user id.
                auto found = c.Exec(byUser + ForUpdate(c), {caller.userId});
                int64_t now = NowMs();
                if (found.rows.empty()) {
                    ScoreDocument d{RandomId(20), caller.userId, caller.socialId, *fields.score, *fields.name, {}};
                    // $6 is used twice, so a new document starts with equal creation and update
                    // times.
                    c.Exec("INSERT INTO score_documents (doc_id, user_id, social_id, score, name, created_ms, updated_ms)"
                           " VALUES ($1, $2, $3, $4, $5, $6, $6)",
                           {d.documentId, d.userId, d.socialId, d.score, d.name, now});
                    ApplyCounts(c, std::nullopt, d.score);
                    result.document = std::move(d);
                    result.created = true;
                    return;
                }
                ScoreDocument d = FromRow(found.rows[0]);
                int64_t before = d.score;
                // With 500 stored and 300 sent, the score stays 500, but the name and social id
                // below are still replaced.
                d.score = std::max(d.score, *fields.score);
                d.socialId = caller.socialId;
                d.name = *fields.name;
                c.Exec("UPDATE score_documents SET social_id = $2, score = $3, name = $4, updated_ms = $5 WHERE doc_id = $1",
                       {d.documentId, d.socialId, d.score, d.name, now});
                if (d.score != before) ApplyCounts(c, before, d.score);
                result.document = std::move(d);
                result.created = false;
            });
            // This must follow the transaction: a reader that came after an earlier call could
            // take the new generation, read the old rows and keep them as current.
            _top->Changed(result.document.documentId, result.document.score);
            return result;
        } catch (const db::Error& e) {
            // Only constraint errors are retried, after runs 0, 1 and 2; a fourth failure, or
            // another kind of error, goes to the caller.
            if (e.kind != db::Error::Kind::Constraint || attempt >= 3) throw;
        }
    }
}

WriteResult ScoreStore::Merge(const Caller& caller, const std::string& documentId, const ScoreFields& fields) {
    static const std::string select = std::string("SELECT ") + kColumns + " FROM score_documents WHERE doc_id = $1";
    WriteResult result;
    auto lease = _database.Acquire();
    // A plain read settles refusals and merges that change nothing, without the write lock:
    // a document's owner and "id" never change and its score only rises, so what this read
    // refuses stays refused.
    auto seen = lease->Exec(select, {documentId});
    if (seen.rows.empty()) {
        result.refused = Refusal{404, "no such document"};
        return result;
    }
    result.document = FromRow(seen.rows[0]);
    result.refused = MergeRefusal(caller, result.document, fields);
    if (result.refused || !MergeChanges(result.document, fields)) return result;

    // The checks run again on the locked row. If 500 was stored at the first read and 600 is sent,
    // but another write has raised it to 700 meanwhile, the merge is now refused.
    db::InTransaction(*lease, db::TxMode::Write, [&](db::Connection& c) {
        // Clears what the plain read left, so a refusal in here does not carry the earlier
        // document.
        result = WriteResult{};
        auto found = c.Exec(select + ForUpdate(c), {documentId});
        if (found.rows.empty()) {
            result.refused = Refusal{404, "no such document"};
            return;
        }
        ScoreDocument d = FromRow(found.rows[0]);
        result.refused = MergeRefusal(caller, d, fields);
        if (result.refused) return;
        int64_t before = d.score;
        // No maximum is needed as in Add, because MergeRefusal has already turned away a lower
        // score.
        if (fields.score) d.score = *fields.score;
        if (fields.facebookId) d.socialId = *fields.facebookId;
        if (fields.name) d.name = *fields.name;
        c.Exec("UPDATE score_documents SET social_id = $2, score = $3, name = $4, updated_ms = $5 WHERE doc_id = $1",
               {d.documentId, d.socialId, d.score, d.name, NowMs()});
        if (d.score != before) ApplyCounts(c, before, d.score);
        result.document = std::move(d);
    });
    // A refusal inside the transaction wrote nothing, so the kept list still stands.
    if (!result.refused) _top->Changed(result.document.documentId, result.document.score);
    return result;
}

// The place is selected as the sixth column, where FromRow looks for it, so document and counts
// are read by one statement.
std::optional<ScoreDocument> ScoreStore::FindByUser(const std::string& userId) {
    auto lease = _database.Acquire();
    static const std::string sql = std::string("SELECT ") + kColumns + ", " + PlaceExpression("d.score") +
                                   " FROM score_documents d WHERE d.user_id = $1";
    auto found = lease->Exec(sql, {userId});
    if (found.rows.empty()) return std::nullopt;
    return FromRow(found.rows[0]);
}

// The documents come back without a place, as only the five columns are selected. An empty list of
// ids becomes [] and matches nothing, and an id given twice does not repeat its document. The ids
// must be valid UTF-8, or dump throws.
std::vector<ScoreDocument> ScoreStore::FindBySocialIds(const std::vector<std::string>& socialIds, int limit) {
    auto lease = _database.Acquire();
    db::Connection& c = *lease;
    // The ids travel as one JSON array value, so the statement is the same for any count.
    std::string ids = nlohmann::json(socialIds).dump();
    std::string members = c.dialect() == db::Dialect::Postgres ? "SELECT json_array_elements_text($1::json)"
                                                               : "SELECT value FROM json_each($1)";
    auto found = c.Exec(std::string("SELECT ") + kColumns + " FROM score_documents WHERE social_id IN (" + members +
                            ") ORDER BY score DESC, doc_id LIMIT $2",
                        {ids, static_cast<int64_t>(limit)});
    std::vector<ScoreDocument> out;
    for (const auto& row : found.rows) out.push_back(FromRow(row));
    return out;
}

// On a miss the full 100 are read whatever the limit, so one kept list serves shorter requests
// too; with the cache on, an answer never exceeds 100.
std::vector<ScoreDocument> ScoreStore::Top(int limit) {
    if (!_top->Enabled()) return ReadTop(limit);
    uint64_t generation = 0;
    auto list = _top->Get(&generation);
    if (!list) {
        list = std::make_shared<const TopListCache::List>(ReadTop(static_cast<int>(TopListCache::kSize)));
        // Store may decline the list if a change came in during the read; this caller still
        // answers with what it read.
        _top->Store(list, generation);
    }
    return {list->begin(), list->begin() + std::min<ptrdiff_t>(limit, static_cast<ptrdiff_t>(list->size()))};
}

std::vector<ScoreDocument> ScoreStore::ReadTop(int limit) {
    auto lease = _database.Acquire();
    static const std::string sql =
        std::string("SELECT ") + kColumns + " FROM score_documents ORDER BY score DESC, doc_id LIMIT $1";
    auto found = lease->Exec(sql, {static_cast<int64_t>(limit)});
    std::vector<ScoreDocument> out;
    // Scores 900, 700, 700, 500 get places 1, 2, 2, 4.
    for (const auto& row : found.rows) {
        ScoreDocument d = FromRow(row);
        // The list starts at the top, so a place is one past the documents above it: the
        // first of a run of equal scores sets the place of the whole run.
        d.rank = !out.empty() && out.back().score == d.score ? *out.back().rank : static_cast<int64_t>(out.size()) + 1;
        out.push_back(std::move(d));
    }
    return out;
}

// The score need not belong to a document: with 900, 700 and 700 stored, both 700 and 800 give 2.
// The CAST gives the parameter a type, which the shifts need.
int64_t ScoreStore::PlaceOf(int64_t score) {
    auto lease = _database.Acquire();
    static const std::string sql = "SELECT " + PlaceExpression("CAST($1 AS BIGINT)");
    auto found = lease->Exec(sql, {score});
    return found.rows.empty() ? 1 : found.rows[0].Int(0);
}

// No transaction is opened here, so the caller's decides whether others can see the counts half
// built. Buckets without documents get no row; ApplyCounts inserts them when needed.
void ScoreStore::RebuildCounts(db::Connection& c) {
    c.Exec("DELETE FROM score_counts");
    for (int level = 0; level < kLevels; ++level) {
        std::string shift = std::to_string(level * kBucketBits);
        c.Exec("INSERT INTO score_counts (level, bucket, n) SELECT " + std::to_string(level) + ", score >> " + shift +
               ", COUNT(*) FROM score_documents GROUP BY score >> " + shift);
    }
}

}  // namespace services::server

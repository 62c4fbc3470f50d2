/*
 * Stores reported game events once each and counts them per day for a dashboard. Store classifies
 * each event as it arrives and writes the resulting metric name beside the raw event; Read then
 * only groups by those stored names. A change to ClassifyEvent therefore affects events stored
 * from then on, while older rows keep the metric they were given. Days are whole days since the
 * Unix epoch, in UTC, in both directions.
 */
#include "services_server/analytics/event_store.h"

#include <algorithm>
#include <cctype>

namespace services::server {

namespace {

constexpr int64_t kDayMs = 86'400'000;

// "Level Start", "level_start" and "LevelStart" all become "levelstart". Colons are kept, which
// the rating ids rely on. The unsigned char matters because tolower is undefined for negative
// values.
std::string Folded(std::string_view text) {
    std::string out;
    for (unsigned char c : text)
        if (c != ' ' && c != '_' && c != '-') out.push_back(static_cast<char>(std::tolower(c)));
    return out;
}

// The first key that holds a string wins; a key with a number or another type is passed over. Key
// names are matched exactly, only the value is folded.
std::string FoldedParam(const nlohmann::json& params, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        auto v = params.find(key);
        if (v != params.end() && v->is_string()) return Folded(v->get_ref<const std::string&>());
    }
    return "";
}

// These names are stored in the metric column and compared again in Read, so the two must change
// together. None gives a null pointer, which Store writes as NULL.
const char* MetricName(Metric m) {
    switch (m) {
        case Metric::RunStarted: return "run_started";
        case Metric::RunFailed: return "run_failed";
        case Metric::Continue: return "continue";
        case Metric::RewardedShown: return "rewarded_shown";
        case Metric::Rating1: return "rating_1";
        case Metric::Rating2: return "rating_2";
        case Metric::Rating3: return "rating_3";
        case Metric::Rating4: return "rating_4";
        case Metric::Rating5: return "rating_5";
        case Metric::None: break;
    }
    return nullptr;
}

}  // namespace

Metric ClassifyEvent(const Event& e) {
    std::string name = Folded(e.name);
    if (e.service == "social") {
        if (name == "levelstart") return Metric::RunStarted;
        if (name == "levelfail") return Metric::RunFailed;
    } else if (e.service == "attribution") {
        if (name == "runcontinued") return Metric::Continue;
    } else if (e.service == "analytics") {
        if (name == "ad" && FoldedParam(e.params, {"action"}) == "show" &&
            FoldedParam(e.params, {"adType", "ad_type", "type"}).starts_with("rewarded"))
            return Metric::RewardedShown;
        // A design event carries its id as a parameter; a bare id as the name counts too.
        std::string design = name == "design" ? FoldedParam(e.params, {"eventId", "event_id", "id"}) : name;
        if (design.size() == std::string("rateus:ingame:").size() + 1 && design.starts_with("rateus:ingame:")) {
            char stars = design.back();
            // The rating enumerators must stay consecutive and in order: '4' is three past '1', so
            // it gives Rating1 + 3, which is Rating4. A '0' or '6' falls through to None.
            if (stars >= '1' && stars <= '5') return static_cast<Metric>(static_cast<int>(Metric::Rating1) + (stars - '1'));
        }
    }
    return Metric::None;
}

db::MigrationSet EventStore::Migrations() {
    // The primary key on event_id is what the ON CONFLICT clause in Store depends on. The metric
    // may be NULL, for events that are kept but not plotted.
    const char* common =
        "CREATE TABLE analytics_events ("
        " event_id TEXT PRIMARY KEY,"
        " service TEXT NOT NULL,"
        " name TEXT NOT NULL,"
        " params TEXT NOT NULL,"
        " moment_ms BIGINT NOT NULL,"
        " received_ms BIGINT NOT NULL,"
        " day BIGINT NOT NULL,"
        " metric TEXT,"
        " user_id TEXT);"
        "CREATE INDEX analytics_events_by_day ON analytics_events (day, metric);";
    return {"analytics", {{1, "analytics events", common, common}}};
}

EventStore::Stored EventStore::Store(const std::vector<Event>& events, const std::optional<std::string>& userId,
                                     int64_t receivedMs) {
    Stored stored;
    auto lease = _database.Acquire();
    db::InTransaction(*lease, db::TxMode::Write, [&](db::Connection& c) {
        // Cleared inside the body, so the counts stay right if the transaction body is run more
        // than once.
        stored = Stored{};
        for (const Event& e : events) {
            // Plotted by the day it happened, but never later than it arrived: a game whose
            // clock runs ahead cannot fill days still to come.
            int64_t day = std::min(e.momentMs, receivedMs) / kDayMs;
            const char* metric = MetricName(ClassifyEvent(e));
            db::Result r = c.Exec(
                "INSERT INTO analytics_events (event_id, service, name, params, moment_ms, received_ms, day, metric, user_id)"
                " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) ON CONFLICT (event_id) DO NOTHING",
                {e.id, e.service, e.name, e.params.dump(), e.momentMs, receivedMs, day,
                 metric ? db::Value(std::string(metric)) : db::Value(nullptr),
                 userId ? db::Value(*userId) : db::Value(nullptr)});
            // A conflicting id inserts no row, so zero affected rows means a duplicate, whether
            // from an earlier batch or this one.
            if (r.affected > 0) ++stored.accepted;
            else ++stored.duplicates;
        }
    });
    return stored;
}

Dashboard EventStore::Read(int days, int64_t nowMs) {
    Dashboard board;
    // Today counts as one of the days: for day 19675 and days = 7 the range is 19669 to 19675.
    int64_t today = nowMs / kDayMs, first = today - days + 1;
    for (int64_t d = first; d <= today; ++d) board.days.push_back(DayCounts{d, 0, 0, 0, 0});
    auto lease = _database.Acquire();
    db::Result counts = lease->Exec(
        "SELECT day, metric, COUNT(*) FROM analytics_events WHERE day >= $1 AND day <= $2 AND metric IS NOT NULL"
        " GROUP BY day, metric",
        {first, today});
    for (const db::Row& row : counts.rows) {
        int64_t day = row.Int(0);
        std::string metric = row.Text(1);
        int64_t n = row.Int(2);
        // The query uses the same bounds as the filled list, so day - first is a valid index: day
        // 19670 with first 19669 is entry 1.
        DayCounts& d = board.days[static_cast<size_t>(day - first)];
        if (metric == "run_started") d.runsStarted += n;
        else if (metric == "run_failed") d.runsFailed += n;
        else if (metric == "continue") d.continues += n;
        else if (metric == "rewarded_shown") d.rewardedShown += n;
        else if (metric.starts_with("rating_") && metric.size() == 8 && metric[7] >= '1' && metric[7] <= '5')
            board.stars[static_cast<size_t>(metric[7] - '1')] += n;
    }
    // Counted separately because the grouped query leaves out events without a metric.
    db::Result total =
        lease->Exec("SELECT COUNT(*) FROM analytics_events WHERE day >= $1 AND day <= $2", {first, today});
    board.events = total.rows.empty() ? 0 : total.rows[0].Int(0);
    return board;
}

}  // namespace services::server

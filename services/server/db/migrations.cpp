/*
 * Brings the database's tables up to the versions built into the server, on one leased connection.
 * Migrate wraps the run in an advisory lock on PostgreSQL and runs without it on SQLite.
 * MigrateLocked compares each component's highest recorded version with its last step and runs the
 * newer ones, committing each together with its schema_migrations row.
 */
#include "services_server/db/migrations.h"

#include <chrono>

namespace services::server::db {

namespace {

// Any fixed number: the advisory lock that makes concurrent starts take turns.
constexpr int64_t kMigrationLock = 0x746f7669;

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void MigrateLocked(Connection& c, const std::vector<MigrationSet>& sets) {
    c.ExecScript(
        "CREATE TABLE IF NOT EXISTS schema_migrations ("
        " component TEXT NOT NULL, version INTEGER NOT NULL, description TEXT NOT NULL,"
        " applied_ms BIGINT NOT NULL, PRIMARY KEY (component, version))");
    for (const MigrationSet& set : sets) {
        Result newest = c.Exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations WHERE component = $1",
                               {set.component});
        int64_t have = newest.rows.empty() ? 0 : newest.rows[0].Int(0);
        // The last step stands for the newest version, so steps must be listed in ascending order.
        // With have = 2 and steps 1 to 4, versions 3 and 4 run.
        int64_t know = set.steps.empty() ? 0 : set.steps.back().version;
        if (have > know)
            throw Error(Error::Kind::Other, "the database's " + set.component + " schema is at version " +
                                                std::to_string(have) + ", newer than this server's " +
                                                std::to_string(know) + ": run a newer server");
        for (const Migration& step : set.steps) {
            if (step.version <= have) continue;
            // The step and its record commit or roll back together, so a step that fails leaves no
            // row and is tried again at the next start.
            Transaction tx(c, TxMode::Write);
            c.ExecScript(c.dialect() == Dialect::Sqlite ? step.sqlite : step.postgres);
            c.Exec("INSERT INTO schema_migrations (component, version, description, applied_ms) VALUES ($1, $2, $3, $4)",
                   {set.component, static_cast<int64_t>(step.version), step.description, NowMs()});
            tx.Commit();
        }
    }
}

}  // namespace

void Migrate(Database& database, const std::vector<MigrationSet>& sets) {
    auto lease = database.Acquire();
    Connection& c = *lease;
    if (c.dialect() == Dialect::Postgres) {
        // The lock belongs to the session, not to a transaction, so it outlasts the commits in
        // MigrateLocked and has to be released before the connection returns to the pool.
        c.Exec("SELECT pg_advisory_lock($1)", {kMigrationLock});
        try {
            MigrateLocked(c, sets);
        } catch (...) {
            // A failing unlock is swallowed so that the migration's own error is the one rethrown.
            try {
                c.Exec("SELECT pg_advisory_unlock($1)", {kMigrationLock});
            } catch (...) {
            }
            throw;
        }
        c.Exec("SELECT pg_advisory_unlock($1)", {kMigrationLock});
    } else {
        MigrateLocked(c, sets);
    }
}

}  // namespace services::server::db

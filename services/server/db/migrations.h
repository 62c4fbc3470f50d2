// Schema versions. Each concern of the server (documents, analytics, accounts, ...) owns a
// list of numbered steps, one SQL text per backend; at start every step a database has not
// had yet is applied in order, each in its own transaction, and recorded in
// schema_migrations (component, version). Steps are never edited once released: a change is
// a new step.
#pragma once

#include "services_server/db/database.h"

#include <string>
#include <vector>

namespace services::server::db {

struct Migration {
    int version;  // 1, 2, 3, ... in order
    std::string description;
    std::string sqlite;
    std::string postgres;
};

struct MigrationSet {
    std::string component;
    std::vector<Migration> steps;
};

// Brings every component to its newest step; several servers starting at once on one
// PostgreSQL apply each step once. Throws Error when a step fails, or when the database
// holds a step of a component newer than this server knows (an older server must not write
// to a newer schema).
void Migrate(Database& database, const std::vector<MigrationSet>& sets);

}  // namespace services::server::db

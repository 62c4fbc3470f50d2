// The two backends of Database; only Open() makes them.
#pragma once

#include "services_server/db/database.h"

namespace services::server::db {

std::unique_ptr<Database> MakeSqliteDatabase(std::string path, unsigned poolSize);
std::unique_ptr<Database> MakePostgresDatabase(std::string conninfo, unsigned poolSize);

}  // namespace services::server::db

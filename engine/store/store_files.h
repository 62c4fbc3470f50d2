// What the player store's files say before SQLite opens them.
//
// SQLite is silent in two places where a store loses data: it takes a file too short for its
// header for an empty database and starts a new one over it, and it drops a write-ahead log
// it cannot use (missing, cut short, damaged) together with the committed writes in it. Both
// are read from the files here, without changing them.
//
// What can be told: a log whose header or frames fail SQLite's own checksums; and, when the
// log's shared-memory index survived (as it does when a game is killed), a log that is gone
// or holds fewer frames than had been committed and not yet copied into the store file. What
// cannot: a log deleted together with its index, or swapped for an older healthy log.
#pragma once

#include <string>
#include <vector>

namespace engine {

struct StoreFileReport {
    std::string refusal;                // set: the store must not be opened, for this reason
    std::vector<std::string> warnings;  // writes already lost, to be logged
};

// `path` is the store file; its log is path + "-wal", the index path + "-shm".
StoreFileReport InspectStoreFiles(const std::string& path);

}  // namespace engine

// The analytics intake's store: every event the game reports (analytics, social app events,
// attribution), kept once by its event id, with the operator page's counts per day.
#pragma once

#include "services_server/db/database.h"
#include "services_server/db/migrations.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace services::server {

struct Event {
    std::string id;       // chosen by the game, unique per event: a retried batch is stored once
    std::string service;  // "analytics", "social" or "attribution"
    std::string name;
    nlohmann::json params = nlohmann::json::object();
    int64_t momentMs = 0;  // when it happened, ms since the Unix epoch (the game's clock)
};

// What the operator page plots, read from the events at intake (see ClassifyEvent).
enum class Metric { None, RunStarted, RunFailed, Continue, RewardedShown, Rating1, Rating2, Rating3, Rating4, Rating5 };

// The metric an event counts for, or None:
//   social "LevelStart" / "LevelFail": runs started / failed;
//   attribution "RunContinued": continues;
//   analytics "ad" with params "action" "show" and "adType" "rewardedVideo": rewarded videos shown;
//   analytics "design" with param "eventId" "rateUs:ingame:N" (N = 1 to 5): ratings of N stars.
// Names and those values are compared ignoring case, spaces, '_' and '-' ("run continued"
// counts too).
Metric ClassifyEvent(const Event& event);

struct DayCounts {
    int64_t day = 0;  // days since the Unix epoch (UTC)
    int64_t runsStarted = 0, runsFailed = 0, continues = 0, rewardedShown = 0;
};

struct Dashboard {
    std::vector<DayCounts> days;           // the last `days` days, oldest first, zeros included
    std::array<int64_t, 5> stars{};        // ratings of 1 to 5 stars over the same days
    int64_t events = 0;                    // every event stored for those days
};

class EventStore {
public:
    explicit EventStore(db::Database& database) : _database(database) {}
    static db::MigrationSet Migrations();

    struct Stored {
        int accepted = 0;    // new events
        int duplicates = 0;  // ids stored before: ignored
    };
    // Stores a batch in one transaction: all of it or, on failure, none.
    Stored Store(const std::vector<Event>& events, const std::optional<std::string>& userId, int64_t receivedMs);

    Dashboard Read(int days, int64_t nowMs);

private:
    db::Database& _database;
};

}  // namespace services::server

// The best 100 documents, kept in memory between reads: the top list is four requests in
// five, and the same list for everyone.
//
// A change made through this process that can alter the list (its document is in the list,
// or it now scores at or above the list's last entry, or the table has fewer than 100
// documents) drops the list at once, so on one server the list is always current. Changes
// made through other servers sharing the database reach it when the kept list expires, after
// the time to live. A read that started before a drop never stores its older list.
#pragma once

#include "services_server/documents/score_store.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace services::server {

class TopListCache {
public:
    using List = std::vector<ScoreDocument>;
    static constexpr size_t kSize = 100;

    explicit TopListCache(int64_t timeToLiveMs) : _ttl(std::chrono::milliseconds(timeToLiveMs)) {}
    bool Enabled() const { return _ttl.count() > 0; }

    // The kept list while it is fresh, else null; generation is what Store wants back.
    std::shared_ptr<const List> Get(uint64_t* generation);
    // Keeps list, read from the database after Get gave generation, unless dropped since.
    void Store(std::shared_ptr<const List> list, uint64_t generation);
    // A committed change: the document now has this score (and perhaps another name).
    void Changed(const std::string& documentId, int64_t score);

private:
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds _ttl;
    std::mutex _mutex;
    std::shared_ptr<const List> _list;
    Clock::time_point _storedAt;
    uint64_t _generation = 0;
};

}  // namespace services::server

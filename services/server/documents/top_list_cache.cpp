/*
 * Keeps one shared top list under a mutex, with a generation number that ties each Store to the
 * Get before its database read.
 */
#include "services_server/documents/top_list_cache.h"

namespace services::server {

std::shared_ptr<const TopListCache::List> TopListCache::Get(uint64_t* generation) {
    std::lock_guard lock(_mutex);
    *generation = _generation;
    if (_list && Clock::now() - _storedAt < _ttl) return _list;
    return nullptr;
}

void TopListCache::Store(std::shared_ptr<const List> list, uint64_t generation) {
    std::lock_guard lock(_mutex);
    if (generation != _generation) return;
    _list = std::move(list);
    _storedAt = Clock::now();
}

void TopListCache::Changed(const std::string& documentId, int64_t score) {
    std::lock_guard lock(_mutex);
    if (_list && _list->size() >= kSize) {
        const ScoreDocument& last = _list->back();
        // Ties sort by document id: if the last entry is 500 with id "m", a 500 with id "p" stays
        // below it.
        bool below = score < last.score || (score == last.score && documentId > last.documentId);
        bool listed = false;
        for (const ScoreDocument& d : *_list) listed = listed || d.documentId == documentId;
        if (below && !listed) return;  // the list stays exactly as it is
    }
    _list = nullptr;
    // Raised even when no list is kept, so a read already under way cannot store its result.
    ++_generation;
}

}  // namespace services::server

// Which changes drop the kept top list, and that a read racing a change never stores an
// older list.
#include "services_server/documents/top_list_cache.h"

#include <gtest/gtest.h>

namespace services::server {
namespace {

// Scores fall from 1000 to 901 as ids rise from doc100 to doc199, so the list is already in rank
// order, and its 100 entries make it full.
std::shared_ptr<const TopListCache::List> FullList() {
    auto list = std::make_shared<TopListCache::List>();
    for (int i = 0; i < 100; ++i) list->push_back({"doc" + std::to_string(100 + i), "u", "s", 1000 - i, "n", {}});
    return list;  // the last entry is doc199 with 901
}

TEST(TopListCacheTest, OnlyChangesThatCanAlterTheListDropIt) {
    struct Case {
        const char* what;
        std::string doc;
        int64_t score;
        bool drops;
    };
    // Equal scores rank by id: at 901, "doc000" sorts before doc199 and would push it out, while
    // "zzz" sorts after it and stays off. doc150 is listed with 950, so even a fall to 5 makes the
    // kept list wrong.
    const Case cases[] = {
        {"a score below the last entry", "other", 900, false},
        {"the last entry's score, sorting after it", "zzz", 901, false},
        {"the last entry's score, sorting before it", "doc000", 901, true},
        {"a score above the last entry", "other", 902, true},
        {"a listed document, any score", "doc150", 5, true},
    };
    for (const Case& c : cases) {
        // A new cache for each case, since a drop in one would leave the next without a list.
        TopListCache cache(60000);
        uint64_t generation = 0;
        // The miss also fills in the generation that Store needs.
        EXPECT_FALSE(cache.Get(&generation));
        cache.Store(FullList(), generation);
        // Without this check, a list that was never stored would pass for a dropped one.
        ASSERT_TRUE(cache.Get(&generation));
        cache.Changed(c.doc, c.score);
        EXPECT_EQ(cache.Get(&generation) == nullptr, c.drops) << c.what;
    }
    TopListCache small(60000);
    uint64_t generation = 0;
    small.Get(&generation);
    small.Store(std::make_shared<TopListCache::List>(TopListCache::List(3)), generation);
    small.Changed("anyone", 0);
    EXPECT_FALSE(small.Get(&generation)) << "under 100 documents every new one enters the list";
}

TEST(TopListCacheTest, AReadThatStartedBeforeAChangeDoesNotStoreItsList) {
    TopListCache cache(60000);
    uint64_t before = 0;
    cache.Get(&before);
    // Must count as a change even though nothing is kept yet and 50 is far below 901: the list
    // being read may predate it.
    cache.Changed("doc1", 50);  // committed while that read was at the database
    cache.Store(FullList(), before);
    uint64_t now = 0;
    EXPECT_FALSE(cache.Get(&now));
    // The generation from the latest miss is accepted, so a refused store doesn't block later
    // ones.
    cache.Store(FullList(), now);
    EXPECT_TRUE(cache.Get(&now));
    EXPECT_FALSE(TopListCache(0).Enabled());
}

}  // namespace
}  // namespace services::server

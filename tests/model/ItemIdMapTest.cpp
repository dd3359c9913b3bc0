#include "model/ItemIdMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

namespace {

// Stand-ins for items: the map files and compares pointers, it never follows them.
TAbstractItem *Fake(int n) {
    return reinterpret_cast<TAbstractItem *>(static_cast<uintptr_t>(n) * 16);
}

} // namespace

// Inserts and erases (of ids filed, not filed, filed with another item) against an ordered map: every id
// is found exactly while it is filed, also after the entries behind an erased one moved back. Few
// distinct ids make long probe runs that wrap around the table's end.
TEST(ItemIdMap, FindsEveryIdFiledAfterAnyInsertsAndErases) {
    for (const int distinct : {5, 40, 3000}) {
        SCOPED_TRACE("ids 1.." + std::to_string(distinct));
        TItemIdMap map;
        std::map<int32_t, TAbstractItem *> model;
        std::mt19937 random(static_cast<unsigned>(distinct));
        std::uniform_int_distribution<int32_t> id(1, distinct);
        for (int step = 0; step < 20000; ++step) {
            const int32_t k = id(random);
            TAbstractItem *item = Fake(step + 1);
            switch (random() % 3) {
            case 0:
                EXPECT_EQ(map.Insert(k, item), model.emplace(k, item).second);
                break;
            case 1:
                // The entry goes only when filed with that item.
                if (const auto it = model.find(k); it != model.end() && random() % 2 == 0) {
                    map.Erase(k, it->second);
                    model.erase(it);
                } else {
                    map.Erase(k, item);
                }
                break;
            default:
                if (random() % 50 == 0) {
                    map.Clear();
                    model.clear();
                }
                break;
            }
            ASSERT_EQ(map.Size(), model.size());
            if (step % 97 == 0 || distinct < 100)
                for (int32_t q = 1; q <= distinct; ++q) {
                    const auto it = model.find(q);
                    ASSERT_EQ(map.Find(q), it == model.end() ? nullptr : it->second) << "id " << q;
                }
        }
    }
}

TEST(ItemIdMap, ReserveKeepsEntriesAndNegativeIdsAreIdsLikeAny) {
    TItemIdMap map;
    EXPECT_EQ(map.Find(7), nullptr);
    EXPECT_TRUE(map.Insert(7, Fake(1)));
    EXPECT_TRUE(map.Insert(-7, Fake(2)));
    EXPECT_TRUE(map.Insert(0, Fake(3)));
    EXPECT_FALSE(map.Insert(7, Fake(4)));
    map.Reserve(100000);
    EXPECT_EQ(map.Find(7), Fake(1));
    EXPECT_EQ(map.Find(-7), Fake(2));
    EXPECT_EQ(map.Find(0), Fake(3));
    EXPECT_EQ(map.Size(), 3u);
    const TItemIdMap copy = map;
    map.Erase(7, Fake(1));
    EXPECT_EQ(map.Find(7), nullptr);
    EXPECT_EQ(copy.Find(7), Fake(1));
}

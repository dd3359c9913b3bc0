/*
 * Tests the point pool: id assignment when adding points, lookups that sort the pool lazily,
 * reading and writing the PNTSTRCT table, bounds, appending, renumbering, deleting, and the
 * snapping and collecting searches. TOwners creates items that each have one point list, so a test
 * can give a point owners with chosen type codes and active flags. PointTable builds table bytes,
 * and Ids reads the ids back in pool index order. The last test runs random edits against
 * FindNearest and CollectWithinList and compares them with TReferenceSnap, a scan of every record
 * that keeps its own candidate cache, which the test updates on each add and delete.
 */
#include "model/PointStructure.h"

#include "engine/StreetError.h"
#include "model/AbstractItem.h"
#include "model/ItemTypeCodes.h"
#include "model/PointList.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include "engine/UndefinedValue.h"
#include "support/Expectations.h"
#include <cmath>
#include <limits>
#include <random>
#include <string>

using sptest::ByteBuilder;

namespace {

// An item whose type code is fixed when it is built, so a test can choose which owner types a
// point reports.
class TTestItem : public TAbstractItem {
public:
    explicit TTestItem(int code) : Code(code) {}
    int GetTypeCode() const override { return Code; }
    int Code;
};

// Items with one point list each, standing in for a street's items.
class TOwners {
public:
    explicit TOwners(TPointStructure &pool) : Pool(pool) {}
    // The item is pushed before the list so that Items.back() is the new item the list is bound
    // to. Both are owned here, so the returned pointer stays valid as long as this object lives.
    TPointList *List(int code, bool active = true) {
        Items.push_back(std::make_unique<TTestItem>(code));
        Items.back()->Active = active;
        Lists.push_back(std::make_unique<TPointList>(&Pool, Items.back().get()));
        return Lists.back().get();
    }
    // A new pool point at (x, y, z) used by the list.
    TStreetPointRec *Point(TPointList *list, float x, float y, float z = 0) {
        TStreetPointRec *r = Pool.AddPointRec({x, y, z});
        // A null list leaves the point with no owner, and the snapping and collecting searches
        // skip such points.
        if (list)
            r->Owners.push_back(list);
        return r;
    }
    TPointStructure &Pool;
    std::vector<std::unique_ptr<TTestItem>> Items;
    std::vector<std::unique_ptr<TPointList>> Lists;
};

using sptest::ErrorOf;

// Each entry is an int32 id followed by three doubles. The fourth array element is written as the
// third coordinate even though loading drops it. The count is the list size, so a caller can
// append more bytes to see what the reader leaves unread.
ByteBuilder PointTable(std::initializer_list<std::array<double, 4>> points) {
    ByteBuilder b;
    b.Tag("PNTSTRCT").I32(static_cast<int32_t>(points.size()));
    for (const auto &p : points)
        b.I32(static_cast<int32_t>(p[0])).F64(p[1]).F64(p[2]).F64(p[3]);
    return b;
}

// Reads the ids in index order, which is ascending once a lookup or a load has sorted the pool.
std::vector<int32_t> Ids(const TPointStructure &pool) {
    std::vector<int32_t> ids;
    for (int i = 0; i < pool.Count(); ++i)
        ids.push_back(pool.Points(i)->Id());
    return ids;
}

// Ids from AddPoint start at 1 and go up by one. FindById returns null for 0 and for anything
// above MaxId. An index equal to Count, a negative index, deleting past the end and setting an id
// of 0 all throw.
TEST(PointStructure, AddFindAndIndexErrors) {
    TPointStructure pool;
    EXPECT_TRUE(pool.Sorted());
    EXPECT_EQ(pool.MaxId(), 0);
    EXPECT_EQ(pool.FindById(1), nullptr);
    EXPECT_EQ(pool.AddPoint({1, 2, 3}), 1);
    EXPECT_EQ(pool.AddPoint({4, 5, 6}), 2);
    TStreetPointRec *r = pool.AddPointRec({7, 8, 9});
    EXPECT_EQ(r->Id(), 3);
    EXPECT_EQ(pool.MaxId(), 3);
    EXPECT_EQ(pool.Count(), 3);
    EXPECT_EQ(pool.FindById(2)->Position(), (TXYZ{4, 5, 6}));
    EXPECT_EQ(pool.FindById(3), r);
    EXPECT_EQ(pool.FindById(4), nullptr);
    EXPECT_EQ(pool.FindById(0), nullptr);
    EXPECT_TRUE(pool.Sorted());
    EXPECT_THROW(pool.Points(3), EStreetError);
    EXPECT_THROW(pool.Points(-1), EStreetError);
    EXPECT_THROW(pool.Delete(3), EStreetError);
    EXPECT_THROW(r->SetId(0), EStreetError);
}

// An id changed out of the pool's order makes the next lookup sort, whichever end of the pool it is at:
// the table is saved in ascending id order.
TEST(PointStructure, AnIdSetBelowItsPredecessorUnsortsThePool) {
    TPointStructure pool;
    for (int32_t id : {5, 6, 7})
        pool.NewPoint()->SetId(id);
    ASSERT_NE(pool.FindById(7), nullptr); // a lookup sorts the pool
    ASSERT_TRUE(pool.Sorted());
    // Index 2 holds id 7, and setting it to 1 puts it below its predecessor 6, so Sorted turns
    // false. The FindById that follows sorts the pool again and moves the record to the front.
    pool.Points(2)->SetId(1);
    EXPECT_FALSE(pool.Sorted());
    EXPECT_NE(pool.FindById(1), nullptr);
    EXPECT_EQ(Ids(pool), (std::vector<int32_t>{1, 5, 6}));
}

// The pointers are only stored and compared here, never dereferenced. A second street is refused
// with the given message, and the first one stays.
TEST(PointStructure, SetStreetOnce) {
    TPointStructure pool;
    int a = 0, b = 0;
    pool.SetStreet(reinterpret_cast<TStreetStructure *>(&a));
    EXPECT_EQ(pool.GetStreet(), reinterpret_cast<TStreetStructure *>(&a));
    EXPECT_EQ(ErrorOf([&] { pool.SetStreet(reinterpret_cast<TStreetStructure *>(&b)); }),
              "TPointStructure : SetStreet - Street<>nil");
    EXPECT_EQ(pool.GetStreet(), reinterpret_cast<TStreetStructure *>(&a));
}

// A new record has a zero position and id 0. Setting the ids out of order leaves the pool
// unsorted, but MaxId still follows the highest id. The lookups sort the pool, and the next
// AddPoint gets MaxId + 1 = 31.
TEST(PointStructure, NewPointWithOwnIdsIsFoundAfterSorting) {
    TPointStructure pool;
    for (int32_t id : {30, 10, 20}) {
        TStreetPointRec *r = pool.NewPoint();
        EXPECT_EQ(r->Position(), (TXYZ{}));
        EXPECT_EQ(r->Id(), 0);
        r->SetPosition({static_cast<float>(id), 0, 0});
        r->SetId(id);
    }
    EXPECT_FALSE(pool.Sorted());
    EXPECT_EQ(pool.MaxId(), 30);
    for (int32_t id : {10, 20, 30})
        EXPECT_EQ(pool.FindById(id)->X(), static_cast<float>(id));
    EXPECT_TRUE(pool.Sorted());
    EXPECT_EQ(Ids(pool), (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(pool.AddPoint({}), 31); // never an id already taken
}

// The reader takes only the counted three entries, so the trailing int32 99 is left: 4 bytes
// remain. The stored third coordinates (7, -1e5, 0.3) become 0. MaxId is the highest loaded id, so
// the next id is 5 even though id 3 is unused.
TEST(PointStructure, LoadKeepsXYAndDropsZ) {
    TPointStructure pool;
    TMemoryStream s(PointTable({{1, 10.5, -2.25, 7}, {2, 1e6, 3, -1e5}, {4, 0.1, 0.2, 0.3}}).I32(99).Data());
    pool.LoadFromStream(s);
    EXPECT_EQ(s.Remaining(), 4);
    ASSERT_EQ(pool.Count(), 3);
    EXPECT_EQ(pool.Points(0)->Position(), (TXYZ{10.5f, -2.25f, 0}));
    EXPECT_EQ(pool.Points(1)->Position(), (TXYZ{1e6f, 3, 0}));
    EXPECT_EQ(pool.Points(2)->Position(), (TXYZ{0.1f, 0.2f, 0}));
    EXPECT_EQ(pool.MaxId(), 4);
    EXPECT_EQ(pool.AddPoint({}), 5);
}

TEST(PointStructure, LoadSortsIdsOutOfOrder) {
    // The orders include already sorted and reversed input. Each entry stores x = id * 10 and y =
    // -id, so a lookup can check that each record kept its own coordinates through the sort.
    const std::vector<std::vector<int32_t>> orders = {{5, 2, 9, 1}, {9, 5, 2, 1}, {1, 2, 5, 9}, {2, 1, 9, 5}};
    for (const auto &order : orders) {
        ByteBuilder b;
        b.Tag("PNTSTRCT").I32(static_cast<int32_t>(order.size()));
        for (int32_t id : order)
            b.I32(id).F64(id * 10.0).F64(-id).F64(0);
        TPointStructure pool;
        TMemoryStream s(b.Data());
        pool.LoadFromStream(s);
        EXPECT_EQ(Ids(pool), (std::vector<int32_t>{1, 2, 5, 9}));
        EXPECT_TRUE(pool.Sorted());
        EXPECT_EQ(pool.MaxId(), 9);
        for (int32_t id : order) {
            TStreetPointRec *r = pool.FindById(id);
            ASSERT_NE(r, nullptr) << id;
            EXPECT_EQ(r->Position(), (TXYZ{id * 10.0f, static_cast<float>(-id), 0}));
        }
    }
}

// Every case starts from a pool holding one point renumbered to 50. A failed load must leave
// exactly that point and a MaxId of 50, whatever stage the error came from.
TEST(PointStructure, LoadErrorsLeaveThePoolAsItWas) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct TCase {
        const char *name;
        ByteBuilder bytes;
        const char *reason;
    };
    // The cases cover the tag, the count, short entries, ids that are not positive, duplicates
    // within the table and against the id 50 already present, and coordinates that are NaN or too
    // large for a float (1e300). A short entry reports the count as exceeding the data, the same
    // as a count that is too large.
    const TCase cases[] = {
        {"missing tag", ByteBuilder().Tag("PNTSTRCX").I32(0),
         "TPointStructure.LoadFromStream: Ident<>PNTSTRCT"},
        {"truncated count", ByteBuilder().Tag("PNTSTRCT").U8(1), "unexpected end of data"},
        {"negative count", ByteBuilder().Tag("PNTSTRCT").I32(-2), "negative count -2"},
        {"count beyond the data", ByteBuilder().Tag("PNTSTRCT").I32(2).I32(7).F64(1).F64(1).F64(0),
         "count 2 exceeds the data present"},
        {"entry cut short", ByteBuilder().Tag("PNTSTRCT").I32(1).I32(7).F64(1),
         "count 1 exceeds the data present"},
        {"id zero", PointTable({{7, 1, 1, 0}, {0, 1, 1, 0}}), "point id 0 is not positive"},
        {"negative id", PointTable({{-3, 1, 1, 0}}), "point id -3 is not positive"},
        {"duplicate id", PointTable({{7, 1, 1, 0}, {8, 1, 1, 0}, {7, 2, 2, 0}}), "duplicate point id 7"},
        {"id of a point already there", PointTable({{50, 1, 1, 0}}), "duplicate point id 50"},
        {"NaN", PointTable({{7, nan, 1, 0}}), "point id 7 has a coordinate out of range"},
        {"beyond single", PointTable({{8, 1, 1e300, 0}}), "point id 8 has a coordinate out of range"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TPointStructure pool;
        TOwners owners(pool);
        owners.Point(nullptr, 1, 2);
        // AddPointRec gave the record id 1, so it is found by that id and then moved to 50.
        owners.Pool.FindById(1)->SetId(50);
        TMemoryStream s(c.bytes.Data());
        const std::string e = ErrorOf([&] { pool.LoadFromStream(s); });
        // rfind starting at position 0 checks that the message begins with the prefix, while find
        // accepts the reason anywhere in it.
        EXPECT_EQ(e.rfind("TPointStructure.LoadFromStream: ", 0), 0u) << e;
        EXPECT_NE(e.find(c.reason), std::string::npos) << e;
        EXPECT_EQ(Ids(pool), (std::vector<int32_t>{50}));
        EXPECT_EQ(pool.MaxId(), 50);
    }
}

TEST(PointStructure, SaveWritesAscendingIds) {
    TPointStructure pool;
    for (int32_t id : {3, 1, 2}) {
        TStreetPointRec *r = pool.NewPoint();
        r->SetPosition({static_cast<float>(id), 0.5f, 2.0f});
        r->SetId(id);
    }
    TMemoryStream out;
    pool.SaveToStream(out);
    // Heights are not kept by the table: what is written is what reading gives.
    EXPECT_EQ(out.Bytes(), PointTable({{1, 1, 0.5, 0}, {2, 2, 0.5, 0}, {3, 3, 0.5, 0}}).Data());

    TPointStructure back;
    // The stream is positioned after the written bytes, so it must be rewound before it is read
    // back.
    out.Seek(0, TSeekOrigin::Begin);
    back.LoadFromStream(out);
    EXPECT_EQ(Ids(back), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(back.FindById(3)->Position(), (TXYZ{3, 0.5f, 0}));

    // An empty pool still writes the tag and a count of zero.
    TMemoryStream empty;
    TPointStructure().SaveToStream(empty);
    EXPECT_EQ(empty.Bytes(), ByteBuilder().Tag("PNTSTRCT").I32(0).Data());
}

// An empty pool reports all zeros and BoundsValid is false. With the three points the result is
// min x -2, min y -1, max x 4 and max y 5, and z plays no part.
TEST(PointStructure, Bounds) {
    TPointStructure pool;
    float b[4] = {1, 1, 1, 1};
    pool.GetBounds(b[0], b[1], b[2], b[3]);
    EXPECT_EQ((std::array<float, 4>{b[0], b[1], b[2], b[3]}), (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_FALSE(pool.BoundsValid());

    pool.AddPoint({1, 5, 100});
    TStreetPointRec *r = pool.AddPointRec({-2, 3, -100});
    pool.AddPoint({4, -1, 0});
    pool.GetBounds(b[0], b[1], b[2], b[3]);
    EXPECT_EQ((std::array<float, 4>{b[0], b[1], b[2], b[3]}), (std::array<float, 4>{-2, -1, 4, 5}));
    EXPECT_TRUE(pool.BoundsValid());

    r->SetPosition({10, 20, 0}); // a moved point is inside the bounds again
    pool.GetBounds(b[0], b[1], b[2], b[3]);
    // After the move the remaining points are (1,5), (4,-1) and (10,20), so the bounds are 1, -1,
    // 10, 20.
    EXPECT_EQ((std::array<float, 4>{b[0], b[1], b[2], b[3]}), (std::array<float, 4>{1, -1, 10, 20}));
    // Index 1 is r, so the bounds fall back to those of (1,5) and (4,-1).
    pool.Delete(1); // and a deleted one no longer widens them
    pool.GetBounds(b[0], b[1], b[2], b[3]);
    EXPECT_EQ((std::array<float, 4>{b[0], b[1], b[2], b[3]}), (std::array<float, 4>{1, -1, 4, 5}));
}

// Append takes every record from other, numbers them 11 to 13 after MaxId 10, leaves other empty,
// keeps each record's Owners, and empties the receiving pool's snap cache. Appending a pool to
// itself throws.
TEST(PointStructure, AppendRenumbersAfterMaxId) {
    TPointStructure pool, other;
    TOwners owners(pool);
    TPointList *list = owners.List(2);
    TStreetPointRec *mine = owners.Point(list, 0, 0);
    mine->SetId(10);
    TXYZ q{0, 0, 0};
    // This search fills the snap cache, which the check after Append relies on.
    EXPECT_EQ(pool.FindNearest(q, FullTypeSet()), 10);
    EXPECT_FALSE(pool.SnapCandidates().empty());

    std::vector<TStreetPointRec *> moved;
    for (float x : {1.0f, 2.0f, 3.0f}) {
        moved.push_back(other.AddPointRec({x, 0, 0}));
        moved.back()->Owners.push_back(list);
    }
    pool.Append(other);
    EXPECT_EQ(Ids(pool), (std::vector<int32_t>{10, 11, 12, 13}));
    EXPECT_EQ(pool.MaxId(), 13);
    EXPECT_EQ(other.Count(), 0);
    EXPECT_TRUE(pool.SnapCandidates().empty());
    EXPECT_EQ(pool.FindById(12), moved[1]);
    EXPECT_EQ(moved[1]->Owners, (std::vector<TPointList *>{list}));
    EXPECT_EQ(other.FindById(12), nullptr);

    // The moved records are the receiving pool's now: moving one is seen by its searches.
    moved[2]->SetPosition({500, 500, 0});
    TXYZ far{499, 499, 0};
    // Record 13 now sits at (500,500), about 1.41 from the query, and the search finds it.
    EXPECT_EQ(pool.FindNearest(far, FullTypeSet()), 13);
    EXPECT_THROW(pool.Append(pool), EStreetError);
}

// Renumber assigns consecutive ids in index order from the given start. A start of 0 throws. A
// start of max - 2 with four points would need max + 1 for the last point, so it also throws.
TEST(PointStructure, RenumberDeleteClear) {
    TPointStructure pool;
    for (int i = 0; i < 4; ++i)
        pool.AddPoint({static_cast<float>(i), 0, 0});
    pool.Renumber(100);
    EXPECT_EQ(Ids(pool), (std::vector<int32_t>{100, 101, 102, 103}));
    EXPECT_EQ(pool.MaxId(), 103);
    EXPECT_EQ(pool.FindById(102)->X(), 2.0f);
    EXPECT_THROW(pool.Renumber(0), EStreetError);
    EXPECT_THROW(pool.Renumber(std::numeric_limits<int32_t>::max() - 2), EStreetError);

    // This deletes by index: index 1 holds id 101.
    pool.Delete(1);
    EXPECT_EQ(Ids(pool), (std::vector<int32_t>{100, 102, 103}));
    EXPECT_EQ(pool.FindById(101), nullptr);
    EXPECT_EQ(pool.FindById(103)->X(), 3.0f);
    pool.Clear();
    EXPECT_EQ(pool.Count(), 0);
    EXPECT_EQ(pool.MaxId(), 0);
    // Clear resets MaxId, so ids start again at 1.
    EXPECT_EQ(pool.AddPoint({}), 1);
}

// The only loaded id is the int32 maximum, so there is no next id. AddPoint throws without adding,
// and Append throws while leaving other's point in place.
TEST(PointStructure, NoIdsLeft) {
    TPointStructure pool;
    TMemoryStream s(PointTable({{std::numeric_limits<int32_t>::max(), 0, 0, 0}}).Data());
    pool.LoadFromStream(s);
    EXPECT_THROW(pool.AddPoint({}), EStreetError);
    EXPECT_EQ(pool.Count(), 1);
    TPointStructure other;
    other.AddPoint({});
    EXPECT_THROW(pool.Append(other), EStreetError);
    EXPECT_EQ(other.Count(), 1);
}

// The point's owners are the road list (active), an inactive curb list, an axis list, and the road
// list a second time. Only active owners count, and the repeated one adds nothing. Deactivating
// Items[0], the road item, removes RoadWay. A point with no owners gives the empty set.
TEST(PointStructure, OwnerTypes) {
    TPointStructure pool;
    TOwners owners(pool);
    TStreetPointRec *r = owners.Point(owners.List(RoadWayTypeCode), 0, 0);
    r->Owners.push_back(owners.List(BortTypeCode, false));
    r->Owners.push_back(owners.List(AxisTypeCode));
    r->Owners.push_back(r->Owners[0]); // a list holding the point twice
    EXPECT_EQ(GetPointOwnerTypes(*r), (TItemTypeSet{RoadWayTypeCode, AxisTypeCode}));
    owners.Items[0]->Active = false;
    EXPECT_EQ(GetPointOwnerTypes(*r), (TItemTypeSet{AxisTypeCode}));
    EXPECT_EQ(GetPointOwnerTypes(*owners.Point(nullptr, 1, 1)), TItemTypeSet());
}

// The result is the index of the nearest entry by 3-D distance: -1 for an empty list, the first
// entry among equal distances, and never the NaN entry. In the 3-D case, (1,0,5) lies sqrt(26) ≈
// 5.10 away, which is farther than 2, so index 1 wins.
TEST(PointStructure, FindNearestInList) {
    struct TCase {
        TXYZ p;
        std::vector<TXYZ> list;
        int index;
    };
    const TCase cases[] = {
        {{0, 0, 0}, {}, -1},
        {{0, 0, 0}, {{3, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 1},
        {{0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}}, 0}, // the first of equal distances
        {{0, 0, 0}, {{1, 0, 5}, {2, 0, 0}}, 1},             // 3-D
        {{0, 0, 0}, {{NAN, 0, 0}, {9, 9, 9}}, 1},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(FindNearestInList(c.p, c.list), c.index);
}

// The empty pool gives -1. With the types {2,3}, none of the three points qualifies and p is left
// as it was. With {8}, point 2 is found and p is overwritten with its position, z included.
TEST(PointStructureSnap, NothingQualifies) {
    TPointStructure pool;
    TXYZ p{1, 2, 3};
    EXPECT_EQ(pool.FindNearest(p, FullTypeSet()), -1);
    TOwners owners(pool);
    owners.Point(owners.List(2, false), 1, 1); // inactive owner
    owners.Point(owners.List(8), 2, 2);        // type not asked for
    owners.Point(nullptr, 1, 2);               // no owner at all
    EXPECT_EQ(pool.FindNearest(p, TItemTypeSet{2, 3}), -1);
    EXPECT_EQ(p, (TXYZ{1, 2, 3}));
    EXPECT_EQ(pool.FindNearest(p, TItemTypeSet{8}), 2);
    EXPECT_EQ(p, (TXYZ{2, 2, 0}));
}

TEST(PointStructureSnap, EqualDistancesTakeTheLaterCandidate) {
    // Same two positions created in both orders: the one later in the pool wins, wherever it lies.
    for (bool leftFirst : {true, false}) {
        TPointStructure pool;
        TOwners owners(pool);
        TPointList *list = owners.List(4);
        // The points at -first and first are both 1 from the origin, and point 3 is 1.5 away. Of
        // the tied pair, id 2, created second, wins wherever it lies.
        const float first = leftFirst ? -1.0f : 1.0f;
        owners.Point(list, first, 0);
        owners.Point(list, -first, 0);
        owners.Point(list, 0, 1.5f);
        TXYZ p{0, 0, 0};
        EXPECT_EQ(pool.FindNearest(p, TItemTypeSet{4}), 2);
        EXPECT_EQ(p, (TXYZ{-first, 0, 0}));
        // The same rules in the scan of the whole pool (nothing within 100 of the position).
        TXYZ farUp{0, 1000, 0}, farDown{0, -1000, 0};
        // From (0,1000) point 3 is nearest. From (0,-1000) ids 1 and 2 tie at sqrt(1 + 1e6) and id
        // 3 is farther, so the later id 2 wins.
        EXPECT_EQ(pool.FindNearest(farUp, TItemTypeSet{4}), 3);
        EXPECT_EQ(pool.FindNearest(farDown, TItemTypeSet{4}), 2);
        EXPECT_EQ(farDown, (TXYZ{-first, 0, 0}));
    }
}

TEST(PointStructureSnap, CacheIsReusedWithin50) {
    TPointStructure pool;
    TOwners owners(pool);
    TPointList *list = owners.List(8);
    owners.Point(list, 0, -20);                      // 1: in the first neighbourhood
    TStreetPointRec *b = owners.Point(list, 0, 300); // 2: outside it
    TXYZ p{0, 0, 0};
    // The cache is built from records within 100 of (0,0,0). Point 1 at distance 20 is in it, and
    // point 2 at 300 is not.
    EXPECT_EQ(pool.FindNearest(p, FullTypeSet()), 1);
    EXPECT_EQ(pool.SnapCentre(), (TXYZ{0, 0, 0}));

    b->SetPosition({49, 1, 0}); // moved into the cached neighbourhood from outside: not seen until a refresh
    TXYZ at49{49, 0, 0};
    // The query is within 50 of the centre, so the cache is kept. It holds only point 1, found at
    // sqrt(49² + 20²) ≈ 52.9.
    EXPECT_EQ(pool.FindNearest(at49, FullTypeSet()), 1);
    EXPECT_EQ(pool.SnapCentre(), (TXYZ{0, 0, 0}));
    TXYZ at51{51, 0, 0};
    // The query is 51 from the centre, more than 50, so the cache is rebuilt around it. It now
    // includes point 2 at about 2.24.
    EXPECT_EQ(pool.FindNearest(at51, FullTypeSet()), 2);
    EXPECT_EQ(pool.SnapCentre(), (TXYZ{51, 0, 0}));
    EXPECT_EQ(at51, (TXYZ{49, 1, 0}));

    // A record created afterwards joins the cache at once.
    owners.Point(list, 60, 0); // 3
    TXYZ at59{59, 0, 0};
    // The query is 8 from centre 51, so the cache is kept and the centre does not move. Point 3 is
    // found at distance 1.
    EXPECT_EQ(pool.FindNearest(at59, FullTypeSet()), 3);
    EXPECT_EQ(pool.SnapCentre(), (TXYZ{51, 0, 0}));

    // A deleted record leaves it.
    pool.Delete(2);
    TXYZ again{59, 0, 0};
    EXPECT_EQ(pool.FindNearest(again, FullTypeSet()), 2);
}

// The radius is inclusive: id 1 exactly at 100 is kept and id 3 at 100.01 is not. Id 4 lies at 50.
// Id 5 has no owner. Id 6 is sqrt(10000.25) away. The records come in pool order.
TEST(PointStructureCollect, RadiusTypesAndOrder) {
    TPointStructure pool;
    TOwners owners(pool);
    TPointList *road = owners.List(2), *curb = owners.List(8);
    owners.Point(curb, 100, 0);       // 1: exactly at the radius
    owners.Point(road, 0, 0);         // 2
    owners.Point(road, 100.01f, 0);   // 3: just outside
    owners.Point(curb, -30, 40);      // 4
    owners.Point(nullptr, 1, 1);      // 5: no owner
    owners.Point(road, 60, 80, 0.5f); // 6: 3-D distance above 100
    std::vector<TStreetPointRec *> list;
    pool.CollectWithinList({0, 0, 0}, FullTypeSet(), 100, list);
    EXPECT_EQ((std::vector<int32_t>{list[0]->Id(), list[1]->Id(), list[2]->Id()}),
              (std::vector<int32_t>{1, 2, 4}));
    EXPECT_EQ(list.size(), 3u);
    pool.CollectWithinList({0, 0, 0}, TItemTypeSet{8}, 1e9, list); // appends
    EXPECT_EQ(list.size(), 5u);
    // The curb-only call appends ids 1 and 4 after the three records already in the list.
    EXPECT_EQ(list[3]->Id(), 1);
    EXPECT_EQ(list[4]->Id(), 4);
    // CollectWithin returns positions rather than records. Within 100, only id 2 at the origin
    // belongs to the road list.
    EXPECT_EQ(pool.CollectWithin({0, 0, 0}, TItemTypeSet{2}, 100), (TXYZArray{{0, 0, 0}}));
}

// The snapping rules written out plainly, scanning every record, as the oracle for the indexed search.
class TReferenceSnap {
public:
    // Works in double so that coordinates near the float limit, used by the random test, do not
    // overflow when squared.
    static double Dist(const TXYZ &p, const TXYZ &q) {
        const double dx = static_cast<double>(q.x) - p.x, dy = static_cast<double>(q.y) - p.y,
                     dz = static_cast<double>(q.z) - p.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    static std::vector<TStreetPointRec *> Collect(const TPointStructure &pool, const TXYZ &p,
                                                  TItemTypeSet types, double radius) {
        std::vector<TStreetPointRec *> out;
        for (int i = 0; i < pool.Count(); ++i)
            if (Dist(p, pool.Points(i)->Position()) <= radius &&
                GetPointOwnerTypes(*pool.Points(i)).Meets(types))
                out.push_back(pool.Points(i));
        return out;
    }
    // An empty pool gives -1. The cache is rebuilt when the query is more than 50 from the centre,
    // or when it is empty, from every record within 100 of any type. Because the comparison is <=,
    // a later candidate at an equal distance replaces an earlier one. A full scan runs only when
    // no cached record qualifies. On success p takes the found position.
    int32_t Find(const TPointStructure &pool, TXYZ &p, TItemTypeSet types) {
        if (pool.Count() == 0)
            return -1;
        if (Dist(Centre, p) > 50 || Cache.empty()) {
            Cache = Collect(pool, p, FullTypeSet(), 100);
            Centre = p;
        }
        TStreetPointRec *best = nullptr;
        double bestD = UndefinedValue;
        auto consider = [&](TStreetPointRec *r) {
            const double d = Dist(p, r->Position());
            if (d <= bestD && GetPointOwnerTypes(*r).Meets(types)) {
                best = r;
                bestD = d;
            }
        };
        for (TStreetPointRec *r : Cache)
            consider(r);
        if (!best)
            for (int i = 0; i < pool.Count(); ++i)
                consider(pool.Points(i));
        if (!best)
            return -1;
        p = best->Position();
        return best->Id();
    }
    // Centre and Cache are compared with the pool's own centre and candidates. The test keeps
    // Cache current itself when it adds or deletes a record.
    TXYZ Centre;
    std::vector<TStreetPointRec *> Cache;
};

// The fixed seed makes every run replay the same points and operations. In each round, 1500 points
// with zero to two owners taken from six lists, mostly with active items, are followed by 3000
// random moves, additions, deletions, activity toggles, collect queries and snapping queries.
TEST(PointStructureSnap, MatchesAScanOfEveryRecord) {
    std::mt19937 rng(12345);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const TItemTypeSet typeSets[] = {FullTypeSet(), {2}, {8, 35}, {4}, {40}};

    for (int round = 0; round < 4; ++round) {
        TPointStructure pool;
        TOwners owners(pool);
        for (int code : {2, 8, 35, 4, 2, 8})
            owners.List(code, pick(5) != 0);
        // Whole-metre coordinates make equal distances common, and a few far-off points stretch the index.
        auto randomPoint = [&]() -> TXYZ {
            // One kind in fifty has coordinates near the float limit, one in fifty is spread far
            // along y = 7, and the rest use the integer grid x from -300 to 299 and y from -100 to
            // 99, with an occasional small z.
            const int kind = pick(50);
            if (kind == 0)
                return {static_cast<float>(uni(-3e38, 3e38)), static_cast<float>(uni(-1e30, 1e30)), 0};
            if (kind == 1)
                return {static_cast<float>(uni(-1e6, 1e6)), 7, 0};
            return {static_cast<float>(pick(600) - 300), static_cast<float>(pick(200) - 100),
                    static_cast<float>(pick(10) == 0 ? pick(3) : 0)};
        };
        auto addPoint = [&] {
            TStreetPointRec *r = pool.AddPointRec(randomPoint());
            for (int k = pick(3); k > 0; --k)
                r->Owners.push_back(owners.Lists[static_cast<std::size_t>(pick(6))].get());
            return r;
        };
        for (int i = 0; i < 1500; ++i)
            addPoint();

        TReferenceSnap ref;
        TXYZ walk{0, 0, 0};
        for (int step = 0; step < 3000; ++step) {
            const int op = pick(100);
            if (op < 4) {
                // A move leaves ref.Cache alone, matching the pool, whose cache keeps a moved
                // record until it is refreshed.
                pool.Points(pick(pool.Count()))->SetPosition(randomPoint());
            } else if (op < 6) {
                TStreetPointRec *r = addPoint();
                // A new record joins the reference cache only when the cache exists, matching the
                // pool, where new records join the cache at once. An empty cache is rebuilt on the
                // next search anyway.
                if (!ref.Cache.empty())
                    ref.Cache.push_back(r);
            } else if (op < 8 && pool.Count() > 10) {
                const int i = pick(pool.Count());
                // The erase runs before Delete, while index i still names the record being
                // removed.
                std::erase(ref.Cache, pool.Points(i));
                pool.Delete(i);
            } else if (op < 9) {
                {
                    TTestItem &item = *owners.Items[static_cast<std::size_t>(pick(6))];
                    item.Active = !item.Active;
                }
            } else if (op < 12) {
                const TXYZ c = randomPoint();
                // One radius in four goes up to 1e7, so the collect queries also reach far-off
                // points.
                const double radius = pick(4) == 0 ? uni(0, 1e7) : uni(0, 150);
                const TItemTypeSet types = typeSets[pick(5)];
                std::vector<TStreetPointRec *> got;
                pool.CollectWithinList(c, types, radius, got);
                ASSERT_EQ(got, TReferenceSnap::Collect(pool, c, types, radius)) << "step " << step;
            } else {
                // One walk in twenty jumps anywhere. Otherwise it steps at most 10 in x and y, so
                // successive queries often stay within 50 of the centre and reuse the cache.
                if (pick(20) == 0)
                    walk = randomPoint();
                else
                    walk = {walk.x + static_cast<float>(pick(21) - 10),
                            walk.y + static_cast<float>(pick(21) - 10), 0};
                const TItemTypeSet types = typeSets[pick(5)];
                TXYZ ours = walk, theirs = walk;
                const int32_t a = pool.FindNearest(ours, types), b = ref.Find(pool, theirs, types);
                ASSERT_EQ(a, b) << "round " << round << " step " << step;
                ASSERT_EQ(ours, theirs);
                // The candidate cache must also match the oracle's, including its order.
                ASSERT_EQ(pool.SnapCandidates(), ref.Cache) << "step " << step;
            }
        }
    }
}

} // namespace

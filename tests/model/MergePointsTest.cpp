// Merging equal points: which vertices join, what each item using the merged vertex keeps, and the count.
#include "model/MergePoints.h"
#include "StreetTestUtil.h"

using namespace streettest;

namespace {

class MergePointsTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterTestClasses(); }
    TStreetStructure S;
};

TEST_F(MergePointsTest, EndsWithinTheToleranceJoinIntoOneSharedVertex) {
    TAbstractItem *a = MakeItem(S, PlainLine, {{0, 0, 0}, {10, 0, 0}});
    TAbstractItem *b = MakeItem(S, PlainLine, {{10.04f, 0, 0}, {20, 0, 0}});
    TAbstractItem *far = MakeItem(S, PlainLine, {{30, 0, 0}, {40, 0, 0}});
    S.ClearModified();

    EXPECT_EQ(MergeEqualPoints(S), 1);
    EXPECT_TRUE(S.Modified());
    // The earlier vertex in x order is the one kept, at its own place.
    EXPECT_EQ(b->Points.PointRec(0), a->Points.PointRec(1));
    EXPECT_EQ(b->Points.GetPoint(0).x, 10.0f);
    EXPECT_EQ(a->Points.PointRec(1)->Owners.size(), 2u);
    EXPECT_EQ(far->Points.Count(), 2);
    // The vertex merged away stays in the pool without users.
    EXPECT_EQ(S.Pool().Count(), 6);
    int unused = 0;
    for (int i = 0; i < S.Pool().Count(); ++i)
        unused += S.Pool().Points(i)->Owners.empty();
    EXPECT_EQ(unused, 1);

    // Saved and read back, the two lines share the vertex; a second merge finds nothing.
    auto back = LoadBytes(SaveBytes(S));
    const TItemList &lines = back->Lists(PlainLine);
    EXPECT_EQ(lines.Items(1)->Points.PointRec(0), lines.Items(0)->Points.PointRec(1));
    S.ClearModified();
    EXPECT_EQ(MergeEqualPoints(S), 0);
    EXPECT_FALSE(S.Modified());
}

TEST_F(MergePointsTest, TheToleranceIsThreeDimensionalAndInclusive) {
    // The first line ends at (0.25, 0, 0); singles hold 0.2 a little above it and 0.3 a little above it,
    // so the first case lies just within 0.05 and the last just beyond.
    struct Case {
        const char *Name;
        TXYZ Second;
        int Merges;
    };
    const Case cases[] = {
        {"0.05 apart in x", {0.2f, 0, 0}, 1},
        {"0.05 in x, 0.06 in 3-D", {0.2f, 0, 0.0332f}, 0},
        {"0.024 in x and 0.032 in y", {0.226f, 0.032f, 0}, 1},
        {"same x, 0.06 in y", {0.25f, 0.06f, 0}, 0},
        {"just over 0.05 in x", {0.3f, 0, 0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TStreetStructure s;
        MakeItem(s, PlainLine, {{-10, 0, 0}, {0.25f, 0, 0}});
        MakeItem(s, PlainLine, {c.Second, {10, 0, 0}});
        EXPECT_EQ(MergeEqualPoints(s), c.Merges);
    }
}

TEST_F(MergePointsTest, AListHoldingBothVerticesDropsTheSecondUnlessAtItsMinimum) {
    // Two vertices of one outline at the same place: the later one leaves the outline.
    TAbstractItem *outline = MakeItem(S, CountingOutline, {{0, 0, 0}, {5, 0, 0}, {5, 0.02f, 0}, {5, 5, 0}});
    // A line whose two ends lie within the tolerance cannot lose one: it keeps both.
    TAbstractItem *shortLine = MakeItem(S, PlainLine, {{20, 0, 0}, {20.03f, 0, 0}});
    EXPECT_EQ(MergeEqualPoints(S), 1);
    EXPECT_EQ(outline->Points.Count(), 3);
    EXPECT_EQ(outline->Points.GetPoint(1).y, 0.0f);
    ASSERT_EQ(shortLine->Points.Count(), 2);
    EXPECT_NE(shortLine->Points.PointRec(0), shortLine->Points.PointRec(1));
    EXPECT_TRUE(shortLine->IsComplete());
}

TEST_F(MergePointsTest, AVertexMergedAwayTakesNoOtherVertex) {
    // b joins a; c lies within the tolerance of b but not of a, and stays where it is.
    TAbstractItem *first = MakeItem(S, PlainLine, {{0, 0, 0}, {0, 10, 0}});
    TAbstractItem *second = MakeItem(S, PlainLine, {{0.04f, 0, 0}, {0.04f, -10, 0}});
    TAbstractItem *third = MakeItem(S, PlainLine, {{0.08f, 0, 0}, {5, -10, 0}});
    EXPECT_EQ(MergeEqualPoints(S), 1);
    EXPECT_EQ(second->Points.PointRec(0), first->Points.PointRec(0));
    EXPECT_EQ(third->Points.GetPoint(0).x, 0.08f);
    EXPECT_EQ(third->Points.PointRec(0)->Owners.size(), 1u);
}

TEST_F(MergePointsTest, EveryUserOfTheMergedVertexFollowsAndSharersAreToldOfTheChange) {
    TStreetPointRec *b = S.Pool().AddPointRec({1.01f, 1, 0});
    TAbstractItem *u1 = MakeItemOn(S, PlainLine, {S.Pool().AddPointRec({0, 5, 0}), b});
    TAbstractItem *u2 = MakeItemOn(S, PlainLine, {b, S.Pool().AddPointRec({5, 5, 0})});
    TAbstractItem *target = MakeItem(S, PlainLine, {{1, 1, 0}, {1, -5, 0}});
    S.UpdateGraphics(FullTypeSet());
    ASSERT_FALSE(target->Points.Changed());
    EXPECT_EQ(MergeEqualPoints(S), 1);
    TStreetPointRec *a = target->Points.PointRec(0);
    EXPECT_EQ(u1->Points.PointRec(1), a);
    EXPECT_EQ(u2->Points.PointRec(0), a);
    EXPECT_TRUE(b->Owners.empty());
    EXPECT_EQ(a->Owners.size(), 3u);
    EXPECT_TRUE(target->Points.Changed());
    EXPECT_TRUE(u1->Points.Changed());
}

} // namespace

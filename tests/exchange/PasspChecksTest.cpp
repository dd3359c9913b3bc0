// The passport checks on small streets: each finding beside its near miss, the vertex or edge marked, the
// message limits held exactly, and nothing saved touched.
#include "exchange/PasspChecks.h"
#include "exchange/RegisterExchange.h"
#include "model/ItemList.h"
#include "model/StreetStructure.h"
#include "objects/DesignBlock.h"
#include "objects/DesignLine.h"
#include "objects/RegisterObjects.h"
#include "shell/StreetTableForm.h"

#include "support/StreetBuild.h"
#include "support/TestSupport.h"
#include "tools/make-street/ObjectFillers.h"
#include "tools/make-street/PlantedFaults.h"
#include "tools/make-street/StreetGen.h"

#include <gtest/gtest.h>

namespace {

using sptest::MakeItem;
using sptest::MakeItemOn;

class PassportChecks : public ::testing::Test {
protected:
    TStreetPointRec *Rec(TAbstractItem *item, int i) { return item->Points.PointRec(i); }

    // A road way square 10 x 10 at the origin.
    TAbstractItem *Road() {
        return MakeItem(s, RoadWayTypeCode, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    }

    std::vector<std::string> Found(TPasspCheck check, int limit = PasspCheckNoLimit) {
        const TReportTable t = RunPasspCheck(check, s, limit);
        std::vector<std::string> rows;
        for (int r = 0; r < t.RowCount(); ++r)
            rows.push_back(t.RowFields(r).at(0).ToUtf8());
        return rows;
    }

    // Before the street: its lists take the classes registered when it is made.
    bool registered_ = (RegisterObjects(), RegisterExchangeObjects(), true);
    TStreetStructure s;
};

using Lines = std::vector<std::string>;

TEST_F(PassportChecks, AnEmptyStreetGivesTheCountAndTheHeaderOnly) {
    for (const TPasspCheckInfo &info : PasspChecks()) {
        const TReportTable t = RunPasspCheck(info.Check, s, 10);
        ASSERT_EQ(t.Lines.size(), 3u) << info.Title;
        EXPECT_EQ(t.Lines[0].Text.ToUtf8(), "0");
        EXPECT_EQ(t.Lines[1].Text.ToUtf8(), "#");
        EXPECT_EQ(t.Lines[2].Text.ToUtf8(), info.Header);
    }
    EXPECT_STREQ(PasspCheckInfo(TPasspCheck::AtypicalJoins).Header, "Подозрения");
    EXPECT_STREQ(PasspCheckInfo(TPasspCheck::AreaOverlaps).Title, "Проверка наложения площадей");
}

TEST_F(PassportChecks, UnattachedCurbEdgesAreFoundOncePerCurbAndMarked) {
    TAbstractItem *road = Road();
    TAbstractItem *shared = MakeItemOn(s, BortTypeCode, {Rec(road, 0), Rec(road, 1)});
    // Along the road's edge but on vertices of its own: attached to nothing; its second edge is marked
    // when the first one is shared.
    TAbstractItem *loose = MakeItemOn(s, BortTypeCode, {Rec(road, 2), Rec(road, 3)});
    loose->Points.InsertNewPoint(2, {-5, 10, 0});
    TAbstractItem *own = MakeItem(s, BortTypeCode, {{0, 0, 0}, {0, -5, 0}});
    TAbstractItem *outside = MakeItem(s, BortTypeCode, {{20, 0, 0}, {30, 0, 0}});
    outside->SetComment(Cp("вне границ"));
    MakeItem(s, BortTypeCode, {{40, 0, 0}}); // no edge at all
    s.ClearModified();

    const TReportTable t = RunPasspCheck(TPasspCheck::UnattachedCurbs, s, 10);
    ASSERT_EQ(t.RowCount(), 2);
    EXPECT_EQ(t.RowFields(0)[0].ToUtf8(), "Неприсоединенное ребро борта");
    EXPECT_EQ(t.RowObject(0), ItemRowObject(*loose));
    EXPECT_EQ(t.RowObject(1), ItemRowObject(*own));
    EXPECT_EQ(loose->Points.CurrentIndex, 1);
    EXPECT_EQ(own->Points.CurrentIndex, 0);
    EXPECT_EQ(shared->Points.CurrentIndex, -1);
    EXPECT_FALSE(s.Modified());
}

TEST_F(PassportChecks, VerticesJustOffANeighboursLineAreFound) {
    struct Case {
        const char *name;
        TXYZ off;
        float from; // the fence comes to it from 5 m up and right (1) or down and left (-1)
        bool found;
    };
    // A fence from the curb's first vertex out and back to a vertex near the curb, on a way that keeps it
    // clear of the curb's far end. Beside an end the nearest point of the curb is its end: never a finding.
    const Case cases[] = {
        {"0.09 off the curb's middle", {5, -0.09f, 0}, 1, true},
        {"0.11 off the curb's middle", {5, -0.11f, 0}, 1, false},
        {"0.09 off the curb's end, across", {10, -0.09f, 0}, -1, false},
        {"0.11 off the curb's end, across", {10, -0.11f, 0}, -1, false},
        {"0.09 beyond the curb's end", {10.09f, 0, 0}, 1, false},
        {"0.086 beyond the curb's end, aside", {10.07f, 0.05f, 0}, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s.Clear();
        TAbstractItem *curb = MakeItem(s, BortTypeCode, {{0, 0, 0}, {10, 0, 0}});
        TAbstractItem *fence = MakeItemOn(s, RoadWallTypeCode, {Rec(curb, 0)});
        fence->Points.InsertNewPoint(1, {c.off.x + 5 * c.from, c.off.y + 5 * c.from, 0});
        fence->Points.InsertNewPoint(2, c.off);
        const TReportTable t = RunPasspCheck(TPasspCheck::PointsNearOutline, s);
        if (!c.found) {
            EXPECT_EQ(t.RowCount(), 0);
            continue;
        }
        ASSERT_EQ(t.RowCount(), 1);
        EXPECT_EQ(t.RowFields(0)[0].ToUtf8(), "Ограждение & Борт");
        EXPECT_EQ(t.RowObject(0), ItemRowObject(*fence));
        EXPECT_EQ(fence->Points.CurrentIndex, 2);
    }
}

TEST_F(PassportChecks, NearPointsSkipAxesInactiveItemsAndItemsWithControlPoints) {
    TAbstractItem *axis = MakeItem(s, AxisTypeCode, {{0, 0, 0}, {10, 0, 0}});
    TAbstractItem *lawn = MakeItemOn(s, GazonTypeCode, {Rec(axis, 0)});
    lawn->Points.InsertNewPoint(1, {5, -0.05f, 0});
    lawn->Points.InsertNewPoint(2, {5, -3, 0});
    EXPECT_EQ(Found(TPasspCheck::PointsNearOutline), Lines{});

    TAbstractItem *curb = MakeItemOn(s, BortTypeCode, {Rec(axis, 0), Rec(axis, 1)});
    EXPECT_EQ(Found(TPasspCheck::PointsNearOutline), Lines{"Газон & Борт"});
    curb->Active = false;
    EXPECT_EQ(Found(TPasspCheck::PointsNearOutline), Lines{});
    curb->Active = true;
    lawn->Active = false;
    EXPECT_EQ(Found(TPasspCheck::PointsNearOutline), Lines{});
    lawn->Active = true;
    // A block keeps its vertices as control points: never examined, though it lies on the curb.
    TAbstractItem *block = MakeItemOn(s, DesignBlockTypeCode, {Rec(axis, 0)});
    block->Points.InsertNewPoint(1, {6, 0.01f, 0});
    EXPECT_EQ(Found(TPasspCheck::PointsNearOutline), Lines{"Газон & Борт"});
}

TEST_F(PassportChecks, ACurbBorderingARoadWayThenALawnIsToBeSplitAtThatEdge) {
    TAbstractItem *road = Road();
    TAbstractItem *lawn = MakeItemOn(s, GazonTypeCode, {Rec(road, 1)});
    lawn->Points.InsertNewPoint(1, {20, 0, 0});
    lawn->Points.InsertNewPoint(2, {20, -5, 0});
    TStreetPointRec *far = lawn->Points.PointRec(1);
    TAbstractItem *split = MakeItemOn(s, BortTypeCode, {Rec(road, 0), Rec(road, 1), far});
    TAbstractItem *whole = MakeItemOn(s, BortTypeCode, {Rec(road, 1), Rec(road, 2), Rec(road, 3)});
    MakeItem(s, BortTypeCode, {{50, 0, 0}});

    const TReportTable t = RunPasspCheck(TPasspCheck::CurbSplit, s);
    ASSERT_EQ(t.RowCount(), 1);
    EXPECT_EQ(t.RowFields(0)[0].ToUtf8(), "Борт требует разбивки");
    EXPECT_EQ(t.RowObject(0), ItemRowObject(*split));
    EXPECT_EQ(split->Points.CurrentIndex, 1);
    EXPECT_EQ(whole->Points.CurrentIndex, -1);
}

TEST_F(PassportChecks, AtypicalJoinsAndDoubledBlocksAndManholes) {
    TAbstractItem *road = Road();
    TAbstractItem *manhole = MakeItemOn(s, KolodTypeCode, {Rec(road, 2)});
    TAbstractItem *curb = MakeItem(s, BortTypeCode, {{20, 0, 0}, {30, 0, 0}});
    auto *onCurb = dynamic_cast<TDesignBlockItem *>(MakeItemOn(s, DesignBlockTypeCode, {Rec(curb, 1)}));
    onCurb->SetBlockName(Cp("Урна"));
    // Two blocks of one name on a point, two of two names on another, two manholes on a third.
    auto *a = dynamic_cast<TDesignBlockItem *>(MakeItem(s, DesignBlockTypeCode, {{40, 0, 0}}));
    auto *b = dynamic_cast<TDesignBlockItem *>(MakeItemOn(s, DesignBlockTypeCode, {Rec(a, 0)}));
    a->SetBlockName(Cp("Скамья"));
    b->SetBlockName(Cp("Скамья"));
    auto *c = dynamic_cast<TDesignBlockItem *>(MakeItem(s, DesignBlockTypeCode, {{50, 0, 0}}));
    auto *d = dynamic_cast<TDesignBlockItem *>(MakeItemOn(s, DesignBlockTypeCode, {Rec(c, 0)}));
    c->SetBlockName(Cp("Скамья"));
    d->SetBlockName(Cp("Урна"));
    TAbstractItem *m1 = MakeItem(s, KolodTypeCode, {{60, 0, 0}});
    MakeItemOn(s, KolodTypeCode, {Rec(m1, 0)});

    const TReportTable t = RunPasspCheck(TPasspCheck::AtypicalJoins, s);
    ASSERT_EQ(t.RowCount(), 4);
    EXPECT_EQ(t.Columns().at(0).ToUtf8(), "Подозрения");
    EXPECT_EQ(t.RowFields(0)[0].ToUtf8(), "Колодец&Проезжая часть;");
    EXPECT_EQ(t.RowObject(0), ItemRowObject(*manhole));
    EXPECT_EQ(manhole->Points.CurrentIndex, 0);
    EXPECT_EQ(t.RowFields(1)[0].ToUtf8(), "Оформительский блок&Борт;");
    EXPECT_EQ(t.RowObject(1), ItemRowObject(*onCurb));
    EXPECT_EQ(t.RowFields(2)[0].ToUtf8(), "Сдвоенный оформительский блок: Скамья");
    EXPECT_EQ(t.RowObject(2), ItemRowObject(*a));
    EXPECT_EQ(t.RowFields(3)[0].ToUtf8(), "Сдвоенный колодец");
    EXPECT_EQ(t.RowObject(3), ItemRowObject(*m1));
}

TEST_F(PassportChecks, DuplicateEdgesOfCurbsCurvesAndDesignLinesOfOneLook) {
    // Edges 1 and 2 of the first curb doubled by two others: a line each, the later edge marked.
    TAbstractItem *c1 = MakeItem(s, BortTypeCode, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}});
    TAbstractItem *c2 = MakeItemOn(s, BortTypeCode, {Rec(c1, 2), Rec(c1, 1)});
    TAbstractItem *c3 = MakeItemOn(s, BortTypeCode, {Rec(c1, 2), Rec(c1, 3)});
    MakeItemOn(s, BortTypeCode, {Rec(c1, 0), Rec(c1, 2)}); // shares vertices, not an edge
    auto *l1 = dynamic_cast<TDesignLineItem *>(MakeItem(s, DesignLineTypeCode, {{0, 5, 0}, {10, 5, 0}}));
    auto *l2 = dynamic_cast<TDesignLineItem *>(MakeItemOn(s, DesignLineTypeCode, {Rec(l1, 0), Rec(l1, 1)}));
    auto *l3 = dynamic_cast<TDesignLineItem *>(MakeItem(s, DesignLineTypeCode, {{0, 9, 0}, {10, 9, 0}}));
    auto *l4 = dynamic_cast<TDesignLineItem *>(MakeItemOn(s, DesignLineTypeCode, {Rec(l3, 0), Rec(l3, 1)}));
    l4->SetColor(MakeD3DColor(255, 0, 0, 255));
    TAbstractItem *arc = MakeItem(s, ArcCoordsTypeCode, {{0, 20, 0}, {5, 22, 0}, {10, 20, 0}});
    MakeItemOn(s, ArcCoordsTypeCode, {Rec(arc, 1), Rec(arc, 2)});

    const TReportTable t = RunPasspCheck(TPasspCheck::DuplicateEdges, s);
    ASSERT_EQ(t.RowCount(), 4);
    for (int r : {0, 1}) {
        EXPECT_EQ(t.RowFields(r)[0].ToUtf8(), "Дублирующее ребро борта");
        EXPECT_EQ(t.RowObject(r), ItemRowObject(*c1));
    }
    EXPECT_EQ(c1->Points.CurrentIndex, 2);
    EXPECT_EQ(c2->Points.CurrentIndex, -1);
    EXPECT_EQ(c3->Points.CurrentIndex, -1);
    EXPECT_EQ(t.RowFields(2)[0].ToUtf8(), "Дублирующее ребро кривой");
    EXPECT_EQ(t.RowObject(2), ItemRowObject(*arc));
    EXPECT_EQ(arc->Points.CurrentIndex, 1);
    EXPECT_EQ(t.RowFields(3)[0].ToUtf8(), "Дублирующее ребро оф.линии");
    EXPECT_EQ(t.RowObject(3), ItemRowObject(*l1));
    (void)l2;
}

// The limit holds inside an item too: a curb doubled edge for edge along twelve edges.
TEST_F(PassportChecks, ACurbDoubledAlongManyEdgesStopsAtTheLimit) {
    TAbstractItem *curb = MakeItem(s, BortTypeCode, {{0, 0, 0}, {1, 0, 0}});
    for (int i = 2; i <= 12; ++i)
        curb->Points.InsertNewPoint(i, {float(i), 0, 0});
    TAbstractItem *twin = MakeItemOn(s, BortTypeCode, {Rec(curb, 0), Rec(curb, 1)});
    for (int i = 2; i <= 12; ++i)
        twin->Points.Insert(i, Rec(curb, i));
    EXPECT_EQ(Found(TPasspCheck::DuplicateEdges, 10).size(), 10u);
    EXPECT_EQ(curb->Points.CurrentIndex, 9);
    EXPECT_EQ(Found(TPasspCheck::DuplicateEdges).size(), 12u);
    EXPECT_EQ(curb->Points.CurrentIndex, 11);
}

// Doubled blocks and manholes are all listed whatever the limit.
TEST_F(PassportChecks, DoubledBlocksAndManholesAreNotLimited) {
    for (int i = 0; i < 12; ++i) {
        TAbstractItem *m = MakeItem(s, KolodTypeCode, {{float(10 * i), 0, 0}});
        MakeItemOn(s, KolodTypeCode, {Rec(m, 0)});
        auto *a = dynamic_cast<TDesignBlockItem *>(MakeItem(s, DesignBlockTypeCode, {{float(10 * i), 5, 0}}));
        auto *b = dynamic_cast<TDesignBlockItem *>(MakeItemOn(s, DesignBlockTypeCode, {Rec(a, 0)}));
        a->SetBlockName(Cp("Урна"));
        b->SetBlockName(Cp("Урна"));
    }
    EXPECT_EQ(Found(TPasspCheck::AtypicalJoins, 10).size(), 24u);
}

TEST_F(PassportChecks, OverlappingSurfacesNameTheSmallerFirstWithTheArea) {
    TAbstractItem *road = Road();
    // Sharing an edge only: no overlap.
    MakeItemOn(s, RoadWayTypeCode, {Rec(road, 1), Rec(road, 2)})->Points.InsertNewPoint(2, {20, 5, 0});
    // 1 m² into the road way, two vertices inside it.
    TAbstractItem *walk = MakeItem(s, TrotuarTypeCode, {{4, 9, 0}, {5, 9, 0}, {5, 11, 0}, {4, 11, 0}});
    const TReportTable t = RunPasspCheck(TPasspCheck::AreaOverlaps, s);
    ASSERT_EQ(t.RowCount(), 1);
    EXPECT_EQ(t.RowFields(0)[0].ToUtf8(), "Тротуар/Проезжая часть 1.0000 кв.м.");
    EXPECT_EQ(t.RowObject(0), ItemRowObject(*walk));
    EXPECT_EQ(walk->Points.CurrentIndex, 1);
}

TEST_F(PassportChecks, AnOverlapWithoutAVertexInsideMarksTheVertexAfterTheLastCrossing) {
    MakeItem(s, RoadWayTypeCode, {{0, 0, 0}, {10, 0, 0}, {10, 2, 0}, {0, 2, 0}});
    TAbstractItem *walk = MakeItem(s, TrotuarTypeCode, {{4, -1, 0}, {5, -1, 0}, {5, 3, 0}, {4, 3, 0}});
    EXPECT_EQ(Found(TPasspCheck::AreaOverlaps), Lines{"Тротуар/Проезжая часть 2.0000 кв.м."});
    // The road way's top edge crosses the sidewalk's right side last: the vertex after it.
    EXPECT_EQ(walk->Points.CurrentIndex, 2);
}

// A crossing on the closing side of the smaller outline has no vertex after it in the list: nothing is
// marked (the list's current point stays where it was, inside the list).
TEST_F(PassportChecks, AnOverlapCrossedOnlyOnTheClosingSideMarksNothing) {
    MakeItem(s, RoadWayTypeCode, {{0, 0, 0}, {10, 0, 0}, {10, 2, 0}, {0, 2, 0}});
    TAbstractItem *strip = MakeItem(s, RazdPolTypeCode, {{4, -1, 0}, {5, -1, 0}, {5, 3, 0}, {4, 3, 0}});
    EXPECT_EQ(Found(TPasspCheck::AreaOverlaps), Lines{"Разд. полоса/Проезжая часть 2.0000 кв.м."});
    EXPECT_EQ(strip->Points.CurrentIndex, -1);
}

// 101 findings and more of each limited check: the limits 10 and 100 hold exactly, "Все" lists them all.
TEST_F(PassportChecks, EveryLimitedCheckStopsAtTheLimit) {
    constexpr int Blocks = 101;
    for (int i = 0; i < Blocks; ++i) {
        const float x = 100.0f * float(i);
        // An unattached curb that also borders a road way then nothing (split), doubled by a second curb.
        TAbstractItem *road =
            MakeItem(s, RoadWayTypeCode, {{x, 0, 0}, {x + 10, 0, 0}, {x + 10, 10, 0}, {x, 10, 0}});
        TAbstractItem *curb = MakeItem(s, BortTypeCode, {{x, -20, 0}, {x + 10, -20, 0}});
        MakeItemOn(s, BortTypeCode, {Rec(curb, 0), Rec(curb, 1)});
        TAbstractItem *split = MakeItemOn(s, BortTypeCode, {Rec(road, 0), Rec(road, 1)});
        split->Points.InsertNewPoint(2, {x + 20, 0, 0});
        MakeItemOn(s, KolodTypeCode, {Rec(road, 2)});
        MakeItem(s, TrotuarTypeCode, {{x + 4, 9, 0}, {x + 5, 9, 0}, {x + 5, 11, 0}, {x + 4, 11, 0}});
        TAbstractItem *lawn = MakeItemOn(s, GazonTypeCode, {Rec(curb, 0)});
        lawn->Points.InsertNewPoint(1, {x + 5, -20.05f, 0});
        lawn->Points.InsertNewPoint(2, {x + 5, -25, 0});
    }
    for (const TPasspCheckInfo &info : PasspChecks()) {
        SCOPED_TRACE(info.Title);
        EXPECT_EQ(RunPasspCheck(info.Check, s, 10).RowCount(), 10);
        EXPECT_EQ(RunPasspCheck(info.Check, s, 100).RowCount(), 100);
        EXPECT_GE(RunPasspCheck(info.Check, s, PasspCheckNoLimit).RowCount(), Blocks);
    }
}

} // namespace

namespace {

// A generated street is clean; with faults planted every few blocks each check finds exactly those.
TEST(PassportChecksOnGeneratedStreets, FindExactlyThePlantedFaults) {
    UseObjectClasses();
    RegisterExchangeObjects();
    TStreetStructure s;
    TStreetGenOptions options;
    options.Vertices = 20000;
    GenerateStreet(s, options);
    for (const TPasspCheckInfo &info : PasspChecks())
        EXPECT_EQ(RunPasspCheck(info.Check, s).RowCount(), 0) << info.Title;
    const TPlantedFaults n = PlantPasspFaults(s, StreetGenBlocks(options), 7);
    ASSERT_GT(n.UnattachedCurbs, 10);
    const std::pair<TPasspCheck, int> expected[] = {
        {TPasspCheck::UnattachedCurbs, n.UnattachedCurbs},
        {TPasspCheck::PointsNearOutline, n.PointsNearOutline},
        {TPasspCheck::CurbSplit, n.CurbSplits},
        {TPasspCheck::AtypicalJoins, n.AtypicalJoins},
        {TPasspCheck::DuplicateEdges, n.DuplicateEdges},
        {TPasspCheck::AreaOverlaps, n.AreaOverlaps},
    };
    for (const auto &[check, count] : expected)
        EXPECT_EQ(RunPasspCheck(check, s).RowCount(), count) << PasspCheckInfo(check).Title;
}

} // namespace

namespace {

TEST(PassportChecksOnTheSampleStreet, FindOnlyWhatWasPlacedOnPurpose) {
    UseObjectClasses();
    RegisterExchangeObjects();
    auto s = LoadStreetFile((sptest::SourceDir() / "examples" / "Street.zrv").string());
    // The outer curb along a shoulder then lawns, and the bus bay laid over the lawn.
    std::vector<std::string> found;
    for (const TPasspCheckInfo &info : PasspChecks()) {
        const TReportTable t = RunPasspCheck(info.Check, *s);
        for (int r = 0; r < t.RowCount(); ++r)
            found.push_back(std::string(info.ButtonName) + ": " + t.RowFields(r)[0].ToUtf8());
    }
    EXPECT_EQ(found, (std::vector<std::string>{"Button3: Борт требует разбивки",
                                               "Button5: Проезжая часть/Газон 32.0350 кв.м."}));
    EXPECT_EQ(s->GetStrOption(Cp1251String("PasspNumber")).ToUtf8(), "17/2026");
}

} // namespace

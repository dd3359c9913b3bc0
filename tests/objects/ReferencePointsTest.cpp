// Reference points: lining them up through the current point, the crosses they draw (only with the
// technical details, only within the view, gathered into few draw calls), picking by the nearest vertex,
// and their records.
#include "ObjectsTestUtil.h"

#include "engine/DxRenderer.h"
#include "engine/StreetError.h"
#include "model/ItemLayers.h"
#include "objects/RulerItem.h"
#include "platform/d3d9/RecordingDevice.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

using namespace objtest;
using sptest::ItemRec;
using sptest::Rec;
using sptest::StreetFile;

namespace {

// Each test gets a fresh street S, and Ruler adds a ruler item with the given vertices to it.
class ReferencePoints : public TWithClasses {
protected:
    TRulerItem *Ruler(std::initializer_list<TXYZ> points) {
        return MakeAs<TRulerItem>(S, RulerTypeCode, points);
    }
    TStreetStructure S;
};

TEST_F(ReferencePoints, ArrangingLinesThePointsUpThroughTheCurrentOne) {
    // Every other vertex moves onto the line through the current point at the given angle and
    // keeps its distance. It goes ahead when its direction is less than square to the angle, else
    // behind. At angle 0, (3,4) is 5 away and goes to center + (5,0). (0,4), exactly square, goes
    // behind to center − (4,0).
    constexpr double pi = std::numbers::pi;
    struct TVertex {
        double Dx, Dy;
        bool Ahead; // goes along the angle (else against it)
    };
    struct TCase {
        double Angle;
        std::vector<TVertex> Vertices; // relative to the current point
    };
    const TCase cases[] = {
        // Exactly square vertices go to the far side.
        {0, {{3, 4, true}, {-3, 1, false}, {0, 4, false}, {0, -2, false}}},
        {pi / 2, {{1, 5, true}, {0, -2, false}, {4, 0, false}, {-3, 0, false}}},
        {pi, {{-2, 0.5, true}, {1, 0, false}, {0, -3, false}}},
        {-pi / 2, {{0.1, -2, true}, {0, 3, false}, {2, 0, false}}},
        {0.7, {{5, 1, true}, {-1, -5, false}, {-4, 2, false}}},
        {2.5, {{-3, 2, true}, {3, -1, false}}},
        {-3, {{-3, -1, true}, {2, 0.5, false}}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Angle);
        S.Clear();
        const TXYZ center{10, 20, 1.5f};
        auto *ruler = dynamic_cast<TRulerItem *>(S.Lists(RulerTypeCode).AddNew());
        ruler->Points.InsertNewPoint(0, center);
        // The vertices are at height 2 and the centre at 1.5, so the test can check that no height
        // is changed.
        for (const TVertex &v : c.Vertices)
            ruler->Points.InsertNewPoint(ruler->Points.Count(),
                                         {float(center.x + v.Dx), float(center.y + v.Dy), 2});
        ruler->Points.CurrentIndex = 0;
        ruler->ArrangePoints(c.Angle);
        EXPECT_EQ(ruler->Points.GetPoint(0), center);
        for (std::size_t i = 0; i < c.Vertices.size(); ++i) {
            const TVertex &v = c.Vertices[i];
            const double d = std::hypot(v.Dx, v.Dy), a = v.Ahead ? c.Angle : c.Angle + pi;
            const TXYZ p = ruler->Points.GetPoint(static_cast<int>(i) + 1);
            EXPECT_NEAR(p.x, center.x + d * std::cos(a), 1e-4) << i;
            EXPECT_NEAR(p.y, center.y + d * std::sin(a), 1e-4) << i;
            EXPECT_EQ(p.z, 2) << "heights stay";
        }
    }
}

TEST_F(ReferencePoints, ArrangingMovesSharedVerticesAndNeedsACurrentPoint) {
    TRulerItem *ruler = Ruler({{0, 0, 0}, {3, 4, 0}});
    TAbstractItem *fence =
        MakeItemOn(S, RoadWallTypeCode, {ruler->Points.PointRec(1), S.Pool().AddPointRec({9, 9, 0})});
    S.ClearModified();
    // Without a current point nothing moves and the street stays unmodified.
    ruler->Points.CurrentIndex = -1;
    ruler->ArrangePoints(0);
    EXPECT_EQ(ruler->Points.GetPoint(1), (TXYZ{3, 4, 0}));
    EXPECT_FALSE(S.Modified());

    ruler->Points.CurrentIndex = 0;
    ruler->ArrangePoints(0);
    // (3,4) is 5 from the origin, so it lands at (5,0). The fence holds the same point record, so
    // its vertex 0 moves with it.
    EXPECT_EQ(ruler->Points.GetPoint(1), (TXYZ{5, 0, 0}));
    EXPECT_EQ(fence->Points.GetPoint(0), (TXYZ{5, 0, 0})) << "the fence shares the vertex";
    EXPECT_TRUE(S.Modified());
}

TEST_F(ReferencePoints, AnAngleThatIsNoNumberMovesNothingAndTheStreetStillSaves) {
    TRulerItem *ruler = Ruler({{0, 0, 0}, {3, 4, 0}, {-6, 8, 0}});
    TAbstractItem *fence =
        MakeItemOn(S, RoadWallTypeCode, {ruler->Points.PointRec(1), S.Pool().AddPointRec({9, 9, 0})});
    S.ClearModified();
    ruler->Points.CurrentIndex = 0;
    // Neither NaN nor infinity moves any vertex, the shared fence vertex included, and the street
    // is not marked modified. The saved bytes still load.
    for (double angle : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        ruler->ArrangePoints(angle);
        EXPECT_EQ(ruler->Points.GetPoint(1), (TXYZ{3, 4, 0}));
        EXPECT_EQ(ruler->Points.GetPoint(2), (TXYZ{-6, 8, 0}));
        EXPECT_EQ(fence->Points.GetPoint(0), (TXYZ{3, 4, 0}));
    }
    EXPECT_FALSE(S.Modified());
    EXPECT_NO_THROW(LoadBytes(SaveBytes(S)));
}

TEST_F(ReferencePoints, ThePoolRefusesACoordinateThatIsNoNumberNamingTheItem) {
    TRulerItem *ruler = Ruler({{0, 0, 0}, {3, 4, 0}});
    TAbstractItem *fence =
        MakeItemOn(S, RoadWallTypeCode, {ruler->Points.PointRec(1), S.Pool().AddPointRec({9, 9, 0})});
    const int32_t pointId = ruler->Points.PointRec(1)->Id();
    const float bad[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float v : bad)
        for (int axis = 0; axis < 3; ++axis) {
            TXYZ p{1, 2, 3};
            (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = v;
            try {
                ruler->Points.SetPoint(1, p);
                ADD_FAILURE() << "accepted " << v << " on axis " << axis;
            } catch (const EStreetError &e) {
                EXPECT_EQ(std::string(e.what()),
                          "TPointList.SetPoint: TRulerItem " + std::to_string(ruler->ID()) + ", point " +
                              std::to_string(pointId) + ": a coordinate is not a finite number");
            }
            EXPECT_EQ(fence->Points.GetPoint(0), (TXYZ{3, 4, 0})) << "the vertex and its sharers stay";
        }
    const int before = S.Pool().Count();
    // AddPoint with NaN throws before any record is added, so the pool's count is unchanged.
    EXPECT_THROW(S.Pool().AddPoint({0, std::nanf(""), 0}), EStreetError);
    EXPECT_EQ(S.Pool().Count(), before) << "no record is left behind";
    EXPECT_NO_THROW(LoadBytes(SaveBytes(S)));
}

TEST_F(ReferencePoints, PickedByTheNearestVertex) {
    TRulerItem *ruler = Ruler({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    double d = 0;
    // The nearest vertex is (10,10), at √(0.3² + 0.4²) = 0.5, within the limit of 1.
    EXPECT_TRUE(ruler->HitTest({10.3f, 9.6f, 0}, d, 1));
    EXPECT_NEAR(d, 0.5, 1e-6);
    // Between the vertices, the nearest vertex is 5 away: no hit, yet d is still set to that
    // distance.
    EXPECT_FALSE(ruler->HitTest({5, 0, 0}, d, 1)) << "between the points is no hit";
    EXPECT_NEAR(d, 5, 1e-6);
    EXPECT_EQ(S.Lists(RulerTypeCode).FindNearest({9.5f, 0.2f, 0}, {}, 1), ruler);
}

// A frame of the street drawn through a recording device with the layers and view given.
struct TDrawn {
    std::vector<TRecordedDraw> Draws;
};
// Draws only ruler items through a fresh 64×64 recording device and returns the calls it captured.
TDrawn DrawStreet(TStreetStructure &s, uint32_t layers, TXYZ viewCenter, float viewRadius) {
    auto device = std::make_shared<TRecordingDevice>(64, 64);
    TDisplayRenderer renderer(device);
    renderer.BeginDraw();
    s.Draw({&renderer, viewCenter, viewRadius}, TItemTypeSet{RulerTypeCode}, layers);
    renderer.EndDraw();
    return {device->Draws()};
}

TEST_F(ReferencePoints, CrossesOnlyWithTheTechnicalDetailsAndWithinTheView) {
    // The red ruler's vertex at 100 lies outside the view of radius 50 around the origin. The
    // black ruler sets no colour, and the hidden ruler is inactive and draws nothing.
    TRulerItem *red = Ruler({{0, 0, 0}, {10, 0, 0}, {100, 0, 0}});
    red->SetColor(MakeD3DColor(200, 0, 0, 128));
    TRulerItem *black = Ruler({{0, 5, 0}}); // one vertex is enough
    TRulerItem *hidden = Ruler({{1, 1, 0}});
    hidden->Active = false;

    // With the plan layer alone, no cross is drawn.
    EXPECT_TRUE(DrawStreet(S, PlanLayerMask, {0, 0, 0}, 50).Draws.empty());

    const TDrawn drawn = DrawStreet(S, PlanLayerMask | TechLayerMask, {0, 0, 0}, 50);
    ASSERT_EQ(drawn.Draws.size(), 1u) << "the crosses of every item in one call";
    const TRecordedDraw &d = drawn.Draws[0];
    EXPECT_EQ(d.Type, D3DPT_LINELIST);
    const std::vector<TRecordedVertex> v = d.Vertices();
    // The vertex at 100 lies outside the view; each cross is two lines of 1 m, not turned.
    ASSERT_EQ(v.size(), 12u);
    // Each visible vertex gives a horizontal and a vertical line, 0.5 either side of it. That
    // makes three vertices × 2 lines × 2 ends = 12 vertices.
    const std::vector<std::array<float, 4>> expected = {{-0.5f, 0, 0.5f, 0}, {0, -0.5f, 0, 0.5f},
                                                        {9.5f, 0, 10.5f, 0}, {10, -0.5f, 10, 0.5f},
                                                        {-0.5f, 5, 0.5f, 5}, {0, 4.5f, 0, 5.5f}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(v[2 * i].X, expected[i][0]) << i;
        EXPECT_EQ(v[2 * i].Y, expected[i][1]) << i;
        EXPECT_EQ(v[2 * i + 1].X, expected[i][2]) << i;
        EXPECT_EQ(v[2 * i + 1].Y, expected[i][3]) << i;
        // The colour without its alpha: a colour of 0 draws black.
        EXPECT_EQ(v[2 * i].Color, i < 4 ? MakeD3DColor(200, 0, 0, 255) : MakeD3DColor(0, 0, 0, 255)) << i;
    }

    // An item's own Draw draws the same crosses.
    auto device = std::make_shared<TRecordingDevice>(64, 64);
    TDisplayRenderer renderer(device);
    renderer.BeginDraw();
    // The technical layer draws the single cross (4 vertices); the plan-only call adds nothing.
    // Both calls end up in one recorded draw.
    black->Draw({&renderer, {0, 0, 0}, 50}, TechLayerMask);
    black->Draw({&renderer, {0, 0, 0}, 50}, PlanLayerMask);
    renderer.EndDraw();
    ASSERT_EQ(device->Draws().size(), 1u);
    EXPECT_EQ(device->Draws()[0].Vertices().size(), 4u);
}

// ---- Records

ItemRec RulerRec(int32_t id, std::vector<int32_t> points, std::optional<uint8_t> flag,
                 std::optional<std::array<uint8_t, 4>> bgra) {
    // Builds a RULER record. RULERTXT is written only when a flag is given, and RULERCLR only when
    // colour bytes are given, in the order passed.
    ItemRec r = Rec("RULER", id, std::move(points));
    if (flag)
        r.Extra.Tag("RULERTXT").U8(*flag);
    if (bgra)
        r.Extra.Tag("RULERCLR").U8((*bgra)[0]).U8((*bgra)[1]).U8((*bgra)[2]).U8((*bgra)[3]);
    return r;
}

// Pool points with ids 1 to 3, used by the ruler records.
StreetFile WithPoints() {
    StreetFile f = StreetFile::Canonical();
    f.Points = {{1, 0, 0}, {2, 10, 0}, {3, 10, 5}};
    return f;
}

TEST_F(ReferencePoints, RecordsWriteBackAndKeepTheColourByteOrder) {
    StreetFile f = WithPoints();
    // The colour bytes are stored blue, green, red, alpha, so 0x33 0x22 0x11 0x80 reads as red
    // 0x11, green 0x22, blue 0x33 and alpha 0x80.
    f.Lists = {{"RULER",
                {RulerRec(1, {1, 2, 3}, 1, std::array<uint8_t, 4>{0x33, 0x22, 0x11, 0x80}),
                 RulerRec(2, {2}, 0, std::array<uint8_t, 4>{0, 0, 0, 0})}}};
    const std::vector<uint8_t> bytes = f.Bytes();
    std::unique_ptr<TStreetStructure> s = LoadBytes(bytes);
    EXPECT_FALSE(s->Modified());
    EXPECT_EQ(SaveBytes(*s), bytes);
    auto *one = dynamic_cast<TRulerItem *>(s->Lists(RulerTypeCode).FindById(1));
    auto *single = dynamic_cast<TRulerItem *>(s->Lists(RulerTypeCode).FindById(2));
    ASSERT_TRUE(one && single) << "a single vertex is a valid item";
    EXPECT_EQ(one->TextFlag(), 1);
    EXPECT_EQ(one->Color(), MakeD3DColor(0x11, 0x22, 0x33, 0x80));
    EXPECT_EQ(single->Points.Count(), 1);

    // Without the tags both are written with their defaults; without a vertex the item is dropped.
    StreetFile bare = WithPoints();
    // Item 1 lacks both tags and is written back with flag 0 and colour bytes 0. Item 2 has no
    // vertex and is absent from the saved file.
    bare.Lists = {
        {"RULER", {RulerRec(1, {1, 2}, std::nullopt, std::nullopt), RulerRec(2, {}, 1, std::nullopt)}}};
    StreetFile expected = WithPoints();
    expected.Lists = {{"RULER", {RulerRec(1, {1, 2}, 0, std::array<uint8_t, 4>{0, 0, 0, 0})}}};
    EXPECT_EQ(SaveBytes(*LoadBytes(bare.Bytes())), expected.Bytes());
}

} // namespace

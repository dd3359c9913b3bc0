// Public-transport stops: their records, the pavilion and flag shapes and colours, the road way found to
// their right over every crossing, bus bays, and their place along the axis.
#include "ObjectsTestUtil.h"

#include "engine/DxRenderer.h"
#include "model/ItemLayers.h"
#include "objects/RoadWay.h"
#include "objects/StopItem.h"
#include "platform/d3d9/RecordingDevice.h"

#include <cmath>

using namespace objtest;
using sptest::ByteBuilder;
using sptest::ItemRec;
using sptest::Rec;
using sptest::StreetFile;

namespace {

// Fields of one stop record. The defaults (length 4, width 2, pavilion 1, no name or routes,
// platform 0) are also what a new stop starts with and what a record without its own tags writes
// back as, so `plain` below stands for both.
struct TStopFields {
    float Length = 4, Width = 2;
    std::string Name, Routes;
    float Platform = 0;
    uint8_t Pavilion = 1;
};

// A stop record as our writer lays it out.
ItemRec StopRec(int32_t id, std::vector<int32_t> points, const TStopFields &f) {
    // The tags go into the record's extra part in a fixed order; name and routes are written only
    // when set. The round trips below compare bytes, so this order and the omission of empty
    // strings must match what the street itself writes.
    ItemRec r = Rec("STOP", id, std::move(points));
    r.Extra.Tag("STOPLENG").F32(f.Length).Tag("STOPWIDT").F32(f.Width);
    if (!f.Name.empty())
        r.Extra.Tag("STOPNAME").Str(f.Name);
    if (!f.Routes.empty())
        r.Extra.Tag("STOPROOT").Str(f.Routes);
    r.Extra.Tag("STOPTRSQ").F32(f.Platform).Tag("STOP_PAV").U8(f.Pavilion);
    return r;
}

// Points 1 to 4 are the corners of a 10 by 5 rectangle. Stop records refer to them by these ids,
// and a record needs two of them to survive loading.
StreetFile WithPoints() {
    StreetFile f = StreetFile::Canonical();
    f.Points = {{1, 0, 0}, {2, 10, 0}, {3, 10, 5}, {4, 0, 5}};
    return f;
}

// Each helper adds an item to `S`. `Road` sets the passport category that the bus bay checks read.
// `Axis` names both sides so `GetAxisSideName` can be compared with known strings.
class Stops : public TWithClasses {
protected:
    TStopItem *Stop(TXYZ p0, TXYZ p1) { return MakeAs<TStopItem>(S, StopTypeCode, {p0, p1}); }
    TRoadWayItem *Road(std::initializer_list<TXYZ> points, const char *category = "") {
        auto *r = MakeAs<TRoadWayItem>(S, RoadWayTypeCode, points);
        r->SetPasspCategory(Cp(category));
        return r;
    }
    TAxisItem *Axis(std::initializer_list<TXYZ> points) {
        auto *a = MakeAs<TAxisItem>(S, AxisTypeCode, points);
        a->SetRightSideName(Cp("правая"));
        a->SetLeftSideName(Cp("левая"));
        return a;
    }
    TStreetStructure S;
};

// Compares x and y only, to 1e-5; z is ignored. A size mismatch ends only this helper, not the
// calling test.
void ExpectPoints(const std::vector<TXYZ> &got, const std::vector<TXYZ> &want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-5) << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-5) << i;
    }
}

TEST_F(Stops, RecordsWriteBackByteForByteAndAOneVertexStopIsDropped) {
    TStopFields plain;
    TStopFields named;
    named.Name = W("Площадь Победы");
    named.Routes = "5, 12, 41";
    // The commas chain assignments, so all three sizes are set in one statement.
    named.Length = 6.5f, named.Width = 1.5f, named.Platform = 18.25f;
    TStopFields pole;
    // A pole (no pavilion) with zero sizes and a name, to show that zeros and a missing pavilion
    // also write back unchanged.
    pole.Pavilion = 0, pole.Length = 0, pole.Width = 0, pole.Name = W("Рынок");
    StreetFile f = WithPoints();
    f.Lists = {{"STOP", {StopRec(1, {1, 2}, plain), StopRec(2, {3, 4}, named), StopRec(3, {2, 3}, pole)}}};
    const std::vector<uint8_t> bytes = f.Bytes();
    std::unique_ptr<TStreetStructure> s = LoadBytes(bytes);
    // Loading alone must not mark the street as modified, or a save prompt would follow every
    // open.
    EXPECT_FALSE(s->Modified());
    EXPECT_EQ(SaveBytes(*s), bytes);
    auto *stop = dynamic_cast<TStopItem *>(s->Lists(StopTypeCode).FindById(2));
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->Name(), Cp("Площадь Победы"));
    EXPECT_EQ(stop->Routes(), Cp1251String("5, 12, 41"));
    EXPECT_EQ(stop->Length(), 6.5f);
    EXPECT_EQ(stop->PlatformArea(), 18.25f);

    // One vertex: dropped; the other record stays. Without its own tags a stop takes the defaults.
    StreetFile in = WithPoints();
    // Record 1 names a single point and is dropped. Record 2 carries no stop tags at all.
    in.Lists = {{"STOP", {StopRec(1, {1}, named), Rec("STOP", 2, {3, 4})}}};
    StreetFile out = WithPoints();
    // The survivor comes back with every default tag written out, i.e. as `StopRec` with `plain`.
    out.Lists = {{"STOP", {StopRec(2, {3, 4}, plain)}}};
    s = LoadBytes(in.Bytes());
    EXPECT_EQ(s->Lists(StopTypeCode).Count(), 1);
    EXPECT_EQ(SaveBytes(*s), out.Bytes());
}

// `SetPavilion(0)` marks the street modified and zeroes both sizes. Turning the pavilion back on
// does not restore them.
TEST_F(Stops, ClearingThePavilionZeroesItsSizes) {
    TStopItem *stop = Stop({0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(stop->Width(), 2.0f);
    EXPECT_EQ(stop->Length(), 4.0f);
    EXPECT_EQ(stop->Pavilion(), 1);
    S.ClearModified();
    stop->SetPavilion(0);
    EXPECT_TRUE(S.Modified());
    EXPECT_EQ(stop->Width(), 0.0f);
    EXPECT_EQ(stop->Length(), 0.0f);
    stop->SetPavilion(1);
    EXPECT_EQ(stop->Pavilion(), 1);
    EXPECT_EQ(stop->Width(), 0.0f) << "the sizes stay 0 until edited";
    EXPECT_EQ(stop->Length(), 0.0f);
}

// Outlines are relative to P0 = (10, 20). A pavilion is a closed rectangle, length 4 along P0→P1
// and width 2 to its left. A flag has six points. Without an axis it always faces +x; with an axis
// it takes the axis direction whatever P1 is.
TEST_F(Stops, PavilionsAndFlagsAlongAndAgainstTheAxis) {
    struct TCase {
        const char *Name;
        TXYZ P1;
        uint8_t Pavilion;
        bool WithAxis;
        std::vector<TXYZ> Outline; // relative to P0 = (10, 20)
    };
    const TCase cases[] = {
        {"pavilion along +x: on the left", {11, 20, 0}, 1, false, {{0, 0}, {0, 2}, {4, 2}, {4, 0}, {0, 0}}},
        {"pavilion along +y", {10, 25, 0}, 1, false, {{0, 0}, {-2, 0}, {-2, 4}, {0, 4}, {0, 0}}},
        {"pavilion of coincident points takes angle 0",
         {10, 20, 0},
         1,
         false,
         {{0, 0}, {0, 2}, {4, 2}, {4, 0}, {0, 0}}},
        {"flag along +x without an axis",
         {12, 20, 0},
         0,
         false,
         {{0, 0}, {0.5f, 0}, {0, 1.5f}, {0, 2.5f}, {1.5f, 1.5f}, {1.5f, 2.5f}}},
        {"flag against +x without an axis turns to +x",
         {8, 20, 0},
         0,
         false,
         {{0, 0}, {0.5f, 0}, {0, 1.5f}, {0, 2.5f}, {1.5f, 1.5f}, {1.5f, 2.5f}}},
        {"flag along an axis running +y",
         {10, 23, 0},
         0,
         true,
         {{0, 0}, {0, 0.5f}, {-1.5f, 0}, {-2.5f, 0}, {-1.5f, 1.5f}, {-2.5f, 1.5f}}},
        {"flag against an axis running +y follows the axis",
         {10, 17, 0},
         0,
         true,
         {{0, 0}, {0, 0.5f}, {-1.5f, 0}, {-2.5f, 0}, {-1.5f, 1.5f}, {-2.5f, 1.5f}}},
        {"flag of coincident points without an axis",
         {10, 20, 0},
         0,
         false,
         {{0, 0}, {0.5f, 0}, {0, 1.5f}, {0, 2.5f}, {1.5f, 1.5f}, {1.5f, 2.5f}}},
    };
    // `S.Clear` runs for each case, so an axis set by one case does not turn the flag of the next.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        S.Clear();
        if (c.WithAxis)
            S.SetMainAxis(Axis({{0, 0, 0}, {0, 100, 0}}));
        // The stop is made with a distinct second vertex, which is then moved to the case's P1.
        // This is how the coincident-point cases get built.
        TStopItem *stop = Stop({10, 20, 0}, {10, 21, 0});
        stop->Points.SetPoint(1, c.P1);
        stop->SetPavilion(c.Pavilion);
        // The sizes are set after the pavilion flag, so pavilion outlines always rest on width 2
        // and length 4.
        if (c.Pavilion) {
            stop->SetWidth(2);
            stop->SetLength(4);
        }
        std::vector<TXYZ> want;
        for (const TXYZ &p : c.Outline)
            want.push_back({10 + p.x, 20 + p.y, 0});
        ExpectPoints(stop->Outline(), want);
        // P0 = P1 gives a zero-length direction. The outline must still be finite, falling back to
        // angle 0.
        for (const TXYZ &p : stop->Outline())
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
}

// The default stop at the origin has corners (0,0), (0,2), (4,2) and (4,0). (4.2, 2.1) lies
// hypot(0.2, 0.1) ≈ 0.224 from corner (4,2), inside 0.5. The centre (2,1) is about 2.24 from every
// corner, so it misses.
TEST_F(Stops, HitOnTheOutlineVertices) {
    TStopItem *stop = Stop({0, 0, 0}, {1, 0, 0});
    double d = 0;
    EXPECT_TRUE(stop->HitTest({4.2f, 2.1f, 0}, d, 0.5));
    EXPECT_NEAR(d, std::hypot(0.2, 0.1), 1e-6);
    EXPECT_FALSE(stop->HitTest({2, 1, 0}, d, 0.5)) << "inside the rectangle, away from its corners";
    EXPECT_EQ(S.FindNearestItem({4, 2.2f, 0}, TItemTypeSet{StopTypeCode}, 0.5), stop)
        << "the picking index files the stop by its outline";

    // A flag turns with an axis set after the index filed it: still picked at its plate.
    TStopItem *pole = Stop({20, 0, 0}, {19, 0, 0});
    pole->SetPavilion(0);
    EXPECT_EQ(S.FindNearestItem({21.5f, 2.5f, 0}, TItemTypeSet{StopTypeCode}, 0.3), pole);
    S.SetMainAxis(Axis({{100, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(S.FindNearestItem({18.5f, -2.5f, 0}, TItemTypeSet{StopTypeCode}, 0.3), pole);
}

// The colours of the lines and triangles a street of stops draws.
struct TDrawnColours {
    std::vector<D3DCOLOR> Lines, Triangles;
    std::size_t LineVertices = 0, TriangleVertices = 0;
};
// Draws only stops on the plan and tech layers into a 64 by 64 recording device. Each recorded
// vertex's colour is filed under lines (line list or strip) or, for any other primitive, under
// triangles.
TDrawnColours DrawStops(TStreetStructure &s) {
    auto device = std::make_shared<TRecordingDevice>(64, 64);
    TDisplayRenderer renderer(device);
    renderer.BeginDraw();
    s.Draw({&renderer, {0, 0, 0}, 1000}, TItemTypeSet{StopTypeCode}, PlanLayerMask | TechLayerMask);
    renderer.EndDraw();
    TDrawnColours out;
    for (const TRecordedDraw &d : device->Draws()) {
        const bool lines = d.Type == D3DPT_LINELIST || d.Type == D3DPT_LINESTRIP;
        for (const TRecordedVertex &v : d.Vertices()) {
            (lines ? out.Lines : out.Triangles).push_back(v.Color);
            ++(lines ? out.LineVertices : out.TriangleVertices);
        }
    }
    return out;
}

// Red pavilion: 4 edges plus 2 diagonals as line pairs, giving 12 vertices. Yellow: two filled
// triangles (6 vertices) and a dark 4-edge outline (8). Flag: 8 segments, giving 16.
TEST_F(Stops, YellowPavilionsRedPavilionsAndRedFlags) {
    TStopItem *pavilion = Stop({0, 0, 0}, {1, 0, 0});
    TDrawnColours red = DrawStops(S);
    EXPECT_EQ(red.TriangleVertices, 0u);
    EXPECT_EQ(red.LineVertices, 12u) << "the rectangle and its two diagonals";
    for (D3DCOLOR c : red.Lines)
        EXPECT_EQ(c, TStopItem::Red);

    // The items are invalidated after the option changes, before drawing again, so the stops are
    // rebuilt with the new option.
    S.SetStrOption(Cp1251String("StopsYellow"), Cp1251String("1"));
    S.InvalidateAllItems();
    TDrawnColours yellow = DrawStops(S);
    EXPECT_EQ(yellow.TriangleVertices, 6u);
    for (D3DCOLOR c : yellow.Triangles)
        EXPECT_EQ(c, TStopItem::YellowFill);
    EXPECT_EQ(yellow.LineVertices, 8u) << "the outline only";
    for (D3DCOLOR c : yellow.Lines)
        EXPECT_EQ(c, TStopItem::DarkOutline);

    pavilion->SetPavilion(0);
    TDrawnColours flag = DrawStops(S);
    EXPECT_EQ(flag.TriangleVertices, 0u);
    EXPECT_EQ(flag.LineVertices, 16u) << "pole, tick, plate and its diagonals";
    for (D3DCOLOR c : flag.Lines)
        EXPECT_EQ(c, TStopItem::Red);
}

// Only hits along that 100 m ray count. A road way at y > 0 lies to the stop's left and is never
// found. A miss gives distance -1.
TEST_F(Stops, TheRoadWayToTheRightOverEveryCrossing) {
    // The stop at the origin looks along +x: its ray runs down -y for 100 m.
    struct TCase {
        const char *Name;
        std::vector<std::vector<TXYZ>> Roads;
        float Distance;
        int Road; // index of the road way found, -1 none
    };
    const TCase cases[] = {
        {"no road way", {}, -1, -1},
        {"a road way beyond 100 m", {{{-5, -101, 0}, {5, -101, 0}, {5, -120, 0}, {-5, -120, 0}}}, -1, -1},
        {"a road way to the left does not count", {{{-5, 3, 0}, {5, 3, 0}, {5, 10, 0}, {-5, 10, 0}}}, -1, -1},
        {"the near edge of a road way", {{{-5, -3, 0}, {5, -3, 0}, {5, -10, 0}, {-5, -10, 0}}}, 3, 0},
        // A C open to the side, its contour starting at the far bottom: crossed at -30, -25, -10 and -4,
        // in that contour order; the nearest is the fourth.
        {"a concave road way crossed four times",
         {{{-5, -30, 0},
           {5, -30, 0},
           {5, -25, 0},
           {-3, -25, 0},
           {-3, -10, 0},
           {5, -10, 0},
           {5, -4, 0},
           {-5, -4, 0}}},
         4,
         0},
        {"two road ways: the nearer",
         {{{-5, -20, 0}, {5, -20, 0}, {5, -30, 0}, {-5, -30, 0}},
          {{-5, -6, 0}, {5, -6, 0}, {5, -9, 0}, {-5, -9, 0}}},
         6,
         1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        S.Clear();
        std::vector<TRoadWayItem *> roads;
        for (const auto &outline : c.Roads) {
            // Points are appended at `Count()`, so each contour keeps the order listed. The
            // concave case relies on that order to put the nearest crossing last.
            auto *road = dynamic_cast<TRoadWayItem *>(S.Lists(RoadWayTypeCode).AddNew());
            for (const TXYZ &p : outline)
                road->Points.InsertNewPoint(road->Points.Count(), p);
            roads.push_back(road);
        }
        TStopItem *stop = Stop({0, 0, 0}, {1, 0, 0});
        TRoadWayItem *found = nullptr;
        // `FindRoadWay` returns the distance and sets `found`. `RoadWayDistance` must agree with
        // it.
        EXPECT_NEAR(stop->FindRoadWay(found), c.Distance, 1e-5);
        EXPECT_EQ(found, c.Road < 0 ? nullptr : roads[std::size_t(c.Road)]);
        EXPECT_NEAR(stop->RoadWayDistance(), c.Distance, 1e-5);
        if (c.Road < 0) {
            EXPECT_EQ(stop->BusBayArea(), 0) << "no bus bay without a road way";
        }
    }
}

// The stop at (5,0) looks along +x, so its ray first meets `bay` at y = -3. `bay` is 20 by 3, an
// area of 60.
TEST_F(Stops, BusBaysAreTheNeighboursNamedAsStopBays) {
    // The stop's road way and two neighbours sharing its vertices, one a stop bay, one not; a stop bay
    // that shares nothing is left out.
    TRoadWayItem *bay = Road({{0, -3, 0}, {20, -3, 0}, {20, -6, 0}, {0, -6, 0}}, "карман остановочный");
    // Point records 2 and 3 are (20,-6) and (0,-6). Items built on these same records are
    // neighbours of `bay`.
    TStreetPointRec *a = bay->Points.PointRec(2), *b = bay->Points.PointRec(3);
    auto *next = dynamic_cast<TRoadWayItem *>(MakeItemOn(
        S, RoadWayTypeCode, {b, a, S.Pool().AddPointRec({20, -9, 0}), S.Pool().AddPointRec({0, -9, 0})}));
    // `next` uses b, a, (20,-9), (0,-9), another 20 by 3 rectangle of area 60. Its category in
    // capitals still matches: the bay test ignores letter case.
    next->SetPasspCategory(Cp("КАРМАН ОСТ."));
    auto *lane = dynamic_cast<TRoadWayItem *>(MakeItemOn(
        S, RoadWayTypeCode, {a, S.Pool().AddPointRec({30, -6, 0}), S.Pool().AddPointRec({30, -3, 0})}));
    lane->SetPasspCategory(Cp("проезжая часть"));
    // This road way shares no point record with `bay`, so its bay-like name does not matter.
    Road({{50, -3, 0}, {60, -3, 0}, {60, -6, 0}}, "карман ост");
    TStopItem *stop = Stop({5, 0, 0}, {6, 0, 0});

    TConnectedItems found(false);
    stop->CollectBusBays(found);
    ASSERT_EQ(found.Count(), 2);
    EXPECT_EQ(found.Items(0), bay) << "the stop's road way itself, written in small letters";
    EXPECT_EQ(found.Items(1), next);
    // Bus bay area is `bay` 60 plus `next` 60.
    EXPECT_NEAR(stop->BusBayArea(), 60 + 60, 1e-4);

    // The nearest road way must itself be a bay: a plain road way gives none.
    bay->SetPasspCategory(Cp("остановка"));
    EXPECT_EQ(stop->BusBayArea(), 0);
    // "КАРМАН" alone makes the nearest road way a bay, but only neighbours with both words are counted:
    // then not the road way itself nor a neighbour that is a bay for something else.
    bay->SetPasspCategory(Cp("Карман"));
    lane->SetPasspCategory(Cp("карман"));
    TConnectedItems neighbours(false);
    stop->CollectBusBays(neighbours);
    ASSERT_EQ(neighbours.Count(), 1);
    EXPECT_EQ(neighbours.Items(0), next);
    EXPECT_NEAR(stop->BusBayArea(), 60, 1e-4);
    // Fewer than 2 vertices: -1.
    auto *lone = dynamic_cast<TStopItem *>(S.Lists(StopTypeCode).AddNew());
    lone->Points.InsertNewPoint(0, {5, 0, 0});
    EXPECT_EQ(lone->BusBayArea(), -1);
}

TEST_F(Stops, StartEndAndSideAlongTheAxis) {
    TStopItem *stop = Stop({10, 3, 0}, {9, 3, 0}); // against the axis, left of it
    EXPECT_EQ(stop->GetAxisSideName(), Cp1251String("???"));
    EXPECT_EQ(stop->AxisStart(), -1);
    EXPECT_EQ(stop->AxisEnd(), -1);

    TAxisItem *axis = Axis({{0, 0, 0}, {100, 0, 0}});
    // The stop sits at y = 3, left of an axis running +x. Its pavilion runs 4 m back from x = 10,
    // so it spans stations 6 to 10.
    S.SetMainAxis(axis);
    EXPECT_EQ(stop->GetAxisSideName(), Cp("левая"));
    EXPECT_NEAR(stop->AxisStart(), 6, 1e-4) << "the pavilion runs back along the axis";
    EXPECT_NEAR(stop->AxisEnd(), 10, 1e-4);

    // y = 0 lies on the axis and counts as right, as does y = -2.
    stop->Points.SetPoint(0, {10, 0, 0});
    EXPECT_EQ(stop->GetAxisSideName(), Cp("правая")) << "on the axis counts as right";
    stop->Points.SetPoint(0, {10, -2, 0});
    EXPECT_EQ(stop->GetAxisSideName(), Cp("правая"));
}

} // namespace

// Radius and slope measures: their records, the circle through three plan points with its turn and arc,
// the slope and vertical radius from the survey's stations and heights, picking and drawing.
#include "ObjectsTestUtil.h"

#include "engine/DxRenderer.h"
#include "model/ItemLayers.h"
#include "objects/MeasureItems.h"
#include "objects/SurveyHeights.h"
#include "platform/d3d9/RecordingDevice.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>

using namespace objtest;
using sptest::ItemRec;
using sptest::Rec;
using sptest::StreetFile;

namespace {

constexpr double Pi = std::numbers::pi;

struct TPair {
    float S, H;
};

ItemRec SlopeRec(int32_t id, std::vector<int32_t> points, std::optional<std::array<TPair, 3>> values) {
    ItemRec r = Rec("SLOPMEAS", id, std::move(points));
    if (values) {
        r.Extra.Tag("SLOPEVAL");
        for (const TPair &p : *values)
            r.Extra.F32(p.S).F32(p.H);
    }
    return r;
}

StreetFile MeasureStreet() {
    StreetFile f = StreetFile::Canonical();
    f.Points = {{1, 0, 0}, {2, 10, 0}, {3, 20, 5}, {4, 30, 0}};
    f.Lists = {{"RAD_MEAS", {Rec("RAD_MEAS", 1, {1, 2, 3}), Rec("RAD_MEAS", 2, {3, 2, 4})}},
               {"SLOPMEAS",
                {SlopeRec(1, {1, 4}, std::array<TPair, 3>{{{12.5f, 101.25f}, {0, 0}, {62.5f, 102.25f}}}),
                 SlopeRec(2, {1, 2, 3}, std::array<TPair, 3>{{{0, 7}, {50, 8}, {100, -7.5f}}})}}};
    return f;
}

// With STREETPLAN_STREET_SEEDS naming a folder the canonical streets are also written there: the street
// and fragment readers' fuzz seeds are made so.
void KeepSeed(const std::string &name, const std::vector<uint8_t> &bytes) {
    if (const char *folder = std::getenv("STREETPLAN_STREET_SEEDS"); folder && *folder)
        sptest::WriteFileBytes(std::string(folder) + "/" + name, bytes);
}

// A survey whose frame nearest to a point is what the test says.
class TFakeSurvey : public ISurveyHeights {
public:
    std::function<std::optional<TSurveyFramePlace>(const TXYZ &)> Nearest;
    int Asked = 0;
    std::optional<TSurveyFramePlace> NearestFrame(const TXYZ &point) override {
        ++Asked;
        return Nearest(point);
    }
};

class Measures : public TWithClasses {
protected:
    ~Measures() override { SetSurveyHeights(nullptr); }
    TStreetStructure S;
};

// The circle through three points worked out apart from the item: the radius from the sides' lengths and
// the triangle's area (R = abc / 4K).
double CircumRadius(const TXYZ &a, const TXYZ &b, const TXYZ &c) {
    const double ab = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
    const double bc = std::hypot(double(c.x) - b.x, double(c.y) - b.y);
    const double ca = std::hypot(double(a.x) - c.x, double(a.y) - c.y);
    const double k =
        std::fabs((double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y)) / 2;
    return ab * bc * ca / (4 * k);
}

} // namespace

TEST_F(Measures, RecordsWriteBackByteForByte) {
    const std::vector<uint8_t> bytes = MeasureStreet().Bytes();
    KeepSeed("measures.zrv", bytes);
    auto s = LoadBytes(bytes);
    EXPECT_FALSE(s->Modified());
    ASSERT_EQ(s->Lists(RadiusMeasureTypeCode).Count(), 2);
    ASSERT_EQ(s->Lists(SlopeMeasureTypeCode).Count(), 2);
    EXPECT_EQ(SaveBytes(*s), bytes);
    auto *two = dynamic_cast<TSlopeMeasureItem *>(s->Lists(SlopeMeasureTypeCode).FindById(1));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->Stations(), (std::array<float, 3>{12.5f, 0, 62.5f}));
    EXPECT_EQ(two->Heights(), (std::array<float, 3>{101.25f, 0, 102.25f}));
    EXPECT_DOUBLE_EQ(two->GetSlope(), 20);
    // Drawing stores nothing.
    auto device = std::make_shared<TRecordingDevice>(64, 64);
    TSurfaceRenderer r(device);
    r.BeginDraw();
    s->Draw({&r, {10, 0, 0}, 1000}, FullTypeSet(), PlanLayerMask);
    r.EndDraw();
    EXPECT_EQ(SaveBytes(*s), bytes);

    // A slope record without its values reads zeros and is written with them; too few vertices drop either.
    StreetFile in = StreetFile::Canonical(), out = StreetFile::Canonical();
    in.Points = out.Points = {{1, 0, 0}, {2, 10, 0}, {3, 20, 5}};
    in.Lists = {{"RAD_MEAS", {Rec("RAD_MEAS", 1, {1, 2})}},
                {"SLOPMEAS", {SlopeRec(1, {1, 2}, std::nullopt), SlopeRec(2, {3}, std::nullopt)}}};
    out.Lists = {{"SLOPMEAS", {SlopeRec(1, {1, 2}, std::array<TPair, 3>{})}}};
    s = LoadBytes(in.Bytes());
    EXPECT_EQ(SaveBytes(*s), out.Bytes());

    // Pasted as a fragment, as the editors copy them.
    const std::vector<uint8_t> fragment = sptest::FragmentBytes(
        {{0, 0, 0, 1}, {10, 0, 0, 2}, {20, 5, 0, 3}},
        {Rec("RAD_MEAS", 1, {1, 2, 3}),
         SlopeRec(1, {1, 2, 3}, std::array<TPair, 3>{{{0, 7}, {50, 8}, {100, -7.5f}}})});
    KeepSeed("measures.frag", fragment);
}

TEST_F(Measures, RadiusAndTurnOfThreePlanPoints) {
    struct TCase {
        const char *Name;
        TXYZ V0, V1, V2;
        double Radius, Turn;
    };
    const double h = 10 / std::sqrt(2.0);
    const TCase cases[] = {
        {"collinear", {0, 0, 0}, {5, 0, 0}, {10, 0, 0}, 0, 0},
        {"a vertex twice", {0, 0, 0}, {0, 0, 0}, {10, 0, 0}, 0, 0},
        {"a quarter to the left", {10, 0, 0}, {float(h), float(h), 0}, {0, 10, 0}, 10, -Pi / 2},
        {"a quarter to the right", {0, 10, 0}, {float(h), float(h), 0}, {10, 0, 0}, 10, Pi / 2},
        {"a shallow curve of 63.5 m",
         {100, 0, 0},
         {100 + 63.5f * float(std::sin(0.3)), 63.5f - 63.5f * float(std::cos(0.3)), 0},
         {100 + 63.5f * float(std::sin(0.6)), 63.5f - 63.5f * float(std::cos(0.6)), 0},
         63.5,
         -0.6},
        {"more than half round", {10, 0, 0}, {0, 10, 0}, {float(-h), float(-h), 0}, 10, 3 * Pi / 4},
    };
    for (const TCase &c : cases) {
        auto *m = MakeAs<TRadiusMeasureItem>(S, RadiusMeasureTypeCode, {c.V0, c.V1, c.V2});
        EXPECT_NEAR(m->GetRadius(), c.Radius, 1e-4) << c.Name;
        EXPECT_NEAR(m->GetTurnAngle(), c.Turn, 1e-5) << c.Name;
        if (c.Radius > 0) {
            EXPECT_NEAR(m->GetRadius(), CircumRadius(c.V0, c.V1, c.V2), 1e-4) << c.Name;
        }
        EXPECT_EQ(m->Centre().has_value(), c.Radius > 0) << c.Name;
    }
    // Moving a vertex is seen at once, also through a vertex the measure shares.
    auto *m = MakeAs<TRadiusMeasureItem>(S, RadiusMeasureTypeCode,
                                         {{10, 0, 0}, {float(h), float(h), 0}, {0, 10, 0}});
    m->Points.SetPoint(1, {5, 0, 0});
    m->Points.SetPoint(2, {0, 0, 0});
    EXPECT_EQ(m->GetRadius(), 0);
    auto *other = MakeItemOn(S, RadiusMeasureTypeCode,
                             {m->Points.PointRec(0), m->Points.PointRec(1), m->Points.PointRec(2)});
    other->Points.SetPoint(1, {0, 20, 0});
    EXPECT_GT(m->GetRadius(), 0);
}

TEST_F(Measures, ArcRunsFromTheFirstToTheLastVertexTheShortWay) {
    struct TCase {
        const char *Name;
        TXYZ V0, V1, V2;
        std::size_t Points;
    };
    const double h = 10 / std::sqrt(2.0);
    const TCase cases[] = {
        {"90 degrees counter-clockwise: 91 steps", {10, 0, 0}, {float(h), float(h), 0}, {0, 10, 0}, 92},
        {"90 degrees clockwise", {0, 10, 0}, {float(h), float(h), 0}, {10, 0, 0}, 92},
        // The middle vertex on the long way round: the arc still takes the short one.
        {"135 degrees apart", {10, 0, 0}, {0, -10, 0}, {float(-h), float(h), 0}, 137},
        {"collinear", {0, 0, 0}, {5, 0, 0}, {10, 0, 0}, 0},
    };
    for (const TCase &c : cases) {
        auto *m = MakeAs<TRadiusMeasureItem>(S, RadiusMeasureTypeCode, {c.V0, c.V1, c.V2});
        const TXYZArray arc = m->ArcPoints();
        ASSERT_EQ(arc.size(), c.Points) << c.Name;
        if (arc.empty())
            continue;
        EXPECT_NEAR(arc.front().x, c.V0.x, 1e-5) << c.Name;
        EXPECT_NEAR(arc.front().y, c.V0.y, 1e-5) << c.Name;
        EXPECT_NEAR(arc.back().x, c.V2.x, 1e-3) << c.Name;
        EXPECT_NEAR(arc.back().y, c.V2.y, 1e-3) << c.Name;
        for (const TXYZ &p : arc)
            EXPECT_NEAR(std::hypot(p.x, p.y), 10, 1e-3) << c.Name;
        // Equal steps, each under a degree.
        const double step = std::hypot(arc[1].x - arc[0].x, arc[1].y - arc[0].y);
        EXPECT_LT(step, 10 * Pi / 180) << c.Name;
        for (std::size_t i = 1; i < arc.size(); ++i)
            EXPECT_NEAR(std::hypot(arc[i].x - arc[i - 1].x, arc[i].y - arc[i - 1].y), step, 1e-4) << c.Name;
    }
}

TEST_F(Measures, DrawnEachFrameInTheirColours) {
    const double h = 10 / std::sqrt(2.0);
    MakeItem(S, RadiusMeasureTypeCode, {{10, 0, 0}, {float(h), float(h), 0}, {0, 10, 0}});
    MakeItem(S, RadiusMeasureTypeCode, {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}});
    MakeItem(S, SlopeMeasureTypeCode, {{0, 0, 0}, {5, 1, 0}, {10, 0, 0}});
    auto device = std::make_shared<TRecordingDevice>(64, 64);
    TSurfaceRenderer r(device);
    r.BeginDraw();
    S.Draw({&r, {0, 0, 0}, 1000}, FullTypeSet(), PlanLayerMask);
    r.EndDraw();
    struct TSeen {
        D3DCOLOR Color;
        std::size_t Vertices;
    };
    std::vector<TSeen> seen;
    for (const TRecordedDraw &d : device->Draws()) {
        const auto v = d.Vertices();
        ASSERT_EQ(d.Type, D3DPT_LINESTRIP);
        seen.push_back({v.front().Color, v.size()});
    }
    const D3DCOLOR sides = MakeD3DColor(255, 128, 64, 255), radii = MakeD3DColor(196, 196, 64, 255),
                   slope = MakeD3DColor(255, 64, 255, 255);
    // The curve: its sides, the radii to both ends and the arc; the straight one only its sides.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].Color, sides);
    EXPECT_EQ(seen[0].Vertices, 3u);
    EXPECT_EQ(seen[1].Color, radii);
    EXPECT_EQ(seen[1].Vertices, 3u);
    EXPECT_EQ(seen[2].Color, radii);
    EXPECT_EQ(seen[2].Vertices, 92u);
    EXPECT_EQ(seen[3].Color, sides);
    EXPECT_EQ(seen[4].Color, slope);
    EXPECT_EQ(seen[4].Vertices, 3u);
}

TEST_F(Measures, PickedAlongTheirSidesNeverBeyondTheEnds) {
    TAbstractItem *radius = MakeItem(S, RadiusMeasureTypeCode, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    TAbstractItem *slope = MakeItem(S, SlopeMeasureTypeCode, {{0, 0, 0}, {10, 0, 0}});
    struct TCase {
        TXYZ At;
        bool Hit;
        double Distance;
    };
    const TCase cases[] = {
        {{5, 0.5f, 0}, true, 0.5},
        {{5, -0.7f, 0}, true, 0.7},
        {{-0.5f, 0, 0}, false, 3.4e38},
        {{5, 3, 0}, false, 3}, // the slope measure's only side; the radius measure is nearer from its second
    };
    for (const TCase &c : cases) {
        double d = 0;
        EXPECT_EQ(slope->HitTest(c.At, d, 1), c.Hit) << c.At.x << "," << c.At.y;
        EXPECT_NEAR(d, c.Distance, 1e-5 * std::max(1.0, c.Distance));
    }
    double d = 0;
    EXPECT_TRUE(radius->HitTest({10.2f, 5, 0}, d, 1));
    EXPECT_NEAR(d, 0.2, 1e-5);
    EXPECT_FALSE(radius->HitTest({10.5f, 10.5f, 0}, d, 1)) << "beyond the last vertex";
}

TEST_F(Measures, SlopeFromTheFramesNearestToTheVertices) {
    // The survey runs along x from path 1000 at height 50, rising 2 % ...
    TFakeSurvey survey;
    survey.Nearest = [](const TXYZ &p) -> std::optional<TSurveyFramePlace> {
        if (p.x < -100)
            return std::nullopt;
        return TSurveyFramePlace{1000 + double(p.x), 50 + 0.02 * p.x};
    };
    auto *m = MakeAs<TSlopeMeasureItem>(S, SlopeMeasureTypeCode, {{0, 3, 0}, {10, 3, 0}});
    // ... without it open nothing is looked up: the values stay.
    EXPECT_EQ(m->Stations(), (std::array<float, 3>{}));
    SetSurveyHeights(&survey);
    m->Points.SetPoint(1, {50, 3, 0});
    EXPECT_EQ(m->Stations(), (std::array<float, 3>{1000, 0, 1050}));
    EXPECT_EQ(m->Heights(), (std::array<float, 3>{50, 0, 51}));
    EXPECT_NEAR(m->GetSlope(), 20, 1e-3) << "50 m and 1 m";
    EXPECT_EQ(m->GetVerticalRadius(), 0);

    // A vertex with no frame near changes nothing.
    m->Points.SetPoint(0, {-200, 3, 0});
    EXPECT_EQ(m->Stations(), (std::array<float, 3>{1000, 0, 1050}));
    SetSurveyHeights(nullptr);
    m->Points.SetPoint(0, {25, 3, 0});
    EXPECT_EQ(m->Stations(), (std::array<float, 3>{1000, 0, 1050}));

    // A third vertex fills the middle pair; three vertices have no slope.
    SetSurveyHeights(&survey);
    m->Points.InsertNewPoint(1, {20, 3, 0});
    EXPECT_EQ(m->Stations(), (std::array<float, 3>{1025, 1020, 1050}));
    EXPECT_EQ(m->GetSlope(), 0);

    // The same stations give no slope; a modified street keeps what was looked up.
    auto *flat = MakeAs<TSlopeMeasureItem>(S, SlopeMeasureTypeCode, {{5, 3, 0}, {5, 8, 0}});
    EXPECT_EQ(flat->GetSlope(), 0);
    EXPECT_TRUE(S.Modified());
}

TEST_F(Measures, VerticalRadiusIsPositiveOverACrest) {
    struct TCase {
        const char *Name;
        std::array<TPair, 3> Values;
        double Radius;
    };
    // A chord of 100 m rising 1 m at its middle: R = (50^2 + 1^2) / 2.
    const TCase cases[] = {
        {"crest", {{{0, 10}, {50, 11}, {100, 10}}}, 1250.5},
        {"crest run backwards", {{{100, 10}, {50, 11}, {0, 10}}}, 1250.5},
        {"sag", {{{0, 10}, {50, 9}, {100, 10}}}, -1250.5},
        {"sag run backwards", {{{100, 10}, {50, 9}, {0, 10}}}, -1250.5},
        {"straight grade", {{{0, 10}, {50, 11}, {100, 12}}}, 0},
        {"two stations alike", {{{0, 10}, {0, 11}, {100, 10}}}, 0},
        {"back and forth", {{{0, 10}, {50, 11}, {20, 10}}}, 0},
    };
    for (const TCase &c : cases) {
        StreetFile f = StreetFile::Canonical();
        f.Points = {{1, 0, 0}, {2, 10, 0}, {3, 20, 0}};
        f.Lists = {{"SLOPMEAS", {SlopeRec(1, {1, 2, 3}, c.Values)}}};
        auto s = LoadBytes(f.Bytes());
        auto *m = dynamic_cast<TSlopeMeasureItem *>(s->Lists(SlopeMeasureTypeCode).FindById(1));
        ASSERT_TRUE(m) << c.Name;
        EXPECT_NEAR(m->GetVerticalRadius(), c.Radius, 1e-3 * std::abs(c.Radius) + 1e-9) << c.Name;
        EXPECT_EQ(m->GetSlope(), 0) << c.Name;
    }
}

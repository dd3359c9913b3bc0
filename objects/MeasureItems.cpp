/*
 * Implements the two measuring items. The radius measure finds the centre of the circle through
 * its three plan vertices, then derives the radius, the signed turn angle and a polyline arc for
 * drawing. The slope measure stores a (station, height) pair per vertex, taken from the nearest
 * survey frame whenever its points change. It computes a per-mille slope or a signed vertical
 * radius from those pairs, and reads and writes them after the common record. Both measures share
 * one hit test: the distance to an inner point of a side.
 */
#include "objects/MeasureItems.h"

#include "engine/DxRenderer.h"
#include "engine/NumText.h"
#include "model/ItemTypes.h"
#include "model/LineItem.h"
#include "model/StreamTags.h"
#include "objects/SurveyHeights.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;

const D3DCOLOR SideColor = MakeD3DColor(255, 128, 64, 255);
const D3DCOLOR RadiusColor = MakeD3DColor(196, 196, 64, 255);
const D3DCOLOR SlopeColor = MakeD3DColor(255, 64, 255, 255);

// The result keeps a's z, since these helpers work on the plan only. Arithmetic is done in double
// and narrowed once at the end.
TXYZ Midpoint(const TXYZ &a, const TXYZ &b) {
    return {float((double(a.x) + b.x) / 2), float((double(a.y) + b.y) / 2), a.z};
}

TXYZ Sub(const TXYZ &a, const TXYZ &b) {
    return {float(double(a.x) - b.x), float(double(a.y) - b.y), float(double(a.z) - b.z)};
}

TXYZ Add(const TXYZ &a, const TXYZ &b) {
    return {float(double(a.x) + b.x), float(double(a.y) + b.y), float(double(a.z) + b.z)};
}

// The distance to the nearest side whose foot lies strictly inside it, for both measures: beyond the ends
// nothing is hit.
bool HitSides(const TPointList &points, const TXYZ &point, double &distance, double maxDistance) {
    distance = InnerSegmentDistance(points.GetPoints(), point);
    return distance < maxDistance;
}

void DrawVertices(const TDxDrawParams &params, const TPointList &points, D3DCOLOR color) {
    if (params.Renderer && points.Count() >= 2)
        params.Renderer->DrawPolyline(points.GetPoints(), color);
}

} // namespace

// n1 is a second point on the bisector of a-b, one left-turned side vector away from m1, and t is
// the fraction along m1→n1 where the two bisectors meet. Example: a(0,0), b(2,0), c(2,2) give a
// vertical bisector through (1,0) and a horizontal one through (2,1), so the centre is (1,1).
std::optional<TXYZ> CircleCentre(const TXYZ &a, const TXYZ &b, const TXYZ &c) {
    const TXYZ m1 = Midpoint(a, b), n1 = Add(m1, VectorPerpLeft(Sub(b, a)));
    const TXYZ m2 = Midpoint(b, c), n2 = Add(m2, VectorPerpLeft(Sub(c, b)));
    float t = 0, u = 0;
    if (!LinesIntersect2(m1, n1, m2, n2, t, u))
        return std::nullopt;
    return TXYZ{float(m1.x + (double(n1.x) - m1.x) * t), float(m1.y + (double(n1.y) - m1.y) * t), a.z};
}

// ---- Radius measure

void TRadiusMeasureItem::LoadFromStream(TStream &stream) {
    TAbstractItem::LoadFromStream(stream);
    // A record with fewer than three points is marked invalid, not rejected, so it still loads.
    Invalid = Points.Count() < ClassMinPointCount();
}

std::optional<TXYZ> TRadiusMeasureItem::Centre() const {
    if (Points.Count() != 3)
        return std::nullopt;
    return CircleCentre(Points.GetPoint(0), Points.GetPoint(1), Points.GetPoint(2));
}

double TRadiusMeasureItem::GetRadius() const {
    const std::optional<TXYZ> c = Centre();
    if (!c)
        return 0;
    const TXYZ v0 = Points.GetPoint(0);
    // The centre is equidistant from all three vertices, so measuring to V0 alone gives the
    // radius; only x and y count.
    return std::hypot(double(v0.x) - c->x, double(v0.y) - c->y);
}

double TRadiusMeasureItem::GetTurnAngle() const {
    const std::optional<TXYZ> c = Centre();
    if (!c)
        return 0;
    double a = SegmentsAngle(*c, Points.GetPoint(2), *c, Points.GetPoint(0));
    // SegmentsAngle gives [0, 2 pi).
    return a > Pi ? a - 2 * Pi : a;
}

TXYZArray TRadiusMeasureItem::ArcPoints() const {
    TXYZArray arc;
    const std::optional<TXYZ> c = Centre();
    if (!c)
        return arc;
    const TXYZ v0 = Points.GetPoint(0);
    // V0 lies a counter-clockwise of V2 seen from the centre: the short way back to V2 turns clockwise,
    // unless a is the long way round.
    double a = SegmentsAngle(*c, Points.GetPoint(2), *c, v0);
    double sign = -1;
    // Above pi the short way is the complement, and it runs counter-clockwise, so the step sign
    // flips.
    if (a > Pi) {
        a = 2 * Pi - a;
        sign = 1;
    }
    // There is one step per rounded degree plus one. Example: a quarter turn gives n = 91 steps of
    // (pi/2)/91 and n + 1 = 92 points, the first at V0 and the last back at V2.
    const int n = Round32(a * 180 / Pi) + 1;
    const float step = float(sign * a / n);
    TXYZ r = Sub(v0, *c);
    arc.reserve(std::size_t(n) + 1);
    for (int k = 0; k <= n; ++k) {
        arc.push_back(Add(*c, r));
        r = VectorRotate(r, step);
    }
    return arc;
}

bool TRadiusMeasureItem::HitTest(const TXYZ &point, double &distance, double maxDistance) {
    return HitSides(Points, point, distance, maxDistance);
}

void TRadiusMeasureItem::Draw(const TDxDrawParams &params, uint32_t) {
    // Sides are drawn for three vertices; the radii and the arc only when a centre exists, so
    // collinear vertices show their sides alone.
    if (!params.Renderer || Points.Count() != 3)
        return;
    DrawVertices(params, Points, SideColor);
    const std::optional<TXYZ> c = Centre();
    if (!c)
        return;
    const TXYZ radii[3] = {Points.GetPoint(0), *c, Points.GetPoint(2)};
    params.Renderer->DrawPolyline(radii, RadiusColor);
    params.Renderer->DrawPolyline(ArcPoints(), RadiusColor);
}

// ---- Slope measure

void TSlopeMeasureItem::LoadFromStream(TStream &stream) {
    const char *what = "TSlopeMeasureItem.LoadFromStream";
    TAbstractItem::LoadFromStream(stream);
    Invalid = Points.Count() < ClassMinPointCount();
    // A record without this tag leaves the stored pairs as they were (zeros for a new item).
    if (!CheckStreamTag(stream, "SLOPEVAL"))
        return;
    for (std::size_t i = 0; i < 3; ++i) {
        Stations_[i] = stream.ReadSingle(what);
        Heights_[i] = stream.ReadSingle(what);
    }
}

void TSlopeMeasureItem::SaveToStream(TStream &stream) const {
    TAbstractItem::SaveToStream(stream);
    WriteStreamTag(stream, "SLOPEVAL");
    for (std::size_t i = 0; i < 3; ++i) {
        stream.WriteSingle(Stations_[i]);
        stream.WriteSingle(Heights_[i]);
    }
}

void TSlopeMeasureItem::PointsChanged() {
    ISurveyHeights *source = SurveyHeights();
    const int count = Points.Count();
    // Nothing changes without a survey or with a point count the measure cannot use.
    if (!source || count < 2 || count > 3)
        return;
    std::array<TSurveyFramePlace, 3> found{};
    // Every vertex must find a frame before any pair is written, so a partial lookup never mixes
    // old and new pairs.
    for (int i = 0; i < count; ++i) {
        const std::optional<TSurveyFramePlace> place = source->NearestFrame(Points.GetPoint(i));
        if (!place)
            return;
        found[std::size_t(i)] = *place;
    }
    // Two vertices are the ends: the middle pair stays as it was.
    const std::array<std::size_t, 3> slot =
        count == 2 ? std::array<std::size_t, 3>{0, 2, 0} : std::array<std::size_t, 3>{0, 1, 2};
    for (std::size_t i = 0; i < std::size_t(count); ++i) {
        Stations_[slot[i]] = float(found[i].Path);
        Heights_[slot[i]] = float(found[i].Z);
    }
}

double TSlopeMeasureItem::GetSlope() const {
    const double ds = double(Stations_[2]) - Stations_[0];
    if (Points.Count() != 2 || ds == 0)
        return 0;
    // Example: stations 100 and 200 with heights 10 and 12 give 2 / 100 * 1000 = 20 per mille.
    const double slope = (double(Heights_[2]) - Heights_[0]) / ds * 1000;
    return std::isfinite(slope) ? slope : 0;
}

double TSlopeMeasureItem::GetVerticalRadius() const {
    if (Points.Count() != 3)
        return 0;
    const double d1 = double(Stations_[1]) - Stations_[0], d2 = double(Stations_[2]) - Stations_[1];
    // Stations that repeat or turn back give no curve.
    if (d1 == 0 || d2 == 0 || (d1 > 0) != (d2 > 0))
        return 0;
    const TXYZ p[3] = {
        {Stations_[0], Heights_[0], 0}, {Stations_[1], Heights_[1], 0}, {Stations_[2], Heights_[2], 0}};
    const std::optional<TXYZ> c = CircleCentre(p[0], p[1], p[2]);
    if (!c)
        return 0;
    // Example: pairs (0,0), (50,1), (100,0) put the centre at (50, -1249.5), so r = 1250.5, and
    // the result is positive over this crest.
    const double r = std::hypot(double(p[0].x) - c->x, double(p[0].y) - c->y);
    // Over a crest the profile turns clockwise while the stations rise.
    const bool clockwise = TriangleOrientation(p[0], p[1], p[2]) < 0;
    if (!std::isfinite(r))
        return 0;
    // Stations that fall reverse the turn, so the sign is tied to the direction of the stations as
    // well as to the orientation.
    return clockwise == (d1 > 0) ? r : -r;
}

bool TSlopeMeasureItem::HitTest(const TXYZ &point, double &distance, double maxDistance) {
    return HitSides(Points, point, distance, maxDistance);
}

void TSlopeMeasureItem::Draw(const TDxDrawParams &params, uint32_t) {
    DrawVertices(params, Points, SlopeColor);
}

// Each class is registered under its type code, which is how stored records are matched to these
// classes.
void RegisterMeasureItems() {
    ItemClasses.Register(std::make_unique<TItemClassOf<TRadiusMeasureItem>>(RadiusMeasureTypeCode));
    ItemClasses.Register(std::make_unique<TItemClassOf<TSlopeMeasureItem>>(SlopeMeasureTypeCode));
}

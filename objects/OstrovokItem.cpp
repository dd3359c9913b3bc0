/*
 * Builds the painted markings of a polygon item and what depends on them. RebuildGraphics clears
 * the stored geometry and picks a scheme: one of the standard schemes (a variant stripe pattern, a
 * comb for variant 3, edge stripes for variant 4) or, with StandardScheme 0, a nose hatch tilted
 * by variant. When no stripe results, the plain polygon fill is used instead. Each Add helper
 * sends primitives to the two street batches (0 for triangles, 1 for lines) and adds to FillArea
 * and OutlineLength. Trouble is recorded as a paint doubt, which voids the paint area. HitTest and
 * GetHitBounds call UpdateGraphics and then read the stored quads and triangles.
 */
#include "objects/OstrovokItem.h"

#include "engine/DxPrimBuilders.h"
#include "engine/UndefinedValue.h"
#include "model/ItemIndex.h"
#include "model/ItemLayers.h"
#include "model/ItemTypes.h"
#include "model/StreamTags.h"
#include "model/StreetStructure.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

// Five names, indexed by the GOST variant 0 to 4.
const std::array<Cp1251String, 5> OstrovokGostNames = {Cp1251String("1.16.1"), Cp1251String("1.16.2"),
                                                       Cp1251String("1.16.3"), Cp1251String("1.16.4(*)"),
                                                       Cp1251String("1.16.5(*)")};

namespace {

// A plan vector in double.
struct TVec {
    double x = 0, y = 0;
};

TVec Sub(const TXYZ &a, const TXYZ &b) {
    return {double(a.x) - b.x, double(a.y) - b.y};
}
double Cross(const TVec &a, const TVec &b) {
    return a.x * b.y - a.y * b.x;
}
double Dot(const TVec &a, const TVec &b) {
    return a.x * b.x + a.y * b.y;
}
double Len(const TVec &a) {
    return std::hypot(a.x, a.y);
}
TVec Scaled(const TVec &a, double s) {
    return {a.x * s, a.y * s};
}
TXYZ Offset(const TXYZ &p, const TVec &v, double s) {
    return {float(p.x + v.x * s), float(p.y + v.y * s), p.z};
}
bool Finite(const TXYZ &p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
// Adds to FillArea the absolute areas of the two triangles p0-p1-p2 and p2-p3-p0.
double QuadArea(const TXYZ &p0, const TXYZ &p1, const TXYZ &p2, const TXYZ &p3) {
    return std::fabs(Cross(Sub(p1, p0), Sub(p2, p0))) / 2 + std::fabs(Cross(Sub(p3, p2), Sub(p0, p2))) / 2;
}
double TrianglePaint(const TXYZ &a, const TXYZ &b, const TXYZ &c) {
    return std::fabs(Cross(Sub(b, a), Sub(c, a))) / 2;
}

// The frame of the standard schemes: origin at the nose, x along the axis towards the last vertex, y to
// its left.
struct TAxisFrame {
    TXYZ Origin;
    TVec U;

    // x is the projection on U and y is the signed distance to its left; From is the inverse.
    // Example: with origin (0,0) and U = (0,1), the point (-1,2) maps to (2,1), and From(2,1)
    // gives (-1,2) back.
    TVec To(const TXYZ &p) const {
        const TVec d = Sub(p, Origin);
        return {Dot(d, U), Cross(U, d)};
    }
    TXYZ From(const TVec &p) const {
        return {float(Origin.x + p.x * U.x - p.y * U.y), float(Origin.y + p.x * U.y + p.y * U.x), Origin.z};
    }
};

// One stripe edge of a standard scheme: where it leaves the axis and where it meets the side.
struct TEdgeHit {
    TVec Axis, Side;
};

// Walks a side in the axis frame, edge after edge of up to four stripes, and returns how many stripes
// have both edges on it. The hatch line of an edge at station s is y = k (x - s).
int SideStripes(const std::vector<TVec> &side, double k, double step, double c, double axisLength,
                bool limitByAxis, std::vector<TEdgeHit> &hits) {
    // Hits come in pairs, near edge then far edge, so stripe i uses hits 2i and 2i+1. The side
    // must hold at least two points.
    hits.clear();
    const std::size_t segments = side.size() - 1;
    const double farX = side.back().x;
    std::size_t seg = 0;
    for (int i = 0; i < 4; ++i) {
        for (int e = 0; e < 2; ++e) {
            const double s = (i + 1) * step + (e == 0 ? -0.2 : 0.2) * c;
            // Past a segment while the hatch line at its far end stays on the near side of it.
            while (seg + 1 < segments) {
                const TVec &b = side[seg + 1];
                const double lineAtEnd = k * (b.x - s);
                if (k >= 0 ? !(lineAtEnd < b.y) : !(lineAtEnd > b.y))
                    break;
                ++seg;
            }
            const TVec &a = side[seg], &b = side[seg + 1];
            // The crossing of the hatch line with the segment's line; a segment along the hatch line (or of
            // no length) has none, and the stripe is not drawn.
            const double den = (b.y - a.y) - k * (b.x - a.x);
            if (den == 0 || !std::isfinite(den))
                return i;
            // Solving a.y + t(b.y - a.y) = k(a.x + t(b.x - a.x) - s) gives this t. A crossing
            // beyond the side's far end, or (for the side limited by the axis) a station past the
            // axis end, stops the count.
            const double t = (k * (a.x - s) - a.y) / den;
            const double x = a.x + t * (b.x - a.x);
            if (!std::isfinite(x) || x > farX || (limitByAxis && s > axisLength))
                return i;
            hits.push_back({{s, 0}, {x, k * (x - s)}});
        }
    }
    return 4;
}

// The stations of the side points of the nose hatch: the distance along the axis, tilted by the angle.
std::vector<double> SideStations(std::span<const TXYZ> side, double axisAngle, double tilt) {
    std::vector<double> st;
    if (side.empty())
        return st;
    // Each segment is turned into the axis frame and accumulated as (x, y). The station is x
    // reduced by tan(tilt)·y, so points of equal station lie on lines tilted from the axis normal.
    const double tanTilt = std::tan(tilt);
    st.reserve(side.size());
    st.push_back(0);
    double x = 0, y = 0;
    for (std::size_t i = 1; i < side.size(); ++i) {
        const TVec d = Sub(side[i], side[i - 1]);
        const double len = Len(d);
        const double a = std::atan2(d.y, d.x) - axisAngle;
        x += len * std::cos(a);
        y += len * std::sin(a);
        st.push_back(x - tanTilt * y);
    }
    return st;
}

bool PointAtStation(std::span<const TXYZ> side, const std::vector<double> &st, double d, TXYZ &p) {
    // The first segment whose stations bracket d is used. A segment of zero station span gives its
    // start point.
    for (std::size_t i = 0; i + 1 < st.size(); ++i) {
        if (!(st[i] <= d && d <= st[i + 1]))
            continue;
        const double span = st[i + 1] - st[i];
        const double t = span > 0 ? (d - st[i]) / span : 0.0;
        p = VectorLerp(side[i], side[i + 1], float(t));
        return Finite(p);
    }
    return false;
}

} // namespace

// ---- TOstrovokItem

TOstrovokItem::TOstrovokItem() = default;

void TOstrovokItem::ClassInitDrawBatches(TStreetStructure &street) {
    // Both batches of the type start with the same colour; the build methods recolour them per
    // scheme.
    InitPolygonBatches(street, OstrovokTypeCode, BatchColor, BatchColor);
}

void TOstrovokItem::LoadFromStream(TStream &stream) {
    const char *what = "TOstrovokItem.LoadFromStream";
    TPolygonItem::LoadFromStream(stream);
    // Each block is optional on reading. An item without the GOST tag keeps its variant from
    // construction.
    if (CheckStreamTag(stream, "OSTRMNPT"))
        MainPoint = stream.ReadInt32(what);
    if (CheckStreamTag(stream, "OSTRGOST")) {
        const int64_t at = stream.Position();
        const uint8_t v = stream.ReadByte(what);
        // The stream is rewound to the bad byte before the failure is reported.
        if (v >= GostVariantCount) {
            stream.Seek(at, TSeekOrigin::Begin);
            stream.Fail(what, "scheme " + std::to_string(v) + " outside 0..4");
        }
        GostVariant_ = v;
    }
    // A missing scheme block means 0. SaveToStream writes the block only when the scheme is
    // non-zero, so a round trip keeps it.
    StandardScheme = CheckStreamTag(stream, "OSTRGSCH") ? stream.ReadByte(what) : 0;
    if (CheckStreamTag(stream, "OSTRNOTL"))
        NoOutline = stream.ReadByte(what);
}

void TOstrovokItem::SaveToStream(TStream &stream) const {
    TPolygonItem::SaveToStream(stream);
    WriteStreamTag(stream, "OSTRMNPT");
    stream.WriteInt32(MainPoint);
    WriteStreamTag(stream, "OSTRGOST");
    stream.WriteByte(GostVariant_);
    if (StandardScheme != 0) {
        WriteStreamTag(stream, "OSTRGSCH");
        stream.WriteByte(StandardScheme);
    }
    WriteStreamTag(stream, "OSTRNOTL");
    stream.WriteByte(NoOutline);
}

bool TOstrovokItem::SetGostVariant(int variant) {
    if (variant < 0 || variant >= GostVariantCount)
        return false;
    // Only an actual change of variant or scheme marks the item modified. A valid call always
    // leaves the standard scheme set to 1.
    if (GostVariant_ != variant || StandardScheme != 1)
        NotifyModified();
    GostVariant_ = static_cast<uint8_t>(variant);
    StandardScheme = 1;
    return true;
}

int TOstrovokItem::EffectiveMainPoint() const {
    const int n = Points.Count();
    if (n < 3)
        return 1;
    // The nose is kept off the first vertex and off the last, which only aims the axis. Example:
    // with five vertices, MainPoint 7 becomes 3 and MainPoint 0 becomes 1.
    return std::clamp<int>(MainPoint, 1, n - 2);
}

TDxPrimCollection *TOstrovokItem::Batch(std::size_t i) const {
    if (!Street())
        return nullptr;
    const TItemBatches &batches = Street()->TypeBatches(OstrovokTypeCode);
    // Without a street, or when the batch is not built, the result is null, and every Add helper
    // then skips drawing but still accumulates geometry and lengths.
    return i < batches.size() && batches[i] ? PrimCollection(batches[i].get()) : nullptr;
}

void TOstrovokItem::SetBatchColors(D3DCOLOR color) const {
    for (std::size_t i = 0; i < 2; ++i)
        if (TDxPrimCollection *b = Batch(i)) {
            b->SetColor(color);
            b->SetLayerMask(PlanLayerMask);
        }
}

std::optional<double> TOstrovokItem::GetPaintArea() {
    if (GetPaintDoubt() != TPaintDoubt::None)
        return std::nullopt;
    // 0.1 is the distance between the -0.05 and 0.05 offsets AddOutline passes for the outline
    // strip. Example: FillArea 3.2 with 20 of outline gives 5.2.
    return FillArea + 0.1 * OutlineLength;
}

TOstrovokItem::TPaintDoubt TOstrovokItem::GetPaintDoubt() {
    // UpdateGraphics comes first, so the doubt always describes the current points.
    UpdateGraphics();
    return PaintDoubt_;
}

void TOstrovokItem::RebuildGraphics() {
    // Everything accumulated by the Add helpers is reset, so a rebuild never adds to the last one.
    FillArea = 0;
    OutlineLength = 0;
    HatchQuads.clear();
    FillTriangles.clear();
    PaintDoubt_ = TPaintDoubt::None;
    Points.EnsureGeometry();
    if (Points.Count() < 3) {
        Doubt(TPaintDoubt::FewVertices);
        return;
    }
    // A non-finite vertex records the doubt but the build still goes on.
    for (int i = 0; i < Points.Count(); ++i)
        if (const TXYZ p = Points.GetPoint(i); !std::isfinite(p.x) || !std::isfinite(p.y)) {
            Doubt(TPaintDoubt::NotFinite);
            break;
        }
    if (StandardScheme != 0)
        BuildStandardHatch();
    else
        BuildMainPointHatch();
    // Only when no scheme produced any stripe or triangle does the plain polygon fill stand in.
    if (HatchQuads.empty() && FillTriangles.empty()) {
        AddFillTriangles(Triangles());
        if (!TrianglesComplete())
            Doubt(TPaintDoubt::IncompleteFill);
    }
    // Non-finite totals void the paint area through the doubt.
    if (!std::isfinite(FillArea) || !std::isfinite(OutlineLength))
        Doubt(TPaintDoubt::NotFinite);
}

void TOstrovokItem::AddOutline(std::span<const TXYZ> points, int from, int to) {
    // The range is clamped to the points; an empty or reversed range adds nothing.
    from = std::max(from, 0);
    to = std::min<int>(to, static_cast<int>(points.size()) - 1);
    if (to <= from)
        return;
    if (TDxPrimCollection *tri = Batch(0))
        DxAddWideStrip(*tri, Serial(), points, from, to, -0.05f, 0.05f, 0, 0, 0);
    if (TDxPrimCollection *lines = Batch(1))
        DxAddPolylineRange(*lines, Serial(), points, to, from);
    for (int i = from; i < to; ++i)
        OutlineLength +=
            Len(Sub(points[static_cast<std::size_t>(i) + 1], points[static_cast<std::size_t>(i)]));
}

void TOstrovokItem::AddHatchQuads(std::span<const TXYZ> quads) {
    // A trailing partial quad is dropped. Each quad is stored as near axis or start, near side,
    // far axis, far side, the order that HitTest splits into triangles 0-1-2 and 1-2-3.
    const std::size_t n = quads.size() / 4 * 4;
    if (n == 0)
        return;
    quads = quads.first(n);
    if (TDxPrimCollection *tri = Batch(0))
        DxAddQuads(*tri, Serial(), quads);
    // The stripe's two long edges.
    if (TDxPrimCollection *lines = Batch(1))
        DxAddLines(*lines, Serial(), quads);
    HatchQuads.insert(HatchQuads.end(), quads.begin(), quads.end());
    for (std::size_t i = 0; i < n; i += 4)
        FillArea += QuadArea(quads[i], quads[i + 1], quads[i + 2], quads[i + 3]);
}

void TOstrovokItem::AddFillTriangles(std::span<const TXYZ> triangles) {
    // Trailing points that do not make a whole triangle are ignored.
    const std::size_t n = triangles.size() / 3 * 3;
    if (n == 0)
        return;
    triangles = triangles.first(n);
    if (TDxPrimCollection *tri = Batch(0))
        DxAddTriangles(*tri, Serial(), triangles);
    FillTriangles.insert(FillTriangles.end(), triangles.begin(), triangles.end());
    for (std::size_t i = 0; i < n; i += 3)
        FillArea += TrianglePaint(triangles[i], triangles[i + 1], triangles[i + 2]);
}

void TOstrovokItem::BuildStandardHatch() {
    SetBatchColors(BatchColor);
    // Variants 3 and 4 have their own builders; the code below serves variants 0 to 2.
    if (GostVariant_ == 3) {
        BuildCombHatch();
        return;
    }
    if (GostVariant_ == 4) {
        BuildEdgeStripes();
        return;
    }
    const int n = Points.Count();
    if (n < 3)
        return;
    Points.EnsureGeometry();
    const TXYZArray &d = Points.Dense();
    const std::vector<int32_t> &di = Points.DenseIndex();
    const int mp = EffectiveMainPoint();
    // The outline runs up to vertex n-2: vertex n-1 only aims the axis and is not outlined.
    if (NoOutline == 0)
        AddOutline(d, 0, di[static_cast<std::size_t>(n - 2)]);

    const TXYZ m = d[static_cast<std::size_t>(di[static_cast<std::size_t>(mp)])];
    const TVec axis = Sub(Points.GetPoint(n - 1), m);
    const double length = Len(axis);
    if (!(length > 0) || !std::isfinite(length)) {
        Doubt(TPaintDoubt::DegenerateFrame);
        return;
    }
    const TAxisFrame frame{m, Scaled(axis, 1 / length)};

    std::vector<TVec> side1, side2;
    // side1 walks from the nose back to vertex 0, and side2 from the nose on to vertex n-2, both
    // in the axis frame.
    for (int i = di[static_cast<std::size_t>(mp)]; i >= 0; --i)
        side1.push_back(frame.To(d[static_cast<std::size_t>(i)]));
    for (int i = di[static_cast<std::size_t>(mp)]; i <= di[static_cast<std::size_t>(n - 2)]; ++i)
        side2.push_back(frame.To(d[static_cast<std::size_t>(i)]));
    if (side1.size() < 2 || side2.size() < 2)
        return;
    // After the swap side1 ends on the left of the axis. When both sides end on the right there is
    // no hatch and no doubt.
    if (side1.back().y < 0)
        std::swap(side1, side2);
    if (side1.back().y < 0)
        return;

    const auto lastSlope = [](const std::vector<TVec> &side) {
        const TVec &a = side[side.size() - 2], &b = side.back();
        return (b.y - a.y) / (b.x - a.x);
    };
    // The slope grows with how far the two sides open at their ends, and is never below 0.5.
    double k = 1.5 * (lastSlope(side1) - lastSlope(side2));
    // A vertical last segment has no slope: no hatch.
    if (!std::isfinite(k)) {
        Doubt(TPaintDoubt::DegenerateFrame);
        return;
    }
    k = std::max(k, 0.5);
    const double c = std::sqrt(1 + 1 / (k * k));
    // Stripes are spaced a quarter of the axis, between 2 and 4. Example: an axis of 10 gives 2.5,
    // 20 gives 4, and 6 gives 2.
    const double step = std::clamp(length / 4, 2.0, 4.0);
    // Variant 1 flips the slope on side1 and variant 2 on side2; variant 0 slopes both sides the
    // same way.
    const double k1 = GostVariant_ == 1 ? k : -k;
    const double k2 = GostVariant_ == 2 ? k : -k;

    std::vector<TEdgeHit> hits1, hits2;
    const int count1 = SideStripes(side1, k1, step, c, length, true, hits1);
    const int count2 = SideStripes(side2, k2, step, c, length, false, hits2);
    // Both sides draw the same number of stripes, the smaller count.
    const int count = std::min(count1, count2);
    TXYZArray quads;
    quads.reserve(static_cast<std::size_t>(count) * 8);
    for (int i = 0; i < count; ++i) {
        for (const std::vector<TEdgeHit> *hits : {&hits1, &hits2}) {
            const TEdgeHit &e1 = (*hits)[static_cast<std::size_t>(2 * i)];
            const TEdgeHit &e2 = (*hits)[static_cast<std::size_t>(2 * i + 1)];
            for (const TVec &p : {e1.Axis, e1.Side, e2.Axis, e2.Side})
                quads.push_back(frame.From(p));
        }
    }
    AddHatchQuads(quads);
}

void TOstrovokItem::BuildCombHatch() {
    const int n = Points.Count();
    if (n < 3)
        return;
    Points.EnsureGeometry();
    const TXYZArray &d = Points.Dense();
    const std::vector<float> &len = Points.Lengths();
    const std::vector<int32_t> &di = Points.DenseIndex();
    // The comb runs along the outline from vertex 1 to the last vertex. The corner at vertex 1
    // between V0 and V2 is the template of each tooth.
    const int first = di[1], last = di[static_cast<std::size_t>(n - 1)];
    if (NoOutline == 0)
        AddOutline(d, first, last);

    const TXYZ v1 = Points.GetPoint(1);
    const TVec e0 = Sub(Points.GetPoint(0), v1), e1 = Sub(Points.GetPoint(2), v1);
    const double cross = Cross(e1, e0);
    // A template along its baseline cuts no stripe.
    if (cross == 0 || !std::isfinite(cross)) {
        Doubt(TPaintDoubt::DegenerateFrame);
        return;
    }
    // The spacing is 2 / |sin| of the template angle, kept within 2..4. Example: a right angle
    // gives 2, and 30° gives 4.
    const double step = std::clamp(2 * Len(e0) * Len(e1) / std::fabs(cross), 2.0, 4.0);
    // The first tooth sits half a step into the baseline.
    const double start = double(len[static_cast<std::size_t>(first)]) + step / 2;
    const double end = len[static_cast<std::size_t>(last)];
    if (!(start < end))
        return;
    // An outline too long to comb is filled plainly.
    if ((end - start) / step >= double(MaxHatchSteps)) {
        Doubt(TPaintDoubt::StepLimit);
        return;
    }
    const double angle0 = std::atan2(e1.y, e1.x);

    TXYZArray quads;
    int seg = first;
    for (double station = start; station < end; station += step) {
        // seg only moves forward, because the stations rise.
        while (seg + 1 < last && double(len[static_cast<std::size_t>(seg) + 1]) < station)
            ++seg;
        const TXYZ &q0 = d[static_cast<std::size_t>(seg)], &q1 = d[static_cast<std::size_t>(seg) + 1];
        const TVec dir = Sub(q1, q0);
        const double segLen =
            double(len[static_cast<std::size_t>(seg) + 1]) - len[static_cast<std::size_t>(seg)];
        if (!(segLen > 0) || Len(dir) == 0)
            continue;
        const TXYZ c = VectorLerp(q0, q1, float((station - len[static_cast<std::size_t>(seg)]) / segLen));
        // The template keeps its angle to the baseline as the baseline turns.
        const double turn = std::atan2(dir.y, dir.x) - angle0;
        const TVec r{e0.x * std::cos(turn) - e0.y * std::sin(turn),
                     e0.x * std::sin(turn) + e0.y * std::cos(turn)};
        const double sine = Cross(dir, r) / (Len(dir) * Len(r));
        if (sine == 0 || !std::isfinite(sine))
            continue;
        // w runs along the baseline with length 1 / (|dir|·sine) relative to dir, so ±0.2w puts
        // the tooth's long edges 0.4 apart measured square to r.
        const TVec w = Scaled(dir, 1 / (Len(dir) * sine));
        const TXYZ cr = Offset(c, r, 1);
        const TXYZ quad[4] = {Offset(c, w, 0.2), Offset(cr, w, 0.2), Offset(c, w, -0.2), Offset(cr, w, -0.2)};
        if (std::all_of(std::begin(quad), std::end(quad), Finite))
            quads.insert(quads.end(), std::begin(quad), std::end(quad));
    }
    AddHatchQuads(quads);
}

void TOstrovokItem::BuildEdgeStripes() {
    const int n = Points.Count();
    if (n < 3)
        return;
    Points.EnsureGeometry();
    // No outline is added in this scheme, only stripes.
    const TXYZArray v = Points.GetPoints();
    const TVec d0 = Sub(v[1], v[0]);
    // The cut at the start of each stripe follows V0→V1. The cut at the end follows V0→V1 for an
    // odd vertex count, else the direction from V2 to the last vertex.
    const TVec dEnd = n % 2 == 1 ? d0 : Sub(v[static_cast<std::size_t>(n - 1)], v[2]);
    // The direction scaled so that it crosses the edge e over a unit of width.
    const auto across = [](const TVec &dir, const TVec &e, TVec &out) {
        const double sine = Cross(dir, e) / (Len(dir) * Len(e));
        if (sine == 0 || !std::isfinite(sine))
            return false;
        out = Scaled(dir, 1 / (Len(dir) * sine));
        return true;
    };
    TXYZArray quads;
    // Stripes lie on every other edge, starting at V1-V2. Example: six vertices give V1-V2 and
    // V3-V4, and five give V1-V2 alone.
    for (int j = 1; j < n - 2; j += 2) {
        const TXYZ &a = v[static_cast<std::size_t>(j)], &b = v[static_cast<std::size_t>(j) + 1];
        const TVec e = Sub(b, a);
        TVec s0, s1;
        // An end cut along the edge leaves the stripe out.
        if (!across(d0, e, s0) || !across(dEnd, e, s1)) {
            Doubt(TPaintDoubt::DegenerateFrame);
            continue;
        }
        const TXYZ quad[4] = {Offset(a, s0, 0.2), Offset(b, s1, 0.2), Offset(a, s0, -0.2),
                              Offset(b, s1, -0.2)};
        if (std::all_of(std::begin(quad), std::end(quad), Finite))
            quads.insert(quads.end(), std::begin(quad), std::end(quad));
    }
    AddHatchQuads(quads);
}

void TOstrovokItem::BuildMainPointHatch() {
    SetBatchColors(NoseHatchColor);
    const int n = Points.Count();
    if (n < 3)
        return;
    Points.EnsureGeometry();
    const TXYZArray &d = Points.Dense();
    const std::vector<int32_t> &di = Points.DenseIndex();
    const int mp = EffectiveMainPoint();
    const int nose = di[static_cast<std::size_t>(mp)], end2 = di[static_cast<std::size_t>(n - 2)];
    if (NoOutline == 0)
        AddOutline(d, 0, end2);

    TXYZArray side1, side2;
    for (int i = nose; i >= 0; --i)
        side1.push_back(d[static_cast<std::size_t>(i)]);
    for (int i = nose; i <= end2; ++i)
        side2.push_back(d[static_cast<std::size_t>(i)]);
    if (side1.empty() || side2.empty())
        return;
    const TXYZ m = d[static_cast<std::size_t>(nose)];
    const TVec axis = Sub(Points.GetPoint(n - 1), m);
    // A degenerate axis records the doubt; the hatch is still attempted.
    if (!(Len(axis) > 0) || !std::isfinite(Len(axis)))
        Doubt(TPaintDoubt::DegenerateFrame);
    const double f = VectorAngle({float(axis.x), float(axis.y), 0});
    const auto axisPoint = [&](double dist) {
        return TXYZ{float(m.x + dist * std::cos(f)), float(m.y + dist * std::sin(f)), m.z};
    };

    const TVec c0 = Sub(Points.GetPoint(0), m), c2 = Sub(Points.GetPoint(n - 2), m);
    // phi is the angle at the nose between V0 and vertex n-2, folded into [0, pi].
    double phi = std::atan2(c0.y, c0.x) - std::atan2(c2.y, c2.x);
    if (phi < 0)
        phi += 2 * std::numbers::pi;
    if (phi > std::numbers::pi)
        phi = 2 * std::numbers::pi - phi;
    // The tilt shrinks as the nose opens and never exceeds 60°. Example: phi 20° gives 60°, and
    // phi 30° gives 45°.
    const double psi = std::min(std::numbers::pi / 2 - 1.5 * phi, std::numbers::pi / 3);

    double tilt1 = 0, tilt2 = 0;
    switch (GostVariant_) {
    case 0:
        tilt1 = psi, tilt2 = psi;
        break;
    case 1:
        tilt1 = -psi, tilt2 = psi;
        break;
    case 2:
        tilt1 = psi, tilt2 = -psi;
        break;
    default:
        // Variants 3 and 4 have no nose hatch, so RebuildGraphics falls back to the plain fill.
        Doubt(TPaintDoubt::NoNoseHatch);
        return;
    }
    TXYZArray quads;
    for (const auto &[side, tilt] : {std::pair{&side1, tilt1}, std::pair{&side2, tilt2}}) {
        const std::vector<double> st = SideStations(*side, f, tilt);
        for (int j = 0; j < 4; ++j) {
            // There are four stripes per side, each 0.6 long along the axis, one every 1.6:
            // 1.0–1.6, 2.6–3.2, 4.2–4.8 and 5.8–6.4.
            const double d1 = 1.0 + 1.6 * j, d2 = 1.6 + 1.6 * j;
            TXYZ p1, p2;
            // A stripe whose tilted stations fall off the side is left out.
            if (PointAtStation(*side, st, d1, p1) && PointAtStation(*side, st, d2, p2))
                for (const TXYZ &p : {axisPoint(d1), p1, axisPoint(d2), p2})
                    quads.push_back(p);
        }
    }
    AddHatchQuads(quads);
}

bool TOstrovokItem::HitTest(const TXYZ &point, double &distance, double /*maxDistance*/) {
    // maxDistance is not used. A point counts only when it lies inside a fill triangle or a hatch
    // quad; otherwise distance stays undefined.
    distance = UndefinedValue;
    UpdateGraphics();
    for (std::size_t i = 0; i + 2 < FillTriangles.size(); i += 3)
        if (PointInTriangle(point, FillTriangles[i], FillTriangles[i + 1], FillTriangles[i + 2])) {
            distance = 0;
            return true;
        }
    for (std::size_t i = 0; i + 3 < HatchQuads.size(); i += 4) {
        const TXYZ *q = &HatchQuads[i];
        if (PointInTriangle(point, q[0], q[1], q[2]) || PointInTriangle(point, q[1], q[2], q[3])) {
            distance = 0;
            return true;
        }
    }
    return false;
}

THitRank TOstrovokItem::PickRank(const TXYZ &point, double maxDistance) {
    return TAbstractItem::PickRank(point, maxDistance);
}

bool TOstrovokItem::GetHitBounds(TItemBounds &box) {
    UpdateGraphics();
    // The base bounds are widened by every hatch corner. When the base has no bounds, the first
    // corner starts the box.
    bool any = TAbstractItem::GetHitBounds(box);
    for (const TXYZ &p : HatchQuads) {
        if (!any) {
            box = {p.x, p.y, p.x, p.y};
            any = true;
        }
        box.MinX = std::min<double>(box.MinX, p.x);
        box.MinY = std::min<double>(box.MinY, p.y);
        box.MaxX = std::max<double>(box.MaxX, p.x);
        box.MaxY = std::max<double>(box.MaxY, p.y);
    }
    return any;
}

void RegisterOstrovokItem() {
    // Registered under its type code, which is how stored records are matched to this class.
    ItemClasses.Register(std::make_unique<TItemClassOf<TOstrovokItem>>(OstrovokTypeCode));
}

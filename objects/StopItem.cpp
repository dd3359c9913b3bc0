/*
 * Stores, edits and draws a public transport stop placed by its first two points, as either a
 * rectangular pavilion or a small flag. The stop's fields are read and written as tagged values
 * after the oriented-point base data. Setters mark the point list changed when the drawn shape
 * depends on the new value, and notify otherwise. Outline is the one source of shape:
 * RebuildGraphics draws it, and HitTest and GetHitBounds measure it. The editor queries cast a ray
 * to the right of the stop to find the nearest road way, and project the stop onto its reference
 * axis.
 */
#include "objects/StopItem.h"

#include "engine/DxPrimBuilders.h"
#include "model/GuideAxisInfo.h"
#include "model/ItemIndex.h"
#include "model/ItemLayers.h"
#include "model/ItemList.h"
#include "model/StreamTags.h"
#include "model/StreetStructure.h"
#include "objects/RoadWay.h"

#include <algorithm>
#include <cmath>

namespace {

// Context string passed to every stream read in LoadFromStream, so a read failure names this
// method.
const char *const Where = "TStopItem.LoadFromStream";

// True when the road's upper-cased passport category contains the first substring and, if stopToo
// is set, also the second one.
bool IsBusBay(const TRoadWayItem &road, bool stopToo) {
    const Cp1251String category = UpperCase(road.PasspCategory());
    return category.Contains(Cp("КАРМАН")) && (!stopToo || category.Contains(Cp("ОСТ")));
}

} // namespace

void TStopItem::ClassInitDrawBatches(TStreetStructure &street) {
    // Batch 0 takes filled triangles and batch 1 takes lines. RebuildGraphics asks for them by
    // these indexes.
    street.TypeBatches(StopTypeCode) = {NewItemBatch(TBatchKind::Triangles), NewItemBatch(TBatchKind::Lines)};
}

// ---- Reading and writing

void TStopItem::LoadFromStream(TStream &stream) {
    // Each tag is optional. A value is read into a default-constructed item, so a missing tag
    // yields that field's default rather than the value this item held before loading.
    TOrientPointItem::LoadFromStream(stream);
    TStopItem d; // the defaults
    if (CheckStreamTag(stream, "STOPLENG"))
        d.Length_ = stream.ReadSingle(Where);
    if (CheckStreamTag(stream, "STOPWIDT"))
        d.Width_ = stream.ReadSingle(Where);
    if (CheckStreamTag(stream, "STOPNAME"))
        d.Name_ = ReadStreamString(stream, Where);
    if (CheckStreamTag(stream, "STOPROOT"))
        d.Routes_ = ReadStreamString(stream, Where);
    if (CheckStreamTag(stream, "STOPTRSQ"))
        d.PlatformArea_ = stream.ReadSingle(Where);
    if (CheckStreamTag(stream, "STOP_PAV"))
        d.Pavilion_ = stream.ReadByte(Where);
    // Fields are copied only after every read has passed, so a read that fails part-way leaves the
    // stop's old values in place.
    Length_ = d.Length_;
    Width_ = d.Width_;
    Name_ = d.Name_;
    Routes_ = d.Routes_;
    PlatformArea_ = d.PlatformArea_;
    Pavilion_ = d.Pavilion_;
    // A stop with too few points stays loaded but is marked invalid.
    Invalid = Points.Count() < ClassMinPointCount();
}

// Length, width, area and pavilion tags are always written, while name and routes are written only
// when non-empty. On load, each skipped tag falls back to the default.
void TStopItem::SaveToStream(TStream &stream) const {
    TOrientPointItem::SaveToStream(stream);
    WriteStreamTag(stream, "STOPLENG");
    stream.WriteSingle(Length_);
    WriteStreamTag(stream, "STOPWIDT");
    stream.WriteSingle(Width_);
    if (!Name_.Empty()) {
        WriteStreamTag(stream, "STOPNAME");
        WriteStreamString(stream, Name_);
    }
    if (!Routes_.Empty()) {
        WriteStreamTag(stream, "STOPROOT");
        WriteStreamString(stream, Routes_);
    }
    WriteStreamTag(stream, "STOPTRSQ");
    stream.WriteSingle(PlatformArea_);
    WriteStreamTag(stream, "STOP_PAV");
    stream.WriteByte(Pavilion_);
}

// ---- Fields

namespace {

// Stores value only when it differs, and returns whether it did, so setters signal a change only
// on a real edit.
template <class T> bool Assign(T &field, const T &value) {
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

// Width and length shape the outline, so changing either marks the points changed to force new
// geometry.
void TStopItem::SetWidth(float width) {
    if (Assign(Width_, width))
        Points.SetChanged(true);
}

void TStopItem::SetLength(float length) {
    if (Assign(Length_, length))
        Points.SetChanged(true);
}

// Routes, name and area are not drawn, so a change only notifies the model.
void TStopItem::SetRoutes(const Cp1251String &text) {
    if (Assign(Routes_, text))
        NotifyModified();
}

void TStopItem::SetName(const Cp1251String &text) {
    if (Assign(Name_, text))
        NotifyModified();
}

void TStopItem::SetPlatformArea(float area) {
    if (Assign(PlatformArea_, area))
        NotifyModified();
}

// A flag of 0 also zeroes width and length. Each Assign is written before the `||` so that it
// always runs, even when an earlier one has already reported a change.
void TStopItem::SetPavilion(uint8_t flag) {
    bool changed = Assign(Pavilion_, flag);
    if (flag == 0) {
        changed = Assign(Width_, 0.0f) || changed;
        changed = Assign(Length_, 0.0f) || changed;
    }
    if (changed)
        Points.SetChanged(true);
}

// ---- Geometry

TXYZ TStopItem::Direction() const {
    // Unit vector in plan from point 0 to point 1, e.g. p0 (0,0) and p1 (3,4) give (0.6, 0.8, 0).
    // With fewer than two points, or a zero or non-finite length, the result is the x axis.
    if (Points.Count() < 2)
        return {1, 0, 0};
    const TXYZ p0 = Points.GetPoint(0), p1 = Points.GetPoint(1);
    const double dx = double(p1.x) - p0.x, dy = double(p1.y) - p0.y;
    const double len = std::hypot(dx, dy);
    // Coincident points have no direction: the stop takes angle 0.
    if (!(len > 0) || !std::isfinite(len))
        return {1, 0, 0};
    return {float(dx / len), float(dy / len), 0};
}

// Points are relative to point 0 at its height. The result is empty with no points, or for a
// pavilion with fewer than two points.
std::vector<TXYZ> TStopItem::Outline() const {
    std::vector<TXYZ> out;
    if (Points.Count() == 0)
        return out;
    const TXYZ p0 = Points.GetPoint(0);
    const auto at = [&p0](double x, double y) { return TXYZ{float(p0.x + x), float(p0.y + y), p0.z}; };
    const TXYZ u = Direction();
    if (Pavilion_ == 1) {
        if (Points.Count() < 2)
            return out;
        // The pavilion is a closed rectangle: Length along the direction and Width to its left.
        // For u (1,0), Length 10 and Width 3 the points are (0,0), (0,3), (10,3), (10,0), (0,0).
        const double lx = double(u.x) * Length_, ly = double(u.y) * Length_;
        const double wx = -double(u.y) * Width_, wy = double(u.x) * Width_;
        return {at(0, 0), at(wx, wy), at(wx + lx, wy + ly), at(lx, ly), at(0, 0)};
    }
    // For the flag, the direction is flipped when it makes 90° or more with the reference axis at
    // the stop, so the flag points the way the axis runs. Without an axis, the axis angle is 0.
    double ux = u.x, uy = u.y;
    double axisAngle = 0;
    if (TAbstractItem *axis = GetReferAxis()) {
        TPointList &line = axis->Points;
        axisAngle = line.DirectionAtParam(line.ParamOfPoint(p0));
    }
    const double alpha = std::atan2(uy, ux);
    if (!(std::cos(alpha - axisAngle) > 0))
        ux = -ux, uy = -uy;
    const double nx = -uy, ny = ux;
    // Six flag points in fixed units: o0 at the foot, o1 half a unit ahead, the pole from o0 to
    // o2, and the cloth o2, o3, o5, o4 reaching 1.5 units ahead of the pole.
    const TXYZ o0 = at(0, 0), o1 = at(0.5 * ux, 0.5 * uy), o2 = at(1.5 * nx, 1.5 * ny),
               o3 = at(2.5 * nx, 2.5 * ny), o4 = at(1.5 * nx + 1.5 * ux, 1.5 * ny + 1.5 * uy),
               o5 = at(2.5 * nx + 1.5 * ux, 2.5 * ny + 1.5 * uy);
    return {o0, o1, o2, o3, o4, o5};
}

void TStopItem::RebuildGraphics() {
    TStreetStructure *street = Street();
    if (!street)
        return;
    Points.EnsureGeometry();
    TDxPrimCollection *triangles = TypePrimCollection(*street, StopTypeCode, 0);
    TDxPrimCollection *lines = TypePrimCollection(*street, StopTypeCode, 1);
    const std::vector<TXYZ> o = Outline();
    // The triangle batch may be missing, but without the line batch or an outline nothing is
    // drawn.
    if (!lines || o.empty())
        return;
    if (Pavilion_ == 1) {
        static const Cp1251String yellowOption("StopsYellow");
        if (street->GetBoolOption(yellowOption)) {
            if (triangles) {
                triangles->SetColor(YellowFill);
                // The quad takes the rectangle's corners in the order start, width corner, length
                // corner, far corner.
                DxAddQuadsA(*triangles, Serial(), {o[0], o[1], o[3], o[2]});
            }
            lines->SetColor(DarkOutline);
            DxAddPolyline(*lines, Serial(), o);
        } else {
            lines->SetColor(Red);
            DxAddPolyline(*lines, Serial(), o);
            // Both diagonals of the rectangle, drawn as two separate segments, cross it out.
            DxAddLinesA(*lines, Serial(), {o[0], o[2], o[1], o[3]});
        }
        return;
    }
    lines->SetColor(Red);
    // Flag edges as segment pairs: pole, foot tick, cloth outline and both cloth diagonals.
    DxAddLinesA(
        *lines, Serial(),
        {o[0], o[1], o[0], o[2], o[2], o[3], o[3], o[4], o[4], o[5], o[5], o[2], o[2], o[4], o[3], o[5]});
}

// Distance is measured to the nearest outline vertex, not to its edges.
bool TStopItem::HitTest(const TXYZ &point, double &distance, double maxDistance) {
    distance = UndefinedValue;
    for (const TXYZ &p : Outline())
        distance = std::min(distance, double(VectorDistance(point, p)));
    return distance < maxDistance;
}

bool TStopItem::GetHitBounds(TItemBounds &box) {
    bool any = TOrientPointItem::GetHitBounds(box);
    std::vector<TXYZ> shape = Outline();
    // The flag turns with the reference axis, which the picking index does not follow: its box is the
    // square it may reach in any direction.
    if (Pavilion_ != 1 && !shape.empty()) {
        const TXYZ p0 = shape.front();
        shape.push_back({p0.x - FlagReach, p0.y - FlagReach, p0.z});
        shape.push_back({p0.x + FlagReach, p0.y + FlagReach, p0.z});
    }
    for (const TXYZ &p : shape) {
        // When the base class gave no box, the first shape point seeds it.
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

// ---- Questions of the editor

float TStopItem::FindRoadWay(TRoadWayItem *&roadWay) const {
    roadWay = nullptr;
    TStreetStructure *street = Street();
    if (!street || Points.Count() < 2)
        return -1;
    const TXYZ p0 = Points.GetPoint(0), u = Direction();
    // The ray runs RoadWaySearch to the right of the direction, e.g. u (1,0) gives a ray straight
    // down in y.
    const TXYZ far{float(p0.x + double(u.y) * RoadWaySearch), float(p0.y - double(u.x) * RoadWaySearch),
                   p0.z};
    double best = -1;
    for (const auto &item : street->Lists(RoadWayTypeCode)) {
        auto *road = dynamic_cast<TRoadWayItem *>(item.get());
        if (!road)
            continue;
        // Every crossing counts: a concave road way may meet the ray nearest at its third or fourth.
        for (const TPointList::TSegmentCrossing &x : road->Points.SegmentCrossings(p0, far)) {
            const double d = std::hypot(double(x.Point.x) - p0.x, double(x.Point.y) - p0.y);
            if (std::isfinite(d) && (roadWay == nullptr || d < best)) {
                best = d;
                roadWay = road;
            }
        }
    }
    // Returns the plan distance to the nearest crossing over all road ways, or -1 with no street,
    // fewer than two points, or no crossing.
    return roadWay ? float(best) : -1.0f;
}

float TStopItem::RoadWayDistance() const {
    TRoadWayItem *road = nullptr;
    return FindRoadWay(road);
}

// Only when the road to the right matches the first category test does the search go on: it adds
// each road way that shares a point record with it, matches both tests and is not yet listed.
void TStopItem::CollectBusBays(TConnectedItems &list) const {
    TRoadWayItem *road = nullptr;
    FindRoadWay(road);
    if (!road || !IsBusBay(*road, false))
        return;
    for (TStreetPointRec *rec : road->Points.Refs())
        for (TPointList *user : rec->Owners) {
            auto *other = dynamic_cast<TRoadWayItem *>(user->GetOwner());
            if (other && list.IndexOf(other) < 0 && IsBusBay(*other, true))
                list.AddItem(other);
        }
}

// Returns -1 with fewer than two points. Otherwise it sums the areas of the collected bays that
// are polygons, which is 0 when there are none.
double TStopItem::BusBayArea() const {
    if (Points.Count() < 2)
        return -1;
    TConnectedItems bays(false);
    CollectBusBays(bays);
    double sum = 0;
    for (TAbstractItem *item : bays.Slots())
        if (auto *polygon = dynamic_cast<TPolygonItem *>(item))
            sum += polygon->Area();
    return sum;
}

bool TStopItem::AxisStations(float &a, float &b) const {
    TAbstractItem *axis = GetReferAxis();
    if (!axis || Points.Count() < 2)
        return false;
    const TXYZ p0 = Points.GetPoint(0), u = Direction();
    // The stop's end lies Length along the direction. Both ends are projected, and a and b receive
    // their stations along the axis.
    const TXYZ end{float(p0.x + double(u.x) * Length_), float(p0.y + double(u.y) * Length_), p0.z};
    float t = 0, offset = 0;
    return axis->Points.Project(p0, t, a, offset) && axis->Points.Project(end, t, b, offset);
}

float TStopItem::AxisStart() const {
    float a = 0, b = 0;
    // The smaller and the larger station give start and end whatever the stop's direction. Either
    // is -1 when there is no axis or a projection fails.
    return AxisStations(a, b) ? std::min(a, b) : -1.0f;
}

float TStopItem::AxisEnd() const {
    float a = 0, b = 0;
    return AxisStations(a, b) ? std::max(a, b) : -1.0f;
}

Cp1251String TStopItem::GetAxisSideName() const {
    TAbstractItem *axis = GetReferAxis();
    const auto *info = dynamic_cast<const TGuideAxisInfo *>(axis);
    float t = 0, along = 0, offset = 0;
    if (!info || Points.Count() < 2 || !axis->Points.Project(Points.GetPoint(0), t, along, offset))
        return Cp1251String("???");
    // A projected offset of zero or less counts as the right side. The fallback name covers a
    // missing axis info, a missing point or a failed projection.
    return offset <= 0 ? info->GetRightSideName() : info->GetLeftSideName();
}

void RegisterStopItem() {
    ItemClasses.Register(std::make_unique<TItemClassOf<TStopItem>>(StopTypeCode));
}

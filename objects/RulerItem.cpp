/*
 * Ruler items keep a list of points, load and save a text flag and a colour after the base item's
 * stream data, and draw each point as a small plus-shaped cross on the technical layer. AddCrosses
 * gathers the crosses into a vertex list, either for one item in Draw or for a whole item list in
 * ClassDrawItems. DrawCrossVertices then hands that list to the renderer in chunks of whole
 * crosses. ArrangePoints moves every other point onto the line through the current point at a
 * given angle, keeping each point's plan distance from it.
 */
#include "objects/RulerItem.h"

#include "engine/DxDraw.h"
#include "engine/DxRenderer.h"
#include "model/ItemLayers.h"
#include "model/ItemList.h"
#include "model/ItemTypes.h"
#include "model/StreamTags.h"
#include "model/StreetStructure.h"

#include <cmath>
#include <numbers>

namespace {

// A cosine this close to 0 is square to the arranging direction: rounding of the angle must not decide
// the side.
constexpr double SquareCosine = 1e-9;

// The vertices are drawn without their alpha: a colour of 0 is black, not invisible.
D3DCOLOR Opaque(D3DCOLOR color) {
    // OR-ing sets the top byte and leaves the rest: 0x00FF0000 becomes 0xFFFF0000.
    return color | 0xFF000000u;
}

void DrawCrossVertices(const TDxDrawParams &params, const std::vector<TDxVertex> &vertices) {
    // An empty list or a missing renderer draws nothing and leaves the texture state untouched.
    if (vertices.empty() || !params.Renderer)
        return;
    TdxRenderer &renderer = *params.Renderer;
    // The crosses are untextured lines, so any texture left bound by earlier drawing is cleared
    // first.
    renderer.SetTexture(nullptr);
    // Whole crosses per call: a multiple of 4 vertices.
    constexpr std::size_t Chunk = 3000 / 4 * 4;
    for (std::size_t at = 0; at < vertices.size(); at += Chunk) {
        // The last chunk takes the rest: 7000 vertices go as 3000, 3000 and 1000.
        const std::size_t n = std::min(Chunk, vertices.size() - at);
        renderer.DrawLineListV(std::span<const TDxVertex>(vertices.data() + at, n));
    }
}

} // namespace

// One near-black line batch serves every ruler item of the street and replaces any batches the
// type had.
void TRulerItem::ClassInitDrawBatches(TStreetStructure &street) {
    TItemBatchPtr lines = NewItemBatch(TBatchKind::Lines);
    lines->SetColor(MakeD3DColor(5, 5, 5, 255));
    street.TypeBatches(RulerTypeCode) = {lines};
}

void TRulerItem::LoadFromStream(TStream &stream) {
    const char *what = "TRulerItem.LoadFromStream";
    TAbstractItem::LoadFromStream(stream);
    // A ruler with fewer points than its class minimum is kept but marked invalid.
    Invalid = Points.Count() < ClassMinPointCount();
    uint8_t flag = 0;
    D3DCOLOR color = 0;
    // Each field is read only when its tag follows. Without the tags, flag and colour stay 0 and
    // the setters apply that, so a loaded item never keeps older values.
    if (CheckStreamTag(stream, "RULERTXT"))
        flag = stream.ReadByte(what);
    if (CheckStreamTag(stream, "RULERCLR"))
        color = static_cast<D3DCOLOR>(stream.ReadInt32(what));
    SetTextFlag(flag);
    SetColor(color);
}

void TRulerItem::SaveToStream(TStream &stream) const {
    TAbstractItem::SaveToStream(stream);
    // Both tagged fields are always written, in the order LoadFromStream checks them.
    WriteStreamTag(stream, "RULERTXT");
    stream.WriteByte(TextFlag_);
    WriteStreamTag(stream, "RULERCLR");
    stream.WriteInt32(static_cast<int32_t>(Color_));
}

void TRulerItem::SetTextFlag(uint8_t flag) {
    // Setting the same value again skips NotifyModified, so only real changes mark the item
    // modified.
    if (flag == TextFlag_)
        return;
    TextFlag_ = flag;
    NotifyModified();
}

void TRulerItem::SetColor(D3DCOLOR color) {
    if (color == Color_)
        return;
    Color_ = color;
    NotifyModified();
}

bool TRulerItem::HitTest(const TXYZ &point, double &distance, double maxDistance) {
    // The minimum starts at UndefinedValue and takes the 3D distance to the nearest point. With no
    // points it stays UndefinedValue.
    distance = UndefinedValue;
    for (int i = 0; i < Points.Count(); ++i) {
        const TXYZ p = Points.GetPoint(i);
        const double dx = double(point.x) - p.x, dy = double(point.y) - p.y, dz = double(point.z) - p.z;
        distance = std::min(distance, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return distance < maxDistance;
}

void TRulerItem::AddCrosses(const TXYZ &viewCenter, float viewRadius, std::vector<TDxVertex> &out) const {
    const D3DCOLOR color = Opaque(Color_);
    for (int i = 0; i < Points.Count(); ++i) {
        const TXYZ p = Points.GetPoint(i);
        const double dx = double(p.x) - viewCenter.x, dy = double(p.y) - viewCenter.y;
        // Plan distances are compared squared. With radius 10, a point at (6, 8) from the centre
        // gives 100, which is not above 100, so it is drawn.
        if (dx * dx + dy * dy > double(viewRadius) * viewRadius)
            continue;
        // Each point adds four vertices: a horizontal then a vertical segment of length 2 ×
        // CrossHalf, the pairs a line list expects.
        out.push_back({p.x - CrossHalf, p.y, p.z, color, 0, 0});
        out.push_back({p.x + CrossHalf, p.y, p.z, color, 0, 0});
        out.push_back({p.x, p.y - CrossHalf, p.z, color, 0, 0});
        out.push_back({p.x, p.y + CrossHalf, p.z, color, 0, 0});
    }
}

void TRulerItem::Draw(const TDxDrawParams &params, uint32_t layer) {
    if ((layer & TechLayerMask) == 0)
        return;
    std::vector<TDxVertex> vertices;
    AddCrosses(params.ViewCenter, params.ViewRadius, vertices);
    DrawCrossVertices(params, vertices);
}

bool TRulerItem::ClassDrawItems(TItemList &list, const TDxDrawParams &params, uint32_t layer) {
    if ((layer & TechLayerMask) == 0)
        return true;
    // The buffer lives per thread so its capacity is reused from call to call; it is cleared
    // first.
    static thread_local std::vector<TDxVertex> vertices;
    vertices.clear();
    for (TAbstractItem *item : list.ItemsToDraw(params)) {
        // Rulers add their crosses to the shared list, which is drawn once at the end. Other items
        // draw at once, so they come before all the crosses.
        if (const auto *ruler = dynamic_cast<const TRulerItem *>(item))
            ruler->AddCrosses(params.ViewCenter, params.ViewRadius, vertices);
        else
            item->Draw(params, layer);
    }
    DrawCrossVertices(params, vertices);
    return true;
}

void TRulerItem::ArrangePoints(double angle) {
    const int current = Points.CurrentIndex;
    // An angle that is no number has no direction to arrange along.
    if (current < 0 || current >= Points.Count() || !std::isfinite(angle))
        return;
    const TXYZ c = Points.GetPoint(current);
    const double ca = std::cos(angle), sa = std::sin(angle);
    // The opposite direction, angle + π, is for points that are not ahead of the current one.
    const double cb = std::cos(angle + std::numbers::pi), sb = std::sin(angle + std::numbers::pi);
    for (int i = 0; i < Points.Count(); ++i) {
        if (i == current)
            continue;
        const TXYZ p = Points.GetPoint(i);
        const double dx = double(p.x) - c.x, dy = double(p.y) - c.y;
        const double d = std::hypot(dx, dy);
        // A point lying on the current point has no direction and stays where it is.
        if (d == 0)
            continue;
        // cos(beta - a), beta the direction from the current point to the vertex.
        const double along = (dx * ca + dy * sa) / d;
        // Points square to the direction or behind it go to the opposite side. With angle 0, a
        // point at (3, 4) from the current one has along 0.6 and moves to (5, 0); one at (0, 5)
        // has along 0 and moves to (-5, 0).
        const bool ahead = along > SquareCosine;
        const double ux = ahead ? ca : cb, uy = ahead ? sa : sb;
        // Only the plan position changes; z is kept and the coordinates are rounded back to float.
        Points.SetPoint(i, {static_cast<float>(c.x + d * ux), static_cast<float>(c.y + d * uy), p.z});
    }
}

void RegisterRulerItem() {
    ItemClasses.Register(std::make_unique<TItemClassOf<TRulerItem>>(RulerTypeCode));
}

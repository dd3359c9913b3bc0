/*
 * Replays GDI-style drawing calls onto a QPainter, keeping the device context in one TState
 * (mapping, pen, brush, font, colours, clip, current position) with a SaveDC/RestoreDC stack of
 * copies. Logical coordinates pass through World, then PageTransform, then frame_ to device
 * pixels. The constructor resets the painter's own world transform to identity, so every path is
 * mapped here and painted as it stands. Objects live in an index-keyed table and reach the state
 * only through SelectObject. Between BeginPath and EndPath, shape calls add device-space outlines
 * to path_ instead of painting; FillPath, StrokePath, StrokeAndFillPath or SelectClipPath then use
 * that path and discard it.
 */
#include "platform/gdi/GdiPlayer.h"

#include "platform/PlatformError.h"
#include "platform/gdi/GdiFont.h"
#include "platform/gdi/MetafileRecords.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Context name passed to RaisePlatformError for every error this player reports.
const char *const Where = "TMetafile.Play";

constexpr uint32_t PS_NULL = 5;
constexpr uint32_t BS_NULL = 1, BS_HATCHED = 2;
constexpr uint32_t OPAQUE = 2;
constexpr uint32_t WINDING = 2;
constexpr uint32_t AD_CLOCKWISE = 2;
// TA_CENTER holds TA_RIGHT's bit and TA_BASELINE holds TA_BOTTOM's, so masking TextAlign with
// TA_CENTER gives 0, TA_RIGHT or TA_CENTER, and masking with TA_BASELINE gives 0, TA_BOTTOM or
// TA_BASELINE.
constexpr uint32_t TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24;
constexpr uint32_t ETO_OPAQUE = 2, ETO_CLIPPED = 4;
constexpr uint32_t RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;

// Larger than any picture: what "no clip" means when a clip must be combined with it.
const QRectF Everything(-1e7, -1e7, 2e7, 2e7);
constexpr double MaxPenWidth = 16384; // below what QPen accepts

// Wraps a rectangle in a path so it can be mapped by a transform and combined with clip paths.
QPainterPath RectPath(const QRectF &r) {
    QPainterPath p;
    p.addRect(r);
    return p;
}

double Degrees(double radians) {
    return radians * 180.0 / M_PI;
}

} // namespace

// The low byte is red, the next green, the third blue, and the top byte is ignored: 0x00FF8000
// gives red 0, green 0x80, blue 0xFF.
QColor ColorFromRef(uint32_t ref) {
    return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}

// device_ records the painter's world transform before it is cleared, and frame_ puts the caller's
// frame before it, so Full() still ends in true device pixels while the painter draws with
// identity. A non-positive pixels-per-millimetre value falls back to 96 dpi, about 3.78.
TGdiPlayer::TGdiPlayer(QPainter &painter, const QTransform &frame, double devicePixelsPerMm)
    : painter_(painter), device_(painter.worldTransform()), callerFrame_(frame),
      pixelsPerMm_(devicePixelsPerMm > 0 ? devicePixelsPerMm : 96.0 / 25.4) {
    frame_ = frame * device_;
    // Font heights are capped at four times the device's larger side, kept within 64 to 2048: a
    // 300 by 200 device gives 1200 pixels.
    if (const QPaintDevice *d = painter.device())
        maxFontPixels_ = std::clamp(4.0 * std::max(d->width(), d->height()), 64.0, 2048.0);
    // Matched by the restore in the destructor, so the player's transform and hint changes end
    // with it. Anti-aliasing is off so that filled colours stay exact.
    painter_.save();
    painter_.setWorldTransform(QTransform());
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::TextAntialiasing, false);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    state_.Font.FaceName = QStringLiteral("Arial");
}

TGdiPlayer::~TGdiPlayer() {
    painter_.restore();
}

// ---- mapping

QTransform TGdiPlayer::PageTransform() const {
    // Moves the window origin to zero, scales, then adds the viewport origin. In mode 2 at 96 dpi,
    // sx is 0.1 × 3.78 = 0.378 pixels per unit and sy is -0.378, so logical y = 100 lands about 38
    // pixels above the viewport origin.
    const TState &s = state_;
    double sx = 1, sy = 1;
    switch (s.MapMode) {
    case 2:
        sx = 0.1;
        break; // 0.1 mm
    case 3:
        sx = 0.01;
        break; // 0.01 mm
    case 4:
        sx = 0.254;
        break; // 0.01 inch
    case 5:
        sx = 0.0254;
        break; // 0.001 inch
    case 6:
        sx = 25.4 / 1440.0;
        break; // twips
    case 7:
    case 8:
        // The setters here refuse zero extents and SetMapMode resets them to 1, so these divisions
        // do not divide by zero through this class's own calls.
        sx = s.ViewportExt.x() / s.WindowExt.x();
        sy = s.ViewportExt.y() / s.WindowExt.y();
        // Window 100×100 with viewport 200×-50 gives sx 2 and sy -0.5; mode 7 takes the smaller
        // magnitude with each sign kept, giving 0.5 and -0.5.
        if (s.MapMode == 7) { // the same scale both ways, the smaller one
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        break;
    default:
        break; // 1: one logical unit is one device pixel
    }
    // The metric modes give millimetres per unit, which the device resolution turns into pixels; y
    // is flipped.
    if (s.MapMode >= 2 && s.MapMode <= 6) {
        sx *= pixelsPerMm_;
        sy = -sx; // y grows upward
    }
    // Qt composes from left to right, so the window-origin shift is applied first and the
    // viewport-origin shift last.
    return QTransform::fromTranslate(-s.WindowOrg.x(), -s.WindowOrg.y()) * QTransform::fromScale(sx, sy) *
           QTransform::fromTranslate(s.ViewportOrg.x(), s.ViewportOrg.y());
}

QTransform TGdiPlayer::Full() const {
    // World applies first, then the page mapping, then frame_. Every conversion of logical
    // coordinates to device coordinates goes through this product.
    return state_.World * PageTransform() * frame_;
}

double TGdiPlayer::LinearScale() const {
    // Square root of the absolute determinant, which is the geometric mean of the axis scales:
    // scales of 2 and 8 give 4. Pen widths use it.
    return std::sqrt(std::abs(Full().determinant()));
}

// A mapping that overflows (extents or transforms far beyond any picture) draws nothing.
static bool Finite(const QTransform &t) {
    // The perspective terms are checked as well, since any of them can overflow.
    return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21()) &&
           std::isfinite(t.m22()) && std::isfinite(t.dx()) && std::isfinite(t.dy()) &&
           std::isfinite(t.m13()) && std::isfinite(t.m23()) && std::isfinite(t.m33());
}

QPainterPath TGdiPlayer::ToDevice(const QPainterPath &logical) const {
    const QTransform t = Full();
    // An empty path for a non-finite mapping makes every later paint or path addition a no-op.
    return Finite(t) ? t.map(logical) : QPainterPath();
}

void TGdiPlayer::SetMapMode(uint32_t mode) {
    // Modes outside 1 to 8 are ignored and the previous mode stays.
    if (mode < 1 || mode > 8)
        return;
    state_.MapMode = mode;
    // The fixed modes reset both extents to 1:1, so a later switch to mode 7 or 8 starts unscaled
    // until extents are set.
    if (mode != 7 && mode != 8) {
        state_.WindowExt = {1, 1};
        state_.ViewportExt = {1, 1};
    }
}

void TGdiPlayer::SetWindowOrg(double x, double y) {
    state_.WindowOrg = {x, y};
}

void TGdiPlayer::OffsetWindowOrg(double dx, double dy) {
    state_.WindowOrg += QPointF(dx, dy);
}

void TGdiPlayer::OffsetViewportOrg(double dx, double dy) {
    state_.ViewportOrg += QPointF(dx, dy);
}

// Rounds each extent to an integer and scales it with MulDiv. Zero denominators or a zero result
// leave the extent unchanged.
static bool ScaleExtent(QPointF &ext, int32_t xNum, int32_t xDenom, int32_t yNum, int32_t yDenom) {
    if (xDenom == 0 || yDenom == 0)
        return false;
    const double cx = MulDiv(std::llround(ext.x()), xNum, xDenom),
                 cy = MulDiv(std::llround(ext.y()), yNum, yDenom);
    if (cx == 0 || cy == 0)
        return false;
    ext = {cx, cy};
    return true;
}

// As with SetWindowExt, scaling only applies in modes 7 and 8.
void TGdiPlayer::ScaleWindowExt(int32_t xNum, int32_t xDenom, int32_t yNum, int32_t yDenom) {
    if (state_.MapMode == 7 || state_.MapMode == 8)
        ScaleExtent(state_.WindowExt, xNum, xDenom, yNum, yDenom);
}

void TGdiPlayer::ScaleViewportExt(int32_t xNum, int32_t xDenom, int32_t yNum, int32_t yDenom) {
    if (state_.MapMode == 7 || state_.MapMode == 8)
        ScaleExtent(state_.ViewportExt, xNum, xDenom, yNum, yDenom);
}

void TGdiPlayer::SetViewportOrg(double x, double y) {
    state_.ViewportOrg = {x, y};
}

// Extents only count in the scalable modes, and an extent of 0 is refused, as GDI does.
void TGdiPlayer::SetWindowExt(double cx, double cy) {
    if ((state_.MapMode == 7 || state_.MapMode == 8) && cx != 0 && cy != 0)
        state_.WindowExt = {cx, cy};
}

void TGdiPlayer::SetViewportExt(double cx, double cy) {
    if ((state_.MapMode == 7 || state_.MapMode == 8) && cx != 0 && cy != 0)
        state_.ViewportExt = {cx, cy};
}

void TGdiPlayer::SetWorldTransform(const QTransform &t) {
    // A singular matrix is refused and the previous World stays, so Full() never collapses through
    // this setter.
    if (t.isInvertible())
        state_.World = t;
}

// Mode 1 resets to identity, 2 puts t before the current world, 3 puts it after, and 4 replaces
// it. Other modes, and results that cannot be inverted, leave World as it was.
void TGdiPlayer::ModifyWorldTransform(const QTransform &t, uint32_t mode) {
    QTransform next;
    switch (mode) {
    case 1:
        next = QTransform();
        break;
    case 2:
        next = t * state_.World;
        break;
    case 3:
        next = state_.World * t;
        break;
    case 4:
        next = t;
        break;
    default:
        return;
    }
    if (next.isInvertible())
        state_.World = next;
}

void TGdiPlayer::SaveDC() {
    // The stack is bounded by MaxSavedStates; reaching that bound is reported through
    // RaisePlatformError.
    if (static_cast<int>(saved_.size()) >= MaxSavedStates)
        RaisePlatformError(Where, "more than " + std::to_string(MaxSavedStates) + " saved states");
    saved_.push_back(state_);
}

void TGdiPlayer::RestoreDC(int32_t which) {
    const int64_t n = static_cast<int64_t>(saved_.size());
    // A positive which is a 1-based absolute level and a negative one counts back from the top.
    // With 3 saved states, -1 gives keep = 2 and restores the newest; 1 gives keep = 0 and
    // restores the oldest; 4 gives keep = 3, which is out of range, so nothing changes.
    const int64_t keep = which < 0 ? n + which : static_cast<int64_t>(which) - 1;
    if (which == 0 || keep < 0 || keep >= n)
        return; // no such state: the call fails and changes nothing
    state_ = saved_[static_cast<std::size_t>(keep)];
    // The restored entry and every newer one are dropped from the stack.
    saved_.resize(static_cast<std::size_t>(keep));
}

// ---- objects

void TGdiPlayer::CreateObject(uint32_t index, const TGdiObject &object) {
    // Writes at an explicit index and overwrites any object already there. freeSlots_ and
    // nextSlot_ are left untouched.
    objects_[index] = object;
}

// Takes the first entry of freeSlots_ if there is one, otherwise the next never-used slot. Running
// past 0xFFFF is reported as a full table.
void TGdiPlayer::CreateObjectInFreeSlot(const TGdiObject &object) {
    uint32_t slot;
    if (!freeSlots_.empty()) {
        slot = *freeSlots_.begin();
        freeSlots_.erase(freeSlots_.begin());
    } else {
        if (nextSlot_ > 0xFFFF)
            RaisePlatformError(Where, "the object table is full");
        slot = nextSlot_++;
    }
    objects_[slot] = object;
}

void TGdiPlayer::SelectObject(uint32_t index) {
    // A set top bit marks a stock object, and the other bits index it. Stock 0 to 4 are solid
    // greys from white to black, 5 is a null brush, 6 and 7 are white and black pens, 8 is a null
    // pen, 10 to 17 are the default Arial font, 18 is a white brush and 19 a black pen. Any other
    // stock index changes nothing.
    if (index & 0x80000000u) {
        const uint32_t stock = index & 0x7FFFFFFFu;
        static const int grey[] = {255, 192, 128, 64, 0};
        if (stock <= 4)
            state_.Brush = {0, QColor(grey[stock], grey[stock], grey[stock]), 0, QImage(), false};
        else if (stock == 5)
            state_.Brush = {BS_NULL, Qt::white, 0, QImage(), false};
        else if (stock == 6 || stock == 7)
            state_.Pen = {0, 0, stock == 6 ? Qt::white : Qt::black};
        else if (stock == 8)
            state_.Pen = {PS_NULL, 0, Qt::black};
        else if (stock >= 10 && stock <= 17)
            state_.Font = TGdiFont{0, 0, 0, 400, false, false, false, 1, QStringLiteral("Arial")};
        else if (stock == 18)
            state_.Brush = {0, Qt::white, 0, QImage(), false};
        else if (stock == 19)
            state_.Pen = {0, 0, Qt::black};
        return;
    }
    const auto it = objects_.find(index);
    // Unknown indices leave the state as it is.
    if (it == objects_.end())
        return;
    const TGdiObject &o = it->second;
    switch (o.Kind) {
    case TGdiObject::Pen:
        state_.Pen = o.PenValue;
        break;
    case TGdiObject::Brush:
        state_.Brush = o.BrushValue;
        break;
    case TGdiObject::Font:
        state_.Font = o.FontValue;
        break;
    case TGdiObject::Region: // selecting a region clips to it
        // The region's rectangles are taken as logical coordinates and replace the current clip.
        SelectClipRegion(o.RegionRects, RGN_COPY, true);
        break;
    case TGdiObject::Other:
        break;
    }
}

// The returned pointer refers into objects_ and holds only while that entry is neither erased nor
// replaced. Non-region objects give nullptr.
const std::vector<QRectF> *TGdiPlayer::RegionObject(uint32_t index) const {
    const auto it = objects_.find(index);
    return it != objects_.end() && it->second.Kind == TGdiObject::Region ? &it->second.RegionRects : nullptr;
}

// Each distinct message is kept once, in the order it first appeared.
void TGdiPlayer::Notice(const std::string &text) {
    if (std::find(notices_.begin(), notices_.end(), text) == notices_.end())
        notices_.push_back(text);
}

// Decodes with the selected font's character set and face. Text that cannot be decoded adds a
// notice, and its decoded form is still drawn.
TGdiPlayer::TText TGdiPlayer::DecodeBytes(const char *bytes, std::size_t n) {
    TDecodedText d = DecodeText(bytes, n, state_.Font.CharSet, state_.Font.FaceName);
    if (d.Undecodable)
        Notice("text of character set " + std::to_string(state_.Font.CharSet) +
               " is drawn as code page 1251");
    return {std::move(d.Text), std::move(d.Bytes)};
}

void TGdiPlayer::DeleteObject(uint32_t index) {
    // Only slots below nextSlot_ become free, so objects created at explicit high indices never
    // feed the free-slot allocator. Deleting a missing index does nothing.
    if (objects_.erase(index) && index < nextSlot_)
        freeSlots_.insert(index);
}

// ---- painting

QPen TGdiPlayer::MakePen() const {
    const TGdiPen &p = state_.Pen;
    // The low nibble selects the dash style, bits 0xF00 the end cap and bits 0xF000 the join.
    const uint32_t style = p.Style & 0xF;
    if (style == PS_NULL)
        return Qt::NoPen;
    QPen pen(p.Color);
    // Width 0 is one device pixel; widths beyond any picture are capped.
    const double w = std::abs(p.Width) * LinearScale();
    // Widths below 1.5 device pixels become a cosmetic width of 0, and the negated test also sends
    // NaN there. A logical width of 2 at scale 0.5 gives 1, which is drawn one pixel wide.
    pen.setWidthF(!(w >= 1.5) ? 0.0 : std::min(w, MaxPenWidth));
    switch (style) {
    case 1:
        pen.setStyle(Qt::DashLine);
        break;
    // Styles 2 and 8 are both dotted. Unknown styles, as well as solid and inside-frame styles,
    // are drawn solid.
    case 2:
    case 8:
        pen.setStyle(Qt::DotLine);
        break;
    case 3:
        pen.setStyle(Qt::DashDotLine);
        break;
    case 4:
        pen.setStyle(Qt::DashDotDotLine);
        break;
    default:
        pen.setStyle(Qt::SolidLine);
        break;
    }
    switch (p.Style & 0xF00) {
    case 0x100:
        pen.setCapStyle(Qt::SquareCap);
        break;
    case 0x200:
        pen.setCapStyle(Qt::FlatCap);
        break;
    default:
        pen.setCapStyle(Qt::RoundCap);
        break;
    }
    switch (p.Style & 0xF000) {
    case 0x1000:
        pen.setJoinStyle(Qt::BevelJoin);
        break;
    case 0x2000:
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setMiterLimit(state_.MiterLimit);
        break;
    default:
        pen.setJoinStyle(Qt::RoundJoin);
        break;
    }
    return pen;
}

QBrush TGdiPlayer::MakeBrush() const {
    return BrushOf(state_.Brush);
}

QBrush TGdiPlayer::BrushOf(const TGdiBrush &b) const {
    // A null style wins first, then a pattern image over any style, then hatching; anything else
    // is a solid colour.
    if (b.Style == BS_NULL)
        return Qt::NoBrush;
    if (!b.Pattern.isNull()) {
        QImage pattern = b.Pattern;
        // A monochrome pattern draws index 0 in the text colour and index 1 in the background
        // colour.
        if (b.Mono)
            pattern.setColorTable({state_.TextColor.rgb(), state_.BkColor.rgb()});
        QBrush brush(pattern);
        // The brush origin is mapped by frame_ only and rounded, so patterns line up with whole
        // device pixels whatever the logical mapping.
        const QPointF origin = frame_.map(state_.BrushOrg);
        brush.setTransform(QTransform::fromTranslate(std::round(origin.x()), std::round(origin.y())));
        return brush;
    }
    if (b.Style == BS_HATCHED) {
        static const Qt::BrushStyle hatch[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                               Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        // Hatch numbers of 6 or more fall through to a solid brush.
        if (b.Hatch < 6) {
            QBrush brush(b.Color, hatch[b.Hatch]);
            const QPointF origin = frame_.map(state_.BrushOrg);
            brush.setTransform(QTransform::fromTranslate(std::round(origin.x()), std::round(origin.y())));
            return brush;
        }
    }
    return QBrush(b.Color);
}

// Rop2 picks entry Rop2 - 1. Mode 11 leaves the destination untouched, which is reported by
// returning false so that callers skip drawing.
bool TGdiPlayer::ApplyRop2() {
    using M = QPainter::CompositionMode;
    static const M modes[] = {
        M::RasterOp_ClearDestination,           // 1 black
        M::RasterOp_NotSourceAndNotDestination, // 2 not (pen or dest)
        M::RasterOp_NotSourceAndDestination,    // 3 dest and not pen
        M::RasterOp_NotSource,                  // 4 not pen
        M::RasterOp_SourceAndNotDestination,    // 5 pen and not dest
        M::RasterOp_NotDestination,             // 6 not dest
        M::RasterOp_SourceXorDestination,       // 7 pen xor dest
        M::RasterOp_NotSourceOrNotDestination,  // 8 not (pen and dest)
        M::RasterOp_SourceAndDestination,       // 9 pen and dest
        M::RasterOp_NotSourceXorDestination,    // 10 not (pen xor dest)
        M::CompositionMode_SourceOver,          // 11 nothing (not drawn)
        M::RasterOp_NotSourceOrDestination,     // 12 dest or not pen
        M::CompositionMode_SourceOver,          // 13 pen
        M::RasterOp_SourceOrNotDestination,     // 14 pen or not dest
        M::RasterOp_SourceOrDestination,        // 15 pen or dest
        M::RasterOp_SetDestination,             // 16 white
    };
    if (state_.Rop2 == 11)
        return false;
    painter_.setCompositionMode(modes[state_.Rop2 - 1]);
    return true;
}

void TGdiPlayer::ApplyClip() {
    // The clip is kept in device pixels and applies directly under the identity painter transform.
    // It is intersected with whatever clip the painter already has, inside the caller's save.
    if (state_.HasClip)
        painter_.setClipPath(state_.Clip, Qt::IntersectClip);
}

// Returns before save() when there is nothing to draw. Composition, clip and background changes
// stay within the save/restore pair, and the stroke is drawn after the fill so the pen lies on
// top.
void TGdiPlayer::Paint(const QPainterPath &device, bool fill, bool stroke) {
    const QBrush brush = fill ? MakeBrush() : QBrush(Qt::NoBrush);
    const QPen pen = stroke ? MakePen() : QPen(Qt::NoPen);
    if (brush.style() == Qt::NoBrush && pen.style() == Qt::NoPen)
        return;
    painter_.save();
    if (!ApplyRop2()) {
        painter_.restore();
        return;
    }
    ApplyClip();
    QPainterPath path = device;
    // Winding fill for WINDING, alternate (odd-even) fill for any other mode.
    path.setFillRule(state_.PolyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    if (brush.style() != Qt::NoBrush) {
        // Hatches show the background colour between their lines unless the background is transparent.
        painter_.setBackgroundMode(state_.BkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
        painter_.setBackground(state_.BkColor);
        painter_.fillPath(path, brush);
    }
    if (pen.style() != Qt::NoPen)
        painter_.strokePath(path, pen);
    painter_.restore();
}

void TGdiPlayer::Shape(const QPainterPath &logical, bool fill, bool stroke) {
    // Inside a path bracket the outline joins path_ in device coordinates and the fill and stroke
    // flags are dropped; whichever call later consumes the path decides how it is drawn.
    if (inPath_) {
        path_.addPath(ToDevice(logical));
        return;
    }
    Paint(ToDevice(logical), fill, stroke);
}

void TGdiPlayer::MoveTo(QPointF p) {
    state_.Position = p;
    const QTransform t = Full();
    // Starts a new figure at the mapped point. Under a non-finite mapping only the logical
    // position moves.
    if (inPath_ && Finite(t))
        path_.moveTo(t.map(p));
}

void TGdiPlayer::LineTo(QPointF p) {
    PolylineTo({p});
}

void TGdiPlayer::Polyline(const std::vector<QPointF> &points) {
    // Fewer than two points draw nothing and do not touch the path.
    if (points.size() < 2)
        return;
    QPainterPath line(points[0]);
    for (std::size_t i = 1; i < points.size(); ++i)
        line.lineTo(points[i]);
    Shape(line, false, true);
}

// Lines on from the current position, which moves to the last point.
void TGdiPlayer::PolylineTo(const std::vector<QPointF> &points) {
    if (points.empty())
        return;
    const QTransform t = Full();
    if (inPath_) {
        if (Finite(t)) {
            // An empty path first moves to the current position, so the first segment starts from
            // it.
            if (path_.elementCount() == 0)
                path_.moveTo(t.map(state_.Position));
            for (const QPointF &p : points)
                path_.lineTo(t.map(p));
        }
    } else {
        QPainterPath line(state_.Position);
        for (const QPointF &p : points)
            line.lineTo(p);
        Paint(ToDevice(line), false, true);
    }
    // The position moves to the last point even when nothing was drawn.
    state_.Position = points.back();
}

void TGdiPlayer::PolyBezier(const std::vector<QPointF> &points) {
    if (points.size() < 4)
        return;
    QPainterPath curve(points[0]);
    // Each curve uses three points after its start point, and 1 or 2 leftover points are ignored:
    // with 6 points, points 1 to 3 form the one curve and 4 and 5 are dropped.
    for (std::size_t i = 1; i + 2 < points.size(); i += 3)
        curve.cubicTo(points[i], points[i + 1], points[i + 2]);
    Shape(curve, false, true);
}

void TGdiPlayer::PolyBezierTo(const std::vector<QPointF> &points) {
    if (points.size() < 3)
        return;
    // The current position is put in front so that the curves outside a path start from it.
    std::vector<QPointF> all{state_.Position};
    all.insert(all.end(), points.begin(), points.end());
    const QTransform t = Full();
    if (inPath_) {
        if (Finite(t)) {
            if (path_.elementCount() == 0)
                path_.moveTo(t.map(state_.Position));
            for (std::size_t i = 0; i + 2 < points.size(); i += 3)
                path_.cubicTo(t.map(points[i]), t.map(points[i + 1]), t.map(points[i + 2]));
        }
    } else {
        PolyBezier(all);
    }
    // Moves to the end of the last whole curve: 5 points give index 5 - 1 - 2 = 2, 6 give 5, and 3
    // give 2.
    state_.Position = points[points.size() - 1 - (points.size() % 3)];
}

void TGdiPlayer::Polygon(const std::vector<QPointF> &points) {
    if (points.size() < 2)
        return;
    QPainterPath shape;
    shape.addPolygon(QPolygonF(QVector<QPointF>(points.begin(), points.end())));
    // The figure is closed explicitly so the stroke joins the last point back to the first.
    shape.closeSubpath();
    Shape(shape, true, true);
}

void TGdiPlayer::PolyPolygon(const std::vector<std::vector<QPointF>> &polygons) {
    QPainterPath shape;
    // All polygons go into one path, so the fill rule decides how overlaps fill. Polygons with
    // fewer than two points are skipped.
    for (const auto &points : polygons) {
        if (points.size() < 2)
            continue;
        shape.addPolygon(QPolygonF(QVector<QPointF>(points.begin(), points.end())));
        shape.closeSubpath();
    }
    Shape(shape, true, true);
}

void TGdiPlayer::PolyPolyline(const std::vector<std::vector<QPointF>> &polylines) {
    for (const auto &points : polylines)
        Polyline(points);
}

void TGdiPlayer::Rectangle(const QRectF &box) {
    Shape(RectPath(box.normalized()), true, true);
}

void TGdiPlayer::RoundRect(const QRectF &box, double cornerWidth, double cornerHeight) {
    QPainterPath shape;
    // Corner width and height are full ellipse diameters, halved here into radii in logical units.
    shape.addRoundedRect(box.normalized(), std::abs(cornerWidth) / 2, std::abs(cornerHeight) / 2,
                         Qt::AbsoluteSize);
    Shape(shape, true, true);
}

void TGdiPlayer::Ellipse(const QRectF &box) {
    QPainterPath shape;
    shape.addEllipse(box.normalized());
    Shape(shape, true, true);
}

// The arc runs on the ellipse of the box from where the ray towards start meets it to where the ray
// towards end meets it, counter-clockwise unless the arc direction says otherwise.
static bool ArcAngles(const QRectF &r, QPointF start, QPointF end, uint32_t direction, double &a0,
                      double &sweep) {
    // A box with no width or no height gives no arc.
    if (r.width() <= 0 || r.height() <= 0)
        return false;
    const QPointF c = r.center();
    const double rx = r.width() / 2, ry = r.height() / 2;
    const auto angle = [&](QPointF p) {
        // Dividing by the radii yields the ellipse's parametric angle where the ray crosses it,
        // and y is negated because Qt counts angles counter-clockwise with y down. With the centre
        // at 0,0, rx 10, ry 5 and start point 10,5, the angle is atan2(-1, 1) = -45 degrees.
        return Degrees(std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx));
    };
    a0 = angle(start);
    const double a1 = angle(end);
    // Both angles lie within ±180, so adding 720 keeps fmod's argument positive. a0 = 90 and a1 =
    // 0 give 270 counter-clockwise, and equal angles give a full 360.
    sweep = std::fmod(a1 - a0 + 720.0, 360.0);
    if (sweep <= 0)
        sweep = 360.0;
    // Clockwise turns the counter-clockwise sweep into its complement going the other way: 270
    // becomes -90 and 360 becomes 0, which the next step makes -360.
    if (direction == AD_CLOCKWISE)
        sweep -= 360.0;
    if (sweep == 0)
        sweep = -360.0;
    return true;
}

void TGdiPlayer::ArcShape(TArcKind kind, const QRectF &box, QPointF start, QPointF end) {
    const QRectF r = box.normalized();
    double a0, sweep;
    if (!ArcAngles(r, start, end, state_.ArcDirection, a0, sweep))
        return;
    const QPointF c = r.center();
    QPainterPath shape;
    // A pie runs from the centre along the arc and back. A chord closes end to start. A plain arc
    // stays open and is only stroked.
    if (kind == TArcKind::Pie) {
        shape.moveTo(c);
        shape.arcTo(r, a0, sweep);
        shape.closeSubpath();
    } else {
        shape.arcMoveTo(r, a0);
        shape.arcTo(r, a0, sweep);
        if (kind == TArcKind::Chord)
            shape.closeSubpath();
    }
    Shape(shape, kind != TArcKind::Arc, true);
}

void TGdiPlayer::ArcTo(const QRectF &box, QPointF start, QPointF end) {
    const QRectF r = box.normalized();
    double a0, sweep;
    if (!ArcAngles(r, start, end, state_.ArcDirection, a0, sweep))
        return;
    // Qt's arcTo first draws a line from the current position to the arc's start, which is how
    // ArcTo joins the current position. The position then moves to the arc's end.
    QPainterPath arc(state_.Position);
    arc.arcTo(r, a0, sweep);
    const QPointF last = arc.currentPosition();
    const QTransform t = Full();
    if (inPath_) {
        if (Finite(t)) {
            if (path_.elementCount() == 0)
                path_.moveTo(t.map(state_.Position));
            // connectPath joins the arc's first point to the path's current end instead of
            // starting a new figure.
            path_.connectPath(t.map(arc));
        }
    } else {
        Paint(ToDevice(arc), false, true);
    }
    state_.Position = last;
}

void TGdiPlayer::AngleArc(QPointF centre, double radius, double startDegrees, double sweepDegrees) {
    if (!std::isfinite(startDegrees) || !std::isfinite(sweepDegrees))
        return;
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Sweeps beyond a whole turn draw the same circle.
    const double sweep = std::clamp(sweepDegrees, -720.0, 720.0);
    QPainterPath arc(state_.Position);
    // fmod keeps the start angle within ±360 before the sweep is added.
    arc.arcTo(box, std::fmod(startDegrees, 360.0), sweep);
    const QPointF last = arc.currentPosition();
    const QTransform t = Full();
    if (inPath_) {
        if (Finite(t)) {
            if (path_.elementCount() == 0)
                path_.moveTo(t.map(state_.Position));
            path_.connectPath(t.map(arc));
        }
    } else {
        Paint(ToDevice(arc), false, true);
    }
    state_.Position = last;
}

void TGdiPlayer::PolyDraw(const std::vector<QPointF> &points, const std::vector<uint8_t> &types) {
    // The low bit of each type closes the figure. Any unknown type, or a Bezier point without two
    // more Bezier points after it, abandons the whole call: nothing is drawn and the position
    // stays.
    constexpr uint8_t Close = 1, Line = 2, Bezier = 4, Move = 6;
    QPainterPath shape(state_.Position);
    QPointF position = state_.Position;
    for (std::size_t i = 0; i < points.size() && i < types.size();) {
        const uint8_t type = types[i] & ~Close;
        if (type == Move) {
            shape.moveTo(points[i]);
        } else if (type == Line) {
            shape.lineTo(points[i]);
        } else if (type == Bezier && i + 2 < points.size() && (types[i + 1] & ~Close) == Bezier &&
                   (types[i + 2] & ~Close) == Bezier) {
            shape.cubicTo(points[i], points[i + 1], points[i + 2]);
            i += 2;
        } else {
            return; // not a sequence of figures
        }
        position = points[i];
        // A close flag on a non-move point closes the figure, and the position becomes the
        // figure's start.
        if ((types[i] & Close) && type != Move) {
            shape.closeSubpath();
            position = shape.currentPosition();
        }
        ++i;
    }
    Shape(shape, false, true);
    state_.Position = position;
}

QFont TGdiPlayer::MakeFont(double &escapementDegrees) const {
    const TGdiFont &f = state_.Font;
    const QTransform t = Full();
    // Lengths of the mapped unit vectors along y and x, used to size the font in device pixels.
    const double yScale = std::hypot(t.m21(), t.m22()), xScale = std::hypot(t.m11(), t.m12());
    // Text far larger than the device shows nothing more than clipped strokes: capping its size keeps a
    // corrupt height from rendering glyphs of gigabytes.
    double height = f.Height * yScale;
    if (std::abs(height) > maxFontPixels_)
        height = std::copysign(maxFontPixels_, height);
    // Text of the symbol set is in the symbol font's own code points: a face without them takes the symbol
    // font, as the platform's font mapper gives it.
    const QString face =
        f.CharSet == SymbolCharSet && !IsSymbolFace(f.FaceName) ? QStringLiteral("Symbol") : f.FaceName;
    // The sign is kept, so GdiFont still reads negative as an em height and positive as a cell
    // height: Height -12 at yScale 2 gives a 24-pixel em.
    QFont font = GdiFont(face, height, f.Weight, f.Italic, f.Underline, f.StrikeOut);
    // The stretch makes the average character width match the requested width: Width 10 at xScale
    // 1 over a natural width of 8 gives 125 percent.
    if (f.Width > 0) {
        const double natural = QFontMetricsF(font).averageCharWidth();
        if (natural > 0)
            font.setStretch(
                static_cast<int>(std::clamp(std::lround(100.0 * f.Width * xScale / natural), 1L, 4000L)));
    }
    // Escapement is in tenths of a degree.
    escapementDegrees = f.Escapement / 10.0;
    return font;
}

void TGdiPlayer::TextOut(QPointF ref, const QString &text, uint32_t options, const QRectF *rect,
                         const std::vector<double> &dx) {
    if (inPath_)
        return; // glyph outlines in paths are not drawn
    const QTransform t = Full();
    if (!Finite(t))
        return;
    const bool updateCp = (state_.TextAlign & TA_UPDATECP) != 0;
    // With TA_UPDATECP the text starts at the current position and ref is ignored.
    const QPointF origin = updateCp ? state_.Position : ref;
    painter_.save();
    ApplyClip();
    // ETO_CLIPPED clips the text to the rectangle, and ETO_OPAQUE fills the rectangle with the
    // background colour before the text is drawn.
    if (rect && (options & ETO_CLIPPED))
        painter_.setClipPath(t.map(RectPath(rect->normalized())), Qt::IntersectClip);
    if (rect && (options & ETO_OPAQUE))
        painter_.fillPath(t.map(RectPath(rect->normalized())), state_.BkColor);
    double escapement = 0;
    const QFont font = MakeFont(escapement);
    const QFontMetricsF metrics(font);
    const double xScale = std::hypot(t.m11(), t.m12());
    std::vector<double> offsets;
    double width = 0;
    // Explicit advances are taken per UTF-16 unit, and missing entries count 0. For "ab" with dx
    // {10, 12} and xScale 2, the offsets are 0 and 20 and the width is 44.
    if (!dx.empty()) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(text.size()); ++i) {
            offsets.push_back(width);
            width += (i < dx.size() ? dx[i] : 0.0) * xScale;
        }
    } else if (state_.CharExtra != 0 || state_.BreakCount > 0) {
        // Extra space after each character and over the blanks, as the justification asks.
        const double extra = state_.CharExtra * xScale,
                     perBreak = state_.BreakExtra * xScale / std::max(1, state_.BreakCount);
        for (qsizetype i = 0; i < text.size(); ++i) {
            offsets.push_back(width);
            width +=
                metrics.horizontalAdvance(text[i]) + extra + (text[i] == QLatin1Char(' ') ? perBreak : 0.0);
        }
    } else {
        // Without offsets the string is drawn in one call, keeping the font's own kerning.
        width = metrics.horizontalAdvance(text);
    }
    double x0 = 0, baseline = 0;
    switch (state_.TextAlign & TA_CENTER) {
    case TA_RIGHT:
        x0 = -width;
        break;
    case TA_CENTER:
        x0 = -width / 2;
        break;
    default:
        break;
    }
    // TA_BASELINE puts the reference point on the baseline, TA_BOTTOM raises the text by the
    // descent, and the default (top) lowers it by the ascent.
    switch (state_.TextAlign & TA_BASELINE) {
    case TA_BASELINE:
        break;
    case TA_BOTTOM:
        baseline = -metrics.descent();
        break;
    default:
        baseline = metrics.ascent();
        break;
    }
    // Glyphs stand upright in the caller's coordinates (what the caller shows as the picture), whatever
    // the mapping or the painter's own transform: a painter that turns its device upside down (the sign
    // textures fill bottom-up bitmaps) gets them turned with it. A mapping that mirrors the picture (y up,
    // or x to the left) turns the escapement the other way, as it turns the shapes; the glyphs themselves
    // are never mirrored.
    const QTransform toCaller = state_.World * PageTransform() * callerFrame_;
    // A negative determinant means the mapping mirrors the picture.
    if (toCaller.m11() * toCaller.m22() - toCaller.m12() * toCaller.m21() < 0)
        escapement = -escapement;
    // Normalising device_'s axes keeps its rotation and flip but drops its scale, since the font
    // is already sized in device pixels. An axis of zero length draws nothing.
    const double ux = std::hypot(device_.m11(), device_.m12()), uy = std::hypot(device_.m21(), device_.m22());
    if (!(ux > 0) || !(uy > 0)) {
        painter_.restore();
        return;
    }
    const QTransform upright(device_.m11() / ux, device_.m12() / ux, device_.m21() / uy, device_.m22() / uy,
                             0, 0);
    const QPointF at = t.map(origin);
    // Rotates by the escapement in the text's own frame, then turns with the device, then moves to
    // the mapped origin; x0 and the baseline are offsets in device pixels from there. The angle is
    // negated because y points down.
    painter_.setWorldTransform(QTransform().rotate(-escapement) * upright *
                               QTransform::fromTranslate(at.x(), at.y()));
    // The opaque background covers the whole text cell, ascent plus descent high, across the full
    // width.
    if (state_.BkMode == OPAQUE)
        painter_.fillRect(
            QRectF(x0, baseline - metrics.ascent(), width, metrics.ascent() + metrics.descent()),
            state_.BkColor);
    painter_.setFont(font);
    painter_.setPen(state_.TextColor);
    if (offsets.empty()) {
        painter_.drawText(QPointF(x0, baseline), text);
    } else {
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A character outside the basic plane is its two halves drawn as one.
            const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            painter_.drawText(QPointF(x0 + offsets[static_cast<std::size_t>(i)], baseline), text.mid(i, n));
            i += n - 1;
        }
    }
    painter_.restore();
    // The advance is converted back to logical x units: a width of 44 at xScale 2 moves the
    // position by 22.
    if (updateCp && xScale > 0)
        state_.Position = origin + QPointF(width / xScale, 0);
}

// ---- paths and clip

void TGdiPlayer::BeginPath() {
    // Beginning a path discards any earlier path, whether or not it was closed.
    path_ = QPainterPath();
    inPath_ = true;
    havePath_ = false;
}

// havePath_ marks a finished path that the fill, stroke and clip calls may consume. EndPath
// without BeginPath does nothing.
void TGdiPlayer::EndPath() {
    if (inPath_) {
        inPath_ = false;
        havePath_ = true;
    }
}

void TGdiPlayer::CloseFigure() {
    if (inPath_)
        path_.closeSubpath();
}

void TGdiPlayer::AbortPath() {
    path_ = QPainterPath();
    inPath_ = havePath_ = false;
}

// Only a finished path is painted, but the path is discarded in every case, including an open
// bracket.
void TGdiPlayer::FillPath() {
    if (havePath_)
        Paint(path_, true, false);
    AbortPath();
}

void TGdiPlayer::StrokePath() {
    if (havePath_)
        Paint(path_, false, true);
    AbortPath();
}

void TGdiPlayer::StrokeAndFillPath() {
    if (havePath_)
        Paint(path_, true, true);
    AbortPath();
}

void TGdiPlayer::SelectClipPath(uint32_t mode) {
    // path_ is already in device coordinates, like the clip, so it is combined directly.
    if (havePath_)
        CombineClip(path_, mode);
    AbortPath();
}

void TGdiPlayer::FlattenPath() {
    // Works on an open or finished path, replacing curves with the line segments Qt flattens them
    // to.
    if (!inPath_ && !havePath_)
        return;
    QPainterPath flat;
    for (const QPolygonF &polygon : path_.toSubpathPolygons()) {
        if (polygon.isEmpty())
            continue;
        flat.moveTo(polygon.first());
        for (qsizetype i = 1; i < polygon.size(); ++i)
            flat.lineTo(polygon[i]);
        if (polygon.size() > 2 && polygon.isClosed())
            flat.closeSubpath();
    }
    path_ = flat;
}

void TGdiPlayer::CombineClip(const QPainterPath &shape, uint32_t mode) {
    TState &s = state_;
    // No clip counts as the Everything rectangle, so the modes below can treat it as a shape.
    const QPainterPath current = s.HasClip ? s.Clip : RectPath(Everything);
    switch (mode) {
    case RGN_AND:
        s.Clip = s.HasClip ? current.intersected(shape) : shape;
        break;
    case RGN_OR:
        if (!s.HasClip)
            return; // everything or anything is everything
        s.Clip = current.united(shape);
        break;
    case RGN_XOR:
        // XOR is the union minus the intersection; without a clip it gives Everything minus the
        // shape.
        s.Clip = current.united(shape).subtracted(current.intersected(shape));
        break;
    case RGN_DIFF:
        s.Clip = current.subtracted(shape);
        break;
    case RGN_COPY:
        s.Clip = shape;
        break;
    default:
        // Unknown modes leave the clip and HasClip unchanged.
        return;
    }
    // Any valid combine leaves a clip, even an empty one, which then hides all later drawing.
    s.HasClip = true;
}

void TGdiPlayer::IntersectClipRect(const QRectF &r) {
    // The rectangle is mapped to device pixels, matching the clip's space.
    CombineClip(ToDevice(RectPath(r.normalized())), RGN_AND);
}

void TGdiPlayer::ExcludeClipRect(const QRectF &r) {
    CombineClip(ToDevice(RectPath(r.normalized())), RGN_DIFF);
}

void TGdiPlayer::SelectClipRegion(const std::vector<QRectF> &rects, uint32_t mode, bool logical) {
    // An empty region with RGN_COPY removes the clip; with any other mode it changes nothing.
    if (rects.empty()) {
        if (mode == RGN_COPY)
            state_.HasClip = false;
        return;
    }
    CombineClip(RegionPath(rects, logical), mode);
}

// ---- pictures, gradients and regions

void TGdiPlayer::FillDevice(const QPainterPath &device, const QBrush &brush, QPainter::CompositionMode mode,
                            double opacity, const QPainterPath *clip) {
    // Shared fill for bitmaps, gradients, pixels and regions. It applies the state's clip and the
    // optional extra device clip, and keeps opacity and composition within save/restore.
    if (brush.style() == Qt::NoBrush)
        return;
    painter_.save();
    ApplyClip();
    if (clip)
        painter_.setClipPath(*clip, Qt::IntersectClip);
    painter_.setOpacity(opacity);
    painter_.setBackgroundMode(state_.BkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
    painter_.setBackground(state_.BkColor);
    painter_.setCompositionMode(mode);
    painter_.fillPath(device, brush);
    painter_.restore();
}

// Maps the source rectangle onto the destination: source 0,0,10,10 onto 100,50,20,40 scales by 2
// and 4, so source point 5,5 lands at 110,70. A zero-size source collapses everything to the
// destination's top-left corner.
QTransform TGdiPlayer::Stretch(const QRectF &source, const QRectF &dest) {
    if (source.width() == 0 || source.height() == 0)
        return QTransform(0, 0, 0, 0, dest.left(), dest.top());
    return QTransform::fromTranslate(-source.left(), -source.top()) *
           QTransform::fromScale(dest.width() / source.width(), dest.height() / source.height()) *
           QTransform::fromTranslate(dest.left(), dest.top());
}

void TGdiPlayer::DrawBitmap(const QRectF &dest, const QImage &image, const QRectF &source, uint32_t rop) {
    TGdiBlit blit;
    blit.Image = image;
    blit.Rop = rop;
    // Without an image, a destination-sized source placed by translation alone gives the area to
    // fill.
    if (image.isNull()) { // the brush or a colour over the destination, whatever source it names
        blit.Source = QRectF(QPointF(0, 0), dest.size());
        Blit(QTransform::fromTranslate(dest.left(), dest.top()), blit);
        return;
    }
    blit.Source = source;
    Blit(Stretch(source, dest), blit);
}

// The mask's pixels of one value as a shape in picture pixels: rows of runs.
static QPainterPath MaskShape(const QImage &mask, uint8_t value) {
    QPainterPath shape;
    shape.setFillRule(Qt::WindingFill);
    for (int y = 0; y < mask.height(); ++y) {
        const uint8_t *row = mask.constScanLine(y);
        for (int x = 0; x < mask.width();) {
            if ((row[x] != 0) != (value != 0)) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (x < mask.width() && (row[x] != 0) == (value != 0))
                ++x;
            shape.addRect(x0, y, x - x0, 1);
        }
    }
    return shape;
}

void TGdiPlayer::Blit(const QTransform &sourceToLogical, const TGdiBlit &blit) {
    const QTransform t = Full();
    if (!Finite(t) || !Finite(sourceToLogical) || inPath_)
        return;
    QImage image = blit.Image;
    // A monochrome indexed image draws index 0 in the text colour and index 1 in the background
    // colour.
    if (blit.Mono && image.format() == QImage::Format_Indexed8)
        image.setColorTable({state_.TextColor.rgb(), state_.BkColor.rgb()});
    // The mask is used only with an image of exactly its size; otherwise one unmasked pass is
    // drawn.
    const bool masked = !blit.Mask.isNull() && !image.isNull() && blit.Mask.size() == image.size();
    if (!masked) {
        BlitPass(sourceToLogical, blit, image, (blit.Rop >> 16) & 0xFF, nullptr);
        return;
    }
    const QTransform toDevice = sourceToLogical * t;
    // Nonzero mask pixels use the high operation byte of Rop, zero pixels use the low byte of
    // BackRop, and 0xAA passes are skipped. The mask is built in source pixels and mapped to
    // device pixels.
    for (const uint8_t value : {uint8_t(1), uint8_t(0)}) {
        const uint32_t op = value ? (blit.Rop >> 16) & 0xFF : blit.BackRop & 0xFF;
        if (op == 0xAA)
            continue;
        const QPainterPath clip = toDevice.map(MaskShape(blit.Mask, value));
        BlitPass(sourceToLogical, blit, image, op, &clip);
    }
}

void TGdiPlayer::BlitPass(const QTransform &sourceToLogical, const TGdiBlit &blit, const QImage &image,
                          uint32_t op, const QPainterPath *clip) {
    using M = QPainter::CompositionMode;
    if (op == 0xAA)
        return; // the destination as it is
    const QTransform t = sourceToLogical * Full();
    // A negative Alpha means fully opaque; otherwise it is clamped to 0 to 255 and scaled to 0 to
    // 1.
    const double opacity = blit.Alpha >= 0 ? std::clamp(blit.Alpha, 0, 255) / 255.0 : 1.0;
    QPainterPath area;
    area.addRect(blit.Source);
    area = t.map(area);
    // Operations that do not use the source, and every operation without an image, fill the area:
    // 0x00 black, 0xFF white, 0x55 inverting the destination, 0x5A XOR with the brush. Any other
    // operation here fills with the current brush.
    if (image.isNull() || op == 0x00 || op == 0xFF || op == 0x55 || op == 0xF0 || op == 0x5A) {
        switch (op) {
        case 0x00:
            FillDevice(area, QBrush(Qt::black), M::CompositionMode_SourceOver, 1, clip);
            break;
        case 0xFF:
            FillDevice(area, QBrush(Qt::white), M::CompositionMode_SourceOver, 1, clip);
            break;
        case 0x55:
            FillDevice(area, QBrush(Qt::black), M::RasterOp_NotDestination, 1, clip);
            break;
        case 0x5A:
            FillDevice(area, MakeBrush(), M::RasterOp_SourceXorDestination, 1, clip);
            break;
        default:
            FillDevice(area, MakeBrush(), M::CompositionMode_SourceOver, 1, clip);
            break;
        }
        return;
    }
    const QRectF &source = blit.Source;
    if (source.width() == 0 || source.height() == 0)
        return;
    // Operations not listed are drawn as a plain copy.
    M mode = M::CompositionMode_SourceOver;
    switch (op) {
    case 0x88:
        mode = M::RasterOp_SourceAndDestination;
        break;
    case 0xEE:
        mode = M::RasterOp_SourceOrDestination;
        break;
    case 0x66:
        mode = M::RasterOp_SourceXorDestination;
        break;
    case 0x33:
        mode = M::RasterOp_NotSource;
        break;
    case 0x44:
        mode = M::RasterOp_SourceAndNotDestination;
        break;
    case 0x11:
        mode = M::RasterOp_NotSourceAndNotDestination;
        break;
    case 0xBB:
        mode = M::RasterOp_NotSourceOrDestination;
        break;
    default:
        break; // copy, and the mixes with the brush drawn as a copy
    }
    // The part of the source inside the picture, filled as a texture over where it lands: the raster
    // engine's own stretched blits fail on far-off or extreme placements a texture fill clips cleanly.
    const QRect inside = source.normalized().toAlignedRect().intersected(image.rect());
    if (inside.isEmpty())
        return;
    // Maps pixel 0,0 of the copied part to its device position, so the brush transform and the
    // covered area agree.
    const QTransform place = QTransform::fromTranslate(inside.left(), inside.top()) * t;
    if (!Finite(place) || !place.isInvertible())
        return;
    QPainterPath covered;
    covered.addRect(QRectF(0, 0, inside.width(), inside.height()));
    QBrush texture(image.copy(inside));
    texture.setTransform(place);
    FillDevice(place.map(covered), texture, mode, opacity, clip);
}

void TGdiPlayer::SetPixel(QPointF p, uint32_t colorRef) {
    const QTransform t = Full();
    if (!Finite(t) || inPath_)
        return;
    const QPointF d = t.map(p);
    QPainterPath dot;
    // The mapped point is rounded to one whole device pixel.
    dot.addRect(QRectF(std::round(d.x()), std::round(d.y()), 1, 1));
    FillDevice(dot, QBrush(ColorFromRef(colorRef)), QPainter::CompositionMode_SourceOver);
}

void TGdiPlayer::GradientRect(const TVertex &a, const TVertex &b, bool vertical) {
    const QTransform t = Full();
    if (!Finite(t) || inPath_)
        return;
    QPainterPath area;
    area.addRect(QRectF(a.Point, b.Point).normalized());
    // The gradient runs along x from a to b, or along y when vertical; outside its ends the
    // colours stay at the end colours.
    QLinearGradient g(t.map(a.Point), t.map(vertical ? QPointF(a.Point.x(), b.Point.y())
                                                     : QPointF(b.Point.x(), a.Point.y())));
    g.setColorAt(0, a.Color);
    g.setColorAt(1, b.Color);
    FillDevice(t.map(area), QBrush(g), QPainter::CompositionMode_SourceOver);
}

// Each pixel takes the colours of the corners weighted by where its centre lies in the triangle.
void TGdiPlayer::GradientTriangle(const TVertex &a, const TVertex &b, const TVertex &c) {
    const QTransform t = Full();
    if (!Finite(t) || inPath_)
        return;
    const QPointF p[] = {t.map(a.Point), t.map(b.Point), t.map(c.Point)};
    const QColor col[] = {a.Color, b.Color, c.Color};
    QRectF box = QPolygonF({p[0], p[1], p[2]}).boundingRect();
    if (const QPaintDevice *d = painter_.device())
        box = box.intersected(QRectF(0, 0, d->width(), d->height()));
    const QRect pixels = box.toAlignedRect();
    // Twice the signed area. Dividing each edge function by it gives weights that sum to 1, with a
    // sign that does not depend on the triangle's winding.
    const double area =
        (p[1].x() - p[0].x()) * (p[2].y() - p[0].y()) - (p[2].x() - p[0].x()) * (p[1].y() - p[0].y());
    // Degenerate triangles and boxes over 16384 pixels on a side are skipped.
    if (pixels.isEmpty() || area == 0 || pixels.width() > 16384 || pixels.height() > 16384)
        return;
    QImage shade(pixels.size(), QImage::Format_ARGB32);
    shade.fill(Qt::transparent);
    for (int y = 0; y < pixels.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(shade.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const QPointF q(pixels.left() + x + 0.5, pixels.top() + y + 0.5);
            double w[3];
            for (int k = 0; k < 3; ++k) {
                const QPointF &u = p[(k + 1) % 3], &v = p[(k + 2) % 3];
                w[k] = ((v.x() - u.x()) * (q.y() - u.y()) - (q.x() - u.x()) * (v.y() - u.y())) / area;
            }
            // Pixels whose centres lie outside the triangle stay transparent.
            if (w[0] < 0 || w[1] < 0 || w[2] < 0)
                continue;
            // Mixes one channel by the weights, then rounds and clamps it: at the centroid, red
            // values 255, 0 and 0 give 85.
            const auto mix = [&](int (QColor::*channel)() const) {
                return std::clamp(
                    static_cast<int>(std::lround(w[0] * (col[0].*channel)() + w[1] * (col[1].*channel)() +
                                                 w[2] * (col[2].*channel)())),
                    0, 255);
            };
            row[x] = qRgb(mix(&QColor::red), mix(&QColor::green), mix(&QColor::blue));
        }
    }
    painter_.save();
    ApplyClip();
    // The image is already in device pixels, so it is drawn at the box corner under the identity
    // transform.
    painter_.drawImage(pixels.topLeft(), shade);
    painter_.restore();
}

// The rectangles are merged with the winding rule and simplified. Logical rectangles go through
// Full(); the others go through frame_ alone. A non-finite mapping gives an empty region.
QPainterPath TGdiPlayer::RegionPath(const std::vector<QRectF> &rects, bool logical) const {
    QPainterPath region;
    for (const QRectF &r : rects)
        region.addRect(r.normalized());
    region.setFillRule(Qt::WindingFill);
    const QTransform t = logical ? Full() : frame_;
    return Finite(t) ? t.map(region).simplified() : QPainterPath();
}

// Reads a brush by index without disturbing the state: it starts from a null brush, selects the
// index, then restores the whole state, including any clip a region index would set. A missing or
// non-brush index yields the null brush.
TGdiBrush TGdiPlayer::BrushObject(uint32_t index) {
    const TState kept = state_;
    state_.Brush = TGdiBrush{BS_NULL, Qt::white, 0, QImage(), false};
    SelectObject(index);
    const TGdiBrush brush = state_.Brush;
    state_ = kept;
    return brush;
}

void TGdiPlayer::FillRegion(const std::vector<QRectF> &rects, uint32_t brushIndex, bool logical) {
    if (inPath_)
        return;
    FillDevice(RegionPath(rects, logical), BrushOf(BrushObject(brushIndex)),
               QPainter::CompositionMode_SourceOver);
}

// The frame is the part of the region that a shift by the stroke size in any of the four directions
// moves out of it.
void TGdiPlayer::FrameRegion(const std::vector<QRectF> &rects, uint32_t brushIndex, QSizeF stroke,
                             bool logical) {
    const QTransform t = Full();
    if (inPath_ || !Finite(t))
        return;
    // Stroke sizes are mapped to device pixels and capped at 1e6.
    const double w = std::min(std::abs(stroke.width() * std::hypot(t.m11(), t.m12())), 1e6);
    const double h = std::min(std::abs(stroke.height() * std::hypot(t.m21(), t.m22())), 1e6);
    const QPainterPath region = RegionPath(rects, logical);
    QPainterPath inner = region;
    // Only pixels that stay inside under all four shifts are inner. A 10×10 square shifted by 1
    // keeps an 8×8 inner part, which leaves a one-pixel border.
    for (const QPointF shift : {QPointF(w, 0), QPointF(-w, 0), QPointF(0, h), QPointF(0, -h)})
        inner = inner.intersected(region.translated(shift));
    FillDevice(region.subtracted(inner), BrushOf(BrushObject(brushIndex)),
               QPainter::CompositionMode_SourceOver);
}

// PaintRegion fills with the current brush. InvertRegion negates the destination, so its brush
// colour does not matter.
void TGdiPlayer::PaintRegion(const std::vector<QRectF> &rects, bool logical) {
    if (!inPath_)
        FillDevice(RegionPath(rects, logical), MakeBrush(), QPainter::CompositionMode_SourceOver);
}

void TGdiPlayer::InvertRegion(const std::vector<QRectF> &rects, bool logical) {
    if (!inPath_)
        FillDevice(RegionPath(rects, logical), QBrush(Qt::black), QPainter::RasterOp_NotDestination);
}

void TGdiPlayer::OffsetClip(QPointF logical) {
    const QTransform t = Full();
    if (!state_.HasClip || !Finite(t))
        return;
    // The logical offset becomes a device displacement as the difference of two mapped points,
    // which cancels the translation: under a scale of 2, a logical offset of 5,0 moves the clip by
    // 10,0.
    state_.Clip.translate(t.map(logical) - t.map(QPointF(0, 0)));
}

/*
 * Text labels on the plan, anchored at vertex 0 and turned with the item's direction. The text,
 * size, colour, font face, style, alignment and outline choice are stored as tagged fields, and
 * every setter marks the points changed. The font is looked up by name and style, and its text
 * width, scaled by the size, gives a frame in metres whose placement about the anchor follows the
 * alignment. Gather culls a label, then appends either that frame's outline (when zoomed far out)
 * or the font's glyph vertices to shared lists, so ClassDrawItems can draw every label of a list
 * with one line draw and one triangle draw.
 */
#include "objects/TextLabelItem.h"

#include "engine/DxDraw.h"
#include "engine/DxFont.h"
#include "engine/DxRenderer.h"
#include "engine/FontsDataForm.h"
#include "engine/MatrixShell.h"
#include "model/ItemList.h"
#include "model/ItemTypes.h"
#include "model/StreamTags.h"
#include "model/StreetStructure.h"
#include "objects/KolodItem.h"

#include <array>
#include <cmath>

namespace {

const Cp1251String &DefaultFontName() {
    static const Cp1251String name("Arial");
    return name;
}

// The frame's corners about the anchor, turned with the direction and moved to the anchor.
std::array<TXYZ, 4> PlacedCorners(const TTextFrame &f, const TXYZ &at, double angle) {
    // Rotates each frame corner about the anchor by angle and keeps the anchor's z, giving the
    // corners in order around the frame.
    const double c = std::cos(angle), s = std::sin(angle);
    const double xy[4][2] = {{f.X0, f.Y0}, {f.X1, f.Y0}, {f.X1, f.Y1}, {f.X0, f.Y1}};
    std::array<TXYZ, 4> out;
    for (int i = 0; i < 4; ++i)
        out[std::size_t(i)] = {float(at.x + xy[i][0] * c - xy[i][1] * s),
                               float(at.y + xy[i][0] * s + xy[i][1] * c), at.z};
    return out;
}

} // namespace

TTextLabelItem::TTextLabelItem() : Text_(Cp("Надпись")), FontName_(DefaultFontName()) {}

void TTextLabelItem::ClassInitDrawBatches(TStreetStructure &street) {
    TItemBatchPtr triangles = NewItemBatch(TBatchKind::Triangles);
    triangles->SetColor(MakeD3DColor(1, 1, 1, 255));
    TItemBatchPtr lines = NewItemBatch(TBatchKind::Lines);
    lines->SetColor(MakeD3DColor(1, 1, 1, 255));
    street.TypeBatches(TextLabelTypeCode) = {triangles, lines};
}

// ---- Reading and writing

void TTextLabelItem::LoadFromStream(TStream &stream) {
    const char *what = "TTextLabelItem.LoadFromStream";
    TOrientPointItem::LoadFromStream(stream);
    // Every field is read into a fresh default item first, so a missing tag gives its default
    // rather than the old value. Because the fields are assigned only after the last read, a
    // throwing read leaves them untouched.
    TTextLabelItem d; // the defaults
    if (CheckStreamTag(stream, "TXTLTEXT"))
        d.Text_ = ReadStreamString(stream, what);
    if (CheckStreamTag(stream, "TXTLSIZE"))
        d.Size_ = stream.ReadInt32(what);
    if (CheckStreamTag(stream, "TXTLCOLR"))
        d.Color_ = static_cast<D3DCOLOR>(stream.ReadInt32(what));
    if (CheckStreamTag(stream, "TXTLFONT"))
        d.FontName_ = ReadStreamString(stream, what);
    if (CheckStreamTag(stream, "TXTLSTYL"))
        d.Style_ = stream.ReadByte(what);
    if (CheckStreamTag(stream, "TXTLALGN"))
        d.Align_ = EffectiveTextAlign(stream.ReadByte(what));
    if (CheckStreamTag(stream, "TXTLOUTL"))
        d.Outline_ = stream.ReadByte(what);
    Text_ = std::move(d.Text_);
    Size_ = d.Size_;
    Color_ = d.Color_;
    FontName_ = std::move(d.FontName_);
    Style_ = d.Style_;
    Align_ = d.Align_;
    Outline_ = d.Outline_;
}

void TTextLabelItem::SaveToStream(TStream &stream) const {
    TOrientPointItem::SaveToStream(stream);
    // All tags are written, in the same order LoadFromStream probes them.
    WriteStreamTag(stream, "TXTLTEXT");
    WriteStreamString(stream, Text_);
    WriteStreamTag(stream, "TXTLSIZE");
    stream.WriteInt32(Size_);
    WriteStreamTag(stream, "TXTLCOLR");
    stream.WriteInt32(static_cast<int32_t>(Color_));
    WriteStreamTag(stream, "TXTLFONT");
    WriteStreamString(stream, FontName_);
    WriteStreamTag(stream, "TXTLSTYL");
    stream.WriteByte(Style_);
    WriteStreamTag(stream, "TXTLALGN");
    stream.WriteByte(Align_);
    WriteStreamTag(stream, "TXTLOUTL");
    stream.WriteByte(Outline_);
}

// ---- Fields

void TTextLabelItem::Changed() {
    // Marks the geometry stale so the next rebuild or draw picks up the new field.
    Points.SetChanged(true);
}

void TTextLabelItem::SetText(const Cp1251String &text) {
    Text_ = text;
    Changed();
}

void TTextLabelItem::SetSize(int32_t size) {
    Size_ = size;
    Changed();
}

void TTextLabelItem::SetColor(D3DCOLOR color) {
    Color_ = color;
    Changed();
}

void TTextLabelItem::SetFontName(const Cp1251String &name) {
    FontName_ = name;
    Changed();
}

void TTextLabelItem::SetStyle(uint8_t style) {
    Style_ = style;
    Changed();
}

void TTextLabelItem::SetAlign(uint8_t align) {
    // Stored already normalized, so the frame and the saved byte use the same value.
    Align_ = EffectiveTextAlign(align);
    Changed();
}

void TTextLabelItem::SetOutline(bool outline) {
    Outline_ = outline ? 1 : 0;
    Changed();
}

// ---- Geometry

TDxFont *TTextLabelItem::Font() const {
    TFontsDataForm *fonts = TFontsDataForm::Instance();
    // Null when no fonts form exists; callers then get a width of 0 and draw nothing.
    return fonts ? fonts->GetDxFont(FontName_.ToUtf8(), Style_) : nullptr;
}

double TTextLabelItem::TextWidthMetres(const TDxFont *font) const {
    // Font width units times the size, divided by 15.625 and by 100: width 100 at size 10 gives
    // 100·10/15.625/100 = 0.64 m.
    return font ? double(font->TextWidth(Text_)) * double(Size_) / 15.625 / 100 : 0;
}

TTextFrame TTextLabelItem::FrameOfWidth(double w, int32_t size, uint8_t align) {
    // Height is size/16. Rows: align 0-2 spans y -h..0, 3-5 is centred, 6 and up spans 0..h.
    // Columns (align % 3): 0 starts at the anchor, 1 is centred, 2 ends at it. For size 16 and
    // align 4, h = 1, so y runs -0.5..0.5 and x runs -w/2..w/2.
    const double h = double(size) / 16;
    const int a = EffectiveTextAlign(align);
    TTextFrame f;
    f.Y0 = a < 3 ? -h : a < 6 ? -h / 2 : 0;
    f.X0 = a % 3 == 1 ? -w / 2 : a % 3 == 2 ? -w : 0;
    f.X1 = f.X0 + w;
    f.Y1 = f.Y0 + h;
    return f;
}

TTextFrame TTextLabelItem::GetTextFrame() const {
    return FrameOfWidth(TextWidthMetres(Font()), Size_, Align_);
}

void TTextLabelItem::GetTransformedPoints(const TMatrixShell &view, TXYZArray &points) const {
    points.clear();
    // With no vertex the result stays empty.
    if (Points.Count() < 1)
        return;
    const TDxMatrix m = view.GetMatrix();
    for (const TXYZ &corner : PlacedCorners(GetTextFrame(), Points.GetPoint(0), GetAngle()))
        points.push_back(TransformVector(m, corner));
}

// ---- Drawing

bool TTextLabelItem::Gather(const TDxDrawParams &params, float pixelSize, TDxFont *font,
                            TLabelVertices &out) {
    Points.EnsureGeometry();
    if (Points.Count() < 1 || !font)
        return false;
    const double w = TextWidthMetres(font);
    const TXYZ at = Points.GetPoint(0);
    const double dx = double(at.x) - params.ViewCenter.x, dy = double(at.y) - params.ViewCenter.y;
    // Uses the width as a margin, since the text can reach about w from its anchor. The negated
    // form also drops a label whose distance is not a number.
    if (!(std::sqrt(dx * dx + dy * dy) - w <= double(params.ViewRadius)))
        return false;
    const double u = UnitMetres(), angle = GetAngle();
    // Far out, when a screen pixel covers many units, only the frame's four sides are emitted, as
    // eight line vertices in the label colour.
    if (double(pixelSize) / u >= FrameFromUnitsPerPixel) {
        const std::array<TXYZ, 4> c = PlacedCorners(FrameOfWidth(w, Size_, Align_), at, angle);
        for (std::size_t k = 0; k < 4; ++k)
            for (const TXYZ &p : {c[k], c[(k + 1) % 4]})
                out.Lines.push_back({p.x, p.y, p.z, Color_, 0, 0});
        return true;
    }
    // Scaled to metres, turned with the direction and moved to the anchor (row vectors).
    const double c = std::cos(angle) * u, s = std::sin(angle) * u;
    TDxMatrix m{};
    m.m[0][0] = float(c);
    m.m[0][1] = float(s);
    m.m[1][0] = float(-s);
    m.m[1][1] = float(c);
    m.m[2][2] = float(u);
    m.m[3][0] = at.x;
    m.m[3][1] = at.y;
    m.m[3][2] = at.z;
    m.m[3][3] = 1;
    // An outline of 1 yields line vertices only, and 0 yields filled triangles only.
    font->AppendText(Text_, Align_, Color_, m, Outline_ == 1 ? &out.Lines : nullptr,
                     Outline_ == 0 ? &out.Triangles : nullptr);
    return true;
}

void TTextLabelItem::DrawGathered(TdxRenderer &r, const TLabelVertices &v) {
    if (!v.Lines.empty())
        r.DrawLineListV(v.Lines);
    if (!v.Triangles.empty())
        r.DrawTriangleListV(v.Triangles);
}

void TTextLabelItem::Draw(const TDxDrawParams &params, uint32_t) {
    if (!params.Renderer)
        return;
    TLabelVertices v;
    if (Gather(params, params.Renderer->PixelSize(), Font(), v))
        DrawGathered(*params.Renderer, v);
}

bool TTextLabelItem::ClassDrawItems(TItemList &list, const TDxDrawParams &params, uint32_t) {
    if (!params.Renderer)
        return true;
    // Every label of the list in one line and one triangle draw: a draw call per label costs far more
    // than its few dozen vertices.
    static thread_local TLabelVertices v;
    v.Lines.clear();
    v.Triangles.clear();
    const float pixelSize = params.Renderer->PixelSize();
    // Labels mostly share one face: the font is looked up again only when it changes.
    const TTextLabelItem *previous = nullptr;
    TDxFont *font = nullptr;
    for (const auto &item : list) {
        // Inactive items and items of other classes are skipped without touching the font cache.
        auto *label = item->Active ? dynamic_cast<TTextLabelItem *>(item.get()) : nullptr;
        if (!label)
            continue;
        // Labels are compared only with the previous active label, so an alternating pair of faces
        // is looked up on every label.
        if (!previous || label->Style_ != previous->Style_ || label->FontName_ != previous->FontName_)
            font = label->Font();
        previous = label;
        label->Gather(params, pixelSize, font, v);
    }
    DrawGathered(*params.Renderer, v);
    return true;
}

void RegisterTextLabelItem() {
    ItemClasses.Register(std::make_unique<TItemClassOf<TTextLabelItem>>(TextLabelTypeCode));
}

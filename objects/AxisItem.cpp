/*
 * Implements an axis line item. It reads and writes its settings as optional tagged fields, and
 * any missing field falls back to its default. Each setter acts only on a real change: it marks
 * the item modified and, when the drawing depends on the field, marks the points for redrawing.
 * RebuildGraphics draws the dense line, a diamond at each vertex, picket marks with "ПК" labels
 * and the axis name, and optional short marks each tenth of a step with tick labels.
 */
#include "objects/AxisItem.h"

#include "engine/DxDraw.h"
#include "engine/FontsDataForm.h"
#include "engine/MatrixShell.h"
#include "engine/NumText.h"
#include "model/ItemLayers.h"
#include "model/StreamTags.h"
#include "model/StreetStructure.h"
#include "objects/AtlasLabelWriter.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

const char *const Where = "TAxisItem.LoadFromStream";

// The floats are compared bit by bit, so a NaN matches the same NaN and the setters do not report
// a change for it, while 0.0 and −0.0 count as different.
bool SameSingle(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

// Labels the i-th short mark with (i mod 10) tenths of the step. Example: i=13 and step=100 give
// 0.1·3·100 = 30, written by FormatFixed.
Cp1251String AxisTickLabel(int64_t i, float step) {
    return Cp1251String(FormatFixed(0.1 * double(i % 10) * double(step), 0, 2));
}

// ---- Batches

void TAxisItem::ClassInitDrawBatches(TStreetStructure &street) {
    TItemBatchPtr lines = NewItemBatch(TBatchKind::Lines);
    lines->SetColor(MakeD3DColor(70, 70, 70, 255));
    TItemBatchPtr labels = NewItemBatch(TBatchKind::Triangles);
    if (TFontsDataForm *fonts = TFontsDataForm::Instance())
        if (TDxPrimCollection *c = PrimCollection(labels.get()))
            c->SetTexture(fonts->SmallArialTexture(false));
    // Lines are batch 0 and label triangles are batch 1, the indices RebuildGraphics uses.
    street.TypeBatches(AxisTypeCode) = {lines, labels};
}

// ---- Reading and writing

void TAxisItem::LoadFromStream(TStream &stream) {
    TLineItem::LoadFromStream(stream);
    ReadFields(stream, true);
    // Marks the points changed, so the loaded axis gets drawn.
    Points.SetChanged(true);
}

void TAxisItem::SaveToStream(TStream &stream) const {
    TLineItem::SaveToStream(stream);
    SaveFields(stream);
}

void TAxisItem::ReadFields(TStream &stream, bool nameFromComment) {
    // The fields are read into a fresh item and copied over only at the end, so a missing tag
    // resets its field to the default. If a read throws partway, this item keeps all of its old
    // values.
    TAxisItem d; // the defaults
    // The tags are checked in the order SaveFields writes them.
    if (CheckStreamTag(stream, "AXISNAME"))
        d.Name_ = ReadStreamString(stream, Where);
    else if (nameFromComment)
        d.Name_ = Comment(); // records of old files name the axis by its comment
    if (CheckStreamTag(stream, "AXISMARK"))
        d.DrawMarks_ = stream.ReadByte(Where);
    if (CheckStreamTag(stream, "AXISLSTP"))
        d.PicketStep_ = stream.ReadSingle(Where);
    if (CheckStreamTag(stream, "AXISMRKW"))
        d.MarkWidth_ = stream.ReadSingle(Where);
    if (CheckStreamTag(stream, "AXISTECH"))
        d.TechAttr_ = ReadStreamString(stream, Where);
    if (CheckStreamTag(stream, "AXISCNTR"))
        d.OnMainLayer_ = stream.ReadByte(Where);
    if (CheckStreamTag(stream, "AXISSHRT"))
        d.DrawShortMarks_ = stream.ReadByte(Where);
    if (CheckStreamTag(stream, "AXISCOLR"))
        d.Color_ = static_cast<D3DCOLOR>(stream.ReadInt32(Where));
    if (CheckStreamTag(stream, "LfSideNm"))
        d.LeftSideName_ = ReadStreamString(stream, Where);
    if (CheckStreamTag(stream, "RtSideNm"))
        d.RightSideName_ = ReadStreamString(stream, Where);
    if (CheckStreamTag(stream, "CnSideNm"))
        d.CenterSideName_ = ReadStreamString(stream, Where);
    DrawMarks_ = d.DrawMarks_;
    OnMainLayer_ = d.OnMainLayer_;
    DrawShortMarks_ = d.DrawShortMarks_;
    Color_ = d.Color_;
    PicketStep_ = d.PicketStep_;
    MarkWidth_ = d.MarkWidth_;
    TechAttr_ = std::move(d.TechAttr_);
    Name_ = std::move(d.Name_);
    LeftSideName_ = std::move(d.LeftSideName_);
    RightSideName_ = std::move(d.RightSideName_);
    CenterSideName_ = std::move(d.CenterSideName_);
}

void TAxisItem::SaveFields(TStream &stream) const {
    // The name is written even when empty: a reader that misses it takes the comment instead.
    WriteStreamTag(stream, "AXISNAME");
    WriteStreamString(stream, Name_);
    WriteStreamTag(stream, "AXISMARK");
    stream.WriteByte(DrawMarks_);
    WriteStreamTag(stream, "AXISLSTP");
    stream.WriteSingle(PicketStep_);
    WriteStreamTag(stream, "AXISMRKW");
    stream.WriteSingle(MarkWidth_);
    // The tech attribute and the side names are written only when not empty, because reading
    // treats a missing tag as empty.
    if (!TechAttr_.Empty()) {
        WriteStreamTag(stream, "AXISTECH");
        WriteStreamString(stream, TechAttr_);
    }
    WriteStreamTag(stream, "AXISCNTR");
    stream.WriteByte(OnMainLayer_);
    WriteStreamTag(stream, "AXISSHRT");
    stream.WriteByte(DrawShortMarks_);
    WriteStreamTag(stream, "AXISCOLR");
    stream.WriteInt32(static_cast<int32_t>(Color_));
    const std::pair<const char *, const Cp1251String *> sides[] = {
        {"LfSideNm", &LeftSideName_}, {"RtSideNm", &RightSideName_}, {"CnSideNm", &CenterSideName_}};
    for (const auto &[tag, text] : sides)
        if (!text->Empty()) {
            WriteStreamTag(stream, tag);
            WriteStreamString(stream, *text);
        }
}

// Detects a change by writing the fields before and after reading and comparing the bytes, so only
// a real difference marks the item modified and redraws it.
void TAxisItem::LoadFields(TStream &stream) {
    TMemoryStream before;
    SaveFields(before);
    ReadFields(stream, false);
    TMemoryStream after;
    SaveFields(after);
    if (before.Bytes() != after.Bytes())
        Changed(true);
}

// ---- Guide-axis information

bool TAxisItem::IsMainAxis() const {
    return Street() && Street()->GetMainAxis() == this;
}

bool TAxisItem::HasAttribute(const Cp1251String &text) const {
    return UpperCase(TechAttr_).Contains(UpperCase(text));
}

Cp1251String TAxisItem::GetLeftSideName() const {
    // An empty stored side name shows as the default name.
    return LeftSideName_.Empty() ? DefaultLeftSideName() : LeftSideName_;
}

Cp1251String TAxisItem::GetRightSideName() const {
    return RightSideName_.Empty() ? DefaultRightSideName() : RightSideName_;
}

Cp1251String TAxisItem::GetCenterSideName() const {
    return CenterSideName_.Empty() ? DefaultCenterSideName() : CenterSideName_;
}

void TAxisItem::SetLeftSideName(const Cp1251String &text) {
    // The new text is compared with the name as shown, so setting the default name while none is
    // stored does nothing.
    if (text == GetLeftSideName())
        return;
    LeftSideName_ = text;
    Changed(true);
}

void TAxisItem::SetRightSideName(const Cp1251String &text) {
    if (text == GetRightSideName())
        return;
    RightSideName_ = text;
    Changed(true);
}

void TAxisItem::SetCenterSideName(const Cp1251String &text) {
    if (text == GetCenterSideName())
        return;
    CenterSideName_ = text;
    Changed(true);
}

// ---- Fields

void TAxisItem::Changed(bool redraw) {
    NotifyModified();
    if (redraw)
        Points.SetChanged(true);
}

void TAxisItem::SetDrawMarks(bool on) {
    if (DrawMarks() == on)
        return;
    DrawMarks_ = on;
    Changed(true);
}

void TAxisItem::SetOnMainLayer(bool on) {
    if (OnMainLayer() == on)
        return;
    OnMainLayer_ = on;
    Changed(true);
}

void TAxisItem::SetDrawShortMarks(bool on) {
    if (DrawShortMarks() == on)
        return;
    DrawShortMarks_ = on;
    Changed(true);
}

void TAxisItem::SetColor(D3DCOLOR color) {
    if (color == Color_)
        return;
    Color_ = color;
    Changed(true);
}

void TAxisItem::SetPicketStep(float step) {
    if (SameSingle(step, PicketStep_))
        return;
    PicketStep_ = step;
    Changed(true);
}

float TAxisItem::EffectivePicketStep() const {
    // A step that is zero, negative, NaN or infinite draws with DefaultPicketStep.
    return std::isfinite(PicketStep_) && PicketStep_ > 0 ? PicketStep_ : DefaultPicketStep;
}

void TAxisItem::SetMarkWidth(float width) {
    if (SameSingle(width, MarkWidth_))
        return;
    MarkWidth_ = width;
    Changed(true);
}

void TAxisItem::SetTechAttr(const Cp1251String &text) {
    if (text == TechAttr_)
        return;
    TechAttr_ = text;
    // The tech attribute is not drawn, so changing it does not trigger a redraw.
    Changed(false);
}

void TAxisItem::SetName(const Cp1251String &name) {
    if (name == Name_)
        return;
    Name_ = name;
    Changed(true);
}

// ---- Drawing

void TAxisItem::RebuildGraphics() {
    TStreetStructure *street = Street();
    if (!street)
        return;
    // The dense geometry has to be brought up to date before Dense and DenseLength are read.
    Points.EnsureGeometry();
    const TXYZArray &dense = Points.Dense();
    if (Points.Count() < 2 || dense.size() < 2)
        return;
    TDxPrimCollection *lines = TypePrimCollection(*street, AxisTypeCode, 0);
    if (!lines)
        return;
    TDxPrimCollection *triangles = TypePrimCollection(*street, AxisTypeCode, 1);
    TFontsDataForm *fonts = TFontsDataForm::Instance();
    TFontTexture *atlas = fonts ? fonts->SmallArialTexture() : nullptr;
    TAtlasLabelWriter labels(triangles, atlas, Serial());
    // The fonts object may have come after the batches were made.
    if (triangles && atlas && triangles->Texture() != atlas)
        triangles->SetTexture(atlas);

    // Only the axis line itself follows OnMainLayer; the vertex diamonds below always go on the
    // tech layer.
    lines->SetLayerMask(OnMainLayer() ? PlanLayerMask : TechLayerMask);
    lines->SetColor(Color_);
    DxAddPolyline(*lines, Serial(), dense);

    lines->SetLayerMask(TechLayerMask);
    for (int i = 0; i < Points.Count(); ++i) {
        const TXYZ v = Points.GetPoint(i);
        // Each vertex gets a closed diamond whose corners lie 0.2 units from the vertex.
        const TXYZ diamond[] = {{v.x + 0.2f, v.y, v.z},
                                {v.x, v.y + 0.2f, v.z},
                                {v.x - 0.2f, v.y, v.z},
                                {v.x, v.y - 0.2f, v.z},
                                {v.x + 0.2f, v.y, v.z}};
        DxAddPolyline(*lines, Serial(), diamond);
    }

    const double length = Points.DenseLength();
    const double step = EffectivePicketStep();
    // A stored mark width that is not a number draws as the default.
    const float markWidth = std::isfinite(MarkWidth_) ? MarkWidth_ : DefaultMarkWidth;
    if (triangles)
        triangles->SetColor(MakeD3DColor(0, 0, 0, 255));

    if (DrawShortMarks()) {
        // Short marks come every tenth of a step, and every tenth one is skipped because a picket
        // mark falls there. Example: length 250 and step 100 give a count of 25, so i runs 0..25
        // without 0, 10 and 20, which makes 23 marks. A NaN count fails both tests and draws
        // nothing.
        const double count = std::floor(length / (0.1 * step));
        if (count >= 0 && count < double(MaxMarks)) {
            lines->SetLayerMask(PlanLayerMask);
            if (triangles)
                triangles->SetLayerMask(PlanLayerMask);
            for (int64_t i = 0; i <= int64_t(count); ++i) {
                if (i % 10 == 0)
                    continue;
                const float t = Points.ParamAtDistance(float(0.1 * double(i) * step));
                DxAddLinesA(*lines, Serial(),
                            {Points.OffsetPointAtParam(t, 0.5f), Points.OffsetPointAtParam(t, -0.5f)});
                if (labels.Enabled()) {
                    const Cp1251String text = AxisTickLabel(i, float(step));
                    // The tick label is centred on the mark.
                    labels.Add(text, -0.5f * labels.Width(text), 0.1f * labels.Height(), 0.08f, 0.07f,
                               -Points.DirectionAtParam(t), Points.PointAtParam(t), 0.5f);
                }
            }
        }
    }

    if (DrawMarks()) {
        // Example: length 250 and step 100 give a count of 2, so pickets 0, 1 and 2 are drawn.
        const double count = std::floor(length / step);
        if (count >= 0 && count < double(MaxMarks)) {
            lines->SetLayerMask(PlanLayerMask);
            if (triangles)
                triangles->SetLayerMask(PlanLayerMask);
            const Cp1251String axisName = Name_.Empty() ? Cp1251String() : Cp("Ось ") + Name_;
            for (int64_t i = 0; i <= int64_t(count); ++i) {
                const float t = Points.ParamAtDistance(float(double(i) * step));
                const TXYZ left = Points.OffsetPointAtParam(t, markWidth);
                const TXYZ right = Points.OffsetPointAtParam(t, -markWidth);
                DxAddLinesA(*lines, Serial(), {left, right});
                if (!labels.Enabled())
                    continue;
                // The labels run along the mark, reading away from the axis on the left: beyond the left
                // end, and ending before the right end; the axis name one line further along the axis.
                const float angle = -float(std::numbers::pi / 2 + Points.DirectionAtParam(t));
                const float h = labels.Height();
                const Cp1251String picket = Cp("ПК ") + Cp1251String(IntToStr(i));
                const float wp = labels.Width(picket);
                // The picket label is drawn once past the left end and once ending before the
                // right end, so it can be read from either side of the axis.
                labels.Add(picket, 0.1f * wp, -0.5f * h, 0.08f, 0.1f, angle, left);
                labels.Add(picket, -1.1f * wp, -0.5f * h, 0.08f, 0.1f, angle, right);
                if (!axisName.Empty()) {
                    const float wn = labels.Width(axisName);
                    labels.Add(axisName, 0.1f * wn, -1.6f * h, 0.08f, 0.1f, angle, left);
                    labels.Add(axisName, -1.1f * wn, -1.6f * h, 0.08f, 0.1f, angle, right);
                }
            }
        }
    }
}

void RegisterAxisItem() {
    ItemClasses.Register(std::make_unique<TItemClassOf<TAxisItem>>(AxisTypeCode));
}

/*
 * Tram lines: the line's dense points are drawn as one textured strip, and the rut width scales
 * the strip's half-width. The width is kept exactly as stored, and its bit pattern decides whether
 * a change is signalled. A width of 0 or one that is not a number draws as the standard width.
 */
#include "objects/TramWayItem.h"

#include "engine/DxDraw.h"
#include "engine/NumText.h"
#include "engine/StreetError.h"
#include "model/ItemLayers.h"
#include "model/ItemTypes.h"
#include "model/StreamTags.h"
#include "model/StreetStructure.h"
#include "objects/ItemTextures.h"

#include <cmath>
#include <cstring>
#include <string>

void TTramWayItem::ClassInitDrawBatches(TStreetStructure &street) {
    TItemBatchPtr strips = NewItemBatch(TBatchKind::Triangles);
    strips->SetColor(MakeD3DColor(0, 0, 0, 255));
    SetItemTexture(*strips, Cp("Текстуры"), Cp1251String("Tramway.bmp"));
    street.TypeBatches(TramWayTypeCode) = {strips};
}

void TTramWayItem::LoadFromStream(TStream &stream) {
    const char *what = "TTramWayItem.LoadFromStream";
    TLineItem::LoadFromStream(stream);
    // Stays 0 when the tag is absent, which then means the standard width.
    float width = 0;
    if (CheckStreamTag(stream, "RUTWIDTH")) {
        width = stream.ReadSingle(what);
        // Kept as stored, drawn with the usual width: the rest of the street still loads.
        if (!std::isfinite(width))
            if (TStreetStructure *street = Street())
                street->AddReadWarning(GetDisplayName().ToUtf8() + " " + std::to_string(ID()) +
                                       ": ширина колеи не число, путь нарисован с шириной 1.4 м");
    }
    // A negative width from elsewhere is kept as stored (it draws as its mirror image).
    if (std::memcmp(&width, &RutWidth_, sizeof width) != 0) {
        RutWidth_ = width;
        NotifyModified();
        Points.SetChanged(true);
    }
}

void TTramWayItem::SaveToStream(TStream &stream) const {
    TLineItem::SaveToStream(stream);
    // An unset width writes no tag. A NaN is not equal to 0, so it is written back.
    if (RutWidth_ != 0) {
        WriteStreamTag(stream, "RUTWIDTH");
        stream.WriteSingle(RutWidth_);
    }
}

void TTramWayItem::SetRutWidth(float width) {
    if (!std::isfinite(width) || width < 0)
        RaiseStreetError("TTramWayItem.SetRutWidth", "rut width " + FloatToStr(width) + " refused");
    if (std::memcmp(&width, &RutWidth_, sizeof width) == 0)
        return;
    RutWidth_ = width;
    NotifyModified();
    Points.SetChanged(true);
}

TLineStripShape TTramWayItem::Strip() const {
    // The standard 1.4 m gives w = 1, a strip from +1 to -1, 2 m wide. A 1.524 m rut gives w ≈
    // 1.089.
    const float w = GetRutWidth() / DefaultRutWidth;
    return {w, -w, 1.0f, 0.0f, 1.0f};
}

void TTramWayItem::RebuildGraphics() {
    TStreetStructure *street = Street();
    if (!street)
        return;
    Points.EnsureGeometry();
    // A strip needs at least two points, and a street without this class's batch draws nothing.
    if (Points.Count() < 2)
        return;
    TItemBatches &batches = street->TypeBatches(TramWayTypeCode);
    if (batches.empty())
        return;
    if (TDxPrimCollection *strips = PrimCollection(batches[0].get())) {
        strips->SetLayerMask(PlanLayerMask);
        AddLineStrip(*strips, Serial(), Points.Dense(), Strip());
    }
}

void RegisterTramWayItem() {
    ItemClasses.Register(std::make_unique<TItemClassOf<TTramWayItem>>(TramWayTypeCode));
}

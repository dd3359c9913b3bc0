/*
 * Reads and writes a kilometre sign's two numbers and optional status, keeps a cached value tied
 * to where the first vertex stood, and draws the sign as up to two textured plates, each with its
 * number. Drawing first thins signs by zoom (ZoomStep, then VisibleAtStep), then skips signs
 * outside the view radius, then places the plates with PlateScale and Direction. The plate picture
 * is shared by every sign: it is loaded at most once, on the first PlateTexture call, until
 * ResetPlateTexture clears the shared record. The setters notify the item only when a value really
 * changes.
 */
#include "objects/KMSignItem.h"

#include "engine/DataFiles.h"
#include "engine/DrawProblems.h"
#include "engine/DxRenderer.h"
#include "engine/DxTexture.h"
#include "engine/FontsDataForm.h"
#include "engine/NumText.h"
#include "model/StreamTags.h"
#include "model/StreetStructure.h"
#include "objects/ItemTextures.h"

#include <cmath>
#include <exception>
#include <memory>

namespace {

// Passed to every stream read that LoadFromStream makes.
const char *const Where = "TKMSignItem.LoadFromStream";

// A plate 4 units wide and 2 high whose middle part (x from -1 to 1) stretches the picture's middle column.
constexpr TDxVertex PlateStrip[8] = {
    {-2, -1, 0, 0, 0, 0},   {-2, 1, 0, 0, 0, 1},   {-1, -1, 0, 0, 0.5f, 0}, {-1, 1, 0, 0, 0.5f, 1},
    {1, -1, 0, 0, 0.5f, 0}, {1, 1, 0, 0, 0.5f, 1}, {2, -1, 0, 0, 1, 0},     {2, 1, 0, 0, 1, 1},
};

// Tried stays set after a failed load, so a missing picture leaves Texture null and is not looked
// for again.
struct TPlatePicture {
    std::unique_ptr<TTextureSurface> Texture;
    bool Tried = false;
};

TPlatePicture &Plate() {
    static TPlatePicture plate;
    return plate;
}

} // namespace

// ---- Reading and writing

void TKMSignItem::LoadFromStream(TStream &stream) {
    TPointItem::LoadFromStream(stream);
    // The values are read into locals and stored only after every read, so a read that throws
    // leaves the fields as they were; a missing KMNUMBER tag gives 0 for both numbers.
    int32_t a = 0, b = 0;
    Cp1251String status;
    if (CheckStreamTag(stream, "KMNUMBER")) {
        a = stream.ReadInt32(Where);
        b = stream.ReadInt32(Where);
    }
    if (CheckStreamTag(stream, "KMSTATUS"))
        status = ReadStreamString(stream, Where);
    KmA_ = a;
    KmB_ = b;
    Status_ = std::move(status);
    // The numbers may have changed, so the cached value no longer holds.
    CachedValue_ = std::numeric_limits<double>::quiet_NaN();
}

void TKMSignItem::SaveToStream(TStream &stream) const {
    TPointItem::SaveToStream(stream);
    // KMNUMBER is always written; the status is written only when it is not empty, and the reader
    // treats both tags as optional.
    WriteStreamTag(stream, "KMNUMBER");
    stream.WriteInt32(KmA_);
    stream.WriteInt32(KmB_);
    if (!Status_.Empty()) {
        WriteStreamTag(stream, "KMSTATUS");
        WriteStreamString(stream, Status_);
    }
}

void TKMSignItem::PointsChanged() {
    CachedValue_ = std::numeric_limits<double>::quiet_NaN();
}

void TKMSignItem::SetKmA(int32_t km) {
    if (km == KmA_)
        return;
    KmA_ = km;
    NotifyModified();
}

void TKMSignItem::SetKmB(int32_t km) {
    if (km == KmB_)
        return;
    KmB_ = km;
    NotifyModified();
}

void TKMSignItem::SetStatus(const Cp1251String &status) {
    if (status == Status_)
        return;
    Status_ = status;
    NotifyModified();
}

double TKMSignItem::CachedValue() const {
    // A vertex shared with another item may have been moved through that item, which does not tell this
    // one: the value holds only while the vertex stands where it was computed.
    if (Points.Count() < 1 || !VectorsEqual(Points.GetPoint(0), CachedAt_))
        return std::numeric_limits<double>::quiet_NaN();
    return CachedValue_;
}

// The vertex position is stored with the value so CachedValue can tell when the vertex has moved;
// with no points, the default TXYZ is stored.
void TKMSignItem::SetCachedValue(double value) {
    CachedValue_ = value;
    CachedAt_ = Points.Count() > 0 ? Points.GetPoint(0) : TXYZ{};
}

// ---- Drawing

int32_t TKMSignItem::ZoomStep(float pixelSize) {
    // Gives the smallest step k with k*1000 >= 100*pixelSize, that is k >= pixelSize/10. For
    // example, pixelSize 30 needs 3000: 1 and 2 fall short, so 5 is returned. Any pixelSize above
    // 1000 falls through to 100.
    for (int32_t k : {1, 2, 5, 10, 20, 50, 100})
        if (double(k) * 1000 >= 100 * double(pixelSize))
            return k;
    return 100;
}

bool TKMSignItem::VisibleAtStep(int32_t step) const {
    // A sign with only its second number is thinned by that number.
    const int32_t km = KmA_ > NoKm ? KmA_ : KmB_;
    // At step 5, km 15 is shown and km 17 is not. A number at or below NoKm counts as absent, and
    // the step > 0 test keeps the modulo off zero.
    return km > NoKm && step > 0 && km % step == 0;
}

float TKMSignItem::PlateScale(float pixelSize) const {
    // With the scaled option, ZnakScale is a percentage (150 gives 1.5) and 0 means 1. Otherwise
    // the plate is 12 pixel sizes across, so it keeps its size on screen.
    if (TStreetStructure *s = Street(); s && s->GetStrOption(Cp("KMSignScaled")) == Cp("1")) {
        const float scale = s->GetFloatOption(Cp("ZnakScale")) / 100;
        return scale == 0 ? 1.0f : scale;
    }
    return 12 * pixelSize;
}

float TKMSignItem::Direction() const {
    TAbstractItem *axis = GetReferAxis();
    // With no reference axis, the sign itself as its axis, no point, or a failed projection, the
    // plates point along angle 0.
    if (!axis || axis == this || Points.Count() < 1)
        return 0;
    float t = 0, along = 0, offset = 0;
    if (!axis->Points.Project(Points.GetPoint(0), t, along, offset))
        return 0;
    return axis->Points.DirectionAtParam(t);
}

TTextureSurface *TKMSignItem::PlateTexture() {
    TPlatePicture &plate = Plate();
    if (plate.Tried)
        return plate.Texture.get();
    plate.Tried = true;
    plate.Texture = LoadDataTexture(Cp("Знаки\\KM.bmp"), "KM.bmp", "the kilometre plate");
    if (plate.Texture)
        plate.Texture->AddressU = plate.Texture->AddressV = 1;
    return plate.Texture.get();
}

void TKMSignItem::ResetPlateTexture() {
    Plate() = TPlatePicture();
}

void TKMSignItem::Draw(const TDxDrawParams &params, uint32_t) {
    if (!params.Renderer)
        return;
    Points.EnsureGeometry();
    if (Points.Count() < 1)
        return;
    TdxRenderer &r = *params.Renderer;
    const float ps = r.PixelSize();
    if (!VisibleAtStep(ZoomStep(ps)))
        return;
    const TXYZ at = Points.GetPoint(0);
    const double dx = double(at.x) - params.ViewCenter.x, dy = double(at.y) - params.ViewCenter.y;
    // The test is written negated so that a NaN distance also skips the sign.
    if (!(std::sqrt(dx * dx + dy * dy) <= params.ViewRadius))
        return;
    const float scale = PlateScale(ps);
    const float dir = Direction();
    TTextureSurface *texture = PlateTexture();
    TFontsDataForm *fonts = TFontsDataForm::Instance();
    TDxFont *font = fonts ? fonts->GetDxFont("Road", 0) : nullptr;

    TMatrixShell &world = r.World();
    world.PushMatrix();
    world.Translate(false, at.x, at.y, at.z);
    world.RotateZ(false, -dir);
    world.Scale(false, scale, scale, scale);
    // The plate strip spans x from -2 to 2, so plates centred at -2.1 and 2.1 cover -4.1..-0.1 and
    // 0.1..4.1, side by side with a 0.2 gap.
    const std::pair<float, int32_t> plates[] = {{-2.1f, KmA_}, {2.1f, KmB_}};
    for (const auto &[x, km] : plates) {
        if (km <= NoKm)
            continue;
        world.PushMatrix();
        world.Translate(false, x, 0, 0);
        r.SetTexture(texture);
        r.DrawTriangleStripV(PlateStrip);
        r.SetTexture(nullptr);
        if (font) {
            // The text scale is applied only after the plate is drawn, and inside this plate's
            // push, so it leaves the other plate untouched.
            world.Scale(false, 0.01f, 0.01f, 0.01f);
            font->DrawText(params, Cp1251String(IntToStr(km)), 4, MakeD3DColor(255, 255, 255, 255), true,
                           true);
        }
        world.PopMatrix();
    }
    world.PopMatrix();
}

void RegisterKMSignItem() {
    ItemClasses.Register(std::make_unique<TItemClassOf<TKMSignItem>>(KMSignTypeCode));
}

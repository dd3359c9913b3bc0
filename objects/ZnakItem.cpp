/*
 * Sign posts of a street: three points place the post and the direction from point 1 to point 2
 * gives its heading, and each post owns a list of plates, each a picture with its own offset,
 * rotation, scale and sign fields. A plate reports every edit through its post, which marks its
 * points changed unless it is loading. LoadFromStream builds plates in a loading state, and
 * AfterLoad then converts the older point layout. RebuildGraphics fills the street's three batches
 * for this type with the post's lines, foot and plate labels, and Draw paints each plate's picture
 * as a quad.
 */
#include "objects/ZnakItem.h"

#include "engine/DxPrimBuilders.h"
#include "engine/DxRenderer.h"
#include "engine/NumText.h"
#include "engine/StreetError.h"
#include "model/ItemLayers.h"
#include "model/ItemTypes.h"
#include "model/StreamTags.h"
#include "model/StreetStructure.h"
#include "objects/EmfTexture.h"
#include "objects/MetafileLib.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr D3DCOLOR PostColor = MakeD3DColor(5, 5, 5, 255);
constexpr D3DCOLOR PlateColor = MakeD3DColor(255, 255, 255, 255);
constexpr D3DCOLOR UntexturedPlateColor = MakeD3DColor(160, 160, 160, 255);

// Metafile units to metres at a plate scale of 1.
double PictureUnit(TStreetStructure *street) {
    // A plate scale of 1 gives GetZnakScale()/150 metres per picture unit: a scale of 300 gives 2.
    // A missing street or a zero scale gives 1/150.
    const double s = street ? street->GetZnakScale() / 150.0 : 0;
    return s == 0 ? 1.0 / 150 : s;
}

// Turns (x, y) counter-clockwise by angle radians and drops z: (1, 0) turned by pi/2 gives (0, 1).
TXYZ Turn(double x, double y, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {float(x * c - y * s), float(x * s + y * c), 0};
}

} // namespace

// ---- TEmfSubItem

TEmfSubItem::TEmfSubItem(TZnakItem &post, TLoading) : Post_(&post) {}

// The new plate puts itself at the end of the post's list, which then owns it. The loading
// constructor does neither, so the post's LoadFromStream adds the plates it reads itself.
TEmfSubItem::TEmfSubItem(TZnakItem &post) : Post_(&post) {
    Post_->Plates_.emplace_back(this);
    Post_->Points.SetChanged(true);
}

TEmfSubItem::~TEmfSubItem() = default;

// Edits made while the post is loading mark nothing; the post marks itself once the load is over.
void TEmfSubItem::Changed() {
    if (!Post_->Loading_)
        Post_->Points.SetChanged(true);
}

void TEmfSubItem::LoadFromFile(const std::string &fileName) {
    TMetafile m;
    m.LoadFromFile(fileName);
    SetMetafile(m);
}

void TEmfSubItem::SetLibraryName(const Cp1251String &name) {
    Picture_.SetLibName(name, true);
    Changed();
}

void TEmfSubItem::SetMetafile(const TMetafile &metafile) {
    Picture_.SetMetafile(metafile);
    Changed();
}

// Finds this plate by pointer. A plate missing from the list leaves the selection as it was, and
// that index is returned.
int TEmfSubItem::Select() {
    const auto &plates = Post_->Plates_;
    for (std::size_t i = 0; i < plates.size(); ++i)
        if (plates[i].get() == this)
            Post_->SelectedIndex_ = static_cast<int32_t>(i);
    return Post_->SelectedIndex_;
}

void TEmfSubItem::ResetOrigin() {
    if (Metafile() && Width() != 0)
        SetOrigin({0, 0, 0});
}

// Origin_ is an offset in the post's frame: x and y are turned by the post's heading about point
// 2, while z is added unturned. With fewer than three points it is returned as it stands.
TXYZ TEmfSubItem::GetWorldPosition() const {
    if (Post_->Points.Count() < 3)
        return Origin_;
    const TXYZ anchor = Post_->Points.GetPoint(2);
    const TXYZ d = Turn(Origin_.x, Origin_.y, Post_->GetPostAngle());
    return {anchor.x + d.x, anchor.y + d.y, anchor.z + Origin_.z};
}

// Only one turn is taken off. A post at 3pi/2 with a rotation of 180 degrees gives 5pi/2 - 2pi =
// pi/2.
double TEmfSubItem::GetAbsoluteAngle() const {
    double a = Post_->GetPostAngle() + Rotation_ * Pi / 180;
    if (a > 2 * Pi)
        a -= 2 * Pi;
    return a;
}

// An explicit text wins, then the number taken from the library name, then from the file name;
// with none of these the result is empty.
Cp1251String TEmfSubItem::GetSignNumber() const {
    if (!Text_.Empty())
        return Text_;
    if (!LibName().Empty())
        return SignNumberFromFileName(LibName());
    if (!FileName_.Empty())
        return SignNumberFromFileName(FileName_);
    return {};
}

Cp1251String TEmfSubItem::GetDescription() const {
    return SignDescription(GetSignNumber());
}

float TEmfSubItem::GetLibraryArea() const {
    return SignAreaValue(SignAreaText(GetSignNumber()));
}

// A custom area of 0 counts as unset, so the library's area is used.
float TEmfSubItem::GetArea() const {
    return CustomArea_ != 0 ? CustomArea_ : GetLibraryArea();
}

// Each setter ignores a value equal to the current one, so nothing is marked changed for it.
#define SP_PLATE_SETTER(Name, Field, Type)                                                                   \
    void TEmfSubItem::Set##Name(Type v) {                                                                    \
        if (Field == v)                                                                                      \
            return;                                                                                          \
        Field = v;                                                                                           \
        Changed();                                                                                           \
    }
SP_PLATE_SETTER(Scale, Scale_, float)
SP_PLATE_SETTER(Text, Text_, const Cp1251String &)
SP_PLATE_SETTER(Alignment, Alignment_, uint8_t)
SP_PLATE_SETTER(FileName, FileName_, const Cp1251String &)
SP_PLATE_SETTER(Rotation, Rotation_, int32_t)
SP_PLATE_SETTER(ObjectKind, ObjectKind_, const Cp1251String &)
SP_PLATE_SETTER(SignText, SignText_, const Cp1251String &)
SP_PLATE_SETTER(MainId, MainId_, int32_t)
SP_PLATE_SETTER(AnchorHeight, AnchorHeight_, float)
SP_PLATE_SETTER(CustomArea, CustomArea_, float)
SP_PLATE_SETTER(Status, Status_, const Cp1251String &)
#undef SP_PLATE_SETTER

void TEmfSubItem::SetOrigin(const TXYZ &v) {
    if (Origin_.x == v.x && Origin_.y == v.y && Origin_.z == v.z)
        return;
    Origin_ = v;
    Changed();
}

void TEmfSubItem::GetFrame(TXYZ &centre, TXYZ &axisX, TXYZ &axisY) const {
    const double post = Post_->GetPostAngle();
    // A positive rotation turns the picture counter-clockwise on the plan, as GetAbsoluteAngle counts it.
    const double turn = post + Rotation_ * Pi / 180;
    // Each axis is one picture unit long, in metres. A unit of 1/150 at scale 2 gives 1/75, so a
    // picture 150 units wide spans 2 m.
    const double k = PictureUnit(Post_->Street()) * EffectiveScale();
    centre = GetWorldPosition();
    axisX = Turn(k, 0, turn);
    axisY = Turn(0, k, turn);
}

// The corners run top-left, top-right, bottom-right, bottom-left in the picture's frame, all at
// the centre's height. The grow values widen each side: a width of 150 with growX 0 gives
// half-widths of 75 units.
void TEmfSubItem::GetCorners(TXYZ corners[4], double growX, double growY) const {
    TXYZ c, ax, ay;
    GetFrame(c, ax, ay);
    const double hw = Width() / 2.0 + growX, hh = Height() / 2.0 + growY;
    const double xs[4] = {-hw, hw, hw, -hw}, ys[4] = {hh, hh, -hh, -hh};
    for (int i = 0; i < 4; ++i)
        corners[i] = {float(c.x + xs[i] * ax.x + ys[i] * ay.x), float(c.y + xs[i] * ax.y + ys[i] * ay.y),
                      c.z};
}

void TEmfSubItem::DrawFrame(TdxRenderer &renderer) const {
    TXYZ corners[5];
    // The frame stands a twentieth of the picture's width and height outside each edge. The fifth
    // corner repeats the first to close the red outline.
    GetCorners(corners, Width() / 20, Height() / 20);
    corners[4] = corners[0];
    renderer.SetTexture(nullptr);
    renderer.DrawPolyline(corners, MakeD3DColor(255, 0, 0, 255));
}

// Every tag is optional and is looked for in the same order SaveToStream writes them. A field
// whose tag is absent keeps the value it had. Fields are set directly rather than through the
// setters, so reading marks nothing.
void TEmfSubItem::LoadFromStream(TStream &stream) {
    const char *what = "TEmfSubItem.LoadFromStream";
    bool read = false;
    TMetafile m;
    if (CheckStreamTag(stream, "ZNSUBEMF")) {
        m = ReadStreamMetafile(stream, what);
        read = true;
    }
    // A counted metafile that follows a plain one replaces it. Picture_ is only touched when
    // either of them was read.
    if (CheckStreamTag(stream, "ZNSUBEM2")) {
        m = ReadCountedMetafile(stream, what);
        read = true;
    }
    if (read)
        Picture_.SetMetafile(m);
    if (CheckStreamTag(stream, "ZNSLIBNM"))
        Picture_.SetLibName(ReadStreamString(stream, what), true);
    if (CheckWrittenStreamTag(stream, "ZNSUBSC ", what))
        Scale_ = stream.ReadSingle(what);
    if (CheckWrittenStreamTag(stream, "ZNSUBTXT", what))
        Text_ = ReadStreamString(stream, what);
    if (CheckWrittenStreamTag(stream, "ZNSUBORG", what)) {
        Origin_.x = stream.ReadSingle(what);
        Origin_.y = stream.ReadSingle(what);
        Origin_.z = stream.ReadSingle(what);
    }
    if (CheckWrittenStreamTag(stream, "ZNSUBALG", what))
        Alignment_ = stream.ReadByte(what);
    if (CheckWrittenStreamTag(stream, "ZNSUBORT", what))
        Rotation_ = stream.ReadInt32(what);
    if (CheckStreamTag(stream, "ZNSUBFIL"))
        FileName_ = ReadStreamString(stream, what);
    // Indices into the street of a layout long gone.
    if (CheckStreamTag(stream, "ZNARCIDX"))
        stream.Skip(4, what);
    if (CheckStreamTag(stream, "ZNNODIDX"))
        stream.Skip(4, what);
    if (CheckStreamTag(stream, "ZNOBJKND"))
        ObjectKind_ = ReadStreamString(stream, what);
    if (CheckStreamTag(stream, "ZNSTEXT "))
        SignText_ = ReadStreamString(stream, what);
    if (CheckStreamTag(stream, "ZNMAINID"))
        MainId_ = stream.ReadInt32(what);
    if (CheckStreamTag(stream, "ZNANCHEI"))
        AnchorHeight_ = stream.ReadSingle(what);
    if (CheckStreamTag(stream, "ZNCUSTSQ"))
        CustomArea_ = stream.ReadSingle(what);
    if (CheckStreamTag(stream, "ZNSTATUS"))
        Status_ = ReadStreamString(stream, what);
    // A text that only repeats the number the picture's name gives is no override; any other is kept.
    if (!Text_.Empty() && !LibName().Empty() && Text_ == SignNumberFromFileName(LibName()))
        Text_ = {};
    if (!Text_.Empty() && LibName().Empty() && !FileName_.Empty() &&
        Text_ == SignNumberFromFileName(FileName_))
        Text_ = {};
}

void TEmfSubItem::SaveToStream(TStream &stream) const {
    // A plate with a library picture stores only its library name. An own picture stores its
    // metafile, or an empty metafile when it has none.
    if (LibIndex() != TSignPicture::Own) {
        WriteStreamTag(stream, "ZNSLIBNM");
        WriteStreamString(stream, LibName());
    } else {
        WriteStreamTag(stream, "ZNSUBEM2");
        WriteCountedMetafile(stream, Metafile() ? *Metafile() : TMetafile());
    }
    WriteStreamTag(stream, "ZNSUBSC ");
    stream.WriteSingle(Scale_);
    WriteStreamTag(stream, "ZNSUBTXT");
    WriteStreamString(stream, Text_);
    WriteStreamTag(stream, "ZNSUBORG");
    stream.WriteSingle(Origin_.x);
    stream.WriteSingle(Origin_.y);
    stream.WriteSingle(Origin_.z);
    WriteStreamTag(stream, "ZNSUBALG");
    stream.WriteByte(Alignment_);
    WriteStreamTag(stream, "ZNSUBORT");
    stream.WriteInt32(Rotation_);
    // The optional strings are written only when not empty, and the numbers only when not zero. A
    // reader then keeps its defaults for them.
    const auto str = [&](const char *tag, const Cp1251String &v) {
        if (!v.Empty()) {
            WriteStreamTag(stream, tag);
            WriteStreamString(stream, v);
        }
    };
    str("ZNSUBFIL", FileName_);
    str("ZNOBJKND", ObjectKind_);
    str("ZNSTEXT ", SignText_);
    if (MainId_ != 0) {
        WriteStreamTag(stream, "ZNMAINID");
        stream.WriteInt32(MainId_);
    }
    if (AnchorHeight_ != 0) {
        WriteStreamTag(stream, "ZNANCHEI");
        stream.WriteSingle(AnchorHeight_);
    }
    if (CustomArea_ != 0) {
        WriteStreamTag(stream, "ZNCUSTSQ");
        stream.WriteSingle(CustomArea_);
    }
    str("ZNSTATUS", Status_);
}

// ---- TZnakItem

TZnakItem::TZnakItem() = default;

TZnakItem::~TZnakItem() {
    Loading_ = true; // nothing to mark while the post goes
    while (!Plates_.empty())
        Plates_.pop_back();
}

// The order fixes the indices RebuildGraphics reads: 0 is the foot's triangles, 1 the post's lines
// and 2 the label glyphs.
void TZnakItem::ClassInitDrawBatches(TStreetStructure &street) {
    street.TypeBatches(ZnakTypeCode) = {NewItemBatch(TBatchKind::Triangles), NewItemBatch(TBatchKind::Lines),
                                        NewItemBatch(TBatchKind::Triangles)};
}

// An index out of range gives nullptr rather than failing.
TEmfSubItem *TZnakItem::GetPlate(int index) const {
    return index >= 0 && index < PlateCount() ? Plates_[std::size_t(index)].get() : nullptr;
}

// The returned pointer does not own the plate; DeletePlate or the post's destruction frees it.
TEmfSubItem *TZnakItem::AddPlate() {
    return new TEmfSubItem(*this); // the post's list owns it
}

// Erasing destroys the plate. SelectedIndex_ is left as it is, and GetSelectedIndex hides a value
// past the new end.
void TZnakItem::DeletePlate(int index) {
    if (index < 0 || index >= PlateCount())
        return;
    Plates_.erase(Plates_.begin() + index);
    Points.SetChanged(true);
}

int TZnakItem::GetSelectedIndex() const {
    return SelectedIndex_ < PlateCount() ? SelectedIndex_ : -1;
}

void TZnakItem::SetSupportKind(const Cp1251String &v) {
    if (SupportKind_ == v)
        return;
    SupportKind_ = v;
    NotifyModified();
}

// The heading is the angle of the vector from point 1 to point 2, brought into 0..2pi. With fewer
// than three points it is 0.
double TZnakItem::GetPostAngle() const {
    if (Points.Count() < 3)
        return 0;
    double a = VectorAngle(VectorFromTo(Points.GetPoint(1), Points.GetPoint(2)));
    if (a < 0)
        a += 2 * Pi;
    if (a > 2 * Pi)
        a -= 2 * Pi;
    return a;
}

// Gives -1 when the post has fewer than three points or no plates. On equal distances the lower
// index wins, because the test is strictly less.
int TZnakItem::NearestPlate(const TXYZ &point) const {
    if (Points.Count() < 3)
        return -1;
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < PlateCount(); ++i) {
        const double d = VectorDistance(point, Plates_[std::size_t(i)]->GetWorldPosition());
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// The distance is to the nearest of the first three points. The item counts as hit only when that
// distance is below maxDistance.
bool TZnakItem::HitTest(const TXYZ &point, double &distance, double maxDistance) {
    distance = UndefinedValue;
    for (int i = 0; i < std::min(Points.Count(), 3); ++i) {
        const double d = VectorDistance(point, Points.GetPoint(i));
        if (i == 0 || d < distance)
            distance = d;
    }
    return distance < maxDistance;
}

void TZnakItem::LoadFromStream(TStream &stream) {
    const char *what = "TZnakItem.LoadFromStream";
    TPointItem::LoadFromStream(stream);
    // Loading_ keeps the plates built below from marking the points. It is reset on every exit,
    // including the rethrow in the catch.
    Loading_ = true;
    Plates_.clear();
    SupportKind_ = {};
    NewLayout_ = false;
    try {
        if (CheckStreamTag(stream, "ZNANCKND"))
            SupportKind_ = ReadStreamString(stream, what);
        // A stream without this tag holds the old point layout, which AfterLoad converts.
        NewLayout_ = CheckStreamTag(stream, "ZNNEWPNT");
        int32_t count = 0;
        if (CheckStreamTag(stream, "ZNSUBCNT")) {
            const int64_t at = stream.Position() - 4;
            count = stream.ReadInt32(what);
            // Each plate record holds at least one tag.
            if (count < 0 || count > stream.Remaining() / StreamTagSize)
                RaiseStreetError(what, std::to_string(count) + " plates at offset " + std::to_string(at) +
                                           (stream.Name().empty() ? "" : " of " + stream.Name()) +
                                           " do not fit in the " + std::to_string(stream.Remaining()) +
                                           " bytes left");
        }
        for (int32_t i = 0; i < count; ++i) {
            auto plate = std::unique_ptr<TEmfSubItem>(new TEmfSubItem(*this, TEmfSubItem::TLoading{}));
            const int64_t at = stream.Position();
            plate->LoadFromStream(stream);
            // A plate that read no tag at all would leave the position unchanged. Refusing it
            // stops a large count from making empty plates without end.
            if (stream.Position() == at)
                RaiseStreetError(what, "plate " + std::to_string(i + 1) + " of " + std::to_string(count) +
                                           " at offset " + std::to_string(at) +
                                           (stream.Name().empty() ? "" : " of " + stream.Name()) +
                                           " holds no field");
            Plates_.push_back(std::move(plate));
        }
    } catch (...) {
        Loading_ = false;
        throw;
    }
    Loading_ = false;
    // A post without points stays invalid even when its plates loaded.
    Invalid = Invalid || Points.Count() == 0;
}

void TZnakItem::SaveToStream(TStream &stream) const {
    TAbstractItem::SaveToStream(stream);
    if (!SupportKind_.Empty()) {
        WriteStreamTag(stream, "ZNANCKND");
        WriteStreamString(stream, SupportKind_);
    }
    // The tag is always written, so a saved post reloads as the new layout and AfterLoad leaves
    // its points alone.
    WriteStreamTag(stream, "ZNNEWPNT");
    WriteStreamTag(stream, "ZNSUBCNT");
    stream.WriteInt32(PlateCount());
    for (const auto &plate : Plates_)
        plate->SaveToStream(stream);
}

void TZnakItem::AfterLoad() {
    TPointItem::AfterLoad();
    // Old layout: point 2 moves onto point 1, and point 1 goes 3 back along the old heading. With
    // p1 (0, 0) and p2 (4, 0), the unit vector is (1, 0), so p1 becomes (-3, 0) and p2 becomes (0,
    // 0). The heading stays 0.
    if (!NewLayout_ && Points.Count() == 3) {
        const TXYZ p1 = Points.GetPoint(1), p2 = Points.GetPoint(2);
        const double dx = double(p2.x) - p1.x, dy = double(p2.y) - p1.y, len = std::hypot(dx, dy);
        // Coinciding points give no heading: the post then faces along +x.
        const double ux = len > 0 ? dx / len : 1, uy = len > 0 ? dy / len : 0;
        Points.SetPoint(2, p1);
        Points.SetPoint(1, {float(p1.x - 3 * ux), float(p1.y - 3 * uy), p1.z});
    }
    // A post with two points gets a third one offset by (1, 1) from point 1, so every path below
    // has its three points.
    if (Points.Count() == 2) {
        const TXYZ p1 = Points.GetPoint(1);
        Points.InsertNewPoint(2, {p1.x + 1, p1.y + 1, p1.z});
    }
    // Setting the flag makes a second AfterLoad leave the converted points alone.
    NewLayout_ = true;
}

void TZnakItem::RebuildGraphics() {
    TStreetStructure *street = Street();
    if (!street)
        return;
    // There may be fewer than three batches, and each missing one is skipped.
    TItemBatches &batches = street->TypeBatches(ZnakTypeCode);
    TItemBatch *foot = !batches.empty() ? batches[0].get() : nullptr;
    TItemBatch *line = batches.size() > 1 ? batches[1].get() : nullptr;
    TItemBatch *glyphs = batches.size() > 2 ? batches[2].get() : nullptr;
    for (TItemBatch *b : {foot, line, glyphs})
        if (b)
            b->SetLayerFilter(PlanLayerMask);
    Points.EnsureGeometry();
    // Graphics are built only for exactly three points; Draw itself needs only three or more.
    if (Points.Count() != 3)
        return;
    const TXYZ p0 = Points.GetPoint(0), p1 = Points.GetPoint(1), p2 = Points.GetPoint(2);
    if (TDxPrimCollection *prims = PrimCollection(line)) {
        prims->SetColor(PostColor);
        // The post is two segments given as point pairs: 0 to 1 and 1 to 2.
        DxAddLinesA(*prims, Serial(), {p0, p1, p1, p2});
    }
    const TStreetPointRec *footRec = Points.PointRec(0);
    // The foot is drawn only when this post is the sole owner of its point 0.
    if (TDxPrimCollection *prims = PrimCollection(foot); prims && footRec && footRec->Owners.size() == 1) {
        prims->SetColor(PostColor);
        const double a = GetPostAngle();
        TXYZ c[4];
        // The foot is a rectangle 1 long and 0.3 wide at point 0. It reaches back along the
        // heading and to the negative-y side of the post's frame.
        const double xs[4] = {0, -1, 0, -1}, ys[4] = {0, 0, -0.3, -0.3};
        for (int i = 0; i < 4; ++i) {
            const TXYZ d = Turn(xs[i], ys[i], a);
            c[i] = {p0.x + d.x, p0.y + d.y, p0.z};
        }
        DxAddQuadsA(*prims, Serial(), {c[0], c[1], c[2], c[3]});
    }
    // Each plate gets a label of its sign number, plus its status in brackets when it has one. The
    // label is laid out in the plate's own frame and size.
    if (glyphs && SignLabelWriter()) {
        for (const auto &plate : Plates_) {
            TSignLabel label;
            label.Lines.push_back(plate->GetSignNumber());
            if (!plate->Status().Empty())
                label.Lines.push_back(Cp1251String("(" + plate->Status().Bytes() + ")"));
            label.Alignment = plate->Alignment();
            plate->GetFrame(label.Centre, label.AxisX, label.AxisY);
            label.Width = plate->Width();
            label.Height = plate->Height();
            label.Scale = plate->EffectiveScale();
            SignLabelWriter()(*glyphs, Serial(), label);
        }
    }
}

void TZnakItem::Draw(const TDxDrawParams &params, uint32_t layer) {
    TPointItem::Draw(params, layer);
    if (!params.Renderer || Points.Count() < 3)
        return;
    const auto far = [&](const TXYZ &p) {
        return std::hypot(double(p.x) - params.ViewCenter.x, double(p.y) - params.ViewCenter.y) >
               params.ViewRadius;
    };
    // Posts with both point 0 and point 2 outside the view circle are skipped.
    if (far(Points.GetPoint(0)) && far(Points.GetPoint(2)))
        return;
    TdxRenderer &r = *params.Renderer;
    const float pixel = r.PixelSize();
    for (const auto &plate : Plates_) {
        const TMetafile *m = plate->Metafile();
        if (!m || plate->Width() == 0)
            continue;
        // The picture is textured only while one screen pixel covers no more than one unit of
        // plate scale. A pixel size of 0.5 at scale 1 is textured, while 2 at scale 1 is drawn
        // grey.
        const bool textured = pixel / plate->EffectiveScale() <= 1.0f;
        TXYZ c[4];
        plate->GetCorners(c);
        const D3DCOLOR color = textured ? PlateColor : UntexturedPlateColor;
        // Two triangles, 0-1-2 and 2-3-0. Texture v grows downward, so (0, 0) falls on the
        // top-left corner.
        const TDxVertex v[6] = {{c[0].x, c[0].y, c[0].z, color, 0, 0}, {c[1].x, c[1].y, c[1].z, color, 1, 0},
                                {c[2].x, c[2].y, c[2].z, color, 1, 1}, {c[2].x, c[2].y, c[2].z, color, 1, 1},
                                {c[3].x, c[3].y, c[3].z, color, 0, 1}, {c[0].x, c[0].y, c[0].z, color, 0, 0}};
        r.SetTexture(textured ? &TEMFTexture::Acquire(*m, plate->TextureHint(), r.FrameSerial())->Texture()
                              : nullptr);
        r.DrawTriangleListV(v);
    }
    // The texture is cleared so that later drawing does not pick up the last plate's picture.
    r.SetTexture(nullptr);
}

void RegisterZnakItem() {
    ItemClasses.Register(std::make_unique<TItemClassOf<TZnakItem>>(ZnakTypeCode));
}

/*
 * Loads the pictures of traffic lights and of their supports from two data folders into one static
 * pair of libraries, shared by every item and loaded on first use, and draws a support item with
 * its lights on the plan. Each picture gets its own triangle batch after the single line batch:
 * supports first, then lights, each in library order. So a support's batch is 1 plus its library
 * index, and a light's is 1 plus the support count plus its index. An item keeps its lights as
 * offsets from its first point, and each edit of a light or of the support name marks the item's
 * points changed.
 */
#include "objects/SvetoforItem.h"

#include "engine/DataFiles.h"
#include "engine/DxPrimBuilders.h"
#include "engine/DxTexture.h"
#include "engine/StreetError.h"
#include "model/ItemIndex.h"
#include "model/ItemLayers.h"
#include "model/ItemTypes.h"
#include "model/PointStructure.h"
#include "model/StreamTags.h"
#include "model/StreetStructure.h"
#include "objects/MetafileLib.h"
#include "platform/gdi/Bitmap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Copies the UTF-8 bytes of the path into a plain string, for messages and for the names of
// bitmaps.
std::string Utf8(const fs::path &p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

struct TLibraries {
    bool Loaded = false;
    TSvetoforLib Lights, Supports;
};

TLibraries &Libraries() {
    // A function-local static, so the libraries are made on first call.
    static TLibraries libs;
    return libs;
}

const TLibraries &LoadedLibraries() {
    TLibraries &libs = Libraries();
    // Only the first access loads; LoadLightLibraries sets Loaded even when both folders fail, so
    // failures are not retried on each access.
    if (!libs.Loaded)
        LoadLightLibraries();
    return libs;
}

bool Finite(const TXYZ &p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The two triangles of a picture W x H pixels with its anchor at the origin, one unit a pixel: the anchor
// pixel's centre on the origin, the picture's top row (v 0) towards -y.
std::array<TDxVertex, 6> PictureQuad(const TSvetoforTexRec &rec) {
    // Worked example: a 20 x 40 picture anchored at (10, 5) spans x from -10.5 to 9.5 and y from
    // -5.5 to 34.5, so the anchor pixel's centre lands on the origin.
    const float w = float(rec.Bitmap.Width()), h = float(rec.Bitmap.Height());
    const float ax = float(rec.AnchorX), ay = float(rec.AnchorY);
    const TDxVertex q0{-ax - 0.5f, h - ay - 0.5f, 0, 0, 0, 1}, q1{w - ax - 0.5f, h - ay - 0.5f, 0, 0, 1, 1},
        q2{w - ax - 0.5f, -ay - 0.5f, 0, 0, 1, 0}, q3{-ax - 0.5f, -ay - 0.5f, 0, 0, 0, 0};
    // q0-q1-q2 and q0-q2 with q3, as the six vertices of two triangles.
    return {q0, q1, q2, q3, q0, q2};
}

// Adds the picture's quad to its batch, moved to the point and turned counter-clockwise by the angle.
void AddPicture(TStreetStructure &street, std::size_t batch, const TSvetoforTexRec &rec, TBatchOwnerKey owner,
                const TXYZ &at, float angle) {
    TDxPrimCollection *prims = TypePrimCollection(street, SvetoforTypeCode, batch);
    // A missing batch or an empty bitmap adds nothing.
    if (!prims || rec.Bitmap.Empty())
        return;
    prims->SetLayerMask(PlanLayerMask);
    TMatrixShell &m = prims->Transform();
    // The stack applies the last step first: scaled to metres, turned, moved to the point.
    m.PushMatrix();
    m.Translate(false, at.x, at.y, at.z);
    m.RotateZ(false, -angle);
    m.Scale(false, TSvetoforItem::PixelSize, TSvetoforItem::PixelSize, TSvetoforItem::PixelSize);
    const std::array<TDxVertex, 6> quad = PictureQuad(rec);
    // Added under the owner key, so the quad belongs to that item in the batch.
    prims->AddPrimitives(owner, quad, 2);
    m.PopMatrix();
}

bool IsBmpFile(const fs::path &file) {
    const std::string ext = Utf8(file.extension());
    // Compares the extension with ".bmp" through SameText.
    return SameText(Cp1251String(ext), Cp1251String(".bmp"));
}

std::vector<uint8_t> ReadWholeFile(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    // Reached only when the file cannot be opened; the caller turns the exception into a warning
    // and skips that picture.
    if (!in)
        throw EBitmapError("cannot open " + Utf8(file));
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void LoadInto(const Cp1251String &folder, TSvetoforLib &lib) {
    std::vector<std::string> warnings;
    try {
        const std::string utf8 = folder.ToUtf8();
        // The folder is taken below the data files folder, and its CP1251 name is converted to a
        // UTF-8 path first.
        lib = LoadLightLibrary(DataFilesDir() / fs::path(std::u8string(utf8.begin(), utf8.end())), warnings);
    } catch (const std::exception &e) {
        // Any failure becomes one more warning; lib is then left as it was, which is empty after
        // LoadLightLibraries.
        warnings.push_back(e.what());
    }
    for (const std::string &w : warnings)
        AddSignLibraryNotice(w);
}

} // namespace

// ---- Libraries

void FindLightAnchor(const TBitmap &bitmap, int32_t &x, int32_t &y) {
    // The break leaves only the column loop, so the rows go on. The anchor ends as the first
    // matching pixel (low 24 bits 0xFF0000, top byte ignored) of the last row holding one. When no
    // pixel matches, it stays (0, 0).
    x = 0;
    y = 0;
    for (int row = 0; row < bitmap.Height(); ++row)
        for (int col = 0; col < bitmap.Width(); ++col)
            if ((bitmap.Pixel(col, row) & 0xFFFFFFu) == 0xFF0000u) {
                x = col;
                y = row;
                break;
            }
}

Cp1251String LightNameOfFile(const Cp1251String &fileName) {
    std::string name = fileName.Bytes();
    // Cuts at the last dot only, so "a.b.bmp" gives "a.b". A name without a dot is kept whole.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    // Example: "R_1.bmp" becomes "R.1".
    std::replace(name.begin(), name.end(), '_', '.');
    return Cp1251String(name);
}

TSvetoforTexRec MakeLightTexRec(const uint8_t *data, std::size_t size, const std::string &fileName,
                                const Cp1251String &name) {
    TSvetoforTexRec rec;
    rec.Bitmap.LoadFromBytes(data, size, fileName);
    // Converted to 32-bit before the anchor search, which reads whole pixel values.
    rec.Bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    FindLightAnchor(rec.Bitmap, rec.AnchorX, rec.AnchorY);
    rec.Name = name;
    return rec;
}

TSvetoforLib LoadLightLibrary(const fs::path &folder, std::vector<std::string> &warnings) {
    struct TFile {
        fs::path Path;
        Cp1251String Name;
    };
    std::vector<TFile> files;
    std::error_code ec;
    // The error_code overloads keep directory problems from throwing; they are reported as
    // warnings instead.
    if (!fs::is_directory(folder, ec)) {
        warnings.push_back("Недоступен каталог \"" + Utf8(folder) + "\" (светофоры)");
        return {};
    }
    // The walk stops at the first error; the files found until then are still loaded.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || !IsBmpFile(it->path()))
            continue;
        Cp1251String name;
        // A file name that CP1251 cannot hold is skipped, since library names are CP1251.
        if (!Cp1251String::TryFromUtf8(Utf8(it->path().filename()), name)) {
            warnings.push_back("Имя файла \"" + Utf8(it->path()) +
                               "\" не записывается в кодовой странице 1251: картинка светофора пропущена");
            continue;
        }
        files.push_back({it->path(), name});
    }
    if (ec)
        warnings.push_back(Utf8(folder) + ": " + ec.message());
    // Sorted by name, so the library order, and with it every batch index, does not depend on the
    // order of the directory listing.
    std::sort(files.begin(), files.end(), [](const TFile &a, const TFile &b) { return a.Name < b.Name; });
    TSvetoforLib lib;
    for (const TFile &f : files) {
        const Cp1251String name = LightNameOfFile(f.Name);
        // Two files may map to one name (as "A_1.bmp" and "A.1.bmp" both give "A.1"). Only the one
        // sorting first is kept.
        if (IndexOfLightName(lib, name) >= 0) {
            warnings.push_back("Картинка \"" + Utf8(f.Path) + "\" повторяет имя \"" + name.ToUtf8() +
                               "\": пропущена");
            continue;
        }
        try {
            const std::vector<uint8_t> bytes = ReadWholeFile(f.Path);
            // A picture that fails to read or decode is skipped with a warning; the rest still
            // load.
            lib.push_back(MakeLightTexRec(bytes.data(), bytes.size(), Utf8(f.Path), name));
        } catch (const std::exception &e) {
            warnings.push_back(std::string(e.what()) + ": картинка светофора пропущена");
        }
    }
    return lib;
}

const TSvetoforLib &TrafficLightLib() {
    return LoadedLibraries().Lights;
}

const TSvetoforLib &LightSupportLib() {
    return LoadedLibraries().Supports;
}

void LoadLightLibraries() {
    TLibraries &libs = Libraries();
    // Drops the old pictures before reloading. Loaded is set at once, so the lazy accessors do not
    // start a second load.
    libs = {};
    libs.Loaded = true;
    LoadInto(Cp("Светофоры"), libs.Lights);
    LoadInto(Cp("Светофоры/Опоры"), libs.Supports);
}

void FreeLightLibraries() {
    // Also clears Loaded, so the next access loads the folders again.
    Libraries() = {};
}

namespace {

void ListNames(const TSvetoforLib &lib, std::vector<Cp1251String> &list) {
    list.clear();
    for (const TSvetoforTexRec &rec : lib)
        list.push_back(rec.Name);
}

} // namespace

void ListTrafficLightNames(std::vector<Cp1251String> &list) {
    ListNames(TrafficLightLib(), list);
}

void ListLightSupportNames(std::vector<Cp1251String> &list) {
    ListNames(LightSupportLib(), list);
}

int32_t IndexOfLightName(const TSvetoforLib &lib, const Cp1251String &name) {
    // Linear scan: the first record with an equal name, or -1 when none matches.
    for (std::size_t i = 0; i < lib.size(); ++i)
        if (lib[i].Name == name)
            return static_cast<int32_t>(i);
    return -1;
}

// ---- One light

void TSvetoforSubItem::SetName(const Cp1251String &name) {
    Name_ = name;
    // Resolved against the library loaded now. An unknown name is still stored (and saved), but
    // gives -1, and RebuildGraphics draws no picture for it.
    LibIndex_ = IndexOfLightName(TrafficLightLib(), name);
    Owner_->LightChanged();
}

void TSvetoforSubItem::SetOffset(const TXYZ &offset) {
    Offset_ = offset;
    Owner_->LightChanged();
}

void TSvetoforSubItem::SetPosition(const TXYZ &point) {
    // Without a first point the call does nothing; with one, the world point becomes an offset
    // from it.
    if (Owner_->Points.Count() < 1)
        return;
    const TXYZ base = Owner_->Points.GetPoint(0);
    SetOffset({point.x - base.x, point.y - base.y, point.z - base.z});
}

void TSvetoforSubItem::SetRotation(float radians) {
    Rotation_ = radians;
    Owner_->LightChanged();
}

TXYZ TSvetoforSubItem::GetWorldPosition() const {
    // With no first point, the offset itself stands as the position.
    if (Owner_->Points.Count() < 1)
        return Offset_;
    const TXYZ base = Owner_->Points.GetPoint(0);
    return {base.x + Offset_.x, base.y + Offset_.y, base.z + Offset_.z};
}

// ---- The support

void TSvetoforItem::ClassInitDrawBatches(TStreetStructure &street) {
    TItemBatchPtr lines = NewItemBatch(TBatchKind::Lines);
    // Batch 0 holds the leader lines from the item's point to each light.
    lines->SetColor(MakeD3DColor(5, 5, 5, 255));
    TItemBatches batches{lines};
    // This order (supports, then lights, each in library order) is the batch numbering that
    // AddPicture's callers in RebuildGraphics use.
    for (const TSvetoforLib *lib : {&LightSupportLib(), &TrafficLightLib()})
        for (const TSvetoforTexRec &rec : *lib) {
            TItemBatchPtr pictures = NewItemBatch(TBatchKind::Triangles);
            // Black adds nothing to the picture; white is transparent.
            pictures->SetColor(MakeD3DColor(0, 0, 0, 255));
            pictures->SetPicture(&rec.Bitmap, TTextureAddress::Clamp, TTextureAddress::Clamp);
            if (TDxPrimCollection *prims = PrimCollection(pictures.get()))
                if (TTextureSurface *texture = prims->Texture()) {
                    texture->MinFilter = 0;
                    texture->MagFilter = 1;
                }
            batches.push_back(pictures);
        }
    // Replaces every batch of the type at once.
    street.TypeBatches(SvetoforTypeCode) = std::move(batches);
}

void TSvetoforItem::LoadFromStream(TStream &stream) {
    const char *what = "TSvetoforItem.LoadFromStream";
    TPointItem::LoadFromStream(stream);
    Cp1251String support;
    // Every tag is optional. A missing support name leaves it empty, which SetSupportName resolves
    // like any other name.
    if (CheckStreamTag(stream, "ANC_NAME"))
        support = ReadStreamString(stream, what);
    int32_t count = 0;
    if (CheckStreamTag(stream, "SUBCOUNT")) {
        count = stream.ReadInt32(what);
        // Every field of a light may be missing, so a light may take no byte at all: the count is held to
        // the bytes there are, which bounds what it can make.
        if (count < 0 || count > stream.Remaining())
            RaiseStreetError(what, "SUBCOUNT " + std::to_string(count) + " with " +
                                       std::to_string(stream.Remaining()) + " bytes left in " +
                                       (stream.Name().empty() ? std::string("the stream") : stream.Name()));
    }
    // The old lights go only after the count has passed its check.
    Lights_.clear();
    SelectedLight = -1;
    for (int32_t i = 0; i < count; ++i) {
        // Each light is in the list before its fields are read, because its setters call back into
        // this item.
        auto light = std::make_unique<TSvetoforSubItem>(*this);
        TSvetoforSubItem &l = *light;
        Lights_.push_back(std::move(light));
        if (CheckStreamTag(stream, "SVETNAME"))
            l.SetName(ReadStreamString(stream, what));
        if (CheckStreamTag(stream, "SVETDPOS")) {
            TXYZ offset;
            offset.x = stream.ReadSingle(what);
            offset.y = stream.ReadSingle(what);
            offset.z = stream.ReadSingle(what);
            l.SetOffset(offset);
        }
        if (CheckStreamTag(stream, "SVETFROT"))
            l.SetRotation(stream.ReadSingle(what));
    }
    // Set last: it resolves the support index against the library and marks the points changed.
    SetSupportName(support);
}

void TSvetoforItem::SaveToStream(TStream &stream) const {
    TPointItem::SaveToStream(stream);
    // Every tag is written for the support and for each light, so reading this output finds each
    // field.
    WriteStreamTag(stream, "ANC_NAME");
    WriteStreamString(stream, SupportName_);
    WriteStreamTag(stream, "SUBCOUNT");
    stream.WriteInt32(static_cast<int32_t>(Lights_.size()));
    for (const auto &l : Lights_) {
        WriteStreamTag(stream, "SVETNAME");
        WriteStreamString(stream, l->Name());
        WriteStreamTag(stream, "SVETDPOS");
        stream.WriteSingle(l->Offset().x);
        stream.WriteSingle(l->Offset().y);
        stream.WriteSingle(l->Offset().z);
        WriteStreamTag(stream, "SVETFROT");
        stream.WriteSingle(l->Rotation());
    }
}

void TSvetoforItem::RebuildGraphics() {
    TStreetStructure *street = Street();
    // Without a street or a first point there is nowhere to draw.
    if (!street || Points.Count() < 1)
        return;
    const TXYZ p = Points.GetPoint(0);
    if (TDxPrimCollection *lines = TypePrimCollection(*street, SvetoforTypeCode, 0)) {
        lines->SetLayerMask(PlanLayerMask);
        std::vector<TXYZ> leaders;
        for (const auto &l : Lights_)
            if (const TXYZ at = l->GetWorldPosition(); Finite(at)) {
                leaders.push_back(p);
                leaders.push_back(at);
            }
        DxAddLines(*lines, Serial(), leaders);
    }
    const TSvetoforLib &supports = LightSupportLib(), &lights = TrafficLightLib();
    // A point shared with another item (a sign post) is that item's to show.
    const bool ownPoint = Points.PointRec(0)->Owners.size() == 1;
    // The index is checked against the library as loaded now; -1 or a stale index draws no
    // support.
    if (ownPoint && SupportIndex_ >= 0 && std::size_t(SupportIndex_) < supports.size())
        AddPicture(*street, 1 + std::size_t(SupportIndex_), supports[std::size_t(SupportIndex_)], Serial(), p,
                   0);
    for (const auto &l : Lights_) {
        const int32_t i = l->LibIndex();
        const TXYZ at = l->GetWorldPosition();
        if (i < 0 || std::size_t(i) >= lights.size() || !Finite(at) || !std::isfinite(l->Rotation()))
            continue;
        // Example: with 3 supports, the light of library index 2 goes to batch 1 + 3 + 2 = 6.
        AddPicture(*street, 1 + supports.size() + std::size_t(i), lights[std::size_t(i)], Serial(), at,
                   l->Rotation());
    }
}

bool TSvetoforItem::HitTest(const TXYZ &point, double &distance, double maxDistance) {
    // UndefinedValue is left as the distance when the item has no point.
    distance = UndefinedValue;
    if (Points.Count() < 1)
        return false;
    // The hit distance is the smaller of the distance to the point and to the nearest light.
    distance = VectorDistance(point, Points.GetPoint(0));
    if (const int nearest = NearestLight(point); nearest >= 0) {
        const double d = VectorDistance(point, Lights_[std::size_t(nearest)]->GetWorldPosition());
        // A light placed nowhere (a non-finite offset) is never nearer.
        if (d < distance)
            distance = d;
    }
    return distance < maxDistance;
}

bool TSvetoforItem::GetHitBounds(TItemBounds &box) {
    // Starts from the point's bounds; when these give nothing, the first finite light seeds the
    // box.
    bool any = TPointItem::GetHitBounds(box);
    for (const auto &l : Lights_) {
        const TXYZ p = l->GetWorldPosition();
        if (!Finite(p))
            continue;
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

void TSvetoforItem::SetSupportName(const Cp1251String &name) {
    SupportName_ = name;
    // -1 when the support library has no picture of that name.
    SupportIndex_ = IndexOfLightName(LightSupportLib(), name);
    Points.SetChanged(true);
}

TSvetoforSubItem *TSvetoforItem::AddLight() {
    Lights_.push_back(std::make_unique<TSvetoforSubItem>(*this));
    LightChanged();
    return Lights_.back().get();
}

TSvetoforSubItem *TSvetoforItem::GetLight(int index) const {
    // RaiseStreetError names the valid range; with no lights the range reads "0..-1".
    if (index < 0 || index >= LightCount())
        RaiseStreetError("TSvetoforItem.GetLight", "index " + std::to_string(index) + " out of range 0.." +
                                                       std::to_string(LightCount() - 1));
    return Lights_[std::size_t(index)].get();
}

int TSvetoforItem::IndexOfLight(const TSvetoforSubItem *light) const {
    for (std::size_t i = 0; i < Lights_.size(); ++i)
        if (Lights_[i].get() == light)
            return static_cast<int>(i);
    return -1;
}

int TSvetoforItem::NearestLight(const TXYZ &point) const {
    if (Lights_.empty())
        return -1;
    TXYZ rel = point;
    // Offsets are relative to point 0, so the point is moved into the same frame. Without a point,
    // it is compared as it is. The ranking is the same as by world distance.
    if (Points.Count() > 0) {
        const TXYZ base = Points.GetPoint(0);
        rel = {point.x - base.x, point.y - base.y, point.z - base.z};
    }
    int best = 0;
    // Light 0 starts as best, so any non-empty list returns an index, even when every distance is
    // NaN.
    double bestDistance = VectorDistance(rel, Lights_[0]->Offset());
    for (std::size_t i = 1; i < Lights_.size(); ++i) {
        const double d = VectorDistance(rel, Lights_[i]->Offset());
        // NaN never wins; a first light placed nowhere gives way to any placed one.
        if (d < bestDistance || (std::isnan(bestDistance) && !std::isnan(d))) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

void TSvetoforItem::DeleteLight(int index) {
    // An index out of range is ignored.
    if (index < 0 || index >= LightCount())
        return;
    Lights_.erase(Lights_.begin() + index);
    // Keeps the selection on the same light: if light 3 is selected and light 1 is deleted, the
    // selection becomes 2. Deleting the selected light itself clears the selection.
    if (SelectedLight == index)
        SelectedLight = -1;
    else if (SelectedLight > index)
        --SelectedLight;
    LightChanged();
}

void TSvetoforItem::LightChanged() {
    // Changes to the lights and to the support name end here as a change of the item's points.
    Points.SetChanged(true);
}

void RegisterSvetoforItem() {
    // Registers the item class under the traffic-light type code.
    ItemClasses.Register(std::make_unique<TItemClassOf<TSvetoforItem>>(SvetoforTypeCode));
}

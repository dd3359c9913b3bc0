/*
 * Keeps a library of arrow symbols that is read on first use from an INI-style data file, and
 * draws marking items that each name one symbol. Each section of the file gives a small and a
 * large outline. Each outline is triangulated, and its area and length are worked out when it is
 * read. An item stores the symbol's name and its index into the current library. It draws one
 * symbol per edge at the edge's start vertex, with a text label turned to read along the guide
 * axis. CenterBetweenLines moves the vertices midway between the nearest line markings on either
 * side.
 */
#include "objects/ArrowRazmetItem.h"

#include "engine/DataFiles.h"
#include "engine/DxPrimBuilders.h"
#include "engine/DxTess3.h"
#include "engine/FontsDataForm.h"
#include "engine/MatrixShell.h"
#include "engine/UndefinedValue.h"
#include "model/IniSections.h"
#include "model/ItemIndex.h"
#include "model/ItemLayers.h"
#include "model/StreamTags.h"
#include "model/StreetStructure.h"
#include "objects/AxisItem.h"
#include "objects/MetafileLib.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <optional>

namespace {

const char *const LibraryName = "Разметка\\ArrowRazmet.std";

struct TLoadedLibrary {
    // Optional, so that a library not read yet is told apart from one that was read but came out
    // empty.
    std::optional<TArrowLibrary> Library;
};

TLoadedLibrary &Loaded() {
    static TLoadedLibrary loaded;
    return loaded;
}

// LoadArrowDefs ends by assigning Library even when the file is missing or unreadable, so a failed
// load is not retried until ClearArrowDefs resets it.
const TArrowLibrary &Library() {
    if (!Loaded().Library)
        LoadArrowDefs();
    return *Loaded().Library;
}

// Takes each run of three points as a triangle and adds half the absolute cross product. Any one
// or two points left over are ignored. Example: (0,0),(2,0),(0,3) gives |2·3−0·0|/2 = 3.
double TriangleAreaSum(const TXYZArray &t) {
    double sum = 0;
    for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
        const double ax = double(t[i + 1].x) - t[i].x, ay = double(t[i + 1].y) - t[i].y;
        const double bx = double(t[i + 2].x) - t[i].x, by = double(t[i + 2].y) - t[i].y;
        sum += std::fabs(ax * by - ay * bx) / 2;
    }
    return sum;
}

// The outline's span along x, from its smallest x to its largest; an empty outline gives 0.
double ExtentX(const TXYZArray &p) {
    if (p.empty())
        return 0;
    const auto [lo, hi] =
        std::minmax_element(p.begin(), p.end(), [](const TXYZ &a, const TXYZ &b) { return a.x < b.x; });
    return double(hi->x) - double(lo->x);
}

// One outline key of a section: read, triangulated whole; else the reason.
bool ReadOutline(const TIniSection &section, const char *key, TXYZArray &loop, TXYZArray &triangles,
                 std::string &reason) {
    const std::string *value = section.Find(key);
    if (!value) {
        reason = "нет ключа";
        return false;
    }
    if (!ParseArrowOutline(*value, loop)) {
        reason = "неверное число";
        return false;
    }
    if (loop.size() < 3) {
        reason = "меньше трёх точек";
        return false;
    }
    // ParseArrowOutline stops after collecting one point more than ArrowOutlineMaxPoints, so an
    // overlong outline is rejected here by its size.
    if (loop.size() > ArrowOutlineMaxPoints) {
        reason = "слишком много точек";
        return false;
    }
    TTriangulation t = Triangulate(loop);
    // An outline is refused when the triangulation does not cover it completely, as well as when
    // it yields no triangles.
    if (!t.Complete || t.Triangles.empty()) {
        reason = "контур не разбивается на треугольники";
        return false;
    }
    triangles = std::move(t.Triangles);
    return true;
}

} // namespace

// ---- Library

bool ParseArrowOutline(std::string_view value, TXYZArray &points) {
    // Each point is "x&y" followed by '#', and text after the last '#' is ignored. Example:
    // "1&2#3&4#" gives (1,2),(3,4). An empty value gives no points and still returns true.
    points.clear();
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hash = value.find('#', pos);
        if (hash == std::string_view::npos)
            return true;
        const std::string_view point = value.substr(pos, hash - pos);
        pos = hash + 1;
        const std::size_t amp = point.find('&');
        float x = 0, y = 0;
        if (amp == std::string_view::npos || !ParseIniSingle(point.substr(0, amp), x) ||
            !ParseIniSingle(point.substr(amp + 1), y) || !std::isfinite(x) || !std::isfinite(y))
            return false;
        // Stops once the list holds ArrowOutlineMaxPoints+1 points. Points after that are never
        // parsed, so a bad number among them does not change the result.
        if (points.size() > ArrowOutlineMaxPoints)
            return true; // the caller refuses it by its size
        points.push_back({x, y, 0});
    }
}

TArrowLibrary ArrowDefsFromIni(std::string_view bytes, const std::string &fileName,
                               std::vector<std::string> &warnings) {
    TArrowLibrary lib;
    for (const TIniSection &section : ReadIniSections(bytes)) {
        const std::string where = "Файл \"" + fileName + "\", раздел [" + section.Name.ToUtf8() + "]";
        // Where two sections share a name, the first one wins and each later one is skipped with a
        // warning.
        if (std::find(lib.Names.begin(), lib.Names.end(), section.Name) != lib.Names.end()) {
            warnings.push_back(where + ": повторное имя символа; раздел пропущен");
            continue;
        }
        TArrowDef def;
        std::string reason;
        // key tracks which outline failed, so the warning can name it. LineLoop2 is only read once
        // LineLoop1 has succeeded.
        const char *key = "LineLoop1";
        bool ok = ReadOutline(section, key, def.LineLoop1, def.Triangles1, reason);
        if (ok) {
            key = "LineLoop2";
            ok = ReadOutline(section, key, def.LineLoop2, def.Triangles2, reason);
        }
        if (!ok) {
            warnings.push_back(where + ", ключ " + key + ": " + reason + "; раздел пропущен");
            continue;
        }
        const auto text = [&](const char *k) {
            const std::string *v = section.Find(k);
            return v ? Cp1251String(*v) : Cp1251String();
        };
        // Only a value of exactly "1" mirrors the symbol; a missing key or any other value leaves
        // it unmirrored.
        def.MirrorY = text("MirrorY") == Cp1251String("1");
        def.DescriptionLow = text("DescriptionLow");
        def.DescriptionHigh = text("DescriptionHigh");
        def.GostSubName = text("GostSubName");
        def.Area1 = TriangleAreaSum(def.Triangles1);
        def.Area2 = TriangleAreaSum(def.Triangles2);
        def.Length1 = ExtentX(def.LineLoop1);
        def.Length2 = ExtentX(def.LineLoop2);
        lib.Defs.push_back(std::move(def));
        // Defs and Names grow together, so a name's position is also its definition's index;
        // ArrowDefIndex and Def rely on this.
        lib.Names.push_back(section.Name);
    }
    return lib;
}

void LoadArrowDefs() {
    TArrowLibrary lib;
    std::vector<std::string> warnings;
    const Cp1251String name = Cp1251String::FromUtf8(LibraryName);
    const std::optional<std::filesystem::path> file = FindDataFile(name);
    // A missing file leaves the library empty and gives a warning that names the path where the
    // file was expected under the data folder.
    if (!file) {
        warnings.push_back(
            "Не найден файл библиотеки символов разметки \"" +
            (DataFilesDir() / std::filesystem::path(std::u8string(u8"Разметка")) / "ArrowRazmet.std")
                .string() +
            "\"; стрелки не рисуются");
    } else {
        try {
            TMemoryStream m;
            m.LoadFromFile(file->string());
            const auto &b = m.Bytes();
            // lib is assigned only when parsing returns normally, so after a thrown error the
            // library stays empty.
            lib = ArrowDefsFromIni(std::string_view(reinterpret_cast<const char *>(b.data()), b.size()),
                                   file->string(), warnings);
        } catch (const std::exception &e) {
            warnings.push_back(std::string("Не читается библиотека символов разметки: ") + e.what());
        }
    }
    // Warnings are passed on before the library is stored, and a library that is empty after
    // errors still counts as loaded.
    for (const std::string &w : warnings)
        AddSignLibraryNotice(w);
    Loaded().Library = std::move(lib);
}

// Replaces the library without reading any file. Items keep their stored indices, so Def may then
// point at a different symbol or at none.
void SetArrowDefs(TArrowLibrary library) {
    Loaded().Library = std::move(library);
}

void ClearArrowDefs() {
    Loaded().Library.reset();
}

const std::vector<TArrowDef> &ArrowDefs() {
    return Library().Defs;
}

const std::vector<Cp1251String> &ArrowDefNames() {
    return Library().Names;
}

// Gives the index of the first exact name match, or -1 when the name is not found.
int32_t ArrowDefIndex(const Cp1251String &name) {
    const auto &names = ArrowDefNames();
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int32_t>(it - names.begin());
}

// Projects the point onto the item's reference axis and returns the axis direction there. It
// returns false when there is no axis, when the item is its own axis, when the projection fails,
// or when the direction is not finite.
bool GuideAxisDirectionAt(const TAbstractItem &item, const TXYZ &point, float &direction) {
    auto *axis = dynamic_cast<TAxisItem *>(item.GetReferAxis());
    if (!axis || axis == &item)
        return false;
    float t = 0, along = 0, offset = 0;
    if (!axis->Points.Project(point, t, along, offset))
        return false;
    direction = axis->Points.DirectionAtParam(t);
    return std::isfinite(direction);
}

// ---- TArrowRazmetItem

void TArrowRazmetItem::ClassInitDrawBatches(TStreetStructure &street) {
    // The batches are made in the order triangles, lines, labels, which gives the indices 0, 1 and
    // 2 that RebuildGraphics asks for.
    TItemBatchPtr triangles = NewItemBatch(TBatchKind::Triangles);
    triangles->SetColor(Color);
    TItemBatchPtr lines = NewItemBatch(TBatchKind::Lines);
    lines->SetColor(Color);
    TItemBatchPtr labels = NewItemBatch(TBatchKind::Triangles);
    labels->SetColor(MakeD3DColor(0, 0, 0, 255));
    if (TFontsDataForm *fonts = TFontsDataForm::Instance())
        if (TDxPrimCollection *c = PrimCollection(labels.get()))
            c->SetTexture(fonts->SmallArialTexture(false));
    street.TypeBatches(ArrowRazmetTypeCode) = {triangles, lines, labels};
}

void TArrowRazmetItem::Created() {
    BindContainer(ArrmConn);
}

void TArrowRazmetItem::LoadFromStream(TStream &stream) {
    const char *what = "TArrowRazmetItem.LoadFromStream";
    TLineItem::LoadFromStream(stream);
    // The name is cleared first, so a record without ARRMNAME leaves the item with no symbol
    // rather than the one it had before.
    ArrowName_ = Cp1251String();
    if (CheckStreamTag(stream, "ARRMNAME"))
        ArrowName_ = ReadStreamString(stream, what);
    // The index is resolved against the library current at load time. A name the library lacks
    // gives -1, but the name is kept, so saving writes it back unchanged.
    ArrowIndex_ = ArrowName_.Empty() ? -1 : ArrowDefIndex(ArrowName_);
    if (CheckStreamTag(stream, "ARRMCONN"))
        ArrmConn.LoadFromStream(stream);
}

void TArrowRazmetItem::SaveToStream(TStream &stream) const {
    TLineItem::SaveToStream(stream);
    WriteStreamTag(stream, "ARRMNAME");
    WriteStreamString(stream, ArrowName_);
    WriteStreamTag(stream, "ARRMCONN");
    ArrmConn.SaveToStream(stream);
}

void TArrowRazmetItem::SetArrowIndex(int32_t index) {
    const auto &names = ArrowDefNames();
    // Any index outside the library becomes -1 with an empty name.
    if (index < 0 || static_cast<std::size_t>(index) >= names.size())
        index = -1;
    const Cp1251String name = index < 0 ? Cp1251String() : names[static_cast<std::size_t>(index)];
    // Both the index and the name are compared, because the library may have been replaced since
    // the index was set: the same index can now carry a different name.
    if (index == ArrowIndex_ && name == ArrowName_)
        return;
    ArrowIndex_ = index;
    ArrowName_ = name;
    NotifyModified();
    Points.InvalidateGraphics();
}

const TArrowDef *TArrowRazmetItem::Def() const {
    const auto &defs = ArrowDefs();
    // Def is null when the index is -1 or lies beyond the library now loaded.
    if (ArrowIndex_ < 0 || static_cast<std::size_t>(ArrowIndex_) >= defs.size())
        return nullptr;
    return &defs[static_cast<std::size_t>(ArrowIndex_)];
}

// Draws one symbol per edge, placed at the edge's start vertex, so the last vertex gets no symbol.
void TArrowRazmetItem::RebuildGraphics() {
    TStreetStructure *street = Street();
    const TArrowDef *def = Def();
    const int n = Points.Count();
    if (!street || !def || n < 2)
        return;
    TDxPrimCollection *triangles = TypePrimCollection(*street, ArrowRazmetTypeCode, 0);
    TDxPrimCollection *lines = TypePrimCollection(*street, ArrowRazmetTypeCode, 1);
    TDxPrimCollection *labels = TypePrimCollection(*street, ArrowRazmetTypeCode, 2);
    if (!triangles || !lines)
        return;
    TFontsDataForm *fonts = TFontsDataForm::Instance();
    TFontTexture *atlas = fonts ? fonts->SmallArialTexture() : nullptr;
    // The fonts object may have come after the batches were made.
    if (labels && atlas && labels->Texture() != atlas)
        labels->SetTexture(atlas);
    // A nonzero ArrowBig setting on the street picks the second, larger set of outlines.
    const bool big = street->ArrowBig() != 0;
    const TXYZArray &shape = big ? def->Triangles2 : def->Triangles1;
    const TXYZArray &outline = big ? def->LineLoop2 : def->LineLoop1;
    triangles->SetLayerMask(PlanLayerMask);
    lines->SetLayerMask(PlanLayerMask);
    std::vector<TDxVertex> quads;
    // The label's triangles are built once from GostSubName and reused for every vertex; only the
    // transform changes from one vertex to the next.
    if (atlas && atlas->AtlasSize() > 0)
        atlas->TextQuads(def->GostSubName, quads);
    const float width = atlas ? float(atlas->TextWidth(def->GostSubName)) : 0;
    const float height = atlas ? float(atlas->TextHeight()) : 0;
    for (int i = 0; i + 1 < n; ++i) {
        const TXYZ v = Points.GetPoint(i);
        const float angle = Points.EdgeAngle(i);
        // An edge whose angle is not finite gets neither a symbol nor a label.
        if (!std::isfinite(angle))
            continue;
        // The stack applies the last step first: the symbol is mirrored, turned, then moved to the vertex.
        for (TDxPrimCollection *c : {triangles, lines}) {
            TMatrixShell &m = c->Transform();
            m.PushMatrix();
            m.Translate(false, v.x, v.y, v.z);
            m.RotateZ(false, -angle);
            if (def->MirrorY)
                m.Scale(false, 1, -1, 1);
        }
        DxAddTriangles(*triangles, Serial(), shape);
        DxAddClosedPolyline(*lines, Serial(), outline);
        // Both stacks are popped, so the next vertex starts again from the untransformed base.
        triangles->Transform().PopMatrix();
        lines->Transform().PopMatrix();

        if (!labels || quads.empty())
            continue;
        // The label reads along the guide axis: an arrow pointing against it turns its label round.
        float a = angle, axisDir = 0;
        // The label is turned when the arrow and the axis differ by more than a right angle.
        // Example: with an angle of 3.0 and an axis direction of 0, cos 3.0 ≈ −0.99, so the label
        // turns by π.
        const bool turned = GuideAxisDirectionAt(*this, v, axisDir) && std::cos(double(a) - axisDir) < 0;
        if (turned)
            a += float(std::numbers::pi);
        labels->SetLayerMask(PlanLayerMask);
        TMatrixShell &m = labels->Transform();
        m.PushMatrix();
        m.Translate(false, v.x, v.y, v.z);
        m.RotateZ(false, -a);
        m.Scale(false, 0.09f, 0.09f, 0.09f);
        // Either way the label covers the same span along the edge: unturned it ends at the
        // vertex, and turned it starts there after the half turn. It is centred across the edge by
        // −height/2.
        m.Translate(false, turned ? 0 : -width, -height / 2, 0);
        // The label quads are passed as triangles, three vertices each.
        labels->AddPrimitives(Serial(), quads, quads.size() / 3);
        m.PopMatrix();
    }
}

bool TArrowRazmetItem::HitTest(const TXYZ &point, double &distance, double maxDistance) {
    // Only vertices that carry a symbol count, which means every vertex but the last. With fewer
    // than two points the distance stays UndefinedValue.
    distance = UndefinedValue;
    for (int i = 0; i + 1 < Points.Count(); ++i)
        distance = std::min(distance, double(VectorDistance(point, Points.GetPoint(i))));
    return distance < maxDistance;
}

// For each vertex, casts a crosswise segment reaching 15 units to each side, perpendicular to its
// outgoing edge (the last vertex uses its incoming edge). If a line marking crosses within reach
// on both sides, the vertex moves to the midpoint between the nearest crossings. Vertices are
// moved in order, so a later vertex measures its edge from the already moved vertex before it.
void TArrowRazmetItem::CenterBetweenLines() {
    TStreetStructure *street = Street();
    const int n = Points.Count();
    if (!street || n < 2)
        return;
    for (int i = 0; i < n; ++i) {
        const TXYZ v = Points.GetPoint(i);
        const TXYZ from = i + 1 < n ? v : Points.GetPoint(i - 1);
        const TXYZ to = i + 1 < n ? Points.GetPoint(i + 1) : v;
        const double dx = double(to.x) - from.x, dy = double(to.y) - from.y;
        const double len = std::hypot(dx, dy);
        // An edge of zero or non-finite length gives no direction, so its vertex stays where it
        // is.
        if (!(len > 0) || !std::isfinite(len))
            continue;
        const double ex = dx / len * 15, ey = dy / len * 15;
        const TXYZ left{float(v.x - ey), float(v.y + ex), v.z};
        const TXYZ right{float(v.x + ey), float(v.y - ex), v.z};
        std::vector<TAbstractItem *> markings;
        const TItemBounds box{std::min(left.x, right.x), std::min(left.y, right.y), std::max(left.x, right.x),
                              std::max(left.y, right.y)};
        // Only line markings whose index entries fall in the segment's bounding box are tested.
        street->ItemIndex().InRect(box, TItemTypeSet{LineRazmetTypeCode}, markings);
        double tl = UndefinedValue, tr = UndefinedValue;
        for (TAbstractItem *m : markings) {
            for (auto [far, best] : {std::pair{&left, &tl}, std::pair{&right, &tr}}) {
                // Every crossing of the marking, not only its first along the marking.
                float start = 0, t = 0, s = 0;
                // Each search resumes from the last crossing's parameter to find the next one,
                // with at most 2^20 rounds per side. tl and tr keep the smallest s, the nearest
                // fraction along v→far.
                for (int guard = 0; guard < 1 << 20 && m->Points.IntersectWithSegment(v, *far, t, s, start);
                     ++guard) {
                    *best = std::min(*best, double(s));
                    start = t;
                }
            }
        }
        // A side with no crossing within reach keeps UndefinedValue, and then the vertex is left
        // as it is.
        if (tl <= 1 && tr <= 1) {
            // Along left→right the vertex sits at 0.5, the left crossing at 0.5−tl/2 and the right
            // crossing at 0.5+tr/2, and p is their midpoint. Example: tl=0.2 and tr=0.6 give
            // crossings at 0.4 and 0.8, so p=0.6.
            const double p = 0.5 - tl / 4 + tr / 4;
            const TXYZ moved{float(left.x + (double(right.x) - left.x) * p),
                             float(left.y + (double(right.y) - left.y) * p), v.z};
            if (std::isfinite(moved.x) && std::isfinite(moved.y))
                Points.SetPoint(i, moved);
        }
    }
}

void RegisterArrowRazmetItem() {
    ItemClasses.Register(std::make_unique<TItemClassOf<TArrowRazmetItem>>(ArrowRazmetTypeCode));
}

/*
 * Runs six consistency checks over a street's items and turns the findings of each check into a
 * one-column report table. RunPasspCheck creates a TFindings holding the row limit, hands it to
 * the chosen check, then builds the table under that check's header from PasspChecks. Each check
 * walks item lists, stores the offending vertex as the item's current point index and adds a row
 * of text. TFindings also keeps a set of items already listed, which later passes of the same
 * check use to skip items or their counterparts. Most scans test Full before adding, so they stop
 * at the limit.
 */
#include "exchange/PasspChecks.h"

#include "engine/DxCalc_0.h"
#include "engine/NumText.h"
#include "model/AbstractItem.h"
#include "model/ItemList.h"
#include "model/PointStructure.h"
#include "model/PolygonItem.h"
#include "model/StreetStructure.h"
#include "objects/DesignBlock.h"
#include "objects/DesignLine.h"
#include "shell/StreetTableForm.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

// The rows of one check; a limited scan stops adding once the table holds `limit` rows.
class TFindings {
public:
    // Full becomes true once the row count reaches the limit. With a limit of 3, a scan that tests
    // Full before each Add stops at three rows; a limit of 0 or less is full from the start.
    explicit TFindings(int limit) : limit_(limit) {}
    bool Full() const { return rows_ >= limit_; }
    void Add(TAbstractItem &item, const Cp1251String &text) {
        rows_++;
        items_.push_back(&item);
        texts_.push_back(text);
    }
    // The listed set is kept apart from the rows: it records items that later passes should skip,
    // not what is shown.
    bool Listed(const TAbstractItem *item) const { return listed_.count(item) != 0; }
    void List(const TAbstractItem *item) { listed_.insert(item); }
    // Rows keep the order of Add, and each row is tied to its item through ItemRowObject.
    TReportTable Table(const char *header) const {
        TReportTable t = TReportTable::WithHeader({Cp(header)});
        for (std::size_t i = 0; i < items_.size(); ++i)
            t.AddRow({texts_[i]}, ItemRowObject(*items_[i]));
        return t;
    }

private:
    int limit_;
    int rows_ = 0;
    std::vector<TAbstractItem *> items_;
    std::vector<Cp1251String> texts_;
    std::unordered_set<const TAbstractItem *> listed_;
};

// If several checks mark the same item, the last Mark decides which vertex is current.
void Mark(TAbstractItem &item, int index) {
    item.Points.CurrentIndex = index;
}

TItemTypeSet Types(std::initializer_list<int> codes) {
    TItemTypeSet set;
    for (int c : codes)
        set.Include(c);
    return set;
}

struct TBox {
    // BoxOf returns this inverted default for an empty point list; Near is then false for any
    // margin below 0.5.
    float MinX = 0, MinY = 0, MaxX = -1, MaxY = -1;
    bool Touches(const TBox &o) const {
        // The intervals are closed, so boxes that share only an edge or a corner count as
        // touching.
        return MinX <= o.MaxX && o.MinX <= MaxX && MinY <= o.MaxY && o.MinY <= MaxY;
    }
    bool Near(const TXYZ &p, float d) const {
        // The margin is square, not a distance to the outline. For a box spanning x 0 to 10 with d
        // = 0.1, x = 10.05 is near and x = 10.2 is not.
        return p.x >= MinX - d && p.x <= MaxX + d && p.y >= MinY - d && p.y <= MaxY + d;
    }
};

// The first point sets both corners; after that each point only widens the box.
template <class TPoints> TBox BoxOf(const TPoints &points) {
    TBox b;
    bool first = true;
    for (const TXYZ &p : points) {
        if (first) {
            b = {p.x, p.y, p.x, p.y};
            first = false;
            continue;
        }
        b.MinX = std::min(b.MinX, p.x);
        b.MinY = std::min(b.MinY, p.y);
        b.MaxX = std::max(b.MaxX, p.x);
        b.MaxY = std::max(b.MaxY, p.y);
    }
    return b;
}

// ---- Curbs attached to the surfaces they border

void UnattachedCurbs(TStreetStructure &street, TFindings &out) {
    // A curb edge counts as attached when some item of these surface types shares that edge; the
    // curb is reported at its first edge with none.
    const TItemTypeSet surfaces =
        Types({RoadWayTypeCode, TrotuarTypeCode, GazonTypeCode, ObochTypeCode, DesignFigureTypeCode});
    // Both sides are upper-cased, so a curb comment with these words in any letter case exempts
    // the curb.
    const Cp1251String outside = UpperCase(Cp("Вне границ"));
    for (const auto &curbPtr : street.Lists(BortTypeCode)) {
        TAbstractItem *curb = curbPtr.get();
        if (out.Full())
            return;
        if (UpperCase(curb->Comment()) == outside)
            continue;
        // Edge k runs from vertex k to vertex k + 1, so a curb with fewer than two vertices has no
        // edges and is never reported.
        for (int k = 0; k + 1 < curb->Points.Count(); ++k) {
            if ((curb->Points.GetEdgeNeighbourTypes(k) & surfaces).IsEmpty()) {
                Mark(*curb, k);
                out.Add(*curb, Cp("Неприсоединенное ребро борта"));
                break;
            }
        }
    }
}

// ---- Unshared vertices just off a neighbour's outline

// A neighbour's dense line and its box, built once per check.
struct TNeighbourLine {
    bool Usable = false;
    TBox Box;
};

void PointsNearOutline(TStreetStructure &street, TFindings &out) {
    // The same 0.1 serves as the box margin in the prefilter and as the distance limit to the
    // neighbour's line.
    constexpr float Near = 0.1f;
    // The cache keyed by neighbour builds a neighbour's dense line and box once, even when it
    // borders many items.
    std::unordered_map<TAbstractItem *, TNeighbourLine> lines;
    auto lineOf = [&](TAbstractItem *n) -> const TNeighbourLine & {
        auto [it, added] = lines.try_emplace(n);
        if (added) {
            n->Points.EnsureGeometry();
            const TXYZArray &dense = n->Points.Dense();
            // Fewer than two dense points form no segment, so such a neighbour is skipped for the
            // rest of the check.
            it->second.Usable = dense.size() >= 2;
            if (it->second.Usable)
                it->second.Box = BoxOf(dense);
        }
        return it->second;
    };
    std::vector<TAbstractItem *> neighbours;
    for (int code = 0; code < ItemTypeCount; ++code) {
        const TItemClass *cls = street.Lists(code).ItemClass();
        // Axis items and items of classes with control points are not scanned here; axis
        // neighbours are skipped again below.
        if (code == AxisTypeCode || (cls && cls->HasControlPoints()))
            continue;
        for (const auto &itemPtr : street.Lists(code)) {
            TAbstractItem *item = itemPtr.get();
            if (out.Full())
                return;
            if (out.Listed(item) || !item->Active)
                continue;
            // Every item owning one of the item's vertices, in the order met.
            neighbours.clear();
            // Neighbours are the items that share at least one vertex with the item; the item
            // itself appears among owners and is excluded.
            for (TStreetPointRec *rec : item->Points.Refs())
                for (TPointList *list : rec->Owners) {
                    TAbstractItem *n = list ? list->GetOwner() : nullptr;
                    if (n && n != item &&
                        std::find(neighbours.begin(), neighbours.end(), n) == neighbours.end())
                        neighbours.push_back(n);
                }
            for (int v = 0; v < item->Points.Count() && !out.Listed(item); ++v) {
                TStreetPointRec *rec = item->Points.PointRec(v);
                const TXYZ p = rec->Position();
                for (TAbstractItem *n : neighbours) {
                    // A neighbour that already owns this vertex is joined at it, so this case is
                    // not a finding.
                    if (n->GetTypeCode() == AxisTypeCode || !n->Active || n->Points.IndexOfRec(rec) >= 0)
                        continue;
                    const TNeighbourLine &line = lineOf(n);
                    if (!line.Usable || !line.Box.Near(p, Near))
                        continue;
                    // The parameter is compared with the dense index range 0 to size minus one.
                    // Only a foot strictly inside that range and closer than Near is reported, so
                    // a vertex near an end of the neighbour's line is not.
                    const float t = n->Points.ParamOfPoint(p);
                    const float last = float(n->Points.Dense().size() - 1);
                    if (t > 0 && t < last && VectorDistance(p, n->Points.PointAtParam(t)) < Near) {
                        Mark(*item, v);
                        out.Add(*item, item->GetDisplayName() + Cp(" & ") + n->GetDisplayName());
                        // Listing the item ends the vertex loop through its condition, so this
                        // check gives each item one row at most.
                        out.List(item);
                        break;
                    }
                }
            }
        }
    }
}

// ---- Curbs that border different surfaces along their length

void CurbSplit(TStreetStructure &street, TFindings &out) {
    // This set leaves out the shoulders and design figures that UnattachedCurbs accepts.
    const TItemTypeSet surfaces = Types({RoadWayTypeCode, TrotuarTypeCode, GazonTypeCode});
    for (const auto &curbPtr : street.Lists(BortTypeCode)) {
        TAbstractItem *curb = curbPtr.get();
        if (out.Full())
            return;
        // A curb with fewer than two vertices has no edge 0 to compare against.
        if (curb->Points.Count() < 2)
            continue;
        // Edge 0's surface types are the reference. For example, if edges 0 and 1 border roadway
        // and edge 2 borders roadway and sidewalk, the curb is marked at k = 2.
        const TItemTypeSet first = curb->Points.GetEdgeNeighbourTypes(0) & surfaces;
        for (int k = 1; k + 1 < curb->Points.Count(); ++k) {
            if ((curb->Points.GetEdgeNeighbourTypes(k) & surfaces) != first) {
                Mark(*curb, k);
                out.Add(*curb, Cp("Борт требует разбивки"));
                break;
            }
        }
    }
}

// ---- Odd point joins, doubled blocks and manholes

void JoinsScan(TStreetStructure &street, TFindings &out, std::initializer_list<int> scanned,
               const TItemTypeSet &suspicious) {
    for (int code : scanned) {
        for (const auto &itemPtr : street.Lists(code)) {
            TAbstractItem *item = itemPtr.get();
            if (out.Full())
                return;
            for (int v = 0; v < item->Points.Count(); ++v) {
                // The owners' types are narrowed to the suspicious set, and the scanned type is
                // removed, so items of the same type sharing a point are not reported here.
                TItemTypeSet joined = GetPointOwnerTypes(*item->Points.PointRec(v)) & suspicious;
                TItemTypeSet self;
                self.Include(code);
                joined -= self;
                if (!joined.IsEmpty()) {
                    Mark(*item, v);
                    out.Add(*item, item->GetDisplayName() + Cp("&") + TypeSetToNames(joined));
                    break;
                }
            }
        }
    }
}

// Items of the type on one vertex that `same` pairs with the item; of such a group only the first in list
// order is listed, as each listed item no longer counts.
template <class TSame> void DoubledScan(TStreetStructure &street, TFindings &out, int code, TSame same) {
    for (const auto &itemPtr : street.Lists(code)) {
        TAbstractItem *item = itemPtr.get();
        for (int v = 0; v < item->Points.Count(); ++v) {
            int count = 0;
            // The item counts itself when it is among the vertex's owners. For two same-named
            // blocks A and B on one vertex, A counts 2 and is listed; B then counts only itself,
            // because A is listed.
            for (TPointList *list : item->Points.PointRec(v)->Owners) {
                TAbstractItem *o = list ? list->GetOwner() : nullptr;
                if (o && o->GetTypeCode() == code && !out.Listed(o) && same(*item, *o))
                    count++;
            }
            if (count > 1) {
                Mark(*item, v);
                out.Add(*item, same.Text(*item));
                out.List(item);
            }
        }
    }
}

struct TSameBlock {
    bool operator()(TAbstractItem &a, TAbstractItem &b) const {
        // A pair matches only when both items are design blocks with equal block names.
        const auto *x = dynamic_cast<TDesignBlockItem *>(&a);
        const auto *y = dynamic_cast<TDesignBlockItem *>(&b);
        return x && y && x->BlockName() == y->BlockName();
    }
    Cp1251String Text(TAbstractItem &a) const {
        const auto *x = dynamic_cast<TDesignBlockItem *>(&a);
        return Cp("Сдвоенный оформительский блок: ") + (x ? x->BlockName() : Cp1251String());
    }
};

struct TSameManhole {
    // Any two manholes sharing a vertex form a pair.
    bool operator()(TAbstractItem &, TAbstractItem &) const { return true; }
    Cp1251String Text(TAbstractItem &) const { return Cp("Сдвоенный колодец"); }
};

void AtypicalJoins(TStreetStructure &street, TFindings &out) {
    // For manholes and grates, sharing a point with an item of any other type is suspicious.
    JoinsScan(street, out, {KolodTypeCode, ReshetTypeCode}, FullTypeSet());
    // Design blocks are suspicious only when they share a point with these surface, curb, stop and
    // axis types.
    JoinsScan(street, out, {DesignBlockTypeCode},
              Types({RoadWayTypeCode, TrotuarTypeCode, GazonTypeCode, ObochTypeCode, BortTypeCode,
                     StopTypeCode, AxisTypeCode}));
    DoubledScan(street, out, DesignBlockTypeCode, TSameBlock{});
    DoubledScan(street, out, KolodTypeCode, TSameManhole{});
}

// ---- Doubled edges

bool SameDesignLine(const TAbstractItem &a, const TAbstractItem &b) {
    // Design lines are duplicates only when style, colour, external definition and group all
    // match; curbs and curves sharing an edge always count.
    const auto *x = dynamic_cast<const TDesignLineItem *>(&a);
    const auto *y = dynamic_cast<const TDesignLineItem *>(&b);
    return x && y && x->Style() == y->Style() && x->Color() == y->Color() && x->ExtDef() == y->ExtDef() &&
           x->GroupName() == y->GroupName();
}

// Every doubled edge of an item is a line of its own (the last one found stays marked); an item doubling one
// listed before it is not listed again.
void DuplicateEdgeScan(TStreetStructure &street, TFindings &out, int code, const char *text) {
    for (const auto &itemPtr : street.Lists(code)) {
        TAbstractItem *item = itemPtr.get();
        if (out.Listed(item))
            continue;
        for (int k = 0; k + 1 < item->Points.Count(); ++k) {
            for (const TPointList::TEdgeNeighbour &e : item->Points.GetEdgeNeighbours(k)) {
                TAbstractItem *n = e.List->GetOwner();
                if (!n || n->GetTypeCode() != code || out.Listed(n))
                    continue;
                if (code == DesignLineTypeCode && !SameDesignLine(*item, *n))
                    continue;
                // Full is tested only once a duplicate has been found, so the scan can run on past
                // the limit until it meets the next finding.
                if (out.Full())
                    return;
                Mark(*item, k);
                out.Add(*item, Cp(text));
                out.List(item);
                break; // the next edge
            }
        }
    }
}

void DuplicateEdges(TStreetStructure &street, TFindings &out) {
    DuplicateEdgeScan(street, out, BortTypeCode, "Дублирующее ребро борта");
    DuplicateEdgeScan(street, out, ArcCoordsTypeCode, "Дублирующее ребро кривой");
    DuplicateEdgeScan(street, out, DesignLineTypeCode, "Дублирующее ребро оф.линии");
}

// ---- Overlapping surfaces

struct TCandidate {
    TPolygonItem *Item;
    TBox Box;
};

// The triangles of the list that can meet the box (the others add nothing to an overlap within it).
TXYZArray TrianglesNear(const TXYZArray &triangles, const TBox &box) {
    TXYZArray out;
    for (std::size_t i = 0; i + 2 < triangles.size(); i += 3) {
        const TXYZ *q = &triangles[i];
        if ((q[0].x < box.MinX && q[1].x < box.MinX && q[2].x < box.MinX) ||
            (q[0].x > box.MaxX && q[1].x > box.MaxX && q[2].x > box.MaxX) ||
            (q[0].y < box.MinY && q[1].y < box.MinY && q[2].y < box.MinY) ||
            (q[0].y > box.MaxY && q[1].y > box.MaxY && q[2].y > box.MaxY))
            continue;
        out.insert(out.end(), q, q + 3);
    }
    return out;
}

// The vertex of the reported item to mark: its last vertex inside the other's fill; else the vertex after
// the last crossing of the two outlines found scanning A's segments against B's; -1 when neither.
int OverlapVertex(TPolygonItem &a, TPolygonItem &b, bool reportA) {
    TPolygonItem &reported = reportA ? a : b;
    TPolygonItem &other = reportA ? b : a;
    const TXYZArray &fill = other.Triangles();
    for (int v = reported.Points.Count() - 1; v >= 0; --v)
        if (PointInTriangleList(reported.Points.GetPoint(v), fill))
            return v;
    a.Points.EnsureGeometry();
    b.Points.EnsureGeometry();
    const TXYZArray &da = a.Points.Dense(), &db = b.Points.Dense();
    int foundS = -1, foundT = -1;
    for (std::size_t s = 0; s + 1 < da.size(); ++s)
        for (std::size_t t = 0; t + 1 < db.size(); ++t) {
            float u = 0, w = 0;
            // Both parameters must lie strictly inside their segments, with a 1e-6 margin, so
            // outlines that only meet at segment ends do not count as crossing.
            if (LinesIntersect(da[s], da[s + 1], db[t], db[t + 1], u, w) && u > 1e-6f && u < 0.999999f &&
                w > 1e-6f && w < 0.999999f) {
                foundS = int(s);
                foundT = int(t);
                // The break ends only the scan of B's segments; later segments of A can still
                // replace the result.
                break;
            }
        }
    if (foundS < 0)
        return -1;
    // A closed outline's dense index ends with its way back to the first vertex: no vertex of the list
    // follows a crossing on that last segment.
    const int segment = reportA ? foundS : foundT;
    const std::vector<int32_t> &index = reported.Points.DenseIndex();
    // The result is the first vertex whose dense position lies beyond the crossing segment. For a
    // crossing on segment 4 with vertices at dense positions 0, 3 and 6, the result is vertex 2.
    for (std::size_t v = 0; v < index.size() && int(v) < reported.Points.Count(); ++v)
        if (index[v] > segment)
            return int(v);
    return -1;
}

void AreaOverlaps(TStreetStructure &street, TFindings &out) {
    std::vector<TCandidate> candidates;
    for (int code : {RazdPolTypeCode, RoadWayTypeCode, TrotuarTypeCode, GazonTypeCode, ObochTypeCode,
                     DesignFigureTypeCode})
        for (const auto &itemPtr : street.Lists(code)) {
            TAbstractItem *item = itemPtr.get();
            auto *polygon = dynamic_cast<TPolygonItem *>(item);
            // Only polygons with at least three vertices take part.
            if (polygon && item->Points.Count() > 2)
                candidates.push_back({polygon, BoxOf(item->Points.GetPoints())});
        }
    // The pairs whose boxes touch, from a sweep along x, then in candidate order.
    std::vector<std::size_t> byMinX(candidates.size());
    // The candidates are sorted by MinX, and each box is compared only with later boxes whose MinX
    // does not pass its MaxX, because boxes starting further right cannot touch it.
    for (std::size_t i = 0; i < byMinX.size(); ++i)
        byMinX[i] = i;
    std::sort(byMinX.begin(), byMinX.end(),
              [&](std::size_t x, std::size_t y) { return candidates[x].Box.MinX < candidates[y].Box.MinX; });
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t i = 0; i < byMinX.size(); ++i) {
        const TBox &bi = candidates[byMinX[i]].Box;
        for (std::size_t j = i + 1; j < byMinX.size() && candidates[byMinX[j]].Box.MinX <= bi.MaxX; ++j)
            if (bi.Touches(candidates[byMinX[j]].Box))
                pairs.emplace_back(std::min(byMinX[i], byMinX[j]), std::max(byMinX[i], byMinX[j]));
    }
    std::sort(pairs.begin(), pairs.end());

    for (const auto &[ia, ib] : pairs) {
        if (out.Full())
            return;
        TCandidate &ca = candidates[ia], &cb = candidates[ib];
        // The intersection of the two boxes limits which triangles are passed to AreasOverlapArea.
        const TBox both{std::max(ca.Box.MinX, cb.Box.MinX), std::max(ca.Box.MinY, cb.Box.MinY),
                        std::min(ca.Box.MaxX, cb.Box.MaxX), std::min(ca.Box.MaxY, cb.Box.MaxY)};
        const float overlap = AreasOverlapArea(TrianglesNear(ca.Item->Triangles(), both),
                                               TrianglesNear(cb.Item->Triangles(), both));
        // The negated test also skips a NaN; overlaps of 0.0001 square metres or less are ignored.
        if (!(overlap > 0.0001f))
            continue;
        // The item with the smaller area is reported; when the areas are equal, the second
        // candidate is reported.
        const bool reportA = ca.Item->Area() < cb.Item->Area();
        TPolygonItem &reported = reportA ? *ca.Item : *cb.Item;
        TPolygonItem &other = reportA ? *cb.Item : *ca.Item;
        // A result of -1 leaves the reported item's current point as it was.
        const int v = OverlapVertex(*ca.Item, *cb.Item, reportA);
        if (v >= 0)
            Mark(reported, v);
        // The overlap is written with four decimals, for example 0.25 as 0.2500.
        out.Add(reported, reported.GetDisplayName() + Cp("/") + other.GetDisplayName() + Cp(" ") +
                              Cp1251String(FormatFixed(overlap, 4)) + Cp(" кв.м."));
    }
}

} // namespace

// Each entry gives the check, its button name, its title, the table header and its group label.
const std::array<TPasspCheckInfo, 6> &PasspChecks() {
    static const std::array<TPasspCheckInfo, 6> checks{{
        {TPasspCheck::UnattachedCurbs, "Button1", "Неприсоединенный борт", "Проверка присоединения борта",
         "Ошибки"},
        {TPasspCheck::PointsNearOutline, "Button2", "Неприсоединенные точки близко к контуру",
         "Неприсоединенные точки близко к контуру", "Ошибки"},
        {TPasspCheck::CurbSplit, "Button3", "Разбивка борта", "Борт, требующий разбивки", "Ошибки"},
        {TPasspCheck::AtypicalJoins, "Button7", "Нетипичные присоединения точек",
         "Нетипичные присоединения точек", "Подозрения"},
        {TPasspCheck::DuplicateEdges, "Button4", "Дубликаты линий", "Проверка дубликатов линий", "Ошибки"},
        {TPasspCheck::AreaOverlaps, "Button5", "Нетипичные наложения площадей", "Проверка наложения площадей",
         "Ошибки"},
    }};
    return checks;
}

const TPasspCheckInfo &PasspCheckInfo(TPasspCheck check) {
    for (const TPasspCheckInfo &info : PasspChecks())
        if (info.Check == check)
            return info;
    // A value not found in the table falls back to the first entry.
    return PasspChecks()[0];
}

TReportTable RunPasspCheck(TPasspCheck check, TStreetStructure &street, int limit) {
    // The limit goes unchanged into TFindings, which every check below shares for its rows and
    // listed items.
    TFindings out(limit);
    switch (check) {
    case TPasspCheck::UnattachedCurbs:
        UnattachedCurbs(street, out);
        break;
    case TPasspCheck::PointsNearOutline:
        PointsNearOutline(street, out);
        break;
    case TPasspCheck::CurbSplit:
        CurbSplit(street, out);
        break;
    case TPasspCheck::AtypicalJoins:
        AtypicalJoins(street, out);
        break;
    case TPasspCheck::DuplicateEdges:
        DuplicateEdges(street, out);
        break;
    case TPasspCheck::AreaOverlaps:
        AreaOverlaps(street, out);
        break;
    }
    return out.Table(PasspCheckInfo(check).Header);
}

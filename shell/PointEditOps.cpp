/*
 * Edits to item vertices held in a street's shared point pool: adding, moving, deleting,
 * connecting and disconnecting vertices, reshaping edges, transforming whole items, splitting,
 * joining and building regular polygons. A vertex is a TStreetPointRec that several TPointLists
 * can hold, and its Owners name those lists, so a record moved once moves in every item using it.
 * Most edits build the positions an item would have afterwards and ask KeepsLimits whether,
 * counted as StoredVertexCount reads them back, the item stays within its minimum and maximum.
 * Moves done inside the list go through TMoveGuard, which saves positions, lets the move happen
 * and puts them back when an item falls below its minimum. Each edit answers with a TEditResult:
 * MadeChange, NoChange, or Refuse with a message naming the item.
 */
#include "shell/PointEditOps.h"

#include "engine/Cp1251Qt.h"
#include "model/AbstractItem.h"
#include "model/PointList.h"
#include "model/PointStructure.h"
#include "model/StreetStructure.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <unordered_set>

namespace {

// A list counts as an item's own only when it is that item's Points; any other list in a record's
// Owners is skipped by the limit checks.
bool OwnList(const TPointList *list) {
    const TAbstractItem *owner = list->GetOwner();
    return owner != nullptr && &owner->Points == list;
}

QString TooFewMessage(const TAbstractItem &item) {
    return QStringLiteral("У объекта «%1» осталось бы меньше %2 различных точек.")
        .arg(ItemCaption(item))
        .arg(item.MinPointCount());
}

QString TooManyMessage(const TAbstractItem &item) {
    return QStringLiteral("У объекта «%1» не может быть больше %2 точек.")
        .arg(ItemCaption(item))
        .arg(item.MaxPointCount());
}

// Every occurrence of rec is left out, so a list holding the record twice is tested as losing
// both.
TXYZArray PositionsWithout(const TPointList &list, const TStreetPointRec *rec) {
    TXYZArray out;
    for (const TStreetPointRec *r : list.Refs())
        if (r != rec)
            out.push_back(r->Position());
    return out;
}

// Both ends are included; to below from gives an empty array.
TXYZArray PositionsOf(const TPointList &list, int from, int to) {
    TXYZArray out;
    for (int i = from; i <= to; ++i)
        out.push_back(list.GetPoint(i));
    return out;
}

// The distinct point lists using the record.
std::vector<TPointList *> UsersOf(const TStreetPointRec *rec) {
    // Owners may name one list more than once; the first occurrence fixes the order.
    std::vector<TPointList *> lists;
    for (TPointList *l : rec->Owners)
        if (std::find(lists.begin(), lists.end(), l) == lists.end())
            lists.push_back(l);
    return lists;
}

// The record leaves the list, and the pool too when nothing uses it any more (it was made for the edit).
void TakeBackNewPoint(TPointList &list, TStreetPointRec *rec) {
    // Only the first occurrence of the record in the list is removed.
    const int i = list.IndexOfRec(rec);
    if (i >= 0)
        list.Delete(i);
    TPointStructure *pool = list.GetPool();
    // A record still held by another list, or a list with no pool, leaves the pool untouched.
    if (pool == nullptr || !rec->Owners.empty())
        return;
    for (int k = pool->Count() - 1; k >= 0; --k)
        if (pool->Points(k) == rec) {
            pool->Delete(k);
            return;
        }
}

// Would the list accept the record at the index (Insert refuses a position equal to a neighbour's)?
bool InsertAccepted(const TPointList &list, int index, const TXYZ &p, bool closed) {
    // The point would follow vertex index-1, so it must differ from it.
    if (index > 0 && VectorsEqual(list.GetPoint(index - 1), p))
        return false;
    // Inside the list the point would precede the present vertex at index; at the end of a closed
    // list it would instead sit beside vertex 0. Example: a closed list of 3 and p equal to vertex
    // 0 at index 3 is refused.
    if (index < list.Count())
        return !VectorsEqual(list.GetPoint(index), p);
    return !(list.Count() > 0 && closed && VectorsEqual(list.GetPoint(0), p));
}

// Would the list accept the position in place of its vertex i (deleted first, then inserted there)?
bool ReplaceAccepted(const TPointList &list, int i, const TXYZ &p, bool closed) {
    // Vertex i itself is not compared, since it goes; its neighbours are i-1 and i+1, or vertex 0
    // for the last vertex of a closed list with more than one.
    const int n = list.Count();
    if (i > 0 && VectorsEqual(list.GetPoint(i - 1), p))
        return false;
    if (i + 1 < n)
        return !VectorsEqual(list.GetPoint(i + 1), p);
    return !(n > 1 && closed && VectorsEqual(list.GetPoint(0), p));
}

// Replaces vertex i of the list by the record: where the list would refuse it beside its new neighbours,
// the vertex only goes.
void ReplaceVertex(TPointList &list, int i, TStreetPointRec *rec, bool closed) {
    // After the delete the former vertex i+1 sits at i, so InsertAccepted at i compares against
    // the right neighbours.
    list.Delete(i);
    if (InsertAccepted(list, i, rec->Position(), closed))
        list.Insert(i, rec);
}

// Where a point on the shared edge goes in a neighbour's list: between the edge's two vertices, or first
// when the edge is the neighbour's closing one.
int NeighbourInsertIndex(const TPointList::TEdgeNeighbour &nb) {
    // Example: an edge between vertices 3 and 4 gives 4; the closing edge between 0 and 5 of a
    // six-vertex list gives 0, before the first vertex.
    const int lo = std::min(nb.A, nb.B), hi = std::max(nb.A, nb.B);
    return hi - lo == 1 ? lo + 1 : lo;
}

void StepBack(TPointList &list, int from) {
    // The vertex before the removed one becomes current, never below 0. Example: from 3 with two
    // vertices left gives clamp(2, 0, 1) = 1; an empty list gives -1.
    list.CurrentIndex = list.Count() == 0 ? -1 : std::clamp(from - 1, 0, list.Count() - 1);
}

// KeepsLimits, measured from the given positions of the item rather than its present ones.
bool KeepsLimitsFrom(const TAbstractItem &item, std::span<const TXYZ> before, std::span<const TXYZ> after) {
    // Each side passes either by meeting the limit or by not getting worse than before, so an item
    // already outside its limits may still be edited while it loses nothing. Example: minimum 3,
    // two vertices stored before and two after passes.
    const bool closed = item.IsClosed();
    const int keptBefore = StoredVertexCount(before, closed), keptAfter = StoredVertexCount(after, closed);
    const bool minimum = keptAfter >= item.MinPointCount() || keptAfter >= keptBefore;
    const bool maximum = after.size() <= std::size_t(item.MaxPointCount()) || after.size() <= before.size();
    return minimum && maximum;
}

// Splits a closed item: it keeps 0..lo and hi..end, a copy lo..hi. Checked before anything changes, from
// the item's positions before the edit (a cut's crossing points are in it already and may have cost it
// vertices on reading themselves).
TAbstractItem *SplitClosedAt(TAbstractItem &item, int lo, int hi, std::span<const TXYZ> before) {
    TPointList &list = item.Points;
    // lo and hi must be vertices with at least one edge between them.
    if (lo < 0 || hi >= list.Count() || hi - lo < 1)
        return nullptr;
    // lo and hi appear in both pieces. Example: six vertices, lo 1 and hi 4: the item keeps 0, 1,
    // 4, 5 and the copy gets 1, 2, 3, 4.
    TXYZArray keep = PositionsOf(list, 0, lo);
    const TXYZArray tail = PositionsOf(list, hi, list.Count() - 1);
    keep.insert(keep.end(), tail.begin(), tail.end());
    if (!KeepsLimitsFrom(item, before, keep) || !KeepsLimitsFrom(item, before, PositionsOf(list, lo, hi)))
        return nullptr;
    TAbstractItem *copy = CopyWithoutPoints(item);
    // The copy takes the same records, so the pieces share their two cut vertices.
    for (int i = lo; i <= hi; ++i)
        copy->Points.Insert(copy->Points.Count(), list.PointRec(i));
    // Deleting backwards keeps the remaining indices valid; lo and hi end up adjacent, joined by
    // the new edge.
    for (int i = hi - 1; i > lo; --i)
        list.Delete(i);
    list.CurrentIndex = lo;
    copy->Points.CurrentIndex = 0;
    return copy;
}

// Splits an open item at vertex k, checked as SplitClosedAt.
TAbstractItem *SplitOpenAt(TAbstractItem &item, int k, std::span<const TXYZ> before, QString *why) {
    TPointList &list = item.Points;
    const int n = list.Count();
    // k must be an inner vertex, 1..n-2, so each piece keeps at least two. Example: n 5 and k 2
    // give a head 0..2 and a tail 2..4.
    if (item.IsClosed() || k < 1 || k > n - 2)
        return nullptr;
    const TXYZArray head = PositionsOf(list, 0, k), tail = PositionsOf(list, k, n - 1);
    if (!KeepsLimitsFrom(item, before, head) || !KeepsLimitsFrom(item, before, tail)) {
        if (why != nullptr)
            *why = TooFewMessage(item);
        return nullptr;
    }
    TAbstractItem *copy = CopyWithoutPoints(item);
    // A copy needs the item's street; with none the split does nothing.
    if (copy == nullptr)
        return nullptr;
    for (int i = k; i < n; ++i)
        copy->Points.Insert(copy->Points.Count(), list.PointRec(i));
    // Vertex k stays last in the item and becomes first in the copy, so the two pieces share it.
    for (int i = n - 1; i > k; --i)
        list.Delete(i);
    list.CurrentIndex = k;
    copy->Points.CurrentIndex = 0;
    return copy;
}

} // namespace

// ---- Vertex limits

int SharingListCount(const TStreetPointRec &rec) {
    // Every distinct list is counted, whether or not it is its owner's own.
    return static_cast<int>(UsersOf(&rec).size());
}

// The count of vertices a reader keeps from the positions, as ReadBackIndices picks them.
int StoredVertexCount(std::span<const TXYZ> positions, bool closed) {
    return static_cast<int>(ReadBackIndices(positions, closed).size());
}

bool KeepsLimits(const TAbstractItem &item, std::span<const TXYZ> positions) {
    // The present positions are the before side of the comparison.
    return KeepsLimitsFrom(item, item.Points.GetPoints(), positions);
}

QString ItemCaption(const TAbstractItem &item) {
    return ToQString(item.GetDisplayName());
}

// keptBefore_ records whether each item met its minimum before the move, so Check refuses only a
// move that takes an item from meeting its minimum to below it; each owning item is recorded once.
void TMoveGuard::AddUsers(TStreetPointRec *rec) {
    for (TPointList *l : rec->Owners) {
        if (!OwnList(l))
            continue;
        const TAbstractItem *owner = l->GetOwner();
        if (std::find(users_.begin(), users_.end(), owner) != users_.end())
            continue;
        users_.push_back(owner);
        keptBefore_.push_back(StoredVertexCount(l->GetPoints(), owner->IsClosed()) >= owner->MinPointCount());
    }
}

void TMoveGuard::AddRecord(TStreetPointRec *rec) {
    // Null and repeated records are ignored, so the position restored is the first one saved.
    if (rec == nullptr ||
        std::any_of(entries_.begin(), entries_.end(), [rec](const TEntry &e) { return e.Rec == rec; }))
        return;
    entries_.push_back({rec, rec->Position()});
    AddUsers(rec);
}

void TMoveGuard::AddList(const TPointList &list) {
    for (TStreetPointRec *rec : list.Refs())
        AddRecord(rec);
}

bool TMoveGuard::Check() {
    bool ok = true;
    // The scan stops at the first item that falls below its minimum.
    for (std::size_t i = 0; i < users_.size() && ok; ++i) {
        const TAbstractItem *u = users_[i];
        ok = !keptBefore_[i] || StoredVertexCount(u->Points.GetPoints(), u->IsClosed()) >= u->MinPointCount();
    }
    if (ok)
        return true;
    // On failure every saved record goes back, not only those of the failing item.
    for (const TEntry &e : entries_) {
        // Through a list that uses the record, so that every list sharing it hears of the move back.
        if (!e.Rec->Owners.empty()) {
            TPointList *l = e.Rec->Owners[0];
            l->SetPoint(l->IndexOfRec(e.Rec), e.Position);
        } else {
            // A record no list uses is set directly.
            e.Rec->SetPosition(e.Position);
        }
    }
    return false;
}

// ---- Moves decided as a whole

namespace {

QString NotFiniteMessage(const TAbstractItem &item) {
    return QStringLiteral("Координаты объекта «%1» вышли бы за допустимые пределы.").arg(ItemCaption(item));
}

bool FinitePosition(const TXYZ &p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// A reader keeps every one of these vertices: consecutive ones lie well over the millimetre apart at which
// it drops one, and no vertex of a closed outline lies on its first. (False only means: count them.)
bool ClearlyAllKept(std::span<const TXYZ> positions, bool closed) {
    // The threshold is a squared distance, compared against squared planar distances so no square
    // root is needed; z plays no part.
    constexpr double Clear = 0.002 * 0.002;
    for (std::size_t i = 1; i < positions.size(); ++i) {
        const double dx = double(positions[i].x) - positions[i - 1].x;
        const double dy = double(positions[i].y) - positions[i - 1].y;
        // The negated comparison also answers false for NaN distances.
        if (!(dx * dx + dy * dy >= Clear))
            return false;
        // Exact equality of x and y with the first vertex, as a closing vertex would have.
        if (closed && positions[i].x == positions[0].x && positions[i].y == positions[0].y)
            return false;
    }
    return true;
}

} // namespace

// Each item once, in the order its first record names it; lists that are not their owner's Points
// are skipped.
std::vector<TAbstractItem *> ItemsUsing(std::span<TStreetPointRec *const> records) {
    std::vector<TAbstractItem *> items;
    std::unordered_set<const TAbstractItem *> seen;
    for (const TStreetPointRec *rec : records)
        for (const TPointList *l : rec->Owners)
            if (OwnList(l) && seen.insert(l->GetOwner()).second)
                items.push_back(l->GetOwner());
    return items;
}

// Non-finite coordinates are checked first; the full KeepsLimits comparison runs only when the
// quick ClearlyAllKept test cannot vouch for every vertex.
TItemMoveFault ItemMoveFault(const TAbstractItem &item, std::span<const TXYZ> after) {
    for (const TXYZ &p : after)
        if (!FinitePosition(p))
            return TItemMoveFault::NotFinite;
    // The same vertices all kept keep whatever the item kept before.
    if (!ClearlyAllKept(after, item.IsClosed()) && !KeepsLimits(item, after))
        return TItemMoveFault::TooFew;
    return TItemMoveFault::None;
}

// None gives MadeChange, which here only means the move may go ahead.
TEditResult ItemMoveResult(const TAbstractItem &item, TItemMoveFault fault) {
    switch (fault) {
    case TItemMoveFault::NotFinite:
        return TEditResult::Refuse(NotFiniteMessage(item));
    case TItemMoveFault::TooFew:
        return TEditResult::Refuse(TooFewMessage(item));
    case TItemMoveFault::None:
        break;
    }
    return TEditResult::MadeChange();
}

TEditResult CheckItemMove(const TAbstractItem &item, std::span<const TXYZ> after) {
    return ItemMoveResult(item, ItemMoveFault(item, after));
}

// planned fills p and answers whether it moves the record; items none of whose records are planned
// are skipped, and the first refused item ends the check.
TEditResult CheckPlannedMove(std::span<TAbstractItem *const> items, const TPlannedPosition &planned) {
    TXYZArray after;
    for (TAbstractItem *item : items) {
        after.clear();
        bool moves = false;
        for (const TStreetPointRec *rec : item->Points.Refs()) {
            TXYZ p = rec->Position();
            // planned is called before the or, so it runs for every record even once moves is
            // already true.
            moves = planned(*rec, p) || moves;
            after.push_back(p);
        }
        if (!moves)
            continue;
        const TEditResult check = CheckItemMove(*item, after);
        if (check.Kind == TEditResult::Refused)
            return check;
    }
    return TEditResult::MadeChange();
}

TEditResult MoveRecords(std::span<TStreetPointRec *const> records, std::span<const TXYZ> positions) {
    // In the order given, so that the pool sees the moves in the same order on every run.
    std::vector<TStreetPointRec *> order;
    // A repeated record keeps its first place in the order but takes its last position. Example:
    // records a, b, a with positions p, q, r give the order a, b with a going to r.
    std::unordered_map<const TStreetPointRec *, TXYZ> planned;
    planned.reserve(records.size());
    // Records or positions beyond the shorter of the two spans are ignored.
    for (std::size_t i = 0; i < records.size() && i < positions.size(); ++i) {
        const auto [it, added] = planned.insert_or_assign(records[i], positions[i]);
        if (added)
            order.push_back(records[i]);
    }
    const TEditResult check =
        CheckPlannedMove(ItemsUsing(order), [&planned](const TStreetPointRec &rec, TXYZ &p) {
            const auto it = planned.find(&rec);
            if (it == planned.end())
                return false;
            p = it->second;
            return true;
        });
    if (check.Kind == TEditResult::Refused)
        return check;
    // Vertices no item uses have no name to give.
    for (const TStreetPointRec *rec : order)
        if (!FinitePosition(planned[rec]))
            return TEditResult::Refuse(QStringLiteral("Координаты точки вышли бы за допустимые пределы."));
    // Every changed list is collected once and marked only after all records have moved; a record
    // already at its target is skipped.
    std::vector<TPointList *> lists;
    std::unordered_set<const TPointList *> seen;
    bool moved = false;
    for (TStreetPointRec *rec : order) {
        const TXYZ p = planned[rec];
        if (VectorsEqual(rec->Position(), p))
            continue;
        rec->SetPosition(p);
        moved = true;
        for (TPointList *l : rec->Owners)
            if (seen.insert(l).second)
                lists.push_back(l);
    }
    for (TPointList *l : lists)
        l->SetChanged(true);
    // NoChange when every record already lay at its target.
    return moved ? TEditResult::MadeChange() : TEditResult::NoChange();
}

// ---- Single vertices

TEditResult AddPoint(TAbstractItem &item, const TXYZ &position, bool intoNeighbours) {
    TPointList &list = item.Points;
    // A full item takes no point.
    if (list.Count() >= item.MaxPointCount())
        return TEditResult::NoChange();
    if (list.Count() == 0)
        list.CurrentIndex = -1;
    // -1 means the new point goes first.
    list.CurrentIndex = std::clamp(list.CurrentIndex, -1, list.Count() - 1);
    std::vector<TPointList::TEdgeNeighbour> neighbours;
    if (intoNeighbours)
        neighbours = list.GetEdgeNeighbours(list.CurrentIndex);
    for (const TPointList::TEdgeNeighbour &nb : neighbours) {
        const TAbstractItem *other = nb.List->GetOwner();
        if (other == nullptr)
            continue;
        // One neighbour at its maximum refuses the whole addition.
        if (nb.List->Count() >= other->MaxPointCount())
            return TEditResult::Refuse(TooManyMessage(*other));
        // The neighbour may hold the edge with fewer vertices to spare than this item: a short edge that
        // costs this item one vertex on reading can cost a triangle beside it its existence.
        if (OwnList(nb.List)) {
            TXYZArray theirs = nb.List->GetPoints();
            theirs.insert(theirs.begin() + NeighbourInsertIndex(nb), position);
            if (!KeepsLimits(*other, theirs))
                return TEditResult::Refuse(TooFewMessage(*other));
        }
    }
    // The point goes after the current vertex. Example: current vertex 2 puts it at 3.
    const int at = list.CurrentIndex + 1;
    // Two neighbours a hair apart with the new point between them would all collapse into one on reading.
    TXYZArray after = list.GetPoints();
    after.insert(after.begin() + at, position);
    if (!KeepsLimits(item, after))
        return TEditResult::Refuse(TooFewMessage(item));
    // A null record means the list took nothing, so the neighbours are left alone.
    TStreetPointRec *rec = list.InsertNewPoint(at, position);
    if (rec == nullptr)
        return TEditResult::NoChange();
    for (const TPointList::TEdgeNeighbour &nb : neighbours)
        nb.List->Insert(NeighbourInsertIndex(nb), rec);
    list.CurrentIndex = std::min(at, item.MaxPointCount() - 1);
    return TEditResult::MadeChange();
}

TEditResult MoveCurrentPoint(TAbstractItem &item, const TXYZ &position) {
    TPointList &list = item.Points;
    if (!list.IsValidIndex(list.CurrentIndex))
        return TEditResult::NoChange();
    // The guard saves the vertex and the items using it before SetPoint moves it in every list.
    TMoveGuard guard;
    guard.AddRecord(list.PointRec(list.CurrentIndex));
    list.SetPoint(list.CurrentIndex, position);
    // A refused move is restored and reported as NoChange, without a message.
    return guard.Check() ? TEditResult::MadeChange() : TEditResult::NoChange();
}

TEditResult SetCurrentCoordinate(TAbstractItem &item, int axis, float value) {
    TPointList &list = item.Points;
    if (!list.IsValidIndex(list.CurrentIndex) || axis < 0 || axis > 2 || !std::isfinite(value))
        return TEditResult::NoChange();
    TXYZ p = list.GetPoint(list.CurrentIndex);
    (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = value;
    TMoveGuard guard;
    guard.AddRecord(list.PointRec(list.CurrentIndex));
    list.SetPoint(list.CurrentIndex, p);
    return guard.Check() ? TEditResult::MadeChange() : TEditResult::Refuse(TooFewMessage(item));
}

TEditResult DeleteCurrentPoint(TAbstractItem &item) {
    TPointList &list = item.Points;
    const int i = list.CurrentIndex;
    // A list at or below its minimum loses no vertex; the read-back check then catches a deletion
    // that would merge neighbours.
    if (!list.IsValidIndex(i) || list.Count() <= item.MinPointCount())
        return TEditResult::NoChange();
    TXYZArray rest = list.GetPoints();
    rest.erase(rest.begin() + i);
    if (!KeepsLimits(item, rest))
        return TEditResult::Refuse(TooFewMessage(item));
    list.Delete(i);
    StepBack(list, i);
    return TEditResult::MadeChange();
}

TEditResult DeleteCurrentPointEverywhere(TAbstractItem &item,
                                         const std::function<bool(int degenerateCount)> &confirmDelete) {
    TPointList &list = item.Points;
    const int i = list.CurrentIndex;
    if (!list.IsValidIndex(i))
        return TEditResult::NoChange();
    TStreetPointRec *rec = list.PointRec(i);
    std::vector<TPointList *> keep;
    std::vector<TAbstractItem *> degenerate;
    // Each own list either survives without the vertex or its whole item is to be deleted.
    for (TPointList *l : UsersOf(rec)) {
        if (!OwnList(l))
            continue;
        TAbstractItem *owner = l->GetOwner();
        if (KeepsLimits(*owner, PositionsWithout(*l, rec)))
            keep.push_back(l);
        else
            degenerate.push_back(owner);
    }
    // With items to delete, confirmDelete must exist and agree; it is told how many items would
    // go.
    if (!degenerate.empty() && !(confirmDelete && confirmDelete(static_cast<int>(degenerate.size()))))
        return TEditResult::NoChange();
    // Every occurrence goes, backwards so indices stay valid; lists that are not their owner's own
    // are left as they are.
    for (TPointList *l : keep) {
        for (int k = l->Count() - 1; k >= 0; --k)
            if (l->PointRec(k) == rec)
                l->Delete(k);
    }
    // When the item itself is deleted its current index is not touched.
    const bool itemGoes = std::find(degenerate.begin(), degenerate.end(), &item) != degenerate.end();
    if (!itemGoes)
        StepBack(list, i);
    if (!degenerate.empty())
        item.Street()->DeleteItems(degenerate);
    return TEditResult::MadeChange();
}

TEditResult ConnectCurrentPoint(TAbstractItem &item, TStreetPointRec *target, TConnectKind kind) {
    TPointList &list = item.Points;
    const int i = list.CurrentIndex;
    // A target already in the list connects nothing.
    if (target == nullptr || !list.IsValidIndex(i) || list.IndexOfRec(target) >= 0)
        return TEditResult::NoChange();
    TStreetPointRec *const cur = list.PointRec(i);
    const TXYZ to = target->Position();
    // A full list turns an insertion into a replacement.
    if (kind == TConnectKind::Insert && list.Count() >= item.MaxPointCount())
        kind = TConnectKind::Replace;

    if (kind == TConnectKind::Insert) {
        // A position equal to a neighbour's is declined without a message.
        if (!InsertAccepted(list, i + 1, to, item.IsClosed()))
            return TEditResult::NoChange();
        // A record within a millimetre of both ends of the current edge takes them with it on reading.
        TXYZArray after = list.GetPoints();
        after.insert(after.begin() + i + 1, to);
        if (!KeepsLimits(item, after))
            return TEditResult::Refuse(TooFewMessage(item));
        list.Insert(i + 1, target);
        list.CurrentIndex = i + 1;
        return TEditResult::MadeChange();
    }

    if (kind == TConnectKind::Replace) {
        TXYZArray after = list.GetPoints();
        // Only the current vertex takes the target's position; the others stay.
        after[static_cast<std::size_t>(i)] = to;
        if (!KeepsLimits(item, after))
            return TEditResult::Refuse(TooFewMessage(item));
        // A record the list would refuse beside the neighbours would only delete the vertex.
        if (!ReplaceAccepted(list, i, to, item.IsClosed()))
            return TEditResult::NoChange();
        // The current record stays in any other list that holds it.
        list.Delete(i);
        list.Insert(i, target);
        list.CurrentIndex = i;
        return TEditResult::MadeChange();
    }

    // Relink: every list using the current vertex takes the target instead; a list that already holds the
    // target only loses the current vertex.
    const std::vector<TPointList *> users = UsersOf(cur);
    // Every own list is checked first, so a refusal leaves all lists unchanged.
    for (TPointList *l : users) {
        if (!OwnList(l))
            continue;
        TXYZArray after;
        const bool holds = l->IndexOfRec(target) >= 0;
        for (const TStreetPointRec *r : l->Refs())
            if (r != cur)
                after.push_back(r->Position());
            else if (!holds)
                after.push_back(to);
        if (!KeepsLimits(*l->GetOwner(), after))
            return TEditResult::Refuse(TooFewMessage(*l->GetOwner()));
    }
    // Every user list is changed, own or not. Example: a list cur, x, cur not holding the target
    // becomes x, target: the later occurrence is replaced first, then the earlier one is only
    // deleted.
    for (TPointList *l : users) {
        const bool holds = l->IndexOfRec(target) >= 0;
        const bool closed = l->GetOwner() != nullptr && l->GetOwner()->IsClosed();
        for (int k = l->Count() - 1; k >= 0; --k) {
            if (l->PointRec(k) != cur)
                continue;
            if (holds || l->IndexOfRec(target) >= 0)
                l->Delete(k);
            else
                ReplaceVertex(*l, k, target, closed);
        }
    }
    const int at = list.IndexOfRec(target);
    // Where the target did not enter the item's list, the vertex before the old one becomes
    // current.
    list.CurrentIndex = at >= 0 ? at : std::clamp(i - 1, -1, list.Count() - 1);
    return TEditResult::MadeChange();
}

TEditResult DisconnectCurrentPoint(TAbstractItem &item) {
    TPointList &list = item.Points;
    const int i = list.CurrentIndex;
    if (!list.IsValidIndex(i))
        return TEditResult::NoChange();
    TStreetPointRec *cur = list.PointRec(i);
    // A vertex used by this list alone has nothing to be separated from.
    if (UsersOf(cur).size() <= 1)
        return TEditResult::NoChange();
    const TXYZ p = cur->Position();
    // The same position is tested against the vertex's own neighbours.
    if (!ReplaceAccepted(list, i, p, item.IsClosed())) {
        // A neighbour lies on the very same place: the vertex could not come back as a point of its own.
        return TEditResult::Refuse(
            QStringLiteral("Точка совпадает с соседней точкой объекта «%1»; отделить её "
                           "нельзя.")
                .arg(ItemCaption(item)));
    }
    list.Delete(i);
    // A new record at the same place takes the vertex's position in this list; the old record
    // stays in the other lists.
    list.InsertNewPoint(i, p);
    list.CurrentIndex = i;
    return TEditResult::MadeChange();
}

// ---- Edges

int CurrentEdgeEnd(const TAbstractItem &item) {
    // The end of the edge leaving the current vertex. Example: closed, four vertices, current 3
    // gives 0; open it gives -1.
    const TPointList &list = item.Points;
    const int i = list.CurrentIndex, n = list.Count();
    if (!list.IsValidIndex(i) || n < 2)
        return -1;
    if (i + 1 < n)
        return i + 1;
    return item.IsClosed() ? 0 : -1;
}

TEditResult SetCurrentEdgeLength(TAbstractItem &item, float length) {
    const int j = CurrentEdgeEnd(item);
    if (j < 0 || !std::isfinite(length) || length < 0)
        return TEditResult::NoChange();
    TMoveGuard guard;
    // Only the edge's end vertex j is guarded.
    guard.AddRecord(item.Points.PointRec(j));
    item.Points.SetEdgeLength(item.Points.CurrentIndex, length);
    return guard.Check() ? TEditResult::MadeChange() : TEditResult::Refuse(TooFewMessage(item));
}

TEditResult SetCurrentEdgeAngle(TAbstractItem &item, float angle) {
    const int j = CurrentEdgeEnd(item);
    if (j < 0 || !std::isfinite(angle))
        return TEditResult::NoChange();
    TMoveGuard guard;
    guard.AddRecord(item.Points.PointRec(j));
    item.Points.SetEdgeAngle(item.Points.CurrentIndex, angle);
    return guard.Check() ? TEditResult::MadeChange() : TEditResult::Refuse(TooFewMessage(item));
}

// ---- Whole items

namespace {

// Every vertex of every item is saved before any transform, a record shared by two items once. On
// failure the guard has put the points back; an item still below its minimum is then named,
// otherwise a message about coinciding points is given.
template <class Apply> TEditResult TransformItems(std::span<TAbstractItem *const> items, Apply apply) {
    TMoveGuard guard;
    for (TAbstractItem *item : items)
        if (item != nullptr)
            guard.AddList(item->Points);
    for (TAbstractItem *item : items)
        if (item != nullptr) {
            // Each list is marked changed before its transform, whether or not the transform is
            // later undone.
            item->Points.SetChanged(true);
            apply(item->Points);
        }
    if (guard.Check())
        return TEditResult::MadeChange();
    for (TAbstractItem *item : items)
        if (item != nullptr &&
            StoredVertexCount(item->Points.GetPoints(), item->IsClosed()) < item->MinPointCount())
            return TEditResult::Refuse(TooFewMessage(*item));
    return TEditResult::Refuse(QStringLiteral("Точки объектов совпали бы."));
}

} // namespace

TEditResult MoveItemsRelative(std::span<TAbstractItem *const> items, const TXYZ &origin) {
    return TransformItems(items, [&origin](TPointList &l) { l.MoveRelative(origin); });
}

TEditResult RotateItemsRelative(std::span<TAbstractItem *const> items, const TXYZ &origin, float angle) {
    // A non-finite angle leaves everything as it was.
    if (!std::isfinite(angle))
        return TEditResult::NoChange();
    return TransformItems(items, [&origin, angle](TPointList &l) { l.RotateRelative(origin, angle); });
}

TEditResult ScaleItemsRelative(std::span<TAbstractItem *const> items, const TXYZ &origin, float factor) {
    if (!std::isfinite(factor))
        return TEditResult::NoChange();
    TEditResult r =
        TransformItems(items, [&origin, factor](TPointList &l) { l.ScaleRelative(origin, factor); });
    // Any refusal is reported with the first non-null item's message; with no such item r stays as
    // it is.
    if (r.Kind == TEditResult::Refused) {
        // The guard's own messages name one item; a scale that merges points says so for all of them.
        for (TAbstractItem *item : items)
            if (item != nullptr)
                return TEditResult::Refuse(TooFewMessage(*item));
    }
    return r;
}

TEditResult ArrangeItemAngles(TAbstractItem &item, int n) {
    TMoveGuard guard;
    guard.AddList(item.Points);
    // The guard covers every vertex of the item, since ArrangeAngles(n) can move any of them.
    item.Points.ArrangeAngles(n);
    return guard.Check() ? TEditResult::MadeChange() : TEditResult::Refuse(TooFewMessage(item));
}

// ---- Splitting and joining

TAbstractItem *CopyWithoutPoints(TAbstractItem &item) {
    // The item is cloned into its own street at a zero offset, then the clone's list is emptied
    // and the records made for it that no list uses any more leave the pool. No street gives a
    // null copy.
    TStreetStructure *street = item.Street();
    if (street == nullptr)
        return nullptr;
    const TXYZ origin{0, 0, 0};
    TAbstractItem *copy = item.CloneTo(*street, origin, origin);
    // The references are taken before Clear, since Clear empties the list.
    const std::vector<TStreetPointRec *> made = copy->Points.Refs();
    copy->Points.Clear();
    // The copy's own new vertices are not wanted: the pieces share the item's.
    TPointStructure &pool = street->Pool();
    for (TStreetPointRec *rec : made) {
        if (!rec->Owners.empty())
            continue;
        for (int k = pool.Count() - 1; k >= 0; --k)
            if (pool.Points(k) == rec) {
                pool.Delete(k);
                break;
            }
    }
    copy->Points.CurrentIndex = -1;
    return copy;
}

TAbstractItem *SplitOpenItem(TAbstractItem &item, int k, QString *why) {
    // Limits are measured from the item's present positions.
    return SplitOpenAt(item, k, item.Points.GetPoints(), why);
}

namespace {

// A new pool point at the crossing after vertex v, or the vertex already lying there.
TStreetPointRec *PointAtCrossing(TPointList &list, int v, const TXYZ &p, bool closed, bool &made) {
    made = false;
    const int n = list.Count();
    // A crossing on vertex v or on the next one (vertex 0 after the last of a closed list) reuses
    // it; otherwise a new record goes after v, and made tells the caller to take it back on
    // failure.
    if (VectorsEqual(list.GetPoint(v), p))
        return list.PointRec(v);
    const int next = v + 1 < n ? v + 1 : (closed ? 0 : -1);
    if (next >= 0 && VectorsEqual(list.GetPoint(next), p))
        return list.PointRec(next);
    TStreetPointRec *rec = list.InsertNewPoint(v + 1, p);
    made = rec != nullptr;
    return rec;
}

} // namespace

TAbstractItem *CutItem(TAbstractItem &item, const TXYZ &p1, const TXYZ &p2) {
    TPointList &list = item.Points;
    // Items with control points, or with fewer than two vertices, are not cut.
    if (item.HasControlPoints() || list.Count() < 2)
        return nullptr;
    const bool closed = item.IsClosed();
    // Saved before crossing points are inserted, so the limits compare against the item as it was.
    const TXYZArray before = list.GetPoints();
    float t1 = 0, t2 = 0, s = 0;
    // An open item needs one crossing, a closed one a second from IntersectWithSegment.
    if (!list.IntersectSegment(p1, p2, t1, s))
        return nullptr;
    if (closed && !list.IntersectWithSegment(p1, p2, t2, s, t1))
        return nullptr;
    const TXYZ at1 = list.PointAtParam(t1);
    const int v1 = list.VertexIndexAtParam(t1);
    TStreetPointRec *r1 = nullptr, *r2 = nullptr;
    bool made1 = false, made2 = false;
    if (closed) {
        const TXYZ at2 = list.PointAtParam(t2);
        const int v2 = list.VertexIndexAtParam(t2);
        r2 = PointAtCrossing(list, v2, at2, closed, made2);
        // t1 < t2, so the second crossing lies at or after the first one's stretch and leaves v1 in place.
        r1 = PointAtCrossing(list, v1, at1, closed, made1);
    } else {
        r1 = PointAtCrossing(list, v1, at1, closed, made1);
    }
    TAbstractItem *copy = nullptr;
    if (r1 != nullptr && (!closed || r2 != nullptr)) {
        if (closed) {
            // Indices are looked up again, since inserting crossing points moved them.
            const int a = list.IndexOfRec(r1), b = list.IndexOfRec(r2);
            if (a >= 0 && b >= 0 && a != b)
                copy = SplitClosedAt(item, std::min(a, b), std::max(a, b), before);
        } else {
            copy = SplitOpenAt(item, list.IndexOfRec(r1), before, nullptr);
        }
    }
    // On failure the new crossing points leave the list and the pool, so the item is as it was.
    if (copy == nullptr) {
        if (made1)
            TakeBackNewPoint(list, r1);
        if (made2)
            TakeBackNewPoint(list, r2);
    }
    return copy;
}

TAbstractItem *SplitAlongChord(TAbstractItem &item, int a, int b) {
    // The chord must join two distinct vertices of a closed item.
    if (!item.IsClosed() || !item.Points.IsValidIndex(a) || !item.Points.IsValidIndex(b) || a == b)
        return nullptr;
    return SplitClosedAt(item, std::min(a, b), std::max(a, b), item.Points.GetPoints());
}

// Repeats passes until none joins anything: a pass looks for an item whose first or last vertex is
// held by another item of the list that it can link with, joins them and starts over. Returns the
// number of joins.
int LinkManyItems(std::vector<TAbstractItem *> &items) {
    int joins = 0;
    for (bool linked = true; linked;) {
        linked = false;
        for (std::size_t i = 0; i < items.size() && !linked; ++i) {
            TAbstractItem *item = items[i];
            const int n = item->Points.Count();
            // Empty items have no ends to join.
            if (n == 0)
                continue;
            for (int end : {0, n - 1}) {
                TAbstractItem *other = nullptr;
                for (TPointList *l : UsersOf(item->Points.PointRec(end))) {
                    TAbstractItem *o = l->GetOwner();
                    if (o != nullptr && o != item && OwnList(l) &&
                        std::find(items.begin(), items.end(), o) != items.end() && item->CanLinkWith(o)) {
                        other = o;
                        break;
                    }
                }
                if (other == nullptr)
                    continue;
                // The join frees the other item: it leaves the list first.
                std::erase(items, other);
                // The other item is joined into this one, which stays in the list.
                item->LinkWith(other);
                ++joins;
                // The list has changed, so the scan starts again from its beginning.
                linked = true;
                break;
            }
        }
    }
    return joins;
}

// ---- Regular polygons

TXYZArray RegularPolygonPoints(const TXYZ &centre, int n, double radius) {
    TXYZArray out;
    // No vertices gives an empty array.
    if (n <= 0)
        return out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The angle falls by 2π/n each step, starting at centre.x + radius. Example: n 4, radius 1
        // at the origin gives (1,0), (0,-1), (-1,0), (0,1). Every vertex keeps the centre's z.
        const double a = -2 * std::numbers::pi * i / n;
        out.push_back(
            {float(centre.x + radius * std::cos(a)), float(centre.y + radius * std::sin(a)), centre.z});
    }
    return out;
}

std::vector<TAbstractItem *> MakeRegularPolygon(TAbstractItem &source, const TRegularPolygonParams &params,
                                                QString *why) {
    std::vector<TAbstractItem *> made;
    TPointList &list = source.Points;
    TStreetStructure *street = source.Street();
    // Needs a street, a current vertex for the centre, at least two vertices and a finite radius.
    if (street == nullptr || !list.IsValidIndex(list.CurrentIndex) || params.Vertices < 2 ||
        !std::isfinite(params.Radius))
        return made;
    const int n = params.Vertices;
    const TXYZArray pts = RegularPolygonPoints(list.GetPoint(list.CurrentIndex), n, params.Radius);
    std::vector<TXYZArray> parts;
    if (!params.CloseContour) {
        parts.push_back(pts);
    } else {
        // The outline is cut in two halves sharing their ends. Example: n 5 gives half 2, parts 0,
        // 1, 2 and 2, 3, 4, 0; n 2 gives 0, 1 and 1, 0.
        const int half = n / 2;
        parts.emplace_back(pts.begin(), pts.begin() + half + 1);
        TXYZArray second{pts[static_cast<std::size_t>(half)]};
        second.insert(second.end(), pts.begin() + half + 1, pts.end());
        second.push_back(pts.front());
        parts.push_back(second);
    }
    for (const TXYZArray &part : parts) {
        const int count = static_cast<int>(part.size());
        // Every part is checked against the source's limits before any copy is made, so a refusal
        // makes nothing.
        if (StoredVertexCount(part, source.IsClosed()) < source.MinPointCount() ||
            count > source.MaxPointCount()) {
            if (why != nullptr)
                *why =
                    QStringLiteral("Из объекта «%1» такой многоугольник не построить: вершин %2, радиус %3.")
                        .arg(ItemCaption(source))
                        .arg(n)
                        .arg(params.Radius);
            return made;
        }
    }
    for (std::size_t p = 0; p < parts.size(); ++p) {
        TAbstractItem *copy = CopyWithoutPoints(source);
        TPointList &l = copy->Points;
        const TXYZArray &part = parts[p];
        for (std::size_t k = 0; k < part.size(); ++k) {
            // The second half starts and ends on the first half's end records.
            if (p == 1 && k == 0)
                l.Insert(0, made[0]->Points.PointRec(made[0]->Points.Count() - 1));
            else if (p == 1 && k + 1 == part.size())
                l.Insert(l.Count(), made[0]->Points.PointRec(0));
            else
                l.InsertNewPoint(l.Count(), part[k]);
        }
        if (params.SplineContour)
            l.SetSpline(true);
        l.CurrentIndex = 0;
        made.push_back(copy);
    }
    // Each new item is added to the street's selection.
    for (TAbstractItem *copy : made)
        street->Selection().AddItem(copy);
    // A source of one vertex only marked the centre; any other stays.
    if (list.Count() <= 1) {
        TAbstractItem *const gone[] = {&source};
        street->DeleteItems(gone);
    }
    return made;
}

// ---- Stereo measurement

bool ClosestPointsOfLines(const TXYZ &p1, const TXYZ &p2, const TXYZ &q1, const TXYZ &q2, TXYZ &onP,
                          TXYZ &onQ) {
    // Closest points of two infinite lines, in doubles: s and t are the parameters along p1-p2 and
    // q1-q2. Example: p (0,0,0)-(1,0,0) and q (0,1,1)-(0,2,1) give a 1, e 1, b 0, c 0, f -1, so s
    // 0 and t -1: onP (0,0,0), onQ (0,0,1).
    const double d1[3] = {double(p2.x) - p1.x, double(p2.y) - p1.y, double(p2.z) - p1.z};
    const double d2[3] = {double(q2.x) - q1.x, double(q2.y) - q1.y, double(q2.z) - q1.z};
    const double r[3] = {double(p1.x) - q1.x, double(p1.y) - q1.y, double(p1.z) - q1.z};
    auto dot = [](const double *u, const double *v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
    const double a = dot(d1, d1), e = dot(d2, d2), b = dot(d1, d2), c = dot(d1, r), f = dot(d2, r);
    // denom equals a·e·sin² of the angle between the lines, so the test below asks for sin² above
    // 1e-12.
    const double denom = a * e - b * b;
    // Parallel (or nearly so) lines have no single pair of closest points.
    if (!(a > 0) || !(e > 0) || !(denom > 1e-12 * a * e) || !std::isfinite(denom))
        return false;
    const double s = (b * f - c * e) / denom, t = (a * f - b * c) / denom;
    onP = {float(p1.x + s * d1[0]), float(p1.y + s * d1[1]), float(p1.z + s * d1[2])};
    onQ = {float(q1.x + t * d2[0]), float(q1.y + t * d2[1]), float(q1.z + t * d2[2])};
    return true;
}

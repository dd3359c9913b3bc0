/*
 * A hash grid over point records keyed by the x,y cell they fall in. Each cell keeps its records
 * and the bounding box of every coordinate inserted into it, and each record keeps its cell key
 * and its slot in that cell, so removal is a constant-time swap. A record that moves must go
 * through Update. CellsNear returns the cells whose box lies within a radius, and AllCells returns
 * every cell with its distance bound.
 */
#include "model/PointGrid.h"

#include "engine/NumText.h"
#include "model/PointStructure.h"

#include <cmath>

namespace {

// Saturating, so that huge and infinite coordinates still get a cell, and monotone, so that a range of
// coordinates maps onto a range of cells.
int32_t CellIndex(double v) {
    // floor sends negative coordinates to the cell below: v = -0.5 × CellSize gives -1, not 0.
    return FloatToInt<int32_t>(std::floor(v / TPointGrid::CellSize));
}

// The casts through uint32_t keep the bit pattern of negative indices, so each (cx, cy) pair gets
// a distinct key.
uint64_t CellKey(int32_t cx, int32_t cy) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32) | static_cast<uint32_t>(cy);
}

// The distance from v to the interval [lo, hi] along one axis; 0 when v lies inside it.
double AxisGap(double v, double lo, double hi) {
    // Written so that a NaN gives 0: never a reason to skip a cell.
    if (v < lo)
        return lo - v;
    if (v > hi)
        return v - hi;
    return 0;
}

} // namespace

void TPointGrid::Clear() {
    Cells_.clear();
}

void TPointGrid::Insert(TStreetPointRec *rec) {
    const double x = rec->X_, y = rec->Y_;
    // A NaN coordinate gets no cell: the record is marked NoCell and no grid search finds it.
    if (std::isnan(x) || std::isnan(y)) {
        rec->CellSlot_ = TStreetPointRec::NoCell;
        return;
    }
    const uint64_t key = CellKey(CellIndex(x), CellIndex(y));
    auto [it, made] = Cells_.try_emplace(key);
    TCell &cell = it->second;
    // Remove never shrinks a box, so the box always covers the cell's records, though it may be
    // looser than they are.
    if (made) {
        cell.MinX = cell.MaxX = x;
        cell.MinY = cell.MaxY = y;
    } else {
        cell.MinX = std::min(cell.MinX, x);
        cell.MaxX = std::max(cell.MaxX, x);
        cell.MinY = std::min(cell.MinY, y);
        cell.MaxY = std::max(cell.MaxY, y);
    }
    rec->CellKey_ = key;
    rec->CellSlot_ = static_cast<uint32_t>(cell.Recs.size());
    cell.Recs.push_back(rec);
}

void TPointGrid::Remove(TStreetPointRec *rec) {
    if (!rec->InGrid())
        return;
    // Swap-with-last removal: for Recs [p, q, r], removing p (slot 0) moves r into slot 0, sets
    // r's CellSlot_ to 0 and pops, leaving [r, q].
    const uint32_t slot = rec->CellSlot_;
    // The record is marked out before the lookup, so it also ends up out when its cell is missing.
    rec->CellSlot_ = TStreetPointRec::NoCell;
    auto it = Cells_.find(rec->CellKey_);
    if (it == Cells_.end())
        return;
    std::vector<TStreetPointRec *> &recs = it->second.Recs;
    TStreetPointRec *last = recs.back();
    recs[slot] = last;
    if (last != rec)
        last->CellSlot_ = slot;
    recs.pop_back();
    if (recs.empty())
        Cells_.erase(it);
}

void TPointGrid::Update(TStreetPointRec *rec) {
    Remove(rec);
    Insert(rec);
}

// The 2-D distance from the point to the cell's box, which no record in the cell can beat. For a
// box 0..1 by 0..1 and the point (4, 5), dx = 3 and dy = 4, giving 5.
double TPointGrid::LowerBound(const TCell &cell, double x, double y) {
    const double dx = AxisGap(x, cell.MinX, cell.MaxX), dy = AxisGap(y, cell.MinY, cell.MaxY);
    return std::sqrt(dx * dx + dy * dy);
}

void TPointGrid::CellsNear(double x, double y, double radius, std::vector<const TCell *> &out) const {
    if (Cells_.empty() || !(radius >= 0))
        return;
    // The margin covers the rounding of the distance computation, so no cell holding a record the
    // distance test would accept falls outside the range.
    const double margin = 1e-9 * (std::fabs(x) + std::fabs(y) + radius) + 1e-9;
    const int64_t cx0 = CellIndex(x - radius - margin), cx1 = CellIndex(x + radius + margin);
    const int64_t cy0 = CellIndex(y - radius - margin), cy1 = CellIndex(y + radius + margin);
    const double range = static_cast<double>(cx1 - cx0 + 1) * static_cast<double>(cy1 - cy0 + 1);
    // All cells are scanned when the point is NaN, or when the range spans more cells than exist,
    // since walking that range would cost more. The range is computed in double so that it cannot
    // overflow.
    if (std::isnan(x) || std::isnan(y) || range > static_cast<double>(Cells_.size())) {
        for (const auto &[key, cell] : Cells_)
            if (!(LowerBound(cell, x, y) > radius))
                out.push_back(&cell);
        return;
    }
    for (int64_t cx = cx0; cx <= cx1; ++cx) {
        for (int64_t cy = cy0; cy <= cy1; ++cy) {
            auto it = Cells_.find(CellKey(static_cast<int32_t>(cx), static_cast<int32_t>(cy)));
            if (it != Cells_.end() && !(LowerBound(it->second, x, y) > radius))
                out.push_back(&it->second);
        }
    }
}

// Appends rather than clears, in hash order and unsorted; ranking the cells by their bound is left
// to the caller.
void TPointGrid::AllCells(double x, double y, std::vector<std::pair<double, const TCell *>> &out) const {
    out.reserve(out.size() + Cells_.size());
    for (const auto &[key, cell] : Cells_)
        out.emplace_back(LowerBound(cell, x, y), &cell);
}

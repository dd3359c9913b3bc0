/*
 * Implements the shared-vertex pool and the small owner list each vertex carries. Records are cut
 * from 1024-record blocks or reused from a free list, and each record's Index_ always equals its
 * slot in Points_. Every change of position or id goes through the record's setters, which call
 * back into RecordMoved or RecordIdChanged. Those callbacks keep the spatial grid, the bounds, the
 * id table and the sorted flag in step. Lookups by id sort the pool lazily and then use either a
 * direct table or a binary search. The stream reader checks a whole table before the pool changes,
 * and snapping reads a cached neighbourhood before it falls back to a nearest-first walk over grid
 * cells.
 */
#include "model/PointStructure.h"

#include "engine/StreetError.h"
#include "model/AbstractItem.h"
#include "model/PointList.h"
#include "model/StreamTags.h"

#include "engine/UndefinedValue.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The cache works because any record within 50 of a position that lies within 50 of the centre is
// within 100 of the centre, so it is already cached.
constexpr double SnapRadius = 100;     // neighbourhood cached around the refresh centre
constexpr double SnapReuseRadius = 50; // the cache serves positions this close to its centre
// Each entry is a 4-byte id followed by three 8-byte doubles (x, y, z).
constexpr int PointTableEntrySize = 28;

// Every distance of the pool is computed this one way, in double, so the snapping rules (and the lower
// bounds of the spatial index) compare like with like.
double Distance(const TXYZ &p, const TStreetPointRec &r) {
    // Each coordinate is widened to double before the subtraction, so the difference is not
    // rounded to float first.
    const double dx = static_cast<double>(r.X()) - p.x, dy = static_cast<double>(r.Y()) - p.y,
                 dz = static_cast<double>(r.Z()) - p.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double Distance(const TXYZ &a, const TXYZ &b) {
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y,
                 dz = static_cast<double>(b.z) - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The one guard of every position written into the pool.
void RefuseNonFinite(const TXYZ &p, std::string_view operation, const TAbstractItem *item, int32_t pointId) {
    // isfinite rejects both NaN and infinities.
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
        return;
    std::string whose;
    if (item != nullptr)
        whose = std::string(ItemTypeClassName(item->GetTypeCode())) + " " + std::to_string(item->ID()) + ", ";
    RaiseStreetError(std::string(operation),
                     whose + "point " + std::to_string(pointId) + ": a coordinate is not a finite number");
}

// A finite double beyond FLT_MAX would become an infinity when cast to float, so it is refused
// here instead.
bool FitsSingle(double v) {
    return std::isfinite(v) && std::fabs(v) <= FLT_MAX;
}

} // namespace

// ---- TOwnerList

void TOwnerList::push_back(TPointList *list) {
    // Growth doubles the capacity, for example from 4 to 8 when a fifth list is added. The copy
    // must happen before Heap_ is written, because Heap_ shares its storage with Local_. Release
    // frees nothing on the first growth, since the old data was in place.
    if (Size_ == Capacity_) {
        const uint32_t capacity = Capacity_ * 2;
        auto grown = std::make_unique<TPointList *[]>(capacity);
        std::copy(begin(), end(), grown.get());
        Release();
        Heap_ = grown.release();
        Capacity_ = capacity;
    }
    Data()[Size_++] = list;
}

void TOwnerList::erase_at(std::size_t i) {
    TPointList **d = Data();
    // Later entries shift down by one, and the capacity is kept.
    std::copy(d + i + 1, d + Size_, d + i);
    --Size_;
}

void TOwnerList::Release() {
    // Only a heap buffer is freed, and resetting Capacity_ makes Data() read Local_ again.
    if (Capacity_ > InPlace) {
        std::unique_ptr<TPointList *[]> owned(Heap_);
        Capacity_ = InPlace;
    }
}

// ---- TStreetPointRec

void TStreetPointRec::SetPosition(const TXYZ &p, std::string_view operation, const TAbstractItem *item) {
    // The check runs before any coordinate is written, so a refused position leaves the vertex as
    // it was.
    RefuseNonFinite(p, operation, item, Id_);
    X_ = p.x;
    Y_ = p.y;
    Z_ = p.z;
    // A recycled or unpooled record has no pool to tell.
    if (Pool_)
        Pool_->RecordMoved(this);
}

void TStreetPointRec::SetId(int32_t id) {
    if (id <= 0)
        RaiseStreetError("TStreetPointRec.SetId", "point id " + std::to_string(id) + " is not positive");
    Id_ = id;
    if (Pool_)
        Pool_->RecordIdChanged(this);
}

// ---- TPointStructure

TPointStructure::~TPointStructure() = default;

void TPointStructure::SetStreet(TStreetStructure *street) {
    if (Street_)
        throw EStreetError("TPointStructure : SetStreet - Street<>nil");
    Street_ = street;
}

TStreetPointRec *TPointStructure::Allocate() {
    // Freed records are reused last-freed first, before a new block is taken.
    if (!Free_.empty()) {
        TStreetPointRec *r = Free_.back();
        Free_.pop_back();
        return r;
    }
    if (BlockLeft_ == 0) {
        constexpr std::size_t BlockSize = 1024;
        // The blocks are unique_ptr arrays, so growing Blocks_ moves only the pointers, and record
        // addresses stay fixed while the pool holds them.
        Blocks_.push_back(std::make_unique<TStreetPointRec[]>(BlockSize));
        BlockNext_ = Blocks_.back().get();
        BlockLeft_ = BlockSize;
    }
    --BlockLeft_;
    return BlockNext_++;
}

void TPointStructure::Recycle(TStreetPointRec *rec) {
    // Every field is reset, so a reused record looks like a fresh one, with no cell and no owners.
    rec->Owners.clear();
    rec->X_ = rec->Y_ = rec->Z_ = 0;
    rec->Id_ = 0;
    rec->Pool_ = nullptr;
    rec->Index_ = 0;
    rec->CellKey_ = 0;
    rec->CellSlot_ = TStreetPointRec::NoCell;
    Free_.push_back(rec);
}

TStreetPointRec *TPointStructure::AppendRecord() {
    IdIndexValid_ = false;
    TStreetPointRec *r = Allocate();
    r->Pool_ = this;
    r->Index_ = static_cast<uint32_t>(Points_.size());
    Points_.push_back(r);
    // The grid takes the record only once it has been built; otherwise Grid() inserts every record
    // when it is first asked.
    if (GridBuilt_)
        Grid_.Insert(r);
    BoundsValid_ = false;
    // An empty cache is refilled on the next FindNearest anyway, so only a live cache needs the
    // new record.
    if (!SnapCandidates_.empty())
        SnapCandidates_.push_back(r);
    return r;
}

TStreetPointRec *TPointStructure::NewPoint() {
    TStreetPointRec *r = AppendRecord();
    // Its id is not known yet: until it is set, the order cannot be trusted.
    if (Points_.size() > 1)
        Sorted_ = false;
    return r;
}

TStreetPointRec *TPointStructure::AddPointRec(const TXYZ &position) {
    // This check keeps ++MaxId_ from overflowing.
    if (MaxId_ == std::numeric_limits<int32_t>::max())
        RaiseStreetError("TPointStructure.AddPointRec", "no point id left after " + std::to_string(MaxId_));
    // Refused before the record is made, so that the pool stays as it was.
    RefuseNonFinite(position, "TPointStructure.AddPoint", nullptr, MaxId_ + 1);
    // New ids go above MaxId_, which grows with every id given, so appending this record keeps
    // ascending order and Sorted_ is left alone. For example, with MaxId_ 7 the record gets id 8.
    ++MaxId_;
    TStreetPointRec *r = AppendRecord();
    r->Id_ = MaxId_;
    // AppendRecord put the record into the grid at (0, 0, 0); SetPosition moves it there through
    // RecordMoved.
    r->SetPosition(position, "TPointStructure.AddPoint");
    return r;
}

int32_t TPointStructure::AddPoint(const TXYZ &position) {
    return AddPointRec(position)->Id_;
}

void TPointStructure::Reindex(std::size_t from) {
    IdIndexValid_ = false;
    for (std::size_t i = from; i < Points_.size(); ++i)
        Points_[i]->Index_ = static_cast<uint32_t>(i);
}

void TPointStructure::Delete(int index) {
    if (index < 0 || index >= Count())
        RaiseStreetError("TPointStructure.Delete", "index " + std::to_string(index) + " out of range (" +
                                                       std::to_string(Count()) + " points)");
    TStreetPointRec *r = Points_[static_cast<std::size_t>(index)];
    // The record leaves the snapping cache before it is recycled, so the cache never holds a freed
    // record.
    std::erase(SnapCandidates_, r);
    if (GridBuilt_)
        Grid_.Remove(r);
    Points_.erase(Points_.begin() + index);
    // Erasing shifts every later record down by one slot, so their Index_ values are rewritten
    // from this index on.
    Reindex(static_cast<std::size_t>(index));
    BoundsValid_ = false;
    Recycle(r);
}

void TPointStructure::Clear() {
    IdIndexValid_ = false;
    IdIndex_.clear();
    SnapCandidates_.clear();
    Grid_.Clear();
    Points_.clear();
    // Clearing Blocks_ frees the memory of every record, so the free list must be emptied with it.
    Free_.clear();
    Blocks_.clear();
    BlockNext_ = nullptr;
    BlockLeft_ = 0;
    MaxId_ = 0;
    BoundsValid_ = false;
    Sorted_ = true;
}

void TPointStructure::RemoveUnowned() {
    // This is a stable in-place compaction. For owners [a, none, b], w ends at 2 and b moves to
    // index 1.
    std::size_t w = 0;
    bool any = false;
    for (std::size_t r = 0; r < Points_.size(); ++r) {
        TStreetPointRec *rec = Points_[r];
        if (rec->Owners.empty()) {
            if (GridBuilt_)
                Grid_.Remove(rec);
            Recycle(rec);
            any = true;
        } else {
            Points_[w++] = rec;
        }
    }
    if (!any)
        return;
    Points_.resize(w);
    Reindex(0);
    BoundsValid_ = false;
    // The cache may point at records that were just recycled.
    SnapCandidates_.clear();
}

TStreetPointRec *TPointStructure::Points(int index) const {
    if (index < 0 || index >= Count())
        RaiseStreetError("TPointStructure.Points", "index " + std::to_string(index) + " out of range (" +
                                                       std::to_string(Count()) + " points)");
    return Points_[static_cast<std::size_t>(index)];
}

void TPointStructure::EnsureSorted() {
    if (Sorted_)
        return;
    auto byId = [](const TStreetPointRec *a, const TStreetPointRec *b) { return a->Id_ < b->Id_; };
    // The is_sorted check skips the sort and the reindex when the order already holds. stable_sort
    // keeps records with equal ids in pool order.
    if (!std::is_sorted(Points_.begin(), Points_.end(), byId)) {
        std::stable_sort(Points_.begin(), Points_.end(), byId);
        Reindex(0);
    }
    Sorted_ = true;
}

TStreetPointRec *TPointStructure::FindById(int32_t id) {
    if (Points_.empty())
        return nullptr;
    EnsureSorted();
    if (!IdIndexValid_) {
        IdIndex_.clear();
        const std::size_t n = Points_.size();
        // The direct table is used only when ids are dense. For example, 1000 records with MaxId
        // 3000 pass (3000 <= 3024) and get a table of 3001 slots, while MaxId 4000 falls back to
        // binary search.
        if (MaxId_ > 0 && static_cast<std::size_t>(MaxId_) <= 2 * n + 1024) {
            IdIndex_.assign(static_cast<std::size_t>(MaxId_) + 1, nullptr);
            for (TStreetPointRec *r : Points_)
                if (r->Id_ > 0 && r->Id_ <= MaxId_ && !IdIndex_[static_cast<std::size_t>(r->Id_)])
                    IdIndex_[static_cast<std::size_t>(r->Id_)] = r;
        }
        IdIndexValid_ = true;
    }
    if (!IdIndex_.empty())
        return id > 0 && id <= MaxId_ ? IdIndex_[static_cast<std::size_t>(id)] : nullptr;
    auto it = std::lower_bound(Points_.begin(), Points_.end(), id,
                               [](const TStreetPointRec *r, int32_t v) { return r->Id_ < v; });
    return it != Points_.end() && (*it)->Id_ == id ? *it : nullptr;
}

void TPointStructure::RecordMoved(TStreetPointRec *rec) {
    if (GridBuilt_)
        Grid_.Update(rec);
    BoundsValid_ = false;
}

void TPointStructure::RecordIdChanged(TStreetPointRec *rec) {
    IdIndexValid_ = false;
    MaxId_ = std::max(MaxId_, rec->Id_);
    if (!Sorted_)
        return;
    // The rest of the pool is still in order, so comparing with the two neighbours is enough. An
    // equal id also clears the flag; for example, neighbours 4 and 9 with a new id of 9.
    const std::size_t i = rec->Index_;
    if ((i > 0 && Points_[i - 1]->Id_ >= rec->Id_) ||
        (i + 1 < Points_.size() && Points_[i + 1]->Id_ <= rec->Id_))
        Sorted_ = false;
}

void TPointStructure::LoadFromStream(TStream &stream) {
    const char *what = "TPointStructure.LoadFromStream";
    if (!CheckStreamTag(stream, "PNTSTRCT"))
        stream.Fail(what, "Ident<>PNTSTRCT");
    const int32_t n = stream.ReadInt32(what);
    stream.CheckCount(n, PointTableEntrySize, what);

    // Everything is read and checked before the pool changes, so a bad table leaves it as it was.
    struct TEntry {
        int32_t Id;
        float X, Y;
    };
    std::vector<TEntry> entries;
    entries.reserve(static_cast<std::size_t>(n));
    // Read a block of entries at a time: a street holds a million of them.
    constexpr int32_t Block = 4096;
    std::vector<unsigned char> bytes;
    for (int32_t i = 0; i < n; ++i) {
        if (i % Block == 0) {
            // Each read fetches up to 4096 entries (114688 bytes), and the last block holds what
            // remains.
            bytes.resize(std::size_t(std::min(Block, n - i)) * PointTableEntrySize);
            stream.ReadBuffer(bytes.data(), int64_t(bytes.size()), what);
        }
        // Z, the fourth field, is not read: heights do not live in the plan's vertices.
        const unsigned char *entry = bytes.data() + std::size_t(i % Block) * PointTableEntrySize;
        int32_t id;
        double x, y;
        // memcpy reads the fields at offsets 0, 4 and 12 without alignment demands; the z double
        // at offset 20 is skipped.
        std::memcpy(&id, entry, 4);
        std::memcpy(&x, entry + 4, 8);
        std::memcpy(&y, entry + 12, 8);
        if (id <= 0)
            stream.Fail(what, "point id " + std::to_string(id) + " is not positive");
        if (!FitsSingle(x) || !FitsSingle(y))
            stream.Fail(what, "point id " + std::to_string(id) + " has a coordinate out of range");
        entries.push_back({id, static_cast<float>(x), static_cast<float>(y)});
    }

    // Writers store ascending ids, which cannot repeat: only other tables need the sort to find a
    // repeated id.
    bool ascending = entries.empty() || entries.front().Id > MaxId_;
    for (std::size_t i = 1; ascending && i < entries.size(); ++i)
        ascending = entries[i - 1].Id < entries[i].Id;
    if (!ascending) {
        std::vector<int32_t> ids;
        ids.reserve(Points_.size() + entries.size());
        for (const TStreetPointRec *r : Points_)
            ids.push_back(r->Id_);
        for (const TEntry &e : entries)
            ids.push_back(e.Id);
        std::sort(ids.begin(), ids.end());
        if (auto dup = std::adjacent_find(ids.begin(), ids.end()); dup != ids.end())
            stream.Fail(what, "duplicate point id " + std::to_string(*dup));
    }
    Points_.reserve(Points_.size() + entries.size());

    bool inOrder = true;
    // The new ids continue the order only if they rise above the last record already in the pool.
    int32_t last = Points_.empty() ? 0 : Points_.back()->Id_;
    for (const TEntry &e : entries) {
        TStreetPointRec *r = AppendRecord();
        r->Id_ = e.Id;
        r->X_ = e.X;
        r->Y_ = e.Y;
        // AppendRecord placed the record at (0, 0, 0), so the grid learns its real position here.
        if (GridBuilt_)
            Grid_.Update(r);
        inOrder = inOrder && e.Id > last;
        last = e.Id;
        MaxId_ = std::max(MaxId_, e.Id);
    }
    // Writers store ascending ids; a table that does not is sorted here, so lookups find every point.
    Sorted_ = Sorted_ && inOrder;
    EnsureSorted();
}

void TPointStructure::SaveToStream(TStream &stream) {
    EnsureSorted();
    WriteStreamTag(stream, "PNTSTRCT");
    stream.WriteInt32(Count());
    for (const auto &r : Points_) {
        stream.WriteInt32(r->Id_);
        stream.WriteDouble(r->X_);
        stream.WriteDouble(r->Y_);
        // The reader drops heights; writing one would make a stream we wrote read back differently.
        stream.WriteDouble(0.0);
    }
}

// An empty pool fills in zeros but stays invalid, so the zeros are recomputed on each call.
void TPointStructure::UpdateBounds() {
    if (BoundsValid_)
        return;
    if (Points_.empty()) {
        std::fill(std::begin(Bounds_), std::end(Bounds_), 0.0f);
        return;
    }
    float minX = Points_[0]->X_, minY = Points_[0]->Y_, maxX = minX, maxY = minY;
    for (const auto &r : Points_) {
        minX = std::min(minX, r->X_);
        minY = std::min(minY, r->Y_);
        maxX = std::max(maxX, r->X_);
        maxY = std::max(maxY, r->Y_);
    }
    Bounds_[0] = minX;
    Bounds_[1] = minY;
    Bounds_[2] = maxX;
    Bounds_[3] = maxY;
    BoundsValid_ = true;
}

void TPointStructure::GetBounds(float &minX, float &minY, float &maxX, float &maxY) {
    UpdateBounds();
    minX = Bounds_[0];
    minY = Bounds_[1];
    maxX = Bounds_[2];
    maxY = Bounds_[3];
}

void TPointStructure::Renumber(int32_t first) {
    IdIndexValid_ = false;
    // The sum is formed in int64, so the last id, first + Count - 1, is checked without overflow.
    // For example, first 10 and 5 records give ids 10 to 14.
    if (first <= 0 || static_cast<int64_t>(first) + Count() - 1 > std::numeric_limits<int32_t>::max())
        RaiseStreetError("TPointStructure.Renumber", "ids from " + std::to_string(first) + " for " +
                                                         std::to_string(Count()) + " points out of range");
    for (std::size_t i = 0; i < Points_.size(); ++i)
        Points_[i]->Id_ = first + static_cast<int32_t>(i);
    // MaxId_ only grows here, so ids given earlier are never handed out again.
    if (!Points_.empty())
        MaxId_ = std::max(MaxId_, Points_.back()->Id_);
    Sorted_ = true;
}

void TPointStructure::Append(TPointStructure &other) {
    IdIndexValid_ = false;
    other.IdIndexValid_ = false;
    if (&other == this)
        RaiseStreetError("TPointStructure.Append", "a pool cannot take over its own points");
    if (other.Points_.empty()) {
        SnapCandidates_.clear();
        return;
    }
    if (static_cast<int64_t>(MaxId_) + other.Count() > std::numeric_limits<int32_t>::max())
        RaiseStreetError("TPointStructure.Append", "no point ids left for " + std::to_string(other.Count()) +
                                                       " points after " + std::to_string(MaxId_));
    // Every incoming id now exceeds each id in this pool, so appending them keeps this pool's
    // order.
    other.Renumber(MaxId_ + 1);
    Points_.reserve(Points_.size() + other.Points_.size());
    for (TStreetPointRec *rec : other.Points_) {
        rec->Pool_ = this;
        rec->Index_ = static_cast<uint32_t>(Points_.size());
        // The slot belongs to the other pool's grid, which is cleared below; resetting it lets
        // this grid insert the record as new.
        rec->CellSlot_ = TStreetPointRec::NoCell;
        if (GridBuilt_)
            Grid_.Insert(rec);
        Points_.push_back(rec);
    }
    // The records' memory comes along with them.
    for (auto &block : other.Blocks_)
        Blocks_.push_back(std::move(block));
    Free_.insert(Free_.end(), other.Free_.begin(), other.Free_.end());
    other.Blocks_.clear();
    other.Free_.clear();
    other.BlockNext_ = nullptr;
    other.BlockLeft_ = 0;
    // After Renumber, MaxId_ plus the other pool's count is exactly the last renumbered id.
    MaxId_ += other.Count();
    other.Points_.clear();
    other.SnapCandidates_.clear();
    other.Grid_.Clear();
    other.BoundsValid_ = false;
    other.Sorted_ = true;
    BoundsValid_ = false;
    SnapCandidates_.clear();
}

TPointGrid &TPointStructure::Grid() const {
    if (!GridBuilt_) {
        Grid_.Clear();
        for (const auto &r : Points_)
            Grid_.Insert(r);
        GridBuilt_ = true;
    }
    return Grid_;
}

void TPointStructure::CollectWithinList(const TXYZ &position, const TItemTypeSet &types, double radius,
                                        std::vector<TStreetPointRec *> &list) const {
    std::vector<const TPointGrid::TCell *> cells;
    Grid().CellsNear(position.x, position.y, radius, cells);
    const std::size_t start = list.size();
    // The cells near the position can hold records beyond the radius, so each record is checked by
    // exact distance.
    for (const TPointGrid::TCell *cell : cells)
        for (TStreetPointRec *r : cell->Recs)
            if (Distance(position, *r) <= radius && GetPointOwnerTypes(*r).Meets(types))
                list.push_back(r);
    // Only the part just appended is sorted by Index_, which gives pool order without disturbing
    // what the caller already held.
    std::sort(list.begin() + static_cast<std::ptrdiff_t>(start), list.end(),
              [](const TStreetPointRec *a, const TStreetPointRec *b) { return a->Index_ < b->Index_; });
}

TXYZArray TPointStructure::CollectWithin(const TXYZ &position, const TItemTypeSet &types,
                                         double radius) const {
    std::vector<TStreetPointRec *> list;
    CollectWithinList(position, types, radius, list);
    TXYZArray out;
    out.reserve(list.size());
    for (const TStreetPointRec *r : list)
        out.push_back(r->Position());
    return out;
}

int32_t TPointStructure::FindNearest(TXYZ &position, const TItemTypeSet &types) {
    if (Points_.empty())
        return -1;
    const TXYZ p = position;
    if (Distance(SnapCentre_, p) > SnapReuseRadius || SnapCandidates_.empty()) {
        SnapCandidates_.clear();
        // The cache is filled with every type, so one cache serves any type filter.
        CollectWithinList(p, FullTypeSet(), SnapRadius, SnapCandidates_);
        SnapCentre_ = p;
    }

    TStreetPointRec *best = nullptr;
    double bestD = UndefinedValue;
    for (TStreetPointRec *r : SnapCandidates_) {
        const double d = Distance(p, *r);
        // The <= lets a later record in the cache win a tie.
        if (d <= bestD && GetPointOwnerTypes(*r).Meets(types)) {
            best = r;
            bestD = d;
        }
    }

    if (!best) {
        // The whole pool, nearest cells first. The result is the one a scan of every record in pool order
        // gives: the smallest distance, and of equal distances the record latest in the pool.
        std::vector<std::pair<double, const TPointGrid::TCell *>> cells;
        Grid().AllCells(p.x, p.y, cells);
        // The heap is keyed by each cell's lower bound on distance, so cells are popped nearest
        // first.
        auto farther = [](const auto &a, const auto &b) { return a.first > b.first; };
        std::make_heap(cells.begin(), cells.end(), farther);
        while (!cells.empty()) {
            std::pop_heap(cells.begin(), cells.end(), farther);
            const auto [bound, cell] = cells.back();
            cells.pop_back();
            // No record in this cell or in any remaining cell can beat the best distance found.
            if (bound > bestD)
                break;
            for (TStreetPointRec *r : cell->Recs) {
                const double d = Distance(p, *r);
                // A tie goes to the record with the larger Index_, which matches a scan in pool
                // order.
                const bool better = d < bestD || (d == bestD && (!best || r->Index_ > best->Index_));
                if (better && GetPointOwnerTypes(*r).Meets(types)) {
                    best = r;
                    bestD = d;
                }
            }
        }
    }

    if (!best)
        return -1;
    // The caller's position is moved onto the chosen vertex.
    position = best->Position();
    return best->Id_;
}

// ---- free functions

TItemTypeSet GetPointOwnerTypes(const TStreetPointRec &rec) {
    TItemTypeSet set;
    for (const TPointList *list : rec.Owners) {
        // Null entries and inactive items add no type.
        const TAbstractItem *item = list ? list->GetOwner() : nullptr;
        if (item && item->Active)
            set.Include(item->GetTypeCode());
    }
    return set;
}

int FindNearestInList(const TXYZ &position, std::span<const TXYZ> list) {
    int best = -1;
    double bestD = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const double d = Distance(position, list[i]);
        // A strict < keeps the first of equal distances, and the second test picks index 0 when
        // every distance is infinite.
        if (d < bestD || (best < 0 && d == bestD)) {
            best = static_cast<int>(i);
            bestD = d;
        }
    }
    return best;
}

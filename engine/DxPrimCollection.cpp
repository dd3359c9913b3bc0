/*
 * Holds one batch of same-sized primitives (one to three vertices each) as parallel per-group
 * arrays, culls them against a circular view and draws the groups that pass as device runs. Each
 * group gets an ascending serial id, a centre, a bounding radius, a layer mask and a deleted flag.
 * Every BoxGroups consecutive groups also share a box, a layer intersection and a deleted count,
 * which let Draw take a whole block at once. Adding fills the arrays and extends the blocks, and
 * MarkDeleted only sets flags. RemoveIf (through DeleteOwner or Compact) packs the arrays and
 * rebuilds the blocks and the visible list, while Draw compacts, refreshes the visible list
 * through SetView, then gathers consecutive visible groups into runs.
 */
#include "engine/DxPrimCollection.h"
#include "engine/DrawCounters.h"

#include "engine/DxRenderer.h"
#include "engine/DxTexture.h"
#include "engine/StreetError.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

// Shared by every collection in the process, so ids taken by different batches never collide;
// fetch_add gives each caller its own range without a lock.
std::atomic<uint64_t> NextSerial{1};

// The first of count consecutive serials.
uint64_t NewDxSerials(uint64_t count) {
    // fetch_add returns the old value: asking for 4096 while the counter is 1 yields 1 and leaves
    // 4097 for the next caller. Relaxed order is enough because no other memory is published
    // through the counter.
    return NextSerial.fetch_add(count, std::memory_order_relaxed);
}

} // namespace

// A single serial from the same counter the group ids come from, so it never equals any group id.
uint64_t NewDxSerial() {
    return NewDxSerials(1);
}

TDxPrimCollection::TDxPrimCollection(std::size_t vertsPerPrim, D3DPRIMITIVETYPE primType)
    : vertsPerPrim_(vertsPerPrim), primType_(primType) {
    // Only points, lines and triangles fit the three-vertex copy in AddPrimitive, so any other
    // size raises at construction.
    if (vertsPerPrim < 1 || vertsPerPrim > 3)
        RaiseStreetError("TDxPrimCollection.Create",
                         "primitives of " + std::to_string(vertsPerPrim) + " vertices");
}

TDxPrimCollection::~TDxPrimCollection() = default;

// Resets the arrays, counters and transform. The id block (nextId_, idLimit_) is kept, so ids
// added after a Clear still exceed every id handed out before it.
void TDxPrimCollection::Clear() {
    ids_.clear();
    owners_.clear();
    centerX_.clear();
    centerY_.clear();
    radius_.clear();
    layers_.clear();
    deleted_.clear();
    vertices_.clear();
    boxes_.clear();
    blockLayers_.clear();
    blockDeleted_.clear();
    visible_.clear();
    recentStart_ = 0;
    deletedCount_ = 0;
    hint_ = 0;
    transform_.LoadIdentity();
}

// Treats the group as lying at z = 0, so the view centre's height adds to the distance. Example: a
// view at (0, 0, 10) with radius 5 and a group at (6, 8) with radius 1 give a squared distance of
// 36 + 64 + 100 = 200. The group then passes only when 6 + CullMargin exceeds about 14.1.
bool TDxPrimCollection::PassesCull(std::size_t i) const {
    if (deleted_[i])
        return false;
    // distance(view centre, group centre) - radius - margin < view radius, without the square root.
    const double dx = double(centerX_[i]) - viewCenter_.x, dy = double(centerY_[i]) - viewCenter_.y,
                 dz = viewCenter_.z;
    // A reach of zero or less fails outright, since squaring a negative reach would otherwise let
    // a distant group pass.
    const double reach = double(viewRadius_) + radius_[i] + CullMargin;
    return reach > 0 && dx * dx + dy * dy + dz * dz < reach * reach;
}

// Vertices past the first vertsPerPrim_ are ignored. The returned id is the one AddGroups just
// appended, the last in ids_.
TDxGroupId TDxPrimCollection::AddPrimitive(TDxOwnerKey owner, std::span<const TDxVertex> vertices) {
    const std::size_t n = vertsPerPrim_;
    if (vertices.size() < n)
        RaiseStreetError("TDxPrimCollection.AddPrimitive", std::to_string(vertices.size()) +
                                                               " vertices for a primitive of " +
                                                               std::to_string(n));
    // Through a copy: the vertices may be a group of this batch, which growing the array would move.
    TDxVertex copy[3];
    std::copy_n(vertices.begin(), n, copy);
    AddPrimitives(owner, std::span<const TDxVertex>(copy, n), 1);
    return ids_.back();
}

// Brings the block summaries up to date for groups [first, first + count), and needs the summaries
// to already cover every group before first. A block is created only when g falls on its first
// group, so a partly filled block keeps its box and grows it. Example with BoxGroups = 4: when
// groups 0 to 5 exist and 3 are added, group 6 joins block 1 and group 8 opens block 2.
void TDxPrimCollection::ExtendBoxes(std::size_t first, std::size_t count) {
    const std::size_t end = first + count;
    for (std::size_t g = first; g < end;) {
        const std::size_t b = g / BoxGroups;
        if (g % BoxGroups == 0) {
            boxes_.resize(b + 1);
            blockLayers_.resize(b + 1);
            blockDeleted_.resize(b + 1);
            // Layers are intersected into this value, so it starts with every bit set.
            blockLayers_[b] = ~uint32_t(0);
            blockDeleted_[b] = 0;
            TBox &box = boxes_[b];
            for (int k = 0; k < 3; ++k) {
                // An empty box (infinite minimum, negative infinite maximum) lets the first vertex
                // replace both ends.
                box.Min[k] = std::numeric_limits<float>::infinity();
                box.Max[k] = -std::numeric_limits<float>::infinity();
            }
        }
        const std::size_t stop = std::min(end, (b + 1) * BoxGroups);
        for (std::size_t k = g; k < stop; ++k) {
            // A group with mask 0 is drawn in any layer, so it counts as all bits and leaves the
            // intersection unchanged. Any bit left in the intersection is shared by every group in
            // the block, which is what lets Draw skip the per-group layer test.
            blockLayers_[b] &= layers_[k] == 0 ? ~uint32_t(0) : layers_[k];
            blockDeleted_[b] += deleted_[k];
        }
        TBox &box = boxes_[b];
        // One pass over the block's new vertices, in locals (stores into the box could alias them).
        float lo[3] = {box.Min[0], box.Min[1], box.Min[2]}, hi[3] = {box.Max[0], box.Max[1], box.Max[2]};
        bool wild[3] = {false, false, false};
        // Each group holds vertsPerPrim_ vertices, so the block's new vertices are contiguous from
        // group g up to stop.
        const TDxVertex *v = vertices_.data() + g * vertsPerPrim_,
                        *vEnd = vertices_.data() + stop * vertsPerPrim_;
        for (; v != vEnd; ++v) {
            const float p[3] = {v->x, v->y, v->z};
            for (int a = 0; a < 3; ++a) {
                wild[a] = wild[a] || !std::isfinite(p[a]);
                lo[a] = std::min(lo[a], p[a]);
                hi[a] = std::max(hi[a], p[a]);
            }
        }
        for (int a = 0; a < 3; ++a) {
            // A position that is not finite makes the box hold anything.
            box.Min[a] = wild[a] ? -std::numeric_limits<float>::infinity() : lo[a];
            box.Max[a] = wild[a] ? std::numeric_limits<float>::infinity() : hi[a];
        }
        g = stop;
    }
}

void TDxPrimCollection::AddPrimitives(TDxOwnerKey owner, std::span<const TDxVertex> vertices,
                                      std::size_t count) {
    const std::size_t n = vertsPerPrim_;
    // Example: 7 vertices for triangles hold 7 / 3 = 2 whole groups, so a count of 3 raises and 2
    // is accepted. Comparing against a quotient also keeps count * n from overflowing.
    if (count > vertices.size() / n)
        RaiseStreetError("TDxPrimCollection.AddPrimitives", std::to_string(vertices.size()) +
                                                                " vertices for " + std::to_string(count) +
                                                                " primitives");
    if (count == 0)
        return;
    // std::less gives a total order even for pointers into different arrays, which plain < does
    // not promise. The test asks whether the two ranges overlap.
    const std::less<const TDxVertex *> before;
    if (!vertices_.empty() && before(vertices.data(), vertices_.data() + vertices_.size()) &&
        before(vertices_.data(), vertices.data() + vertices.size())) {
        // Groups of this batch: one at a time, each through a copy.
        for (std::size_t i = 0; i < count; ++i)
            AddPrimitive(owner, vertices.subspan(i * n, n));
        return;
    }
    // Every vertex at once, then each group's record.
    const std::size_t first = vertices_.size();
    // One insert is done only from outside memory, because inserting from vertices_ itself could
    // reallocate the source during the copy.
    vertices_.insert(vertices_.end(), vertices.begin(),
                     vertices.begin() + static_cast<std::ptrdiff_t>(count * n));
    AddGroups(owner, first, count);
}

// Raises the same message as the count check in AddPrimitives.
void TDxPrimCollection::RaiseVertexCount(std::size_t vertices, std::size_t count) const {
    RaiseStreetError("TDxPrimCollection.AddPrimitives",
                     std::to_string(vertices) + " vertices for " + std::to_string(count) + " primitives");
}

// Finishes groups whose vertices already sit in vertices_ from index first. It moves them through
// transform_ in place, paints them color_, and records each group's id, owner, centre, radius,
// layer mask and cull result before it extends the block summaries.
void TDxPrimCollection::AddGroups(TDxOwnerKey owner, std::size_t first, std::size_t count) {
    const std::size_t n = vertsPerPrim_;
    // Checked once, so the identity case skips the per-vertex transform.
    const bool moved = !transform_.IsIdentity();
    for (std::size_t g = 0; g < count; ++g) {
        TDxVertex *v = vertices_.data() + first + g * n;
        double sx = 0, sy = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (moved) {
                TXYZ p{v[k].x, v[k].y, v[k].z};
                transform_.TransformPoint(p);
                v[k].x = p.x;
                v[k].y = p.y;
                v[k].z = p.z;
            }
            // Every added vertex's colour is overwritten with color_, whatever the caller passed.
            v[k].color = color_;
            sx += v[k].x;
            sy += v[k].y;
        }
        // The centre is the mean x and y of the group's vertices; z plays no part in culling.
        const double cx = sx / double(n), cy = sy / double(n);
        // The radius is the largest |dx| + |dy| from the centre, which is never less than the
        // straight distance, so every vertex lies within it. Example: the triangle (0, 0), (3, 0),
        // (0, 3) has centre (1, 1) and sums 2, 3 and 3, giving radius 3 against a true reach of
        // about 2.24.
        double radius = 0;
        for (std::size_t k = 0; k < n; ++k)
            radius = std::max(radius, std::fabs(v[k].x - cx) + std::fabs(v[k].y - cy));

        // Ids come from the shared counter 4096 at a time, so most adds need no atomic step. Each
        // new block starts above every earlier one, so ids_ stays ascending, which the binary
        // search in IndexOf relies on.
        if (nextId_ == idLimit_) {
            constexpr uint64_t Block = 4096;
            nextId_ = NewDxSerials(Block);
            idLimit_ = nextId_ + Block;
        }
        ids_.push_back(nextId_++);
        owners_.push_back(owner);
        centerX_.push_back(float(cx));
        centerY_.push_back(float(cy));
        radius_.push_back(float(radius));
        // New groups take the collection's current layer mask.
        layers_.push_back(layerMask_);
        deleted_.push_back(0);
        const std::size_t index = ids_.size() - 1;
        // The group is tested against the last view given to SetView, so it is visible before the
        // next cull. visible_ stays ascending because the new index is the largest.
        if (PassesCull(index))
            visible_.push_back(static_cast<uint32_t>(index));
    }
    ExtendBoxes(ids_.size() - count, count);
}

// Returns the index of id, or -1 when it is absent or was removed.
std::ptrdiff_t TDxPrimCollection::IndexOf(TDxGroupId id) const {
    const std::size_t n = ids_.size();
    // The ids of one owner's build follow one another: look right after the last one found first.
    if (hint_ < n && ids_[hint_] == id)
        return static_cast<std::ptrdiff_t>(hint_++);
    // Otherwise it does a binary search, which is valid only because ids_ is ascending.
    const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (it == ids_.end() || *it != id)
        return -1;
    const std::size_t i = static_cast<std::size_t>(it - ids_.begin());
    hint_ = i + 1;
    return static_cast<std::ptrdiff_t>(i);
}

// Sets flags without moving any data. Unknown ids and ids already flagged are skipped, so
// deletedCount_ and the block counts rise once per group. A nonzero block count stops Draw from
// taking that block whole, and the vertices stay until Compact or DeleteOwner packs them.
void TDxPrimCollection::MarkDeleted(std::span<const TDxGroupId> groups) {
    for (TDxGroupId id : groups) {
        const std::ptrdiff_t i = IndexOf(id);
        if (i >= 0 && !deleted_[static_cast<std::size_t>(i)]) {
            deleted_[static_cast<std::size_t>(i)] = 1;
            ++deletedCount_;
            ++blockDeleted_[static_cast<std::size_t>(i) / BoxGroups];
        }
    }
}

// Packs the kept groups to the front in their old order, so ids_ stays ascending. remap_ records
// where each old index went, with UINT32_MAX for a removed group.
template <class Pred> void TDxPrimCollection::RemoveIf(Pred remove) {
    const std::size_t n = ids_.size(), vpp = vertsPerPrim_;
    constexpr uint32_t Gone = UINT32_MAX;
    remap_.resize(n);
    std::size_t out = 0, recentKept = 0, deletedKept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (remove(i)) {
            remap_[i] = Gone;
            continue;
        }
        remap_[i] = static_cast<uint32_t>(out);
        // A group that has not moved needs no copy; once one group is removed, every later kept
        // group shifts down.
        if (out != i) {
            ids_[out] = ids_[i];
            owners_[out] = owners_[i];
            centerX_[out] = centerX_[i];
            centerY_[out] = centerY_[i];
            radius_[out] = radius_[i];
            layers_[out] = layers_[i];
            deleted_[out] = deleted_[i];
            std::memcpy(static_cast<void *>(&vertices_[out * vpp]), &vertices_[i * vpp],
                        vpp * sizeof(TDxVertex));
        }
        // recentStart_ becomes the number of kept groups that stood before it, so the groups added
        // since ClearNew remain the tail. Example: groups 0 to 5 with recentStart_ 4 and group 1
        // removed give recentStart_ 3.
        recentKept += i < recentStart_;
        // Survivors that are still flagged are counted, because a removal by owner keeps them.
        deletedKept += deleted_[out];
        ++out;
    }
    ids_.resize(out);
    owners_.resize(out);
    centerX_.resize(out);
    centerY_.resize(out);
    radius_.resize(out);
    layers_.resize(out);
    deleted_.resize(out);
    vertices_.resize(out * vpp);
    recentStart_ = recentKept;
    deletedCount_ = deletedKept;
    // The old hint may point past the new end; IndexOf checks it against the size.
    hint_ = 0;
    // Groups have shifted between blocks, so every summary is rebuilt from scratch.
    boxes_.clear();
    blockLayers_.clear();
    blockDeleted_.clear();
    ExtendBoxes(0, out);
    std::size_t v = 0;
    // remap_ lowers indices without reordering them, so the visible list stays ascending and loses
    // the removed groups without a new cull.
    for (uint32_t i : visible_)
        if (remap_[i] != Gone)
            visible_[v++] = remap_[i];
    visible_.resize(v);
}

// The scan avoids a full pack and summary rebuild when the owner has no groups here.
void TDxPrimCollection::DeleteOwner(TDxOwnerKey owner) {
    if (std::find(owners_.begin(), owners_.end(), owner) == owners_.end())
        return;
    RemoveIf([&](std::size_t i) { return owners_[i] == owner; });
}

// Marks every current group as old for GetNewGroups.
void TDxPrimCollection::ClearNew() {
    recentStart_ = ids_.size();
}

// Returns the ids added since the last ClearNew, in the order they were added. Clear sets the mark
// to zero, so after a Clear every group counts as new.
void TDxPrimCollection::GetNewGroups(std::vector<TDxGroupId> &groups) const {
    groups.assign(ids_.begin() + static_cast<std::ptrdiff_t>(recentStart_), ids_.end());
}

// Recomputes visible_ only when the centre and radius together have moved at least CullMargin
// since the last recompute; smaller moves keep the old list.
void TDxPrimCollection::SetView(const TXYZ &center, float radius) {
    if (VectorDistance(center, viewCenter_) + std::fabs(double(radius) - viewRadius_) < CullMargin)
        return;
    viewCenter_ = center;
    viewRadius_ = radius;
    // The cull test of every group (PassesCull) in one branch-free pass, then the indices of those passing.
    const std::size_t n = ids_.size();
    cullPass_.resize(n);
    const float *cx = centerX_.data(), *cy = centerY_.data(), *cr = radius_.data();
    const uint8_t *deleted = deleted_.data();
    uint8_t *pass = cullPass_.data();
    const double vx = center.x, vy = center.y, dz2 = double(center.z) * center.z;
    const double base = double(radius) + CullMargin;
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = double(cx[i]) - vx, dy = double(cy[i]) - vy, reach = base + cr[i];
        // Bitwise & on the three tests keeps the loop free of branches while giving the same
        // result as PassesCull.
        pass[i] = uint8_t((reach > 0) & (dx * dx + dy * dy + dz2 < reach * reach) & (deleted[i] == 0));
    }
    visible_.clear();
    std::size_t i = 0;
    // Reading eight pass bytes as one word skips eight failing groups with a single test, and the
    // tail under eight is scanned singly. The list comes out ascending, which the block test in
    // Draw needs.
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, pass + i, 8);
        if (word == 0)
            continue;
        for (std::size_t k = 0; k < 8; ++k)
            if (pass[i + k])
                visible_.push_back(static_cast<uint32_t>(i + k));
    }
    for (; i < n; ++i)
        if (pass[i])
            visible_.push_back(static_cast<uint32_t>(i));
}

// Packs only when at least a tenth of the groups are flagged. With 1000 groups, 99 deleted stay in
// place and 100 trigger a pack; below that, the cull drops flagged groups one by one.
void TDxPrimCollection::Compact() {
    if (deletedCount_ == 0 || deletedCount_ < ids_.size() / 10)
        return;
    RemoveIf([this](std::size_t i) { return deleted_[i] != 0; });
}

// Splits groups [first, last) at block edges into device runs. Each run carries its block's whole
// box and starts at group position at within the vertex array given to the draw. Example with
// BoxGroups = 4: groups 2 up to 10 at position 0 give runs of (start 0, count 2), (2, 4) and (6,
// 2).
void TDxPrimCollection::AddRuns(std::size_t first, std::size_t last, std::size_t at) {
    while (first < last) {
        const std::size_t b = first / BoxGroups;
        const std::size_t end = std::min(last, (b + 1) * BoxGroups);
        const TBox &box = boxes_[b];
        runs_.push_back({static_cast<UINT>(at), static_cast<UINT>(end - first), box.Min[0], box.Min[1],
                         box.Min[2], box.Max[0], box.Max[1], box.Max[2]});
        at += end - first;
        first = end;
    }
}

// Draws primitives groups from vertices using the runs gathered for them, then empties runs_,
// because run starts count from this vertex pointer. The texture is applied at most once per Draw:
// textureApplied_ is reset there and set here on first use.
void TDxPrimCollection::DrawChunk(const TDxDrawParams &params, const TDxVertex *vertices,
                                  std::size_t primitives) {
    if (primitives == 0)
        return;
    if (!params.Renderer)
        RaiseStreetError("TDxPrimCollection.Draw", "no renderer");
    TdxRenderer &renderer = *params.Renderer;
    if (texture_ && !textureApplied_) {
        texture_->Apply(renderer);
        textureApplied_ = true;
    }
    renderer.DrawPrimitiveRunsV(primType_, static_cast<int32_t>(primitives), vertices, sizeof(TDxVertex),
                                runs_);
    DrawCounters().DrawnPoints += primitives * vertsPerPrim_;
    runs_.clear();
}

// One process-wide counter set, created on first use.
TDrawCounters &DrawCounters() {
    static TDrawCounters counters;
    return counters;
}

void ResetDrawCounters() {
    DrawCounters() = {};
}

void TDxPrimCollection::Draw(const TDxDrawParams &params) {
    // Compacting first means no pack can shift indices after visible_ is built.
    Compact();
    if (ids_.empty())
        return;
    // The total counts every unflagged group, culled or not, while DrawnPoints counts only what
    // DrawChunk sends.
    DrawCounters().TotalPoints += (ids_.size() - deletedCount_) * vertsPerPrim_;
    SetView(params.ViewCenter, params.ViewRadius);
    if (visible_.empty())
        return;
    const std::size_t vpp = vertsPerPrim_;
    // chunkGroups is the number of whole groups that fit the draw buffer, so no group is split
    // between chunks.
    const std::size_t chunkGroups = ChunkVertices / vpp;
    if (drawBuffer_.size() < ChunkVertices)
        drawBuffer_.resize(ChunkVertices);
    const uint8_t *deleted = deleted_.data();
    const uint32_t *layers = layers_.data();
    const uint32_t mask = layerMask_;
    textureApplied_ = false;
    runs_.clear();
    std::size_t packed = 0; // groups gathered in the draw buffer
    // Sends whatever is packed; with nothing packed, DrawChunk returns at once.
    const auto flush = [&] {
        DrawChunk(params, drawBuffer_.data(), packed);
        packed = 0;
    };
    // Groups [first, last) follow one another and are all drawn.
    const auto stretch = [&](std::size_t first, std::size_t last) {
        // A run at least a chunk long is drawn straight from vertices_ without a copy. The packed
        // groups are flushed first so earlier groups still go first. Its runs start at 0 because
        // each chunk passes its own vertex pointer.
        if (last - first >= chunkGroups) {
            flush();
            for (std::size_t at = first; at < last; at += chunkGroups) {
                const std::size_t end = std::min(last, at + chunkGroups);
                AddRuns(at, end, 0);
                DrawChunk(params, vertices_.data() + at * vpp, end - at);
            }
            return;
        }
        // A shorter run is copied into the buffer after the groups already packed, with its run
        // starts offset by their number, and a full buffer is sent at once.
        while (first < last) {
            const std::size_t take = std::min(last - first, chunkGroups - packed);
            std::memcpy(static_cast<void *>(drawBuffer_.data() + packed * vpp),
                        vertices_.data() + first * vpp, take * vpp * sizeof(TDxVertex));
            AddRuns(first, first + take, packed);
            packed += take;
            first += take;
            if (packed == chunkGroups)
                flush();
        }
    };
    std::size_t runStart = 0, runLength = 0;
    const uint32_t *visible = visible_.data();
    const std::size_t visibleCount = visible_.size();
    for (std::size_t k = 0; k < visibleCount; ++k) {
        const uint32_t i = visible[k];
        // A whole block in view (its groups follow one another in the list) that needs no look at each
        // group joins the run at once: a street seen whole is mostly such blocks.
        if (i % BoxGroups == 0 && k + BoxGroups <= visibleCount &&
            visible[k + BoxGroups - 1] == i + BoxGroups - 1) {
            const std::size_t b = i / BoxGroups;
            // The block is taken whole only if none of its groups is flagged and its layer
            // intersection meets the mask, which guarantees every group would pass the test below;
            // otherwise its groups go through one by one.
            if (blockDeleted_[b] == 0 && (blockLayers_[b] & mask) != 0) {
                if (runLength && i == runStart + runLength) {
                    runLength += BoxGroups;
                } else {
                    if (runLength)
                        stretch(runStart, runStart + runLength);
                    runStart = i;
                    runLength = BoxGroups;
                }
                // Together with the loop's ++k, this skips the rest of the block's entries.
                k += BoxGroups - 1;
                continue;
            }
        }
        // Flagged groups are dropped, and so are groups whose nonzero mask misses the collection's
        // mask; a mask of 0 means any layer.
        if (deleted[i] || (layers[i] != 0 && (layers[i] & mask) == 0))
            continue;
        // Consecutive indices extend the open run, and a gap closes it and starts another.
        if (runLength && i == runStart + runLength) {
            ++runLength;
            continue;
        }
        if (runLength)
            stretch(runStart, runStart + runLength);
        runStart = i;
        runLength = 1;
    }
    if (runLength)
        stretch(runStart, runStart + runLength);
    flush();
    // Unbinds the texture, which also turns blending off, only if this draw applied one.
    if (textureApplied_)
        params.Renderer->SetTexture(nullptr);
}

// The collection owns this texture, and texture_ points at it.
void TDxPrimCollection::CreateOwnTexture() {
    ownTexture_ = std::make_unique<TTextureSurface>();
    texture_ = ownTexture_.get();
}

void TDxPrimCollection::SetTexture(TTextureSurface *texture) {
    // Passing back the owned texture keeps it. Any other value, null included, frees the owned
    // texture and points at the caller's texture, which the collection does not own.
    if (texture && texture == ownTexture_.get())
        return;
    ownTexture_.reset();
    texture_ = texture;
}

// The file is read before the owned texture is replaced, so the previous texture is dropped only
// after LoadFromFile returns.
void TDxPrimCollection::LoadTexture(const std::string &fileName) {
    TBitmap bitmap;
    bitmap.LoadFromFile(fileName);
    CreateOwnTexture();
    texture_->Assign(bitmap);
}

// The span points into vertices_ and holds only until the batch next grows or packs; the centre's
// z is always 0.
TDxPrimGroup TDxPrimCollection::Group(std::size_t i) const {
    if (i >= ids_.size())
        RaiseStreetError("TDxPrimCollection.Group", "index " + std::to_string(i) + " out of range");
    return {ids_[i],
            owners_[i],
            layers_[i],
            deleted_[i] != 0,
            TXYZ{centerX_[i], centerY_[i], 0},
            radius_[i],
            std::span<const TDxVertex>(vertices_.data() + i * vertsPerPrim_, vertsPerPrim_)};
}

/*
 * Holds one street: a point pool, one item list and one set of draw batches per type code, a
 * registry of item containers bound to the street, the selection, group names and drawing options.
 * Clear and DeleteItems free items in a fixed order: mark them dying, tell the process-wide
 * freeing listeners, purge every holding container once, extract the items from their lists, then
 * drop or detach their vertices. Merge moves another street's items, vertices, definitions and
 * groups in after checking id room. Searches use ItemIndex_, which is invalidated whenever items
 * or points move wholesale. Option setters write the name=value text and refresh cached values and
 * dependent item types.
 */
#include "model/StreetStructure.h"

#include "engine/DxRenderer.h"
#include "engine/NumText.h"
#include "engine/StreetError.h"
#include "model/AbstractItem.h"
#include "model/MergeMap.h"
#include "model/PolygonItem.h"

#include "engine/UndefinedValue.h"
#include "model/ItemTypeCodes.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

namespace {

// Zero and NaN both count as unset, so the getters fall back to their defaults for either.
bool ZeroOrNan(double v) {
    return v == 0 || std::isnan(v);
}

// Process-wide counter; each purge pass takes a fresh mark, so a container is collected once per
// pass without any mark left from earlier passes having to be cleared.
uint64_t NextPurgeMark() {
    static uint64_t mark = 0;
    return ++mark;
}

} // namespace

// Returned by GetEcefMap when all three stored coordinates are zero or NaN; Extra keeps its
// default value.
TEcefMapRec DefaultEcefMap() {
    TEcefMapRec r;
    r.X = 2860517.82;
    r.Y = 2194813.71;
    r.Z = 5243620.5;
    return r;
}

namespace {

// Each constructed street gets the next serial, starting at 1.
uint64_t NextStreetSerial() {
    static uint64_t last = 0;
    return ++last;
}

// One list shared by all streets, in the order the listeners were added.
std::vector<std::pair<uint64_t, TItemsFreeingHandler>> &FreeingListeners() {
    static std::vector<std::pair<uint64_t, TItemsFreeingHandler>> listeners;
    return listeners;
}

void NotifyItemsFreeing(TStreetStructure &street, std::span<TAbstractItem *const> items) {
    if (items.empty())
        return;
    // A listener may remove itself (or others) while it is told.
    const auto listeners = FreeingListeners();
    for (const auto &[token, handler] : listeners)
        handler(street, items);
}

} // namespace

// Tokens start at 1 and only grow, so a token is never reused by a later listener.
uint64_t AddItemsFreeingListener(TItemsFreeingHandler handler) {
    static uint64_t last = 0;
    FreeingListeners().emplace_back(++last, std::move(handler));
    return last;
}

// An unknown or already removed token removes nothing.
void RemoveItemsFreeingListener(uint64_t token) {
    std::erase_if(FreeingListeners(), [&](const auto &e) { return e.first == token; });
}

// One list is created for each type code, with its class from ItemClasses; the main-axis reference
// is bound here so that it stays with the street through Clear.
TStreetStructure::TStreetStructure() : Serial_(NextStreetSerial()) {
    Pool_.SetStreet(this);
    for (int code = 0; code < ItemTypeCount; ++code)
        Lists_[static_cast<std::size_t>(code)] = std::make_unique<TItemList>(this, code, ItemClasses[code]);
    MainAxisRef_.Bind(this);
}

TStreetStructure::~TStreetStructure() {
    // Set before Clear so that Clear does not republish the definition batches of a street being
    // destroyed.
    Destroying_ = true;
    Clear();
}

// Codes outside the type range raise instead of indexing past Lists_.
TItemList &TStreetStructure::Lists(int code) const {
    if (!IsItemTypeCode(code))
        RaiseStreetError("TStreetStructure.Lists",
                         "type code " + std::to_string(code) + " out of range 0..40");
    return *Lists_[static_cast<std::size_t>(code)];
}

TItemBatches &TStreetStructure::TypeBatches(int code) {
    if (!IsItemTypeCode(code))
        RaiseStreetError("TStreetStructure.TypeBatches",
                         "type code " + std::to_string(code) + " out of range 0..40");
    return TypeBatches_[static_cast<std::size_t>(code)];
}

const TItemBatches &TStreetStructure::TypeBatches(int code) const {
    return const_cast<TStreetStructure *>(this)->TypeBatches(code);
}

// Serial 0 never matches, and null batch slots are skipped; the search is linear over the type's
// batches.
TItemBatch *TStreetStructure::FindTypeBatch(int code, uint64_t serial) const {
    if (serial == 0 || !IsItemTypeCode(code))
        return nullptr;
    for (const TItemBatchPtr &b : TypeBatches_[static_cast<std::size_t>(code)])
        if (b && b->Serial() == serial)
            return b.get();
    return nullptr;
}

bool TStreetStructure::IsTypeBatch(int code, const TItemBatch *batch) const {
    // Both serial and identity must match, so a different batch object that carries the same
    // serial gives false.
    return batch && FindTypeBatch(code, batch->Serial()) == batch;
}

void TStreetStructure::Register(TConnectedItems *c) {
    // The container keeps its own slot index so that Unregister finds it without a search.
    c->RegistryIndex_ = Registry_.size();
    Registry_.push_back(c);
}

void TStreetStructure::Unregister(TConnectedItems *c) {
    // Swap-and-pop: with Registry_ = [A, B, C], removing A moves C to slot 0 and sets C's index to
    // 0. The guard ignores a container whose index is stale or that belongs to another street's
    // registry.
    const std::size_t i = c->RegistryIndex_;
    if (i >= Registry_.size() || Registry_[i] != c)
        return;
    Registry_[i] = Registry_.back();
    Registry_[i]->RegistryIndex_ = i;
    Registry_.pop_back();
}

void TStreetStructure::SetModified() {
    // ChangeCount_ grows on every call, even when Modified_ was already true; Touched_ is only
    // ever set here.
    Modified_ = true;
    ++ChangeCount_;
    Touched_ = true;
}

// ---- Clearing

void TStreetStructure::Clear() {
    // Every item goes at once. Containers outside the street (or of other streets) that hold them are
    // purged first; the street's own containers are emptied; the vertices are dropped with the pool, so
    // nobody is notified of vertices that are about to vanish.
    const uint64_t mark = NextPurgeMark();
    // The spatial index would otherwise keep pointers to items about to be destroyed.
    ItemIndex_.Invalidate();
    std::vector<TAbstractItem *> items;
    for (const auto &list : Lists_)
        for (const auto &item : *list) {
            // Marked before the listeners run so that a DeleteItems reached from a handler skips
            // these items, and so that PurgeDying can recognise them.
            item->Dying_ = true;
            items.push_back(item.get());
        }
    // Listeners hear of the items while they are still whole and in their lists.
    NotifyItemsFreeing(*this, items);
    std::vector<TConnectedItems *> holders;
    for (TAbstractItem *item : items)
        item->Holders_.ForEach([&](TConnectedItems *c) {
            // The mark gathers each holding container once, however many dying items it holds.
            if (c->PurgeMark_ != mark) {
                c->PurgeMark_ = mark;
                holders.push_back(c);
            }
        });
    for (TConnectedItems *c : holders)
        c->PurgeDying();
    for (TAbstractItem *item : items)
        item->Holders_.Reset();
    // A copy is iterated so that a container changing the registry while it clears does not
    // disturb the loop.
    for (TConnectedItems *c : std::vector<TConnectedItems *>(Registry_))
        c->Clear();
    Selection_.Clear();

    // Owner lists are emptied first, so that detaching no longer has lists to tell when the items
    // go.
    for (int i = 0; i < Pool_.Count(); ++i)
        Pool_.Points(i)->Owners.clear();
    for (const auto &list : Lists_) {
        // ExtractDying hands over the items marked above; clearing owned destroys them.
        std::vector<std::unique_ptr<TAbstractItem>> owned = list->ExtractDying();
        for (auto &item : owned)
            item->Points.ForgetRecords();
        owned.clear();
        // Ids restart from 1 for the next items of the type.
        list->MaxId_ = 0;
        list->Dirty = false;
    }

    LineDefs_.Clear();
    FigDefs_.Clear();
    // Definitions emptied during destruction are not republished to batches the street is about to
    // drop.
    if (!Destroying_) {
        LineDefs_.PublishBatches(*this);
        FigDefs_.PublishBatches(*this);
    }
    for (TItemBatches &b : TypeBatches_)
        b.clear();
    // The pool goes only after every item that referred to its vertices has been destroyed.
    Pool_.Clear();
    // Containers bound to the street that belong to no item (other than the main axis) leave it.
    for (TConnectedItems *c : std::vector<TConnectedItems *>(Registry_))
        if (c != &MainAxisRef_ && !c->Owner_)
            c->Bind(nullptr);
    // Name, start, finish, options and block definitions are kept here; ClearFileFields resets
    // those separately.
    Modified_ = false;
    TagSetSize_ = StoredTagSetSize;
    Placement_.ResetStack();
    Placement_.LoadIdentity();
    GroupNames_.Clear();
    // A default view would have scale 0, which the rest of the street treats as unset; the default
    // scale is set explicitly.
    View_ = TStreetView{};
    View_.Scale = DefaultViewScale;
}

// ---- Items

void TStreetStructure::SetMainAxis(TAbstractItem *axis) {
    // The main axis lives in slot 0 of the street's own reference container.
    MainAxisRef_.Put(0, axis);
}

void TStreetStructure::DeleteItems(std::span<TAbstractItem *const> items) {
    std::vector<TAbstractItem *> dying;
    dying.reserve(items.size());
    // Every item is checked before any is marked, so a foreign item raises with nothing changed.
    for (TAbstractItem *item : items)
        if (item && item->Street_ != this)
            RaiseStreetError("TStreetStructure.DeleteItems",
                             "an item of another street cannot be freed here");
    for (TAbstractItem *item : items) {
        // Nulls, duplicates (already marked dying by an earlier pass of this loop) and items in no
        // list are skipped.
        if (!item || item->Dying_ || !item->List_)
            continue;
        item->Dying_ = true;
        dying.push_back(item);
    }
    // Returns before SetModified, so deleting nothing leaves the street unmodified.
    if (dying.empty())
        return;
    NotifyItemsFreeing(*this, dying);

    // 1. The groups leave the batches.
    for (TAbstractItem *item : dying)
        item->MarkBatchGroupsDeleted();
    // 2. Every container holding one of them drops it, each container in one pass.
    const uint64_t mark = NextPurgeMark();
    std::vector<TConnectedItems *> holders;
    for (TAbstractItem *item : dying)
        item->Holders_.ForEach([&](TConnectedItems *c) {
            if (c->PurgeMark_ != mark) {
                c->PurgeMark_ = mark;
                holders.push_back(c);
            }
        });
    for (TConnectedItems *c : holders)
        c->PurgeDying();
    for (TAbstractItem *item : dying)
        item->Holders_.Reset();
    // 3. They leave their lists, one compaction per list.
    std::vector<const TItemList *> touched; // a few: one per item type among them
    // A linear search suffices, since there are at most as many entries as item types.
    for (TAbstractItem *item : dying)
        if (std::find(touched.begin(), touched.end(), item->List_) == touched.end())
            touched.push_back(item->List_);
    std::vector<std::unique_ptr<TAbstractItem>> owned;
    // Walking Lists_ rather than touched fixes the extraction, and so the order of owned, to
    // type-code order.
    for (const auto &list : Lists_) {
        if (std::find(touched.begin(), touched.end(), list.get()) == touched.end())
            continue;
        for (auto &item : list->ExtractDying())
            owned.push_back(std::move(item));
    }
    // 4. Their vertices are detached last. Each freed item first reacts once to losing them (the followers
    // of a curve, the signs of a chain below a sign hear of it) while its vertices still join it to them.
    // Then every list that shared a vertex with one of them is told once that its vertices changed: told
    // per vertex and per item, a list whose neighbours go would rebuild what it derives from them as often.
    for (auto &item : owned)
        item->PointsChanged();
    std::vector<TStreetPointRec *> shared;
    for (auto &item : owned)
        item->Points.DetachAll(shared);
    owned.clear();
    // In the order first met, so that the lists hear it in the same order every time.
    std::vector<TPointList *> sharers;
    std::unordered_set<const TPointList *> met;
    met.reserve(shared.size());
    // Each point list is told at most once, in the order its shared vertices were first met.
    for (TStreetPointRec *rec : shared)
        for (TPointList *l : rec->Owners)
            if (met.insert(l).second)
                sharers.push_back(l);
    for (TPointList *l : sharers)
        l->SharersLeft();
    // Marked modified once for the whole batch, whatever its size.
    SetModified();
}

void TStreetStructure::RemoveItemReferences(TAbstractItem *item) {
    if (!item)
        return;
    // Takes the item out of every container that holds it; the item itself stays in its list.
    for (TConnectedItems *c : item->Holders_.Containers())
        c->Remove(item);
}

void TStreetStructure::Merge(TStreetStructure &other, bool bindOwnItems) {
    // Merging a street into itself raises.
    if (&other == this)
        RaiseStreetError("TStreetStructure.Merge", "a street cannot take over itself");
    // Everything that can fail is checked before anything moves.
    if (static_cast<int64_t>(Pool_.MaxId()) + other.Pool_.Count() > std::numeric_limits<int32_t>::max())
        RaiseStreetError("TStreetStructure.Merge", "no point ids left for the merged points");
    for (int code = 0; code < ItemTypeCount; ++code)
        if (static_cast<int64_t>(Lists(code).MaxId()) + other.Lists(code).Count() >
            std::numeric_limits<int32_t>::max())
            RaiseStreetError("TStreetStructure.Merge",
                             "no item ids left for the merged items of type " + std::to_string(code));

    // Both indexes hold items whose ownership is about to change.
    ItemIndex_.Invalidate();
    other.ItemIndex_.Invalidate();
    TMergeMap map;
    map.BindOwnItems = bindOwnItems;
    TUsedNames used;
    std::vector<Cp1251String> groups;
    for (int code = 0; code < ItemTypeCount; ++code) {
        // Recorded per type before anything is appended, e.g. a list with MaxId 10 records 11.
        map.FirstMovedId[static_cast<std::size_t>(code)] = Lists(code).MaxId() + 1;
        // A copy of the other list's id table as it was before the move, taken for resolving
        // references through the map.
        map.OldIds[static_cast<std::size_t>(code)] = other.Lists(code).ById_;
        for (const auto &item : other.Lists(code)) {
            item->GetUsedNames(used);
            // Groups are deduplicated case-insensitively, keeping the first spelling met.
            if (!item->GroupName().Empty() &&
                std::none_of(groups.begin(), groups.end(),
                             [&](const Cp1251String &g) { return SameText(g, item->GroupName()); }))
                groups.push_back(item->GroupName());
        }
    }

    // The definitions and groups the moved items use come along when this street lacks them.
    BringDefinitions(other, used);
    for (const Cp1251String &g : groups) {
        // A group this street already has keeps its own value; only missing groups are copied with
        // the other street's line.
        if (GroupNames_.IndexOfName(g) >= 0)
            continue;
        const int j = other.GroupNames_.IndexOfName(g);
        if (j >= 0)
            GroupNames_.Add(other.GroupNames_.Lines(j));
    }

    Pool_.Append(other.Pool_);
    std::vector<TAbstractItem *> moved;
    for (int code = 0; code < ItemTypeCount; ++code) {
        TItemList &mine = Lists(code);
        const int before = mine.Count();
        mine.Append(other.Lists(code));
        // The items appended start at the list's previous count.
        for (int i = before; i < mine.Count(); ++i)
            moved.push_back(mine.Items(i));
    }
    // Only containers owned by moved items are resolved against the merge map.
    for (TAbstractItem *item : moved)
        for (TConnectedItems *c : item->OwnContainers_)
            c->ResolveWith(&map);
    // The other street keeps its own containers, but what they held has left it.
    for (TConnectedItems *c : std::vector<TConnectedItems *>(other.Registry_))
        c->Clear();
    other.Selection_.Clear();
    // Their activity follows this street's groups now.
    for (TAbstractItem *item : moved)
        item->SetGroupName(item->GroupName());
    SetModified();
}

namespace {

bool Excluded(std::span<TAbstractItem *const> exclusion, const TAbstractItem *item) {
    // A linear search, used for small exclusion lists.
    return std::find(exclusion.begin(), exclusion.end(), item) != exclusion.end();
}

// The index's candidates grouped by type code, each group in list order.
TAbstractItem *Itself(TAbstractItem *item) {
    // Passed to NearestByHitTest as the identity accessor, since the groups already hold items.
    return item;
}

std::array<std::vector<TAbstractItem *>, ItemTypeCount> ByType(std::vector<TAbstractItem *> &candidates,
                                                               std::span<TAbstractItem *const> exclusion) {
    // Sorted by list order so that each type group comes out in list order, whatever order the
    // index returned.
    std::sort(candidates.begin(), candidates.end(),
              [](const TAbstractItem *a, const TAbstractItem *b) { return a->ListOrder() < b->ListOrder(); });
    std::unordered_set<const TAbstractItem *> excluded;
    // More than 16 exclusions go into a hash set; for fewer, a linear search is used on each
    // candidate.
    if (exclusion.size() > 16)
        excluded.insert(exclusion.begin(), exclusion.end());
    std::array<std::vector<TAbstractItem *>, ItemTypeCount> groups;
    for (TAbstractItem *item : candidates) {
        // Inactive items are never candidates.
        if (!item->Active)
            continue;
        if (excluded.empty() ? Excluded(exclusion, item) : excluded.contains(item))
            continue;
        groups[static_cast<std::size_t>(item->GetTypeCode())].push_back(item);
    }
    return groups;
}

} // namespace

// Both searches give what a scan of every list gives (the lists' own FindNearest and CollectNearest):
// the index only leaves out items that cannot come within the distance.
TAbstractItem *TStreetStructure::FindNearestItem(const TXYZ &point, const TItemTypeSet &types,
                                                 double maxDistance,
                                                 std::span<TAbstractItem *const> exclusion) {
    std::vector<TAbstractItem *> candidates;
    // Candidates come from the index within maxDistance of the point's x and y, limited to the
    // requested types.
    ItemIndex_.Near(point.x, point.y, maxDistance, types, candidates);
    const auto groups = ByType(candidates, exclusion);
    TAbstractItem *best = nullptr;
    THitRank bestRank;
    // Of equal ranks the higher type code wins.
    for (int code = ItemTypeCount - 1; code >= 0; --code) {
        if (!types.Contains(code))
            continue;
        THitRank rank;
        TAbstractItem *cand =
            NearestByHitTest(groups[static_cast<std::size_t>(code)], Itself, point, maxDistance, &rank);
        // The strict comparison keeps the earlier find on a tie, and codes are scanned from high
        // to low; nullptr when no type yields a hit.
        if (cand && (!best || rank < bestRank)) {
            best = cand;
            bestRank = rank;
        }
    }
    return best;
}

void TStreetStructure::CollectNearestItems(const TXYZ &point, const TItemTypeSet &types, double maxDistance,
                                           std::span<TAbstractItem *const> exclusion,
                                           std::vector<TAbstractItem *> &result) {
    std::vector<TAbstractItem *> candidates;
    ItemIndex_.Near(point.x, point.y, maxDistance, types, candidates);
    const auto groups = ByType(candidates, exclusion);
    std::vector<std::pair<THitRank, TAbstractItem *>> ranked;
    for (int code = ItemTypeCount - 1; code >= 0; --code) {
        if (!types.Contains(code))
            continue;
        THitRank rank;
        // At most one item per type, the nearest of its type; the result is appended to, never
        // cleared.
        if (TAbstractItem *cand =
                NearestByHitTest(groups[static_cast<std::size_t>(code)], Itself, point, maxDistance, &rank))
            ranked.emplace_back(rank, cand);
    }
    // Equal ranks stay in type order, the higher code first.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &r : ranked)
        result.push_back(r.second);
}

void TStreetStructure::ItemsNearRect(const TItemBounds &rect, const TItemTypeSet &types,
                                     std::vector<TAbstractItem *> &result) {
    std::vector<TAbstractItem *> found;
    // Unlike the nearest-item searches, inactive items are not filtered out here, and there is no
    // exclusion list.
    ItemIndex_.InRect(rect, types, found);
    // Ordered by type code, then by list order within a type, and appended to result.
    std::sort(found.begin(), found.end(), [](const TAbstractItem *a, const TAbstractItem *b) {
        return a->GetTypeCode() != b->GetTypeCode() ? a->GetTypeCode() < b->GetTypeCode()
                                                    : a->ListOrder() < b->ListOrder();
    });
    result.insert(result.end(), found.begin(), found.end());
}

void TStreetStructure::InvalidateAllItems() {
    for (const auto &list : Lists_)
        list->InvalidateAll();
}

void TStreetStructure::AllPointsMoved() {
    ItemIndex_.Invalidate();
    // Items' handlers can test AllPointsMoving_ while it is true; the guard below resets it on an
    // exception as well.
    AllPointsMoving_ = true;
    // Cleared however the items' handlers end.
    struct TMoving {
        bool &Flag;
        ~TMoving() { Flag = false; }
    } moving{AllPointsMoving_};
    for (const auto &list : Lists_)
        for (const auto &item : *list)
            item->Points.SetChangedAlone();
    SetModified();
}

void TStreetStructure::InvalidateType(int code) {
    // A bad code raises through Lists.
    Lists(code).InvalidateAll();
}

// ---- Drawing

void TStreetStructure::UpdateGraphics(const TItemTypeSet &types) {
    for (int code = 0; code < ItemTypeCount; ++code) {
        TItemList &list = Lists(code);
        // Lists that are out of the set, empty or clean are skipped.
        if (!types.Contains(code) || list.Count() == 0 || !list.Dirty)
            continue;
        for (const auto &item : list)
            item->UpdateGraphics();
        // Cleared only after every item was updated, so a list stays dirty if an item's update
        // throws.
        list.Dirty = false;
    }
}

void TStreetStructure::Draw(const TDxDrawParams &params, const TItemTypeSet &types, uint32_t layerMask) {
    // The placement applies to the street's points before the world transform, for this drawing only.
    TMatrixShell *world = params.Renderer ? &params.Renderer->World() : nullptr;
    // A drawing without a renderer skips the placement.
    if (world) {
        world->PushMatrix();
        world->MultMatrix(false, Placement_.GetMatrix());
    }
    struct TPop {
        TMatrixShell *World;
        // Pops on every exit, including an exception from an item's drawing, so the world stack
        // stays balanced.
        ~TPop() {
            if (World)
                World->PopMatrix();
        }
    } pop{world};
    // Graphics are brought up to date before any batch is drawn.
    UpdateGraphics(types);
    for (int code = 0; code < ItemTypeCount; ++code) {
        TItemList &list = Lists(code);
        if (!types.Contains(code) || list.Count() == 0)
            continue;
        for (const TItemBatchPtr &b : TypeBatches_[static_cast<std::size_t>(code)]) {
            if (!b)
                continue;
            // The layer mask is applied to each batch before it draws; null batch slots are
            // skipped.
            b->SetLayerFilter(layerMask);
            b->Draw(params);
        }
        // The list draws what its items draw themselves, after the type's batches.
        list.DrawAll(params, layerMask);
    }
}

// ---- Groups

void TStreetStructure::SetGroupNames(const TNameValueList &names) {
    // An identical list changes nothing and refreshes nothing.
    if (names == GroupNames_)
        return;
    GroupNames_ = names;
    SetModified();
    RefreshActiveAll();
}

void TStreetStructure::SetGroupValue(const Cp1251String &group, const Cp1251String &value) {
    // Only a change the list reports marks the street modified and refreshes items, and only items
    // of that group.
    if (GroupNames_.SetValue(group, value)) {
        SetModified();
        RefreshGroupActive(group);
    }
}

void TStreetStructure::RefreshActiveAll() {
    for (const auto &list : Lists_)
        for (const auto &item : *list)
            item->SetGroupName(item->GroupName());
}

void TStreetStructure::RefreshGroupActive(const Cp1251String &group) {
    for (const auto &list : Lists_)
        for (const auto &item : *list)
            if (SameText(item->GroupName(), group))
                item->SetGroupName(item->GroupName());
}

void TStreetStructure::RenameGroup(const Cp1251String &oldName, const Cp1251String &newName) {
    const int i = GroupNames_.IndexOfName(oldName);
    // An unknown old name raises before anything changes.
    if (i < 0)
        RaiseStreetError("TStreetStructure.RenameGroup", "no group \"" + oldName.Bytes() + "\"");
    // The line is rewritten as newName=value, keeping the group's value.
    GroupNames_.SetLine(i, newName + Cp1251String("=") + GroupNames_.ValueFromIndex(i));
    for (const auto &list : Lists_)
        for (const auto &item : *list)
            if (item->GroupName() == oldName)
                item->GroupName_ = newName;
    SetModified();
}

// ---- Options

Cp1251String TStreetStructure::GetStrOption(const Cp1251String &name) const {
    return DrawOpts_.Values(name);
}

bool TStreetStructure::GetBoolOption(const Cp1251String &name) const {
    // Only the exact text "1" is true; a missing option or "true" is false.
    return GetStrOption(name) == Cp1251String("1");
}

int32_t TStreetStructure::GetIntOption(const Cp1251String &name) const {
    // Text that is not an integer, or a missing option, gives 0.
    return StrToIntDef(GetStrOption(name).Bytes(), 0);
}

float TStreetStructure::GetFloatOption(const Cp1251String &name) const {
    double v = 0;
    // Unparsable, infinite or NaN text, or a magnitude beyond UndefinedValue, gives 0.
    if (!TryStrToFloat(GetStrOption(name).Bytes(), v) || !std::isfinite(v) || std::fabs(v) > UndefinedValue)
        return 0;
    return static_cast<float>(v);
}

void TStreetStructure::SetStrOption(const Cp1251String &name, const Cp1251String &value) {
    // Options are saved with the street: a change is a change of the street.
    if (DrawOpts_.SetValue(name, value)) {
        SetModified();
        if (SameText(name, Cp1251String("ZnakScale"))) {
            // Zeroing the cache makes GetZnakScale read the option again on its next call.
            ZnakScaleCache_ = 0;
            // Label places write at the sign scale.
            InvalidateType(RazmetLabelPlaceTypeCode);
        }
    }
}

void TStreetStructure::SetOptionText(const char *name, const Cp1251String &value) {
    SetStrOption(Cp1251String(name), value);
}

void TStreetStructure::SetBoolOption(const Cp1251String &name, bool value) {
    // Stored as "1" or "0", the only form GetBoolOption reads as true or false.
    SetStrOption(name, Cp1251String(value ? "1" : "0"));
}

void TStreetStructure::SetIntOption(const Cp1251String &name, int32_t value) {
    SetStrOption(name, Cp1251String(IntToStr(value)));
}

void TStreetStructure::SetFloatOption(const Cp1251String &name, float value) {
    SetStrOption(name, Cp1251String(FloatToStr(value)));
}

float TStreetStructure::GetRazmerScale() const {
    // An unset (0 or NaN) scale reads as 1.
    return ZeroOrNan(RazmerScale_) ? 1.0f : RazmerScale_;
}

double TStreetStructure::GetRazmerRound() const {
    // An unset (0 or NaN) rounding step reads as 0.05.
    return ZeroOrNan(RazmerRound_) ? 0.05 : RazmerRound_;
}

void TStreetStructure::SetRazmerScale(float s) {
    // A NaN argument never equals the field, so it is always stored and written.
    if (s == RazmerScale_)
        return;
    RazmerScale_ = s;
    // The option text is kept in step with the field, so that it is saved with the street.
    SetOptionText("RazmerScale", Cp1251String(FloatToStr(s)));
    InvalidateType(RazmerTypeCode);
}

void TStreetStructure::SetRazmerColor(int32_t c) {
    if (c == RazmerColor_)
        return;
    RazmerColor_ = c;
    SetOptionText("RazmerColor", Cp1251String(IntToStr(c)));
    InvalidateType(RazmerTypeCode);
}

void TStreetStructure::SetRazmerRound(double d) {
    if (d == RazmerRound_)
        return;
    RazmerRound_ = d;
    SetOptionText("RazmerRound", Cp1251String(FloatToStr(d)));
    InvalidateType(RazmerTypeCode);
}

double TStreetStructure::GetTotalArea(int code) const {
    // Only items that are polygons contribute; an empty list or one with no polygons gives 0.
    double sum = 0;
    for (const auto &item : Lists(code))
        if (auto *polygon = dynamic_cast<TPolygonItem *>(item.get()))
            sum += polygon->Area();
    return sum;
}

float TStreetStructure::GetZnakScale() {
    // The scale is stored in percent: an option of 150 gives 1.5. A missing option gives 0, which
    // reads as 1 and is read again on the next call.
    if (ZeroOrNan(ZnakScaleCache_))
        ZnakScaleCache_ = static_cast<float>(GetIntOption(Cp1251String("ZnakScale")) / 100.0);
    return ZnakScaleCache_ == 0 ? 1.0f : ZnakScaleCache_;
}

void TStreetStructure::SetZnakScale(float s) {
    // Written as whole percent: 1.234 becomes 123. SetStrOption zeroes the cache when the text
    // changes, so the cache is set only after it.
    SetOptionText("ZnakScale", Cp1251String(IntToStr(Round(double(s) * 100))));
    // The cache holds the value as given (1.234), not the rounded percent saved.
    ZnakScaleCache_ = s;
}

void TStreetStructure::ApplyRazmerOptions() {
    // The sign scale is taken from the options read, not from a street read before.
    ZnakScaleCache_ = 0;
    const float scale = GetFloatOption(Cp1251String("RazmerScale"));
    // A missing, zero or NaN option gives a scale of 1; the color and the rounding default to 0,
    // and GetRazmerRound reads that 0 as 0.05.
    RazmerScale_ = ZeroOrNan(scale) ? 1.0f : scale;
    RazmerColor_ = GetIntOption(Cp1251String("RazmerColor"));
    RazmerRound_ = StrToFloatDef(GetStrOption(Cp1251String("RazmerRound")).Bytes(), 0);
}

void TStreetStructure::BringDefinitions(TStreetStructure &other, const TUsedNames &used) {
    for (const Cp1251String &name : used.BlockDefs) {
        const int j = other.BlockDefs_.IndexOfName(name);
        // Only definitions the moved items use, that this street lacks and that the other street
        // has, are copied.
        if (BlockDefs_.IndexOfName(name) < 0 && j >= 0)
            CopyDefinition(*other.BlockDefs_.Items(j), *BlockDefs_.Add());
    }
    bool lines = false, figures = false;
    for (const Cp1251String &name : used.LineDefs) {
        if (const TDsnLineDef *def = other.LineDefs_.FindByName(name); def && !LineDefs_.FindByName(name)) {
            CopyDefinition(*def, *LineDefs_.Add());
            lines = true;
        }
    }
    for (const Cp1251String &name : used.FigDefs) {
        if (const TDsnFigDef *def = other.FigDefs_.FindByName(name); def && !FigDefs_.FindByName(name)) {
            CopyDefinition(*def, *FigDefs_.Add());
            figures = true;
        }
    }
    // Batches are republished once per library, and only when something was copied into it.
    if (lines)
        LineDefs_.PublishBatches(*this);
    if (figures)
        FigDefs_.PublishBatches(*this);
}

// ---- Street data

void TStreetStructure::SetName(const Cp1251String &v) {
    // Setting an equal value does not mark the street modified.
    if (v != Name_) {
        Name_ = v;
        SetModified();
    }
}

void TStreetStructure::SetStart(const Cp1251String &v) {
    if (v != Start_) {
        Start_ = v;
        SetModified();
    }
}

void TStreetStructure::SetFinish(const Cp1251String &v) {
    if (v != Finish_) {
        Finish_ = v;
        SetModified();
    }
}

TEcefMapRec TStreetStructure::GetEcefMap() const {
    // Only the reading falls back; the stored zero origin is kept and saved as it is.
    if (ZeroOrNan(EcefMap_.X) && ZeroOrNan(EcefMap_.Y) && ZeroOrNan(EcefMap_.Z))
        return DefaultEcefMap();
    return EcefMap_;
}

void TStreetStructure::SetEcefMap(const TEcefMapRec &map) {
    // Marks the street modified even when the same origin is set.
    EcefMap_ = map;
    SetModified();
}

void TStreetStructure::SetArrowBig(bool flag) {
    const uint8_t v = flag ? 1 : 0;
    // The arrows are invalidated even when the flag did not change.
    if (v != ArrowBig_)
        SetModified();
    ArrowBig_ = v;
    InvalidateType(ArrowRazmetTypeCode);
}

namespace {

void SetFlag(uint8_t &field, bool flag, TStreetStructure &street) {
    const uint8_t v = flag ? 1 : 0;
    // Marks the street modified only when the stored byte changes; any true flag is stored as 1.
    if (v != field) {
        field = v;
        street.SetModified();
    }
}

} // namespace

void TStreetStructure::SetArrPlast(bool flag) {
    SetFlag(ArrPlast_, flag, *this);
}

void TStreetStructure::SetOstPlast(bool flag) {
    SetFlag(OstPlast_, flag, *this);
}

void TStreetStructure::SetStpPlast(bool flag) {
    SetFlag(StpPlast_, flag, *this);
}

void TStreetStructure::SetZebPlast(bool flag) {
    SetFlag(ZebPlast_, flag, *this);
}

void TStreetStructure::SetZebraYop(int32_t v) {
    if (v != ZebraYop_) {
        ZebraYop_ = v;
        // An unchanged value neither marks the street modified nor invalidates the crossings.
        SetModified();
        // The crossings' patch width follows it.
        InvalidateType(ZebraTypeCode);
    }
}

const TLnParamArray &TStreetStructure::GetLnRazmetParams() {
    // Defaults are loaded into the street's own table, so after the first call the street saves an
    // LNPARAMS section.
    if (LnParams_.empty())
        LoadDefaultLnParams(LnParams_);
    return LnParams_;
}

void TStreetStructure::SetLnRazmetParams(const TLnParamArray &params) {
    LnParams_ = params;
    // The line-marking batches are dropped and rebuilt by the type's class, when the list has one,
    // for the new table.
    TypeBatches(LineRazmetTypeCode).clear();
    if (const TItemClass *cls = Lists(LineRazmetTypeCode).ItemClass())
        cls->InitDrawBatches(*this);
    // The markings find their records again by their codes when they are rebuilt.
    InvalidateType(LineRazmetTypeCode);
    SetModified();
}

TContourCoords &TStreetStructure::GetContour() {
    // Created empty on first use, so the getter always returns a contour.
    if (!Contour_)
        Contour_ = std::make_unique<TContourCoords>(TXYZArray{});
    return *Contour_;
}

void TStreetStructure::SetContour(const TXYZArray &points) {
    // Replaces any earlier contour with a new one built from the points.
    Contour_ = std::make_unique<TContourCoords>(points);
}

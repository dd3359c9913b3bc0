/*
 * Keeps an ordered list of item slots, either fixed in number (an item's own reference axis) or
 * growing (the selection), and keeps each held item's holder counts in step with those slots.
 * Every slot change goes through SetSlot, InsertSlot or EraseSlot, which update the item's
 * Holders_ and, in a street-bound container, set its Referenced flag; Changed then marks the
 * street modified. Reading a record does not bind items at once: LoadFromStream stores each
 * reference as a pending entry parallel to the slots, and Resolve or ResolveWith binds them later
 * from the street's lists or a merge map. Pending_ is either empty or exactly as long as Slots_.
 */
#include "model/ConnectedItems.h"

#include "engine/StreetError.h"
#include "model/AbstractItem.h"
#include "model/ItemList.h"
#include "model/MergeMap.h"
#include "model/PointStructure.h"
#include "model/StreamTags.h"
#include "model/StreetStructure.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unordered_set>

namespace {

// Written for an empty slot in place of a class ident, with id -1; it names no type, so
// ResolveWith empties such a slot.
constexpr std::string_view EmptyClassIdent = "EMPTYCLS";
// The bytes of one reference as SaveToStream writes it: the ident, then an int32 id.
constexpr int ConnectedRefSize = ItemIdentSize + 4;

} // namespace

// A fixed container gets count empty slots at once and never changes their number; a growing one
// starts empty and ignores count.
TConnectedItems::TConnectedItems(bool fixed, int count) : Fixed_(fixed) {
    if (count < 0)
        RaiseStreetError("TConnectedItems.Create", "negative slot count " + std::to_string(count));
    if (fixed)
        Slots_.assign(static_cast<std::size_t>(count), nullptr);
}

// Binding registers the container with the street, so its changes mark the street modified.
std::unique_ptr<TConnectedItems> TConnectedItems::CreateFixed(TStreetStructure *street, int count) {
    auto c = std::make_unique<TConnectedItems>(true, count);
    c->Bind(street);
    return c;
}

std::unique_ptr<TConnectedItems> TConnectedItems::CreateGrowing(TStreetStructure *street) {
    auto c = std::make_unique<TConnectedItems>(false);
    c->Bind(street);
    return c;
}

// Each slot that holds an item removes one occurrence, so an item held in two slots loses both
// counts; then the street forgets the container.
TConnectedItems::~TConnectedItems() {
    for (TAbstractItem *item : Slots_)
        if (item)
            item->Holders_.Remove(this);
    if (Street_)
        Street_->Unregister(this);
}

// Rebinding to the same street does nothing; otherwise the container leaves the old street's
// registry first. Binding to a street marks every held item Referenced; unbinding with nullptr
// leaves the flags as they are.
void TConnectedItems::Bind(TStreetStructure *street) {
    if (street == Street_)
        return;
    if (Street_)
        Street_->Unregister(this);
    Street_ = street;
    if (street) {
        street->Register(this);
        for (TAbstractItem *item : Slots_)
            if (item)
                item->Referenced = true;
    }
}

// Valid indices run 0..Count()-1; anything else raises a street error naming the calling method.
void TConnectedItems::CheckIndex(int i, const char *where) const {
    if (i < 0 || i >= Count())
        RaiseStreetError(std::string("TConnectedItems.") + where, "index " + std::to_string(i) +
                                                                      " out of range (" +
                                                                      std::to_string(Count()) + " slots)");
}

void TConnectedItems::Changed() const {
    // The street's own containers are saved; the selection is not.
    if (Street_)
        Street_->SetModified();
}

TAbstractItem *TConnectedItems::Items(int i) const {
    CheckIndex(i, "Items");
    return Slots_[static_cast<std::size_t>(i)];
}

// A linear scan for the first slot holding the item, -1 when none; with nullptr it finds the first
// empty slot.
int TConnectedItems::IndexOf(const TAbstractItem *item) const {
    for (std::size_t i = 0; i < Slots_.size(); ++i)
        if (Slots_[i] == item)
            return static_cast<int>(i);
    return -1;
}

// ---- Slot bookkeeping: every slot that holds an item is counted in the item's holders.

void TConnectedItems::SetSlot(std::size_t i, TAbstractItem *item) {
    // Putting the item a slot already holds changes nothing, so a holder count is never raised
    // twice; otherwise the old item loses one count before the new one gains one.
    TAbstractItem *old = Slots_[i];
    if (old == item)
        return;
    if (old)
        old->Holders_.Remove(this);
    Slots_[i] = item;
    if (item) {
        item->Holders_.Add(this);
        if (Street_)
            item->Referenced = true;
    }
}

// Pending_, when present, gets an entry at the same index so it stays parallel to the slots.
void TConnectedItems::InsertSlot(std::size_t i, TAbstractItem *item) {
    Slots_.insert(Slots_.begin() + static_cast<std::ptrdiff_t>(i), item);
    if (!Pending_.empty())
        Pending_.insert(Pending_.begin() + static_cast<std::ptrdiff_t>(i), TPending{});
    if (item) {
        item->Holders_.Add(this);
        if (Street_)
            item->Referenced = true;
    }
}

void TConnectedItems::EraseSlot(std::size_t i) {
    if (TAbstractItem *item = Slots_[i])
        item->Holders_.Remove(this);
    Slots_.erase(Slots_.begin() + static_cast<std::ptrdiff_t>(i));
    if (!Pending_.empty())
        Pending_.erase(Pending_.begin() + static_cast<std::ptrdiff_t>(i));
    // After the erase, a pending list with no open entry left is dropped.
    DropPendingIfDone();
}

// Closes the slot's pending reference so a later Resolve cannot overwrite what the caller put
// there; when nothing is pending only the drop check runs.
void TConnectedItems::ClosePending(std::size_t i) {
    if (i < Pending_.size())
        Pending_[i].Open = false;
    DropPendingIfDone();
}

void TConnectedItems::DropPendingIfDone() {
    // An empty Pending_ means nothing is left to resolve, which HasPending and ResolveWith rely
    // on.
    if (std::none_of(Pending_.begin(), Pending_.end(), [](const TPending &p) { return p.Open; }))
        Pending_.clear();
}

bool TConnectedItems::HasPending() const {
    return !Pending_.empty();
}

// ---- Slot operations

void TConnectedItems::Put(int i, TAbstractItem *item) {
    // The count never changes here; putting nullptr empties the slot and still closes its pending
    // reference.
    CheckIndex(i, "Put");
    SetSlot(static_cast<std::size_t>(i), item);
    ClosePending(static_cast<std::size_t>(i));
    Changed();
}

void TConnectedItems::SetCount(int n) {
    // Fixed containers keep their count without complaint. Shrinking erases from the end, so the
    // first n items stay; growing appends empty slots, e.g. [a, b] set to 4 gives [a, b, nil,
    // nil].
    if (Fixed_)
        return;
    if (n < 0)
        RaiseStreetError("TConnectedItems.SetCount", "negative count " + std::to_string(n));
    if (n == Count())
        return;
    while (Count() > n)
        EraseSlot(Slots_.size() - 1);
    while (Count() < n)
        InsertSlot(Slots_.size(), nullptr);
    Changed();
}

void TConnectedItems::AddItem(TAbstractItem *item) {
    if (Fixed_)
        RaiseStreetError("TConnectedItems.AddItem", "Fixed length");
    if (!item)
        return;
    // Whether the container holds the item is known to the item: no scan of the slots.
    if (item->Holders_.Count(this) > 0)
        return;
    // Appended at the end, so AddItem keeps insertion order.
    InsertSlot(Slots_.size(), item);
    Changed();
}

void TConnectedItems::AddItems(std::span<TAbstractItem *const> items) {
    if (Fixed_)
        RaiseStreetError("TConnectedItems.AddItems", "Fixed length");
    // An item repeated within the span is added once, since its holder count is non-zero after the
    // first insert; Changed fires only when a slot was added.
    const std::size_t before = Slots_.size();
    for (TAbstractItem *item : items)
        if (item && item->Holders_.Count(this) == 0)
            InsertSlot(Slots_.size(), item);
    if (Slots_.size() != before)
        Changed();
}

void TConnectedItems::Remove(TAbstractItem *item) {
    // nullptr or an item this container does not hold returns at once, without a scan.
    if (!item || item->Holders_.Count(this) == 0)
        return;
    bool any = false;
    // A fixed container empties every slot holding the item and keeps its count.
    if (Fixed_) {
        for (std::size_t i = 0; i < Slots_.size(); ++i) {
            if (Slots_[i] == item) {
                SetSlot(i, nullptr);
                ClosePending(i);
                any = true;
            }
        }
    } else {
        // Usually the latest entries go first (the selection is freed from its end).
        for (std::size_t i = Slots_.size(); i-- > 0;) {
            if (Slots_[i] == item) {
                // Walking down keeps the indices still to visit valid after each erase.
                EraseSlot(i);
                any = true;
            }
        }
    }
    if (any)
        Changed();
}

void TConnectedItems::Delete(int i) {
    CheckIndex(i, "Delete");
    // Fixed: the slot is emptied and later slots keep their indices; growing: later slots move
    // down by one.
    if (Fixed_) {
        SetSlot(static_cast<std::size_t>(i), nullptr);
        ClosePending(static_cast<std::size_t>(i));
    } else {
        EraseSlot(static_cast<std::size_t>(i));
    }
    Changed();
}

void TConnectedItems::Move(TAbstractItem *item, int newIndex) {
    const int from = IndexOf(item);
    if (from < 0)
        return;
    // Only the first occurrence moves, and a target past either end is clamped. The rotation
    // shifts the slots in between: [a, b, c, d] with from 1 and to 3 becomes [a, c, d, b]; from 3
    // to 1 gives [a, d, b, c].
    const int to = std::clamp(newIndex, 0, Count() - 1);
    if (from == to)
        return;
    auto rotate = [from, to](auto &v) {
        if (v.empty())
            return;
        if (from < to)
            std::rotate(v.begin() + from, v.begin() + from + 1, v.begin() + to + 1);
        else
            std::rotate(v.begin() + to, v.begin() + from, v.begin() + from + 1);
    };
    rotate(Slots_);
    // Pending_ is rotated the same way so each reference stays with its slot; when it is empty the
    // lambda skips it.
    rotate(Pending_);
    Changed();
}

void TConnectedItems::Clear() {
    // A growing container with only empty slots still counts as changed, since those slots go; a
    // fixed one only when some slot held an item.
    const bool had =
        std::any_of(Slots_.begin(), Slots_.end(), [](TAbstractItem *p) { return p != nullptr; }) ||
        (!Fixed_ && !Slots_.empty());
    for (std::size_t i = 0; i < Slots_.size(); ++i)
        SetSlot(i, nullptr);
    if (!Fixed_)
        Slots_.clear();
    Pending_.clear();
    if (had)
        Changed();
}

void TConnectedItems::FreeItems() {
    std::map<TStreetStructure *, std::vector<TAbstractItem *>> byStreet;
    std::unordered_set<TAbstractItem *> seen;
    // Items are gathered from the last slot down, once each, and grouped per street so each street
    // deletes its items in one call; items without a street or list are only dropped from the
    // slots by the final Clear.
    for (std::size_t i = Slots_.size(); i-- > 0;) {
        TAbstractItem *item = Slots_[i];
        if (item && item->Street() && item->List() && seen.insert(item).second)
            byStreet[item->Street()].push_back(item);
    }
    for (auto &[street, items] : byStreet)
        street->DeleteItems(items);
    Clear();
}

void TConnectedItems::PurgeDying() {
    bool any = false;
    // Slots of dying items are written directly, without SetSlot, so no holder bookkeeping runs
    // for them, and Changed is not called.
    if (Fixed_) {
        for (std::size_t i = 0; i < Slots_.size(); ++i) {
            if (Slots_[i] && Slots_[i]->Dying_) {
                Slots_[i] = nullptr;
                if (i < Pending_.size())
                    Pending_[i].Open = false;
                any = true;
            }
        }
    } else {
        // Compacts in place: r reads, w writes the kept slots and their pending entries; e.g. [a,
        // x, b] with x dying becomes [a, b].
        std::size_t w = 0;
        for (std::size_t r = 0; r < Slots_.size(); ++r) {
            if (Slots_[r] && Slots_[r]->Dying_) {
                any = true;
                continue;
            }
            Slots_[w] = Slots_[r];
            if (!Pending_.empty())
                Pending_[w] = Pending_[r];
            ++w;
        }
        Slots_.resize(w);
        if (!Pending_.empty())
            Pending_.resize(w);
    }
    if (any)
        DropPendingIfDone();
}

// ---- Queries and bulk moves

int TConnectedItems::CountOfTypes(const TItemTypeSet &types) const {
    // Each slot counts, so an item held in two slots counts twice; empty slots never count.
    int n = 0;
    for (const TAbstractItem *item : Slots_)
        n += item && types.Contains(item->GetTypeCode());
    return n;
}

void TConnectedItems::CollectPoints(std::vector<TStreetPointRec *> &list) const {
    // Seeded with what the list already holds, so a record already there, or shared by several
    // items, is appended once.
    std::unordered_set<const TStreetPointRec *> seen(list.begin(), list.end());
    for (const TAbstractItem *item : Slots_) {
        if (!item)
            continue;
        for (TStreetPointRec *r : item->Points.Refs())
            if (seen.insert(r).second)
                list.push_back(r);
    }
}

void TConnectedItems::Translate(const TXYZ &offset) {
    // Collecting the records first moves a vertex shared by two held items once, not once per
    // item.
    std::vector<TStreetPointRec *> recs;
    CollectPoints(recs);
    for (TStreetPointRec *r : recs)
        r->SetPosition(VectorAdd(r->Position(), offset), "TConnectedItems.Translate");
    std::unordered_set<TAbstractItem *> done;
    for (TAbstractItem *item : Slots_) {
        if (!item || !done.insert(item).second)
            continue;
        // The lists sharing a moved vertex are marked through the records.
        item->Points.SetChanged(true);
    }
}

// ---- Stream

void TConnectedItems::SaveToStream(TStream &stream) const {
    // Empty slots keep their place in the record, so slot indices survive a save and a read.
    WriteStreamTag(stream, "CONNECTD");
    stream.WriteInt32(Count());
    for (const TAbstractItem *item : Slots_) {
        if (item) {
            stream.WriteBuffer(item->GetIdent().Data(), ItemIdentSize);
            stream.WriteInt32(item->ID());
        } else {
            stream.WriteBuffer(EmptyClassIdent.data(), ItemIdentSize);
            stream.WriteInt32(-1);
        }
    }
}

void TConnectedItems::LoadFromStream(TStream &stream) {
    const char *what = "TConnectedItems.LoadFromStream";
    // Pending references of an earlier read are dropped first, even when the record turns out to
    // be absent.
    Pending_.clear();
    // Callers read the record after a tag of their own: data ending there was cut short.
    if (!CheckWrittenStreamTag(stream, "CONNECTD", what))
        return;
    const int32_t n = stream.ReadInt32(what);
    stream.CheckCount(n, ConnectedRefSize, what);
    // A fixed container takes at most its slot count; fewer references fill only the first n slots
    // and leave the rest as they are.
    if (Fixed_ && Count() < n)
        stream.Fail(what, "Fixed, but Size>Capacity (" + std::to_string(n) + " references for " +
                              std::to_string(Count()) + " slots)");
    // Read whole before the container changes, through one buffer for the hundreds of thousands a street has.
    thread_local std::vector<TConnectedRef> refs;
    refs.resize(static_cast<std::size_t>(n));
    for (TConnectedRef &r : refs) {
        stream.ReadBuffer(r.Ident.data(), ItemIdentSize, what);
        r.Id = stream.ReadInt32(what);
    }
    // A growing container takes exactly n slots, keeping items already in the first ones; an open
    // reference still replaces or empties each of them on Resolve.
    if (!Fixed_)
        SetCount(n);
    // A reference nothing can ever bind (an empty slot, "EMPTYCLS", or a class that does not exist) to a
    // slot that is empty already is settled now: most items' own reference axis is such a slot, and a
    // pending entry each would cost a street of a hundred thousand items as many allocations.
    auto open = [this](std::size_t i) {
        // A reference stays open when its ident names a type, or when its slot holds an item that
        // resolving must clear.
        int code = -1;
        return Slots_[i] != nullptr || FindTypeByIdent(refs[i].IdentView(), code);
    };
    // Leading settled references are skipped; when every one is settled Pending_ stays empty and
    // nothing is allocated.
    std::size_t first = 0;
    while (first < refs.size() && !open(first))
        ++first;
    if (first == refs.size())
        return;
    Pending_.assign(Slots_.size(), TPending{});
    for (std::size_t i = first; i < refs.size(); ++i)
        Pending_[i] = {refs[i], open(i)};
}

// An unbound container cannot resolve; its pending references wait until it is bound.
void TConnectedItems::Resolve() {
    if (Street_)
        ResolveWith(nullptr);
}

void TConnectedItems::ResolveWith(const TMergeMap *moved) {
    if (Pending_.empty() || !Street_)
        return;
    // Each open reference is bound or closed; one whose item is not found yet empties its slot but
    // stays open, so a later call can still bind it.
    for (std::size_t i = 0; i < Pending_.size(); ++i) {
        if (!Pending_[i].Open)
            continue;
        const TConnectedRef &ref = Pending_[i].Ref;
        int code = -1;
        if (!FindTypeByIdent(ref.IdentView(), code)) {
            // An empty slot ("EMPTYCLS") or a class that does not exist: nothing can ever bind it.
            SetSlot(i, nullptr);
            Pending_[i].Open = false;
            continue;
        }
        // In a merge the moved items are looked up first, by type code and recorded id.
        TAbstractItem *item = moved ? moved->Find(code, ref.Id) : nullptr;
        if (!item && moved && !moved->BindOwnItems) {
            // Nothing of the receiving street may stand in: the reference is gone for good.
            SetSlot(i, nullptr);
            Pending_[i].Open = false;
            continue;
        }
        if (!item) {
            item = Street_->Lists(code).FindById(ref.Id);
            // Only the receiving street's own items stand in for a reference the moved ones cannot bind.
            if (item && moved && moved->IsMoved(item))
                item = nullptr;
        }
        SetSlot(i, item);
        if (item)
            Pending_[i].Open = false;
    }
    // Once every reference is bound or closed, Pending_ is dropped and HasPending turns false.
    DropPendingIfDone();
}

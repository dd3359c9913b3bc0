/*
 * Holds the items of one type in an owning vector alongside an id table, and adds, reads, writes,
 * merges, renumbers and removes them. Every item joins through Adopt, which sets its list
 * back-pointer, a rising list order and its id entry; apart from Append draining another list,
 * ExtractDying is what takes items out, unindexing those marked dying. New ids come from MaxId_,
 * which here only rises except when Clear resets it. Deletions go through the street, and
 * nearest-item searches and drawing look only at active items.
 */
#include "model/ItemList.h"

#include "engine/DxRenderer.h"
#include "engine/ListUtils.h"
#include "engine/StreetError.h"
#include "model/AbstractItem.h"
#include "model/StreamTags.h"
#include "model/StreetStructure.h"

#include "engine/UndefinedValue.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

namespace {

// "ITEM    ", the class ident and the id: no record is shorter.
constexpr int MinItemRecordSize = 8 + ItemIdentSize + 4;

// A membership test that stays cheap for long exclusion lists.
class TExclusion {
public:
    // Above 16 items the exclusion is copied into a hash set; shorter ones are scanned in place.
    // The span is kept, so the excluded items must outlive this object.
    explicit TExclusion(std::span<TAbstractItem *const> items) : Items_(items) {
        if (items.size() > 16)
            Set_.insert(items.begin(), items.end());
    }
    bool Contains(const TAbstractItem *item) const {
        if (!Set_.empty())
            return Set_.contains(item);
        return std::find(Items_.begin(), Items_.end(), item) != Items_.end();
    }

private:
    std::span<TAbstractItem *const> Items_;
    std::unordered_set<const TAbstractItem *> Set_;
};

// A list's items that a search looks at: the active ones not excluded.
auto Searchable(const TExclusion &excluded) {
    // Holds the exclusion by reference, so it must not outlive it; it returns nullptr for an
    // inactive or excluded item and the item itself otherwise.
    return [&excluded](const std::unique_ptr<TAbstractItem> &item) -> TAbstractItem * {
        return item->Active && !excluded.Contains(item.get()) ? item.get() : nullptr;
    };
}

std::string TypeText(int code) {
    // Used in error messages: the code followed by the type's ident in parentheses.
    return std::to_string(code) + " (" + ItemTypeIdent(code).Bytes() + ")";
}

} // namespace

TItemList::TItemList(TStreetStructure *street, int typeCode, const TItemClass *itemClass)
    : Street_(street), TypeCode_(typeCode), ItemClass_(itemClass) {
    // Rejecting the code here lets later code index by TypeCode_, as the street's dropped-record
    // counts do, without checking again.
    if (!IsItemTypeCode(typeCode))
        RaiseStreetError("TItemList.Create", "type code " + std::to_string(typeCode) + " out of range 0..40");
}

TItemList::~TItemList() = default;

TAbstractItem *TItemList::Items(int i) const {
    if (i < 0 || i >= Count())
        RaiseStreetError("TItemList.Items", "index " + std::to_string(i) + " out of range (" +
                                                std::to_string(Count()) + " items)");
    return Items_[static_cast<std::size_t>(i)].get();
}

std::unique_ptr<TAbstractItem> TItemList::MakeItem(const char *where) {
    if (!ItemClass_)
        RaiseStreetError(where, "type " + TypeText(TypeCode_) + " has no registered item class");
    std::unique_ptr<TAbstractItem> item = ItemClass_->NewItem();
    // An item reporting another type would be filed in the wrong list, so it is refused before
    // Create binds it to the street.
    if (!item || item->GetTypeCode() != TypeCode_)
        RaiseStreetError(where, "the class of type " + TypeText(TypeCode_) + " made no item of its type");
    item->Create(*Street_, ItemClass_);
    return item;
}

void TItemList::IndexId(TAbstractItem *item) {
    // Callers rule out a taken id first; Insert leaves the table unchanged when the id already has
    // an item.
    ById_.Insert(item->ID_, item);
}

void TItemList::UnindexId(TAbstractItem *item) {
    // Erase matches both id and item, so only the entry pointing at this very item goes.
    ById_.Erase(item->ID_, item);
}

void TItemList::Adopt(std::unique_ptr<TAbstractItem> item) {
    item->List_ = this;
    // LastOrder_ is not reset here, so each adopted item gets a larger order than any earlier one,
    // even after others were extracted.
    item->ListOrder_ = ++LastOrder_;
    IndexId(item.get());
    Items_.push_back(std::move(item));
}

void TItemList::ChangeId(TAbstractItem *item, int32_t id) {
    if (item->ID_ == id)
        return;
    // Checked before anything changes, so a clash leaves the item and the table as they were.
    // MaxId_ only rises: with MaxId_ 10, changing an id to 50 makes the next AddNew id 51.
    if (ById_.Contains(id))
        RaiseStreetError("TItemList.ChangeId", "type " + TypeText(TypeCode_) +
                                                   " already has an item with id " + std::to_string(id));
    UnindexId(item);
    item->ID_ = id;
    IndexId(item);
    MaxId_ = std::max(MaxId_, id);
}

TAbstractItem *TItemList::AddNew() {
    // Checked before ++MaxId_ so the id cannot overflow; once MaxId_ reaches the largest int32_t,
    // AddNew refuses until Clear resets it.
    if (MaxId_ == std::numeric_limits<int32_t>::max())
        RaiseStreetError("TItemList.AddNew", "no item id left for type " + TypeText(TypeCode_));
    std::unique_ptr<TAbstractItem> item = MakeItem("TItemList.AddNew");
    item->ID_ = ++MaxId_;
    TAbstractItem *p = item.get();
    Adopt(std::move(item));
    return p;
}

void TItemList::Reserve(std::size_t more) {
    ReserveMore(Items_, more);
    ById_.Reserve(ById_.Size() + more); // grows to powers of two, so repeated small reservations stay cheap
}

TAbstractItem *TItemList::FindById(int32_t id) const {
    return ById_.Find(id);
}

void TItemList::LoadFromStream(TStream &stream) {
    const char *what = "TItemList.LoadFromStream";
    if (!CheckStreamTag(stream, "ITEMLIST"))
        stream.Fail(what, "ident ITEMLIST not found");
    char ident[ItemIdentSize];
    stream.ReadBuffer(ident, ItemIdentSize, what);
    // On a wrong ident the stream is moved back, so it stands at the ident when Fail is called;
    // the missing-class case does the same.
    if (std::string_view(ident, ItemIdentSize) != ItemTypeIdent(TypeCode_).Bytes()) {
        stream.Seek(-ItemIdentSize, TSeekOrigin::Current);
        stream.Fail(what, "ident " + ItemTypeIdent(TypeCode_).Bytes() + " not found");
    }
    if (!ItemClass_) {
        stream.Seek(-ItemIdentSize, TSeekOrigin::Current);
        stream.Fail(what, "type " + TypeText(TypeCode_) + " has no registered item class");
    }
    const int32_t n = stream.ReadInt32(what);
    stream.CheckCount(n, MinItemRecordSize, what);
    Items_.reserve(Items_.size() + static_cast<std::size_t>(n));
    ById_.Reserve(ById_.Size() + static_cast<std::size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        if (MaxId_ == std::numeric_limits<int32_t>::max())
            stream.Fail(what, "no item id left for type " + TypeText(TypeCode_));
        // Kept so that a record with a bad id can be pointed at by moving back to its start.
        const int64_t start = stream.Position();
        std::unique_ptr<TAbstractItem> item = MakeItem(what);
        // Every record advances MaxId, so it ends at least at the number of records read.
        item->ID_ = ++MaxId_;
        item->LoadFromStream(stream);
        if (item->Invalid) {
            // Too few vertices: the record vanishes, and its vertices are let go with notification. The
            // street counts it, so that whoever opened the file can tell the user.
            item->Points.Clear();
            if (Street_)
                ++Street_->DroppedOnRead_[static_cast<std::size_t>(TypeCode_)];
            continue;
        }
        const int32_t id = item->ID_;
        // The points are cleared before failing, as for a dropped record, and the stream is put
        // back at the record's start.
        if (id <= 0 || ById_.Contains(id)) {
            item->Points.Clear();
            stream.Seek(start, TSeekOrigin::Begin);
            stream.Fail(what, (id <= 0 ? "item id " + std::to_string(id) + " is not positive"
                                       : "duplicate item id " + std::to_string(id)) +
                                  " in the list of type " + TypeText(TypeCode_));
        }
        // MaxId_ follows the largest id read: an id of 100 in one record makes the next
        // provisional id 101, and AddNew after the load starts above 100.
        MaxId_ = std::max(MaxId_, id);
        Adopt(std::move(item));
    }
    // The items were read before they joined the list, so their new points could not mark it: every item
    // read is drawn at the next drawing, also one that shares no vertex with an item read after it.
    if (n > 0)
        Dirty = true;
}

void TItemList::SaveToStream(TStream &stream) const {
    std::vector<const TAbstractItem *> complete;
    complete.reserve(Items_.size());
    for (const auto &item : Items_)
        if (item->IsComplete())
            complete.push_back(item.get());
    // A list without complete items writes nothing, not even its tag, and the count written
    // matches the records that follow.
    if (complete.empty())
        return;
    WriteStreamTag(stream, "ITEMLIST");
    stream.WriteBuffer(ItemTypeIdent(TypeCode_).Data(), ItemIdentSize);
    stream.WriteInt32(static_cast<int32_t>(complete.size()));
    for (const TAbstractItem *item : complete)
        item->SaveToStream(stream);
}

TAbstractItem *TItemList::FindNearest(const TXYZ &point, std::span<TAbstractItem *const> exclusion,
                                      double maxDistance) {
    const TExclusion excluded(exclusion);
    return NearestByHitTest(Items_, Searchable(excluded), point, maxDistance);
}

void TItemList::CollectNearest(const TXYZ &point, std::span<TAbstractItem *const> exclusion,
                               double maxDistance, std::vector<TAbstractItem *> &result) {
    const TExclusion excluded(exclusion);
    // Adds at most one item, the nearest, and leaves what result already held.
    if (TAbstractItem *best = NearestByHitTest(Items_, Searchable(excluded), point, maxDistance))
        result.push_back(best);
}

void TItemList::Append(TItemList &other) {
    if (&other == this || other.TypeCode_ != TypeCode_)
        RaiseStreetError("TItemList.Append", "only another street's list of the same type can be appended");
    if (other.Items_.empty())
        return;
    // Checked in 64 bits before any item moves: with MaxId_ 2147483000 and 1000 items, last
    // exceeds the int32_t range and nothing changes.
    const int64_t last = static_cast<int64_t>(MaxId_) + other.Count();
    if (last > std::numeric_limits<int32_t>::max())
        RaiseStreetError("TItemList.Append", "no item ids left for " + std::to_string(other.Count()) +
                                                 " items of type " + TypeText(TypeCode_));
    // A list gaining its first items has its draw batches set up before they arrive.
    if (Items_.empty() && ItemClass_)
        ItemClass_->InitDrawBatches(*Street_);
    // Appended items get consecutive ids in the other list's order: with MaxId_ 40 and three items
    // they become 41, 42 and 43, and MaxId_ ends at 43.
    const int32_t first = MaxId_ + 1;
    // The other list's id table is emptied up front since all its items leave; its MaxId_ stays as
    // it was.
    other.ById_.Clear();
    Items_.reserve(Items_.size() + other.Items_.size());
    for (std::size_t i = 0; i < other.Items_.size(); ++i) {
        std::unique_ptr<TAbstractItem> &item = other.Items_[i];
        // Its primitives stay behind in the other street's batches: they go, and are made anew here.
        item->MarkBatchGroupsDeleted();
        item->BatchGroups_.clear();
        item->ID_ = first + static_cast<int32_t>(i);
        // Street, point pool and own containers are rebound to this street before the item joins
        // the list.
        item->Street_ = Street_;
        item->Points.SetPool(&Street_->Pool());
        for (TConnectedItems *c : item->OwnContainers_)
            c->Bind(Street_);
        TAbstractItem *p = item.get();
        Adopt(std::move(item));
        // Marked changed only once adopted, when its list is this one; Dirty is also set below.
        p->Points.SetChanged(true);
    }
    // The other vector holds only moved-from pointers now, so it is emptied.
    other.Items_.clear();
    MaxId_ = static_cast<int32_t>(last);
    Dirty = true;
}

void TItemList::Renumber(int32_t first) {
    if (Items_.empty())
        return;
    // first + Count() - 1 is computed in 64 bits; every new id must lie in 1 up to the largest
    // int32_t.
    if (first <= 0 || static_cast<int64_t>(first) + Count() - 1 > std::numeric_limits<int32_t>::max())
        RaiseStreetError("TItemList.Renumber", "ids from " + std::to_string(first) + " for " +
                                                   std::to_string(Count()) + " items out of range");
    // Rebuilt from empty rather than erased per item, since an item's new id may equal the old id
    // of an item after it.
    ById_.Clear();
    for (std::size_t i = 0; i < Items_.size(); ++i) {
        Items_[i]->ID_ = first + static_cast<int32_t>(i);
        IndexId(Items_[i].get());
    }
    // MaxId_ never drops: renumbering from 1 a list that had reached 500 keeps 500, so AddNew
    // continues at 501.
    MaxId_ = std::max(MaxId_, Items_.back()->ID_);
}

void TItemList::DrawAll(const TDxDrawParams &params, uint32_t layerMask) {
    // A class may draw its whole list in one pass; walking every item of a long street each frame costs
    // more than drawing a view of it, so a class whose items draw nothing of their own is not walked.
    if (ItemClass_ && (ItemClass_->DrawItems(*this, params, layerMask) || !ItemClass_->DrawsEachFrame()))
        return;
    for (TAbstractItem *item : ItemsToDraw(params))
        item->Draw(params, layerMask);
}

// ToDraw_ is reused for each call, so the returned span holds only until the next call.
std::span<TAbstractItem *const> TItemList::ItemsToDraw(const TDxDrawParams &params) {
    ToDraw_.clear();
    const double r = params.ViewRadius;
    // A radius that is not finite or is negative falls back to walking every active item, as does
    // a class that does not draw near its hit bounds.
    if (ItemClass_ && ItemClass_->DrawsNearHitBounds() && Street_ && std::isfinite(r) && r >= 0) {
        // The square around the view's circle, a little wider so that rounding cannot lose an item the
        // item's own test would keep; the items' own tests decide.
        const double reach = r * (1 + 1e-6) + 1e-3;
        const TItemBounds rect{params.ViewCenter.x - reach, params.ViewCenter.y - reach,
                               params.ViewCenter.x + reach, params.ViewCenter.y + reach};
        // With a view radius of 100 the square reaches 100 * (1 + 1e-6) + 1e-3, about 100.0011,
        // from the centre.
        Street_->ItemsNearRect(rect, TItemTypeSet{TypeCode_}, ToDraw_);
        // The spatial search does not look at activity, so inactive items are dropped afterwards.
        std::erase_if(ToDraw_, [](const TAbstractItem *item) { return !item->Active; });
        return ToDraw_;
    }
    for (const auto &item : Items_)
        if (item->Active)
            ToDraw_.push_back(item.get());
    return ToDraw_;
}

void TItemList::InvalidateAll() {
    for (const auto &item : Items_)
        item->Points.InvalidateGraphics();
}

void TItemList::Clear() {
    std::vector<TAbstractItem *> all;
    all.reserve(Items_.size());
    for (const auto &item : Items_)
        all.push_back(item.get());
    // Removal goes through the street like any deletion; MaxId_ then restarts at 0 so the next
    // AddNew gives id 1.
    if (!all.empty())
        Street_->DeleteItems(all);
    MaxId_ = 0;
}

void TItemList::Delete(TAbstractItem *item) {
    // Membership is judged by the item's back-pointer, so an item of this type held by another
    // list is refused.
    if (!item || item->List_ != this)
        RaiseStreetError("TItemList.Delete", "the item is not in the list of type " + TypeText(TypeCode_));
    TAbstractItem *one[] = {item};
    Street_->DeleteItems(one);
}

void TItemList::DeleteItems(std::span<TAbstractItem *const> items) {
    Street_->DeleteItems(items);
}

std::vector<std::unique_ptr<TAbstractItem>> TItemList::ExtractDying() {
    std::vector<std::unique_ptr<TAbstractItem>> out;
    std::size_t w = 0;
    // Compacts in place, keeping the survivors' order: [A, B, C] with B dying leaves [A, C] and
    // returns [B], its id entry gone and its list pointer cleared.
    for (std::size_t r = 0; r < Items_.size(); ++r) {
        if (Items_[r]->Dying_) {
            UnindexId(Items_[r].get());
            Items_[r]->List_ = nullptr;
            out.push_back(std::move(Items_[r]));
        } else {
            if (w != r)
                Items_[w] = std::move(Items_[r]);
            ++w;
        }
    }
    Items_.resize(w);
    return out;
}

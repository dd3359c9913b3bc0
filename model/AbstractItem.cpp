/*
 * Keeps the shared state of every street item: which containers refer to it, which containers it
 * owns, its tagged stream record, its draw-batch groups, its group, comments and reference axis.
 * TRefHolders counts references per holding container, first in the inline entries of Near_ and
 * then in a hash map that is made only when those are full. TOwnContainers is a fixed-capacity set
 * of the containers an item owns. An item gets its class and street from Create before it binds
 * containers, and UpdateGraphics rebuilds its draw groups only after its points change. CloneTo
 * copies an item through its own record, and LinkWith merges two items that meet at an end or
 * share one outline edge.
 */
#include "model/AbstractItem.h"

#include "model/ItemIndex.h"

#include "engine/MatrixShell.h"
#include "engine/StreetError.h"
#include "model/ItemList.h"
#include "model/PointStructure.h"
#include "model/StreamTags.h"
#include "model/StreetStructure.h"

#include "engine/UndefinedValue.h"
#include <algorithm>
#include <string>

namespace {

// An ident as it may appear in a message: printable ASCII kept, other bytes as \xNN.
std::string ShowIdent(std::string_view bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (unsigned char c : bytes) {
        // Quote and backslash are escaped along with non-printable bytes, so the quotes around the
        // result always mark where the ident ends; a newline byte shows as \x0A and '"' as \x22.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out + "\"";
}

// Restores a flag on every way out.
class TFlagGuard {
public:
    // The old value is saved before the new one is set, and the destructor puts it back even when
    // an exception leaves the scope.
    TFlagGuard(bool &flag, bool value) : Flag_(flag), Old_(flag) { Flag_ = value; }
    ~TFlagGuard() { Flag_ = Old_; }
    TFlagGuard(const TFlagGuard &) = delete;
    TFlagGuard &operator=(const TFlagGuard &) = delete;

private:
    bool &Flag_;
    bool Old_;
};

} // namespace

// ---- TRefHolders

void TRefHolders::Add(TConnectedItems *c) {
    // A null holder marks a free inline entry, so counting null would make that entry look both
    // used and free.
    if (c == nullptr)
        return; // an empty entry is marked by a null holder
    // The whole of Near_ is scanned before the remembered free entry is used, because the holder
    // may already be counted in a later entry.
    TEntry *free = nullptr;
    for (TEntry &e : Near_) {
        if (e.Holder == c) {
            ++e.Slots;
            return;
        }
        if (e.Holder == nullptr && free == nullptr)
            free = &e;
    }
    // The map is checked before the free inline entry is taken, so a holder that has overflowed is
    // never counted in two places.
    if (Map_) {
        if (const auto it = Map_->find(c); it != Map_->end()) {
            ++it->second;
            return;
        }
    }
    if (free != nullptr) {
        *free = {c, 1};
        return;
    }
    if (!Map_)
        Map_ = std::make_unique<std::unordered_map<TConnectedItems *, uint32_t>>();
    Map_->emplace(c, 1);
}

// Drops one reference; an inline entry is cleared when its count reaches zero so it can be reused,
// and a holder that is not counted is ignored.
void TRefHolders::Remove(TConnectedItems *c) {
    if (c == nullptr)
        return;
    for (TEntry &e : Near_)
        if (e.Holder == c) {
            if (--e.Slots == 0)
                e = {};
            return;
        }
    if (!Map_)
        return;
    auto it = Map_->find(c);
    if (it != Map_->end() && --it->second == 0)
        Map_->erase(it);
}

// Drops every reference from the holder at once; Add keeps each holder in only one place, so
// stopping at the first inline match is enough.
void TRefHolders::RemoveAll(TConnectedItems *c) {
    if (c == nullptr)
        return;
    for (TEntry &e : Near_)
        if (e.Holder == c) {
            e = {};
            return;
        }
    if (Map_)
        Map_->erase(c);
}

// A null argument gives 0, because Add never stores null in either place.
uint32_t TRefHolders::Count(const TConnectedItems *c) const {
    for (const TEntry &e : Near_)
        if (e.Holder == c && c != nullptr)
            return e.Slots;
    if (!Map_)
        return 0;
    const auto it = Map_->find(const_cast<TConnectedItems *>(c));
    return it == Map_->end() ? 0 : it->second;
}

// Inline holders come first, then map holders in the map's own order; each holder appears once,
// whatever its count.
std::vector<TConnectedItems *> TRefHolders::Containers() const {
    std::vector<TConnectedItems *> out;
    out.reserve(2 + (Map_ ? Map_->size() : 0));
    for (const TEntry &e : Near_)
        if (e.Holder != nullptr)
            out.push_back(e.Holder);
    if (Map_)
        for (const auto &[c, n] : *Map_)
            out.push_back(c);
    return out;
}

// Adding a container that is already present does nothing; the capacity is fixed, and going past
// it raises a street error instead of growing.
void TOwnContainers::Add(TConnectedItems *c) {
    if (std::find(begin(), end(), c) != end())
        return;
    if (Count_ == Items_.size())
        RaiseStreetError("TAbstractItem.BindContainer",
                         "an item owns at most " + std::to_string(Items_.size()) + " containers");
    Items_[Count_++] = c;
}

// ---- TAbstractItem: life

TAbstractItem::TAbstractItem() : Points(nullptr, this), Serial_(NewBatchSerial()) {}

// Containers() returns a copy, so each c->Remove can change Holders_ without disturbing this loop.
TAbstractItem::~TAbstractItem() {
    if (Street_)
        Street_->ItemIndex_.ItemRemoved(this);
    // Items leave a street through TStreetStructure::DeleteItems, which has purged every reference to
    // them already. An item freed any other way (never bound to a street) is purged here.
    if (!Holders_.Empty())
        for (TConnectedItems *c : Holders_.Containers())
            c->Remove(this);
}

// Class and street are set first because BindContainer binds the container to Street_, and the
// pool is set before any point is added.
void TAbstractItem::Create(TStreetStructure &street, const TItemClass *itemClass) {
    Class_ = itemClass;
    Street_ = &street;
    if (itemClass && street.Lists(GetTypeCode()).Count() == 0)
        itemClass->InitDrawBatches(street);
    Points.SetPool(&street.Pool());
    BindContainer(ReferAxis);
    Created();
    street.SetModified();
}

// Binding before Create passes a null street to the container, since Street_ is still unset then.
void TAbstractItem::BindContainer(TConnectedItems &container) {
    container.Owner_ = this;
    container.Bind(Street_);
    OwnContainers_.Add(&container);
}

// ---- Class data

const Cp1251String &TAbstractItem::GetIdent() const {
    return ItemTypeIdent(GetTypeCode());
}

const Cp1251String &TAbstractItem::GetDisplayName() const {
    return ItemTypeDisplayName(GetTypeCode());
}

int TAbstractItem::GetCategory() const {
    return ItemTypeCategory(GetTypeCode());
}

// An item with a class takes the class's limits; without one it falls back to the type's own
// defaults.
int TAbstractItem::MinPointCount() const {
    return Class_ ? Class_->MinPointCount() : ClassMinPointCount();
}

int TAbstractItem::MaxPointCount() const {
    return Class_ ? Class_->MaxPointCount() : ClassMaxPointCount();
}

bool TAbstractItem::IsClosed() const {
    return Class_ ? Class_->IsClosed() : ClassIsClosed();
}

bool TAbstractItem::HasControlPoints() const {
    return Class_ ? Class_->HasControlPoints() : ClassHasControlPoints();
}

// Counts only the recorded vertices, so an item with 1 vertex and a minimum of 2 is incomplete.
bool TAbstractItem::IsComplete() const {
    return static_cast<int>(Points.RecordVertices().size()) >= MinPointCount();
}

// ---- Virtual operations

bool TAbstractItem::HitTest(const TXYZ &, double &distance, double) {
    // The base item has no shape: it is never hit, and the distance is left undefined.
    distance = UndefinedValue;
    return false;
}

THitRank TAbstractItem::PickRank(const TXYZ &point, double maxDistance) {
    double d = UndefinedValue;
    // The negated comparison also rejects a NaN distance; with maxDistance 5 a distance of exactly
    // 5 is not a hit.
    if (!HitTest(point, d, maxDistance) || !(d < maxDistance))
        return {};
    return {THitRank::OnItem, d};
}

void TAbstractItem::Draw(const TDxDrawParams &, uint32_t) {}

void TAbstractItem::GetTransformedPoints(const TMatrixShell &view, TXYZArray &points) const {
    const TDxMatrix m = view.GetMatrix();
    points.clear();
    for (const TStreetPointRec *r : Points.Refs())
        points.push_back(TransformVector(m, r->Position()));
}

// The record is the ITEM tag, the fixed-size class ident, the id and the points, followed by
// optional tagged fields in the order SaveToStream writes them.
void TAbstractItem::ReadHead(TStream &stream) {
    const char *what = "TAbstractItem.LoadFromStream";
    if (!CheckStreamTag(stream, "ITEM    "))
        stream.Fail(what, "Ident<>ITEM");
    char ident[ItemIdentSize];
    stream.ReadBuffer(ident, ItemIdentSize, what);
    if (std::string_view(ident, ItemIdentSize) != GetIdent().Bytes()) {
        // Stepping back first makes the failure point at the ident that was read instead of past
        // it.
        stream.Seek(-ItemIdentSize, TSeekOrigin::Current);
        stream.Fail(what, "Ident<>" + GetIdent().Bytes() + " (found " +
                              ShowIdent(std::string_view(ident, ItemIdentSize)) + ")");
    }
    const int32_t id = stream.ReadInt32(what);
    // With KeepIdOnRead_ set, the id is still read to keep the stream aligned but is never
    // applied.
    if (!KeepIdOnRead_) {
        if (List_) {
            const TAbstractItem *holder = List_->FindById(id);
            // Within a list an id must be positive and held by no other item; a duplicate or
            // non-positive id fails with the stream placed back on it.
            if ((holder && holder != this) || id <= 0) {
                stream.Seek(-4, TSeekOrigin::Current);
                stream.Fail(what, (id <= 0 ? "item id " : "duplicate item id ") + std::to_string(id));
            }
            List_->ChangeId(this, id);
        } else {
            ID_ = id;
        }
    }
    Points.LoadFromStream(stream);
    if (CheckWrittenStreamTag(stream, "ITEMACTV", what))
        Active = stream.ReadBool(what);
    // A missing GROUPNAM tag still calls SetGroupName with an empty name, so the group is always
    // replaced.
    Cp1251String group;
    if (CheckStreamTag(stream, "GROUPNAM"))
        group = ReadStreamString(stream, what);
    SetGroupName(group);
    Cp1251String comment, comment2;
    if (CheckStreamTag(stream, "COMMENT "))
        comment = ReadStreamString(stream, what);
    if (CheckStreamTag(stream, "COMMENT2"))
        comment2 = ReadStreamString(stream, what);
    // Only a real change of either comment marks the street modified.
    if (comment != Comment_ || comment2 != Comment2_)
        NotifyModified();
    Comment_ = std::move(comment);
    Comment2_ = std::move(comment2);
    if (CheckStreamTag(stream, "REFERAX "))
        ReferAxis.LoadFromStream(stream);
}

void TAbstractItem::LoadFromStream(TStream &stream) {
    ReadHead(stream);
}

// Writes fields in the order ReadHead expects them; empty strings are left out, and ReadHead turns
// a missing tag back into an empty string.
void TAbstractItem::SaveToStream(TStream &stream) const {
    WriteStreamTag(stream, "ITEM    ");
    stream.WriteBuffer(GetIdent().Data(), ItemIdentSize);
    stream.WriteInt32(ID_);
    // CloneTo sets SkipPointsInRecord_ and adds the points itself.
    if (!SkipPointsInRecord_)
        Points.SaveToStream(stream);
    WriteStreamTag(stream, "ITEMACTV");
    stream.WriteBool(Active);
    if (!GroupName_.Empty()) {
        WriteStreamTag(stream, "GROUPNAM");
        WriteStreamString(stream, GroupName_);
    }
    if (!Comment_.Empty()) {
        WriteStreamTag(stream, "COMMENT ");
        WriteStreamString(stream, Comment_);
    }
    if (!Comment2_.Empty()) {
        WriteStreamTag(stream, "COMMENT2");
        WriteStreamString(stream, Comment2_);
    }
    // An unset first entry is not written, so the reader keeps GetReferAxis falling back to the
    // street's main axis.
    if (ReferAxis.Count() > 0 && ReferAxis.Items(0)) {
        WriteStreamTag(stream, "REFERAX ");
        ReferAxis.SaveToStream(stream);
    }
}

// Looks ahead only: the tag and ident are read and the stream is put back at the record start, so
// the type-specific LoadFromStream can read the whole record again.
int TAbstractItem::TagFromStream(TStream &stream) {
    const char *what = "TAbstractItem.TagFromStream";
    const int64_t pos = stream.Position();
    if (!CheckStreamTag(stream, "ITEM    "))
        stream.Fail(what, "Ident<>ITEM");
    char ident[ItemIdentSize];
    stream.ReadBuffer(ident, ItemIdentSize, what);
    stream.Seek(pos, TSeekOrigin::Begin);
    int code = -1;
    if (!FindTypeByIdent(std::string_view(ident, ItemIdentSize), code))
        stream.Fail(what, "class ident " + ShowIdent(std::string_view(ident, ItemIdentSize)) +
                              " names no item type");
    return code;
}

void TAbstractItem::LoadFromStreamKeepId(TStream &stream) {
    // The guard restores the flag even when loading throws.
    TFlagGuard keep(KeepIdOnRead_, true);
    LoadFromStream(stream);
}

// ---- Graphics

void TAbstractItem::MarkListDirty() const {
    if (List_)
        List_->Dirty = true;
    if (Street_)
        Street_->ItemIndex_.ItemChanged(const_cast<TAbstractItem *>(this));
}

bool TAbstractItem::GetHitBounds(TItemBounds &box) {
    // Geometry is brought up to date first so that Dense() matches the current points.
    Points.EnsureGeometry();
    bool any = false;
    // The first point sets the box and later ones widen it; the points (1,5) and (3,2) give MinX
    // 1, MinY 2, MaxX 3, MaxY 5. With no points the box is left untouched and false is returned.
    auto take = [&](const TXYZ &p) {
        if (!any) {
            box = {p.x, p.y, p.x, p.y};
            any = true;
            return;
        }
        box.MinX = std::min<double>(box.MinX, p.x);
        box.MinY = std::min<double>(box.MinY, p.y);
        box.MaxX = std::max<double>(box.MaxX, p.x);
        box.MaxY = std::max<double>(box.MaxY, p.y);
    };
    for (int i = 0; i < Points.Count(); ++i)
        take(Points.GetPoint(i));
    for (const TXYZ &p : Points.Dense())
        take(p);
    return any;
}

void TAbstractItem::NotifyModified() const {
    if (Street_)
        Street_->SetModified();
}

// Each entry's groups are marked deleted in the batch they came from, if that batch still exists,
// and the entry is emptied.
void TAbstractItem::MarkBatchGroupsDeleted() {
    if (!Street_)
        return;
    const int code = GetTypeCode();
    for (std::size_t i = 0; i < BatchGroups_.size(); ++i) {
        TItemBatchGroups &e = BatchGroups_[i];
        if (e.Groups.empty())
            continue;
        if (TItemBatch *b = EntryBatch(code, i))
            b->MarkDeleted(e.Groups);
        e.Groups.clear();
    }
}

TItemBatch *TAbstractItem::EntryBatch(int code, std::size_t i) const {
    // Entry i was made for batch i, which it still is unless the type's batches were replaced: a type
    // with many batches would otherwise search them all for every entry of every item it rebuilds.
    const uint64_t serial = BatchGroups_[i].BatchSerial;
    const TItemBatches &batches = Street_->TypeBatches(code);
    // Fast path: the batch at the same index with the same serial; otherwise a search by serial,
    // which returns null once the batch is gone.
    if (i < batches.size() && batches[i] && batches[i]->Serial() == serial)
        return batches[i].get();
    return Street_->FindTypeBatch(code, serial);
}

// Only runs when the points have changed; an item without a street just clears the flag.
void TAbstractItem::UpdateGraphics() {
    if (!Points.Changed())
        return;
    if (!Street_) {
        Points.SetChanged(false);
        return;
    }
    const int code = GetTypeCode();
    const TItemBatches &batches = Street_->TypeBatches(code);
    // Entries are rebuilt when their number differs from the type's batches or when any entry no
    // longer matches the batch at its own index.
    bool rebuildEntries = BatchGroups_.size() != batches.size();
    for (std::size_t i = 0; i < BatchGroups_.size(); ++i) {
        TItemBatchGroups &e = BatchGroups_[i];
        // The entries are made again unless each still belongs to the batch at its own place.
        const bool inPlace = i < batches.size() && batches[i] && batches[i]->Serial() == e.BatchSerial;
        rebuildEntries = rebuildEntries || !inPlace;
        TItemBatch *b = inPlace ? batches[i].get() : Street_->FindTypeBatch(code, e.BatchSerial);
        if (!b)
            continue;
        // Old groups are marked deleted in the batch that made them before anything new is drawn.
        if (!e.Groups.empty())
            b->MarkDeleted(e.Groups);
        e.Groups.clear();
    }
    if (rebuildEntries) {
        // A null batch gets serial 0 in its entry.
        BatchGroups_.assign(batches.size(), TItemBatchGroups{});
        for (std::size_t i = 0; i < batches.size(); ++i)
            BatchGroups_[i].BatchSerial = batches[i] ? batches[i]->Serial() : 0;
    }
    // New groups are cleared in every batch so that GetNewGroups below hands over only what this
    // item's rebuild made.
    for (const TItemBatchPtr &b : batches)
        if (b)
            b->ClearNew();
    // An inactive item is not rebuilt, so it keeps no groups and is not drawn.
    if (Active)
        RebuildGraphics();
    // The rebuild may have replaced the type's batches (a library republished): only batches still
    // there hand their new groups over.
    for (std::size_t i = 0; i < BatchGroups_.size(); ++i)
        if (TItemBatch *b = EntryBatch(code, i))
            b->GetNewGroups(BatchGroups_[i].Groups);
    Points.SetChanged(false);
}

// ---- Groups and comments

void TAbstractItem::SetGroupName(const Cp1251String &name) {
    if (name != GroupName_)
        NotifyModified();
    GroupName_ = name;
    // Without a street, or when the group is not listed, the item is active; a listed group is
    // active only when its value is exactly "ON".
    bool active = true;
    if (Street_) {
        const TNameValueList &groups = Street_->GroupNames();
        const int i = groups.IndexOfName(name);
        if (i >= 0)
            active = groups.ValueFromIndex(i) == Cp1251String("ON");
    }
    if (active != Active) {
        Active = active;
        // A change of Active marks the points changed so that the next UpdateGraphics draws or
        // hides the item.
        Points.SetChanged(true);
    }
}

void TAbstractItem::SetComment(const Cp1251String &text) {
    Comment_ = text;
    NotifyModified();
}

void TAbstractItem::SetComment2(const Cp1251String &text) {
    Comment2_ = text;
    NotifyModified();
}

Cp1251String TAbstractItem::GetCaption() const {
    // Comments "A" and "B" give the caption "A<<B>>"; an empty second comment gives just "A".
    Cp1251String out = Comment_;
    if (!Comment2_.Empty()) {
        out += Cp1251String("<<");
        out += Comment2_;
        out += Cp1251String(">>");
    }
    return out;
}

TAbstractItem *TAbstractItem::GetReferAxis() const {
    // An unset first entry falls back to the street's main axis, or to null when there is no
    // street.
    if (ReferAxis.Count() > 0 && ReferAxis.Items(0))
        return ReferAxis.Items(0);
    return Street_ ? Street_->GetMainAxis() : nullptr;
}

void TAbstractItem::SetReferAxis(TAbstractItem *axis) {
    ReferAxis.Put(0, axis);
    Points.SetChanged(true);
}

Cp1251String TAbstractItem::GetReferAxisName() const {
    const TAbstractItem *axis = GetReferAxis();
    return axis ? axis->GetItemName() : Cp1251String("nil");
}

// ---- Cloning

TAbstractItem *TAbstractItem::CloneTo(TStreetStructure &target, const TXYZ &from, const TXYZ &to) const {
    // The record is written without points and read into a new item of the same type while
    // KeepIdOnRead_ is set, so the record's id is not applied.
    TMemoryStream record;
    {
        TFlagGuard noPoints(SkipPointsInRecord_, true);
        SaveToStream(record);
    }
    TItemList &list = target.Lists(GetTypeCode());
    TAbstractItem *copy = list.AddNew();
    try {
        record.Seek(0, TSeekOrigin::Begin);
        copy->LoadFromStreamKeepId(record);
        // Points are inserted as new records at the original positions, so the copy shares no
        // point records with the original.
        for (const TStreetPointRec *r : Points.Refs())
            copy->Points.InsertNewPoint(copy->Points.Count(), r->Position());
    } catch (...) {
        // On any failure the half-built copy is deleted from its list before the exception goes
        // on.
        list.Delete(copy);
        throw;
    }
    // The record had no vertices on purpose: what its reader concluded from that does not hold.
    copy->Invalid = false;
    // Positions are stored relative to from and laid back relative to to.
    copy->Points.StoreRelative(from);
    copy->Points.MoveRelative(to);
    copy->Points.ClearRelative();
    // The copy refers to what the original refers to, looked up in the target street.
    for (TConnectedItems *c : copy->OwnContainers_)
        c->Resolve();
    return copy;
}

// ---- Linking

namespace {

bool Holds(const std::vector<TStreetPointRec *> &refs, const TStreetPointRec *r) {
    return std::find(refs.begin(), refs.end(), r) != refs.end();
}

int IndexIn(const std::vector<TStreetPointRec *> &refs, const TStreetPointRec *r) {
    const auto it = std::find(refs.begin(), refs.end(), r);
    return it == refs.end() ? -1 : static_cast<int>(it - refs.begin());
}

// Tests whether two indexes are next to each other on a ring of n: with n 4, indexes 0 and 3 are
// neighbours; with n 2 only a gap of 1 counts.
bool Neighbours(int a, int b, int n) {
    const int d = std::abs(a - b);
    return d == 1 || (n > 2 && d == n - 1);
}

enum class TJoin { None, AtFirst, AtLast, Outline };

TJoin FindJoin(const TAbstractItem &self, const TAbstractItem *other) {
    if (!other || other == &self || other->GetTypeCode() != self.GetTypeCode())
        return TJoin::None;
    const auto &a = self.Points.Refs();
    const auto &b = other->Points.Refs();
    const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
    // Requiring at least one point keeps front() and back() valid below.
    const int minCount = std::max(self.MinPointCount(), 1);
    if (n < minCount || m < minCount)
        return TJoin::None;
    // An open line may touch the other only at its ends, with no interior point shared; its first
    // or last point must be an end of the other, and its opposite end must not be in the other.
    if (!self.HasControlPoints() && !self.IsClosed()) {
        for (int i = 1; i + 1 < n; ++i)
            if (Holds(b, a[static_cast<std::size_t>(i)]))
                return TJoin::None;
        auto isEnd = [&b](const TStreetPointRec *r) { return r == b.front() || r == b.back(); };
        if (isEnd(a.front()) && !Holds(b, a.back()))
            return TJoin::AtFirst;
        if (isEnd(a.back()) && !Holds(b, a.front()))
            return TJoin::AtLast;
        return TJoin::None;
    }
    // A closed outline joins only when exactly two distinct points are shared and they are
    // adjacent in both outlines, which is one common edge. Items with control points never join.
    if (self.IsClosed() && !self.HasControlPoints()) {
        std::vector<const TStreetPointRec *> shared;
        for (const TStreetPointRec *r : a)
            if (Holds(b, r) && std::find(shared.begin(), shared.end(), r) == shared.end())
                shared.push_back(r);
        if (shared.size() != 2)
            return TJoin::None;
        if (!Neighbours(IndexIn(a, shared[0]), IndexIn(a, shared[1]), n) ||
            !Neighbours(IndexIn(b, shared[0]), IndexIn(b, shared[1]), m))
            return TJoin::None;
        return TJoin::Outline;
    }
    return TJoin::None;
}

} // namespace

bool TAbstractItem::CanLinkWith(const TAbstractItem *other) const {
    return FindJoin(*this, other) != TJoin::None;
}

void TAbstractItem::LinkWith(TAbstractItem *other) {
    const TJoin join = FindJoin(*this, other);
    if (join == TJoin::None)
        RaiseStreetError("TAbstractItem.LinkWith", "CanLinkWith=FALSE.");
    TPointList &o = other->Points;
    // The other item is turned so that its last point is the shared one, and every point but that
    // one is put in front; self [P,Q] with other [P,R,S] gives [S,R,P,Q].
    if (join == TJoin::AtFirst) {
        if (o.PointRec(0) == Points.PointRec(0))
            o.Reverse();
        for (int i = o.Count() - 2; i >= 0; --i)
            Points.Insert(0, o.PointRec(i));
    } else if (join == TJoin::AtLast) {
        // The other item is turned so that its first point is the shared one, and every point
        // after it is appended.
        if (o.PointRec(o.Count() - 1) == Points.PointRec(Points.Count() - 1))
            o.Reverse();
        for (int i = 1; i < o.Count(); ++i)
            Points.Insert(Points.Count(), o.PointRec(i));
    } else {
        const auto &a = Points.Refs();
        const auto &b = o.Refs();
        const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
        int a0 = -1, a1 = -1;
        for (int i = 0; i < n; ++i) {
            if (Holds(b, a[static_cast<std::size_t>(i)])) {
                if (a0 < 0)
                    a0 = i;
                else if (a[static_cast<std::size_t>(i)] != a[static_cast<std::size_t>(a0)]) {
                    a1 = i;
                    break;
                }
            }
        }
        const int b0 = IndexIn(b, a[static_cast<std::size_t>(a0)]);
        const int b1 = IndexIn(b, a[static_cast<std::size_t>(a1)]);
        // Each direction tells whether the second shared point follows the first, wrapping from
        // the last index to 0.
        const bool forwardThis = a1 == a0 + 1 || (a0 == n - 1 && a1 == 0);
        const bool forwardOther = b1 == b0 + 1 || (b0 == m - 1 && b1 == 0);
        std::vector<TStreetPointRec *> walk;
        // The walk runs around the other outline from the point beyond b1 to b0, leaving out both
        // shared points; self [A,B,C,D] with other [B,A,E,F] walks F then E.
        for (int k = forwardOther ? (b1 + 1) % m : (b1 - 1 + m) % m; k != b0;
             k = forwardOther ? (k + 1) % m : (k - 1 + m) % m)
            walk.push_back(b[static_cast<std::size_t>(k)]);
        // In that example at is 1, and F then E are inserted at 1, giving [A,E,F,B,C,D], so the
        // shared edge A-B is replaced by the other's path.
        int at = forwardThis ? a1 : a1 + 1;
        for (TStreetPointRec *r : walk) {
            const int before = Points.Count();
            Points.Insert(at, r);
            // In reverse order the insert position moves only when Insert actually added a point.
            if (!forwardThis && Points.Count() > before)
                ++at;
        }
    }
    Points.SetChanged(true);
    // The merged item is deleted through its list; one with no list is left in place.
    if (other->List_)
        other->List_->Delete(other);
}

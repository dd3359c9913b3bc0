/*
 * Holds the street's design libraries: block definitions (a picture with a size and an anchor),
 * line styles (start, repeat and finish pictures, each with its own triangle batch) and fill
 * styles (one tiled picture and batch), each in a list that owns its definitions and reads and
 * writes them as tagged records. TDsnPicture wraps a BMP picture, keeps the bytes it was read from
 * so a save writes them back unchanged, and calls OnChange after every change; the definitions
 * hook that callback to drop a texture or re-point a batch at the new picture. PublishBatches
 * places a list's batches into the street's batch array of the design line or figure type after
 * the built-in entries, and CopyDefinition copies a definition by writing its record and reading
 * it back.
 */
#include "model/DesignLibs.h"

#include "engine/DxTexture.h"
#include "engine/StreetError.h"
#include "model/ItemList.h"
#include "model/StreamTags.h"
#include "model/StreetStructure.h"

#include "model/ItemTypeCodes.h"
#include <string>

namespace {

constexpr std::size_t LineDefFirstBatch = 4; // entries 0..3 are the built-in line styles
constexpr std::size_t FigDefFirstBatch = 1;  // entry 0 is the plain fill
constexpr uint32_t OpaqueBlack = 0xFF000000u;
constexpr uint32_t OpaqueRed = 0xFFFF0000u;
constexpr int64_t MinRecordSize = 8; // a record is at least its tag
constexpr int BmpFileHeaderSize = 14;

uint32_t Le32(const uint8_t *p) {
    // Little-endian: the bytes 36 00 01 00 give 0x00010036.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The count of a library record ("ITEMSCNT", optional: 0 without it).
int32_t ReadCount(TStream &stream, const char *what) {
    // Without the count tag the list reads as having no records.
    if (!CheckWrittenStreamTag(stream, "ITEMSCNT", what))
        return 0;
    const int32_t n = stream.ReadInt32(what);
    stream.CheckCount(n, MinRecordSize, what);
    return n;
}

void WriteCount(TStream &stream, int n) {
    WriteStreamTag(stream, "ITEMSCNT");
    stream.WriteInt32(n);
}

// Reads count records through `read`, which is false when the record's tag does not stand next.
template <class TDef>
std::vector<std::unique_ptr<TDef>> ReadRecords(TStream &stream, int32_t count, const char *what) {
    std::vector<std::unique_ptr<TDef>> defs;
    defs.reserve(static_cast<std::size_t>(count));
    // Reading fails at the first definition whose tag is absent, e.g. "record 3 of 5 is missing",
    // so no partial list is returned.
    for (int32_t i = 0; i < count; ++i) {
        auto def = std::make_unique<TDef>();
        if (!def->LoadFromStream(stream))
            stream.Fail(what,
                        "record " + std::to_string(i + 1) + " of " + std::to_string(count) + " is missing");
        defs.push_back(std::move(def));
    }
    return defs;
}

template <class TList> void CheckIndex(const TList &list, int i, const char *where) {
    if (i < 0 || i >= list.Count())
        RaiseStreetError(where, "index " + std::to_string(i) + " out of range (" +
                                    std::to_string(list.Count()) + " definitions)");
}

template <class TItems> std::vector<Cp1251String> Names(const TItems &items) {
    std::vector<Cp1251String> out;
    for (const auto &d : items)
        out.push_back(d->Name);
    return out;
}

template <class TItems> int IndexOf(const TItems &items, const Cp1251String &name) {
    // The first exact match wins, so with a repeated name the earlier definition is found; -1 when
    // none.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i]->Name == name)
            return static_cast<int>(i);
    return -1;
}

} // namespace

// ---- TDsnPicture

TDsnPicture::TDsnPicture(bool empty) {
    // An empty picture has no pixels; otherwise it starts as a 16 by 16, 24-bit bitmap.
    if (!empty)
        Bitmap_ = TBitmap(16, 16, TPixelFormat::pf24bit);
}

void TDsnPicture::Assign(const TBitmap &bitmap) {
    // Dropping the stored bytes makes SaveToStream encode the new bitmap instead of writing the
    // old file back.
    Bitmap_ = bitmap;
    Stored_.clear();
    if (OnChange)
        OnChange();
}

void TDsnPicture::LoadFromStream(TStream &stream, const char *what) {
    // The file header is peeked and the stream rewound, so the bytes read next are the whole BMP
    // file, header included.
    const int64_t start = stream.Position();
    uint8_t head[BmpFileHeaderSize];
    stream.ReadBuffer(head, BmpFileHeaderSize, what);
    stream.Seek(start, TSeekOrigin::Begin);
    if (head[0] != 'B' || head[1] != 'M')
        stream.Fail(what, "the picture is not a BMP file");
    // The total file size sits at offset 2 of the file header; under 26 bytes it cannot hold the
    // file header and the smallest info header.
    const uint32_t size = Le32(head + 2);
    if (size < BmpFileHeaderSize + 12)
        stream.Fail(what, "picture of " + std::to_string(size) + " bytes is too short");
    stream.CheckCount(size, 1, what);
    std::vector<uint8_t> bytes(size);
    stream.ReadBuffer(bytes.data(), size, what);

    // A picture without pixels (written for an empty picture) reads as an empty one.
    bool empty = false;
    // The info header size at offset 14 gives its layout: a 12-byte header holds 16-bit width and
    // height at 18 and 20, the larger ones 32-bit values at 18 and 22. A zero width or height
    // means no pixels, and the decoder is not asked to read them.
    const uint32_t headerSize = size >= 18 ? Le32(bytes.data() + 14) : 0;
    if (headerSize == 12 && size >= 22)
        empty = (bytes[18] | bytes[19] << 8) == 0 || (bytes[20] | bytes[21] << 8) == 0;
    else if ((headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 ||
              headerSize == 124) &&
             size >= 26)
        empty = Le32(bytes.data() + 18) == 0 || Le32(bytes.data() + 22) == 0;
    TBitmap bitmap;
    if (!empty) {
        try {
            bitmap.LoadFromBytes(bytes.data(), bytes.size());
        } catch (const EBitmapError &e) {
            // The stream is rewound to the picture's start before the failure is raised.
            stream.Seek(start, TSeekOrigin::Begin);
            stream.Fail(what, std::string("picture: ") + e.what());
        }
    }
    // An empty picture leaves a default bitmap but still keeps its bytes, so it saves exactly as
    // read.
    Bitmap_ = std::move(bitmap);
    Stored_ = std::move(bytes);
    if (OnChange)
        OnChange();
}

void TDsnPicture::SaveToStream(TStream &stream) const {
    if (!Stored_.empty()) {
        stream.WriteBuffer(Stored_.data(), static_cast<int64_t>(Stored_.size()));
        return;
    }
    const std::vector<uint8_t> bytes = Bitmap_.SaveToBytes();
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// ---- Blocks

TDsnBlockDef::TDsnBlockDef() {
    // A new picture makes the next GetTexture rebuild the surface.
    Bitmap.OnChange = [this] { TextureValid = false; };
}

TDsnBlockDef::~TDsnBlockDef() = default;

TTextureSurface *TDsnBlockDef::GetTexture() {
    if (!TextureValid || !Texture_) {
        // A new surface each time: assigning a picture without pixels would keep the old one.
        Texture_ = std::make_unique<TTextureSurface>();
        Texture_->MinFilter = 2;
        Texture_->MagFilter = 2;
        Texture_->ColorArg1 = 0;
        Texture_->ColorArg2 = 1;
        Texture_->ColorOp = 0;
        // An empty picture leaves the surface without a picture; a copy is converted to 32 bits so
        // the definition's own bitmap keeps its format.
        if (!Bitmap.Bitmap().Empty()) {
            TBitmap picture = Bitmap.Bitmap();
            picture.SetPixelFormat(TPixelFormat::pf32bit);
            Texture_->Assign(picture);
        }
        TextureValid = true;
    }
    return Texture_.get();
}

bool TDsnBlockDef::LoadFromStream(TStream &stream) {
    const char *what = "TDsnBlockDef.LoadFromStream";
    // Without the record tag the caller reports the record missing. The name follows the tag with
    // no tag of its own; each later field is optional and keeps its current value when its tag is
    // absent.
    if (!CheckStreamTag(stream, "BLOCKDEF"))
        return false;
    Name = ReadStreamString(stream, what);
    if (CheckWrittenStreamTag(stream, "BLOCKBMP", what))
        Bitmap.LoadFromStream(stream, what);
    if (CheckWrittenStreamTag(stream, "BLOCKWID", what))
        Width = stream.ReadSingle(what);
    if (CheckWrittenStreamTag(stream, "BLOCKHEI", what))
        Height = stream.ReadSingle(what);
    if (CheckWrittenStreamTag(stream, "BLOCKANC", what)) {
        AnchorX = stream.ReadInt32(what);
        AnchorY = stream.ReadInt32(what);
    }
    return true;
}

void TDsnBlockDef::SaveToStream(TStream &stream) const {
    // Every field is written under its tag, so a read of this record takes all of them.
    WriteStreamTag(stream, "BLOCKDEF");
    WriteStreamString(stream, Name);
    WriteStreamTag(stream, "BLOCKBMP");
    Bitmap.SaveToStream(stream);
    WriteStreamTag(stream, "BLOCKWID");
    stream.WriteSingle(Width);
    WriteStreamTag(stream, "BLOCKHEI");
    stream.WriteSingle(Height);
    WriteStreamTag(stream, "BLOCKANC");
    stream.WriteInt32(AnchorX);
    stream.WriteInt32(AnchorY);
}

TDsnBlockDef *TDsnBlockDefList::Add() {
    Items_.push_back(std::make_unique<TDsnBlockDef>());
    Items_.back()->Library_ = this;
    return Items_.back().get();
}

void TDsnBlockDefList::Delete(int i) {
    CheckIndex(*this, i, "TDsnBlockDefList.Delete");
    Items_.erase(Items_.begin() + i);
}

TDsnBlockDef *TDsnBlockDefList::Items(int i) const {
    CheckIndex(*this, i, "TDsnBlockDefList.Items");
    return Items_[static_cast<std::size_t>(i)].get();
}

std::vector<Cp1251String> TDsnBlockDefList::GetNames() const {
    return Names(Items_);
}

int TDsnBlockDefList::IndexOfName(const Cp1251String &name) const {
    return IndexOf(Items_, name);
}

void TDsnBlockDefList::LoadFromStream(TStream &stream) {
    const char *what = "TDsnBlockDefList.LoadFromStream";
    // Definitions read are appended to those already in the list, while the line and fill lists
    // clear first.
    if (!CheckWrittenStreamTag(stream, "BLOCKLST", what))
        return;
    const int32_t n = ReadCount(stream, what);
    for (auto &def : ReadRecords<TDsnBlockDef>(stream, n, what)) {
        def->Library_ = this;
        Items_.push_back(std::move(def));
    }
}

void TDsnBlockDefList::SaveToStream(TStream &stream) const {
    WriteStreamTag(stream, "BLOCKLST");
    WriteCount(stream, Count());
    for (const auto &def : Items_)
        def->SaveToStream(stream);
}

// ---- Line styles

TDsnLineDef::TDsnLineDef() {
    // One triangle batch per part, indexed by TPart, so each part draws with its own picture.
    for (TItemBatchPtr &b : Batches_) {
        b = NewItemBatch(TBatchKind::Triangles);
        b->SetColor(OpaqueBlack);
    }
}

TDsnPicture &TDsnLineDef::GetBitmap(TPart part) {
    // A part's picture is made on first request, empty, and hooked so that loading or assigning it
    // re-points the part's batch.
    std::optional<TDsnPicture> &p = Pictures_[part];
    if (!p) {
        p.emplace(true);
        p->OnChange = [this, part] { BitmapChanged(part); };
    }
    return *p;
}

void TDsnLineDef::ClearBitmap(TPart part) {
    // Both the picture and the batch's texture go, so the part draws without one.
    Pictures_[part].reset();
    Batches_[part]->SetPicture(nullptr, TTextureAddress::Clamp, TTextureAddress::Clamp);
}

void TDsnLineDef::BitmapChanged(TPart part) {
    // The repeat picture wraps along the line so it tiles over its length; start and finish are
    // clamped, and across the line every part is clamped.
    const TTextureAddress along = part == Repeat ? TTextureAddress::Wrap : TTextureAddress::Clamp;
    Batches_[part]->SetPicture(&Pictures_[part]->Bitmap(), along, TTextureAddress::Clamp);
}

bool TDsnLineDef::LoadFromStream(TStream &stream) {
    const char *what = "TDsnLineDef.LoadFromStream";
    if (!CheckStreamTag(stream, "DSNLNDEF"))
        return false;
    if (CheckWrittenStreamTag(stream, "DEFNAME ", what))
        Name = ReadStreamString(stream, what);
    if (CheckWrittenStreamTag(stream, "DEFPERID", what))
        Period = stream.ReadSingle(what);
    if (CheckWrittenStreamTag(stream, "DEFWIDTH", what))
        Width = stream.ReadSingle(what);
    if (CheckWrittenStreamTag(stream, "DEFDISP ", what))
        Disp = stream.ReadSingle(what);
    // Pictures are optional and their absence is no failure; "DEFBMP  " is the single-picture form
    // and, like "DEFBMPRP", fills the repeat part.
    if (CheckStreamTag(stream, "DEFBMP  "))
        GetRepeatBitmap().LoadFromStream(stream, what);
    if (CheckStreamTag(stream, "DEFBMPST"))
        GetStartBitmap().LoadFromStream(stream, what);
    if (CheckStreamTag(stream, "DEFBMPRP"))
        GetRepeatBitmap().LoadFromStream(stream, what);
    if (CheckStreamTag(stream, "DEFBMPFN"))
        GetFinishBitmap().LoadFromStream(stream, what);
    return true;
}

void TDsnLineDef::SaveToStream(TStream &stream) const {
    WriteStreamTag(stream, "DSNLNDEF");
    WriteStreamTag(stream, "DEFNAME ");
    WriteStreamString(stream, Name);
    WriteStreamTag(stream, "DEFPERID");
    stream.WriteSingle(Period);
    WriteStreamTag(stream, "DEFWIDTH");
    stream.WriteSingle(Width);
    WriteStreamTag(stream, "DEFDISP ");
    stream.WriteSingle(Disp);
    // With only a repeat picture, or none, the single-picture form is written, which reads back
    // into the repeat part; a start plus a repeat picture write "DEFBMPST" then "DEFBMPRP".
    if (!HasStartBitmap() && !HasFinishBitmap()) {
        if (HasRepeatBitmap()) {
            WriteStreamTag(stream, "DEFBMP  ");
            Pictures_[Repeat]->SaveToStream(stream);
        }
        return;
    }
    const std::pair<TPart, const char *> parts[] = {
        {Start, "DEFBMPST"}, {Repeat, "DEFBMPRP"}, {Finish, "DEFBMPFN"}};
    for (const auto &[part, tag] : parts) {
        if (Pictures_[part]) {
            WriteStreamTag(stream, tag);
            Pictures_[part]->SaveToStream(stream);
        }
    }
}

TDsnLineDef *TDsnLineDefList::Add() {
    Items_.push_back(std::make_unique<TDsnLineDef>());
    Items_.back()->Library_ = this;
    return Items_.back().get();
}

void TDsnLineDefList::Delete(int i) {
    CheckIndex(*this, i, "TDsnLineDefList.Delete");
    Items_.erase(Items_.begin() + i);
}

TDsnLineDef *TDsnLineDefList::Items(int i) const {
    CheckIndex(*this, i, "TDsnLineDefList.Items");
    return Items_[static_cast<std::size_t>(i)].get();
}

std::vector<Cp1251String> TDsnLineDefList::GetNames() const {
    return Names(Items_);
}

int TDsnLineDefList::IndexOfName(const Cp1251String &name) const {
    return IndexOf(Items_, name);
}

TDsnLineDef *TDsnLineDefList::FindByName(const Cp1251String &name) const {
    const int i = IndexOfName(name);
    // nullptr when no definition has the name.
    return i < 0 ? nullptr : Items_[static_cast<std::size_t>(i)].get();
}

void TDsnLineDefList::LoadFromStream(TStream &stream) {
    const char *what = "TDsnLineDefList.LoadFromStream";
    // Existing definitions are dropped before reading, so a record without its list tag leaves the
    // list empty.
    Clear();
    if (!CheckWrittenStreamTag(stream, "DSNLNLST", what))
        return;
    const int32_t n = ReadCount(stream, what);
    Items_ = ReadRecords<TDsnLineDef>(stream, n, what);
    for (auto &def : Items_)
        def->Library_ = this;
}

void TDsnLineDefList::SaveToStream(TStream &stream) const {
    WriteStreamTag(stream, "DSNLNLST");
    WriteCount(stream, Count());
    for (const auto &def : Items_)
        def->SaveToStream(stream);
}

void TDsnLineDefList::PublishBatches(TStreetStructure &street) const {
    TItemBatches &batches = street.TypeBatches(DesignLineTypeCode);
    // Definition i's part p sits at 4 + 3i + p, so definition 1's part 2 is entry 9; resizing to 4
    // + 3n keeps the built-in entries and drops those of definitions no longer in the list.
    batches.resize(LineDefFirstBatch + 3 * Items_.size());
    for (std::size_t i = 0; i < Items_.size(); ++i)
        for (int part = 0; part < 3; ++part)
            batches[LineDefFirstBatch + 3 * i + static_cast<std::size_t>(part)] = Items_[i]->Batches_[part];
    // The design line list is invalidated so its items rebuild against the new batch layout.
    street.Lists(DesignLineTypeCode).InvalidateAll();
    street.SetModified();
}

// ---- Fill styles

TDsnFigDef::TDsnFigDef() : Batch_(NewItemBatch(TBatchKind::Triangles)) {
    Batch_->SetColor(OpaqueRed);
    // Every new picture is put on the batch at once.
    Bitmap.OnChange = [this] { BitmapChanged(); };
}

void TDsnFigDef::BitmapChanged() {
    // The fill picture wraps both ways, so it tiles over the filled area.
    Batch_->SetPicture(&Bitmap.Bitmap(), TTextureAddress::Wrap, TTextureAddress::Wrap);
}

bool TDsnFigDef::LoadFromStream(TStream &stream) {
    const char *what = "TDsnFigDef.LoadFromStream";
    if (!CheckStreamTag(stream, "DSNFGDEF"))
        return false;
    if (CheckWrittenStreamTag(stream, "DEFNAME ", what))
        Name = ReadStreamString(stream, what);
    if (CheckWrittenStreamTag(stream, "DEFPERDX", what))
        PeriodX = stream.ReadSingle(what);
    if (CheckWrittenStreamTag(stream, "DEFPERDY", what))
        PeriodY = stream.ReadSingle(what);
    if (CheckWrittenStreamTag(stream, "DEFBMP  ", what))
        Bitmap.LoadFromStream(stream, what);
    return true;
}

void TDsnFigDef::SaveToStream(TStream &stream) const {
    WriteStreamTag(stream, "DSNFGDEF");
    WriteStreamTag(stream, "DEFNAME ");
    WriteStreamString(stream, Name);
    WriteStreamTag(stream, "DEFPERDX");
    stream.WriteSingle(PeriodX);
    WriteStreamTag(stream, "DEFPERDY");
    stream.WriteSingle(PeriodY);
    WriteStreamTag(stream, "DEFBMP  ");
    Bitmap.SaveToStream(stream);
}

TDsnFigDef *TDsnFigDefList::Add() {
    Items_.push_back(std::make_unique<TDsnFigDef>());
    Items_.back()->Library_ = this;
    return Items_.back().get();
}

void TDsnFigDefList::Delete(int i) {
    CheckIndex(*this, i, "TDsnFigDefList.Delete");
    Items_.erase(Items_.begin() + i);
}

TDsnFigDef *TDsnFigDefList::Items(int i) const {
    CheckIndex(*this, i, "TDsnFigDefList.Items");
    return Items_[static_cast<std::size_t>(i)].get();
}

std::vector<Cp1251String> TDsnFigDefList::GetNames() const {
    return Names(Items_);
}

int TDsnFigDefList::IndexOfName(const Cp1251String &name) const {
    return IndexOf(Items_, name);
}

TDsnFigDef *TDsnFigDefList::FindByName(const Cp1251String &name) const {
    const int i = IndexOfName(name);
    return i < 0 ? nullptr : Items_[static_cast<std::size_t>(i)].get();
}

void TDsnFigDefList::LoadFromStream(TStream &stream) {
    const char *what = "TDsnFigDefList.LoadFromStream";
    Clear();
    if (!CheckWrittenStreamTag(stream, "DSNFGLST", what))
        return;
    const int32_t n = ReadCount(stream, what);
    Items_ = ReadRecords<TDsnFigDef>(stream, n, what);
    for (auto &def : Items_)
        def->Library_ = this;
}

void TDsnFigDefList::SaveToStream(TStream &stream) const {
    WriteStreamTag(stream, "DSNFGLST");
    WriteCount(stream, Count());
    for (const auto &def : Items_)
        def->SaveToStream(stream);
}

void TDsnFigDefList::PublishBatches(TStreetStructure &street) const {
    TItemBatches &batches = street.TypeBatches(DesignFigureTypeCode);
    // Definition i's batch sits at 1 + i after the plain fill, e.g. three fill styles take entries
    // 1..3 of a 4-entry array.
    batches.resize(FigDefFirstBatch + Items_.size());
    for (std::size_t i = 0; i < Items_.size(); ++i)
        batches[FigDefFirstBatch + i] = Items_[i]->Batch_;
    street.Lists(DesignFigureTypeCode).InvalidateAll();
    street.SetModified();
}

// ---- Copies

namespace {

template <class TDef> void CopyThroughRecord(const TDef &from, TDef &to) {
    // The copy takes exactly what the record holds, through the same reader as a street file; a
    // picture kept as bytes is copied as those bytes.
    TMemoryStream record;
    from.SaveToStream(record);
    record.Seek(0, TSeekOrigin::Begin);
    to.LoadFromStream(record);
}

} // namespace

void CopyDefinition(const TDsnBlockDef &from, TDsnBlockDef &to) {
    CopyThroughRecord(from, to);
}

void CopyDefinition(const TDsnLineDef &from, TDsnLineDef &to) {
    CopyThroughRecord(from, to);
}

void CopyDefinition(const TDsnFigDef &from, TDsnFigDef &to) {
    CopyThroughRecord(from, to);
}

/*
 * Reads a tiled raster file with several levels of tiles and shows it as a textured backdrop
 * stretched over a four-cornered item. TSubLayerFile checks the header and the per-level offset
 * tables once, then decodes single tiles on demand into one shared buffer and converts them to
 * bitmaps. TSubLayerItem lays the file's tiles out level by level, cuts its quad into one textured
 * pair of triangles per tile, and groups the tiles into blocks for quick view culling. Each frame
 * draws only tiles whose on-screen height lies in the shown pixel band and that are near the view,
 * and releases the textures of all other tiles. FindSubLayerFile resolves a stored name against
 * the street file's folder.
 */
#include "objects/SubLayerItem.h"

#include "engine/DrawProblems.h"
#include "engine/DxCalc_0.h"
#include "engine/DxRenderer.h"
#include "engine/DxTexture.h"
#include "engine/LockedFileStream.h"
#include "engine/MyJpegColorSpace.h"
#include "engine/OrsekPeg.h"
#include "engine/StreetError.h"
#include "engine/UndefinedValue.h"
#include "model/ItemList.h"
#include "model/ItemTypes.h"
#include "model/StreamTags.h"
#include "model/StreetStructure.h"
#include "platform/gdi/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace fs = std::filesystem;

namespace {

// Context string for stream reads and header errors in TSubLayerFile.
constexpr const char *FileWhere = "TSubLayerFile.Create";
// A tile holds three sections, each at least a 4-byte count.
constexpr int64_t MinTileBytes = 12;
// Tile pictures from 128 to 256 pixels high on the screen are the ones to show.
constexpr double LowPixels = 128, HighPixels = 256;

// Converts between a path and a plain byte string holding UTF-8 through u8string, so non-ASCII
// names survive on every platform.
std::string Utf8(const fs::path &p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

fs::path PathOfUtf8(const std::string &utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// Position of a level number in TSubLayerFile::Levels, or -1 when it is not one of them.
int LevelIndex(int32_t level) {
    for (std::size_t i = 0; i < TSubLayerFile::Levels.size(); ++i)
        if (TSubLayerFile::Levels[i] == level)
            return static_cast<int>(i);
    return -1;
}

double PlanDistance(const TXYZ &a, const TXYZ &b) {
    return std::hypot(double(a.x) - b.x, double(a.y) - b.y);
}

// The point of the quad at the fractions across (from V1-V0 towards V2-V3) and down (from V1-V2 towards
// V0-V3), for a quad whose edge lines do not meet where the tile's corner should be.
TXYZ Bilinear(const std::array<TXYZ, 4> &v, double across, double down) {
    const auto mix = [](const TXYZ &a, const TXYZ &b, double t) {
        return TXYZ{float(a.x + (double(b.x) - a.x) * t), float(a.y + (double(b.y) - a.y) * t),
                    float(a.z + (double(b.z) - a.z) * t)};
    };
    // Mixes across first on both band edges, then down between them. For example, across 0 and
    // down 0 give v[1], while across 1 and down 1 give v[3].
    return mix(mix(v[1], v[2], across), mix(v[0], v[3], across), down);
}

TXYZ PointBetween(const TXYZ &a, const TXYZ &b, double t) {
    return {float(a.x + (double(b.x) - a.x) * t), float(a.y + (double(b.y) - a.y) * t),
            float(a.z + (double(b.z) - a.z) * t)};
}

} // namespace

// ---- The file

TSubLayerFile::TSubLayerFile(const std::string &fileName)
    : TSubLayerFile(
          std::make_unique<TLockedFileStream>(fileName, TLockedFileStream::TMode::Read, FileWhere)) {}

// The header must be read before the coder is built. The buffer holds one decoded tile and is
// reused by every decode, so a tile's data lasts only until the next decode.
TSubLayerFile::TSubLayerFile(std::unique_ptr<TStream> stream) : Stream_(std::move(stream)) {
    FileName_ = Stream_->Name();
    ReadHeader();
    Coder_ = std::make_unique<TOrsekPegCoder>(TileSide, TileSide, TileQuality);
    Buffer_.resize(std::size_t(Coder_->ImageSize()));
}

TSubLayerFile::~TSubLayerFile() = default;

void TSubLayerFile::ReadHeader() {
    TStream &s = *Stream_;
    const int64_t size = s.Size();
    const std::string name = FileName_.empty() ? std::string("the raster") : FileName_;
    auto fail = [&](const std::string &reason) { RaiseStreetError(FileWhere, name + ": " + reason); };
    // Each level's header entry holds an 8-byte table offset, an 8-byte table size and two 4-byte
    // counts, read in sequence from byte 0.
    if (size < HeaderSize)
        fail("shorter than its " + std::to_string(HeaderSize) + "-byte header (" + std::to_string(size) +
             " bytes)");
    s.Seek(0, TSeekOrigin::Begin);
    int64_t tiles = 0;
    // All header entries are read before any table, because seeking to a table would move the
    // stream away from the next entry.
    for (std::size_t i = 0; i < Levels_.size(); ++i) {
        TSubLayerLevel &l = Levels_[i];
        l.TableOffset = s.ReadInt64(FileWhere);
        l.TableSize = s.ReadInt64(FileWhere);
        l.Columns = s.ReadInt32(FileWhere);
        l.Rows = s.ReadInt32(FileWhere);
        const std::string level = "level " + std::to_string(Levels[i]) + ": ";
        if (l.Columns < 0 || l.Rows < 0)
            fail(level + std::to_string(l.Columns) + " x " + std::to_string(l.Rows) + " tiles");
        // Two 32-bit counts cannot overflow their 64-bit product. The running total is capped
        // before any table is allocated.
        const int64_t count = int64_t(l.Columns) * l.Rows;
        tiles += count;
        if (tiles > MaxTiles)
            fail(level + "more than " + std::to_string(MaxTiles) + " tiles in all");
        // Each tile has one 8-byte offset, so for example 3 x 2 tiles need a 48-byte table.
        if (l.TableSize != count * 8)
            fail(level + "a table of " + std::to_string(l.TableSize) + " bytes for " +
                 std::to_string(l.Columns) + " x " + std::to_string(l.Rows) + " tiles (8 bytes each)");
        // Subtracting instead of adding offset and size keeps the range check from overflowing.
        if (l.TableOffset < HeaderSize || l.TableOffset > size || l.TableSize > size - l.TableOffset)
            fail(level + "the table at " + std::to_string(l.TableOffset) + " (" +
                 std::to_string(l.TableSize) + " bytes) lies outside the file of " + std::to_string(size) +
                 " bytes");
    }
    for (std::size_t i = 0; i < Levels_.size(); ++i) {
        const TSubLayerLevel &l = Levels_[i];
        std::vector<int64_t> &table = Tables_[i];
        table.resize(std::size_t(l.TableSize / 8));
        s.Seek(l.TableOffset, TSeekOrigin::Begin);
        if (!table.empty())
            s.ReadBuffer(table.data(), l.TableSize, FileWhere);
        // Each tile offset must leave room for the smallest tile after it, so no later seek starts
        // outside the file.
        for (std::size_t k = 0; k < table.size(); ++k)
            if (table[k] < HeaderSize || table[k] > size - MinTileBytes)
                fail("level " + std::to_string(Levels[i]) + ": tile " + std::to_string(k) + " at " +
                     std::to_string(table[k]) + " lies outside the file of " + std::to_string(size) +
                     " bytes");
    }
}

const TSubLayerLevel *TSubLayerFile::LevelOf(int32_t level) const {
    const int i = LevelIndex(level);
    return i < 0 ? nullptr : &Levels_[std::size_t(i)];
}

int64_t TSubLayerFile::TileCount() const {
    int64_t n = 0;
    for (const TSubLayerLevel &l : Levels_)
        n += int64_t(l.Columns) * l.Rows;
    return n;
}

bool TSubLayerFile::DecodeTile(int32_t level, int32_t column, int32_t row, std::string *error) {
    const int i = LevelIndex(level);
    const TSubLayerLevel *l = i < 0 ? nullptr : &Levels_[std::size_t(i)];
    // Level, column and row are all checked before the table is indexed.
    if (!l || column < 0 || row < 0 || column >= l->Columns || row >= l->Rows) {
        if (error)
            *error = "no tile at level " + std::to_string(level) + ", column " + std::to_string(column) +
                     ", row " + std::to_string(row);
        return false;
    }
    // Tables are row-major, e.g. with 3 columns, column 1 of row 2 is entry 7.
    const int64_t offset = Tables_[std::size_t(i)][std::size_t(int64_t(row) * l->Columns + column)];
    try {
        Stream_->Seek(offset, TSeekOrigin::Begin);
        Coder_->UnPackImageFromStream(Buffer_.data(), Coder_->ImageSize(), *Stream_);
    } catch (const std::exception &e) {
        if (error)
            *error = "tile at level " + std::to_string(level) + ", column " + std::to_string(column) +
                     ", row " + std::to_string(row) + ": " + e.what();
        return false;
    }
    ++Decodes_;
    return true;
}

bool TSubLayerFile::ReadTile(int32_t level, int32_t column, TFrameBitmap &bitmap, int32_t row,
                             std::string *error) {
    if (!DecodeTile(level, column, row, error))
        return false;
    bitmap.SetSize(TileSide, TileSide);
    YuvToBitmap(bitmap, Buffer_.data(), TileSide, TileSide);
    return true;
}

bool TSubLayerFile::ReadTilePicture(int32_t level, int32_t column, int32_t row, TBitmap &picture,
                                    std::string *error) {
    if (!DecodeTile(level, column, row, error))
        return false;
    // The picture is reallocated only when its size or pixel format differs, so a reused bitmap
    // keeps its memory.
    if (picture.Width() != TileSide || picture.Height() != TileSide ||
        picture.PixelFormat() != TPixelFormat::pf32bit)
        picture = TBitmap(TileSide, TileSide, TPixelFormat::pf32bit);
    // The bitmap's rows lie bottom-up in memory: its top row first, a step back per row.
    YuvToBgrxSse2(Buffer_.data(), TileSide, TileSide, picture.ScanLine(0),
                  picture.ScanLine(1) - picture.ScanLine(0));
    return true;
}

// ---- The rule

bool TileWanted(const TTileView &v) {
    // Three tests: the tile's circle must reach into the view circle, it must be more than 128
    // pixels high, and it must be under 256 pixels unless it is level 1. Written as negated
    // comparisons, each test also fails on NaN. For example, with 0.5 units per pixel, a 100-unit
    // tile (200 pixels) is shown at any level, while a 200-unit tile (400 pixels) is shown only at
    // level 1.
    if (!(v.Distance - v.Reach < v.ViewRadius))
        return false;
    if (!(v.PixelSize * LowPixels < v.Size))
        return false;
    return v.Level == 1 || v.PixelSize * HighPixels > v.Size;
}

// ---- Tiles

TTexShell::TTexShell() = default;
TTexShell::~TTexShell() = default;
TTexShell::TTexShell(TTexShell &&) noexcept = default;
TTexShell &TTexShell::operator=(TTexShell &&) noexcept = default;

// ---- The item

TSubLayerItem::TSubLayerItem() = default;
TSubLayerItem::~TSubLayerItem() = default;

void TSubLayerItem::LoadFromStream(TStream &stream) {
    TAbstractItem::LoadFromStream(stream);
    // Validity is set before the file is opened. Without the file tag the name stays empty, so
    // ReopenFile opens nothing.
    Invalid = Points.Count() < ClassMinPointCount();
    Cp1251String name;
    if (CheckStreamTag(stream, "ZSUBFILE"))
        name = ReadStreamString(stream, "TSubLayerItem.LoadFromStream");
    SetFileName(name);
}

void TSubLayerItem::SaveToStream(TStream &stream) const {
    TAbstractItem::SaveToStream(stream);
    WriteStreamTag(stream, "ZSUBFILE");
    WriteStreamString(stream, FileName_);
}

// Reopens the file even when the name is unchanged, and marks the points changed.
void TSubLayerItem::SetFileName(const Cp1251String &name) {
    FileName_ = name;
    ReopenFile();
    Points.SetChanged(true);
}

// Every piece of per-file state is dropped first, so a failed open leaves no tiles, quads or spans
// from an earlier file.
void TSubLayerItem::ReopenFile() {
    File_.reset();
    Tiles_.clear();
    QuadCorners_.reset();
    Spans_ = {};
    FileError_.clear();
    TStreetStructure *street = Street();
    // Records the street file name this lookup used, so Draw can retry once the street's name
    // differs.
    TriedFor_ = street ? street->FileName() : std::string();
    if (FileName_.Empty())
        return;
    std::string why;
    const std::optional<fs::path> path = FindSubLayerFile(FileName_, TriedFor_, &why);
    if (!path) {
        FileError_ = why;
        return;
    }
    try {
        File_ = std::make_unique<TSubLayerFile>(Utf8(*path));
    } catch (const std::exception &e) {
        FileError_ = e.what();
        return;
    }
    Tiles_.reserve(std::size_t(File_->TileCount()));
    // Tiles are stored level by level and row-major within a level. Each span's First is the index
    // of its level's first tile, e.g. a 2 x 3 level after 10 tiles occupies 10 to 15.
    for (std::size_t i = 0; i < TSubLayerFile::Levels.size(); ++i) {
        const int32_t level = TSubLayerFile::Levels[i];
        // LevelOf finds each level here because it walks the same Levels list the file was read
        // with.
        const TSubLayerLevel &l = *File_->LevelOf(level);
        Spans_[i].First = Tiles_.size();
        Spans_[i].Columns = l.Columns;
        Spans_[i].Rows = l.Rows;
        for (int32_t r = 0; r < l.Rows; ++r)
            for (int32_t c = 0; c < l.Columns; ++c) {
                TTexShell &t = Tiles_.emplace_back();
                t.Level = level;
                t.Column = c;
                t.Row = r;
            }
    }
}

int TSubLayerItem::TexturesHeld() const {
    return int(
        std::count_if(Tiles_.begin(), Tiles_.end(), [](const TTexShell &t) { return t.Texture != nullptr; }));
}

// Distance is measured to the nearest corner point, not to the quad's edges.
bool TSubLayerItem::HitTest(const TXYZ &point, double &distance, double maxDistance) {
    distance = UndefinedValue;
    for (int i = 0; i < Points.Count(); ++i)
        distance = std::min<double>(distance, VectorDistance(point, Points.GetPoint(i)));
    return distance < maxDistance;
}

void TSubLayerItem::BuildTileGeometry(TTexShell &tile, const std::array<TXYZ, 4> &v) const {
    const TSubLayerLevel &l = *File_->LevelOf(tile.Level);
    const double rows = l.Rows, columns = l.Columns;
    // The edges of the tile's row band (A between V1 and V0, B between V2 and V3) and of its column band
    // (C between V1 and V2, D between V0 and V3); its corners are where they cross.
    const double r0 = tile.Row / rows, r1 = (tile.Row + 1) / rows;
    const double c0 = tile.Column / columns, c1 = (tile.Column + 1) / columns;
    const TXYZ a0 = PointBetween(v[1], v[0], r0), a1 = PointBetween(v[1], v[0], r1);
    const TXYZ b0 = PointBetween(v[2], v[3], r0), b1 = PointBetween(v[2], v[3], r1);
    const TXYZ cc0 = PointBetween(v[1], v[2], c0), cc1 = PointBetween(v[1], v[2], c1);
    const TXYZ d0 = PointBetween(v[0], v[3], c0), d1 = PointBetween(v[0], v[3], c1);
    const auto corner = [&](const TXYZ &p, const TXYZ &q, const TXYZ &s, const TXYZ &t, double across,
                            double down) {
        float tp = 0, ts = 0;
        // Lines that do not cross (a quad folded flat) take the point of the quad's own parameters.
        if (LinesIntersect(p, q, s, t, tp, ts))
            return PointBetween(p, q, tp);
        return Bilinear(v, across, down);
    };
    // Corners go top-left, bottom-left, bottom-right, top-right, with texture coordinates (0,0),
    // (0,1), (1,1) and (1,0).
    const TXYZ p0 = corner(cc0, d0, a0, b0, c0, r0), p1 = corner(cc0, d0, a1, b1, c0, r1),
               p2 = corner(cc1, d1, a1, b1, c1, r1), p3 = corner(cc1, d1, a0, b0, c1, r0);
    const D3DCOLOR white = MakeD3DColor(255, 255, 255, 255);
    const TDxVertex q0{p0.x, p0.y, p0.z, white, 0, 0}, q1{p1.x, p1.y, p1.z, white, 0, 1},
        q2{p2.x, p2.y, p2.z, white, 1, 1}, q3{p3.x, p3.y, p3.z, white, 1, 0};
    // Two triangles, q0 q1 q2 and q3 q0 q2, cover the tile.
    tile.Vertices = {q0, q1, q2, q3, q0, q2};
    tile.Centre = {float((double(p0.x) + p1.x + p2.x + p3.x) / 4),
                   float((double(p0.y) + p1.y + p2.y + p3.y) / 4), 0};
    // Reach is the farthest corner's plan distance from the centre, so a circle of that radius
    // covers the tile.
    tile.Reach = 0;
    for (const TXYZ &p : {p0, p1, p2, p3})
        tile.Reach = std::max(tile.Reach, PlanDistance(tile.Centre, p));
    // Size is the tile's left edge, the one running down the rows. TileWanted compares it with
    // pixel heights.
    tile.Size = VectorDistance(p0, p1);
    tile.GeometryValid = true;
}

void TSubLayerItem::LoadTile(TTexShell &tile) {
    TBitmap picture;
    std::string error;
    if (!File_->ReadTilePicture(tile.Level, tile.Column, tile.Row, picture, &error)) {
        // A failed tile is marked so later frames do not retry it, and the problem is reported
        // under one key per file.
        tile.Failed = true;
        ReportDrawProblemOnce("sublayer:" + File_->FileName(), "Подложка " + File_->FileName() + ": " +
                                                                   error + " (такие плитки не показываются)");
        return;
    }
    tile.Texture = std::make_unique<TTextureSurface>();
    // A photograph has no colour to see through: its white is white.
    tile.Texture->ColorKeyed = false;
    tile.Texture->Assign(std::move(picture));
    // Filter and address modes are set after the picture is assigned.
    tile.Texture->MinFilter = tile.Texture->MagFilter = 1;
    tile.Texture->AddressU = tile.Texture->AddressV = 1;
}

void TSubLayerItem::DrawTile(TTexShell &tile, TdxRenderer &renderer, const TDxDrawParams &params,
                             double pixelSize) {
    TTileView view;
    view.Reach = tile.Reach;
    view.Size = tile.Size;
    view.Level = tile.Level;
    view.ViewRadius = params.ViewRadius;
    view.PixelSize = pixelSize;
    // Most tiles of a view are of a size not shown: their distance is not worth computing.
    bool wanted = TileWanted(view);
    // The distance test runs only for tiles of a shown size, and a second TileWanted call decides
    // once the distance is known.
    if (wanted) {
        view.Distance = PlanDistance(tile.Centre, params.ViewCenter);
        wanted = TileWanted(view);
    }
    if (!wanted) {
        // A tile not wanted releases its texture at once, so textures are held only by tiles being
        // shown.
        tile.Texture.reset();
        return;
    }
    if (!tile.Texture && !tile.Failed)
        LoadTile(tile);
    if (!tile.Texture)
        return;
    renderer.SetTexture(tile.Texture.get());
    renderer.DrawTriangleListV(tile.Vertices);
    renderer.SetTexture(nullptr);
}

void TSubLayerItem::BuildQuads(const std::array<TXYZ, 4> &corners) {
    // Tiles are grouped in 8 x 8 blocks, with smaller blocks at the right and bottom edges, e.g.
    // 20 columns give blocks 0–8, 8–16 and 16–20.
    constexpr int32_t BlockSide = 8;
    for (TLevelSpan &span : Spans_) {
        // Each level's smallest and largest tile size are gathered here, so Draw can skip a whole
        // level whose tiles are all out of the shown pixel band.
        span.MinSize = std::numeric_limits<double>::infinity();
        span.MaxSize = 0;
        span.Blocks.clear();
        for (int32_t r0 = 0; r0 < span.Rows; r0 += BlockSide)
            for (int32_t c0 = 0; c0 < span.Columns; c0 += BlockSide) {
                TTileBlock block{r0, std::min(r0 + BlockSide, span.Rows), c0,
                                 std::min(c0 + BlockSide, span.Columns)};
                double x = 0, y = 0;
                int n = 0;
                for (int32_t r = block.Row0; r < block.Row1; ++r)
                    for (int32_t c = block.Column0; c < block.Column1; ++c) {
                        TTexShell &t =
                            Tiles_[span.First + std::size_t(r) * std::size_t(span.Columns) + std::size_t(c)];
                        BuildTileGeometry(t, corners);
                        span.MinSize = std::min(span.MinSize, t.Size);
                        span.MaxSize = std::max(span.MaxSize, t.Size);
                        x += t.Centre.x;
                        y += t.Centre.y;
                        ++n;
                    }
                block.Centre = {float(x / n), float(y / n), 0};
                for (int32_t r = block.Row0; r < block.Row1; ++r)
                    for (int32_t c = block.Column0; c < block.Column1; ++c) {
                        const TTexShell &t =
                            Tiles_[span.First + std::size_t(r) * std::size_t(span.Columns) + std::size_t(c)];
                        // A block's reach adds each tile's own reach to its centre distance, so
                        // the block circle covers every tile in it.
                        block.Reach = std::max(block.Reach, PlanDistance(block.Centre, t.Centre) + t.Reach);
                    }
                span.Blocks.push_back(block);
            }
    }
}

void TSubLayerItem::Draw(const TDxDrawParams &params, uint32_t) {
    // Only a quad of exactly four points is drawn, and its outline is drawn even with no file.
    if (!params.Renderer || Points.Count() != 4)
        return;
    TdxRenderer &r = *params.Renderer;
    const std::array<TXYZ, 4> v{Points.GetPoint(0), Points.GetPoint(1), Points.GetPoint(2),
                                Points.GetPoint(3)};
    const TXYZ outline[5] = {v[0], v[1], v[2], v[3], v[0]};
    r.SetTexture(nullptr);
    r.DrawPolyline(outline, 0);
    // A name that did not lead to a file when the street had no file name yet is looked for again once
    // it has one.
    if (!File_ && !FileName_.Empty() && Street() && Street()->FileName() != TriedFor_)
        ReopenFile();
    if (!File_)
        return;
    // The quads follow the corners: built again, all at once, when a corner moved.
    if (!QuadCorners_ || *QuadCorners_ != v) {
        BuildQuads(v);
        QuadCorners_ = v;
    }
    const double pixelSize = r.PixelSize();
    // Frame_ stamps each tile the view walks, so textures of tiles not walked this frame can be
    // found in the level's Held list and released.
    ++Frame_;
    for (std::size_t l = 0; l < Spans_.size(); ++l) {
        TLevelSpan &span = Spans_[l];
        std::vector<std::size_t> held;
        // A level none of whose tiles is of a size shown holds nothing; otherwise its tiles within reach of
        // the view circle are walked.
        const bool tooSmall = span.MaxSize <= pixelSize * LowPixels;
        const bool tooLarge = TSubLayerFile::Levels[l] != 1 && span.MinSize >= pixelSize * HighPixels;
        if (!tooSmall && !tooLarge)
            for (const TTileBlock &block : span.Blocks) {
                // The same circle test as TileWanted, applied to the whole block.
                if (!(PlanDistance(block.Centre, params.ViewCenter) - block.Reach < params.ViewRadius))
                    continue;
                for (int32_t row = block.Row0; row < block.Row1; ++row)
                    for (int32_t c = block.Column0; c < block.Column1; ++c) {
                        const std::size_t i =
                            span.First + std::size_t(row) * std::size_t(span.Columns) + std::size_t(c);
                        TTexShell &t = Tiles_[i];
                        t.Seen = Frame_;
                        DrawTile(t, r, params, pixelSize);
                        if (t.Texture)
                            held.push_back(i);
                    }
            }
        // What the view did not walk is out of it.
        for (const std::size_t i : span.Held)
            if (Tiles_[i].Seen != Frame_)
                Tiles_[i].Texture.reset();
        // Only tiles that hold a texture after this frame are kept for the next frame's release
        // check.
        span.Held = std::move(held);
    }
}

// ---- Finding the file

std::optional<fs::path> FindSubLayerFile(const Cp1251String &name, const std::string &streetFile,
                                         std::string *why) {
    auto nowhere = [&](const std::string &reason) -> std::optional<fs::path> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    std::string text = name.ToUtf8();
    // Backslashes become slashes so names stored with either separator split into the same parts.
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text.find('\0') != std::string::npos)
        return nowhere("\"" + text + "\": the name holds a NUL byte");
    const fs::path stored = PathOfUtf8(text);
    // Any ".." part rejects the name, and so does a name without a file part.
    for (const fs::path &part : stored)
        if (part == "..")
            return nowhere("\"" + text + "\": a name leading out of its folder (\"..\") is not followed");
    const fs::path filePart = stored.filename();
    if (filePart.empty() || filePart == ".")
        return nowhere("\"" + text + "\": no file name");
    const fs::path folder = streetFile.empty() ? fs::path() : PathOfUtf8(streetFile).parent_path();
    std::error_code ec;
    // A drive ("C:") names nothing here: only its file part beside the street is looked for.
    const bool drive = text.size() >= 2 && text[1] == ':';
    // First the stored name is tried as it stands: absolute, or relative to the street's folder.
    if (!drive) {
        fs::path direct;
        if (stored.is_absolute())
            direct = stored;
        else if (!folder.empty())
            direct = folder / stored;
        // Errors from the filesystem go to ec instead of raising, and count as not found.
        if (!direct.empty() && fs::is_regular_file(direct, ec))
            return direct;
    }
    if (!folder.empty()) {
        // Next the bare file name beside the street is tried, then every folder entry compared
        // without regard to case in the 1251 code page. Entries whose names cannot be converted
        // are skipped.
        const fs::path exact = folder / filePart;
        if (fs::is_regular_file(exact, ec))
            return exact;
        Cp1251String wanted;
        if (Cp1251String::TryFromUtf8(Utf8(filePart), wanted))
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                Cp1251String entry;
                std::error_code typeError;
                if (it->is_regular_file(typeError) &&
                    Cp1251String::TryFromUtf8(Utf8(it->path().filename()), entry) && SameText(entry, wanted))
                    return it->path();
            }
    }
    return nowhere(
        "\"" + text + "\" not found" +
        (folder.empty() ? std::string() : " (nor \"" + Utf8(filePart) + "\" in \"" + Utf8(folder) + "\")"));
}

// Items without an open file get one more open attempt, and each that still fails adds its name
// and reason.
std::vector<std::string> SubLayerProblems(TStreetStructure &street) {
    std::vector<std::string> problems;
    for (const auto &item : street.Lists(SubLayerTypeCode)) {
        auto *sub = dynamic_cast<TSubLayerItem *>(item.get());
        if (!sub || sub->FileName().Empty())
            continue;
        if (!sub->SubLayerFile())
            sub->ReopenFile();
        if (!sub->SubLayerFile())
            problems.push_back(sub->FileName().ToUtf8() + ": " + sub->FileError());
    }
    return problems;
}

// Registers the item class under its type code, the same way RegisterStopItem does.
void RegisterSubLayerItem() {
    ItemClasses.Register(std::make_unique<TItemClassOf<TSubLayerItem>>(SubLayerTypeCode));
}

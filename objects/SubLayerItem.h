#pragma once
// Raster sub-layers: a background raster (an orthophoto, a scanned plan) laid under the street on four
// corner points. The raster lives in a tile-pyramid file "*.ZSub": 256 x 256 tiles at the levels 1, 2, 4
// and 8 (level 1 the finest; each further level covers twice the width and height per tile), each tile a
// picture of the frame codec. The item draws only the tiles whose size on the screen makes them useful,
// reading a tile's picture when it comes into use and dropping it when it goes out of it, so that a
// large raster is browsed with only the tiles on screen in memory. The program only reads ".ZSub" files.
//
// Corners: vertex 1 is the raster's top-left corner, 2 its top-right, 3 its bottom-right and 0 its
// bottom-left.
#include "engine/Cp1251.h"
#include "engine/DxVertex.h"
#include "engine/MyJpegTypes.h"
#include "model/AbstractItem.h"
#include "model/ItemTypeCodes.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TBitmap;
class TOrsekPegCoder;
class TTextureSurface;
class TdxRenderer;

// One level of a ".ZSub" file: where its tile table lies and how many tiles it has.
struct TSubLayerLevel {
    int64_t TableOffset = 0, TableSize = 0;
    int32_t Columns = 0, Rows = 0;
};

// A ".ZSub" file open for reading (under a shared advisory lock, so that no other program writes it while
// it is shown).
class TSubLayerFile {
public:
    static constexpr int32_t TileSide = 256;
    static constexpr int32_t TileQuality = 2;
    static constexpr int32_t HeaderSize = 96;
    // The levels in file order.
    static constexpr std::array<int32_t, 4> Levels{1, 2, 4, 8};
    // Tiles of all levels together: a file asking for more is refused (it would take unbounded memory).
    static constexpr int64_t MaxTiles = int64_t(1) << 20;

    // Opens the file and reads its header and tile tables. Every count and offset is checked against the
    // file: the table of a level holds exactly columns x rows offsets (8 bytes each), lies inside the file,
    // and every tile offset lies inside it too. Throws EStreetError naming the file and what is wrong.
    explicit TSubLayerFile(const std::string &fileName);
    // The same over a stream (for readers of bytes held elsewhere); the stream is owned.
    explicit TSubLayerFile(std::unique_ptr<TStream> stream);
    ~TSubLayerFile();
    TSubLayerFile(const TSubLayerFile &) = delete;
    TSubLayerFile &operator=(const TSubLayerFile &) = delete;

    const std::string &FileName() const { return FileName_; }
    // Level entries in file order (0 is level 1).
    const TSubLayerLevel &Level(int index) const { return Levels_[std::size_t(index)]; }
    // The entry of level 1, 2, 4 or 8; nullptr for any other value.
    const TSubLayerLevel *LevelOf(int32_t level) const;
    int64_t TileCount() const;

    // Decodes the tile of the level (1, 2, 4 or 8) at the column and row into a 256 x 256 picture. False,
    // with the reason, for a tile outside its level and for one that does not decode; the picture is then
    // left as it was.
    bool ReadTile(int32_t level, int32_t column, TFrameBitmap &bitmap, int32_t row,
                  std::string *error = nullptr);
    // The same straight into a 32-bit bitmap of the tile's size (a texture's picture, without a copy).
    bool ReadTilePicture(int32_t level, int32_t column, int32_t row, TBitmap &picture,
                         std::string *error = nullptr);
    // Tiles decoded so far.
    int64_t Decodes() const { return Decodes_; }

private:
    void ReadHeader();
    // Decodes the tile into the YUV buffer; False with the reason.
    bool DecodeTile(int32_t level, int32_t column, int32_t row, std::string *error);

    std::string FileName_;
    std::unique_ptr<TStream> Stream_;
    std::array<TSubLayerLevel, 4> Levels_{};
    std::array<std::vector<int64_t>, 4> Tables_;
    std::unique_ptr<TOrsekPegCoder> Coder_;
    std::vector<uint8_t> Buffer_;
    int64_t Decodes_ = 0;
};

// What decides whether a tile holds its picture in a view.
struct TTileView {
    // Plan distance from the view's centre to the tile's centre, and from the tile's centre to its
    // farthest corner.
    double Distance = 0, Reach = 0;
    // The tile's height on the plan, metres.
    double Size = 0;
    int32_t Level = 1;
    double ViewRadius = 0;
    // Metres per pixel.
    double PixelSize = 0;
};
// The keep, drop, load rule: a tile wholly outside the view circle, or at most 128 pixels high on the
// screen, holds nothing; one at least 256 pixels high holds nothing unless it is of level 1 (the finest,
// kept however large); every other tile holds its picture. So at any zoom only the level whose tiles
// measure between 128 and 256 pixels on the screen shows, and level 1 past that.
bool TileWanted(const TTileView &v);

class TSubLayerItem;

// One tile of the raster: where it lies (computed once per change of the corners) and its picture while
// it is in use.
struct TTexShell {
    int32_t Level = 1, Column = 0, Row = 0;
    std::unique_ptr<TTextureSurface> Texture;
    // Two triangles: 0-1-2 and 3-0-2 (vertex 0 the tile's top-left, texture v 0 its top row).
    std::array<TDxVertex, 6> Vertices{};
    // Made with the vertices: the mean of the corners, the distance from it to the farthest corner and
    // the tile's height (corners 0 to 1), all on the plan.
    TXYZ Centre{};
    double Reach = 0, Size = 0;
    bool GeometryValid = false;
    // The last view that walked the tile.
    uint64_t Seen = 0;
    // The tile did not read: it draws nothing and is not read again.
    bool Failed = false;

    TTexShell();
    ~TTexShell();
    TTexShell(TTexShell &&) noexcept;
    TTexShell &operator=(TTexShell &&) noexcept;
};

class TSubLayerItem : public TAbstractItem {
public:
    static int ClassMinPointCount() { return 4; }
    static int ClassMaxPointCount() { return 4; }
    static bool ClassHasControlPoints() { return true; }

    TSubLayerItem();
    ~TSubLayerItem() override;

    int GetTypeCode() const override { return SubLayerTypeCode; }

    // The record head, then "ZSUBFILE" and the file name (always written, optional on reading).
    void LoadFromStream(TStream &stream) override;
    void SaveToStream(TStream &stream) const override;
    // The outline V0, V1, V2, V3, V0 in black, then the tiles the view wants.
    void Draw(const TDxDrawParams &params, uint32_t layer) override;
    // The smallest 3-D distance to a vertex; hit below maxDistance.
    bool HitTest(const TXYZ &point, double &distance, double maxDistance) override;

    const Cp1251String &FileName() const { return FileName_; }
    // Stores the name as given and opens the raster it names (see FindSubLayerFile). A raster that cannot
    // be found or used leaves the item without one (its old tiles freed): FileError then says why. Marks
    // the points changed.
    void SetFileName(const Cp1251String &name);
    // Opens the raster of the stored name again (after the street's file name became known).
    void ReopenFile();
    TSubLayerFile *SubLayerFile() const { return File_.get(); }
    // Why the raster of the stored name is not open; empty when it is (or no name is stored).
    const std::string &FileError() const { return FileError_; }
    const std::vector<TTexShell> &Tiles() const { return Tiles_; }
    // Tiles holding a picture now.
    int TexturesHeld() const;

private:
    void DrawTile(TTexShell &tile, TdxRenderer &renderer, const TDxDrawParams &params, double pixelSize);
    void BuildQuads(const std::array<TXYZ, 4> &corners);
    void BuildTileGeometry(TTexShell &tile, const std::array<TXYZ, 4> &corners) const;
    void LoadTile(TTexShell &tile);

    Cp1251String FileName_;
    std::unique_ptr<TSubLayerFile> File_;
    std::vector<TTexShell> Tiles_;
    std::string FileError_;
    // The street's file name when the raster was last looked for.
    std::string TriedFor_;
    // The corners the tile quads were built from.
    std::optional<std::array<TXYZ, 4>> QuadCorners_;
    // The tiles of each level (in Levels order): where they lie in Tiles_, the least and greatest tile
    // height on the plan, the level's tiles in blocks of 8 x 8 with the circle about each, and the tiles
    // holding a picture. A view walks only the blocks reaching into its circle, and the tiles held, of the
    // levels that can show or still hold something.
    struct TTileBlock {
        int32_t Row0 = 0, Row1 = 0, Column0 = 0, Column1 = 0;
        TXYZ Centre{};
        double Reach = 0;
    };
    struct TLevelSpan {
        std::size_t First = 0;
        int32_t Columns = 0, Rows = 0;
        double MinSize = 0, MaxSize = 0;
        std::vector<TTileBlock> Blocks;
        std::vector<std::size_t> Held;
    };
    std::array<TLevelSpan, 4> Spans_{};
    // Counts the views: a tile walked in a view carries its number.
    uint64_t Frame_ = 0;
};

// Where the stored name of a raster leads, for a street file (its folder; empty for a street without
// a file): the name itself ("\" read as "/") when it is absolute or, relative, below the street's folder;
// else its file part in the street's folder, in any letter case. A name with a ".." part, or without a
// file part, leads nowhere; a drive ("C:") is not looked for as such. Nothing when no file is found; the
// reason in *why.
std::optional<std::filesystem::path> FindSubLayerFile(const Cp1251String &name, const std::string &streetFile,
                                                      std::string *why = nullptr);

// The sub-layers of the street whose raster could not be opened, each as "<file name>: <reason>" (UTF-8).
std::vector<std::string> SubLayerProblems(TStreetStructure &street);

void RegisterSubLayerItem();

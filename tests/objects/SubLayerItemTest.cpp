// Raster sub-layers: a tiny raster file made here byte by byte read back tile for tile, damaged files each
// refused with its reason, tiles outside their level or not decoding, where a stored name leads, the rule
// that decides which tiles hold pictures, the record, and drawing on a recording device (which tiles are
// drawn and read, and that moving a corner reads nothing again).
#include "ObjectsTestUtil.h"

#include "engine/DrawProblems.h"
#include "engine/DxRenderer.h"
#include "engine/MyJpegColorSpace.h"
#include "engine/OrsekPeg.h"
#include "engine/StreetError.h"
#include "objects/SubLayerItem.h"
#include "platform/d3d9/RecordingDevice.h"
#include "platform/gdi/Bitmap.h"
#include "tools/codec-fixture/CodecFixture.h"
#include "tools/make-sublayer/MakeSubLayer.h"

#include <cmath>
#include <cstring>
#include <functional>

using namespace objtest;
using sptest::ByteBuilder;
using sptest::ItemRec;
using sptest::Rec;
using sptest::StreetFile;

namespace fs = std::filesystem;

namespace {

// A packed 256 x 256 tile of the test picture with the seed.
std::vector<uint8_t> TileBytes(uint32_t seed) {
    const std::vector<uint8_t> bgrx = codecfixture::TestPicture(256, 256, seed);
    const std::vector<uint8_t> yuv = codecfixture::BgrxToYuv420(bgrx.data(), 256, 256, 256 * 4);
    return codecfixture::EncodeFrame(yuv.data(), 256, 256, 2);
}

// The file as the format lays it out: four level entries (table offset, table size, columns, rows),
// the tables, then the tiles. Level 1 has 2 x 1 tiles, the others 1 x 1; the tiles come in reverse order
// to the tables, so that nothing depends on them following each other.
struct TRasterBytes {
    struct TLevel {
        int64_t TableOffset, TableSize;
        int32_t Columns, Rows;
        std::vector<int64_t> Offsets;
    };
    std::vector<TLevel> Levels;
    std::vector<std::vector<uint8_t>> Tiles; // in table order over all levels
    ByteBuilder Trailer;

    static TRasterBytes Tiny() {
        TRasterBytes r;
        int64_t table = 96;
        const int32_t cols[4] = {2, 1, 1, 1};
        uint32_t seed = 1;
        for (int i = 0; i < 4; ++i) {
            TLevel l{table, cols[i] * 8, cols[i], 1, {}};
            table += l.TableSize;
            for (int c = 0; c < cols[i]; ++c)
                r.Tiles.push_back(TileBytes(seed++));
            r.Levels.push_back(l);
        }
        r.Layout();
        return r;
    }

    // The tile offsets for the tiles as they are: after the tables, the last tile first.
    void Layout() {
        int64_t at = 96;
        for (const TLevel &l : Levels)
            at += int64_t(l.Columns) * l.Rows * 8;
        std::vector<int64_t> offsets(Tiles.size());
        for (std::size_t k = Tiles.size(); k-- > 0;) {
            offsets[k] = at;
            at += int64_t(Tiles[k].size());
        }
        std::size_t k = 0;
        for (TLevel &l : Levels) {
            l.Offsets.clear();
            for (int c = 0; c < l.Columns * l.Rows; ++c)
                l.Offsets.push_back(offsets[k++]);
        }
    }

    std::vector<uint8_t> Bytes() const {
        ByteBuilder b;
        for (const TLevel &l : Levels)
            b.I64(l.TableOffset).I64(l.TableSize).I32(l.Columns).I32(l.Rows);
        for (const TLevel &l : Levels)
            for (int64_t o : l.Offsets)
                b.I64(o);
        for (std::size_t k = Tiles.size(); k-- > 0;)
            b.Raw(Tiles[k].data(), Tiles[k].size());
        b.Append(Trailer);
        return b.Data();
    }
};

// What the codec makes of a tile's bytes on its own.
TFrameBitmap Decoded(const std::vector<uint8_t> &tile) {
    TOrsekPegCoder coder(256, 256, 2);
    std::vector<uint8_t> yuv(std::size_t(coder.ImageSize()));
    coder.UnPackImage(yuv.data(), coder.ImageSize(), tile.data(), int32_t(tile.size()));
    TFrameBitmap out;
    out.SetSize(256, 256);
    YuvToBitmap(out, yuv.data(), 256, 256);
    return out;
}

class Rasters : public TWithClasses {
protected:
    sptest::TempDir Dir;
    std::string Write(const std::string &name, const std::vector<uint8_t> &bytes) {
        const fs::path file = Dir.Path() / fs::path(std::u8string(name.begin(), name.end()));
        fs::create_directories(file.parent_path());
        sptest::WriteFileBytes(file.string(), bytes);
        return file.string();
    }
};

TEST_F(Rasters, ATinyRasterReadsBackTileForTile) {
    const TRasterBytes r = TRasterBytes::Tiny();
    const std::string file = Write("tiny.ZSub", r.Bytes());
    TSubLayerFile f(file);
    EXPECT_EQ(f.FileName(), file);
    EXPECT_EQ(f.TileCount(), 5);
    std::size_t k = 0;
    for (int i = 0; i < 4; ++i) {
        const int32_t level = TSubLayerFile::Levels[std::size_t(i)];
        EXPECT_EQ(f.Level(i).Columns, r.Levels[std::size_t(i)].Columns);
        EXPECT_EQ(f.LevelOf(level), &f.Level(i));
        for (int32_t c = 0; c < f.Level(i).Columns; ++c) {
            TFrameBitmap got;
            ASSERT_TRUE(f.ReadTile(level, c, got, 0)) << level << " " << c;
            const TFrameBitmap want = Decoded(r.Tiles[k++]);
            ASSERT_EQ(got.Width, 256);
            EXPECT_TRUE(got.Bits == want.Bits) << "level " << level << ", column " << c;
        }
    }
    EXPECT_EQ(f.Decodes(), 5);

    // Straight into a texture's picture: whatever picture it is given becomes a 32-bit tile, row for row.
    TFrameBitmap first;
    ASSERT_TRUE(f.ReadTile(1, 1, first, 0));
    for (TBitmap picture : {TBitmap(2, 2, TPixelFormat::pf32bit), TBitmap(256, 256, TPixelFormat::pf24bit),
                            TBitmap(256, 2, TPixelFormat::pf32bit), TBitmap(2, 256, TPixelFormat::pf32bit)}) {
        ASSERT_TRUE(f.ReadTilePicture(1, 1, 0, picture));
        ASSERT_EQ(picture.Width(), 256);
        ASSERT_EQ(picture.Height(), 256);
        ASSERT_EQ(picture.PixelFormat(), TPixelFormat::pf32bit);
        for (const int32_t y : {0, 97, 255})
            for (const int32_t x : {0, 131, 255})
                EXPECT_EQ(std::memcmp(picture.ScanLine(y) + 4 * x, first.ScanLine(y) + 4 * x, 3), 0)
                    << x << " " << y;
    }

    // Outside its level, or of a level that is not one: false, the picture left as it was.
    TFrameBitmap kept;
    kept.SetSize(2, 2);
    std::string why;
    for (const auto &[level, column, row] :
         {std::tuple{1, 2, 0}, {1, 0, 1}, {1, -1, 0}, {3, 0, 0}, {8, 1, 0}}) {
        EXPECT_FALSE(f.ReadTile(level, column, kept, row, &why)) << level << " " << column << " " << row;
        EXPECT_NE(why.find("no tile"), std::string::npos) << why;
        EXPECT_EQ(kept.Width, 2);
    }
    EXPECT_EQ(f.Decodes(), 10) << "none of those decoded";
}

TEST_F(Rasters, DamagedFilesAreRefusedWithTheirReason) {
    struct TCase {
        const char *Name;
        std::function<void(TRasterBytes &)> Damage;
        std::function<std::vector<uint8_t>(std::vector<uint8_t>)> Cut;
        const char *Reason;
    };
    const TCase cases[] = {
        {"shorter than the header",
         {},
         [](std::vector<uint8_t> b) {
             b.resize(95);
             return b;
         },
         "header"},
        {"negative columns", [](TRasterBytes &r) { r.Levels[1].Columns = -1; }, {}, "-1 x 1 tiles"},
        {"a table size that is not columns x rows x 8",
         [](TRasterBytes &r) { r.Levels[0].TableSize = 8; },
         {},
         "a table of 8 bytes"},
        {"a table past the end",
         [](TRasterBytes &r) { r.Levels[3].TableOffset = 1 << 30; },
         {},
         "level 8: the table at 1073741824 (8 bytes) lies outside the file"},
        {"a table inside the header",
         [](TRasterBytes &r) { r.Levels[2].TableOffset = 8; },
         {},
         "level 4: the table at 8 (8 bytes) lies outside the file"},
        {"a tile past the end",
         [](TRasterBytes &r) { r.Levels[0].Offsets[1] = int64_t(1) << 40; },
         {},
         "tile 1 at"},
        {"a tile inside the header", [](TRasterBytes &r) { r.Levels[2].Offsets[0] = 0; }, {}, "tile 0 at 0"},
        {"more tiles than any raster holds",
         [](TRasterBytes &r) {
             r.Levels[0].Columns = 1 << 16;
             r.Levels[0].Rows = 1 << 16;
         },
         {},
         "more than"},
        {"a file cut inside a table",
         {},
         [](std::vector<uint8_t> b) {
             b.resize(116);
             return b;
         },
         "level 2: the table at 112 (8 bytes) lies outside the file of 116 bytes"},
    };
    for (const TCase &c : cases) {
        TRasterBytes r = TRasterBytes::Tiny();
        if (c.Damage)
            c.Damage(r);
        std::vector<uint8_t> bytes = r.Bytes();
        if (c.Cut)
            bytes = c.Cut(bytes);
        const std::string file = Write("damaged.ZSub", bytes);
        try {
            TSubLayerFile f(file);
            ADD_FAILURE() << c.Name << ": taken";
        } catch (const EStreetError &e) {
            EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << c.Name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("damaged.ZSub"), std::string::npos)
                << c.Name << ": " << e.what();
        }
    }
    EXPECT_THROW(TSubLayerFile(Dir.File("missing.ZSub")), EStreetError);
}

TEST(SubLayerRule, KeepDropLoad) {
    struct TCase {
        const char *Name;
        TTileView View;
        bool Wanted;
    };
    // A 10 m tile at 0.05 m a pixel is 200 pixels high.
    const TCase cases[] = {
        {"in view, 200 pixels", {0, 7, 10, 2, 100, 0.05}, true},
        {"centre outside the circle but the tile reaching in", {104, 7, 10, 2, 100, 0.05}, true},
        {"wholly outside the circle", {107, 7, 10, 2, 100, 0.05}, false},
        {"128 pixels: too small", {0, 7, 10, 2, 100, 10.0 / 128}, false},
        {"just over 128 pixels", {0, 7, 10, 2, 100, 10.0 / 129}, true},
        {"256 pixels: level 2 gives way to level 1", {0, 7, 10, 2, 100, 10.0 / 256}, false},
        {"just under 256 pixels", {0, 7, 10, 2, 100, 10.0 / 255}, true},
        {"level 1 at 256 pixels", {0, 7, 10, 1, 100, 10.0 / 256}, true},
        {"level 1 however large", {0, 7, 10, 1, 100, 1e-6}, true},
        {"level 8 at 2000 pixels", {0, 7, 10, 8, 100, 0.005}, false},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(TileWanted(c.View), c.Wanted) << c.Name;
}

TEST(SubLayerLookup, WhereAStoredNameLeads) {
    sptest::TempDir dir;
    const fs::path street = dir.Path() / "now" / "Street.zrv";
    fs::create_directories(street.parent_path() / "rasters");
    for (const char *name : {"now/Photo.ZSub", "now/rasters/Plan.ZSub", "elsewhere.ZSub"})
        sptest::WriteFileBytes((dir.Path() / name).string(), {1});
    const std::string absolute = (dir.Path() / "elsewhere.ZSub").string();
    struct TCase {
        const char *Name;
        std::string Stored;
        std::optional<fs::path> Found;
        const char *Why;
    };
    const TCase cases[] = {
        {"an absolute name that exists", absolute, dir.Path() / "elsewhere.ZSub", nullptr},
        {"moved with the street: the old absolute path, found by its file part", "/old/place/Photo.ZSub",
         street.parent_path() / "Photo.ZSub", nullptr},
        {"a drive path with backslashes", "C:\\Photos\\Photo.ZSub", street.parent_path() / "Photo.ZSub",
         nullptr},
        {"another letter case", "PHOTO.zsub", street.parent_path() / "Photo.ZSub", nullptr},
        {"relative to the street, backslash between folders", "rasters\\Plan.ZSub",
         street.parent_path() / "rasters" / "Plan.ZSub", nullptr},
        {"a parent folder", "..\\elsewhere.ZSub", std::nullopt, ".."},
        {"a parent folder inside", "rasters/../../elsewhere.ZSub", std::nullopt, ".."},
        {"nothing there", "Other.ZSub", std::nullopt, "not found"},
        {"a folder name only", "rasters\\", std::nullopt, "no file name"},
    };
    for (const TCase &c : cases) {
        std::string why;
        const std::optional<fs::path> got = FindSubLayerFile(Cp1251String(c.Stored), street.string(), &why);
        EXPECT_EQ(got, c.Found) << c.Name;
        if (c.Why) {
            EXPECT_NE(why.find(c.Why), std::string::npos) << c.Name << ": " << why;
        }
    }
    // A street without a file finds absolute names only.
    EXPECT_EQ(FindSubLayerFile(Cp1251String(absolute), ""), dir.Path() / "elsewhere.ZSub");
    EXPECT_FALSE(FindSubLayerFile(Cp1251String("Photo.ZSub"), ""));
}

// A 400 x 400 recording target around (0, 0) with the given metres per pixel.
struct TRig {
    std::shared_ptr<TRecordingDevice> Device = std::make_shared<TRecordingDevice>(400, 400);
    TDisplayRenderer Renderer{Device};
    TDxDrawParams Params;

    explicit TRig(float metresPerPixel, TXYZ centre = {0, 0, 0}) {
        Renderer.BeginDraw();
        Renderer.Projection().Translate(true, -centre.x, -centre.y, 0);
        Renderer.Projection().Scale(true, 2 / (400 * metresPerPixel), 2 / (400 * metresPerPixel), 1);
        Params.Renderer = &Renderer;
        Params.ViewCenter = centre;
        Params.ViewRadius = 283 * metresPerPixel;
        Device->ClearRecord();
    }
    int TexturedDraws() const {
        int n = 0;
        for (const TRecordedDraw &d : Device->Draws())
            n += d.Type == D3DPT_TRIANGLELIST;
        return n;
    }
};

class SubLayers : public Rasters {
protected:
    TStreetStructure S;
    // A sub-layer 40 x 40 m with its top-left corner V1 at (-20, 20).
    TSubLayerItem *Layer(const std::string &file) {
        auto *l = MakeAs<TSubLayerItem>(S, SubLayerTypeCode,
                                        {{-20, -20, 0}, {-20, 20, 0}, {20, 20, 0}, {20, -20, 0}});
        l->SetFileName(Cp1251String(file));
        return l;
    }
};

TEST_F(SubLayers, RecordsWriteBackByteForByteAndJoinTheSeeds) {
    StreetFile f = StreetFile::Canonical();
    f.Points = {{1, 0, 0}, {2, 0, 10}, {3, 10, 10}, {4, 10, 0}};
    ItemRec r = Rec("SUBLAYER", 1, {1, 2, 3, 4});
    r.Extra.Tag("ZSUBFILE").Str(W("C:\\Фото\\Ортофото.ZSub"));
    ItemRec none = Rec("SUBLAYER", 2, {4, 3, 2, 1});
    none.Extra.Tag("ZSUBFILE").Str("");
    f.Lists = {{"SUBLAYER", {r, none}}};
    const std::vector<uint8_t> bytes = f.Bytes();
    std::unique_ptr<TStreetStructure> s = LoadBytes(bytes);
    EXPECT_FALSE(s->Modified());
    EXPECT_EQ(SaveBytes(*s), bytes);
    auto *l = dynamic_cast<TSubLayerItem *>(s->Lists(SubLayerTypeCode).FindById(1));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->FileName(), Cp("C:\\Фото\\Ортофото.ZSub")) << "kept byte for byte";
    EXPECT_FALSE(l->SubLayerFile());
    EXPECT_NE(l->FileError().find("not found"), std::string::npos) << l->FileError();
    EXPECT_EQ(SubLayerProblems(*s).size(), 1u) << "the empty name is no problem";
    ExpectSeed("street_reader", "sublayers.zrv", bytes);
    ExpectSeed(
        "fragment_reader", "sublayers.frag",
        sptest::FragmentBytes({{0, 0, 0, 1}, {0, 10, 0, 2}, {10, 10, 0, 3}, {10, 0, 0, 4}}, {r, none}));

    // Without the tag: an empty name, written with the tag. Three or five vertices: dropped.
    f.Lists = {{"SUBLAYER", {Rec("SUBLAYER", 1, {1, 2, 3, 4}), Rec("SUBLAYER", 2, {1, 2, 3})}}};
    s = LoadBytes(f.Bytes());
    ASSERT_EQ(s->Lists(SubLayerTypeCode).Count(), 1);
    f.Lists = {{"SUBLAYER", {none}}};
    none.Id = 1;
    none.Points = {1, 2, 3, 4};
    StreetFile expected = f;
    expected.Lists = {{"SUBLAYER", {none}}};
    EXPECT_EQ(SaveBytes(*s), expected.Bytes());
}

TEST_F(SubLayers, OnlyTheTilesOfTheRightSizeAreReadAndMovingACornerReadsNothing) {
    // 4 x 4 level-1 tiles over 40 m: a level-1 tile is 10 m, level 2 20 m, level 4 and 8 40 m.
    makesublayer::TSubLayerSpec spec;
    spec.Columns = spec.Rows = 4;
    spec.Pixel = makesublayer::PhotoPicture(3);
    TSubLayerItem *l = Layer(Write("photo.ZSub", makesublayer::MakeSubLayer(spec)));
    ASSERT_TRUE(l->SubLayerFile()) << l->FileError();
    ASSERT_EQ(l->Tiles().size(), 16u + 4 + 1 + 1);
    EXPECT_EQ(l->Tiles()[0].Level, 1);
    EXPECT_EQ(l->Tiles()[5].Column, 1);
    EXPECT_EQ(l->Tiles()[5].Row, 1);
    EXPECT_EQ(l->Tiles()[16].Level, 2);

    // 0.1 m a pixel: level-2 tiles are 200 pixels, level-1 tiles 100; the view circle of 28 m holds them all.
    TRig far(0.1f);
    l->Draw(far.Params, 1);
    EXPECT_EQ(l->TexturesHeld(), 4);
    EXPECT_EQ(far.TexturedDraws(), 4);
    EXPECT_EQ(l->SubLayerFile()->Decodes(), 4);
    // The outline first, in black.
    ASSERT_FALSE(far.Device->Draws().empty());
    EXPECT_EQ(far.Device->Draws()[0].Type, D3DPT_LINESTRIP);
    // The top-left level-2 tile: vertex 0 at V1, texture (0, 0).
    const std::vector<TRecordedVertex> first = far.Device->Draws()[1].Vertices();
    EXPECT_NEAR(first[0].X, -20, 1e-4);
    EXPECT_NEAR(first[0].Y, 20, 1e-4);
    EXPECT_EQ(first[0].U, 0);
    EXPECT_EQ(first[0].V, 0);
    EXPECT_NEAR(first[2].X, 0, 1e-4);
    EXPECT_NEAR(first[2].Y, 0, 1e-4);

    // Drawn again: nothing read again. A corner moved: the quads follow, nothing is read.
    l->Draw(far.Params, 1);
    EXPECT_EQ(l->SubLayerFile()->Decodes(), 4);
    l->Points.SetPoint(1, {-22, 22, 0});
    TRig again(0.1f);
    l->Draw(again.Params, 1);
    EXPECT_EQ(l->SubLayerFile()->Decodes(), 4);
    EXPECT_NEAR(again.Device->Draws()[1].Vertices()[0].X, -22, 1e-4);
    l->Points.SetPoint(1, {-20, 20, 0});

    // Zoomed in to 0.02 m a pixel around the middle of the top-left tile (a view circle of 5.7 m): level-1
    // tiles of 500 pixels reaching into the circle, which the next ones to the right and below do, the
    // diagonal one does not; level 2 gone.
    TRig nearTile(0.02f, {-15, 15, 0});
    l->Draw(nearTile.Params, 1);
    for (const TTexShell &t : l->Tiles()) {
        const bool wanted = t.Level == 1 && t.Column + t.Row <= 1;
        EXPECT_EQ(t.Texture != nullptr, wanted) << t.Level << " " << t.Column << " " << t.Row;
    }
    // Zoomed out to 0.5 m a pixel: even level 8 is 80 pixels; nothing is held.
    TRig out(0.5f);
    l->Draw(out.Params, 1);
    EXPECT_EQ(l->TexturesHeld(), 0);
    EXPECT_EQ(out.TexturedDraws(), 0);
}

TEST_F(SubLayers, ATileThatDoesNotDecodeDrawsNothingIsToldOnceAndNotReadAgain) {
    TRasterBytes r = TRasterBytes::Tiny();
    // Level 8's only tile becomes a tile whose first section claims more bytes than there are.
    r.Tiles[4] = {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    r.Layout();
    TSubLayerItem *l = Layer(Write("bad tile.ZSub", r.Bytes()));
    ASSERT_TRUE(l->SubLayerFile()) << l->FileError();
    ClearDrawProblems();
    // Every tile of this raster is 40 m high: at 0.2 m a pixel all are 200 pixels and wanted.
    for (int i = 0; i < 3; ++i) {
        TRig rig(0.2f);
        l->Draw(rig.Params, 1);
        EXPECT_EQ(rig.TexturedDraws(), 4) << "all but level 8's";
    }
    EXPECT_EQ(DrawProblems().size(), 1u);
    EXPECT_NE(DrawProblems()[0].find("bad tile.ZSub"), std::string::npos) << DrawProblems()[0];
    EXPECT_EQ(l->SubLayerFile()->Decodes(), 4);
    ClearDrawProblems();
}

TEST_F(SubLayers, ARasterThatCannotBeUsedFreesTheOldTilesAndSaysWhy) {
    makesublayer::TSubLayerSpec spec;
    spec.Pixel = makesublayer::CheckerPicture(8);
    TSubLayerItem *l = Layer(Write("good.ZSub", makesublayer::MakeSubLayer(spec)));
    ASSERT_TRUE(l->SubLayerFile());
    TRig rig(0.1f);
    l->Draw(rig.Params, 1);
    EXPECT_EQ(l->TexturesHeld(), 1);
    S.ClearModified();
    l->SetFileName(Cp1251String(Write("broken.ZSub", {1, 2, 3})));
    EXPECT_TRUE(S.Modified());
    EXPECT_FALSE(l->SubLayerFile());
    EXPECT_TRUE(l->Tiles().empty());
    EXPECT_NE(l->FileError().find("header"), std::string::npos) << l->FileError();
    TRig after(0.1f);
    l->Draw(after.Params, 1);
    ASSERT_EQ(after.Device->Draws().size(), 1u) << "the outline only";
    EXPECT_EQ(after.Device->Draws()[0].Type, D3DPT_LINESTRIP);
    double d = 0;
    EXPECT_TRUE(l->HitTest({19, 19.5f, 0}, d, 2));
    EXPECT_NEAR(d, std::hypot(1, 0.5), 1e-5);
}

} // namespace

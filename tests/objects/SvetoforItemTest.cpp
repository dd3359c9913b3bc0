// Traffic lights: the picture libraries (anchors, names, pictures left out), the records (written back byte
// for byte with 0, 1 and 3 lights, missing fields, unknown names, counts refused), the light operations,
// and what a rebuild adds: leader lines, the support's quad at its anchor (none on a shared point) and
// the lights' quads turned with them.
#include "ObjectsTestUtil.h"

#include "engine/StreetError.h"
#include "model/ItemIndex.h"
#include "model/ItemLayers.h"
#include "objects/MetafileLib.h"
#include "objects/SvetoforItem.h"

#include <cmath>
#include <functional>
#include <numbers>

using namespace objtest;
using sptest::ByteBuilder;
using sptest::ItemRec;
using sptest::Rec;
using sptest::StreetFile;

namespace fs = std::filesystem;

namespace {

// A BMP file written from the format: 14-byte file header, 40-byte info header, rows bottom-up, 24 bits
// (B, G, R padded to 4 bytes) or 32 bits (B, G, R, A). pixel(x, y) gives 0xAARRGGBB, y from the top.
std::vector<uint8_t> BmpBytes(int w, int h, const std::function<uint32_t(int, int)> &pixel, int bits = 24) {
    const int row = bits == 32 ? 4 * w : (3 * w + 3) / 4 * 4;
    ByteBuilder b;
    b.Bytes("BM").U32(uint32_t(54 + row * h)).U32(0).U32(54);
    b.U32(40)
        .I32(w)
        .I32(h)
        .U16(1)
        .U16(uint16_t(bits))
        .U32(0)
        .U32(uint32_t(row * h))
        .I32(2835)
        .I32(2835)
        .U32(0)
        .U32(0);
    for (int y = h - 1; y >= 0; --y) {
        int n = 0;
        for (int x = 0; x < w; ++x) {
            const uint32_t p = pixel(x, y);
            b.U8(uint8_t(p)).U8(uint8_t(p >> 8)).U8(uint8_t(p >> 16));
            n += 3;
            if (bits == 32) {
                b.U8(uint8_t(p >> 24));
                ++n;
            }
        }
        for (; n < row; ++n)
            b.U8(0);
    }
    return b.Data();
}

constexpr uint32_t White = 0xFFFFFFFF, Red = 0xFFFF0000, Lamp = 0xFFFE0000, Dark = 0xFF282828;

TEST(LightLibrary, AnchorsAtTheLeftmostRedOfTheLowestRedRow) {
    struct TCase {
        const char *Name;
        std::function<uint32_t(int, int)> Pixel;
        int Bits, X, Y;
    };
    const TCase cases[] = {
        {"red in rows 3 and 7: row 7's leftmost",
         [](int x, int y) { return (y == 3 && x == 1) || (y == 7 && (x == 5 || x == 2)) ? Red : White; }, 24,
         2, 7},
        {"lamps a shade darker are not anchors",
         [](int x, int y) { return y > 5 ? Lamp : (x == 4 && y == 1 ? Red : Dark); }, 24, 4, 1},
        {"no pure red: the top-left corner", [](int, int) { return Lamp; }, 24, 0, 0},
        {"alpha does not count", [](int x, int y) { return x == 6 && y == 8 ? 0x00FF0000u : White; }, 32, 6,
         8},
    };
    for (const TCase &c : cases) {
        const std::vector<uint8_t> bytes = BmpBytes(8, 10, c.Pixel, c.Bits);
        const TSvetoforTexRec rec = MakeLightTexRec(bytes.data(), bytes.size(), "a.bmp", Cp1251String("a"));
        EXPECT_EQ(rec.AnchorX, c.X) << c.Name;
        EXPECT_EQ(rec.AnchorY, c.Y) << c.Name;
        EXPECT_EQ(rec.Bitmap.PixelFormat(), TPixelFormat::pf32bit) << c.Name;
    }
    const std::vector<uint8_t> bad{'B', 'M', 1, 2, 3};
    EXPECT_THROW(MakeLightTexRec(bad.data(), bad.size(), "bad.bmp", Cp1251String("bad")), EBitmapError);
}

TEST(LightLibrary, NamesFromFileNames) {
    EXPECT_EQ(LightNameOfFile(Cp("Т_1.bmp")), Cp("Т.1"));
    EXPECT_EQ(LightNameOfFile(Cp("П_1_2.BMP")), Cp("П.1.2"));
    EXPECT_EQ(LightNameOfFile(Cp("Стойка")), Cp("Стойка"));
}

// The data files pointed at a folder of the test's, with light and support pictures written into it; the
// libraries are read again for each test and forgotten after.
class Lights : public WithDataFiles {
protected:
    void SetUp() override {
        WithDataFiles::SetUp();
        FreeLightLibraries();
        TakeSignLibraryNotices();
    }
    void TearDown() override {
        FreeLightLibraries();
        WithDataFiles::TearDown();
    }
    void Write(const std::string &relName, const std::vector<uint8_t> &bytes) {
        const fs::path file = Dir_.Path() / fs::path(std::u8string(relName.begin(), relName.end()));
        fs::create_directories(file.parent_path());
        sptest::WriteFileBytes(file.string(), bytes);
    }
    // A support 4 x 2 pixels anchored at (1, 1) and lights 2 x 3 anchored at (0, 2) (one red pixel each).
    void StandardLibraries() {
        Write("Светофоры/Опоры/Стойка.bmp",
              BmpBytes(4, 2, [](int x, int y) { return x == 1 && y == 1 ? Red : Dark; }));
        for (const char *name : {"Т_1.bmp", "Т_2.bmp"})
            Write(std::string("Светофоры/") + name,
                  BmpBytes(2, 3, [](int x, int y) { return x == 0 && y == 2 ? Red : Dark; }));
    }
    TSvetoforItem *Support(TStreetStructure &s, const TXYZ &at) {
        return MakeAs<TSvetoforItem>(s, SvetoforTypeCode, {at});
    }
};

TEST_F(Lights, LibrariesInNameOrderWithBadFilesLeftOut) {
    StandardLibraries();
    Write("Светофоры/Т.1.bmp", BmpBytes(2, 2, [](int, int) { return Dark; }));
    Write("Светофоры/broken.bmp", {'B', 'M', 0, 0});
    Write("Светофоры/光.bmp", BmpBytes(2, 2, [](int, int) { return Dark; }));
    Write("Светофоры/readme.txt", {'x'});
    std::vector<Cp1251String> names;
    ListTrafficLightNames(names);
    // "Т.1.bmp" sorts before "Т_1.bmp" and takes the name; "broken" does not read; "光" has no code-page-1251
    // name.
    EXPECT_EQ(names, (std::vector<Cp1251String>{Cp("Т.1"), Cp("Т.2")}));
    EXPECT_EQ(TrafficLightLib()[0].Bitmap.Height(), 2);
    ListLightSupportNames(names);
    EXPECT_EQ(names, std::vector<Cp1251String>{Cp("Стойка")});
    const std::vector<TSignLibraryNotice> notices = TakeSignLibraryNotices();
    ASSERT_EQ(notices.size(), 3u);
    std::string all;
    for (const TSignLibraryNotice &n : notices)
        all += n.Text + "\n";
    for (const char *part : {"broken.bmp", "光.bmp", "Т_1.bmp"})
        EXPECT_NE(all.find(part), std::string::npos) << part << " in\n" << all;
}

ItemRec LightsRec(int32_t id, int32_t point, const std::string &support,
                  const std::vector<std::tuple<std::string, TXYZ, float>> &lights) {
    ItemRec r = Rec("SVETOFOR", id, {point});
    r.Extra.Tag("ANC_NAME").Str(support).Tag("SUBCOUNT").I32(int32_t(lights.size()));
    for (const auto &[name, offset, turn] : lights)
        r.Extra.Tag("SVETNAME")
            .Str(name)
            .Tag("SVETDPOS")
            .F32(offset.x)
            .F32(offset.y)
            .F32(offset.z)
            .Tag("SVETFROT")
            .F32(turn);
    return r;
}

TEST_F(Lights, RecordsWriteBackByteForByteAndJoinTheSeeds) {
    StandardLibraries();
    StreetFile f = StreetFile::Canonical();
    f.Points = {{1, 0, 0}, {2, 10, 0}, {3, 20, 5}};
    const std::vector<ItemRec> recs = {
        LightsRec(1, 1, W("Стойка"), {}),
        LightsRec(2, 2, W("Стойка"), {{W("Т.1"), {1, 2, 0}, 0.5f}}),
        LightsRec(3, 3, W("Неизвестная"),
                  {{W("Т.2"), {-1, 0, 0}, 0}, {W("Нет такого"), {0, 3, 1}, -1.25f}, {"", {0, 0, 0}, 0}}),
    };
    f.Lists = {{"SVETOFOR", recs}};
    const std::vector<uint8_t> bytes = f.Bytes();
    std::unique_ptr<TStreetStructure> s = LoadBytes(bytes);
    EXPECT_FALSE(s->Modified());
    EXPECT_EQ(SaveBytes(*s), bytes);
    s->UpdateGraphics(FullTypeSet());
    EXPECT_EQ(SaveBytes(*s), bytes) << "after drawing";

    auto *none = dynamic_cast<TSvetoforItem *>(s->Lists(SvetoforTypeCode).FindById(1));
    auto *one = dynamic_cast<TSvetoforItem *>(s->Lists(SvetoforTypeCode).FindById(2));
    auto *three = dynamic_cast<TSvetoforItem *>(s->Lists(SvetoforTypeCode).FindById(3));
    ASSERT_TRUE(none && one && three) << "a support without lights is kept";
    EXPECT_EQ(none->LightCount(), 0);
    EXPECT_EQ(none->SupportIndex(), 0);
    EXPECT_EQ(one->GetLight(0)->LibIndex(), 0) << "stored by the listed name \"Т.1\"";
    EXPECT_EQ(one->GetLight(0)->Rotation(), 0.5f);
    EXPECT_EQ(three->SupportIndex(), -1);
    EXPECT_EQ(three->SupportName(), Cp("Неизвестная"));
    EXPECT_EQ(three->GetLight(0)->LibIndex(), 1);
    EXPECT_EQ(three->GetLight(1)->LibIndex(), -1);
    EXPECT_EQ(three->GetLight(2)->LibIndex(), -1);

    ExpectSeed("street_reader", "traffic_lights.zrv", bytes);
    std::vector<ItemRec> items = recs;
    ExpectSeed("fragment_reader", "traffic_lights.frag",
               sptest::FragmentBytes({{0, 0, 0, 1}, {10, 0, 0, 2}, {20, 5, 0, 3}}, items));
}

TEST_F(Lights, MissingFieldsAndCountsTheBytesCannotHold) {
    StandardLibraries();
    StreetFile f = StreetFile::Canonical();
    f.Points = {{1, 0, 0}};
    // No field at all: a support without a name and without lights, written with every field.
    f.Lists = {{"SVETOFOR", {Rec("SVETOFOR", 1, {1})}}};
    StreetFile full = f;
    full.Lists = {{"SVETOFOR", {LightsRec(1, 1, "", {})}}};
    EXPECT_EQ(SaveBytes(*LoadBytes(f.Bytes())), full.Bytes());

    // A light whose fields are all missing reads as an empty light at the point (another record follows,
    // so the count is within the bytes left).
    ItemRec bare = Rec("SVETOFOR", 1, {1});
    bare.Extra.Tag("SUBCOUNT").I32(1);
    f.Lists = {{"SVETOFOR", {bare, LightsRec(2, 1, "", {})}}};
    full.Lists = {{"SVETOFOR", {LightsRec(1, 1, "", {{"", {0, 0, 0}, 0}}), LightsRec(2, 1, "", {})}}};
    EXPECT_EQ(SaveBytes(*LoadBytes(f.Bytes())), full.Bytes());

    for (const int32_t count : {-1, 1000, INT32_MAX}) {
        ItemRec r = Rec("SVETOFOR", 1, {1});
        r.Extra.Tag("ANC_NAME").Str("").Tag("SUBCOUNT").I32(count);
        f.Lists = {{"SVETOFOR", {r}}};
        try {
            LoadBytes(f.Bytes(), "lights.zrv");
            ADD_FAILURE() << "count " << count << " was taken";
        } catch (const EStreetError &e) {
            EXPECT_NE(std::string(e.what()).find("SUBCOUNT"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("lights.zrv"), std::string::npos) << e.what();
        }
    }
}

TEST_F(Lights, OperationsNamesAndNearestLight) {
    StandardLibraries();
    TStreetStructure s;
    TSvetoforItem *sv = Support(s, {10, 20, 0});
    EXPECT_EQ(sv->NearestLight({0, 0, 0}), -1);
    sv->SetSupportName(Cp("Стойка"));
    EXPECT_EQ(sv->SupportIndex(), 0);
    sv->SetSupportName(Cp("Консоль"));
    EXPECT_EQ(sv->SupportIndex(), -1) << "an unknown name shows no picture, not the previous one";
    EXPECT_EQ(sv->SupportName(), Cp("Консоль"));

    TSvetoforSubItem *a = sv->AddLight();
    TSvetoforSubItem *b = sv->AddLight();
    TSvetoforSubItem *c = sv->AddLight();
    EXPECT_EQ(a->LibIndex(), -1);
    a->SetName(Cp("Т.2"));
    EXPECT_EQ(a->LibIndex(), 1);
    a->SetName(Cp("Т.9"));
    EXPECT_EQ(a->LibIndex(), -1);
    a->SetPosition({12, 20, 0});
    b->SetPosition({8, 20, 0});
    c->SetPosition({10, 25, 0});
    EXPECT_EQ(b->Offset(), (TXYZ{-2, 0, 0}));
    EXPECT_EQ(c->GetWorldPosition(), (TXYZ{10, 25, 0}));
    EXPECT_EQ(sv->IndexOfLight(c), 2);
    EXPECT_EQ(sv->NearestLight({10, 20, 0}), 0) << "a and b tie: the first";
    EXPECT_EQ(sv->NearestLight({8.5f, 20, 0}), 1);
    EXPECT_EQ(sv->NearestLight({10, 24, 0}), 2);

    double d = 0;
    EXPECT_TRUE(sv->HitTest({10, 25.5f, 0}, d, 1));
    EXPECT_NEAR(d, 0.5, 1e-6) << "nearer the light than the support";
    EXPECT_FALSE(sv->HitTest({10, 23, 0}, d, 1));
    TItemBounds box;
    ASSERT_TRUE(sv->GetHitBounds(box));
    EXPECT_EQ(box.MinX, 8);
    EXPECT_EQ(box.MaxX, 12);
    EXPECT_EQ(box.MaxY, 25);

    sv->SelectedLight = 2;
    sv->DeleteLight(0);
    EXPECT_EQ(sv->SelectedLight, 1) << "the selected light keeps its place";
    sv->DeleteLight(1);
    EXPECT_EQ(sv->SelectedLight, -1);
    EXPECT_EQ(sv->LightCount(), 1);
    // Indices past either end: deleting does nothing, asking for a light is an error naming the range.
    sv->DeleteLight(1);
    sv->DeleteLight(-1);
    EXPECT_EQ(sv->LightCount(), 1);
    for (const int index : {-1, 1}) {
        try {
            sv->GetLight(index);
            ADD_FAILURE() << index << " was taken";
        } catch (const EStreetError &e) {
            EXPECT_NE(std::string(e.what()).find("out of range 0..0"), std::string::npos) << e.what();
        }
    }
    s.ClearModified();
    sv->GetLight(0)->SetRotation(1);
    EXPECT_TRUE(s.Modified());
}

TEST_F(Lights, QuadsAtTheAnchorTurnedWithTheLightAndNoSupportOnASharedPoint) {
    StandardLibraries();
    TStreetStructure s;
    TSvetoforItem *sv = Support(s, {100, 200, 0});
    sv->SetSupportName(Cp("Стойка"));
    TSvetoforSubItem *light = sv->AddLight();
    light->SetName(Cp("Т.2"));
    light->SetOffset({2, 0, 0});
    light->SetRotation(float(std::numbers::pi / 2));
    s.UpdateGraphics(FullTypeSet());
    // Batches: leader lines, the support, lights Т.1 and Т.2.
    ASSERT_EQ(s.TypeBatches(SvetoforTypeCode).size(), 4u);
    auto vertices = [&](std::size_t batch) {
        std::vector<TDxVertex> out;
        TDxPrimCollection *c = TypePrimCollection(s, SvetoforTypeCode, batch);
        for (std::size_t g = 0; c && g < c->Count(); ++g)
            if (!c->Group(g).Deleted && c->Group(g).Owner == sv->Serial())
                out.insert(out.end(), c->Group(g).Vertices.begin(), c->Group(g).Vertices.end());
        return out;
    };
    const std::vector<TDxVertex> leaders = vertices(0);
    ASSERT_EQ(leaders.size(), 2u);
    EXPECT_EQ(leaders[1].x, 102);

    // The support, 4 x 2 pixels with its anchor at (1, 1): corners (-1.5, 0.5), (2.5, 0.5), (2.5, -1.5),
    // (-1.5, -1.5) pixels from the point, a twentieth of a metre each; the top row (v 0) towards -y.
    const std::vector<TDxVertex> support = vertices(1);
    ASSERT_EQ(support.size(), 6u);
    const float expected[6][4] = {{-1.5f, 0.5f, 0, 1},  {2.5f, 0.5f, 1, 1},  {2.5f, -1.5f, 1, 0},
                                  {-1.5f, -1.5f, 0, 0}, {-1.5f, 0.5f, 0, 1}, {2.5f, -1.5f, 1, 0}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(support[i].x, 100 + 0.05 * expected[i][0], 1e-4) << i;
        EXPECT_NEAR(support[i].y, 200 + 0.05 * expected[i][1], 1e-4) << i;
        EXPECT_EQ(support[i].u, expected[i][2]) << i;
        EXPECT_EQ(support[i].v, expected[i][3]) << i;
    }
    EXPECT_TRUE(vertices(2).empty()) << "no light uses Т.1";
    // Т.2, 2 x 3 pixels anchored at (0, 2), turned a quarter counter-clockwise: (x, y) becomes (-y, x).
    const std::vector<TDxVertex> turned = vertices(3);
    ASSERT_EQ(turned.size(), 6u);
    const float corner[4][2] = {{-0.5f, 0.5f}, {1.5f, 0.5f}, {1.5f, -2.5f}, {-0.5f, -2.5f}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(turned[i].x, 102 - 0.05 * corner[i][1], 1e-4) << i;
        EXPECT_NEAR(turned[i].y, 200 + 0.05 * corner[i][0], 1e-4) << i;
    }

    // Another item on the support's point: lights and leaders stay, the support's picture goes.
    MakeItemOn(s, TestLine, {sv->Points.PointRec(0)})->Points.InsertNewPoint(1, {90, 190, 0});
    s.UpdateGraphics(FullTypeSet());
    EXPECT_TRUE(vertices(1).empty());
    EXPECT_EQ(vertices(3).size(), 6u);
    EXPECT_EQ(vertices(0).size(), 2u);
}

} // namespace

// Sign plates drawn off-screen: what lies under a plate shows through its colour key, a picture turns
// with its rotation and with the column it hangs in, a missing picture shows the missing sign, and zoomed
// out a plate is a plain rectangle.
#include "engine/Directory.h"
#include "engine/DxRenderer.h"
#include "engine/Streams.h"
#include "model/ItemLayers.h"
#include "model/ItemList.h"
#include "model/PointStructure.h"
#include "model/StreetStructure.h"
#include "objects/EmfTexture.h"
#include "objects/MetafileLib.h"
#include "objects/RegisterObjects.h"
#include "objects/RoadSignItem.h"
#include "objects/ZnakItem.h"
#include "platform/gdi/Bitmap.h"

#include "support/GlyphTurn.h"
#include "support/TestSupport.h"

#include <uemf.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

constexpr int W = 200, H = 200;
constexpr uint32_t Background = 0x204060;

// 100 x 100 pixels (96 per inch): blue, with a red top-left quarter.
std::vector<uint8_t> AsymmetricEmf() {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "signs-gl-test.emf";
    EMFTRACK *et = nullptr;
    EMFHANDLES *eht = nullptr;
    emf_start(file.string().c_str(), 4096, 4096, &et);
    emf_htable_create(32, 32, &eht);
    const auto add = [&](char *rec) { emf_append(reinterpret_cast<PU_ENHMETARECORD>(rec), et, U_REC_FREE); };
    add(U_EMRHEADER_set(rectl_set(point32_set(0, 0), point32_set(99, 99)),
                        rectl_set(point32_set(0, 0), point32_set(2646, 2646)), nullptr, 0, nullptr,
                        sizel_set(960, 960), sizel_set(254, 254), 0));
    add(selectobject_set(U_NULL_PEN, eht));
    uint32_t blue = 0, red = 0;
    add(createbrushindirect_set(&blue, eht, logbrush_set(U_BS_SOLID, colorref3_set(0, 0, 200), 0)));
    add(selectobject_set(blue, eht));
    add(U_EMRRECTANGLE_set(rectl_set(point32_set(0, 0), point32_set(100, 100))));
    add(createbrushindirect_set(&red, eht, logbrush_set(U_BS_SOLID, colorref3_set(200, 0, 0), 0)));
    add(selectobject_set(red, eht));
    add(U_EMRRECTANGLE_set(rectl_set(point32_set(0, 0), point32_set(50, 50))));
    add(U_EMREOF_set(0, nullptr, et));
    emf_finish(et, eht);
    emf_free(&et);
    emf_htable_free(&eht);
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    return bytes;
}

// 100 x 100 pixels (96 per inch), white, with black letters of a 30-pixel bold Arial whose baselines start at
// the given points (the letters follow one another 30 units apart). yUp: the records' y runs upward (the
// window origin at the bottom), and the points are given as they show; escapement in tenths of a degree.
std::vector<uint8_t> LabelEmf(const std::u16string &letters, QPoint at, bool yUp, int escapement) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "signs-gl-label.emf";
    EMFTRACK *et = nullptr;
    EMFHANDLES *eht = nullptr;
    emf_start(file.string().c_str(), 4096, 4096, &et);
    emf_htable_create(32, 32, &eht);
    const auto add = [&](char *rec) { emf_append(reinterpret_cast<PU_ENHMETARECORD>(rec), et, U_REC_FREE); };
    add(U_EMRHEADER_set(rectl_set(point32_set(0, 0), point32_set(99, 99)),
                        rectl_set(point32_set(0, 0), point32_set(2646, 2646)), nullptr, 0, nullptr,
                        sizel_set(960, 960), sizel_set(254, 254), 0));
    add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC));
    add(U_EMRSETWINDOWORGEX_set(point32_set(0, yUp ? 100 : 0)));
    add(U_EMRSETWINDOWEXTEX_set(sizel_set(100, yUp ? -100 : 100)));
    add(U_EMRSETVIEWPORTEXTEX_set(sizel_set(100, 100)));
    add(selectobject_set(U_NULL_PEN, eht));
    add(selectobject_set(U_WHITE_BRUSH, eht));
    add(U_EMRRECTANGLE_set(rectl_set(point32_set(0, 0), point32_set(101, 101))));
    add(U_EMRSETBKMODE_set(U_TRANSPARENT));
    add(U_EMRSETTEXTALIGN_set(U_TA_LEFT | U_TA_BASELINE));
    uint16_t face[] = {'A', 'r', 'i', 'a', 'l', 0};
    U_LOGFONT lf =
        logfont_set(-30, 0, escapement, escapement, U_FW_BOLD, 0, 0, 0, U_DEFAULT_CHARSET,
                    U_OUT_DEFAULT_PRECIS, U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH, face);
    uint32_t font = 0;
    add(extcreatefontindirectw_set(&font, eht, reinterpret_cast<const char *>(&lf), nullptr));
    add(selectobject_set(font, eht));
    std::vector<uint16_t> text(letters.begin(), letters.end());
    std::vector<uint32_t> dx(text.size(), 30);
    const U_POINTL ref = point32_set(at.x(), yUp ? 100 - at.y() : at.y());
    char *t = emrtext_set(ref, uint32_t(text.size()), 2, text.data(), U_ETO_NONE,
                          rectl_set(point32_set(0, 0), point32_set(-1, -1)), dx.data());
    add(U_EMREXTTEXTOUTW_set(rectl_set(point32_set(0, 0), point32_set(100, 100)), U_GM_COMPATIBLE, 1, 1,
                             reinterpret_cast<PU_EMRTEXT>(t)));
    std::free(t);
    add(U_EMREOF_set(0, nullptr, et));
    emf_finish(et, eht);
    emf_free(&et);
    emf_htable_free(&eht);
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    return bytes;
}

bool Dark(uint32_t rgb) {
    return ((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)) < 3 * 128;
}

// Plan metres around (0, 0) to pixels, `perMetre` pixels a metre, y up on the plan and down on screen.
TDxMatrix PlanToClip(float perMetre) {
    TDxMatrix m{};
    m.m[0][0] = 2.0f * perMetre / W;
    m.m[1][1] = 2.0f * perMetre / H;
    m.m[2][2] = 1;
    m.m[3][2] = 0.5f;
    m.m[3][3] = 1;
    return m;
}

class SignsGL : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterObjects();
        TEMFTexture::FreeCache();
        FreeSignMetafileLibrary();
        TakeSignLibraryNotices();
    }
    void TearDown() override { TEMFTexture::FreeCache(); }

    // Draws the street with the plan's centre at (0, 0); the colour (0xRRGGBB) at plan (x, y).
    void Draw(TStreetStructure &street, float perMetre = 100) {
        TSurfaceRenderer r(W, H);
        r.BeginDraw();
        r.Clear(0xFF000000 | Background, true, false, false);
        r.Projection().SetMatrix(PlanToClip(perMetre));
        street.Draw({&r, {0, 0, 0}, 50}, FullTypeSet(), PlanLayerMask);
        r.EndDraw();
        r.CopyToBitmap(Out);
        PerMetre = perMetre;
    }
    uint32_t At(float x, float y) const {
        return Out.Pixel(int(W / 2 + x * PerMetre), int(H / 2 - y * PerMetre)) & 0xFFFFFF;
    }

    TBitmap Out;
    float PerMetre = 100;
};

TEST_F(SignsGL, TheRoadShowsThroughThePlatesKey) {
    TStreetStructure street;
    TAbstractItem *item = street.Lists(ZnakTypeCode).AddNew();
    for (const TXYZ &p : {TXYZ{0, -3, 0}, TXYZ{0, -1, 0}, TXYZ{0, 0, 0}}) // heading +y
        item->Points.InsertNewPoint(item->Points.Count(), p);
    auto *post = dynamic_cast<TZnakItem *>(item);
    TEmfSubItem *plate = post->AddPlate();
    // The library's "2-4.emf": a triangle, point down, 0.9 m wide and 0.78 m high.
    const TNamedMetafileLib &lib = SignMetafileLibrary();
    const int index = lib.IndexOfName(Cp1251String("2-4.emf"));
    ASSERT_GE(index, 0);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "signs-gl-2-4.emf";
    lib.GetMetafile(index).SaveToFile(file.string());
    plate->LoadFromFile(file.string());
    std::filesystem::remove(file);
    ASSERT_EQ(plate->LibIndex(), index);
    // Turned so that the picture's x follows the post heading (+y), then back by -90 degrees.
    plate->SetRotation(-90);
    Draw(street);
    EXPECT_EQ(At(0, 0.1f), 0xFFFFFFu) << "inside the triangle";
    EXPECT_EQ(At(-0.4f, -0.35f), Background) << "below the triangle's side: the key";
    EXPECT_EQ(At(0, 0.35f) >> 16, 205u) << "the red rim along the top";
}

TEST_F(SignsGL, APictureTurnsWithItsOrientationAndItsColumn) {
    const std::vector<uint8_t> bytes = AsymmetricEmf();
    const auto sign = [&](TStreetStructure &s, std::initializer_list<TStreetPointRec *> recs) {
        auto *item = dynamic_cast<TRoadSignItem *>(s.Lists(RoadSignTypeCode).AddNew());
        for (TStreetPointRec *r : recs)
            item->Points.Insert(item->Points.Count(), r);
        item->InitNewItem();
        TMemoryStream m(bytes, "asym.emf");
        item->LoadFromMetafileStream(m, Cp1251String("asym.emf"));
        return item;
    };
    {
        TStreetStructure street;
        TRoadSignItem *single = sign(street, {street.Pool().AddPointRec({0, 0, 0})});
        Draw(street);
        // 100 units: 0.667 m; the red quarter at the top left.
        EXPECT_EQ(At(-0.15f, 0.15f), 0xC80000u);
        EXPECT_EQ(At(0.15f, 0.15f), 0x0000C8u);
        single->SetOrientation(90); // counter-clockwise: the red quarter goes to the bottom left
        Draw(street);
        EXPECT_EQ(At(-0.15f, -0.15f), 0xC80000u);
        EXPECT_EQ(At(-0.15f, 0.15f), 0x0000C8u);
    }
    {
        // A column: the top sign's first segment points along +y, the sign hanging below turns with it.
        TStreetStructure street;
        TStreetPointRec *top0 = street.Pool().AddPointRec({0, 3, 0}),
                        *top1 = street.Pool().AddPointRec({0, 4, 0});
        TStreetPointRec *low0 = street.Pool().AddPointRec({0, 0, 0});
        sign(street, {top0, top1});
        TRoadSignItem *low = sign(street, {low0, top0});
        ASSERT_NE(low->GetChainRoot(), nullptr);
        Draw(street);
        EXPECT_EQ(At(-0.15f, -0.15f), 0xC80000u);
        EXPECT_EQ(At(0.15f, 0.15f), 0x0000C8u);
    }
}

// A single sign at the plan's origin showing the picture, turned counter-clockwise by `orientation`.
TRoadSignItem *SignOf(TStreetStructure &street, const std::vector<uint8_t> &bytes, int orientation) {
    auto *item = dynamic_cast<TRoadSignItem *>(street.Lists(RoadSignTypeCode).AddNew());
    item->Points.Insert(0, street.Pool().AddPointRec({0, 0, 0}));
    item->InitNewItem();
    TMemoryStream m(bytes, "label.emf");
    item->LoadFromMetafileStream(m, Cp1251String("label.emf"));
    item->SetOrientation(orientation);
    return item;
}

// "Г7" at the top left of a sign: in its texture and on the plan, the letters lie where the picture has
// them and read as it shows them, the sign upright and turned a quarter.
TEST_F(SignsGL, TextInAPictureReadsAsThePictureShowsIt) {
    const std::vector<uint8_t> bytes = LabelEmf(u"\u04137", {10, 40}, false, 0);
    // Picture pixels (0 .. 99) of the letter "Г" and of the "7" beside it, and the empty lower half (short of
    // the picture's edges, where the plan's own pixels may begin).
    const QRect letter(2, 5, 36, 42), seven(40, 5, 28, 42), lower(5, 55, 90, 40);
    const auto expectPicture = [&](const std::function<uint32_t(int, int)> &at) {
        const auto lit = [&](int x, int y) { return Dark(at(x, y)); };
        EXPECT_EQ(sptest::GlyphTurn(lit, letter), "upright");
        EXPECT_NE(sptest::GlyphTurn(lit, seven), "blank");
        EXPECT_EQ(sptest::GlyphTurn(lit, lower), "blank");
    };
    {
        SCOPED_TRACE("texture");
        int32_t hint = -1;
        TEMFTexture *t = TEMFTexture::Acquire(std::make_shared<const std::vector<uint8_t>>(bytes), hint);
        const TBitmap &b = *t->Texture().Bitmap();
        ASSERT_EQ(b.Width(), 256);
        // The picture fills the texture inside its one-pixel frame.
        expectPicture([&](int x, int y) {
            return b.Pixel(int(1 + (x + 0.5) * 2.54), int(1 + (y + 0.5) * 2.54)) & 0xFFFFFF;
        });
    }
    for (const int orientation : {0, 90}) {
        SCOPED_TRACE("on the plan, turned " + std::to_string(orientation));
        TStreetStructure street;
        SignOf(street, bytes, orientation);
        Draw(street, 250);
        // 100 units: 0.667 m; picture pixels read back through the sign's turn.
        const double side = 100.0 / 150, turn = orientation * M_PI / 180;
        expectPicture([&](int x, int y) {
            const double px = ((x + 0.5) / 100 - 0.5) * side, py = (0.5 - (y + 0.5) / 100) * side;
            return At(float(px * std::cos(turn) - py * std::sin(turn)),
                      float(px * std::sin(turn) + py * std::cos(turn)));
        });
    }
}

// A picture of the sign library whose records run y up, with its label turned to read bottom to top
// (escapement 2700 there), on a sign turned a quarter clockwise: on the plan the label reads upright. The
// same label turned the other way (900) reads upside down there.
TEST_F(SignsGL, ARotatedLabelOfAYUpPictureReadsUprightOnThePlan) {
    const sptest::TempDir data;
    const std::filesystem::path library = data.Path() / "DefaultDirs" / u8"Каталог библиотеки метафайлов";
    std::filesystem::create_directories(library);
    const std::vector<uint8_t> up = LabelEmf(u"\u0413", {40, 80}, true, 2700);
    const std::vector<uint8_t> down = LabelEmf(u"\u0413", {60, 20}, true, 900);
    sptest::WriteFileBytes((library / "label-up.emf").string(), up);
    sptest::WriteFileBytes((library / "label-down.emf").string(), down);
    const sptest::DataFilesAt at(data.Path());
    FreeSignMetafileLibrary();
    const struct {
        const std::vector<uint8_t> &Bytes;
        const char *Expected;
    } cases[] = {{up, "upright"}, {down, "upside down"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Expected);
        TStreetStructure street;
        // Byte for byte a library entry: the plate shows the library's picture.
        const TRoadSignItem *item = SignOf(street, c.Bytes, -90);
        EXPECT_GE(item->LibIndex(), 0);
        Draw(street, 250);
        const QRect sign(W / 2 - 80, H / 2 - 80, 160, 160);
        EXPECT_EQ(sptest::GlyphTurn([&](int x, int y) { return Dark(Out.Pixel(x, y) & 0xFFFFFF); }, sign),
                  c.Expected);
    }
    TEMFTexture::FreeCache();
    FreeSignMetafileLibrary();
    TakeSignLibraryNotices();
}

TEST_F(SignsGL, AMissingPictureAndAZoomedOutPlate) {
    TStreetStructure street;
    TAbstractItem *item = street.Lists(RoadSignTypeCode).AddNew();
    item->Points.InsertNewPoint(0, {0, 0, 0});
    item->InitNewItem();
    {
        TMemoryStream m;
        street.SaveToStream(m);
        // The fresh sign writes an empty library name: read back, it shows the missing sign.
        TMemoryStream in(m.Bytes());
        std::unique_ptr<TStreetStructure> back = LoadStreetStream(in);
        auto *missing = dynamic_cast<TRoadSignItem *>(back->Lists(RoadSignTypeCode).Items(0));
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->LibIndex(), TSignPicture::Missing);
        Draw(*back);
        // The missing sign: a grey plate with a red "?" in its middle; 0.6 m wide.
        EXPECT_EQ(At(-0.2f, 0), 0xAAAAAAu);
        // Zoomed out to 2 m a pixel, a plate of scale 1 is a plain rectangle (the sign scale of 20 makes it
        // 12 m wide, 6 pixels).
        back->SetZnakScale(20);
        missing->Points.InvalidateGraphics();
        Draw(*back, 0.5f);
        EXPECT_EQ(At(0, 0), 0xA0A0A0u);
    }
}

} // namespace

// Sub-layers, traffic lights and defects drawn off-screen: a lopsided raster on a skewed quad with its
// top-left at V1; a fine checker whose finest level shows it and whose next level shows its mean; a support
// and a light placed by their anchors, white seen through, the light turned with its rotation the way the
// pointer turns; a defect's dark-red band.
#include "engine/DxRenderer.h"
#include "model/ItemLayers.h"
#include "model/ItemList.h"
#include "model/StreetStructure.h"
#include "objects/ItemTextures.h"
#include "objects/MetafileLib.h"
#include "objects/RegisterObjects.h"
#include "objects/SubLayerItem.h"
#include "objects/SvetoforItem.h"
#include "platform/gdi/Bitmap.h"
#include "support/TestSupport.h"
#include "tools/make-sublayer/MakeSubLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

namespace fs = std::filesystem;

namespace {

constexpr int W = 200, H = 200;
constexpr uint32_t Background = 0x204060;

TDxMatrix PlanToClip(float perMetre, const TXYZ &centre) {
    TDxMatrix m{};
    m.m[0][0] = 2.0f * perMetre / W;
    m.m[1][1] = 2.0f * perMetre / H;
    m.m[2][2] = 1;
    m.m[3][0] = -centre.x * 2.0f * perMetre / W;
    m.m[3][1] = -centre.y * 2.0f * perMetre / H;
    m.m[3][2] = 0.5f;
    m.m[3][3] = 1;
    return m;
}

int Red(uint32_t c) {
    return int((c >> 16) & 0xFF);
}
int Green(uint32_t c) {
    return int((c >> 8) & 0xFF);
}
int Blue(uint32_t c) {
    return int(c & 0xFF);
}

class RastersLightsGL : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterObjects();
        ForgetItemTextures();
    }
    void Draw(TStreetStructure &street, float perMetre, TXYZ centre = {0, 0, 0}) {
        TSurfaceRenderer r(W, H);
        r.BeginDraw();
        r.Clear(0xFF000000 | Background, true, false, false);
        r.Projection().SetMatrix(PlanToClip(perMetre, centre));
        street.Draw({&r, centre, float(W) / perMetre}, FullTypeSet(), PlanLayerMask);
        r.EndDraw();
        r.CopyToBitmap(Out);
        PerMetre = perMetre;
        Centre = centre;
    }
    uint32_t At(double x, double y) const {
        return Out.Pixel(int(std::floor(W / 2 + (x - Centre.x) * PerMetre)),
                         int(std::floor(H / 2 - (y - Centre.y) * PerMetre))) &
               0xFFFFFF;
    }

    sptest::TempDir Dir;
    TBitmap Out;
    float PerMetre = 1;
    TXYZ Centre{};
};

TSubLayerItem *Layer(TStreetStructure &s, std::initializer_list<TXYZ> corners, const std::string &file) {
    TAbstractItem *item = s.Lists(SubLayerTypeCode).AddNew();
    for (const TXYZ &p : corners)
        item->Points.InsertNewPoint(item->Points.Count(), p);
    auto *layer = dynamic_cast<TSubLayerItem *>(item);
    layer->SetFileName(Cp1251String(file));
    return layer;
}

TEST_F(RastersLightsGL, ALopsidedRasterOnASkewedQuadHasItsTopLeftAtV1) {
    // One tile: red in its top-left quarter, blue elsewhere.
    makesublayer::TSubLayerSpec spec;
    spec.Pixel = [](int64_t x, int64_t y) -> uint32_t { return x < 128 && y < 128 ? 0xE02020u : 0x2020E0u; };
    const std::string file = Dir.File("lopsided.ZSub");
    makesublayer::WriteSubLayer(file, spec);
    TStreetStructure s;
    // A parallelogram leaning right: V0 (0, 0), V1 (2, 10), V2 (12, 10), V3 (10, 0); 10 m high, 200 pixels.
    TSubLayerItem *layer = Layer(s, {{0, 0, 0}, {2, 10, 0}, {12, 10, 0}, {10, 0, 0}}, file);
    ASSERT_TRUE(layer->SubLayerFile()) << layer->FileError();
    Draw(s, 20, {6, 5, 0});
    const auto red = [](uint32_t c) { return Red(c) > 150 && Blue(c) < 100; };
    const auto blue = [](uint32_t c) { return Blue(c) > 150 && Red(c) < 100; };
    EXPECT_TRUE(red(At(3.5, 8.5))) << std::hex << At(3.5, 8.5) << " near V1";
    EXPECT_TRUE(blue(At(10.5, 8.5))) << "near V2";
    EXPECT_TRUE(blue(At(9, 1.5))) << "near V3";
    EXPECT_TRUE(blue(At(1.5, 1.5))) << "near V0";
    EXPECT_TRUE(red(At(5, 5.5))) << std::hex << At(5, 5.5) << " the red quarter reaches the middle";
    EXPECT_TRUE(blue(At(6, 4.5))) << std::hex << At(6, 4.5) << " below the middle";
    // The lean: at the top the raster starts 2 m right of where it starts at the bottom.
    EXPECT_EQ(At(1, 9), Background);
    EXPECT_EQ(At(10.9, 1), Background);
}

TEST_F(RastersLightsGL, WhiteInAPhotographIsNotSeenThrough) {
    makesublayer::TSubLayerSpec spec;
    spec.Pixel = [](int64_t x, int64_t) -> uint32_t { return x < 128 ? 0xFFFFFFu : 0x000000u; };
    const std::string file = Dir.File("white.ZSub");
    makesublayer::WriteSubLayer(file, spec);
    TStreetStructure s;
    Layer(s, {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}, file);
    Draw(s, 20, {5, 5, 0});
    EXPECT_EQ(At(2, 5), 0xFFFFFFu);
    EXPECT_EQ(At(8, 5), 0x000000u);
}

TEST_F(RastersLightsGL, AFineCheckerShowsAtTheFinestLevelAndItsMeanAtTheNext) {
    makesublayer::TSubLayerSpec spec;
    spec.Columns = spec.Rows = 2;
    spec.Pixel = makesublayer::CheckerPicture(1);
    const std::string file = Dir.File("checker.ZSub");
    makesublayer::WriteSubLayer(file, spec);
    TStreetStructure s;
    // 20 m square: level-1 tiles 10 m, level-2 tile 20 m.
    Layer(s, {{0, 0, 0}, {0, 20, 0}, {20, 20, 0}, {20, 0, 0}}, file);
    const auto spread = [this](double x0, double y) {
        int lo = 255, hi = 0, sum = 0, n = 0;
        for (double x = x0; x < x0 + 40 / PerMetre; x += 1 / PerMetre) {
            const int g = Green(At(x, y));
            lo = std::min(lo, g);
            hi = std::max(hi, g);
            sum += g;
            ++n;
        }
        return std::tuple{lo, hi, sum / n};
    };
    // 10 pixels a metre: the level-2 tile is 200 pixels, level 1 (100 pixels) gives way: an even grey.
    Draw(s, 10, {10, 10, 0});
    const auto [lo2, hi2, mean2] = spread(5, 10.05);
    EXPECT_LT(hi2 - lo2, 40) << lo2 << ".." << hi2;
    EXPECT_NEAR(mean2, 128, 40);
    // 51.2 pixels a metre around a level-1 tile: 512 pixels, two screen pixels a texel: the checker shows.
    Draw(s, 51.2f, {5, 15, 0});
    const auto [lo1, hi1, mean1] = spread(4, 15.01);
    EXPECT_GT(hi1 - lo1, 100) << lo1 << ".." << hi1;
}

// A picture w x h of dark grey with cells given, written as a 24-bit BMP.
void WritePicture(const fs::path &file, int w, int h, const std::function<uint32_t(int, int)> &pixel) {
    TBitmap b(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, 0xFF000000u | pixel(x, y));
    fs::create_directories(file.parent_path());
    b.SaveToFile(file.string());
}

TEST_F(RastersLightsGL, SupportAndLightAtTheirAnchorsTurnedWithThePointer) {
    // Pictures 20 x 10 pixels (1 x 0.5 m) anchored at (4, 5): green left of the anchor column, blue right of
    // it, a white (see-through) square in the far right, and the top row red.
    const auto picture = [](int x, int y) -> uint32_t {
        if (x == 4 && y == 5)
            return 0xFF0000;
        if (y == 0)
            return 0xC80000;
        if (x >= 15 && y >= 3 && y < 8)
            return 0xFFFFFF;
        return x < 4 ? 0x00C800 : 0x0000C8;
    };
    WritePicture(Dir.Path() / "Светофоры" / "Опоры" / "Стойка.bmp", 20, 10, picture);
    WritePicture(Dir.Path() / "Светофоры" / "Т_1.bmp", 20, 10, picture);
    sptest::DataFilesAt data(Dir.Path());
    FreeLightLibraries();
    TakeSignLibraryNotices();
    // Colours as drawn with the texture's linear magnification: mostly the texel's own.
    const auto red = [](uint32_t c) { return Red(c) > 150 && Green(c) < 60 && Blue(c) < 60; };
    const auto green = [](uint32_t c) { return Green(c) > 150 && Red(c) < 60 && Blue(c) < 60; };
    const auto blue = [](uint32_t c) { return Blue(c) > 150 && Red(c) < 60 && Green(c) < 60; };
    {
        TStreetStructure s;
        auto *support = dynamic_cast<TSvetoforItem *>(s.Lists(SvetoforTypeCode).AddNew());
        support->Points.InsertNewPoint(0, {0, 0, 0});
        support->SetSupportName(Cp("Стойка"));
        // 100 pixels a metre: a picture pixel (0.05 m) is 5 screen pixels.
        Draw(s, 100);
        // Picture x runs along +x and its rows along +y from the anchor's row: the top row lies 0.25 m below.
        EXPECT_TRUE(green(At(-0.1, 0))) << std::hex << At(-0.1, 0) << " left of the anchor";
        EXPECT_TRUE(blue(At(0.3, 0))) << std::hex << At(0.3, 0) << " right of the anchor";
        EXPECT_EQ(At(0.6, 0), Background) << "white is transparent";
        EXPECT_TRUE(red(At(0.3, -0.25))) << std::hex << At(0.3, -0.25) << " the top row";
        EXPECT_TRUE(blue(At(0.3, 0.2))) << std::hex << At(0.3, 0.2) << " the bottom row";
        EXPECT_EQ(At(0.3, 0.3), Background) << "nothing beyond the picture";
        EXPECT_EQ(At(-0.3, 0), Background) << "nothing beyond the picture";

        // A light 1 m up, turned a quarter counter-clockwise as a pointer due east turns it (atan2(1, 0)):
        // what lay along +x lies along +y, the top row (towards -y) towards +x.
        support->SetSupportName(Cp("нет такой"));
        TSvetoforSubItem *light = support->AddLight();
        light->SetName(Cp("Т.1"));
        light->SetOffset({0, 1, 0});
        light->SetRotation(float(std::atan2(1.0, -0.0)));
        Draw(s, 100, {0, 1, 0});
        EXPECT_TRUE(green(At(0, 0.9))) << std::hex << At(0, 0.9) << " left of the anchor: below it";
        EXPECT_TRUE(blue(At(0, 1.3))) << std::hex << At(0, 1.3) << " right of the anchor: above it";
        EXPECT_EQ(At(0, 1.6), Background) << "its white";
        EXPECT_TRUE(red(At(0.25, 1.3))) << std::hex << At(0.25, 1.3) << " its top row: east";
        EXPECT_EQ(At(-0.3, 1.3), Background) << "nothing west of it";
        EXPECT_EQ(At(-0.1, 0.05), Background) << "no support picture for an unknown name";
        EXPECT_EQ(At(0, 0.5), 0x050505u) << "the leader line";
    }
    FreeLightLibraries();
}

TEST_F(RastersLightsGL, ADefectBandInDarkRed) {
    TStreetStructure s;
    TAbstractItem *crack = s.Lists(LnDefectTypeCode).AddNew();
    crack->Points.InsertNewPoint(0, {-0.8f, 0, 0});
    crack->Points.InsertNewPoint(1, {0.8f, 0, 0});
    Draw(s, 100);
    EXPECT_EQ(At(0, 0.05), 0x800000u);
    EXPECT_EQ(At(0, -0.07), 0x800000u);
    EXPECT_EQ(At(0, 0.15), Background);
    EXPECT_EQ(At(0, -0.15), Background);
    EXPECT_EQ(At(0.9, 0), Background);
}

} // namespace

// Lines, arcs, paths, mappings and regions of metafiles beyond the common records, and what a picture
// holds that is not drawn (told once a picture, the rest of the picture drawn).
#include "MetafileFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

namespace {

using namespace mftest;

struct TPixel {
    QPoint At;
    QRgb Colour;
};

// A picture with a black pen 3 units wide and no brush, then the records, then the end marker.
std::vector<uint8_t> Enhanced(const std::function<void(TEmfBuilder &)> &records) {
    sptest::TempDir dir;
    TEmfBuilder b(dir.File("s.emf"));
    b.Add(U_EMRSETBKMODE_set(U_TRANSPARENT));
    uint32_t pen = 0;
    b.Add(createpen_set(&pen, b.Handles(),
                        logpen_set(U_PS_SOLID | U_PS_GEOMETRIC, point32_set(3, 0), colorref3_set(0, 0, 0))));
    b.Add(selectobject_set(pen, b.Handles()));
    b.Add(selectobject_set(U_NULL_BRUSH, b.Handles()));
    records(b);
    EndMarker(b);
    return b.Finish();
}

// A picture whose object slots hold: 0 a null pen, 1 a blue, 2 a red and 3 a green brush (the blue one
// selected); then the records and the end marker.
std::vector<uint8_t> Windows(const std::function<void(TWmfBuilder &)> &records) {
    sptest::TempDir dir;
    TWmfBuilder b(dir.File("s.wmf"));
    uint32_t ih = 0;
    b.Add(wcreatepenindirect_set(&ih, b.Handles(), U_PEN_set(U_PS_NULL, 1, colorref3_set(0, 0, 0))));
    b.Add(wselectobject_set(ih, b.Handles()));
    for (const QRgb c : {Blue, Red, Green})
        b.Add(wcreatebrushindirect_set(
            &ih, b.Handles(), U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(qRed(c), qGreen(c), qBlue(c)), 0)));
    b.Add(U_WMRSELECTOBJECT_set(1));
    records(b);
    EndMarker(b);
    return b.Finish();
}

// A region object of the Windows form from scans of (top, bottom, left, right) each, taking the lowest free
// object slot (as the writer's own object makers count them).
void AddRegion(TWmfBuilder &b, const std::vector<std::array<int16_t, 4>> &scans) {
    sptest::ByteBuilder r;
    r.U32(0)
        .U16(0x06FF)
        .U16(0)
        .I16(6)
        .U32(0)
        .I16(int16_t(22 + 10 * scans.size()))
        .I16(int16_t(scans.size()))
        .I16(2);
    r.I16(0).I16(0).I16(100).I16(100);
    for (const auto &s : scans)
        r.U16(2).I16(s[0]).I16(s[1]).I16(s[2]).I16(s[3]).U16(2);
    b.Add(r.Data());
    uint32_t slot = 0;
    wmf_htable_insert(&slot, b.Handles());
}

TEST(MetafileShapes, LinesArcsPathsMappingsAndRegionsDrawWhereTheySay) {
    const auto drawPoints = [](TEmfBuilder &b, bool small, std::vector<QPoint> points,
                               std::vector<uint8_t> types) {
        sptest::ByteBuilder r;
        r.U32(small ? 92 : 56).U32(0).I32(0).I32(0).I32(100).I32(100).U32(uint32_t(points.size()));
        for (const QPoint &p : points) {
            if (small)
                r.I16(int16_t(p.x())).I16(int16_t(p.y()));
            else
                r.I32(p.x()).I32(p.y());
        }
        r.Raw(types.data(), types.size());
        b.Add(r.Data());
    };
    const struct {
        const char *Name;
        std::vector<uint8_t> Bytes;
        std::vector<TPixel> Expected;
    } cases[] = {
        // A triangle's outline, closed by its last point's type.
        {"point types",
         Enhanced([&](TEmfBuilder &b) {
             drawPoints(b, false, {{10, 10}, {50, 10}, {50, 50}}, {6, 2, 2 | 1});
         }),
         {{{30, 10}, Black}, {{50, 30}, Black}, {{30, 30}, Black}, {{40, 20}, White}}},
        // A curve through (40, 60) in its middle.
        {"16-bit point types",
         Enhanced([&](TEmfBuilder &b) {
             drawPoints(b, true, {{10, 60}, {30, 40}, {50, 80}, {70, 60}}, {6, 4, 4, 4});
         }),
         {{{40, 60}, Black}, {{10, 60}, Black}, {{40, 45}, White}}},
        // A curve point missing its partners: the record draws nothing.
        {"broken point types",
         Enhanced([&](TEmfBuilder &b) {
             drawPoints(b, false, {{10, 10}, {50, 10}, {50, 50}}, {6, 2, 4});
         }),
         {{{30, 10}, White}}},
        // From the current position to where the arc starts, then a quarter turn counter-clockwise.
        {"angle arc",
         Enhanced([](TEmfBuilder &b) {
             b.Add(U_EMRMOVETOEX_set(point32_set(10, 50)));
             b.Add(U_EMRANGLEARC_set(point32_set(50, 50), 20, 0, 90));
             b.Add(U_EMRLINETO_set(point32_set(50, 10)));
         }),
         {{{40, 50}, Black}, {{64, 36}, Black}, {{64, 64}, White}, {{50, 20}, Black}}},
        // A filled curve made lines first fills as the curve does.
        {"flattened path",
         Enhanced([](TEmfBuilder &b) {
             b.Add(selectobject_set(U_BLACK_BRUSH, b.Handles()));
             b.Add(selectobject_set(U_NULL_PEN, b.Handles()));
             b.Add(U_EMRBEGINPATH_set());
             const U_POINT16 curve[] = {point16_set(10, 50), point16_set(10, 10), point16_set(70, 10),
                                        point16_set(70, 50)};
             b.Add(U_EMRPOLYBEZIER16_set(Box(10, 10, 70, 50), 4, curve));
             b.Add(U_EMRCLOSEFIGURE_set());
             b.Add(U_EMRENDPATH_set());
             b.Add(U_EMRFLATTENPATH_set());
             b.Add(U_EMRFILLPATH_set(Box(10, 10, 70, 50)));
         }),
         {{{40, 35}, Black}, {{40, 45}, Black}, {{12, 12}, White}, {{40, 60}, White}}},
        // Half the window extent: everything twice as large.
        {"window extent scaled",
         Enhanced([](TEmfBuilder &b) {
             b.Add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC));
             b.Add(U_EMRSETWINDOWEXTEX_set(sizel_set(100, 100)));
             b.Add(U_EMRSETVIEWPORTEXTEX_set(sizel_set(100, 100)));
             b.Add(U_EMRSCALEWINDOWEXTEX_set(1, 2, 1, 2));
             b.Add(selectobject_set(U_BLACK_BRUSH, b.Handles()));
             b.Add(U_EMRRECTANGLE_set(Box(10, 10, 20, 20)));
             b.Add(U_EMRSETMAPMODE_set(U_MM_TEXT));
         }),
         {{{30, 30}, Black}, {{15, 15}, White}}},
        // Regions of the Windows form: filled, framed, painted with the brush, inverted.
        {"windows regions",
         Windows([](TWmfBuilder &b) {
             AddRegion(b, {{10, 30, 10, 30}, {30, 40, 20, 40}}); // slot 4
             b.Add(U_WMRFILLREGION_set(4, 1));
             AddRegion(b, {{10, 50, 50, 90}}); // slot 5
             b.Add(U_WMRFRAMEREGION_set(5, 2, 3, 3));
             AddRegion(b, {{60, 75, 10, 30}}); // slot 6
             b.Add(U_WMRSELECTOBJECT_set(3));
             b.Add(U_WMRPAINTREGION_set(6));
             AddRegion(b, {{65, 78, 20, 40}}); // slot 7
             b.Add(U_WMRINVERTREGION_set(7));
         }),
         {{{15, 15}, Blue},
          {{35, 35}, Blue},
          {{35, 15}, White},
          {{51, 30}, Red},
          {{70, 11}, Red},
          {{70, 30}, White},
          {{15, 65}, Green},
          {{25, 70}, Magenta},
          {{35, 76}, Black}}},
        // A region selected as the clip, then moved right by 20: the fill shows at 70 .. 90 only.
        {"windows clip region",
         Windows([](TWmfBuilder &b) {
             AddRegion(b, {{10, 30, 50, 70}}); // slot 4
             b.Add(U_WMRSAVEDC_set());
             b.Add(U_WMRSELECTCLIPREGION_set(4));
             b.Add(U_WMRSELECTCLIPREGION_set(0)); // a pen, not a region: neither the clip nor the pen changes
             b.Add(U_WMROFFSETCLIPRGN_set(point16_set(20, 0)));
             b.Add(U_WMRRECTANGLE_set(U_RECT16_set(point16_set(40, 5), point16_set(100, 40))));
             b.Add(U_WMRRESTOREDC_set(-1));
         }),
         {{{60, 20}, White}, {{80, 20}, Blue}, {{80, 35}, White}}},
        // The window halved, the viewport one and a half times, its origin 5 right: (10, 10) - (20, 20)
        // lands on (35, 35) - (65, 65).
        {"windows extents and viewport origin",
         Windows([](TWmfBuilder &b) {
             b.Add(U_WMRSCALEWINDOWEXT_set(point16_set(2, 2), point16_set(1, 1)));
             b.Add(U_WMRSCALEVIEWPORTEXT_set(point16_set(2, 2), point16_set(3, 3)));
             b.Add(U_WMROFFSETVIEWPORTORG_set(point16_set(5, 0)));
             b.Add(U_WMRRECTANGLE_set(U_RECT16_set(point16_set(10, 10), point16_set(20, 20))));
             b.Add(U_WMRSETWINDOWEXT_set(point16_set(100, 100)));
             b.Add(WmfWords(0x020E, {100, 100})); // the viewport extent
             b.Add(U_WMRSETVIEWPORTORG_set(point16_set(0, 0)));
         }),
         {{{50, 50}, Blue}, {{62, 37}, Blue}, {{30, 30}, White}, {{67, 50}, White}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QImage img = PlayBytes(c.Bytes);
        for (const TPixel &p : c.Expected)
            EXPECT_EQ(img.pixel(p.At), p.Colour)
                << p.At.x() << "," << p.At.y() << ": " << std::hex << img.pixel(p.At);
        EXPECT_TRUE(HasEndMarker(img));
    }
}

// An enhanced picture holding an EMF+ header comment (dual: GDI records draw the picture too).
std::vector<uint8_t> EmfPlusPicture(bool dual) {
    sptest::TempDir dir;
    TEmfBuilder b(dir.File("plus.emf"));
    sptest::ByteBuilder r;
    r.U32(70).U32(0).U32(32).U32(0x2B464D45);
    r.U16(0x4001).U16(dual ? 1 : 0).U32(28).U32(16).U32(0xDBC01002).U32(1).U32(96).U32(96);
    b.Add(r.Data());
    if (dual)
        EndMarker(b);
    return b.Finish();
}

// Flood fills (they read the device's pixels), escapes and pictures drawn in EMF+ records only are left out,
// each told once a picture; what else the picture holds is drawn.
TEST(MetafileShapes, WhatIsNotDrawnIsToldOnceAndThePictureGoesOn) {
    const struct {
        const char *Name;
        std::vector<uint8_t> Bytes;
        std::vector<std::string> Notices;
    } cases[] = {
        {"flood fills and escapes",
         Enhanced([](TEmfBuilder &b) {
             b.Add(U_EMREXTFLOODFILL_set(point32_set(5, 5), colorref3_set(0, 0, 0), U_FLOODFILLBORDER));
             b.Add(sptest::ByteBuilder().U32(106).U32(0).I32(0x1019).I32(4).U32(7).Data());
             b.Add(U_EMREXTFLOODFILL_set(point32_set(6, 6), colorref3_set(0, 0, 0), U_FLOODFILLSURFACE));
         }),
         {"flood fills are not drawn", "escape data is not drawn"}},
        {"windows flood fills and escapes",
         Windows([](TWmfBuilder &b) {
             b.Add(U_WMRFLOODFILL_set(U_FLOODFILLBORDER, colorref3_set(0, 0, 0), point16_set(5, 5)));
             b.Add(U_WMREXTFLOODFILL_set(U_FLOODFILLSURFACE, colorref3_set(0, 0, 0), point16_set(5, 5)));
             char comment[] = "made by hand";
             b.Add(U_WMRESCAPE_set(0x000F, sizeof comment, comment));
             uint32_t data = 7;
             b.Add(U_WMRESCAPE_set(U_MFE_SETCOLORTABLE, 4, &data));
         }),
         {"flood fills are not drawn", "escape data is not drawn"}},
        {"EMF+ beside GDI records", EmfPlusPicture(true), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> notices;
        const QImage img = PlayBytes(c.Bytes, 100, 100, nullptr, &notices);
        EXPECT_EQ(notices, c.Notices);
        EXPECT_TRUE(HasEndMarker(img));
    }
    const std::vector<uint8_t> only = EmfPlusPicture(false);
    TMetafile m;
    m.LoadFromBytes(only.data(), only.size());
    EXPECT_TRUE(m.EmfPlusOnly());
    std::vector<std::string> notices;
    PlayBytes(only, 100, 100, nullptr, &notices);
    EXPECT_EQ(notices,
              std::vector<std::string>{"the picture is drawn in EMF+ records only, which are not drawn"});
    const std::vector<uint8_t> dual = EmfPlusPicture(true);
    m.LoadFromBytes(dual.data(), dual.size());
    EXPECT_FALSE(m.EmfPlusOnly());
}

} // namespace

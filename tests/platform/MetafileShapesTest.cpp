// Lines, arcs, paths, mappings and regions of metafiles beyond the common records, and what a picture
// holds that is not drawn (told once a picture, the rest of the picture drawn).
#include "MetafileFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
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

// A placeable Windows picture of a 200 x 100 box from (left, top) (1440 units an inch) whose records set no
// window: a blue rectangle in the box's lower right quarter, then the end marker.
std::vector<uint8_t> PlaceableWithoutWindow(int16_t left, int16_t top) {
    sptest::TempDir dir;
    const std::string file = dir.File("box.wmf");
    WMFTRACK *wt = nullptr;
    WMFHANDLES *wht = nullptr;
    wmf_start(file.c_str(), 4096, 4096, &wt);
    wmf_htable_create(128, 128, &wht);
    U_PAIRF *size = U_PAIRF_set(200.0f / 1440.0f, 100.0f / 1440.0f);
    wmf_header_append(reinterpret_cast<U_METARECORD *>(U_WMRHEADER_set(size, 1440)), wt, 1);
    std::free(size);
    const auto add = [&](char *record) {
        wmf_append(reinterpret_cast<U_METARECORD *>(record), wt, U_REC_FREE);
    };
    const auto rect = [&](int x0, int y0, int x1, int y1) {
        add(U_WMRRECTANGLE_set(U_RECT16_set(point16_set(int16_t(left + x0), int16_t(top + y0)),
                                            point16_set(int16_t(left + x1), int16_t(top + y1)))));
    };
    uint32_t pen = 0, blue = 0, green = 0;
    add(wcreatepenindirect_set(&pen, wht, U_PEN_set(U_PS_NULL, 1, colorref3_set(0, 0, 0))));
    add(wselectobject_set(pen, wht));
    add(wcreatebrushindirect_set(&blue, wht, U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(0, 0, 255), 0)));
    add(wselectobject_set(blue, wht));
    rect(100, 50, 160, 80);
    add(wcreatebrushindirect_set(&green, wht, U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(0, 255, 0), 0)));
    add(wselectobject_set(green, wht));
    rect(160, 80, 201, 101);
    add(U_WMREOF_set());
    EXPECT_EQ(wmf_finish(wt), 0);
    wmf_free(&wt);
    wmf_htable_free(&wht);
    std::vector<uint8_t> bytes = sptest::ReadFileBytes(file);
    // The box's edges in the placeable header.
    const int16_t right = int16_t(left + 200), bottom = int16_t(top + 100);
    std::memcpy(&bytes[6], &left, 2);
    std::memcpy(&bytes[8], &top, 2);
    std::memcpy(&bytes[10], &right, 2);
    std::memcpy(&bytes[12], &bottom, 2);
    return bytes;
}

// The enhanced picture with its frame cleared and its bounds 200 x 100 units: it takes its size from them.
std::vector<uint8_t> WithoutFrame(std::vector<uint8_t> bytes) {
    std::fill(bytes.begin() + 24, bytes.begin() + 40, uint8_t(0));
    const int32_t right = 199;
    std::memcpy(&bytes[16], &right, 4);
    return bytes;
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
        // A square and a triangle of one record, filled as one shape.
        {"polygons of one record",
         Enhanced([](TEmfBuilder &b) {
             b.Add(selectobject_set(U_BLACK_BRUSH, b.Handles()));
             const uint32_t counts[] = {4, 3};
             const U_POINT16 pts[] = {point16_set(10, 10), point16_set(30, 10), point16_set(30, 30),
                                      point16_set(10, 30), point16_set(50, 10), point16_set(90, 10),
                                      point16_set(50, 50)};
             b.Add(U_EMRPOLYPOLYGON16_set(Box(10, 10, 90, 50), 2, counts, 7, pts));
         }),
         {{{20, 20}, Black}, {{55, 40}, Black}, {{40, 20}, White}, {{85, 40}, White}}},
        {"polygons of one record, 32-bit points",
         Enhanced([](TEmfBuilder &b) {
             b.Add(selectobject_set(U_BLACK_BRUSH, b.Handles()));
             const uint32_t counts[] = {4, 3};
             const U_POINTL pts[] = {point32_set(10, 10), point32_set(30, 10), point32_set(30, 30),
                                     point32_set(10, 30), point32_set(50, 10), point32_set(90, 10),
                                     point32_set(50, 50)};
             b.Add(U_EMRPOLYPOLYGON_set(Box(10, 10, 90, 50), 2, counts, 7, pts));
         }),
         {{{20, 20}, Black}, {{55, 40}, Black}, {{40, 20}, White}, {{85, 40}, White}}},
        {"windows polygons of one record",
         Windows([](TWmfBuilder &b) {
             const uint16_t counts[] = {4, 3};
             const U_POINT16 pts[] = {point16_set(10, 10), point16_set(30, 10), point16_set(30, 30),
                                      point16_set(10, 30), point16_set(50, 10), point16_set(90, 10),
                                      point16_set(50, 50)};
             b.Add(U_WMRPOLYPOLYGON_set(2, counts, pts));
         }),
         {{{20, 20}, Blue}, {{55, 40}, Blue}, {{40, 20}, White}, {{85, 40}, White}}},
        // Twice the size through the world transform, which is then reset.
        {"world transform",
         Enhanced([](TEmfBuilder &b) {
             b.Add(selectobject_set(U_BLACK_BRUSH, b.Handles()));
             b.Add(U_EMRSETWORLDTRANSFORM_set(xform_set(2, 0, 0, 2, 0, 0)));
             b.Add(U_EMRRECTANGLE_set(Box(10, 10, 20, 20)));
             b.Add(U_EMRMODIFYWORLDTRANSFORM_set(xform_set(1, 0, 0, 1, 0, 0), U_MWT_IDENTITY));
         }),
         {{{30, 30}, Black}, {{15, 15}, White}, {{45, 45}, White}}},
        // Corners of a 40-unit ellipse: a radius of 20.
        {"rounded rectangle",
         Enhanced([](TEmfBuilder &b) {
             b.Add(selectobject_set(U_BLACK_BRUSH, b.Handles()));
             b.Add(selectobject_set(U_NULL_PEN, b.Handles()));
             b.Add(U_EMRROUNDRECT_set(Box(10, 10, 70, 70), sizel_set(40, 40)));
         }),
         {{{14, 14}, White}, {{15, 15}, White}, {{40, 40}, Black}, {{40, 11}, Black}, {{11, 40}, Black}}},
        // Two curves on from the current position, stroked as a path.
        {"curves on in a path",
         Enhanced([](TEmfBuilder &b) {
             b.Add(U_EMRMOVETOEX_set(point32_set(10, 50)));
             b.Add(U_EMRBEGINPATH_set());
             const U_POINT16 curves[] = {point16_set(10, 10), point16_set(50, 10), point16_set(50, 50),
                                         point16_set(50, 90), point16_set(90, 90), point16_set(90, 50)};
             b.Add(U_EMRPOLYBEZIERTO16_set(Box(10, 10, 90, 90), 6, curves));
             b.Add(U_EMRENDPATH_set());
             b.Add(U_EMRSTROKEPATH_set(Box(10, 10, 90, 90)));
         }),
         {{{30, 20}, Black}, {{70, 80}, Black}, {{30, 50}, White}}},
        // An open curve made lines stays open: nothing joins its ends.
        {"open path flattened",
         Enhanced([](TEmfBuilder &b) {
             b.Add(U_EMRBEGINPATH_set());
             b.Add(U_EMRMOVETOEX_set(point32_set(10, 10)));
             const U_POINT16 curve[] = {point16_set(10, 50), point16_set(50, 50), point16_set(50, 10)};
             b.Add(U_EMRPOLYBEZIERTO16_set(Box(10, 10, 50, 50), 3, curve));
             b.Add(U_EMRENDPATH_set());
             b.Add(U_EMRFLATTENPATH_set());
             b.Add(U_EMRSTROKEPATH_set(Box(10, 10, 50, 50)));
         }),
         {{{30, 40}, Black}, {{30, 10}, White}}},
        // Text drawn at its own point leaves the current position where the line before it ended.
        {"text leaves the current position",
         Enhanced([](TEmfBuilder &b) {
             b.Add(U_EMRMOVETOEX_set(point32_set(10, 60)));
             std::vector<uint16_t> text = Utf16("H");
             uint32_t dx[] = {14};
             char *t = emrtext_set(point32_set(50, 10), 1, 2, text.data(), U_ETO_NONE, Box(0, 0, -1, -1), dx);
             b.Add(U_EMREXTTEXTOUTW_set(Box(50, 10, 70, 30), U_GM_COMPATIBLE, 1, 1,
                                        reinterpret_cast<PU_EMRTEXT>(t)));
             std::free(t);
             b.Add(U_EMRLINETO_set(point32_set(70, 60)));
         }),
         {{{30, 60}, Black}, {{60, 45}, White}}},
        // A level beyond those saved restores nothing; the latest one restores the null brush.
        {"saved states",
         Enhanced([](TEmfBuilder &b) {
             b.Add(U_EMRSAVEDC_set());
             b.Add(selectobject_set(U_BLACK_BRUSH, b.Handles()));
             b.Add(U_EMRRESTOREDC_set(-2));
             b.Add(U_EMRRESTOREDC_set(2));
             b.Add(U_EMRRESTOREDC_set(5));
             b.Add(U_EMRRECTANGLE_set(Box(10, 10, 30, 30)));
             b.Add(U_EMRRESTOREDC_set(-1));
             b.Add(U_EMRRECTANGLE_set(Box(50, 10, 70, 30)));
         }),
         {{{20, 20}, Black}, {{60, 20}, White}, {{60, 10}, Black}}},
        // Its bounds (0 .. 199, 0 .. 99) give the picture's size: half as wide on the 100 x 100 target, the
        // end marker drawn where it lands there.
        {"header without a frame",
         WithoutFrame(Enhanced([](TEmfBuilder &b) {
             b.Add(selectobject_set(U_BLACK_BRUSH, b.Handles()));
             b.Add(selectobject_set(U_NULL_PEN, b.Handles()));
             b.Add(U_EMRRECTANGLE_set(Box(10, 60, 30, 70)));
             const uint32_t green = SolidBrush(b, 0, 255, 0);
             b.Add(selectobject_set(green, b.Handles()));
             b.Add(U_EMRRECTANGLE_set(Box(160, 80, 202, 101)));
         })),
         {{{10, 65}, Black}, {{20, 65}, White}, {{10, 75}, White}}},
        // The placeable box maps onto the picture when the records set no window of their own.
        {"placeable box",
         PlaceableWithoutWindow(0, 0),
         {{{60, 65}, Blue}, {{25, 25}, White}, {{75, 25}, White}}},
        {"placeable box from (100, 50)",
         PlaceableWithoutWindow(100, 50),
         {{{60, 65}, Blue}, {{25, 25}, White}, {{75, 25}, White}}},
        // The window twice as wide as high on a square viewport: the smaller scale both ways.
        {"isotropic mapping",
         Enhanced([](TEmfBuilder &b) {
             b.Add(selectobject_set(U_BLACK_BRUSH, b.Handles()));
             b.Add(selectobject_set(U_NULL_PEN, b.Handles()));
             b.Add(U_EMRSETMAPMODE_set(U_MM_ISOTROPIC));
             b.Add(U_EMRSETWINDOWEXTEX_set(sizel_set(200, 100)));
             b.Add(U_EMRSETVIEWPORTEXTEX_set(sizel_set(100, 100)));
             b.Add(U_EMRRECTANGLE_set(Box(20, 20, 60, 60)));
             b.Add(U_EMRSETMAPMODE_set(U_MM_TEXT));
         }),
         {{{20, 20}, Black}, {{35, 20}, White}, {{20, 35}, White}}},
    };
    // Metric mappings, y up: a square from 10 to 30 pixels of a 96-pixel inch, in each one's units.
    const struct {
        uint32_t Mode;
        double UnitsPerInch;
    } metric[] = {{U_MM_LOMETRIC, 254},
                  {U_MM_HIMETRIC, 2540},
                  {U_MM_LOENGLISH, 100},
                  {U_MM_HIENGLISH, 1000},
                  {U_MM_TWIPS, 1440}};
    for (const auto &m : metric) {
        SCOPED_TRACE("mapping mode " + std::to_string(m.Mode));
        const QImage img = PlayBytes(Enhanced([&](TEmfBuilder &b) {
            b.Add(selectobject_set(U_BLACK_BRUSH, b.Handles()));
            b.Add(selectobject_set(U_NULL_PEN, b.Handles()));
            b.Add(U_EMRSETMAPMODE_set(m.Mode));
            const auto u = [&](double px) { return int(std::lround(px * m.UnitsPerInch / 96)); };
            b.Add(U_EMRRECTANGLE_set(Box(u(10), -u(10), u(30), -u(30))));
            b.Add(U_EMRSETMAPMODE_set(U_MM_TEXT));
        }));
        EXPECT_EQ(img.pixel(20, 20), Black);
        EXPECT_EQ(img.pixel(35, 20), White);
        EXPECT_EQ(img.pixel(20, 35), White);
        EXPECT_TRUE(HasEndMarker(img));
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QImage img = PlayBytes(c.Bytes);
        for (const TPixel &p : c.Expected)
            EXPECT_EQ(img.pixel(p.At), p.Colour)
                << p.At.x() << "," << p.At.y() << ": " << std::hex << img.pixel(p.At);
        EXPECT_TRUE(HasEndMarker(img));
    }
}

// A black cross hatch over (10, 10) - (50, 50): between its lines the white paper shows, or the red
// background where the background is opaque.
TEST(MetafileShapes, HatchedBrushesShowWhatLiesBetweenTheirLines) {
    const auto enhanced = [](bool opaque) {
        return Enhanced([&](TEmfBuilder &b) {
            b.Add(U_EMRSETBKMODE_set(opaque ? U_OPAQUE : U_TRANSPARENT));
            b.Add(U_EMRSETBKCOLOR_set(colorref3_set(255, 0, 0)));
            uint32_t hatch = 0;
            b.Add(createbrushindirect_set(&hatch, b.Handles(),
                                          logbrush_set(U_BS_HATCHED, colorref3_set(0, 0, 0), U_HS_CROSS)));
            b.Add(selectobject_set(hatch, b.Handles()));
            b.Add(selectobject_set(U_NULL_PEN, b.Handles()));
            b.Add(U_EMRRECTANGLE_set(Box(10, 10, 50, 50)));
            b.Add(U_EMRSETBKMODE_set(U_TRANSPARENT));
        });
    };
    const auto windows = [](bool opaque) {
        return Windows([&](TWmfBuilder &b) {
            b.Add(U_WMRSETBKMODE_set(opaque ? U_OPAQUE : U_TRANSPARENT));
            b.Add(U_WMRSETBKCOLOR_set(colorref3_set(255, 0, 0)));
            uint32_t hatch = 0;
            b.Add(wcreatebrushindirect_set(
                &hatch, b.Handles(), U_WLOGBRUSH_set(U_BS_HATCHED, colorref3_set(0, 0, 0), U_HS_CROSS)));
            b.Add(wselectobject_set(hatch, b.Handles()));
            b.Add(U_WMRRECTANGLE_set(U_RECT16_set(point16_set(10, 10), point16_set(50, 50))));
            b.Add(U_WMRSETBKMODE_set(U_TRANSPARENT));
        });
    };
    const struct {
        const char *Name;
        std::vector<uint8_t> Bytes;
        QRgb Between;
    } cases[] = {
        {"enhanced", enhanced(false), White},
        {"enhanced, opaque", enhanced(true), Red},
        {"windows", windows(false), White},
        {"windows, opaque", windows(true), Red},
    };
    const QRect inside(12, 12, 36, 36);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QImage img = PlayBytes(c.Bytes);
        const int lines = Count(img, Black, inside), between = Count(img, c.Between, inside);
        EXPECT_GT(lines, 100);
        EXPECT_GT(between, 500);
        EXPECT_EQ(lines + between, inside.width() * inside.height());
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

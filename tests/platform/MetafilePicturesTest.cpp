// Bitmaps and pattern brushes in metafiles, laid out byte by byte: pattern brushes given as palette
// indices, colour tables shorter than their headers say, and every blit record.
#include "MetafileFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace mftest;

constexpr QRgb Red2 = 0xFFFF0000;

// A bitmap's info header and colour table (the table as given, whatever the header says) and its rows,
// bottom row first as stored, each padded to 32 bits.
struct TDibBytes {
    std::vector<uint8_t> Info, Bits;
};

// rows: the pixel values top row first (indices, or 0xRRGGBB / 0xAARRGGBB for 24 and 32 bits).
TDibBytes MakeDib(int bits, const std::vector<std::vector<uint32_t>> &rows, const std::vector<QRgb> &table,
                  uint32_t clrUsed = 0) {
    const int w = int(rows[0].size()), h = int(rows.size()), stride = (w * bits + 31) / 32 * 4;
    sptest::ByteBuilder info;
    info.U32(40)
        .I32(w)
        .I32(h)
        .U16(1)
        .U16(uint16_t(bits))
        .U32(0)
        .U32(uint32_t(stride * h))
        .I32(0)
        .I32(0)
        .U32(clrUsed)
        .U32(0);
    for (QRgb c : table)
        info.U8(uint8_t(qBlue(c))).U8(uint8_t(qGreen(c))).U8(uint8_t(qRed(c))).U8(0);
    TDibBytes d{info.Data(), std::vector<uint8_t>(std::size_t(stride * h), 0)};
    for (int y = 0; y < h; ++y) {
        uint8_t *row = &d.Bits[std::size_t((h - 1 - y) * stride)];
        for (int x = 0; x < w; ++x) {
            const uint32_t v = rows[std::size_t(y)][std::size_t(x)];
            if (bits == 1)
                row[x / 8] |= uint8_t((v & 1) << (7 - x % 8));
            else if (bits == 8)
                row[x] = uint8_t(v);
            else if (bits == 24)
                row[3 * x] = uint8_t(v), row[3 * x + 1] = uint8_t(v >> 8), row[3 * x + 2] = uint8_t(v >> 16);
            else
                for (int k = 0; k < 4; ++k)
                    row[4 * x + k] = uint8_t(v >> (8 * k));
        }
    }
    return d;
}

// Appends the bitmap after the record's fixed part, writing its four offsets and sizes at `at`.
void AppendDib(sptest::ByteBuilder &record, std::vector<uint8_t> &bytes, std::size_t at,
               const TDibBytes &dib) {
    bytes = record.Data();
    const uint32_t offBmi = uint32_t(bytes.size()), cbBmi = uint32_t(dib.Info.size()),
                   offBits = offBmi + cbBmi, cbBits = uint32_t(dib.Bits.size());
    for (const uint32_t v : {offBmi, cbBmi, offBits, cbBits}) {
        std::memcpy(&bytes[at], &v, 4);
        at += 4;
    }
    bytes.insert(bytes.end(), dib.Info.begin(), dib.Info.end());
    bytes.insert(bytes.end(), dib.Bits.begin(), dib.Bits.end());
}

// An enhanced picture of the records, ending with the end marker.
std::vector<uint8_t> Enhanced(const std::function<void(TEmfBuilder &)> &records) {
    sptest::TempDir dir;
    TEmfBuilder b(dir.File("p.emf"));
    b.Add(U_EMRSETBKMODE_set(U_TRANSPARENT));
    b.Add(selectobject_set(U_NULL_PEN, b.Handles()));
    records(b);
    EndMarker(b);
    return b.Finish();
}

std::vector<uint8_t> Windows(const std::function<void(TWmfBuilder &)> &records) {
    sptest::TempDir dir;
    TWmfBuilder b(dir.File("p.wmf"));
    uint32_t pen = 0;
    b.Add(wcreatepenindirect_set(&pen, b.Handles(), U_PEN_set(U_PS_NULL, 1, colorref3_set(0, 0, 0))));
    b.Add(wselectobject_set(pen, b.Handles()));
    records(b);
    EndMarker(b);
    return b.Finish();
}

// ---- monochrome pattern brushes given as palette indices

// A mono brush record (type 93) or a pattern brush (94) of an 8 x 2 one-bit bitmap, its table as given.
std::vector<uint8_t> EnhancedBrush(uint32_t type, uint32_t slot, uint32_t usage,
                                   const std::vector<QRgb> &table, std::size_t indexTableBytes = 0) {
    TDibBytes dib = MakeDib(1, {{0, 0, 0, 0, 1, 1, 1, 1}, {1, 1, 1, 1, 0, 0, 0, 0}}, table);
    dib.Info.insert(dib.Info.end(), indexTableBytes, 0);
    sptest::ByteBuilder r;
    r.U32(type).U32(0).U32(slot).U32(usage).U32(0).U32(0).U32(0).U32(0);
    std::vector<uint8_t> bytes;
    AppendDib(r, bytes, 16, dib);
    return bytes;
}

// A pattern brush made, selected and filled over the picture's top-left 40 x 40, text red and background
// yellow: its 0 bits must come out red and its 1 bits yellow, the rows of the pattern repeating.
void ExpectMonoFill(const QImage &img) {
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const QRgb c = img.pixel(8 + x, 8 + y);
            EXPECT_TRUE(c == Red2 || c == Yellow) << x << "," << y << " " << std::hex << c;
        }
    // A pattern 8 wide repeats 8 pixels on; the rows alternate.
    EXPECT_EQ(img.pixel(10, 10), img.pixel(18, 10));
    EXPECT_NE(img.pixel(10, 10), img.pixel(14, 10));
    EXPECT_NE(img.pixel(10, 10), img.pixel(10, 11));
}

TEST(MetafilePictures, MonochromePatternsGivenAsPaletteIndicesTakeTheTextAndBackgroundColours) {
    const auto fill = [](TEmfBuilder &b, std::vector<uint8_t> brush) {
        b.Add(std::move(brush));
        b.Add(U_EMRSELECTOBJECT_set(1));
        b.Add(U_EMRSETTEXTCOLOR_set(colorref3_set(255, 0, 0)));
        b.Add(U_EMRSETBKCOLOR_set(colorref3_set(255, 255, 0)));
        b.Add(U_EMRRECTANGLE_set(Box(0, 0, 40, 40)));
    };
    const struct {
        const char *Name;
        std::vector<uint8_t> Bytes;
    } cases[] = {
        {"mono brush, no colour table",
         Enhanced([&](TEmfBuilder &b) { fill(b, EnhancedBrush(93, 1, U_DIB_PAL_INDICES, {})); })},
        {"mono brush, palette indices",
         Enhanced([&](TEmfBuilder &b) { fill(b, EnhancedBrush(93, 1, U_DIB_PAL_COLORS, {}, 4)); })},
        {"two-colour pattern brush, no colour table",
         Enhanced([&](TEmfBuilder &b) { fill(b, EnhancedBrush(94, 1, U_DIB_PAL_INDICES, {})); })},
        {"windows pattern brush, no colour table", Windows([](TWmfBuilder &b) {
             const TDibBytes dib = MakeDib(1, {{0, 0, 0, 0, 1, 1, 1, 1}, {1, 1, 1, 1, 0, 0, 0, 0}}, {});
             sptest::ByteBuilder r;
             r.U32(0).U16(0x0142).U16(U_BS_DIBPATTERNPT).U16(U_DIB_PAL_INDICES);
             r.Raw(dib.Info.data(), dib.Info.size()).Raw(dib.Bits.data(), dib.Bits.size());
             b.Add(r.Data());
             b.Add(U_WMRSELECTOBJECT_set(1)); // slot 0 holds the null pen
             b.Add(U_WMRSETTEXTCOLOR_set(colorref3_set(255, 0, 0)));
             b.Add(U_WMRSETBKCOLOR_set(colorref3_set(255, 255, 0)));
             b.Add(U_WMRRECTANGLE_set(U_RECT16_set(point16_set(0, 0), point16_set(40, 40))));
         })},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QImage img = PlayBytes(c.Bytes);
        ExpectMonoFill(img);
        EXPECT_TRUE(HasEndMarker(img));
    }
}

// ---- colour tables shorter than their headers say

// An 8-bit bitmap 2 x 2 whose header asks for 256 colours but whose table holds red and blue: the pixels
// 0 and 1 take them, the pixel 5 (no entry) is black.
TDibBytes ShortTableDib() {
    return MakeDib(8, {{0, 1}, {1, 5}}, {qRgb(255, 0, 0), qRgb(0, 0, 255)});
}

void ExpectShortTablePicture(const QImage &img, QPoint at) {
    EXPECT_EQ(img.pixel(at + QPoint(5, 5)), Red2);
    EXPECT_EQ(img.pixel(at + QPoint(25, 5)), Blue);
    EXPECT_EQ(img.pixel(at + QPoint(5, 25)), Blue);
    EXPECT_EQ(img.pixel(at + QPoint(25, 25)), Black);
}

TEST(MetafilePictures, AColourTableShorterThanItsHeaderSaysDrawsWithTheColoursPresent) {
    const TDibBytes dib = ShortTableDib();
    const struct {
        const char *Name;
        std::vector<uint8_t> Bytes;
    } cases[] = {
        {"stretched device-independent bits", Enhanced([&](TEmfBuilder &b) {
             sptest::ByteBuilder r;
             r.U32(81).U32(0).I32(0).I32(0).I32(40).I32(40).I32(10).I32(10).I32(0).I32(0).I32(2).I32(2);
             r.U32(0).U32(0).U32(0).U32(0).U32(U_DIB_RGB_COLORS).U32(0x00CC0020).I32(40).I32(40);
             std::vector<uint8_t> bytes;
             AppendDib(r, bytes, 48, dib);
             b.Add(bytes);
         })},
        {"stretched blit", Enhanced([&](TEmfBuilder &b) {
             sptest::ByteBuilder r;
             r.U32(77).U32(0).I32(0).I32(0).I32(40).I32(40).I32(10).I32(10).I32(40).I32(40).U32(0x00CC0020);
             r.I32(0).I32(0).F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).U32(0).U32(U_DIB_RGB_COLORS);
             r.U32(0).U32(0).U32(0).U32(0).I32(2).I32(2);
             std::vector<uint8_t> bytes;
             AppendDib(r, bytes, 84, dib);
             b.Add(bytes);
         })},
        {"windows stretched bits", Windows([&](TWmfBuilder &b) {
             sptest::ByteBuilder r;
             r.U32(0).U16(0x0F43).U32(0x00CC0020).U16(U_DIB_RGB_COLORS).I16(2).I16(2).I16(0).I16(0);
             r.I16(40).I16(40).I16(10).I16(10);
             r.Raw(dib.Info.data(), dib.Info.size()).Raw(dib.Bits.data(), dib.Bits.size());
             b.Add(r.Data());
         })},
        {"windows stretched blit", Windows([&](TWmfBuilder &b) {
             sptest::ByteBuilder r;
             r.U32(0).U16(0x0B41).U32(0x00CC0020).I16(2).I16(2).I16(0).I16(0).I16(40).I16(40).I16(10).I16(10);
             r.Raw(dib.Info.data(), dib.Info.size()).Raw(dib.Bits.data(), dib.Bits.size());
             b.Add(r.Data());
         })},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QImage img = PlayBytes(c.Bytes);
        ExpectShortTablePicture(img, {10, 10});
        EXPECT_TRUE(HasEndMarker(img));
    }
}

// ---- blits

// The picture's pixel at each point, as the case expects it.
struct TPixel {
    QPoint At;
    QRgb Colour;
};

const QRgb Pink = qRgb(255, 127, 127), LightBlue = qRgb(127, 127, 255);

TEST(MetafilePictures, BlitRecordsDrawTheirPictures) {
    // 24-bit blue and a 1-bit mask of its left half; a red-and-blue pair; premultiplied half red and
    // transparent; a 2 x 2 of four colours.
    const TDibBytes blue = MakeDib(24, {{0x0000FF, 0x0000FF}}, {});
    const TDibBytes mask = MakeDib(1, {{1, 0}}, {qRgb(0, 0, 0), qRgb(255, 255, 255)});
    const TDibBytes middleMask = MakeDib(1, {{0, 1, 0}}, {qRgb(0, 0, 0), qRgb(255, 255, 255)});
    const TDibBytes redBlue = MakeDib(24, {{0xFF0000, 0x0000FF}}, {});
    const TDibBytes halfRed = MakeDib(32, {{0x80800000, 0x00000000}}, {});
    const TDibBytes four = MakeDib(24, {{0xFF0000, 0x00FF00}, {0x0000FF, 0x000000}}, {});
    const auto identity = [](sptest::ByteBuilder &r) { r.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0); };
    // The blue pair through a mask, the mask's origin at maskX.
    const auto maskedBlit = [&](int32_t maskX, const TDibBytes &maskBits) {
        return Enhanced([&](TEmfBuilder &b) {
            sptest::ByteBuilder r;
            r.U32(78).U32(0).I32(0).I32(0).I32(40).I32(20).I32(0).I32(0).I32(2).I32(1).U32(0xAACC0020);
            r.I32(0).I32(0);
            identity(r);
            r.U32(0).U32(U_DIB_RGB_COLORS).U32(0).U32(0).U32(0).U32(0);
            r.I32(maskX).I32(0).U32(U_DIB_RGB_COLORS).U32(0).U32(0).U32(0).U32(0);
            std::vector<uint8_t> bytes;
            AppendDib(r, bytes, 84, blue);
            // The mask after the picture.
            const uint32_t offBmi = uint32_t(bytes.size()), cbBmi = uint32_t(maskBits.Info.size()),
                           offBits = offBmi + cbBmi, cbBits = uint32_t(maskBits.Bits.size());
            std::size_t at = 112;
            for (const uint32_t v : {offBmi, cbBmi, offBits, cbBits}) {
                std::memcpy(&bytes[at], &v, 4);
                at += 4;
            }
            bytes.insert(bytes.end(), maskBits.Info.begin(), maskBits.Info.end());
            bytes.insert(bytes.end(), maskBits.Bits.begin(), maskBits.Bits.end());
            b.Add(bytes);
        });
    };
    const struct {
        const char *Name;
        std::vector<uint8_t> Bytes;
        std::vector<TPixel> Expected;
    } cases[] = {
        // Blend with the picture's own alpha: half red over white is pink; alpha 0 leaves white.
        {"alpha blend, own alpha",
         Enhanced([&](TEmfBuilder &b) {
             sptest::ByteBuilder r;
             r.U32(114).U32(0).I32(0).I32(0).I32(40).I32(20).I32(0).I32(0).I32(40).I32(20).U32(0x01FF0000);
             r.I32(0).I32(0);
             identity(r);
             r.U32(0).U32(U_DIB_RGB_COLORS).U32(0).U32(0).U32(0).U32(0).I32(2).I32(1);
             std::vector<uint8_t> bytes;
             AppendDib(r, bytes, 84, halfRed);
             b.Add(bytes);
         }),
         {{{10, 10}, Pink}, {{30, 10}, White}}},
        // A constant alpha of one half over white.
        {"alpha blend, constant alpha",
         Enhanced([&](TEmfBuilder &b) {
             sptest::ByteBuilder r;
             r.U32(114).U32(0).I32(0).I32(0).I32(40).I32(20).I32(0).I32(0).I32(40).I32(20).U32(0x00800000);
             r.I32(0).I32(0);
             identity(r);
             r.U32(0).U32(U_DIB_RGB_COLORS).U32(0).U32(0).U32(0).U32(0).I32(2).I32(1);
             std::vector<uint8_t> bytes;
             AppendDib(r, bytes, 84, blue);
             b.Add(bytes);
         }),
         {{{10, 10}, LightBlue}, {{30, 10}, LightBlue}}},
        // The red pixels are the transparent colour.
        {"transparent blit",
         Enhanced([&](TEmfBuilder &b) {
             sptest::ByteBuilder r;
             r.U32(116).U32(0).I32(0).I32(0).I32(40).I32(20).I32(0).I32(0).I32(40).I32(20).U32(0x000000FF);
             r.I32(0).I32(0);
             identity(r);
             r.U32(0).U32(U_DIB_RGB_COLORS).U32(0).U32(0).U32(0).U32(0).I32(2).I32(1);
             std::vector<uint8_t> bytes;
             AppendDib(r, bytes, 84, redBlue);
             b.Add(bytes);
         }),
         {{{10, 10}, White}, {{30, 10}, Blue}}},
        // Copied where the mask holds 1, the destination kept where it holds 0 (a blit with a mask lands
        // unstretched: a pixel each).
        {"masked blit", maskedBlit(0, mask), {{{0, 0}, Blue}, {{1, 0}, White}}},
        // The mask's pixel 1 over the picture's pixel 0.
        {"masked blit, mask shifted", maskedBlit(1, middleMask), {{{0, 0}, Blue}, {{1, 0}, White}}},
        // A mask whose origin lies as far off as the record can say covers nothing: all of it kept.
        {"masked blit, mask far off", maskedBlit(2147483647, mask), {{{0, 0}, White}, {{1, 0}, White}}},
        // Onto a parallelogram leaning right: (10, 10), (50, 10), (30, 50).
        {"parallelogram blit",
         Enhanced([&](TEmfBuilder &b) {
             sptest::ByteBuilder r;
             r.U32(79).U32(0).I32(0).I32(0).I32(70).I32(50).I32(10).I32(10).I32(50).I32(10).I32(30).I32(50);
             r.I32(0).I32(0).I32(2).I32(1);
             identity(r);
             r.U32(0).U32(U_DIB_RGB_COLORS).U32(0).U32(0).U32(0).U32(0);
             r.I32(0).I32(0).U32(U_DIB_RGB_COLORS).U32(0).U32(0).U32(0).U32(0);
             std::vector<uint8_t> bytes;
             AppendDib(r, bytes, 96, blue);
             b.Add(bytes);
         }),
         {{{30, 30}, Blue}, {{60, 45}, Blue}, {{12, 45}, White}, {{56, 15}, White}}},
        // Unstretched at (60, 10): one pixel each.
        {"bits to the device",
         Enhanced([&](TEmfBuilder &b) {
             sptest::ByteBuilder r;
             r.U32(80).U32(0).I32(60).I32(10).I32(62).I32(12).I32(60).I32(10).I32(0).I32(0).I32(2).I32(2);
             r.U32(0).U32(0).U32(0).U32(0).U32(U_DIB_RGB_COLORS).U32(0).U32(2);
             std::vector<uint8_t> bytes;
             AppendDib(r, bytes, 48, four);
             b.Add(bytes);
         }),
         {{{60, 10}, Red2}, {{61, 10}, Green}, {{60, 11}, Blue}, {{61, 11}, Black}, {{62, 10}, White}}},
        // The old form: a one-bit device bitmap in the text (0) and background (1) colours, unstretched.
        {"windows blit of a device bitmap",
         Windows([](TWmfBuilder &b) {
             b.Add(U_WMRSETTEXTCOLOR_set(colorref3_set(255, 0, 0)));
             b.Add(U_WMRSETBKCOLOR_set(colorref3_set(0, 0, 255)));
             sptest::ByteBuilder r;
             r.U32(0).U16(0x0922).U32(0x00CC0020).I16(0).I16(0).I16(1).I16(8).I16(10).I16(10);
             r.I16(0).I16(8).I16(1).I16(2).U8(1).U8(1).U8(0x0F).U8(0);
             b.Add(r.Data());
         }),
         {{{10, 10}, Red2}, {{13, 10}, Red2}, {{14, 10}, Blue}, {{17, 10}, Blue}, {{18, 10}, White}}},
        // Stretched: a 24-bit pair onto (10, 30) - (50, 50).
        {"windows stretched blit of a device bitmap",
         Windows([](TWmfBuilder &b) {
             sptest::ByteBuilder r;
             r.U32(0).U16(0x0B23).U32(0x00CC0020).I16(1).I16(2).I16(0).I16(0).I16(20).I16(40).I16(30).I16(10);
             r.I16(0).I16(2).I16(1).I16(6).U8(1).U8(24).U8(255).U8(0).U8(0).U8(0).U8(255).U8(0);
             b.Add(r.Data());
         }),
         {{{15, 40}, Blue}, {{45, 40}, Green}, {{45, 55}, White}}},
        // The brush over a rectangle.
        {"windows pattern blit",
         Windows([](TWmfBuilder &b) {
             uint32_t brush = 0;
             b.Add(wcreatebrushindirect_set(&brush, b.Handles(),
                                            U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(0, 0, 255), 0)));
             b.Add(wselectobject_set(brush, b.Handles()));
             b.Add(U_WMRPATBLT_set(point16_set(60, 30), point16_set(20, 20), 0x00F00021));
         }),
         {{{65, 35}, Blue}, {{79, 49}, Blue}, {{81, 35}, White}}},
        // Unstretched bits: usage, scan count, first scan, source place and size, destination, bitmap.
        {"windows bits to the device",
         Windows([&](TWmfBuilder &b) {
             sptest::ByteBuilder r;
             r.U32(0)
                 .U16(0x0D33)
                 .U16(U_DIB_RGB_COLORS)
                 .U16(2)
                 .U16(0)
                 .I16(0)
                 .I16(0)
                 .I16(2)
                 .I16(2)
                 .I16(10)
                 .I16(60);
             r.Raw(four.Info.data(), four.Info.size()).Raw(four.Bits.data(), four.Bits.size());
             b.Add(r.Data());
         }),
         {{{60, 10}, Red2}, {{61, 10}, Green}, {{60, 11}, Blue}, {{61, 11}, Black}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QImage img = PlayBytes(c.Bytes);
        for (const TPixel &p : c.Expected) {
            const QRgb got = img.pixel(p.At);
            EXPECT_LE(std::abs(qRed(got) - qRed(p.Colour)) + std::abs(qGreen(got) - qGreen(p.Colour)) +
                          std::abs(qBlue(got) - qBlue(p.Colour)),
                      6)
                << p.At.x() << "," << p.At.y() << ": " << std::hex << got;
        }
        EXPECT_TRUE(HasEndMarker(img));
    }
}

} // namespace

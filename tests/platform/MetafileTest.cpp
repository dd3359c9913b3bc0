// Enhanced and Windows metafiles written in the test with libUEMF's record writers: loading, saving
// the same bytes, size, and the pixels of a played picture.
#include "platform/gdi/Metafile.h"
#include "MetafileFixtures.h"
#include "platform/PlatformError.h"

#include "support/TestSupport.h"

#include <uemf.h>
#include <uwmf.h>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

using namespace mftest;

// The same picture in the Windows form; placeable or not.
std::vector<uint8_t> WmfPicture(const std::string &file, bool placeable) {
    // Writes a 100 x 100 picture with libUEMF's Windows-form record makers: a red triangle, a blue
    // circle and green "HH" text. It returns the file's bytes. The `add` lambda passes U_REC_FREE,
    // so libUEMF frees each record once it is appended.
    WMFTRACK *wt = nullptr;
    WMFHANDLES *wht = nullptr;
    wmf_start(file.c_str(), 4096, 4096, &wt);
    wmf_htable_create(128, 128, &wht);
    // With 96 passed as the units per inch below, 100/96 each way describes 100 units. Only the
    // placeable form carries this size; the plain form passes nullptr.
    U_PAIRF *size = U_PAIRF_set(100.0f / 96.0f, 100.0f / 96.0f);
    wmf_header_append(reinterpret_cast<U_METARECORD *>(U_WMRHEADER_set(placeable ? size : nullptr, 96)), wt,
                      1);
    std::free(size);
    const auto add = [&](char *record) {
        wmf_append(reinterpret_cast<U_METARECORD *>(record), wt, U_REC_FREE);
    };
    // Each of these receives the object-table slot that its create call assigns; later select and
    // delete records name those slots.
    uint32_t ih = 0, red = 0, pen = 0, blue = 0, font = 0;
    // Window origin 0,0 and extent 100,100 under the anisotropic map mode give logical units that
    // run 0..100 across the played picture.
    add(U_WMRSETWINDOWORG_set(point16_set(0, 0)));
    add(U_WMRSETWINDOWEXT_set(point16_set(100, 100)));
    add(U_WMRSETMAPMODE_set(U_MM_ANISOTROPIC));
    // Transparent background mode keeps the text from painting a background box, which would add a
    // colour that ExpectPicture does not allow.
    add(U_WMRSETBKMODE_set(U_TRANSPARENT));
    // A brush made and deleted first, so that later objects reuse its slot in the object table.
    add(wcreatebrushindirect_set(&ih, wht, U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(9, 9, 9), 0)));
    add(wcreatebrushindirect_set(&red, wht, U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(255, 0, 0), 0)));
    // Deleting `ih` frees the first slot while `red` still holds the second, so the pen created
    // next lands in the freed slot.
    add(wdeleteobject_set(&ih, wht));
    // A null pen draws no outlines, so the triangle and circle show only their fill colours.
    add(wcreatepenindirect_set(&pen, wht, U_PEN_set(U_PS_NULL, 1, colorref3_set(0, 0, 0))));
    add(wselectobject_set(pen, wht));
    add(wselectobject_set(red, wht));
    // The corners (10,10), (60,10) and (10,60) make a right triangle whose long edge is the line x
    // + y = 70.
    const U_POINT16 tri[] = {point16_set(10, 10), point16_set(60, 10), point16_set(10, 60)};
    add(U_WMRPOLYGON_set(3, tri));
    add(wcreatebrushindirect_set(&blue, wht, U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(0, 0, 255), 0)));
    add(wselectobject_set(blue, wht));
    // The box 60..90 gives a circle centred at 75,75 with radius 15.
    add(U_WMRELLIPSE_set(U_RECT16_set(point16_set(60, 60), point16_set(90, 90))));
    char face[] = "Arial";
    // A height of -20 asks for characters 20 units tall. This places the text drawn at y 70 in
    // roughly 70..90, inside the box that ExpectPicture counts.
    U_FONT *f = U_FONT_set(-20, 0, 0, 0, U_FW_BOLD, 0, 0, 0, U_ANSI_CHARSET, U_OUT_DEFAULT_PRECIS,
                           U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH, face);
    add(wcreatefontindirect_set(&font, wht, f));
    std::free(f);
    add(wselectobject_set(font, wht));
    add(U_WMRSETTEXTCOLOR_set(colorref3_set(0, 255, 0)));
    char text[] = "HH";
    add(U_WMRTEXTOUT_set(point16_set(10, 70), text));
    add(U_WMREOF_set());
    // A non-zero result means the file was not written, and the bytes read back would then be
    // stale or missing.
    EXPECT_EQ(wmf_finish(wt), 0);
    wmf_free(&wt);
    wmf_htable_free(&wht);
    return sptest::ReadFileBytes(file);
}

// The triangle, circle and text at the places the records put them, in pure colours only.
void ExpectPicture(const QImage &img) {
    // (20,20) and (15,50) lie inside the triangle. (50,50) has x + y = 100, past the long edge at
    // 70. (62,62) is about 18.4 from the circle's centre, which is more than its radius of 15.
    EXPECT_EQ(img.pixel(20, 20), Red);
    EXPECT_EQ(img.pixel(15, 50), Red);
    EXPECT_EQ(img.pixel(50, 50), White); // beyond the triangle's long edge
    EXPECT_EQ(img.pixel(75, 75), Blue);
    EXPECT_EQ(img.pixel(62, 62), White); // inside the circle's box, outside the circle
    // Green must show in the band where the text sits and must not appear anywhere above y 66.
    EXPECT_GT(Count(img, Green, QRect(8, 68, 40, 30)), 20);
    EXPECT_EQ(Count(img, Green, QRect(0, 0, 100, 66)), 0);
    // Every pixel is gathered, so any anti-aliased edge or stray colour makes the set larger than
    // the four pure colours.
    std::set<QRgb> colours;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            colours.insert(img.pixel(x, y));
    EXPECT_EQ(colours, (std::set<QRgb>{White, Red, Blue, Green})) << "anti-aliased or stray colours";
}

// The same picture in the enhanced form goes through loading from a file, header sizes, length
// measurement, saving, and playing at two sizes.
TEST(Metafile, EnhancedRoundTripsItsBytesAndPlaysItsPicture) {
    sptest::TempDir dir;
    TEmfBuilder b(dir.File("in.emf"));
    b.Picture();
    const std::vector<uint8_t> bytes = b.Finish();
    TMetafile m;
    m.LoadFromFile(dir.File("in.emf"));
    EXPECT_EQ(m.Kind(), TMetafileKind::Enhanced);
    EXPECT_EQ(m.Width(), 100);
    EXPECT_EQ(m.Height(), 100);
    // MeasureLength, given the whole buffer, must find the record chain's end exactly at the
    // buffer's end.
    EXPECT_EQ(TMetafile::MeasureLength(bytes.data(), bytes.size()), bytes.size());
    m.SaveToFile(dir.File("out.emf"));
    // Saving must write back exactly the bytes that were loaded.
    EXPECT_EQ(sptest::ReadFileBytes(dir.File("out.emf")), bytes);
    ExpectPicture(Play(m));
    // Stretched twice as wide: the triangle's inside moves with it.
    const QImage wide = Play(m, 200, 100);
    // Doubling the width maps the checked point (20,20) to (40,20), and the circle's centre
    // (75,75) to (150,75).
    EXPECT_EQ(wide.pixel(40, 20), Red);
    EXPECT_EQ(wide.pixel(150, 75), Blue);
    // (75,75) in the wide picture comes from (37.5,75) in the original. That point is outside both
    // the triangle and the circle.
    EXPECT_EQ(wide.pixel(75, 75), White);
}

TEST(Metafile, WindowsFormsWithAndWithoutPlaceableHeaderPlayTheSamePicture) {
    sptest::TempDir dir;
    // Both header forms are held to the same results, so the placeable header must not shift or
    // rescale the picture.
    for (bool placeable : {true, false}) {
        SCOPED_TRACE(placeable ? "placeable" : "plain");
        // Each pass overwrites in.wmf. The bytes are returned before the next pass writes the file
        // again.
        const std::vector<uint8_t> bytes = WmfPicture(dir.File("in.wmf"), placeable);
        TMetafile m;
        m.LoadFromBytes(bytes.data(), bytes.size());
        EXPECT_EQ(m.Kind(), TMetafileKind::Windows);
        EXPECT_EQ(m.Width(), 100);
        EXPECT_EQ(m.Height(), 100);
        EXPECT_EQ(TMetafile::MeasureLength(bytes.data(), bytes.size()), bytes.size());
        m.SaveToFile(dir.File("out.wmf"));
        EXPECT_EQ(sptest::ReadFileBytes(dir.File("out.wmf")), bytes);
        ExpectPicture(Play(m));
    }
}

TEST(Metafile, UnknownRecordsAreSkipped) {
    sptest::TempDir dir;
    TEmfBuilder b(dir.File("in.emf"));
    b.Picture();
    const std::vector<uint8_t> plain = b.Finish();
    sptest::ByteBuilder unknown;
    // The record's size word is 20, which matches its five 32-bit words, so the framing holds even
    // though type 200 is not drawn.
    unknown.U32(200).U32(20).U32(0xDEADBEEF).U32(7).U32(9);
    // The record is placed after the header, so it is played before any drawing record.
    const std::vector<uint8_t> withUnknown = InsertAfterHeader(plain, unknown.Data());
    TMetafile m;
    m.LoadFromBytes(withUnknown.data(), withUnknown.size());
    ExpectPicture(Play(m));
}

// Each record keeps its size word consistent with its own length, so loading succeeds. The bad
// counts and offsets inside the record must make Play throw.
TEST(Metafile, MalformedRecordsEndPlaybackWithAnError) {
    sptest::TempDir dir;
    TEmfBuilder b(dir.File("in.emf"));
    b.Picture();
    const std::vector<uint8_t> plain = b.Finish();
    // Each case's second word equals the bytes written. For the point-count case, 36 = 8 for type
    // and size, 16 for bounds, 4 for the count and two 4-byte points. For polygon counts, 44 = 8 +
    // 16 + three counts + two points; the three counts 1, 2 and 3 do not agree with the two points
    // present. For text offset, 76 bytes hold the record, but its 0x7FFFFFF0 lies far past the
    // record's end.
    const struct {
        // In both bitmap cases, 80 and 120 are where the 40-byte bitmap header and the pixels
        // begin, counted from the record's start. The first case claims 0x1000 pixel bytes from
        // 120 within a 124-byte record. The second case claims only 4 bytes. A 1 x 100 bitmap at
        // 24 bits needs 3-byte rows padded to 4, which makes 400 bytes.
        const char *Name;
        // For point count, 0x40000001 points of 4 bytes each is 0x100000004 bytes, which wraps to
        // 4 in 32 bits. For short rectangle, the record has 8 of its rectangle's 16 bytes. For
        // small text, 100 characters are claimed but 4 bytes follow. For region count, the 48
        // region bytes hold a 32-byte header and one rectangle, yet 5 rectangles are claimed.
        std::vector<uint8_t> Record;
    } cases[] = {
        // A 16-bit polygon claiming far more points than it holds (and a count whose byte size wraps).
        {"point count", sptest::ByteBuilder()
                            .U32(86)
                            .U32(36)
                            .I32(0)
                            .I32(0)
                            .I32(9)
                            .I32(9)
                            .U32(0x40000001)
                            .I16(1)
                            .I16(1)
                            .I16(2)
                            .I16(2)
                            .Data()},
        {"polygon counts", sptest::ByteBuilder()
                               .U32(91)
                               .U32(44)
                               .I32(0)
                               .I32(0)
                               .I32(9)
                               .I32(9)
                               .U32(1)
                               .U32(2)
                               .U32(3)
                               .I16(1)
                               .I16(1)
                               .I16(2)
                               .I16(2)
                               .Data()},
        // Text whose string lies beyond the record.
        {"text offset", sptest::ByteBuilder()
                            .U32(84)
                            .U32(76)
                            .I32(0)
                            .I32(0)
                            .I32(9)
                            .I32(9)
                            .U32(1)
                            .F32(1)
                            .F32(1)
                            .I32(5)
                            .I32(5)
                            .U32(4)
                            .U32(0x7FFFFFF0)
                            .U32(0x100)
                            .U32(0)
                            .U32(0)
                            .U32(0)
                            .U32(0)
                            .U32(0)
                            .Data()},
        // A rectangle record too short for its rectangle.
        {"short rectangle", sptest::ByteBuilder().U32(43).U32(16).I32(0).I32(0).Data()},
        // A gradient rectangle naming a corner beyond its one vertex.
        {"gradient vertex", sptest::ByteBuilder()
                                .U32(118)
                                .U32(60)
                                .I32(0)
                                .I32(0)
                                .I32(9)
                                .I32(9)
                                .U32(1)
                                .U32(1)
                                .U32(0)
                                .I32(0)
                                .I32(0)
                                .U16(0)
                                .U16(0)
                                .U16(0)
                                .U16(0)
                                .U32(0)
                                .U32(5)
                                .Data()},
        // Small text of more characters than it holds.
        {"small text count", sptest::ByteBuilder()
                                 .U32(108)
                                 .U32(40)
                                 .I32(0)
                                 .I32(0)
                                 .U32(100)
                                 .U32(0x300)
                                 .U32(1)
                                 .F32(1)
                                 .F32(1)
                                 .U32(0x48484848)
                                 .Data()},
        // A picture whose pixels lie past the record, and one with too few pixels for its size.
        {"bitmap offset", sptest::ByteBuilder()
                              .U32(81)
                              .U32(124)
                              .I32(0)
                              .I32(0)
                              .I32(9)
                              .I32(9)
                              .I32(0)
                              .I32(0)
                              .I32(0)
                              .I32(0)
                              .I32(1)
                              .I32(1)
                              .U32(80)
                              .U32(40)
                              .U32(120)
                              .U32(0x1000)
                              .U32(0)
                              .U32(0x00CC0020)
                              .I32(1)
                              .I32(1)
                              .U32(40)
                              .I32(1)
                              .I32(1)
                              .U16(1)
                              .U16(24)
                              .U32(0)
                              .U32(0)
                              .I32(0)
                              .I32(0)
                              .U32(0)
                              .U32(0)
                              .U32(0)
                              .Data()},
        {"bitmap pixels", sptest::ByteBuilder()
                              .U32(81)
                              .U32(124)
                              .I32(0)
                              .I32(0)
                              .I32(9)
                              .I32(9)
                              .I32(0)
                              .I32(0)
                              .I32(0)
                              .I32(0)
                              .I32(1)
                              .I32(1)
                              .U32(80)
                              .U32(40)
                              .U32(120)
                              .U32(4)
                              .U32(0)
                              .U32(0x00CC0020)
                              .I32(1)
                              .I32(1)
                              .U32(40)
                              .I32(1)
                              .I32(100)
                              .U16(1)
                              .U16(24)
                              .U32(0)
                              .U32(0)
                              .I32(0)
                              .I32(0)
                              .U32(0)
                              .U32(0)
                              .U32(0)
                              .Data()},
        // A filled region claiming more rectangles than it holds.
        {"region count", sptest::ByteBuilder()
                             .U32(71)
                             .U32(80)
                             .I32(0)
                             .I32(0)
                             .I32(9)
                             .I32(9)
                             .U32(48)
                             .U32(0x80000000)
                             .U32(32)
                             .U32(1)
                             .U32(5)
                             .U32(80)
                             .I32(0)
                             .I32(0)
                             .I32(9)
                             .I32(9)
                             .I32(0)
                             .I32(0)
                             .I32(9)
                             .I32(9)
                             .Data()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<uint8_t> bad = InsertAfterHeader(plain, c.Record);
        TMetafile m;
        m.LoadFromBytes(bad.data(), bad.size()); // the framing is sound
        QImage img(50, 50, QImage::Format_RGB32);
        QPainter p(&img);
        try {
            m.Play(p, QRectF(0, 0, 50, 50));
            ADD_FAILURE() << "played without error";
        } catch (const EPlatformError &e) {
            // rfind with position 0 only matches at the start, so this checks that the message
            // begins with the prefix.
            EXPECT_EQ(std::string(e.what()).rfind("TMetafile.Play: record of type", 0), 0u) << e.what();
        }
    }
}

// Each failed load must leave the bytes and size of the last good load in place.
TEST(Metafile, BrokenFilesAreRefusedAndLeaveTheMetafileAsItWas) {
    sptest::TempDir dir;
    TEmfBuilder b(dir.File("in.emf"));
    b.Picture();
    const std::vector<uint8_t> good = b.Finish();
    TMetafile m;
    m.LoadFromBytes(good.data(), good.size());
    // Dropping the last 8 bytes leaves the final record incomplete.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 8);
    std::vector<uint8_t> badRecordSize = good;
    // The end-of-file record fills the last 20 bytes, and its size word starts 4 bytes in. Setting
    // that word's low byte to 0xFF makes the size at least 255 when only 20 bytes remain.
    badRecordSize[good.size() - 20 + 4] = 0xFF; // the end-of-file record's size runs past the end
    std::vector<uint8_t> wmfTruncated = WmfPicture(dir.File("w.wmf"), true);
    // Removing the last 6 bytes makes the record list end early in the Windows form, loaded here
    // through the same call.
    wmfTruncated.resize(wmfTruncated.size() - 6);
    // These are the empty input, 3 bytes too short for any header, and 200 zero bytes with no
    // valid header.
    const std::vector<std::vector<uint8_t>> broken = {{},        {1, 2, 3},     std::vector<uint8_t>(200, 0),
                                                      truncated, badRecordSize, wmfTruncated};
    for (const auto &bytes : broken) {
        // The name passed as the third argument is not checked here; only the exception type is
        // checked.
        EXPECT_THROW(m.LoadFromBytes(bytes.data(), bytes.size(), "broken.emf"), EPlatformError);
        EXPECT_EQ(m.Bytes(), good);
        EXPECT_EQ(m.Width(), 100);
    }
    try {
        // A file that cannot be read must also throw, with the file's name in the message.
        m.LoadFromFile(dir.File("missing.emf"));
        ADD_FAILURE() << "a missing file loaded";
    } catch (const EPlatformError &e) {
        EXPECT_NE(std::string(e.what()).find("missing.emf"), std::string::npos) << e.what();
    }
    // Ten bytes cannot hold a complete header, so the measured length is 0 instead of a partial
    // count.
    EXPECT_EQ(TMetafile::MeasureLength(truncated.data(), 10), 0u);
    EXPECT_EQ(TMetafile::MeasureLength(broken[2].data(), broken[2].size()), 0u);
}

// ---- records beyond lines and text: each fixture draws on a white 100 x 100 picture.

TEST(MetafileRecords, PatternBrushesFillAsPatternsAndEveryCreatedObjectKeepsItsSlot) {
    // PlayRecords runs the lambda on a builder, then plays the result as a white 100 x 100
    // picture.
    const QImage img = PlayRecords([](TEmfBuilder &b) {
        // A red brush whose slot, once freed, the colour pattern brush takes: the fill must not come out red.
        uint32_t red = SolidBrush(b, 255, 0, 0);
        b.Add(selectobject_set(red, b.Handles()));
        // Deleting the selected red brush frees its slot for the pattern brush created next.
        b.Add(deleteobject_set(&red, b.Handles()));
        TDib checker({{Blue, Green}, {Green, Blue}});
        uint32_t pattern = 0;
        // The 2 x 2 checker alternates blue and green, so horizontal and vertical neighbours
        // differ while diagonal ones match.
        b.Add(createdibpatternbrushpt_set(&pattern, b.Handles(), U_DIB_RGB_COLORS, checker.Bmi,
                                          checker.Size(), checker.Data()));
        b.Add(selectobject_set(pattern, b.Handles()));
        b.Add(U_EMRRECTANGLE_set(Box(0, 0, 40, 40)));
        // A handle naming nothing selects nothing: the pattern stays.
        b.Add(U_EMRSELECTOBJECT_set(77));
        b.Add(U_EMRRECTANGLE_set(Box(50, 0, 90, 40)));
        // A monochrome brush paints its 0 bits in the text colour and its 1 bits in the background's.
        TDib stripes(std::vector<uint8_t>{0x0F, 0x0F});
        uint32_t mono = 0;
        b.Add(createmonobrush_set(&mono, b.Handles(), U_DIB_RGB_COLORS, stripes.Bmi, stripes.Size(),
                                  stripes.Data()));
        b.Add(U_EMRSETTEXTCOLOR_set(colorref3_set(255, 0, 0)));
        // With text red and background yellow, the 0 bits fill red and the 1 bits fill yellow.
        b.Add(U_EMRSETBKCOLOR_set(colorref3_set(255, 255, 0)));
        b.Add(selectobject_set(mono, b.Handles()));
        b.Add(U_EMRRECTANGLE_set(Box(0, 50, 40, 90)));
        // A palette made in the slot of a blue brush takes it over: selecting it leaves the mono brush.
        const uint32_t blue = SolidBrush(b, 0, 0, 255);
        U_LOGPLTNTRY entry = logpltntry_set(0, 1, 2, 3);
        PU_LOGPLTNTRY entries = &entry;
        PU_LOGPALETTE palette = logpalette_set(1, &entries);
        // The palette is made under the number still held by the blue brush, without deleting that
        // brush first.
        b.Add(U_EMRCREATEPALETTE_set(blue, *palette));
        // The record copies the palette, so the struct from logpalette_set is freed right after.
        std::free(palette);
        b.Add(U_EMRSELECTOBJECT_set(blue));
        b.Add(U_EMRRECTANGLE_set(Box(50, 50, 90, 90)));
    });
    // Points are inside the two upper rectangles. Both must show the checker, including the second
    // one drawn after selecting handle 77.
    for (const QPoint origin : {QPoint(10, 10), QPoint(60, 10)}) {
        SCOPED_TRACE(origin.x());
        const QRgb a = img.pixel(origin), right = img.pixel(origin + QPoint(1, 0)),
                   down = img.pixel(origin + QPoint(0, 1));
        // Either phase of the checker is accepted, because the pattern may start at either colour.
        EXPECT_TRUE((a == Blue && right == Green) || (a == Green && right == Blue))
            << std::hex << a << " " << right;
        EXPECT_EQ(down, right);
        EXPECT_EQ(img.pixel(origin + QPoint(1, 1)), a);
    }
    // Points are inside the two lower rectangles. Both must show the stripes, including the second
    // one drawn after the palette was selected.
    for (const QPoint origin : {QPoint(8, 60), QPoint(58, 60)}) {
        SCOPED_TRACE(origin.x());
        std::vector<QRgb> row;
        for (int x = 0; x < 8; ++x)
            row.push_back(img.pixel(origin + QPoint(x, 0)));
        EXPECT_EQ(std::set<QRgb>(row.begin(), row.end()), (std::set<QRgb>{Red, Yellow}));
        // Exactly four of eight consecutive pixels are red, which matches the 4 zero bits in each
        // byte of the pattern.
        EXPECT_EQ(std::count(row.begin(), row.end(), Red), 4);
        EXPECT_EQ(img.pixel(origin), img.pixel(origin + QPoint(0, 1))); // the rows of stripes agree
    }
}

TEST(MetafileRecords, BitmapsArePlacedStretchedAndCombined) {
    const QImage img = PlayRecords([](TEmfBuilder &b) {
        TDib quad({{Red, Green}, {Blue, Black}});
        const U_XFORM same = {1, 0, 0, 1, 0, 0};
        // The 2 x 2 picture is stretched to 40 x 40 at (10,10), so each source pixel covers a
        // 20-unit square. The checks show the first row is red then green, and the second is blue
        // then black.
        b.Add(U_EMRSTRETCHDIBITS_set(Box(10, 10, 49, 49), point32_set(10, 10), point32_set(40, 40),
                                     point32_set(0, 0), point32_set(2, 2), U_DIB_RGB_COLORS, U_SRCCOPY,
                                     quad.Bmi, quad.Size(), quad.Data()));
        // The same picture is stretched to 20 x 20 at (60,10), giving 10-unit squares. (62,12)
        // falls on red and (77,27) on black.
        b.Add(U_EMRSTRETCHBLT_set(Box(60, 10, 79, 29), point32_set(60, 10), point32_set(20, 20),
                                  point32_set(0, 0), point32_set(2, 2), same, colorref3_set(255, 255, 255),
                                  U_DIB_RGB_COLORS, U_SRCCOPY, quad.Bmi, quad.Size(), quad.Data()));
        // Unstretched at (60,60), each source pixel covers one unit. (62,62) lies just outside the
        // blit.
        b.Add(U_EMRBITBLT_set(Box(60, 60, 61, 61), point32_set(60, 60), point32_set(2, 2), point32_set(0, 0),
                              same, colorref3_set(255, 255, 255), U_DIB_RGB_COLORS, U_SRCCOPY, quad.Bmi,
                              quad.Size(), quad.Data()));
        // A blit without a picture paints the brush; an inverting blit of the same picture over it.
        b.Add(selectobject_set(SolidBrush(b, 255, 0, 255), b.Handles()));
        // U_PATCOPY with no picture paints the selected magenta brush over 10..29 x 60..79.
        b.Add(U_EMRBITBLT_set(Box(10, 60, 29, 79), point32_set(10, 60), point32_set(20, 20),
                              point32_set(0, 0), same, colorref3_set(255, 255, 255), U_DIB_RGB_COLORS,
                              U_PATCOPY, nullptr, 0, nullptr));
        // The inverting blit xors each 10-unit quarter with the magenta below it.
        b.Add(U_EMRSTRETCHBLT_set(Box(10, 60, 29, 79), point32_set(10, 60), point32_set(20, 20),
                                  point32_set(0, 0), point32_set(2, 2), same, colorref3_set(255, 255, 255),
                                  U_DIB_RGB_COLORS, U_SRCINVERT, quad.Bmi, quad.Size(), quad.Data()));
        b.Add(U_EMRSETPIXELV_set(point32_set(95, 95), colorref3_set(0, 0, 255)));
    });
    EXPECT_EQ(img.pixel(15, 15), Red);
    EXPECT_EQ(img.pixel(45, 15), Green);
    EXPECT_EQ(img.pixel(15, 45), Blue);
    EXPECT_EQ(img.pixel(45, 45), Black);
    EXPECT_EQ(img.pixel(9, 9), White);
    EXPECT_EQ(img.pixel(62, 12), Red);
    EXPECT_EQ(img.pixel(77, 27), Black);
    EXPECT_EQ(img.pixel(60, 60), Red);
    EXPECT_EQ(img.pixel(61, 61), Black);
    EXPECT_EQ(img.pixel(62, 62), White);
    // 0xFF00FF xor 0xFF0000 leaves 0x0000FF.
    EXPECT_EQ(img.pixel(12, 62), Blue); // magenta xor red
    // 0xFFFF00FF xor 0x0000FF00 is 0xFFFFFFFF, which is opaque white.
    EXPECT_EQ(img.pixel(27, 62), 0xFFFF00FFu ^ 0x0000FF00u);
    EXPECT_EQ(img.pixel(27, 77), Magenta); // xor black
    EXPECT_EQ(img.pixel(95, 95), Blue);
    // Exactly one blue pixel in the corner box means the set-pixel record paints a single unit.
    EXPECT_EQ(Count(img, Blue, QRect(90, 90, 10, 10)), 1);
}

TEST(MetafileRecords, MixModesCombineTheBrushWithWhatLiesBelow) {
    // Blue 0x0000FF is drawn over magenta 0xFF00FF. XOR gives 0xFF0000, which is red. NOT inverts
    // the destination to 0x00FF00, which is green. AND gives blue. OR gives magenta. NOP leaves
    // magenta.
    const struct {
        uint32_t Mode;
        QRgb Expected; // blue drawn over magenta
    } cases[] = {
        {U_R2_COPYPEN, Blue}, {U_R2_XORPEN, Red},       {U_R2_NOT, Green},   {U_R2_MASKPEN, Blue},
        {U_R2_NOP, Magenta},  {U_R2_MERGEPEN, Magenta}, {U_R2_BLACK, Black}, {U_R2_WHITE, White},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Mode);
        const QImage img = PlayRecords([&](TEmfBuilder &b) {
            b.Add(selectobject_set(SolidBrush(b, 255, 0, 255), b.Handles()));
            b.Add(U_EMRRECTANGLE_set(Box(0, 0, 100, 100)));
            b.Add(U_EMRSETROP2_set(c.Mode));
            b.Add(selectobject_set(SolidBrush(b, 0, 0, 255), b.Handles()));
            b.Add(U_EMRRECTANGLE_set(Box(20, 20, 60, 60)));
        });
        // (40,40) is inside the second rectangle, where the mix mode applies.
        EXPECT_EQ(img.pixel(40, 40), c.Expected) << std::hex << img.pixel(40, 40);
        // (80,80) is outside the second rectangle, so it keeps the first fill in every mode.
        EXPECT_EQ(img.pixel(80, 80), Magenta);
    }
}

TEST(MetafileRecords, GradientsShadeBetweenTheirCornerColours) {
    const QImage img = PlayRecords([](TEmfBuilder &b) {
        // The channel values are 16-bit, so 0xFF00 comes out as 255 in 8-bit colour.
        U_TRIVERTEX v[] = {{0, 0, 0xFF00, 0, 0, 0},
                           {100, 40, 0, 0, 0xFF00, 0},
                           {10, 50, 0xFF00, 0, 0, 0},
                           {90, 50, 0, 0xFF00, 0, 0},
                           {10, 98, 0, 0, 0xFF00, 0}};
        const uint32_t rect[] = {0, 1}, triangle[] = {0, 1, 2};
        // The horizontal rectangle runs from red at vertex 0 (x 0) to blue at vertex 1 (x 100, y
        // 40).
        b.Add(U_EMRGRADIENTFILL_set(Box(0, 0, 99, 39), 2, 1, U_GRADIENT_FILL_RECT_H, v, rect));
        // The triangle uses the vertices from index 2: red at (10,50), green at (90,50) and blue
        // at (10,98).
        b.Add(U_EMRGRADIENTFILL_set(Box(10, 50, 90, 98), 3, 1, U_GRADIENT_FILL_TRIANGLE, v + 2, triangle));
    });
    // A difference of up to 40 in the summed channels is allowed, because gradients are sampled at
    // pixel centres and may be dithered or rounded.
    const auto near = [&](int x, int y, int r, int g, int bl) {
        const QColor c = img.pixelColor(x, y);
        EXPECT_LE(std::abs(c.red() - r) + std::abs(c.green() - g) + std::abs(c.blue() - bl), 40)
            << x << "," << y << " is " << c.name().toStdString();
    };
    near(1, 20, 255, 0, 0);
    near(98, 20, 0, 0, 255);
    // Halfway along a red-to-blue ramp gives about 128 of each.
    near(50, 20, 128, 0, 128);
    near(11, 51, 255, 0, 0);
    near(86, 51, 0, 255, 0);
    near(11, 95, 0, 0, 255);
    // The long side runs from (90,50) to (10,98). At x 80 it lies at y 56, so y 90 is outside.
    EXPECT_EQ(img.pixel(80, 90), White); // beyond the triangle's long side
    // y 45 is below the rectangle's bottom at 40 and above the triangle's top at 50.
    EXPECT_EQ(img.pixel(50, 45), White);
}

TEST(MetafileRecords, ArcsTextMiterLimitAndBrushOrigin) {
    const QImage arc = PlayRecords([](TEmfBuilder &b) {
        b.Add(selectobject_set(U_BLACK_PEN, b.Handles()));
        // The current point (10,50) starts the line that ArcTo draws to the arc's start.
        b.Add(U_EMRMOVETOEX_set(point32_set(10, 50)));
        // A line to the arc's start, the upper half counter-clockwise, then on from the arc's end.
        b.Add(U_EMRARCTO_set(Box(30, 30, 70, 70), point32_set(80, 50), point32_set(20, 50)));
        b.Add(U_EMRLINETO_set(point32_set(50, 90)));
    });
    // The line from (10,50) to the arc's start at (70,50) passes through x 18..22 at y 50.
    EXPECT_GT(Count(arc, Black, QRect(18, 48, 4, 4)), 0);
    // The top of the circle with centre 50,50 and radius 20 is at y 30.
    EXPECT_GT(Count(arc, Black, QRect(45, 28, 10, 4)), 0);
    EXPECT_EQ(Count(arc, Black, QRect(55, 60, 15, 15)), 0); // no lower half
    // The arc ends at (30,50). The line from there to (50,90) passes x 40 at y 70.
    EXPECT_GT(Count(arc, Black, QRect(38, 68, 6, 4)), 0);   // the line from the arc's end

    const QImage text = PlayRecords([](TEmfBuilder &b) {
        std::vector<uint16_t> face = Utf16("Arial");
        U_LOGFONT lf = logfont_set(-20, 0, 0, 0, U_FW_BOLD, 0, 0, 0, U_ANSI_CHARSET, U_OUT_DEFAULT_PRECIS,
                                   U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH, face.data());
        uint32_t font = 0;
        // The LOGFONT bytes are passed as the font record's body.
        b.Add(extcreatefontindirectw_set(&font, b.Handles(), reinterpret_cast<const char *>(&lf), nullptr));
        b.Add(selectobject_set(font, b.Handles()));
        b.Add(U_EMRSETTEXTCOLOR_set(colorref3_set(0, 255, 0)));
        // Written by hand: 8-bit characters, then 16-bit ones, neither with a rectangle.
        const auto small = [&](int y, uint32_t options, std::string_view text) {
            // The record is 40 bytes: 8 for type and size, 8 for x and y, 20 for count, options,
            // graphics mode and two scales, and 4 bytes of text.
            const std::vector<uint8_t> rec = sptest::ByteBuilder()
                                                 .U32(U_EMR_SMALLTEXTOUT)
                                                 .U32(40)
                                                 .I32(10)
                                                 .I32(y)
                                                 .U32(2)
                                                 .U32(options)
                                                 .U32(U_GM_COMPATIBLE)
                                                 .F32(1)
                                                 .F32(1)
                                                 .Bytes(text)
                                                 .Data();
            // b.Add takes a char* like the libUEMF record makers return, so the bytes are copied
            // into malloc'd memory.
            char *copy = static_cast<char *>(std::malloc(rec.size()));
            std::memcpy(copy, rec.data(), rec.size());
            b.Add(copy);
        };
        // U_ETO_SMALL_CHARS marks the two 8-bit characters "HH", followed by two zero bytes of
        // padding.
        small(10, U_ETO_SMALL_CHARS | U_ETO_NO_RECT, std::string_view("HH\0\0", 4));
        // Without that flag, the same 4 bytes are read as two 16-bit characters, and "H\0H\0" is
        // "HH".
        small(60, U_ETO_NO_RECT, std::string_view("H\0H\0", 4));
    });
    EXPECT_GT(Count(text, Green, QRect(8, 8, 40, 28)), 20);
    EXPECT_GT(Count(text, Green, QRect(8, 58, 40, 28)), 20);
    // No green may fall in the band between the two lines.
    EXPECT_EQ(Count(text, Green, QRect(0, 38, 100, 18)), 0);

    // A sharp join of a wide mitred pen reaches far past the corner unless the limit cuts it.
    for (const uint32_t limit : {0u, 1u}) {
        SCOPED_TRACE(limit);
        // With limit 0, no miter-limit record is written at all.
        const QImage join = PlayRecords([&](TEmfBuilder &b) {
            if (limit != 0)
                b.Add(U_EMRSETMITERLIMIT_set(limit));
            uint32_t pen = 0;
            // The pen is 10 units wide, so its half-width is 5.
            b.Add(createpen_set(&pen, b.Handles(),
                                logpen_set(U_PS_SOLID | U_PS_GEOMETRIC | U_PS_JOIN_MITER, point32_set(10, 0),
                                           colorref3_set(0, 0, 0))));
            b.Add(selectobject_set(pen, b.Handles()));
            // Each leg rises 68 for 10 across, so half the join's angle is about 8.4 degrees. The
            // miter tip then lies 5 / sin(8.4 deg) ≈ 34 above the corner, near y -4, which is past
            // y 12.
            const U_POINT16 v[] = {point16_set(40, 98), point16_set(50, 30), point16_set(60, 98)};
            b.Add(U_EMRPOLYLINE16_set(Box(40, 30, 60, 98), 3, v));
        });
        // A limit of 1 cuts the join, leaving (50,12) white, while the corner at (50,30) stays
        // black.
        EXPECT_EQ(join.pixel(50, 12), limit == 0 ? Black : White);
        EXPECT_EQ(join.pixel(50, 30), Black);
    }

    // The origin moves where a pattern starts.
    QRgb at10[2];
    for (const int origin : {0, 1}) {
        const QImage fill = PlayRecords([&](TEmfBuilder &b) {
            // The pattern is one row, red then blue, two pixels wide.
            TDib pair(std::vector<std::vector<QRgb>>{{Red, Blue}});
            uint32_t brush = 0;
            b.Add(createdibpatternbrushpt_set(&brush, b.Handles(), U_DIB_RGB_COLORS, pair.Bmi, pair.Size(),
                                              pair.Data()));
            b.Add(selectobject_set(brush, b.Handles()));
            // An origin of 1 shifts the pattern one pixel, which swaps the colours seen at even
            // and odd x.
            b.Add(U_EMRSETBRUSHORGEX_set(point32_set(origin, 0)));
            b.Add(U_EMRRECTANGLE_set(Box(0, 0, 50, 50)));
        });
        // The pixel at x 10 is stored under its origin.
        at10[origin] = fill.pixel(10, 10);
        EXPECT_NE(fill.pixel(10, 10), fill.pixel(11, 10));
    }
    EXPECT_EQ(at10[0], Red);
    EXPECT_EQ(at10[1], Blue);
}

TEST(MetafileRecords, RegionsAreFilledFramedPaintedInvertedAndTheClipMoves) {
    const QImage img = PlayRecords([](TEmfBuilder &b) {
        // The bound is the first rectangle only, which matches the true bound only for
        // single-rectangle regions.
        const auto region = [](std::vector<U_RECTL> rects) {
            U_RECTL bound = rects[0];
            return rgndata_set(rgndataheader_set(static_cast<uint32_t>(rects.size()), bound), rects.data());
        };
        const uint32_t blue = SolidBrush(b, 0, 0, 255), red = SolidBrush(b, 255, 0, 0);
        // The two overlapping squares 10..30 and 20..40 form one region. (35,15) lies in neither
        // square.
        PU_RGNDATA two = region({Box(10, 10, 30, 30), Box(20, 20, 40, 40)});
        b.Add(U_EMRFILLRGN_set(Box(10, 10, 40, 40), blue, two));
        PU_RGNDATA square = region({Box(50, 10, 90, 50)});
        // A 3 x 3 frame paints only the edges of 50..90 x 10..50. The interior point (70,30) stays
        // white.
        b.Add(U_EMRFRAMERGN_set(Box(50, 10, 90, 50), red, sizel_set(3, 3), square));
        b.Add(selectobject_set(SolidBrush(b, 0, 255, 0), b.Handles()));
        PU_RGNDATA painted = region({Box(10, 60, 30, 80)});
        // The paint-region record uses the selected green brush.
        b.Add(U_EMRPAINTRGN_set(painted));
        PU_RGNDATA inverted = region({Box(20, 70, 40, 90)});
        // Inverting 20..40 x 70..90 flips the green overlap to magenta and the white beyond it to
        // black.
        b.Add(U_EMRINVERTRGN_set(inverted));
        // A clip moved right by 20: the fill shows at 70 .. 90, not at 50 .. 70.
        b.Add(U_EMRINTERSECTCLIPRECT_set(Box(50, 60, 70, 80)));
        // Offsetting the clip 50..70 x 60..80 by 20 moves it to 70..90 x 60..80, so only that part
        // of the blue rectangle shows.
        b.Add(U_EMROFFSETCLIPRGN_set(point32_set(20, 0)));
        b.Add(selectobject_set(blue, b.Handles()));
        b.Add(U_EMRRECTANGLE_set(Box(50, 60, 100, 100)));
        // The region structs are freed only after every record that copies them has been added.
        for (PU_RGNDATA r : {two, square, painted, inverted})
            std::free(r);
    });
    EXPECT_EQ(img.pixel(15, 15), Blue);
    EXPECT_EQ(img.pixel(35, 35), Blue);
    EXPECT_EQ(img.pixel(35, 15), White);
    EXPECT_EQ(img.pixel(51, 30), Red);
    EXPECT_EQ(img.pixel(88, 30), Red);
    EXPECT_EQ(img.pixel(70, 11), Red);
    EXPECT_EQ(img.pixel(70, 30), White);
    EXPECT_EQ(img.pixel(15, 65), Green);
    EXPECT_EQ(img.pixel(25, 75), Magenta); // green inverted
    EXPECT_EQ(img.pixel(35, 85), Black);   // white inverted
    EXPECT_EQ(img.pixel(60, 70), White);
    EXPECT_EQ(img.pixel(80, 70), Blue);
    // (80,85) is inside the blue rectangle but below the clip's bottom at 80.
    EXPECT_EQ(img.pixel(80, 85), White);
}

TEST(MetafileRecords, WindowsFormPicturesPatternsMixModesAndPixels) {
    sptest::TempDir dir;
    const std::string file = dir.File("rec.wmf");
    WMFTRACK *wt = nullptr;
    WMFHANDLES *wht = nullptr;
    wmf_start(file.c_str(), 4096, 4096, &wt);
    wmf_htable_create(128, 128, &wht);
    // nullptr gives a header without the placeable part. The window records below set the 100-unit
    // extent.
    wmf_header_append(reinterpret_cast<U_METARECORD *>(U_WMRHEADER_set(nullptr, 96)), wt, 1);
    const auto add = [&](char *record) {
        wmf_append(reinterpret_cast<U_METARECORD *>(record), wt, U_REC_FREE);
    };
    add(U_WMRSETWINDOWORG_set(point16_set(0, 0)));
    add(U_WMRSETWINDOWEXT_set(point16_set(100, 100)));
    add(U_WMRSETMAPMODE_set(U_MM_ANISOTROPIC));
    uint32_t pen = 0, pattern = 0, red = 0;
    add(wcreatepenindirect_set(&pen, wht, U_PEN_set(U_PS_NULL, 1, colorref3_set(0, 0, 0))));
    add(wselectobject_set(pen, wht));
    // A solid brush deleted first: the pattern brush takes its slot and its selection must not fill red.
    add(wcreatebrushindirect_set(&red, wht, U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(255, 0, 0), 0)));
    add(wselectobject_set(red, wht));
    // The selected red brush is deleted, so the pattern brush created next reuses its slot.
    add(wdeleteobject_set(&red, wht));
    TDib checker({{Blue, Green}, {Green, Blue}});
    add(wcreatedibpatternbrush_srcdib_set(&pattern, wht, U_DIB_RGB_COLORS, checker.Bmi, checker.Size(),
                                          checker.Data()));
    add(wselectobject_set(pattern, wht));
    add(U_WMRRECTANGLE_set(U_RECT16_set(point16_set(0, 0), point16_set(40, 40))));
    TDib quad({{Red, Green}, {Blue, Black}});
    // The picture is stretched to 40 x 40 at (50,0), with 20-unit squares: red at (55,5), green at
    // (85,5), black at (85,35).
    add(U_WMRSTRETCHDIB_set(point16_set(50, 0), point16_set(40, 40), point16_set(0, 0), point16_set(2, 2),
                            U_DIB_RGB_COLORS, U_SRCCOPY, quad.Bmi, quad.Size(), quad.Data()));
    // The picture is stretched to 20 x 20 at (0,50), with 10-unit squares: red at (2,52), blue at
    // (2,68).
    add(U_WMRDIBSTRETCHBLT_set(point16_set(0, 50), point16_set(20, 20), point16_set(0, 0), point16_set(2, 2),
                               U_SRCCOPY, quad.Bmi, quad.Size(), quad.Data()));
    // The picture is copied 2 x 2 at (30,50), one unit per source pixel.
    add(U_WMRDIBBITBLT_set(point16_set(30, 50), point16_set(2, 2), point16_set(0, 0), U_SRCCOPY, quad.Bmi,
                           quad.Size(), quad.Data()));
    // This record takes the colour before the point.
    add(U_WMRSETPIXEL_set(colorref3_set(0, 0, 255), point16_set(95, 95)));
    // A yellow square painted in the inverting mix over white comes out blue.
    uint32_t yellow = 0;
    add(wcreatebrushindirect_set(&yellow, wht, U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(255, 255, 0), 0)));
    add(wselectobject_set(yellow, wht));
    // Yellow 0xFFFF00 xor white 0xFFFFFF is 0x0000FF, which is blue.
    add(U_WMRSETROP2_set(U_R2_XORPEN));
    add(U_WMRRECTANGLE_set(U_RECT16_set(point16_set(50, 60), point16_set(70, 80))));
    add(U_WMREOF_set());
    // ASSERT stops the test here, because unwritten bytes could not be loaded in any useful way.
    ASSERT_EQ(wmf_finish(wt), 0);
    wmf_free(&wt);
    wmf_htable_free(&wht);
    const std::vector<uint8_t> bytes = sptest::ReadFileBytes(file);
    TMetafile m;
    m.LoadFromBytes(bytes.data(), bytes.size());
    const QImage img = Play(m);
    // Either phase of the checker is accepted; only the alternation is checked.
    const QRgb a = img.pixel(10, 10), right = img.pixel(11, 10);
    EXPECT_TRUE((a == Blue && right == Green) || (a == Green && right == Blue)) << std::hex << a;
    EXPECT_EQ(img.pixel(11, 11), a);
    EXPECT_EQ(img.pixel(55, 5), Red);
    EXPECT_EQ(img.pixel(85, 35), Black);
    EXPECT_EQ(img.pixel(85, 5), Green);
    EXPECT_EQ(img.pixel(2, 52), Red);
    EXPECT_EQ(img.pixel(2, 68), Blue);
    EXPECT_EQ(img.pixel(30, 50), Red);
    EXPECT_EQ(img.pixel(31, 51), Black);
    EXPECT_EQ(Count(img, Blue, QRect(90, 90, 10, 10)), 1);
    EXPECT_EQ(img.pixel(60, 70), Blue);
}

// The old form of a pattern brush, laid out byte by byte: the record's header, a device bitmap's header
// (type, width, height, bytes a row, planes, bits a pixel, a 4-byte pointer), 18 reserved bytes, the rows.
char *OldPatternBrushRecord(int16_t width, int16_t height, uint8_t planes, uint8_t bitsPixel,
                            const std::vector<uint8_t> &rows) {
    // The first 6 bytes are left for the record's size and function, which are filled in once the
    // length is known.
    std::vector<uint8_t> rec(6);
    const auto u16 = [&](uint16_t v) {
        rec.push_back(uint8_t(v));
        rec.push_back(uint8_t(v >> 8));
    };
    u16(0), u16(uint16_t(width)), u16(uint16_t(height));
    // Rows are padded to whole 16-bit words. For a width of 12 at 1 bit, (12 + 15) >> 4 = 1 word,
    // or 2 bytes. For a width of 3 at 24 bits, (72 + 15) >> 4 = 5 words, or 10 bytes. A negative
    // width counts as 0.
    u16(uint16_t(((std::max<int>(width, 0) * bitsPixel + 15) >> 4) << 1));
    rec.push_back(planes);
    rec.push_back(bitsPixel);
    // The 4 bytes for the pointer and 18 reserved bytes are zero, so the rows start 38 bytes into
    // the record.
    rec.insert(rec.end(), 4 + 18, 0);
    rec.insert(rec.end(), rows.begin(), rows.end());
    // The record's size is counted in 16-bit words, so the length must be even.
    if (rec.size() % 2 != 0)
        rec.push_back(0);
    // The size is written into the first 4 bytes in host byte order.
    const uint32_t words = uint32_t(rec.size() / 2);
    std::memcpy(rec.data(), &words, 4);
    // Bytes 4 and 5 hold the record's function number, low byte first.
    rec[4] = 0xF9, rec[5] = 0x01;
    // The result is malloc'd so it can pass through `add`, where U_REC_FREE frees it like
    // libUEMF's own records.
    char *out = static_cast<char *>(std::malloc(rec.size()));
    std::memcpy(out, rec.data(), rec.size());
    return out;
}

// A red brush made, selected and deleted; the old-form pattern brush in its slot, selected; text red and
// background yellow; the whole picture filled.
std::vector<uint8_t> OldPatternPicture(const std::string &file, char *patternRecord) {
    WMFTRACK *wt = nullptr;
    WMFHANDLES *wht = nullptr;
    wmf_start(file.c_str(), 4096, 4096, &wt);
    wmf_htable_create(128, 128, &wht);
    wmf_header_append(reinterpret_cast<U_METARECORD *>(U_WMRHEADER_set(nullptr, 96)), wt, 1);
    const auto add = [&](char *record) {
        wmf_append(reinterpret_cast<U_METARECORD *>(record), wt, U_REC_FREE);
    };
    add(U_WMRSETWINDOWORG_set(point16_set(0, 0)));
    add(U_WMRSETWINDOWEXT_set(point16_set(100, 100)));
    add(U_WMRSETMAPMODE_set(U_MM_ANISOTROPIC));
    uint32_t pen = 0, red = 0, pattern = 0;
    add(wcreatepenindirect_set(&pen, wht, U_PEN_set(U_PS_NULL, 1, colorref3_set(0, 0, 0))));
    add(wselectobject_set(pen, wht));
    add(wcreatebrushindirect_set(&red, wht, U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(255, 0, 0), 0)));
    add(wselectobject_set(red, wht));
    add(wdeleteobject_set(&red, wht));
    // The slot taken as the library's own makers of objects take it (its numbers count from 1 there).
    wmf_htable_insert(&pattern, wht);
    --pattern;
    // No libUEMF maker is used for this record. It is appended raw, and the next record selects
    // the slot taken above.
    add(patternRecord);
    add(wselectobject_set(pattern, wht));
    add(U_WMRSETTEXTCOLOR_set(colorref3_set(255, 0, 0)));
    add(U_WMRSETBKCOLOR_set(colorref3_set(255, 255, 0)));
    // The rectangle from 0,0 to 101,101 covers the whole 100-unit picture.
    add(U_WMRRECTANGLE_set(U_RECT16_set(point16_set(0, 0), point16_set(101, 101))));
    add(U_WMREOF_set());
    EXPECT_EQ(wmf_finish(wt), 0);
    wmf_free(&wt);
    wmf_htable_free(&wht);
    return sptest::ReadFileBytes(file);
}

TEST(MetafileRecords, OldFormPatternBrushesFillAsPatterns) {
    // Three bytes in blue, green, red order, followed by `pad` zero bytes of row or pixel padding.
    const auto bgr = [](QRgb c, int pad) {
        std::vector<uint8_t> v{uint8_t(qBlue(c)), uint8_t(qGreen(c)), uint8_t(qRed(c))};
        v.insert(v.end(), pad, 0);
        return v;
    };
    const auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> v;
        for (const auto &p : parts)
            v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    // Letters of the colours expected, one string a pattern row; the fill may start anywhere in the
    // pattern, but must repeat it.
    const struct {
        // Name labels the case in the failure trace.
        const char *Name;
        int16_t Width, Height;
        // Bits is the bits per pixel written into the record's header.
        uint8_t Bits;
        // Rows are the raw pixel bytes after the header, already padded as the header's row size
        // expects.
        std::vector<uint8_t> Rows;
        // Expected holds one string per pattern row, one colour letter per pixel.
        std::vector<std::string> Expected;
    } cases[] = {
        // 0 bits in the text colour, 1 bits in the background's; rows padded to 16 bits.
        {"one bit", 8, 2, 1, {0x0F, 0x00, 0xF0, 0x00}, {"RRRRYYYY", "YYYYRRRR"}},
        {"one bit, 12 wide", 12, 1, 1, {0x00, 0x30}, {"RRRRRRRRRRYY"}},
        // Three 24-bit pixels take 9 bytes and a byte of padding.
        {"24 bits", 3, 1, 24, cat({bgr(Blue, 0), bgr(Green, 0), bgr(White, 1)}), {"BGW"}},
        {"32 bits", 2, 2, 32, cat({bgr(Blue, 1), bgr(Green, 1), bgr(Green, 1), bgr(Blue, 1)}), {"BG", "GB"}},
        // Device colours of 8 bits have no palette here: a plain black fill, never the red brush before.
        {"8 bits", 2, 1, 8, {1, 2}, {"K"}},
    };
    // Any colour outside the six letters shows as '?', which no expected row contains.
    const auto letter = [](QRgb c) {
        switch (c) {
        case Blue:
            return 'B';
        case Green:
            return 'G';
        case Red:
            return 'R';
        case Yellow:
            return 'Y';
        case White:
            return 'W';
        case Black:
            return 'K';
        default:
            return '?';
        }
    };
    sptest::TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<uint8_t> bytes = OldPatternPicture(
            dir.File("old.wmf"), OldPatternBrushRecord(c.Width, c.Height, 1, c.Bits, c.Rows));
        TMetafile m;
        m.LoadFromBytes(bytes.data(), bytes.size());
        const QImage img = Play(m);
        // The pattern is w x h. A 2w x 2h block sampled from (40,40) covers every cell of the
        // pattern at least twice.
        const int w = int(c.Expected[0].size()), h = int(c.Expected.size());
        std::vector<std::string> got(std::size_t(2 * h), std::string());
        for (int y = 0; y < 2 * h; ++y)
            for (int x = 0; x < 2 * w; ++x)
                got[std::size_t(y)] += letter(img.pixel(40 + x, 40 + y));
        bool matches = false;
        // Each starting offset (kx, ky) into the pattern is tried. A match needs every sampled
        // pixel to equal the pattern cell shifted by that offset. For "one bit, 12 wide", the 0x00
        // byte gives 8 R, and 0x30's top four bits 0011 give RRYY.
        for (int ky = 0; ky < h && !matches; ++ky)
            for (int kx = 0; kx < w && !matches; ++kx) {
                matches = true;
                for (int y = 0; y < 2 * h; ++y)
                    for (int x = 0; x < 2 * w; ++x)
                        matches =
                            matches && got[std::size_t(y)][std::size_t(x)] ==
                                           c.Expected[std::size_t((y + ky) % h)][std::size_t((x + kx) % w)];
            }
        std::string shown;
        for (const std::string &row : got)
            shown += row + "|";
        // The sampled rows, joined by '|', are printed when no offset matches.
        EXPECT_TRUE(matches) << shown;
    }
}

// Sizes and counts are checked against the record: a broken one stops the picture with an error that
// names the record, never reads past it.
TEST(MetafileRecords, OldFormPatternBrushesOfBrokenSizesStopThePicture) {
    const struct {
        const char *Name;
        int16_t Width, Height;
        uint8_t Planes, Bits;
        // RowBytes is how many pixel bytes follow the header. "rows cut short" needs 2 bytes × 8
        // rows = 16 but has 14. "colour rows cut short" needs 12 bytes × 4 rows = 48 but has 44.
        std::size_t RowBytes;
    } cases[] = {
        {"no width", 0, 4, 1, 1, 0},
        {"negative height", 8, -2, 1, 1, 4},
        {"two planes", 8, 1, 2, 1, 2},
        {"rows cut short", 16, 8, 1, 1, 14},
        {"colour rows cut short", 4, 4, 1, 24, 44},
    };
    sptest::TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // The rows are filled with 0x55 so that only the sizes, and not the pixel values, make the
        // brush bad.
        const std::vector<uint8_t> bytes = OldPatternPicture(
            dir.File("bad.wmf"), OldPatternBrushRecord(c.Width, c.Height, c.Planes, c.Bits,
                                                       std::vector<uint8_t>(c.RowBytes, 0x55)));
        TMetafile m;
        // The record's word count still matches its bytes, so loading succeeds and only playing
        // must fail.
        m.LoadFromBytes(bytes.data(), bytes.size());
        QImage img(100, 100, QImage::Format_RGB32);
        QPainter p(&img);
        try {
            m.Play(p, QRectF(0, 0, 100, 100));
            ADD_FAILURE() << "played without error";
        } catch (const EPlatformError &e) {
            EXPECT_EQ(std::string(e.what()).rfind("TMetafile.Play: record of type", 0), 0u) << e.what();
        }
    }
}

} // namespace

// Text in metafiles: which way it turns under each mapping, what its bytes mean in each character set, and
// text records of every form.
#include "MetafileFixtures.h"

#include "platform/gdi/MetafileRecords.h"
#include "support/GlyphTurn.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace mftest;

// How the picture's logical units run on the 100 x 100 reference device.
enum class TMapping { YDown, YUp, XMirrored, BothFlipped };

const char *Name(TMapping m) {
    switch (m) {
    case TMapping::YDown:
        return "y down";
    case TMapping::YUp:
        return "y up";
    case TMapping::XMirrored:
        return "x mirrored";
    case TMapping::BothFlipped:
        return "both flipped";
    }
    return "?";
}

// Window origin and extent of the mapping; every one of them maps the logical (50, 50) to the centre.
void Window(TMapping m, int &ox, int &oy, int &ex, int &ey) {
    const bool flipX = m == TMapping::XMirrored || m == TMapping::BothFlipped;
    const bool flipY = m == TMapping::YUp || m == TMapping::BothFlipped;
    ox = flipX ? 100 : 0, ex = flipX ? -100 : 100;
    oy = flipY ? 100 : 0, ey = flipY ? -100 : 100;
}

// A black "Г" of a 40-pixel em at the logical (50, 50), its baseline's left end there.
std::vector<uint8_t> EnhancedLetter(TMapping mapping, int escapement) {
    sptest::TempDir dir;
    TEmfBuilder b(dir.File("g.emf"));
    int ox, oy, ex, ey;
    Window(mapping, ox, oy, ex, ey);
    b.Add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC));
    b.Add(U_EMRSETWINDOWORGEX_set(point32_set(ox, oy)));
    b.Add(U_EMRSETWINDOWEXTEX_set(sizel_set(ex, ey)));
    b.Add(U_EMRSETVIEWPORTEXTEX_set(sizel_set(100, 100)));
    b.Add(U_EMRSETBKMODE_set(U_TRANSPARENT));
    b.Add(U_EMRSETTEXTALIGN_set(U_TA_LEFT | U_TA_BASELINE));
    std::vector<uint16_t> face = Utf16("Arial");
    U_LOGFONT lf = logfont_set(-40, 0, escapement, escapement, U_FW_BOLD, 0, 0, 0, U_DEFAULT_CHARSET,
                               U_OUT_DEFAULT_PRECIS, U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY,
                               U_DEFAULT_PITCH, face.data());
    uint32_t font = 0;
    b.Add(extcreatefontindirectw_set(&font, b.Handles(), reinterpret_cast<const char *>(&lf), nullptr));
    b.Add(selectobject_set(font, b.Handles()));
    uint16_t text[] = {0x0413, 0};
    uint32_t dx[] = {30};
    char *t = emrtext_set(point32_set(50, 50), 1, 2, text, U_ETO_NONE, Box(0, 0, -1, -1), dx);
    b.Add(U_EMREXTTEXTOUTW_set(Box(0, 0, 100, 100), U_GM_COMPATIBLE, 1, 1, reinterpret_cast<PU_EMRTEXT>(t)));
    std::free(t);
    return b.Finish();
}

// The same in the Windows form: the letter's code-page-1251 byte in a Cyrillic font.
std::vector<uint8_t> WindowsLetter(TMapping mapping, int escapement) {
    sptest::TempDir dir;
    TWmfBuilder b(dir.File("g.wmf"));
    int ox, oy, ex, ey;
    Window(mapping, ox, oy, ex, ey);
    b.Add(U_WMRSETWINDOWORG_set(point16_set(int16_t(ox), int16_t(oy))));
    b.Add(U_WMRSETWINDOWEXT_set(point16_set(int16_t(ex), int16_t(ey))));
    b.Add(U_WMRSETBKMODE_set(U_TRANSPARENT));
    b.Add(U_WMRSETTEXTALIGN_set(U_TA_LEFT | U_TA_BASELINE));
    char face[] = "Arial";
    U_FONT *f =
        U_FONT_set(-40, 0, int16_t(escapement), int16_t(escapement), U_FW_BOLD, 0, 0, 0, U_RUSSIAN_CHARSET,
                   U_OUT_DEFAULT_PRECIS, U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH, face);
    uint32_t font = 0;
    b.Add(wcreatefontindirect_set(&font, b.Handles(), f));
    std::free(f);
    b.Add(wselectobject_set(font, b.Handles()));
    char text[] = "\xC3";
    b.Add(U_WMRTEXTOUT_set(point16_set(50, 50), text));
    return b.Finish();
}

bool Dark(const QImage &img, int x, int y) {
    return qGray(img.pixel(x, y)) < 128;
}

// Played as pictures are shown, and into a painter that turns its device upside down (the sign textures
// fill bitmaps whose rows run bottom up), read back the right way up.
void ExpectTurn(const std::vector<uint8_t> &bytes, const std::string &expected) {
    const QImage shown = PlayBytes(bytes);
    QRect box;
    EXPECT_EQ(sptest::GlyphTurn([&](int x, int y) { return Dark(shown, x, y); }, shown.rect(), &box),
              expected);
    // Its baseline starts at the reference point: the letter lies beside it.
    EXPECT_TRUE(box.adjusted(-6, -6, 6, 6).contains(50, 50))
        << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    TMetafile m;
    m.LoadFromBytes(bytes.data(), bytes.size());
    QImage memory(100, 100, QImage::Format_RGB32);
    memory.fill(White);
    {
        QPainter p(&memory);
        p.setTransform(QTransform(1, 0, 0, -1, 0, 100));
        m.Play(p, QRectF(0, 0, 100, 100));
    }
    const QImage back = memory.mirrored(false, true);
    QRect backBox;
    EXPECT_EQ(sptest::GlyphTurn([&](int x, int y) { return Dark(back, x, y); }, back.rect(), &backBox),
              expected)
        << "played bottom up";
    EXPECT_LE((backBox.center() - box.center()).manhattanLength(), 3);
}

// The letter's baseline follows the escapement counter-clockwise on a mapping that keeps the device's
// orientation, and clockwise on one that mirrors it (so that an axis title of 2700 in a y-up chart reads
// bottom to top); the glyph itself is never mirrored.
TEST(MetafileText, RotatedTextTurnsWithTheMappingsOrientation) {
    const struct {
        TMapping Mapping;
        int Escapement;
        const char *Expected;
    } cases[] = {
        {TMapping::YDown, 0, "upright"},
        {TMapping::YDown, 900, "turned left"},
        {TMapping::YDown, 2700, "turned right"},
        {TMapping::YUp, 0, "upright"},
        {TMapping::YUp, 900, "turned right"},
        {TMapping::YUp, 2700, "turned left"},
        {TMapping::XMirrored, 0, "upright"},
        {TMapping::XMirrored, 900, "turned right"},
        {TMapping::XMirrored, 2700, "turned left"},
        {TMapping::BothFlipped, 0, "upright"},
        {TMapping::BothFlipped, 900, "turned left"},
        {TMapping::BothFlipped, 2700, "turned right"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(Name(c.Mapping)) + ", escapement " + std::to_string(c.Escapement));
        {
            SCOPED_TRACE("enhanced");
            ExpectTurn(EnhancedLetter(c.Mapping, c.Escapement), c.Expected);
        }
        {
            SCOPED_TRACE("windows");
            ExpectTurn(WindowsLetter(c.Mapping, c.Escapement), c.Expected);
        }
    }
}

// ---- text records

// A black bold Arial of 20 pixels (of the charset and face given), top-left aligned, transparent.
void SelectFont(TEmfBuilder &b, uint8_t charSet = U_DEFAULT_CHARSET, const char *faceName = "Arial",
                int height = -20) {
    b.Add(U_EMRSETBKMODE_set(U_TRANSPARENT));
    b.Add(U_EMRSETTEXTALIGN_set(U_TA_LEFT | U_TA_TOP));
    std::vector<uint16_t> face = Utf16(faceName);
    U_LOGFONT lf = logfont_set(height, 0, 0, 0, U_FW_BOLD, 0, 0, 0, charSet, U_OUT_DEFAULT_PRECIS,
                               U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH, face.data());
    uint32_t font = 0;
    b.Add(extcreatefontindirectw_set(&font, b.Handles(), reinterpret_cast<const char *>(&lf), nullptr));
    b.Add(selectobject_set(font, b.Handles()));
}

// An 8-bit text record of the bytes at (x, y); without advances its advances offset is 0.
char *NarrowText(int x, int y, const std::string &bytes, bool advances) {
    std::vector<uint32_t> dx(bytes.size(), 14);
    std::string text = bytes;
    char *t = emrtext_set(point32_set(x, y), uint32_t(bytes.size()), 1, text.data(), U_ETO_NONE,
                          Box(0, 0, -1, -1), dx.data());
    char *record =
        U_EMREXTTEXTOUTA_set(Box(0, 0, 100, 100), U_GM_COMPATIBLE, 1, 1, reinterpret_cast<PU_EMRTEXT>(t));
    std::free(t);
    if (!advances)
        std::memset(record + 72, 0, 4); // the advances offset of a text with a rectangle
    return record;
}

// Several texts in one record, each "HH" at its point: EMRTEXT entries of 40 bytes, then the strings.
std::vector<uint8_t> PolyText(bool wide, const std::vector<QPoint> &at) {
    sptest::ByteBuilder b;
    b.U32(wide ? 97 : 96).U32(0).I32(0).I32(0).I32(100).I32(100).U32(U_GM_COMPATIBLE).F32(1).F32(1);
    b.U32(static_cast<uint32_t>(at.size()));
    const uint32_t stringsAt = 40 + 40 * static_cast<uint32_t>(at.size()), step = wide ? 4 : 4;
    for (std::size_t i = 0; i < at.size(); ++i)
        b.I32(at[i].x())
            .I32(at[i].y())
            .U32(2)
            .U32(stringsAt + uint32_t(i) * step)
            .U32(0)
            .I32(0)
            .I32(0)
            .I32(-1)
            .I32(-1)
            .U32(0);
    for (std::size_t i = 0; i < at.size(); ++i) {
        if (wide)
            b.U16('H').U16('H');
        else
            b.Bytes(std::string_view("HH\0\0", 4));
    }
    return b.Data();
}

int DarkIn(const QImage &img, const QRect &area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += qGray(img.pixel(x, y)) < 128;
    return n;
}

// Every form of text record draws where it says and lets the picture go on; an 8-bit text without
// advances is spaced by its font (the platform's record check refused it, and the picture ended there).
TEST(MetafileText, EveryTextRecordDrawsAndThePictureGoesOn) {
    const struct {
        const char *Name;
        std::function<void(TEmfBuilder &)> Records;
        std::vector<QRect> Inked;
    } cases[] = {
        {"8-bit text without advances",
         [](TEmfBuilder &b) { b.Add(NarrowText(10, 10, "Title", false)); },
         {QRect(10, 10, 50, 22)}},
        {"8-bit text with advances",
         [](TEmfBuilder &b) { b.Add(NarrowText(10, 10, "HH", true)); },
         {QRect(10, 10, 30, 22)}},
        {"several 8-bit texts",
         [](TEmfBuilder &b) {
             b.Add(PolyText(false, {{10, 10}, {10, 50}}));
         },
         {QRect(10, 10, 40, 22), QRect(10, 50, 40, 22)}},
        {"several wide texts",
         [](TEmfBuilder &b) {
             b.Add(PolyText(true, {{50, 10}, {10, 50}}));
         },
         {QRect(50, 10, 40, 22), QRect(10, 50, 40, 22)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        sptest::TempDir dir;
        TEmfBuilder b(dir.File("t.emf"));
        SelectFont(b);
        c.Records(b);
        EndMarker(b);
        const QImage img = PlayBytes(b.Finish());
        for (const QRect &box : c.Inked)
            EXPECT_GT(DarkIn(img, box), 20) << box.x() << "," << box.y();
        EXPECT_EQ(DarkIn(img, QRect(0, 78, 78, 22)), 0) << "ink below the texts";
        EXPECT_TRUE(HasEndMarker(img));
    }
}

// The code page of 8-bit text follows the font: its character set, or a symbol face whose bytes are its own
// code points.
TEST(MetafileText, EightBitTextIsReadInTheCodePageOfItsFont) {
    const struct {
        uint8_t CharSet;
        const char *Face;
        std::string Bytes;
        std::u16string Expected;
        std::vector<int> Taken; // bytes a character
    } cases[] = {
        {204, "Arial", "\xC3\xEE", u"\u0413\u043E", {1, 1}},
        {1, "Arial", "\xC3", u"\u0413", {1}},
        {0, "Arial", "\xC3", u"\u0413", {1}}, // ANSI text of our users' pictures is code page 1251
        {238, "Arial", "\x8A", u"\u0160", {1}},
        {161, "Arial", "\xD9", u"\u03A9", {1}},
        {162, "Arial", "\xD0", u"\u011E", {1}},
        {177, "Arial", "\xF9", u"\u05E9", {1}},
        {178, "Arial", "\xC7", u"\u0627", {1}},
        {186, "Arial", "\xC0", u"\u0104", {1}},
        {128,
         "MS Gothic",
         "\x82\xA0"
         "A",
         u"\u3042A",
         {2, 1}},
        {129, "Gulim", "\xC7\xD1", u"\uD55C", {2}},
        {134, "SimSun", "\xC4\xE3", u"\u4F60", {2}},
        {136, "MingLiU", "\xA7\x41", u"\u4F60", {2}},
        // Symbol and the dingbat faces: the byte is the symbol font's own code point.
        {2, "Symbol", "a\xA2", u"\uF061\uF0A2", {1, 1}},
        {2, "Arial", "\xAE", u"\uF0AE", {1}},
        {0, "Wingdings", "\xE8", u"\uF0E8", {1}},
        {1, "webdings", "\x34", u"\uF034", {1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.CharSet) + " " + c.Face);
        const TDecodedText d =
            DecodeText(c.Bytes.data(), c.Bytes.size(), c.CharSet, QString::fromLatin1(c.Face));
        EXPECT_EQ(d.Text, QString::fromStdU16String(c.Expected));
        EXPECT_EQ(d.Bytes, c.Taken);
        EXPECT_FALSE(d.Undecodable);
    }
    // A set without a code page here reads as code page 1251, and says so.
    const TDecodedText mac = DecodeText("\xC3", 1, 77, QStringLiteral("Arial"));
    EXPECT_EQ(mac.Text, QString(QChar(0x0413)));
    EXPECT_TRUE(mac.Undecodable);
}

// The glyph's lit rows in the left and right thirds of its box.
std::pair<int, int> RowsInThirds(const QImage &img) {
    QRect box;
    sptest::GlyphTurn([&](int x, int y) { return qGray(img.pixel(x, y)) < 128; }, img.rect(), &box);
    const auto rows = [&](int x0, int x1) {
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            bool lit = false;
            for (int x = x0; x <= x1; ++x)
                lit = lit || qGray(img.pixel(x, y)) < 128;
            n += lit;
        }
        return n;
    };
    return {rows(box.left(), box.left() + box.width() / 3), rows(box.right() - box.width() / 3, box.right())};
}

// A dingbat arrow stays an arrow (its head, on the right, stands taller than its shaft), a symbol-font
// prime draws, and a character set without a code page is told once however often it comes.
TEST(MetafileText, SymbolTextDrawsTheSymbolFontsGlyphsAndUndecodableSetsAreTold) {
    sptest::TempDir dir;
    {
        TEmfBuilder b(dir.File("arrow.emf"));
        SelectFont(b, U_SYMBOL_CHARSET, "Wingdings", -60);
        b.Add(NarrowText(10, 10, "\xE8", false));
        const QImage img = PlayBytes(b.Finish());
        const auto [shaft, head] = RowsInThirds(img);
        EXPECT_GT(shaft, 0);
        EXPECT_GT(head, shaft + 8) << "shaft " << shaft << ", head " << head;
    }
    {
        // In the Windows form the face alone makes the font a dingbat one, whatever its set says.
        TWmfBuilder b(dir.File("arrow.wmf"));
        b.Add(U_WMRSETBKMODE_set(U_TRANSPARENT));
        char face[] = "Wingdings";
        U_FONT *f = U_FONT_set(-60, 0, 0, 0, U_FW_NORMAL, 0, 0, 0, U_DEFAULT_CHARSET, U_OUT_DEFAULT_PRECIS,
                               U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH, face);
        uint32_t font = 0;
        b.Add(wcreatefontindirect_set(&font, b.Handles(), f));
        std::free(f);
        b.Add(wselectobject_set(font, b.Handles()));
        char text[] = "\xE8";
        b.Add(U_WMRTEXTOUT_set(point16_set(10, 10), text));
        const auto [shaft, head] = RowsInThirds(PlayBytes(b.Finish()));
        EXPECT_GT(shaft, 0);
        EXPECT_GT(head, shaft + 8) << "windows: shaft " << shaft << ", head " << head;
    }
    {
        TEmfBuilder b(dir.File("prime.emf"));
        SelectFont(b, U_SYMBOL_CHARSET, "Symbol", -40);
        b.Add(NarrowText(10, 10, "\xA2", false));
        EXPECT_GT(DarkIn(PlayBytes(b.Finish()), QRect(0, 0, 100, 100)), 10);
    }
    {
        TEmfBuilder b(dir.File("mac.emf"));
        SelectFont(b, 77);
        b.Add(NarrowText(10, 10, "\xC3", false));
        b.Add(NarrowText(10, 50, "\xC3", true));
        EndMarker(b);
        std::vector<std::string> notices;
        const QImage img = PlayBytes(b.Finish(), 100, 100, nullptr, &notices);
        EXPECT_EQ(notices, std::vector<std::string>{"text of character set 77 is drawn as code page 1251"});
        EXPECT_GT(DarkIn(img, QRect(10, 10, 30, 22)), 20);
        EXPECT_TRUE(HasEndMarker(img));
    }
}

// Text of either form with its rectangle filled in the background colour (black here), and Windows text
// placed by its advances: each "H" 40 units after the one before it.
TEST(MetafileText, OpaqueTextFillsItsRectangleAndAdvancesPlaceTheCharacters) {
    sptest::TempDir dir;
    const QRect box(60, 50, 35, 25), beyondGlyph(80, 52, 14, 20);
    {
        TEmfBuilder b(dir.File("opaque.emf"));
        SelectFont(b);
        b.Add(U_EMRSETBKCOLOR_set(colorref3_set(0, 0, 0)));
        std::vector<uint16_t> text = Utf16("H");
        uint32_t dx[] = {14};
        char *t = emrtext_set(point32_set(box.x(), box.y()), 1, 2, text.data(), U_ETO_OPAQUE,
                              Box(box.left(), box.top(), box.right() + 1, box.bottom() + 1), dx);
        b.Add(U_EMREXTTEXTOUTW_set(Box(0, 0, 100, 100), U_GM_COMPATIBLE, 1, 1,
                                   reinterpret_cast<PU_EMRTEXT>(t)));
        std::free(t);
        const QImage img = PlayBytes(b.Finish());
        EXPECT_EQ(DarkIn(img, beyondGlyph), beyondGlyph.width() * beyondGlyph.height()) << "enhanced";
        EXPECT_EQ(DarkIn(img, QRect(0, 0, 55, 100)), 0) << "enhanced";
    }
    const auto windowsText = [&](uint16_t options, std::vector<int16_t> dx, QPoint at) {
        TWmfBuilder b(dir.File("text.wmf"));
        b.Add(U_WMRSETBKMODE_set(U_TRANSPARENT));
        b.Add(U_WMRSETBKCOLOR_set(colorref3_set(0, 0, 0)));
        b.Add(U_WMRSETTEXTALIGN_set(U_TA_LEFT | U_TA_TOP));
        char face[] = "Arial";
        U_FONT *f = U_FONT_set(-20, 0, 0, 0, U_FW_BOLD, 0, 0, 0, U_RUSSIAN_CHARSET, U_OUT_DEFAULT_PRECIS,
                               U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH, face);
        uint32_t font = 0;
        b.Add(wcreatefontindirect_set(&font, b.Handles(), f));
        std::free(f);
        b.Add(wselectobject_set(font, b.Handles()));
        // Laid out by hand: the record's rectangle runs left, top, right, bottom.
        sptest::ByteBuilder r;
        r.U32(0).U16(0x0A32).I16(int16_t(at.y())).I16(int16_t(at.x())).I16(int16_t(dx.size())).U16(options);
        if (options & U_ETO_OPAQUE)
            r.I16(int16_t(box.left()))
                .I16(int16_t(box.top()))
                .I16(int16_t(box.right() + 1))
                .I16(int16_t(box.bottom() + 1));
        std::string text(dx.size(), 'H');
        text.resize(text.size() + text.size() % 2, '\0'); // padded to a whole word
        r.Bytes(text);
        for (const int16_t d : dx)
            r.I16(d);
        b.Add(r.Data());
        return PlayBytes(b.Finish());
    };
    const QImage opaque = windowsText(U_ETO_OPAQUE, {14}, box.topLeft());
    EXPECT_EQ(DarkIn(opaque, beyondGlyph), beyondGlyph.width() * beyondGlyph.height()) << "windows";
    EXPECT_EQ(DarkIn(opaque, QRect(0, 0, 55, 100)), 0) << "windows";
    // Two letters 40 apart from x = 10, the gap between them bare.
    const QImage spaced = windowsText(0, {40, 40}, {10, 10});
    EXPECT_GT(DarkIn(spaced, QRect(10, 10, 16, 22)), 20);
    EXPECT_EQ(DarkIn(spaced, QRect(28, 5, 20, 30)), 0);
    EXPECT_GT(DarkIn(spaced, QRect(50, 10, 16, 22)), 20);
}

// Extra space after each character, and over the blanks, moves the text's right end.
TEST(MetafileText, CharacterExtraAndJustificationWidenWindowsText) {
    const auto rightEnd = [](const std::function<void(TWmfBuilder &)> &spacing) {
        sptest::TempDir dir;
        TWmfBuilder b(dir.File("j.wmf"));
        b.Add(U_WMRSETBKMODE_set(U_TRANSPARENT));
        char face[] = "Arial";
        U_FONT *f = U_FONT_set(-20, 0, 0, 0, U_FW_BOLD, 0, 0, 0, U_RUSSIAN_CHARSET, U_OUT_DEFAULT_PRECIS,
                               U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH, face);
        uint32_t font = 0;
        b.Add(wcreatefontindirect_set(&font, b.Handles(), f));
        std::free(f);
        b.Add(wselectobject_set(font, b.Handles()));
        spacing(b);
        char text[] = "I I";
        b.Add(U_WMRTEXTOUT_set(point16_set(5, 10), text));
        const QImage img = PlayBytes(b.Finish());
        QRect box;
        sptest::GlyphTurn([&](int x, int y) { return qGray(img.pixel(x, y)) < 128; }, img.rect(), &box);
        return box.right();
    };
    const int plain = rightEnd([](TWmfBuilder &) {});
    EXPECT_NEAR(rightEnd([](TWmfBuilder &b) { b.Add(U_WMRSETTEXTCHAREXTRA_set(10)); }), plain + 20, 1);
    EXPECT_NEAR(rightEnd([](TWmfBuilder &b) { /* one break, 30 units */
                                              b.Add(WmfWords(0x020A, {1, 30}));
                }),
                plain + 30, 1);
}

} // namespace

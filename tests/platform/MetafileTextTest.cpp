// Text in metafiles: which way it turns under each mapping, what its bytes mean in each character set, and
// text records of every form.
#include "MetafileFixtures.h"

#include "support/GlyphTurn.h"

#include <gtest/gtest.h>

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
                               U_OUT_DEFAULT_PRECIS, U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH,
                               face.data());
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
    U_FONT *f = U_FONT_set(-40, 0, int16_t(escapement), int16_t(escapement), U_FW_BOLD, 0, 0, 0,
                           U_RUSSIAN_CHARSET, U_OUT_DEFAULT_PRECIS, U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY,
                           U_DEFAULT_PITCH, face);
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
    EXPECT_EQ(sptest::GlyphTurn([&](int x, int y) { return Dark(shown, x, y); }, shown.rect(), &box), expected);
    // Its baseline starts at the reference point: the letter lies beside it.
    EXPECT_TRUE(box.adjusted(-6, -6, 6, 6).contains(50, 50)) << box.x() << "," << box.y() << " " << box.width()
                                                              << "x" << box.height();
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
    EXPECT_EQ(sptest::GlyphTurn([&](int x, int y) { return Dark(back, x, y); }, back.rect(), &backBox), expected)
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
        {TMapping::YDown, 0, "upright"},         {TMapping::YDown, 900, "turned left"},
        {TMapping::YDown, 2700, "turned right"}, {TMapping::YUp, 0, "upright"},
        {TMapping::YUp, 900, "turned right"},    {TMapping::YUp, 2700, "turned left"},
        {TMapping::XMirrored, 0, "upright"},     {TMapping::XMirrored, 900, "turned right"},
        {TMapping::XMirrored, 2700, "turned left"}, {TMapping::BothFlipped, 0, "upright"},
        {TMapping::BothFlipped, 900, "turned left"}, {TMapping::BothFlipped, 2700, "turned right"},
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

} // namespace

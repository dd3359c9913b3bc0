// The enhanced form: a header record, then records of (type, size, data), each a multiple of 4 bytes.
// Records we paint are read through TRecordBytes, most of them checked by libUEMF's record checks first
// (CheckedHere names the others); the rest are skipped. What a picture holds that is not drawn (flood
// fills, escapes, EMF+ records) is noticed once.
#include "platform/gdi/GdiPlayer.h"
#include "platform/gdi/MetafileRecords.h"

#include <uemf.h>
#include <uemf_safe.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint32_t EmfSignature = 0x464D4520; // " EMF"
// The smallest header accepted: ReadEmfHeader reads fields up to Device at 72 and Millimeters at
// 80 (8 bytes each), which end at 88, so a shorter buffer is refused before any of them is read.
constexpr std::size_t HeaderSize = 88;

// Copies four bytes in host byte order, so p need not be aligned; nothing is bounded here, so the
// caller must already know that p + 4 lies inside the data.
uint32_t U32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Points of a record: count at countAt, then (x, y) pairs of T from pointsAt.
template <typename T>
std::vector<QPointF> Points(const TRecordBytes &r, std::size_t countAt, std::size_t pointsAt) {
    // The count comes from the file, so Need is given the count and the pair size before reserve
    // sizes any allocation. For example, a 16-bit polyline with n = 3 needs 12 bytes from offset
    // 28.
    const uint32_t n = r.Get<uint32_t>(countAt);
    r.Need(pointsAt, n, 2 * sizeof(T));
    std::vector<QPointF> pts;
    pts.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        pts.emplace_back(r.Get<T>(pointsAt + i * 2 * sizeof(T)),
                         r.Get<T>(pointsAt + i * 2 * sizeof(T) + sizeof(T)));
    return pts;
}

// Several point lists: nPolys at 24, the point count at 28, the counts from 32, then the points.
template <typename T> std::vector<std::vector<QPointF>> PolyPoints(const TRecordBytes &r) {
    // total is the declared sum of all the counts; Need bounds the counts array and the whole
    // point array before any point is read.
    const uint32_t polys = r.Get<uint32_t>(24), total = r.Get<uint32_t>(28);
    r.Need(32, polys, 4);
    // The points begin after polys counts of 4 bytes each; the size_t cast keeps polys * 4 from
    // wrapping in 32 bits.
    const std::size_t pointsAt = 32 + std::size_t(polys) * 4;
    r.Need(pointsAt, total, 2 * sizeof(T));
    std::vector<std::vector<QPointF>> out;
    out.reserve(polys);
    uint64_t next = 0;
    for (uint32_t k = 0; k < polys; ++k) {
        const uint32_t n = r.Get<uint32_t>(32 + std::size_t(k) * 4);
        // Each count is compared with what is left (total - next, in 64 bits), so counts that add
        // up past total fail instead of reading beyond the points Need checked. For example, with
        // total 5 and counts 3 and 3, next is 3 after the first polygon and 3 > 2 fails.
        if (n > total - next)
            r.Fail("the polygon counts exceed the point count");
        std::vector<QPointF> pts;
        pts.reserve(n);
        for (uint32_t i = 0; i < n; ++i, ++next)
            pts.emplace_back(r.Get<T>(pointsAt + next * 2 * sizeof(T)),
                             r.Get<T>(pointsAt + next * 2 * sizeof(T) + sizeof(T)));
        out.push_back(std::move(pts));
    }
    return out;
}

// Reads four int32 values at at through at + 12 as left, top, right and bottom. They become double
// first, so right - left cannot overflow, and an inverted rectangle keeps its negative size.
QRectF RectAt(const TRecordBytes &r, std::size_t at) {
    const double l = r.Get<int32_t>(at), t = r.Get<int32_t>(at + 4), rr = r.Get<int32_t>(at + 8),
                 b = r.Get<int32_t>(at + 12);
    return QRectF(QPointF(l, t), QPointF(rr, b));
}

// Reads an int32 pair; it serves both the point fields and the size pairs (cSrc, cDest) read
// below.
QPointF PointAt(const TRecordBytes &r, std::size_t at) {
    return QPointF(r.Get<int32_t>(at), r.Get<int32_t>(at + 4));
}

// The six floats, in record order, map straight to QTransform(m11, m12, m21, m22, dx, dy); a NaN
// or infinity fails the record rather than reaching every later coordinate.
QTransform XformAt(const TRecordBytes &r, std::size_t at) {
    float v[6];
    for (int i = 0; i < 6; ++i) {
        v[i] = r.Get<float>(at + 4 * i);
        if (!std::isfinite(v[i]))
            r.Fail("the transform is not finite");
    }
    return QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
}

// The characters of a string of n characters at offString: UTF-16, or bytes in the font's code page.
TGdiPlayer::TText StringAt(const TRecordBytes &r, TGdiPlayer &player, std::size_t offString, uint32_t n,
                           bool wide) {
    // Need bounds n units of 1 or 2 bytes before any copy. Narrow bytes go to the player's
    // decoder; wide ones are copied into a char16_t buffer, because the record bytes at offString
    // may be unaligned. Each UTF-16 unit is reported as one code unit, so the advances in TextAt
    // fall one to a character.
    r.Need(offString, n, wide ? 2 : 1);
    if (!wide)
        return player.DecodeBytes(reinterpret_cast<const char *>(r.Data() + offString), n);
    std::vector<char16_t> chars(n);
    if (n > 0)
        std::memcpy(chars.data(), r.Data() + offString, std::size_t(n) * 2);
    return {QString::fromUtf16(chars.data(), static_cast<qsizetype>(n)), std::vector<int>(n, 1)};
}

// The text record at `at` (EMRTEXT: reference point, character count, string offset, options, a
// rectangle unless the options say there is none, advances offset; offsets count from the record's
// start); returns its size. A text without advances (offset 0) spaces its characters by the font.
std::size_t TextAt(const TRecordBytes &r, std::size_t at, TGdiPlayer &player, bool wide) {
    const QPointF ref = PointAt(r, at);
    const uint32_t n = r.Get<uint32_t>(at + 8), offString = r.Get<uint32_t>(at + 12),
                   options = r.Get<uint32_t>(at + 16);
    // The 16-byte rectangle sits at at + 20 only when U_ETO_NO_RECT is clear, so the advances
    // offset moves with it: it is at at + 36 with a rectangle and at at + 20 without one.
    const bool hasRect = (options & U_ETO_NO_RECT) == 0;
    QRectF rect;
    if (hasRect)
        rect = RectAt(r, at + 20);
    const std::size_t dxAt = at + (hasRect ? 36 : 20);
    const uint32_t offDx = r.Get<uint32_t>(dxAt);
    const TGdiPlayer::TText text = StringAt(r, player, offString, n, wide);
    std::vector<double> dx;
    if (offDx != 0 && n > 0) {
        // With U_ETO_PDY each code unit has an (x, y) pair of 8 bytes; only the x of each pair is
        // summed.
        const std::size_t step = (options & U_ETO_PDY) ? 8 : 4;
        r.Need(offDx, n, step);
        // The advances are given a code unit each; a character takes those of its bytes.
        std::size_t unit = 0;
        // For example, narrow bytes decoded as a two-byte character and then a one-byte one give
        // Bytes {2, 1}; with advances 5, 5 and 7 the character advances become 10 and 7. The unit
        // < n guard keeps the reads inside the n advances that Need checked.
        for (const int bytes : text.Bytes) {
            double advance = 0;
            for (int k = 0; k < bytes && unit < n; ++k, ++unit)
                advance += r.Get<int32_t>(offDx + unit * step);
            dx.push_back(advance);
        }
        // Makes dx exactly as long as the decoded text, padding any missing advances with 0 or
        // dropping extras.
        dx.resize(static_cast<std::size_t>(text.Text.size()), 0.0);
    }
    player.TextOut(ref, text.Text, options, hasRect ? &rect : nullptr, dx);
    // The size runs to the end of the 4-byte advances offset: 40 with a rectangle and 24 without.
    // PolyTextOut steps through its array of text records by this size.
    return dxAt + 4 - at;
}

// The font fields start at 12, after the record's type, size and object index. Offset 24 and the
// bytes 36 to 39 are not read.
TGdiFont FontAt(const TRecordBytes &r) {
    TGdiFont f;
    f.Height = r.Get<int32_t>(12);
    f.Width = r.Get<int32_t>(16);
    f.Escapement = r.Get<int32_t>(20);
    f.Weight = r.Get<int32_t>(28);
    f.Italic = r.Get<uint8_t>(32) != 0;
    f.Underline = r.Get<uint8_t>(33) != 0;
    f.StrikeOut = r.Get<uint8_t>(34) != 0;
    f.CharSet = r.Get<uint8_t>(35);
    char16_t name[32];
    int len = 0;
    // The face name is at most 32 UTF-16 units. Reading stops at the first zero, and a name that
    // fills all 32 units without a zero is kept whole with len 32.
    for (; len < 32; ++len) {
        name[len] = r.Get<char16_t>(40 + std::size_t(len) * 2);
        if (name[len] == 0)
            break;
    }
    f.FaceName = QString::fromUtf16(name, len);
    return f;
}

// The rectangles of a region whose data (header of 32 bytes, then rectangles) starts at `at` and takes
// cb bytes.
std::vector<QRectF> RegionRects(const TRecordBytes &r, std::size_t cbAt, std::size_t at) {
    // A cb under 32 cannot hold the region header, so an empty list is returned rather than a
    // failure.
    const uint32_t cb = r.Get<uint32_t>(cbAt);
    std::vector<QRectF> rects;
    if (cb < 32)
        return rects;
    const uint32_t count = r.Get<uint32_t>(at + 8);
    // Two bounds are needed: Need bounds the count by the record, and the cb test bounds it by the
    // region's own size, in 64 bits so that count * 16 cannot wrap. For example, cb 64 allows 2
    // rectangles; a count of 3 needs 80 bytes and fails.
    r.Need(at + 32, count, 16);
    if (uint64_t(count) * 16 + 32 > cb)
        r.Fail("the region holds more rectangles than its size");
    rects.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        rects.push_back(RectAt(r, at + 32 + std::size_t(i) * 16));
    return rects;
}

// A picture of a blit record from its usage, bitmap offset and size, pixels offset and size (16 bytes from
// usageAt): none when the record carries no bitmap.
QImage BlitImage(const TRecordBytes &r, std::size_t usageAt, TDibOptions options = {},
                 bool *bottomUp = nullptr) {
    // cbBmi 0 marks a blit that carries no source bitmap, and a null image goes back. options is
    // taken by value, so setting Usage here leaves the caller's copy untouched.
    const uint32_t cbBmi = r.Get<uint32_t>(usageAt + 8);
    if (cbBmi == 0)
        return QImage();
    options.Usage = r.Get<uint32_t>(usageAt);
    return DibImage(r, r.Get<uint32_t>(usageAt + 4), cbBmi, r.Get<uint32_t>(usageAt + 12),
                    r.Get<uint32_t>(usageAt + 16), options, bottomUp);
}

// A blit's mask (usage, bitmap and pixels from usageAt, its origin at maskAt) laid over the source picture:
// the mask's pixel for each source pixel, 0 beyond the mask. Null when the record has no mask.
QImage MaskOver(const TRecordBytes &r, std::size_t maskAt, std::size_t usageAt, const QImage &source,
                QPoint sourceAt) {
    // Mono asks DibImage for a monochrome mask. Only an Indexed8 result is used, because the copy
    // below reads one byte per pixel.
    TDibOptions options;
    options.Mono = true;
    const QImage mask = BlitImage(r, usageAt, options);
    if (mask.isNull() || source.isNull() || mask.format() != QImage::Format_Indexed8)
        return QImage();
    // Both origins are any 32-bit values: their distance is taken in 64 bits.
    const int64_t shiftX = int64_t(r.Get<int32_t>(maskAt)) - sourceAt.x(),
                  shiftY = int64_t(r.Get<int32_t>(maskAt + 4)) - sourceAt.y();
    // The result has the source's size and a black-and-white table, and it starts all 0, so pixels
    // the mask does not reach stay 0. For example, with a mask origin of (5, 0) and a source
    // origin of (2, 0), shiftX is 3, so source column 0 takes mask column 3.
    QImage over(source.size(), QImage::Format_Indexed8);
    over.setColorTable({0xFF000000u, 0xFFFFFFFFu});
    over.fill(0);
    for (int y = 0; y < over.height(); ++y) {
        const int64_t my = y + shiftY;
        if (my < 0 || my >= mask.height())
            continue;
        const uint8_t *in = mask.constScanLine(int(my));
        uint8_t *out = over.scanLine(y);
        for (int x = 0; x < over.width(); ++x) {
            const int64_t mx = x + shiftX;
            out[x] = mx >= 0 && mx < mask.width() ? in[mx] : 0;
        }
    }
    return over;
}

// Rows of a bottom-up picture count from its bottom in a source rectangle of its records.
QRectF SourceRect(QPointF at, QPointF size, const QImage &image, bool bottomUp) {
    // For a bottom-up image the y counts from the bottom edge and is flipped: top = height - y -
    // cy. For example, height 100, y 10 and cy 20 give a top of 70. A null image keeps its y.
    const double top = bottomUp && !image.isNull() ? image.height() - at.y() - size.y() : at.y();
    return QRectF(at.x(), top, size.x(), size.y());
}

// A pattern brush; a monochrome one, or one whose two-colour pattern holds palette indices or no colour
// table at all, paints in the text and background colours.
void PatternBrush(const TRecordBytes &r, TGdiPlayer &player, bool mono) {
    TGdiObject object;
    object.Kind = TGdiObject::Brush;
    object.BrushValue.Style = 3;
    TDibOptions options;
    options.Mono = mono;
    options.Usage = r.Get<uint32_t>(12);
    // Usage is at 12, and the bitmap offset and size and the pixels offset and size are at 16 to
    // 28; the object index is at 8.
    object.BrushValue.Pattern = DibImage(r, r.Get<uint32_t>(16), r.Get<uint32_t>(20), r.Get<uint32_t>(24),
                                         r.Get<uint32_t>(28), options);
    // Mono follows the decoded format, not the record type, so any pattern that DibImage returns
    // as Indexed8 paints in the text and background colours.
    object.BrushValue.Mono = object.BrushValue.Pattern.format() == QImage::Format_Indexed8;
    if (object.BrushValue.Pattern.isNull())
        object.BrushValue.Color = Qt::black; // a compressed pattern fills plain
    player.CreateObject(r.Get<uint32_t>(8), object);
}

void SmallText(const TRecordBytes &r, TGdiPlayer &player) {
    // The rectangle is at 36 and the string follows it at 52, or sits at 36 when there is no
    // rectangle; offsets 24 to 35 are not read, and no advances are passed.
    const QPointF ref = PointAt(r, 8);
    const uint32_t n = r.Get<uint32_t>(16), options = r.Get<uint32_t>(20);
    // When U_ETO_SMALL_CHARS is set the string has one byte per character; otherwise it is UTF-16.
    const bool hasRect = (options & U_ETO_NO_RECT) == 0, narrow = (options & U_ETO_SMALL_CHARS) != 0;
    QRectF rect;
    if (hasRect)
        rect = RectAt(r, 36);
    const std::size_t at = hasRect ? 52 : 36;
    player.TextOut(ref, StringAt(r, player, at, n, !narrow).Text, options, hasRect ? &rect : nullptr, {});
}

void GradientFill(const TRecordBytes &r, TGdiPlayer &player) {
    // Each vertex takes 16 bytes from 36: a point, then 16-bit red, green and blue values, of
    // which only the high byte is kept (for example, 0xFF00 becomes 255). A triangle names three
    // vertex indices in 12 bytes and a rectangle names two in 8. A mode beyond the triangle mode
    // returns before its objects are checked.
    const uint32_t nVert = r.Get<uint32_t>(24), nObj = r.Get<uint32_t>(28), mode = r.Get<uint32_t>(32);
    r.Need(36, nVert, 16);
    const std::size_t objAt = 36 + std::size_t(nVert) * 16;
    const std::size_t objSize = mode == U_GRADIENT_FILL_TRIANGLE ? 12 : 8;
    if (mode > U_GRADIENT_FILL_TRIANGLE)
        return;
    r.Need(objAt, nObj, objSize);
    // The indices come from the file, so the lambda refuses any index at or past nVert before it
    // reads the vertex at 36 + k * 16.
    const auto vertex = [&](uint32_t k) {
        if (k >= nVert)
            r.Fail("a gradient names vertex " + std::to_string(k) + " of " + std::to_string(nVert));
        const std::size_t at = 36 + std::size_t(k) * 16;
        return TGdiPlayer::TVertex{PointAt(r, at),
                                   QColor(r.Get<uint16_t>(at + 8) >> 8, r.Get<uint16_t>(at + 10) >> 8,
                                          r.Get<uint16_t>(at + 12) >> 8)};
    };
    for (uint32_t i = 0; i < nObj; ++i) {
        const std::size_t at = objAt + std::size_t(i) * objSize;
        if (mode == U_GRADIENT_FILL_TRIANGLE)
            player.GradientTriangle(vertex(r.Get<uint32_t>(at)), vertex(r.Get<uint32_t>(at + 4)),
                                    vertex(r.Get<uint32_t>(at + 8)));
        else
            player.GradientRect(vertex(r.Get<uint32_t>(at)), vertex(r.Get<uint32_t>(at + 4)),
                                mode == U_GRADIENT_FILL_RECT_V);
    }
}

// Offsets count from the record's start, and each read goes through r. object stays default-built
// unless a create case fills it in.
void PlayRecord(const TRecordBytes &r, uint32_t type, TGdiPlayer &player) {
    TGdiObject object;
    switch (type) {
    // Each poly record carries its bounds at 8 to 23, then the count at 24 and the points at 28.
    case U_EMR_POLYBEZIER:
        player.PolyBezier(Points<int32_t>(r, 24, 28));
        break;
    case U_EMR_POLYGON:
        player.Polygon(Points<int32_t>(r, 24, 28));
        break;
    case U_EMR_POLYLINE:
        player.Polyline(Points<int32_t>(r, 24, 28));
        break;
    case U_EMR_POLYBEZIERTO:
        player.PolyBezierTo(Points<int32_t>(r, 24, 28));
        break;
    case U_EMR_POLYLINETO:
        player.PolylineTo(Points<int32_t>(r, 24, 28));
        break;
    case U_EMR_POLYPOLYLINE:
        player.PolyPolyline(PolyPoints<int32_t>(r));
        break;
    case U_EMR_POLYPOLYGON:
        player.PolyPolygon(PolyPoints<int32_t>(r));
        break;
    case U_EMR_POLYBEZIER16:
        player.PolyBezier(Points<int16_t>(r, 24, 28));
        break;
    case U_EMR_POLYGON16:
        player.Polygon(Points<int16_t>(r, 24, 28));
        break;
    case U_EMR_POLYLINE16:
        player.Polyline(Points<int16_t>(r, 24, 28));
        break;
    case U_EMR_POLYBEZIERTO16:
        player.PolyBezierTo(Points<int16_t>(r, 24, 28));
        break;
    case U_EMR_POLYLINETO16:
        player.PolylineTo(Points<int16_t>(r, 24, 28));
        break;
    case U_EMR_POLYPOLYLINE16:
        player.PolyPolyline(PolyPoints<int16_t>(r));
        break;
    case U_EMR_POLYPOLYGON16:
        player.PolyPolygon(PolyPoints<int16_t>(r));
        break;
    case U_EMR_SETWINDOWEXTEX:
        player.SetWindowExt(r.Get<int32_t>(8), r.Get<int32_t>(12));
        break;
    case U_EMR_SETWINDOWORGEX:
        player.SetWindowOrg(r.Get<int32_t>(8), r.Get<int32_t>(12));
        break;
    case U_EMR_SETVIEWPORTEXTEX:
        player.SetViewportExt(r.Get<int32_t>(8), r.Get<int32_t>(12));
        break;
    case U_EMR_SETVIEWPORTORGEX:
        player.SetViewportOrg(r.Get<int32_t>(8), r.Get<int32_t>(12));
        break;
    case U_EMR_SETMAPMODE:
        player.SetMapMode(r.Get<uint32_t>(8));
        break;
    case U_EMR_SETBKMODE:
        player.SetBkMode(r.Get<uint32_t>(8));
        break;
    case U_EMR_SETPOLYFILLMODE:
        player.SetPolyFillMode(r.Get<uint32_t>(8));
        break;
    case U_EMR_SETTEXTALIGN:
        player.SetTextAlign(r.Get<uint32_t>(8));
        break;
    case U_EMR_SETTEXTCOLOR:
        player.SetTextColor(r.Get<uint32_t>(8));
        break;
    case U_EMR_SETBKCOLOR:
        player.SetBkColor(r.Get<uint32_t>(8));
        break;
    case U_EMR_SETARCDIRECTION:
        player.SetArcDirection(r.Get<uint32_t>(8));
        break;
    case U_EMR_MOVETOEX:
        player.MoveTo(PointAt(r, 8));
        break;
    case U_EMR_LINETO:
        player.LineTo(PointAt(r, 8));
        break;
    case U_EMR_EXCLUDECLIPRECT:
        player.ExcludeClipRect(RectAt(r, 8));
        break;
    case U_EMR_INTERSECTCLIPRECT:
        player.IntersectClipRect(RectAt(r, 8));
        break;
    case U_EMR_SAVEDC:
        player.SaveDC();
        break;
    case U_EMR_RESTOREDC:
        player.RestoreDC(r.Get<int32_t>(8));
        break;
    case U_EMR_SETWORLDTRANSFORM:
        player.SetWorldTransform(XformAt(r, 8));
        break;
    case U_EMR_MODIFYWORLDTRANSFORM:
        // The mode follows the 24-byte transform at 32.
        player.ModifyWorldTransform(XformAt(r, 8), r.Get<uint32_t>(32));
        break;
    case U_EMR_SELECTOBJECT:
        player.SelectObject(r.Get<uint32_t>(8));
        break;
    case U_EMR_DELETEOBJECT:
        player.DeleteObject(r.Get<uint32_t>(8));
        break;
    case U_EMR_CREATEPEN:
        object.Kind = TGdiObject::Pen;
        // The style is at 12, then the width as an int32 pair of which only x (16) is used; the
        // colour is at 24.
        object.PenValue = {r.Get<uint32_t>(12), static_cast<double>(r.Get<int32_t>(16)),
                           ColorFromRef(r.Get<uint32_t>(24))};
        player.CreateObject(r.Get<uint32_t>(8), object);
        break;
    case U_EMR_EXTCREATEPEN: {
        object.Kind = TGdiObject::Pen;
        // The pen style is at 28, the width at 32, the brush style at 36 and the colour at 40.
        // With a null brush, only the low four style bits are replaced by U_PS_NULL, so the bits
        // above them are kept.
        uint32_t style = r.Get<uint32_t>(28);
        if (r.Get<uint32_t>(36) == U_BS_NULL)
            style = (style & ~0xFu) | U_PS_NULL;
        object.PenValue = {style, static_cast<double>(r.Get<uint32_t>(32)),
                           ColorFromRef(r.Get<uint32_t>(40))};
        player.CreateObject(r.Get<uint32_t>(8), object);
        break;
    }
    case U_EMR_CREATEBRUSHINDIRECT:
        object.Kind = TGdiObject::Brush;
        // The style is at 12, the colour at 16 and the hatch at 20; this brush has no pattern and
        // is not mono.
        object.BrushValue = {r.Get<uint32_t>(12), ColorFromRef(r.Get<uint32_t>(16)), r.Get<uint32_t>(20),
                             QImage(), false};
        player.CreateObject(r.Get<uint32_t>(8), object);
        break;
    case U_EMR_EXTCREATEFONTINDIRECTW:
        object.Kind = TGdiObject::Font;
        object.FontValue = FontAt(r);
        player.CreateObject(r.Get<uint32_t>(8), object);
        break;
    case U_EMR_ELLIPSE:
        player.Ellipse(RectAt(r, 8));
        break;
    case U_EMR_RECTANGLE:
        player.Rectangle(RectAt(r, 8));
        break;
    case U_EMR_ROUNDRECT:
        player.RoundRect(RectAt(r, 8), r.Get<int32_t>(24), r.Get<int32_t>(28));
        break;
    case U_EMR_ARC:
        player.ArcShape(TGdiPlayer::TArcKind::Arc, RectAt(r, 8), PointAt(r, 24), PointAt(r, 32));
        break;
    case U_EMR_CHORD:
        player.ArcShape(TGdiPlayer::TArcKind::Chord, RectAt(r, 8), PointAt(r, 24), PointAt(r, 32));
        break;
    case U_EMR_PIE:
        player.ArcShape(TGdiPlayer::TArcKind::Pie, RectAt(r, 8), PointAt(r, 24), PointAt(r, 32));
        break;
    case U_EMR_BEGINPATH:
        player.BeginPath();
        break;
    case U_EMR_ENDPATH:
        player.EndPath();
        break;
    case U_EMR_CLOSEFIGURE:
        player.CloseFigure();
        break;
    case U_EMR_FILLPATH:
        player.FillPath();
        break;
    case U_EMR_STROKEANDFILLPATH:
        player.StrokeAndFillPath();
        break;
    case U_EMR_STROKEPATH:
        player.StrokePath();
        break;
    case U_EMR_SELECTCLIPPATH:
        player.SelectClipPath(r.Get<uint32_t>(8));
        break;
    case U_EMR_ABORTPATH:
        player.AbortPath();
        break;
    case U_EMR_EXTSELECTCLIPRGN:
        // Each region case passes where its data size lies and where its data starts.
        // ExtSelectClipRgn uses 8 and 16, with the mode at 12. FillRgn uses 24 and 32, with the
        // brush at 28. FrameRgn uses 24 and 40, with the brush and frame size between. PaintRgn
        // and InvertRgn use 24 and 28.
        player.SelectClipRegion(RegionRects(r, 8, 16), r.Get<uint32_t>(12));
        break;
    case U_EMR_FILLRGN:
        player.FillRegion(RegionRects(r, 24, 32), r.Get<uint32_t>(28));
        break;
    case U_EMR_FRAMERGN:
        player.FrameRegion(RegionRects(r, 24, 40), r.Get<uint32_t>(28),
                           QSizeF(r.Get<int32_t>(32), r.Get<int32_t>(36)));
        break;
    case U_EMR_PAINTRGN:
        player.PaintRegion(RegionRects(r, 24, 28));
        break;
    case U_EMR_INVERTRGN:
        player.InvertRegion(RegionRects(r, 24, 28));
        break;
    case U_EMR_OFFSETCLIPRGN:
        player.OffsetClip(PointAt(r, 8));
        break;
    case U_EMR_CREATEPALETTE:
    case U_EMR_CREATECOLORSPACE:
    case U_EMR_CREATECOLORSPACEW:
        player.CreateObject(r.Get<uint32_t>(8), object); // not drawn, but its slot is taken
        break;
    case U_EMR_CREATEDIBPATTERNBRUSHPT:
        PatternBrush(r, player, false);
        break;
    case U_EMR_CREATEMONOBRUSH:
        PatternBrush(r, player, true);
        break;
    case U_EMR_SETROP2:
        player.SetRop2(r.Get<uint32_t>(8));
        break;
    case U_EMR_SETMITERLIMIT:
        player.SetMiterLimit(r.Get<uint32_t>(8));
        break;
    case U_EMR_SETBRUSHORGEX:
        player.SetBrushOrg(PointAt(r, 8));
        break;
    case U_EMR_SETPIXELV:
        player.SetPixel(PointAt(r, 8), r.Get<uint32_t>(16));
        break;
    case U_EMR_ARCTO:
        player.ArcTo(RectAt(r, 8), PointAt(r, 24), PointAt(r, 32));
        break;
    case U_EMR_SMALLTEXTOUT:
        SmallText(r, player);
        break;
    case U_EMR_GRADIENTFILL:
        GradientFill(r, player);
        break;
    case U_EMR_STRETCHDIBITS: {
        // The bitmap offsets and sizes are at 48 to 60, the usage at 64, the raster operation at
        // 68 and the destination size at 72. DibImage may change bottomUp. With cbBmi 0 a null
        // image still goes to DrawBitmap together with its raster operation.
        const QPointF dest = PointAt(r, 24), src = PointAt(r, 32), cSrc = PointAt(r, 40),
                      cDest = PointAt(r, 72);
        bool bottomUp = true;
        const uint32_t cbBmi = r.Get<uint32_t>(52);
        TDibOptions options;
        options.Usage = r.Get<uint32_t>(64);
        const QImage image = cbBmi == 0 ? QImage()
                                        : DibImage(r, r.Get<uint32_t>(48), cbBmi, r.Get<uint32_t>(56),
                                                   r.Get<uint32_t>(60), options, &bottomUp);
        player.DrawBitmap(QRectF(dest.x(), dest.y(), cDest.x(), cDest.y()), image,
                          SourceRect(src, cSrc, image, bottomUp), r.Get<uint32_t>(68));
        break;
    }
    case U_EMR_SETDIBITSTODEVICE: {
        // Scan lines from startScan (counted from the bottom) of which the record holds scans; the source
        // rectangle counts rows from the bottom of the whole bitmap, and lands unstretched.
        const QPointF dest = PointAt(r, 24), src = PointAt(r, 32), cSrc = PointAt(r, 40);
        const uint32_t startScan = r.Get<uint32_t>(68);
        bool bottomUp = true;
        TDibOptions options;
        options.Usage = r.Get<uint32_t>(64);
        const uint32_t cbBmi = r.Get<uint32_t>(52);
        const QImage image = cbBmi == 0 ? QImage()
                                        : DibImage(r, r.Get<uint32_t>(48), cbBmi, r.Get<uint32_t>(56),
                                                   r.Get<uint32_t>(60), options, &bottomUp);
        if (image.isNull())
            break;
        // The image holds only the band of rows starting at startScan, so the source y moves into
        // that band. For example, with startScan 100 and ySrc 120 it becomes row 20 of the band,
        // and SourceRect then flips it if the band is bottom-up. A fixed raster operation is
        // passed.
        const QPointF inBand(src.x(), src.y() - startScan);
        player.DrawBitmap(QRectF(dest.x(), dest.y(), cSrc.x(), cSrc.y()), image,
                          SourceRect(inBand, cSrc, image, bottomUp), 0x00CC0020);
        break;
    }
    case U_EMR_BITBLT:
    case U_EMR_STRETCHBLT: {
        const QPointF dest = PointAt(r, 24), cDest = PointAt(r, 32), src = PointAt(r, 44);
        // BitBlt copies at the same size, so its source size is cDest; StretchBlt carries its own
        // source size at 100. Offsets 52 to 79 are not read, and the bitmap fields start at the
        // usage at 80.
        const QPointF cSrc = type == U_EMR_STRETCHBLT ? PointAt(r, 100) : cDest;
        player.DrawBitmap(QRectF(dest.x(), dest.y(), cDest.x(), cDest.y()), BlitImage(r, 80),
                          QRectF(src.x(), src.y(), cSrc.x(), cSrc.y()), r.Get<uint32_t>(40));
        break;
    }
    case U_EMR_MASKBLT: {
        // Where the mask holds 1 the raster operation's low bytes apply, where 0 its high byte.
        const QPointF dest = PointAt(r, 24), cDest = PointAt(r, 32), src = PointAt(r, 44);
        // For example, a rop of 0x12345678 gives a Rop of 0x345678 and a BackRop of 0x12. The
        // mask's origin is at 100 and its usage and bitmap fields start at 108. The source takes
        // cDest as its size, because the record holds only one size.
        const uint32_t rop = r.Get<uint32_t>(40);
        TGdiBlit blit;
        blit.Image = BlitImage(r, 80);
        blit.Source = QRectF(src.x(), src.y(), cDest.x(), cDest.y());
        blit.Rop = rop & 0x00FFFFFF;
        blit.BackRop = rop >> 24;
        blit.Mask = MaskOver(r, 100, 108, blit.Image, src.toPoint());
        player.Blit(TGdiPlayer::Stretch(blit.Source, QRectF(dest.x(), dest.y(), cDest.x(), cDest.y())), blit);
        break;
    }
    case U_EMR_PLGBLT: {
        // The source rectangle onto the parallelogram of its upper-left, upper-right and lower-left corners;
        // where a mask holds 0 nothing is drawn.
        const QPointF p0 = PointAt(r, 24), p1 = PointAt(r, 32), p2 = PointAt(r, 40);
        const QPointF src = PointAt(r, 48), cSrc = PointAt(r, 56);
        // A zero source width or height would divide by zero below, so such a record draws
        // nothing.
        if (cSrc.x() == 0 || cSrc.y() == 0)
            break;
        TGdiBlit blit;
        blit.Image = BlitImage(r, 92);
        if (blit.Image.isNull())
            break;
        blit.Source = QRectF(src.x(), src.y(), cSrc.x(), cSrc.y());
        blit.Mask = MaskOver(r, 112, 120, blit.Image, src.toPoint());
        // u and v are the destination steps for one source pixel along x and along y, so place
        // maps a source point (x, y) to p0 + (x - src.x)u + (y - src.y)v. For example, with src
        // (0, 0), cSrc (10, 5), p0 (100, 100), p1 (120, 100) and p2 (100, 110), u is (2, 0), v is
        // (0, 2), and source (10, 5) lands at (120, 110).
        const QPointF u = (p1 - p0) / cSrc.x(), v = (p2 - p0) / cSrc.y();
        const QTransform place(u.x(), u.y(), v.x(), v.y(), p0.x() - src.x() * u.x() - src.y() * v.x(),
                               p0.y() - src.x() * u.y() - src.y() * v.y());
        player.Blit(place, blit);
        break;
    }
    case U_EMR_ALPHABLEND:
    case U_EMR_TRANSPARENTBLT: {
        const QPointF dest = PointAt(r, 24), cDest = PointAt(r, 32), src = PointAt(r, 44),
                      cSrc = PointAt(r, 100);
        const uint32_t how = r.Get<uint32_t>(40);
        TGdiBlit blit;
        blit.Source = QRectF(src.x(), src.y(), cSrc.x(), cSrc.y());
        if (type == U_EMR_ALPHABLEND) {
            // Blend function: operation, flags, constant alpha, and whether the picture has its own alpha.
            TDibOptions options;
            // Bits 24 to 31 of the value ask DibImage to keep the per-pixel alpha, and bits 16 to
            // 23 hold the constant alpha. For example, how 0x01800000 gives Alpha true and a
            // constant of 128.
            options.Alpha = ((how >> 24) & 0xFF) != 0;
            blit.Image = BlitImage(r, 80, options);
            blit.Alpha = int((how >> 16) & 0xFF);
        } else {
            // Pixels of the transparent colour let what lies below show.
            blit.Image = BlitImage(r, 80);
            if (!blit.Image.isNull()) {
                // Every pixel whose RGB matches the key becomes 0, fully transparent, and alpha is
                // ignored in the comparison. For example, with a red key a pixel 0xFFFF0000
                // becomes 0.
                QImage keyed = blit.Image.convertToFormat(QImage::Format_ARGB32);
                const QRgb key = ColorFromRef(how).rgb() & 0xFFFFFF;
                for (int y = 0; y < keyed.height(); ++y) {
                    auto *row = reinterpret_cast<QRgb *>(keyed.scanLine(y));
                    for (int x = 0; x < keyed.width(); ++x)
                        if ((row[x] & 0xFFFFFF) == key)
                            row[x] = 0;
                }
                blit.Image = keyed;
            }
        }
        if (blit.Image.isNull())
            break; // both draw a picture, never the brush
        player.Blit(TGdiPlayer::Stretch(blit.Source, QRectF(dest.x(), dest.y(), cDest.x(), cDest.y())), blit);
        break;
    }
    case U_EMR_EXTTEXTOUTW:
        TextAt(r, 36, player, true);
        break;
    case U_EMR_EXTTEXTOUTA:
        TextAt(r, 36, player, false);
        break;
    case U_EMR_POLYTEXTOUTW:
    case U_EMR_POLYTEXTOUTA: {
        // Each text record's length is what TextAt returns (24 or 40), so the next one starts
        // there. Need bounds only the smallest total, and every other read goes through r. Offsets
        // inside each string still count from the record's start.
        const uint32_t strings = r.Get<uint32_t>(36);
        r.Need(40, strings, 24); // each takes at least 24 bytes
        std::size_t at = 40;
        for (uint32_t i = 0; i < strings; ++i)
            at += TextAt(r, at, player, type == U_EMR_POLYTEXTOUTW);
        break;
    }
    case U_EMR_POLYDRAW:
    case U_EMR_POLYDRAW16: {
        const bool small = type == U_EMR_POLYDRAW16;
        std::vector<QPointF> points = small ? Points<int16_t>(r, 24, 28) : Points<int32_t>(r, 24, 28);
        // The type bytes follow the points, one per point, after 4 bytes per point for 16-bit
        // records or 8 for 32-bit ones. For example, 3 points in a PolyDraw16 put the types at 28
        // + 12 = 40, taking 3 bytes.
        const std::size_t typesAt = 28 + points.size() * (small ? 4 : 8);
        r.Need(typesAt, points.size(), 1);
        player.PolyDraw(points, std::vector<uint8_t>(r.Data() + typesAt, r.Data() + typesAt + points.size()));
        break;
    }
    case U_EMR_ANGLEARC:
        // The centre is at 8, a radius as uint32 at 16, and two floats at 20 and 24.
        player.AngleArc(PointAt(r, 8), r.Get<uint32_t>(16), r.Get<float>(20), r.Get<float>(24));
        break;
    case U_EMR_FLATTENPATH:
        player.FlattenPath();
        break;
    case U_EMR_SCALEWINDOWEXTEX:
        // Passes the four int32 values at 8 to 20 in record order.
        player.ScaleWindowExt(r.Get<int32_t>(8), r.Get<int32_t>(12), r.Get<int32_t>(16), r.Get<int32_t>(20));
        break;
    case U_EMR_SCALEVIEWPORTEXTEX:
        player.ScaleViewportExt(r.Get<int32_t>(8), r.Get<int32_t>(12), r.Get<int32_t>(16),
                                r.Get<int32_t>(20));
        break;
    case U_EMR_EXTFLOODFILL:
        player.Notice("flood fills are not drawn");
        break;
    case U_EMR_DRAWESCAPE:
    case U_EMR_EXTESCAPE:
    case U_EMR_NAMEDESCAPE:
        player.Notice("escape data is not drawn");
        break;
    default:
        break;
    }
}

// The record types painted (others are skipped unread).
bool Painted(uint32_t type) {
    // This list must hold every type that PlayRecord draws, because a type missing here is skipped
    // before PlayRecord is reached. A type listed here that PlayRecord lacks reaches its default
    // case only after the record is checked.
    switch (type) {
    case U_EMR_POLYBEZIER:
    case U_EMR_POLYGON:
    case U_EMR_POLYLINE:
    case U_EMR_POLYBEZIERTO:
    case U_EMR_POLYLINETO:
    case U_EMR_POLYPOLYLINE:
    case U_EMR_POLYPOLYGON:
    case U_EMR_POLYBEZIER16:
    case U_EMR_POLYGON16:
    case U_EMR_POLYLINE16:
    case U_EMR_POLYBEZIERTO16:
    case U_EMR_POLYLINETO16:
    case U_EMR_POLYPOLYLINE16:
    case U_EMR_POLYPOLYGON16:
    case U_EMR_SETWINDOWEXTEX:
    case U_EMR_SETWINDOWORGEX:
    case U_EMR_SETVIEWPORTEXTEX:
    case U_EMR_SETVIEWPORTORGEX:
    case U_EMR_SETMAPMODE:
    case U_EMR_SETBKMODE:
    case U_EMR_SETPOLYFILLMODE:
    case U_EMR_SETTEXTALIGN:
    case U_EMR_SETTEXTCOLOR:
    case U_EMR_SETBKCOLOR:
    case U_EMR_SETARCDIRECTION:
    case U_EMR_MOVETOEX:
    case U_EMR_LINETO:
    case U_EMR_EXCLUDECLIPRECT:
    case U_EMR_INTERSECTCLIPRECT:
    case U_EMR_SAVEDC:
    case U_EMR_RESTOREDC:
    case U_EMR_SETWORLDTRANSFORM:
    case U_EMR_MODIFYWORLDTRANSFORM:
    case U_EMR_SELECTOBJECT:
    case U_EMR_DELETEOBJECT:
    case U_EMR_CREATEPEN:
    case U_EMR_EXTCREATEPEN:
    case U_EMR_CREATEBRUSHINDIRECT:
    case U_EMR_EXTCREATEFONTINDIRECTW:
    case U_EMR_ELLIPSE:
    case U_EMR_RECTANGLE:
    case U_EMR_ROUNDRECT:
    case U_EMR_ARC:
    case U_EMR_CHORD:
    case U_EMR_PIE:
    case U_EMR_BEGINPATH:
    case U_EMR_ENDPATH:
    case U_EMR_CLOSEFIGURE:
    case U_EMR_FILLPATH:
    case U_EMR_STROKEANDFILLPATH:
    case U_EMR_STROKEPATH:
    case U_EMR_SELECTCLIPPATH:
    case U_EMR_ABORTPATH:
    case U_EMR_EXTSELECTCLIPRGN:
    case U_EMR_EXTTEXTOUTW:
    case U_EMR_EXTTEXTOUTA:
    case U_EMR_FILLRGN:
    case U_EMR_FRAMERGN:
    case U_EMR_PAINTRGN:
    case U_EMR_INVERTRGN:
    case U_EMR_OFFSETCLIPRGN:
    case U_EMR_CREATEPALETTE:
    case U_EMR_CREATECOLORSPACE:
    case U_EMR_CREATECOLORSPACEW:
    case U_EMR_CREATEDIBPATTERNBRUSHPT:
    case U_EMR_CREATEMONOBRUSH:
    case U_EMR_SETROP2:
    case U_EMR_SETMITERLIMIT:
    case U_EMR_SETBRUSHORGEX:
    case U_EMR_SETPIXELV:
    case U_EMR_ARCTO:
    case U_EMR_SMALLTEXTOUT:
    case U_EMR_GRADIENTFILL:
    case U_EMR_STRETCHDIBITS:
    case U_EMR_BITBLT:
    case U_EMR_STRETCHBLT:
    case U_EMR_SETDIBITSTODEVICE:
    case U_EMR_MASKBLT:
    case U_EMR_PLGBLT:
    case U_EMR_ALPHABLEND:
    case U_EMR_TRANSPARENTBLT:
    case U_EMR_POLYTEXTOUTW:
    case U_EMR_POLYTEXTOUTA:
    case U_EMR_POLYDRAW:
    case U_EMR_POLYDRAW16:
    case U_EMR_ANGLEARC:
    case U_EMR_FLATTENPATH:
    case U_EMR_SCALEWINDOWEXTEX:
    case U_EMR_SCALEVIEWPORTEXTEX:
    case U_EMR_EXTFLOODFILL:
    case U_EMR_DRAWESCAPE:
    case U_EMR_EXTESCAPE:
    case U_EMR_NAMEDESCAPE:
        return true;
    default:
        return false;
    }
}

// Records read through our own checks alone: the library's checks refuse some well-formed ones (text
// without advances, pattern brushes whose table holds palette indices or nothing, bitmaps whose colour
// table is shorter than their header says), and their every read is bounded by TRecordBytes.
bool CheckedHere(uint32_t type) {
    // Each type here skips LibraryCheck, so every field its case reads must go through
    // TRecordBytes; adding a type here removes the library's check for it.
    switch (type) {
    case U_EMR_SMALLTEXTOUT:
    case U_EMR_EXTTEXTOUTA:
    case U_EMR_EXTTEXTOUTW:
    case U_EMR_POLYTEXTOUTA:
    case U_EMR_POLYTEXTOUTW:
    case U_EMR_CREATEMONOBRUSH:
    case U_EMR_CREATEDIBPATTERNBRUSHPT:
    case U_EMR_STRETCHDIBITS:
    case U_EMR_SETDIBITSTODEVICE:
    case U_EMR_BITBLT:
    case U_EMR_STRETCHBLT:
    case U_EMR_MASKBLT:
    case U_EMR_PLGBLT:
    case U_EMR_ALPHABLEND:
    case U_EMR_TRANSPARENTBLT:
    case U_EMR_EXTFLOODFILL:
    case U_EMR_DRAWESCAPE:
    case U_EMR_EXTESCAPE:
    case U_EMR_NAMEDESCAPE:
        return true;
    default:
        return false;
    }
}

// libUEMF's check of a record, on a copy padded past its end (some of its checks read a few bytes
// further than the record before they compare).
bool LibraryCheck(const uint8_t *record, std::size_t size, std::vector<uint64_t> &scratch) {
    // The buffer holds size / 8 + 16 words, so at least 121 zero bytes follow the copied record.
    // Being made of uint64_t words, the copy is 8-byte aligned. The vector is reused across
    // records, so its capacity only grows.
    scratch.assign(size / 8 + 16, 0);
    std::memcpy(scratch.data(), record, size);
    return U_emf_record_safe(reinterpret_cast<const char *>(scratch.data())) != 0;
}

} // namespace

TEmfHeader ReadEmfHeader(const uint8_t *data, std::size_t size, const std::string &where,
                         const std::string &name) {
    // Each failure goes to RaisePlatformError with name prepended to the reason.
    const auto fail = [&](const std::string &reason) { RaisePlatformError(where, name + ": " + reason); };
    // The cheapest checks come first: the size, the record type at 0 and the signature at 40,
    // before the header size at 4 and the total byte count at 48 are used.
    if (size < HeaderSize || U32(data) != U_EMR_HEADER || U32(data + 40) != EmfSignature)
        fail("not an enhanced metafile");
    const uint32_t headerSize = U32(data + 4), bytes = U32(data + 48);
    // The header must be at least 88 bytes, a multiple of 4 and inside the declared total;
    // otherwise the record walk would not start on a record boundary.
    if (headerSize < HeaderSize || headerSize % 4 != 0 || headerSize > bytes)
        fail("the header is malformed");
    if (bytes > size)
        fail("the file holds " + std::to_string(size) + " of its " + std::to_string(bytes) + " bytes");
    std::vector<uint64_t> scratch;
    if (!LibraryCheck(data, headerSize, scratch))
        fail("the header is malformed");
    // Bounds and Frame are four 32-bit values each, at 8 and 24. Device and Millimeters are two
    // each, at 72 and 80. PlayEmf reads Frame in hundredths of a millimetre.
    TEmfHeader h{};
    for (int i = 0; i < 4; ++i) {
        std::memcpy(&h.Bounds[i], data + 8 + 4 * i, 4);
        std::memcpy(&h.Frame[i], data + 24 + 4 * i, 4);
    }
    std::memcpy(h.Device, data + 72, 8);
    std::memcpy(h.Millimeters, data + 80, 8);
    h.Bytes = bytes;
    // Every record lies inside the declared size; the chain ends at the end-of-file record.
    std::size_t at = headerSize;
    bool emfPlusSeen = false;
    // at moves forward by n of at least 8 and at most bytes - at, so the loop ends and every
    // record stays inside bytes. The test subtracts, so at + n is never formed. For example, with
    // bytes 200, at 180 and n 24, 24 > 20 fails.
    while (at < bytes) {
        if (bytes - at < 8)
            fail("a record header is cut at offset " + std::to_string(at));
        const uint32_t type = U32(data + at), n = U32(data + at + 4);
        if (n < 8 || n % 4 != 0 || n > bytes - at)
            fail("the record at offset " + std::to_string(at) + " has a bad size " + std::to_string(n));
        // The first EMF+ record (its header) tells whether GDI records draw the picture too.
        if (type == U_EMR_COMMENT && !emfPlusSeen && n >= 20 &&
            U32(data + at + 12) == U_EMR_COMMENT_EMFPLUSRECORD) {
            emfPlusSeen = true;
            uint16_t plusType, plusFlags;
            std::memcpy(&plusType, data + at + 16, 2);
            std::memcpy(&plusFlags, data + at + 18, 2);
            h.EmfPlusOnly = plusType == 0x4001 && (plusFlags & 1) == 0;
        }
        at += n;
        // PlayEmf stops at the same end-of-file record, so it visits only records this walk
        // checked.
        if (type == U_EMR_EOF)
            break;
    }
    return h;
}

void PlayEmf(const uint8_t *data, std::size_t size, QPainter &painter, const QRectF &rect,
             std::vector<std::string> *notices) {
    const TEmfHeader h = ReadEmfHeader(data, size, "TMetafile.Play", "enhanced metafile");
    // Reference device pixels per millimetre, and the picture frame in reference device pixels.
    const double pxX =
        h.Device[0] > 0 && h.Millimeters[0] > 0 ? double(h.Device[0]) / h.Millimeters[0] : 96 / 25.4;
    const double pxY =
        h.Device[1] > 0 && h.Millimeters[1] > 0 ? double(h.Device[1]) / h.Millimeters[1] : 96 / 25.4;
    QRectF frame(QPointF(h.Frame[0] * pxX / 100.0, h.Frame[1] * pxY / 100.0),
                 QPointF(h.Frame[2] * pxX / 100.0, h.Frame[3] * pxY / 100.0));
    // An empty frame falls back to the bounds, with the right and bottom bounds counted as inside
    // (+1). Empty bounds fall back to the target rectangle's size at the origin, which gives a
    // scale of 1.
    if (frame.width() <= 0 || frame.height() <= 0)
        frame = QRectF(QPointF(h.Bounds[0], h.Bounds[1]), QPointF(h.Bounds[2] + 1.0, h.Bounds[3] + 1.0));
    if (frame.width() <= 0 || frame.height() <= 0)
        frame = QRectF(0, 0, rect.width(), rect.height());
    // The transforms apply left to right in Qt's convention: the frame corner moves to 0, the
    // frame scales onto rect, and the result moves to rect's corner. For example, a frame (0,
    // 0)-(200, 100) drawn into a 400 x 300 rect at (10, 10) sends (100, 50) to (210, 160).
    const QTransform toRect =
        QTransform::fromTranslate(-frame.left(), -frame.top()) *
        QTransform::fromScale(rect.width() / frame.width(), rect.height() / frame.height()) *
        QTransform::fromTranslate(rect.left(), rect.top());
    TGdiPlayer player(painter, toRect, pxX);
    if (h.EmfPlusOnly)
        player.Notice("the picture is drawn in EMF+ records only, which are not drawn");
    std::vector<uint64_t> scratch;
    // Records start right after the header, whose size at 4 ReadEmfHeader checked.
    std::size_t at = U32(data + 4);
    // Copies the player's notices into the caller's list, skipping any already there, so several
    // plays into one list add no duplicates.
    const auto tell = [&] {
        if (notices)
            for (const std::string &n : player.Notices())
                if (std::find(notices->begin(), notices->end(), n) == notices->end())
                    notices->push_back(n);
    };
    try {
        while (at < h.Bytes) {
            // type and n need no check here, because ReadEmfHeader walked this same chain up to
            // the end-of-file record or h.Bytes.
            const uint32_t type = U32(data + at), n = U32(data + at + 4);
            if (type == U_EMR_EOF)
                break;
            // Only painted types are checked; the others are stepped over unread, so a malformed
            // record of another type does not stop playback.
            if (Painted(type)) {
                const TRecordBytes r(data + at, n, at, type);
                if (!CheckedHere(type) && !LibraryCheck(data + at, n, scratch))
                    r.Fail("its sizes and counts do not fit");
                PlayRecord(r, type, player);
            }
            at += n;
        }
    } catch (...) {
        // Notices gathered before the failure still reach the caller before the error goes on.
        tell();
        throw;
    }
    tell();
}

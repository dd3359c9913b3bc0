// The sign library and the sign tables (data/signs/): every sign of signs.tsv drawn into an enhanced
// metafile with libUEMF's record writers, its description and its area; the missing-sign picture, the
// translation of old library names and the dictionary of support kinds.
#include "Generators.h"
#include "SignDraw.h"
#include "Tables.h"

#include "engine/Cp1251.h"
#include "engine/NumText.h"

#include <uemf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

namespace datagen {

namespace {

// Logical units a millimetre inside the pictures.
constexpr double LogicalPerMm = 10;

// Converts UTF-8 to UTF-16 with one code unit per character, so only one-, two- and three-byte
// sequences are taken. A four-byte lead or a stray continuation byte throws invalid_argument,
// which GenerateSigns reports against the row's elements cell. Example: "Ж" is D0 96, so cp =
// (0xD0 & 0x1F) << 6 | (0x96 & 0x3F) = 0x10 << 6 | 0x16 = 0x416.
std::u16string Utf16(const std::string &utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        int n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c >> 5) == 6) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c >> 4) == 14) {
            cp = c & 0x0F;
            n = 3;
        } else {
            throw std::invalid_argument("text outside the basic plane");
        }
        // A sequence cut short by the end of the string throws here, before any byte past the end
        // is read.
        if (i + n > utf8.size())
            throw std::invalid_argument("malformed UTF-8");
        for (int k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(char16_t(cp));
        i += n;
    }
    return out;
}

// One picture being written: logical units are tenths of a millimetre of the sign's box.
class TEmfCanvas final : public TSignCanvas {
public:
    // Starts libUEMF tracking of a metafile on the scratch file, plus a handle table, then writes
    // the header and the mapping. The window is the sign's box in logical units and the viewport
    // is its size in device pixels, so the anisotropic mapping stretches tenths of a millimetre
    // onto the pixel box. Example: a sign 20 mm wide has a window 200 units wide, whatever px is.
    TEmfCanvas(const std::filesystem::path &scratch, double widthMm, double heightMm) : scratch_(scratch) {
        if (emf_start(scratch.string().c_str(), 1 << 16, 1 << 16, &et_) || emf_htable_create(64, 64, &eht_))
            throw std::runtime_error("libUEMF cannot start a metafile");
        const int px = int(std::lround(widthMm / 1000 * SignUnitsPerMetre));
        const int py = int(std::lround(heightMm / 1000 * SignUnitsPerMetre));
        // A reference device of 96 pixels per inch, so the frame gives back px x py.
        const U_RECTL bounds = rectl_set(point32_set(0, 0), point32_set(px - 1, py - 1));
        // The frame is in hundredths of a millimetre: px pixels at 96 per inch come to px * 2540 /
        // 96, so 96 pixels give a frame 2540 wide.
        const U_RECTL frame = rectl_set(point32_set(0, 0), point32_set(int32_t(std::lround(px * 2540.0 / 96)),
                                                                     int32_t(std::lround(py * 2540.0 / 96))));
        Add(U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, sizel_set(1920, 1080), sizel_set(508, 286), 0));
        Add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC));
        Add(U_EMRSETWINDOWORGEX_set(point32_set(0, 0)));
        Add(U_EMRSETWINDOWEXTEX_set(sizel_set(L(widthMm), L(heightMm))));
        Add(U_EMRSETVIEWPORTORGEX_set(point32_set(0, 0)));
        Add(U_EMRSETVIEWPORTEXTEX_set(sizel_set(px, py)));
        // These two settings hold for every later record: text cells leave what is behind them
        // visible, and self-crossing polygons fill their overlaps.
        Add(U_EMRSETBKMODE_set(U_TRANSPARENT));
        Add(U_EMRSETPOLYFILLMODE_set(U_WINDING));
    }
    // Frees whatever libUEMF still holds and deletes the scratch file. The error_code form keeps a
    // failed removal from throwing out of the destructor, which also runs while a drawing error
    // unwinds.
    ~TEmfCanvas() override {
        if (et_)
            emf_free(&et_);
        if (eht_)
            emf_htable_free(&eht_);
        std::error_code ec;
        std::filesystem::remove(scratch_, ec);
    }
    TEmfCanvas(const TEmfCanvas &) = delete;
    TEmfCanvas &operator=(const TEmfCanvas &) = delete;

    // Millimetres to logical units, rounded to the nearest: 12.34 mm gives 123, and -0.06 mm gives
    // -1.
    static int32_t L(double mm) { return int32_t(std::lround(mm * LogicalPerMm)); }

    // Filled polygons need at least 3 points. The record also carries the points' bounding box,
    // computed by Box.
    void Polygon(const std::vector<TSignPt> &pts, TSignRgb c) override {
        if (pts.size() < 3)
            throw std::invalid_argument("a polygon needs 3 points");
        Fill(c);
        std::vector<U_POINTL> p;
        for (const TSignPt &q : pts)
            p.push_back(point32_set(L(q.x), L(q.y)));
        Add(U_EMRPOLYGON_set(Box(pts), uint32_t(p.size()), p.data()));
    }
    void Rect(double x0, double y0, double x1, double y1, TSignRgb c) override {
        Fill(c);
        Add(U_EMRRECTANGLE_set(rectl_set(point32_set(L(x0), L(y0)), point32_set(L(x1), L(y1)))));
    }
    void Circle(double cx, double cy, double r, TSignRgb c) override {
        Fill(c);
        Add(U_EMRELLIPSE_set(rectl_set(point32_set(L(cx - r), L(cy - r)), point32_set(L(cx + r), L(cy + r)))));
    }
    // A ring is the same ellipse record as Circle, but drawn with a pen of width w and no brush,
    // so its inside stays clear.
    void Ring(double cx, double cy, double r, double w, TSignRgb c) override {
        Stroke(w, c);
        Add(U_EMRELLIPSE_set(rectl_set(point32_set(L(cx - r), L(cy - r)), point32_set(L(cx + r), L(cy + r)))));
    }
    // An open polyline drawn with a pen of width w. Fewer than 2 points throws invalid_argument,
    // which the generator reports against the row.
    void Bar(const std::vector<TSignPt> &pts, double w, TSignRgb c) override {
        if (pts.size() < 2)
            throw std::invalid_argument("a bar needs 2 points");
        Stroke(w, c);
        std::vector<U_POINTL> p;
        for (const TSignPt &q : pts)
            p.push_back(point32_set(L(q.x), L(q.y)));
        Add(U_EMRPOLYLINE_set(Box(pts), uint32_t(p.size()), p.data()));
    }
    // Underscores in the text stand for spaces. A bold Arial font is created on each call,
    // selected, used for this one text record, then deselected and deleted, so no font handle
    // outlives the call.
    void Text(double cx, double cy, double h, const std::string &utf8, TSignRgb c) override {
        std::u16string text = Utf16(utf8);
        for (char16_t &ch : text)
            if (ch == u'_')
                ch = u' ';
        std::vector<uint16_t> face = {'A', 'r', 'i', 'a', 'l', 0};
        // The negative height asks for a character height of h, not a cell height, following the
        // usual font convention.
        U_LOGFONT lf = logfont_set(-L(h), 0, 0, 0, U_FW_BOLD, 0, 0, 0, U_DEFAULT_CHARSET, U_OUT_DEFAULT_PRECIS,
                                   U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH, face.data());
        uint32_t font = 0;
        Add(extcreatefontindirectw_set(&font, eht_, reinterpret_cast<const char *>(&lf), nullptr));
        Add(selectobject_set(font, eht_));
        Add(U_EMRSETTEXTCOLOR_set(colorref3_set(c.r, c.g, c.b)));
        Add(U_EMRSETTEXTALIGN_set(U_TA_CENTER | U_TA_BASELINE));
        std::vector<uint16_t> chars(text.begin(), text.end());
        // Capitals and digits stand about 0.72 of the font height above the baseline.
        const U_POINTL ref = point32_set(L(cx), L(cy + 0.36 * h));
        std::vector<uint32_t> dx(chars.size(), 0);
        char *t = emrtext_set(ref, uint32_t(chars.size()), 2, chars.data(), U_ETO_NONE,
                              rectl_set(point32_set(0, 0), point32_set(-1, -1)), dx.data());
        char *record = U_EMREXTTEXTOUTW_set(rectl_set(point32_set(0, 0), point32_set(-1, -1)), U_GM_COMPATIBLE, 1,
                                            1, reinterpret_cast<PU_EMRTEXT>(t));
        std::free(t);
        // No advances: the font's own spacing places the characters wherever the picture is played.
        if (record)
            std::memset(record + 72, 0, 4);
        Add(record);
        Add(selectobject_set(U_SYSTEM_FONT, eht_));
        Add(deleteobject_set(&font, eht_));
    }

    // Returns the finished metafile as bytes. The stock pen and brush are selected back, the last
    // created pen or brush is deleted, and the end record is appended. emf_finish then writes the
    // file, which is read back whole. It is called once per canvas, and the destructor removes the
    // file afterwards.
    std::string Finish() {
        Add(selectobject_set(U_BLACK_PEN, eht_));
        Add(selectobject_set(U_WHITE_BRUSH, eht_));
        ReleaseObjects();
        Add(U_EMREOF_set(0, nullptr, et_));
        if (emf_finish(et_, eht_))
            throw std::runtime_error("libUEMF cannot finish the metafile");
        emf_free(&et_);
        std::ifstream in(scratch_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    // Every record passes through here. A null record from a failed setter, or a failed append,
    // throws runtime_error. GenerateSigns does not catch that error, so it stops the whole run
    // instead of marking one row. U_REC_FREE hands the record to libUEMF to free.
    void Add(char *record) {
        if (!record || emf_append(reinterpret_cast<PU_ENHMETARECORD>(record), et_, U_REC_FREE))
            throw std::runtime_error("libUEMF cannot append a record");
    }
    // Bounding box of the points in logical units. Polygon and Bar have already checked that the
    // list is not empty, so reading pts[0] is within range.
    static U_RECTL Box(const std::vector<TSignPt> &pts) {
        double x0 = pts[0].x, y0 = pts[0].y, x1 = x0, y1 = y0;
        for (const TSignPt &p : pts) {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        return rectl_set(point32_set(L(x0), L(y0)), point32_set(L(x1), L(y1)));
    }
    // Selects a solid brush of the colour and no pen.
    void Fill(TSignRgb c) {
        // Releasing first keeps at most one created brush or pen alive, so the handle table does
        // not fill up as shapes are added.
        ReleaseObjects();
        Add(createbrushindirect_set(&brush_, eht_, logbrush_set(U_BS_SOLID, colorref3_set(c.r, c.g, c.b), 0)));
        Add(selectobject_set(brush_, eht_));
        Add(selectobject_set(U_NULL_PEN, eht_));
    }
    // Selects a pen of the width (mm) and colour, flat ends and mitred joins, and no brush.
    void Stroke(double w, TSignRgb c) {
        ReleaseObjects();
        const U_LOGPEN lp = logpen_set(U_PS_SOLID | U_PS_GEOMETRIC | U_PS_ENDCAP_FLAT | U_PS_JOIN_MITER,
                                       point_set(L(w), 0), colorref3_set(c.r, c.g, c.b));
        Add(createpen_set(&pen_, eht_, lp));
        Add(selectobject_set(pen_, eht_));
        Add(selectobject_set(U_NULL_BRUSH, eht_));
    }
    // The stock null objects are selected before anything is deleted, so a created pen or brush is
    // never deleted while it is still selected.
    void ReleaseObjects() {
        if (brush_ || pen_) {
            Add(selectobject_set(U_NULL_PEN, eht_));
            Add(selectobject_set(U_NULL_BRUSH, eht_));
        }
        if (brush_)
            Add(deleteobject_set(&brush_, eht_));
        if (pen_)
            Add(deleteobject_set(&pen_, eht_));
        brush_ = pen_ = 0;
    }

    std::filesystem::path scratch_;
    EMFTRACK *et_ = nullptr;
    EMFHANDLES *eht_ = nullptr;
    // Handle-table indices of the created brush and pen; 0 means none, which ReleaseObjects relies
    // on.
    uint32_t brush_ = 0, pen_ = 0;
};

// Draws one sign description on a fresh canvas and returns the metafile bytes. Every call uses the
// same scratch file in ctx.out, so two drawings must not overlap. The canvas destructor removes
// the file whether drawing succeeds or throws.
std::string DrawSign(const TContext &ctx, const std::string &shape, const TSignShape &s, const std::string &border,
                     const std::string &fill, const std::string &elements) {
    TEmfCanvas w(ctx.out / ".sign-scratch.emf", s.w, s.h);
    DrawSignDescription(w, shape, s, border, fill, elements);
    return w.Finish();
}

// The cell as code page 1251 bytes. It must convert, must not be empty, and must hold no "=",
// because each output line is key=value.
Cp1251String ToCp(const TTable &t, std::size_t row, std::size_t column) {
    Cp1251String s;
    if (!Cp1251String::TryFromUtf8(t.Cell(row, column), s) || s.Empty() || s.Contains(Cp1251String("=")))
        t.Fail(row, column, "expected text in code page 1251 without \"=\"");
    return s;
}

std::string AreaText(double m2) {
    return FormatFixed(m2, 3);
}

} // namespace

// Reads the four sign tables and writes the sign library and its lists. Each sign number becomes a
// file name with its points turned into hyphens: "1.2.3" becomes "1-2-3.emf". The set of those
// names rejects repeated signs and later checks translation targets, so signs.tsv must be
// processed first. Output lines are key=value in code page 1251, each ended by CR LF.
void GenerateSigns(const TContext &ctx) {
    enum { Number, Name, Shape, Size, Border, Fill, Elements };
    const TTable t(ctx.sources / "signs" / "signs.tsv", {"number", "name", "shape", "size", "border", "fill", "elements"});
    std::string descriptions, areas;
    std::set<std::string> files;
    for (std::size_t r = 0; r < t.Rows(); ++r) {
        const std::string &number = t.Cell(r, Number);
        std::string file;
        for (char ch : number) {
            if (!(std::isdigit(static_cast<unsigned char>(ch)) || ch == '.'))
                t.Fail(r, Number, "expected a sign number of digits and points");
            file += ch == '.' ? '-' : ch;
        }
        file += ".emf";
        // Duplicates are found by file name. Since hyphens cannot appear in a number, only two
        // identical numbers can clash.
        if (!files.insert(file).second)
            t.Fail(r, Number, "sign repeated");
        // Shape, size and element errors all arrive as invalid_argument and are reported against
        // the elements cell, whichever column caused them.
        try {
            const TSignShape s = SignShapeOf(t.Cell(r, Shape), t.Cell(r, Size));
            WriteDataFile(ctx, "DefaultDirs/Каталог библиотеки метафайлов/" + file,
                          DrawSign(ctx, t.Cell(r, Shape), s, t.Cell(r, Border), t.Cell(r, Fill), t.Cell(r, Elements)));
            // The area line is added only after the picture has been written.
            areas += number + "=" + AreaText(s.area) + "\r\n";
        } catch (const std::invalid_argument &e) {
            t.Fail(r, Elements, e.what());
        }
        // The description line is built for every row, after the drawing, and takes its text from
        // the name column.
        descriptions += number + "=" + ToCp(t, r, Name).Bytes() + "\r\n";
    }
    WriteDataFile(ctx, "Знаки/Описания знаков.txt", descriptions);
    WriteDataFile(ctx, "Знаки/Площади знаков.txt", areas);

    enum { MFile, MShape, MSize, MBorder, MFill, MElements };
    // For missing-sign pictures the file column is the whole output path. These names are not
    // added to files, so a translation cannot point at them.
    const TTable m(ctx.sources / "signs" / "missing.tsv", {"file", "shape", "size", "border", "fill", "elements"});
    for (std::size_t r = 0; r < m.Rows(); ++r) {
        try {
            const TSignShape s = SignShapeOf(m.Cell(r, MShape), m.Cell(r, MSize));
            WriteDataFile(ctx, m.Cell(r, MFile),
                          DrawSign(ctx, m.Cell(r, MShape), s, m.Cell(r, MBorder), m.Cell(r, MFill), m.Cell(r, MElements)));
        } catch (const std::invalid_argument &e) {
            m.Fail(r, MElements, e.what());
        }
    }

    enum { Old, New };
    const TTable tr(ctx.sources / "signs" / "translation.tsv", {"old", "new"});
    std::string translation;
    for (std::size_t r = 0; r < tr.Rows(); ++r) {
        // The new column must be a file name such as "1-2-3.emf", matched against the names built
        // from signs.tsv above.
        if (!files.count(tr.Cell(r, New)))
            tr.Fail(r, New, "no sign of signs.tsv has this file name");
        translation += ToCp(tr, r, Old).Bytes() + "=" + ToCp(tr, r, New).Bytes() + "\r\n";
    }
    WriteDataFile(ctx, "Знаки/OldLibTranslation.txt", translation);

    // A single column, written one support kind per line.
    const TTable k(ctx.sources / "signs" / "supports.tsv", {"kind"});
    std::string kinds;
    for (std::size_t r = 0; r < k.Rows(); ++r)
        kinds += ToCp(k, r, 0).Bytes() + "\r\n";
    WriteDataFile(ctx, "DefaultDirs/Каталог словарей/Тип опоры знака.txt", kinds);
}

} // namespace datagen

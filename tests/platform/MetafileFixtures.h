#pragma once
// The metafile tests' own writer: pictures built record by record with libUEMF's record makers (or byte
// by byte where a record must be malformed or unusual), played into plain images.
#include "platform/gdi/Metafile.h"

#include "support/TestSupport.h"

#include <uemf.h>
#include <uwmf.h>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace mftest {

constexpr QRgb White = 0xFFFFFFFF, Red = 0xFFFF0000, Blue = 0xFF0000FF, Green = 0xFF00FF00;

inline std::vector<uint16_t> Utf16(const char *ascii) {
    std::vector<uint16_t> s;
    for (const char *p = ascii; *p; ++p)
        s.push_back(static_cast<uint8_t>(*p));
    s.push_back(0);
    return s;
}

// A 100 x 100 pixel picture (96 pixels per inch): a red triangle, a blue circle, green text.
class TEmfBuilder {
public:
    explicit TEmfBuilder(const std::string &file) : file_(file) {
        emf_start(file.c_str(), 4096, 4096, &et_);
        emf_htable_create(128, 128, &eht_);
        const U_RECTL bounds = rectl_set(point32_set(0, 0), point32_set(99, 99));
        const U_RECTL frame = rectl_set(point32_set(0, 0), point32_set(2646, 2646)); // 0.01 mm
        Add(U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, sizel_set(960, 960), sizel_set(254, 254), 0));
    }
    ~TEmfBuilder() {
        emf_free(&et_);
        emf_htable_free(&eht_);
    }
    void Add(char *record) {
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(emf_append(reinterpret_cast<PU_ENHMETARECORD>(record), et_, U_REC_FREE), 0);
    }
    // A record laid out byte by byte (its size is filled in, padded to whole 32-bit words).
    void Add(std::vector<uint8_t> record) {
        record.resize((record.size() + 3) / 4 * 4, 0);
        const uint32_t size = static_cast<uint32_t>(record.size());
        std::memcpy(record.data() + 4, &size, 4);
        char *copy = static_cast<char *>(std::malloc(record.size()));
        std::memcpy(copy, record.data(), record.size());
        Add(copy);
    }
    EMFHANDLES *Handles() { return eht_; }
    void Brush(uint8_t r, uint8_t g, uint8_t b) {
        uint32_t ih = 0;
        Add(createbrushindirect_set(&ih, eht_, logbrush_set(U_BS_SOLID, colorref3_set(r, g, b), 0)));
        Add(selectobject_set(ih, eht_));
    }
    void Picture() {
        Add(U_EMRSETBKMODE_set(U_TRANSPARENT));
        Add(selectobject_set(U_NULL_PEN, eht_));
        Brush(255, 0, 0);
        const U_POINT16 tri[] = {point16_set(10, 10), point16_set(60, 10), point16_set(10, 60)};
        Add(U_EMRPOLYGON16_set(rectl_set(point32_set(10, 10), point32_set(60, 60)), 3, tri));
        Brush(0, 0, 255);
        Add(U_EMRELLIPSE_set(rectl_set(point32_set(60, 60), point32_set(90, 90))));
        std::vector<uint16_t> face = Utf16("Arial");
        U_LOGFONT lf = logfont_set(-20, 0, 0, 0, U_FW_BOLD, 0, 0, 0, U_ANSI_CHARSET, U_OUT_DEFAULT_PRECIS,
                                   U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH, face.data());
        uint32_t font = 0;
        Add(extcreatefontindirectw_set(&font, eht_, reinterpret_cast<const char *>(&lf), nullptr));
        Add(selectobject_set(font, eht_));
        Add(U_EMRSETTEXTCOLOR_set(colorref3_set(0, 255, 0)));
        std::vector<uint16_t> text = Utf16("HH");
        uint32_t dx[] = {14, 14};
        char *t = emrtext_set(point32_set(10, 70), 2, 2, text.data(), U_ETO_NONE,
                              rectl_set(point32_set(0, 0), point32_set(-1, -1)), dx);
        Add(U_EMREXTTEXTOUTW_set(rectl_set(point32_set(10, 70), point32_set(40, 95)), U_GM_COMPATIBLE, 1, 1,
                                 reinterpret_cast<PU_EMRTEXT>(t)));
        std::free(t);
    }
    std::vector<uint8_t> Finish() {
        Add(U_EMREOF_set(0, nullptr, et_));
        EXPECT_EQ(emf_finish(et_, eht_), 0);
        return sptest::ReadFileBytes(file_);
    }

private:
    std::string file_;
    EMFTRACK *et_ = nullptr;
    EMFHANDLES *eht_ = nullptr;
};

inline QImage Play(const TMetafile &m, int w = 100, int h = 100) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(White);
    QPainter p(&img);
    m.Play(p, QRectF(0, 0, w, h));
    return img;
}

inline int Count(const QImage &img, QRgb colour, const QRect &area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += img.pixel(x, y) == colour;
    return n;
}

// Inserts a record after the header of an enhanced metafile, keeping its sizes right.
inline std::vector<uint8_t> InsertAfterHeader(std::vector<uint8_t> emf, const std::vector<uint8_t> &record) {
    uint32_t headerSize, bytes, records;
    std::memcpy(&headerSize, &emf[4], 4);
    std::memcpy(&bytes, &emf[48], 4);
    std::memcpy(&records, &emf[52], 4);
    emf.insert(emf.begin() + headerSize, record.begin(), record.end());
    bytes += static_cast<uint32_t>(record.size());
    ++records;
    std::memcpy(&emf[48], &bytes, 4);
    std::memcpy(&emf[52], &records, 4);
    return emf;
}

constexpr QRgb Black = 0xFF000000, Yellow = 0xFFFFFF00, Magenta = 0xFFFF00FF;

inline U_RECTL Box(int l, int t, int r, int b) {
    return rectl_set(point32_set(l, t), point32_set(r, b));
}

// A bitmap and its pixels as the records carry them: 24 bits for colours given top row first, or
// 1 bit (bits given top row first, black for 0 and white for 1 in the colour table).
struct TDib {
    PU_BITMAPINFO Bmi = nullptr;
    std::vector<char> Px;
    TDib(const std::vector<std::vector<QRgb>> &rows) {
        const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size()),
                  stride = (w * 3 + 3) / 4 * 4;
        Bmi = bitmapinfo_set(bitmapinfoheader_set(w, h, 1, 24, U_BI_RGB, 0, 0, 0, 0, 0), nullptr);
        Px.assign(static_cast<std::size_t>(stride * h), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                char *p = &Px[static_cast<std::size_t>((h - 1 - y) * stride + x * 3)];
                p[0] = static_cast<char>(qBlue(rows[y][x]));
                p[1] = static_cast<char>(qGreen(rows[y][x]));
                p[2] = static_cast<char>(qRed(rows[y][x]));
            }
    }
    explicit TDib(const std::vector<uint8_t> &monoRows) { // one byte a row, 8 pixels wide
        U_RGBQUAD colours[2] = {U_BGR(0, 0, 0), U_BGR(255, 255, 255)};
        const int h = static_cast<int>(monoRows.size());
        Bmi = bitmapinfo_set(bitmapinfoheader_set(8, h, 1, 1, U_BI_RGB, 0, 0, 0, 2, 0), colours);
        Px.assign(static_cast<std::size_t>(4 * h), 0);
        for (int y = 0; y < h; ++y)
            Px[static_cast<std::size_t>(4 * (h - 1 - y))] = static_cast<char>(monoRows[y]);
    }
    ~TDib() { std::free(Bmi); }
    TDib(const TDib &) = delete;
    TDib &operator=(const TDib &) = delete;
    uint32_t Size() const { return static_cast<uint32_t>(Px.size()); }
    char *Data() { return Px.data(); }
};

// Plays a picture the test adds records to (after a transparent background and a null pen).
template <typename F> QImage PlayRecords(F &&records) {
    sptest::TempDir dir;
    TEmfBuilder b(dir.File("rec.emf"));
    b.Add(U_EMRSETBKMODE_set(U_TRANSPARENT));
    b.Add(selectobject_set(U_NULL_PEN, b.Handles()));
    records(b);
    const std::vector<uint8_t> bytes = b.Finish();
    TMetafile m;
    m.LoadFromBytes(bytes.data(), bytes.size());
    return Play(m);
}

inline uint32_t SolidBrush(TEmfBuilder &b, uint8_t r, uint8_t g, uint8_t bl) {
    uint32_t ih = 0;
    b.Add(createbrushindirect_set(&ih, b.Handles(), logbrush_set(U_BS_SOLID, colorref3_set(r, g, bl), 0)));
    return ih;
}

// A Windows record of 16-bit parameters, as stored (libUEMF's makers of some such records write the wrong
// function number).
inline std::vector<uint8_t> WmfWords(uint16_t function, std::initializer_list<int16_t> words) {
    sptest::ByteBuilder r;
    r.U32(0).U16(function);
    for (const int16_t w : words)
        r.I16(w);
    return r.Data();
}

// A Windows metafile of 100 x 100 units (window origin 0, 0, extent 100, 100, anisotropic mapping) that
// a test adds records to.
class TWmfBuilder {
public:
    explicit TWmfBuilder(const std::string &file) : file_(file) {
        wmf_start(file.c_str(), 4096, 4096, &wt_);
        wmf_htable_create(128, 128, &wht_);
        wmf_header_append(reinterpret_cast<U_METARECORD *>(U_WMRHEADER_set(nullptr, 96)), wt_, 1);
        Add(U_WMRSETWINDOWORG_set(point16_set(0, 0)));
        Add(U_WMRSETWINDOWEXT_set(point16_set(100, 100)));
        Add(U_WMRSETMAPMODE_set(U_MM_ANISOTROPIC));
    }
    ~TWmfBuilder() {
        wmf_free(&wt_);
        wmf_htable_free(&wht_);
    }
    TWmfBuilder(const TWmfBuilder &) = delete;
    TWmfBuilder &operator=(const TWmfBuilder &) = delete;
    void Add(char *record) {
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(wmf_append(reinterpret_cast<U_METARECORD *>(record), wt_, U_REC_FREE), 0);
    }
    // A record given as bytes (its size words are filled in).
    void Add(std::vector<uint8_t> record) {
        const uint32_t words = static_cast<uint32_t>(record.size() / 2);
        std::memcpy(record.data(), &words, 4);
        char *copy = static_cast<char *>(std::malloc(record.size()));
        std::memcpy(copy, record.data(), record.size());
        Add(copy);
    }
    WMFHANDLES *Handles() { return wht_; }
    std::vector<uint8_t> Finish() {
        Add(U_WMREOF_set());
        EXPECT_EQ(wmf_finish(wt_), 0);
        return sptest::ReadFileBytes(file_);
    }

private:
    std::string file_;
    WMFTRACK *wt_ = nullptr;
    WMFHANDLES *wht_ = nullptr;
};

// The last thing a fixture draws: a green square in the corner (80, 80) - (100, 100). A picture that
// stopped early lacks it.
inline void EndMarker(TEmfBuilder &b) {
    uint32_t green = 0;
    b.Add(
        createbrushindirect_set(&green, b.Handles(), logbrush_set(U_BS_SOLID, colorref3_set(0, 255, 0), 0)));
    b.Add(selectobject_set(green, b.Handles()));
    b.Add(selectobject_set(U_NULL_PEN, b.Handles()));
    b.Add(U_EMRSETROP2_set(U_R2_COPYPEN));
    b.Add(U_EMRRECTANGLE_set(rectl_set(point32_set(80, 80), point32_set(101, 101))));
}
inline void EndMarker(TWmfBuilder &b) {
    uint32_t green = 0, pen = 0;
    b.Add(wcreatebrushindirect_set(&green, b.Handles(),
                                   U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(0, 255, 0), 0)));
    b.Add(wselectobject_set(green, b.Handles()));
    b.Add(wcreatepenindirect_set(&pen, b.Handles(), U_PEN_set(U_PS_NULL, 1, colorref3_set(0, 0, 0))));
    b.Add(wselectobject_set(pen, b.Handles()));
    b.Add(U_WMRRECTANGLE_set(U_RECT16_set(point16_set(80, 80), point16_set(101, 101))));
}
inline bool HasEndMarker(const QImage &img) {
    return img.pixel(90, 90) == Green && img.pixel(99, 99) == Green;
}

// Loads and plays the bytes into a white picture; the error that ended the picture, if any, in *error.
// *notices: what the picture said it left out.
// With STREETPLAN_METAFILE_SEEDS naming a folder, every picture played is also written there (named after
// the test, in the order played): the fuzz targets' seeds are made so.
inline void KeepSeed(const std::vector<uint8_t> &bytes) {
    const char *folder = std::getenv("STREETPLAN_METAFILE_SEEDS");
    if (!folder || !*folder)
        return;
    static int count = 0;
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const bool enhanced = bytes.size() >= 44 && std::memcmp(&bytes[40], " EMF", 4) == 0;
    const std::string name = std::string(folder) + "/" + (test ? test->name() : "seed") + "-" +
                             std::to_string(++count) + (enhanced ? ".emf" : ".wmf");
    sptest::WriteFileBytes(name, bytes);
}

inline QImage PlayBytes(const std::vector<uint8_t> &bytes, int w = 100, int h = 100,
                        std::string *error = nullptr, std::vector<std::string> *notices = nullptr) {
    KeepSeed(bytes);
    TMetafile m;
    m.LoadFromBytes(bytes.data(), bytes.size());
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(White);
    QPainter p(&img);
    try {
        m.Play(p, QRectF(0, 0, w, h), notices);
    } catch (const std::exception &e) {
        if (error)
            *error = e.what();
        else
            ADD_FAILURE() << e.what();
    }
    return img;
}

} // namespace mftest

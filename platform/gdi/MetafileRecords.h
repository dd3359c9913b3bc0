#pragma once
// Inside the metafile layer: the header checks and the record walks of the enhanced and the Windows
// form. Every value is read through TRecordBytes, which refuses any read beyond the record.
#include "platform/PlatformError.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class QPainter;

// The bytes of one record; reads beyond them raise "TMetafile.Play: record ... is malformed".
class TRecordBytes {
public:
    TRecordBytes(const uint8_t *data, std::size_t size, std::size_t offset, uint32_t type)
        : data_(data), size_(size), offset_(offset), type_(type) {}

    template <typename T> T Get(std::size_t at) const {
        if (at > size_ || sizeof(T) > size_ - at)
            Fail("it ends before byte " + std::to_string(at + sizeof(T)));
        T v;
        std::memcpy(&v, data_ + at, sizeof(T));
        return v;
    }
    // Raises unless count elements of elementSize bytes from at lie inside the record.
    void Need(std::size_t at, uint64_t count, std::size_t elementSize) const {
        if (at > size_ || count > (size_ - at) / elementSize)
            Fail(std::to_string(count) + " elements at byte " + std::to_string(at) + " do not fit");
    }
    const uint8_t *Data() const { return data_; }
    std::size_t Size() const { return size_; }
    [[noreturn]] void Fail(const std::string &reason) const;

private:
    const uint8_t *data_;
    std::size_t size_, offset_;
    uint32_t type_;
};

// Round half away from zero of a x b / c, as the platform's integer scaling does (c must not be 0).
int32_t MulDiv(int64_t a, int64_t b, int64_t c);

// 8-bit text in the code page its font gives: a symbol face (IsSymbolFace) or the symbol
// character set takes each byte to the symbol font's own code point (U+F000 plus the byte); the default,
// ANSI and Cyrillic sets read code page 1251; the other sets read their own code page where the toolkit
// has a decoder for it, else code page 1251 (Undecodable tells). Bytes gives, for each character, how many
// bytes it took (two for the lead and trail bytes of the East Asian sets), so that advances given a byte
// each can follow the characters.
struct TDecodedText {
    QString Text;
    std::vector<int> Bytes;
    bool Undecodable = false;
};
TDecodedText DecodeText(const char *bytes, std::size_t n, uint8_t charSet, const QString &faceName);
constexpr uint8_t SymbolCharSet = 2;

// How a picture is read from a bitmap.
struct TDibOptions {
    // The picture holds the indices 0 and 1 of a two-colour bitmap in place of its colours (monochrome
    // brushes and blits paint them in the text and background colours). A two-colour bitmap whose colour
    // table holds palette indices, or none, is read this way too.
    bool Mono = false;
    // 32-bit pixels keep their fourth byte as alpha (premultiplied, as blends with an alpha take them).
    bool Alpha = false;
    // What the colour table holds: 0 colours, 1 16-bit palette indices, 2 nothing (the pixels are indices).
    uint32_t Usage = 0;
};

// A device-independent bitmap inside a record: its info header and colours (cbBmi bytes at offBmi) and
// its pixels (cbBits bytes at offBits), both checked against the record. Compressed forms (run lengths,
// embedded JPEG or PNG) give a null picture. A colour table shorter than the header says gives the
// entries present, the missing ones black. bottomUp tells whether the rows are stored from the bottom.
QImage DibImage(const TRecordBytes &r, std::size_t offBmi, uint64_t cbBmi, std::size_t offBits,
                uint64_t cbBits, const TDibOptions &options = {}, bool *bottomUp = nullptr);
// The same for a packed bitmap (header, colours and pixels one after the other) from at to the record's end;
// the pixels are the last bytes the picture needs, so a short colour table shows as a short record.
QImage PackedDibImage(const TRecordBytes &r, std::size_t at, const TDibOptions &options = {},
                      bool *bottomUp = nullptr);
// A device-dependent bitmap of the old Windows form: rows top first, each padded to 16 bits; one bit a
// pixel gives mono indices, 24 and 32 bits blue, green, red; other depths need the device's palette and
// give a null picture. Sizes are checked against the record.
// rowBytes: the bytes a row takes as the record says (0, or fewer than the pixels need: as they need).
QImage DdbImage(const TRecordBytes &r, std::size_t bitsAt, int width, int height, int planes, int bitsPixel,
                std::size_t rowBytes = 0);

struct TEmfHeader {
    int32_t Bounds[4]; // left, top, right, bottom, reference device pixels (inclusive)
    int32_t Frame[4];  // the same in 0.01 mm
    int32_t Device[2]; // reference device size in pixels
    int32_t Millimeters[2];
    uint32_t Bytes; // the size the header declares
    // The picture is drawn in EMF+ records only (their header says it has no GDI form beside them).
    bool EmfPlusOnly = false;
};

// Check the header and the chain of records (each inside the declared size); raise
// "<where>: <name>: <reason>" otherwise.
TEmfHeader ReadEmfHeader(const uint8_t *data, std::size_t size, const std::string &where,
                         const std::string &name);
// Plays the records; what the picture holds that is not drawn is added to notices (once each).
void PlayEmf(const uint8_t *data, std::size_t size, QPainter &painter, const QRectF &rect,
             std::vector<std::string> *notices);

struct TWmfHeader {
    bool Placeable = false;
    int16_t Box[4] = {0, 0, 0, 0}; // left, top, right, bottom of a placeable header
    uint16_t Inch = 0;
    std::size_t HeaderAt = 0;      // where the standard header starts (22 after a placeable header)
    uint64_t Bytes = 0;            // the size the headers declare, placeable header included
    int32_t WindowExt[2] = {0, 0}; // the first window extent the records set (0 when none)
};

TWmfHeader ReadWmfHeader(const uint8_t *data, std::size_t size, const std::string &where,
                         const std::string &name);
void PlayWmf(const uint8_t *data, std::size_t size, QPainter &painter, const QRectF &rect,
             std::vector<std::string> *notices);

#include "engine/DibUtils.h"

#include "engine/Streams.h"
#include "engine/StreetError.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Bits a pixel takes in memory: a 15-bit pixel is stored in 16.
int64_t StorageBits(const BITMAPINFOHEADER &h) {
    return h.biBitCount == 15 ? 16 : h.biBitCount;
}

int64_t RowSize(const BITMAPINFOHEADER &h) {
    return (int64_t(h.biWidth) * StorageBits(h) + 31) / 32 * 4;
}

int Brightness(const uint8_t *p) {
    return p[0] + p[1] + p[2];
}

void SetGrey(uint8_t *p, uint8_t v) {
    p[0] = p[1] = p[2] = v;
}

// Whether any of the 24 bytes (8 pixels) is below 50: a pixel darker than 50 has all its bytes below it.
bool AnyByteBelow50(const uint8_t *p) {
    constexpr uint64_t Ones = 0x0101010101010101u, High = 0x8080808080808080u;
    uint64_t w[3];
    std::memcpy(w, p, sizeof w);
    const auto below = [](uint64_t x) { return (x - 50 * Ones) & ~x & High; };
    return (below(w[0]) | below(w[1]) | below(w[2])) != 0;
}

void AppendInt32(std::vector<uint8_t> &out, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void PackRow(const uint8_t *row, int64_t width, std::vector<uint8_t> &code) {
    code.clear();
    int64_t x = 0;
    while (x < width) {
        const uint8_t *p = row + 3 * x;
        int64_t n = 1;
        while (x + n < width && p[3 * n] == p[0] && p[3 * n + 1] == p[1] && p[3 * n + 2] == p[2])
            ++n;
        if (n < 128) {
            code.push_back(static_cast<uint8_t>(n));
            code.insert(code.end(), p, p + 3);
        } else {
            code.push_back(0);
            code.insert(code.end(), p, p + 3);
            AppendInt32(code, static_cast<int32_t>(n));
        }
        x += n;
    }
    code.push_back(0x80);
}

} // namespace

uint8_t *DibBitsPointer(TBitmap &bitmap) {
    return bitmap.Empty() ? nullptr : bitmap.ScanLine(bitmap.Height() - 1);
}

const uint8_t *DibBitsPointer(const TBitmap &bitmap) {
    return bitmap.Empty() ? nullptr : bitmap.ScanLine(bitmap.Height() - 1);
}

BITMAPINFOHEADER FillBitmapInfoHeader(const TBitmap &bitmap) {
    BITMAPINFOHEADER h;
    h.biWidth = bitmap.Width();
    h.biHeight = bitmap.Height();
    switch (bitmap.PixelFormat()) {
    case TPixelFormat::pf1bit:
        h.biBitCount = 1;
        break;
    case TPixelFormat::pf4bit:
        h.biBitCount = 4;
        break;
    case TPixelFormat::pf8bit:
        h.biBitCount = 8;
        break;
    case TPixelFormat::pf15bit:
        h.biBitCount = 15;
        break;
    case TPixelFormat::pf16bit:
        h.biBitCount = 16;
        break;
    case TPixelFormat::pf24bit:
        h.biBitCount = 24;
        break;
    case TPixelFormat::pf32bit:
        h.biBitCount = 32;
        break;
    }
    h.biSizeImage = static_cast<uint32_t>(RowSize(h) * h.biHeight);
    h.biXPelsPerMeter = 1000;
    h.biYPelsPerMeter = 1000;
    return h;
}

int64_t DibPixelOffset(const BITMAPINFOHEADER &header, int x, int y) {
    if (x < 0 || y < 0 || x > header.biWidth || y > header.biHeight)
        return 0;
    return RowSize(header) * y + StorageBits(header) * x / 8;
}

uint8_t *DibPixelAddress(uint8_t *bits, const BITMAPINFOHEADER &header, int x, int y) {
    return bits + DibPixelOffset(header, x, y);
}

// The pass looks at pairs of neighbours, along every row and then along every column, never at the first
// pixel of a row or column: in a pair of a pixel darker than 50 and one brighter than 300 the dark one
// becomes black and the bright one white. That moves no pixel from dark, bright or neither to another, so
// which pairs it changes depends only on what the pixels were before it, and the order in which it meets
// them does not matter. Every pair it changes holds a dark pixel, and a printed tile holds few: they are
// found a block of 8 pixels at a time, and each one's pairs with its four neighbours are looked at.
void SharpenThinLines(const BITMAPINFOHEADER &header, uint8_t *bits) {
    if (header.biBitCount != 24 || bits == nullptr)
        return;
    const int64_t width = header.biWidth, height = std::llabs(header.biHeight), row = RowSize(header);
    if (width <= 0)
        return;
    const auto pairUp = [](uint8_t *dark, uint8_t *other) {
        if (Brightness(other) > 300) {
            SetGrey(dark, 0);
            SetGrey(other, 255);
        }
    };
    // The dark pixel x of row y: the pairs (x - 1, x) and (x, x + 1) of its row, (y - 1, y) and (y, y + 1)
    // of its column, where the pass looks at them.
    const auto visit = [&](int64_t x, int64_t y) {
        uint8_t *p = bits + y * row + 3 * x;
        if (x >= 2)
            pairUp(p, p - 3);
        if (x >= 1 && x + 1 < width)
            pairUp(p, p + 3);
        if (y >= 2)
            pairUp(p, p - row);
        if (y >= 1 && y + 1 < height)
            pairUp(p, p + row);
    };
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t *r = bits + y * row;
        int64_t x = 0;
        for (; x + 8 <= width; x += 8)
            if (AnyByteBelow50(r + 3 * x))
                for (int64_t k = x; k < x + 8; ++k)
                    if (Brightness(r + 3 * k) < 50)
                        visit(k, y);
        for (; x < width; ++x)
            if (Brightness(r + 3 * x) < 50)
                visit(x, y);
    }
}

void WriteBitmapInfoHeader(TStream &stream, const BITMAPINFOHEADER &h) {
    stream.WriteUInt32(h.biSize);
    stream.WriteInt32(h.biWidth);
    stream.WriteInt32(h.biHeight);
    stream.WriteUInt16(h.biPlanes);
    stream.WriteUInt16(h.biBitCount);
    stream.WriteUInt32(h.biCompression);
    stream.WriteUInt32(h.biSizeImage);
    stream.WriteInt32(h.biXPelsPerMeter);
    stream.WriteInt32(h.biYPelsPerMeter);
    stream.WriteUInt32(h.biClrUsed);
    stream.WriteUInt32(h.biClrImportant);
}

void WriteRleRaster(const BITMAPINFOHEADER &header, const uint8_t *bits, TStream &stream) {
    if (header.biBitCount != 24)
        RaiseStreetError("WriteRleRaster", "only 24-bit rasters can be packed, not " +
                                               std::to_string(header.biBitCount) + "-bit");
    WriteBitmapInfoHeader(stream, header);
    const int64_t width = header.biWidth > 0 ? header.biWidth : 0, height = std::llabs(header.biHeight),
                  row = RowSize(header);
    // The code is a one-to-one function of the row's pixels, so a row packs like the row before it exactly
    // when their pixel bytes are equal: that is checked first and costs no packing.
    const std::size_t pixelBytes = static_cast<std::size_t>(3 * width);
    std::vector<uint8_t> code;
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t *rowBits = bits + y * row;
        if (y > 0 && (pixelBytes == 0 || std::memcmp(rowBits, rowBits - row, pixelBytes) == 0)) {
            stream.WriteByte(0xFF);
            continue;
        }
        PackRow(rowBits, width, code);
        stream.WriteBuffer(code.data(), static_cast<int64_t>(code.size()));
    }
}

/*
 * Writes a 24-bit bottom-up BMP through a save stream: the constructor checks the size and writes
 * both headers, the caller then fills and writes bands of rows in any order, and Commit finishes
 * the stream. One band buffer is reused, held in file order so each band is one contiguous write
 * after a seek to its place.
 */
#include "exchange/SheetBmpWriter.h"

#include "engine/DibUtils.h"
#include "engine/NumText.h"
#include "engine/StreetError.h"

#include <algorithm>
#include <cstring>

namespace {

const char *const What = "TSheetBmpWriter";
// White rows are written at most this many bytes at a time.
constexpr int64_t WhiteChunkBytes = int64_t(4) << 20;

} // namespace

int64_t TSheetBmpWriter::FileSize(int32_t width, int32_t height) {
    return HeadersSize + DibRowBytes(width, TPixelFormat::pf24bit) * int64_t(height);
}

TSheetBmpWriter::TSheetBmpWriter(const std::string &fileName, int32_t width, int32_t height, int32_t dpi)
    : width_(width), height_(height), rowBytes_(DibRowBytes(std::max(width, 0), TPixelFormat::pf24bit)) {
    if (width < 1 || height < 1)
        RaiseStreetError(What, "a bitmap of " + std::to_string(width) + " x " + std::to_string(height) +
                                   " pixels has no pixels");
    const int64_t size = FileSize(width, height);
    if (size > MaxFileSize)
        RaiseStreetError(What, "a bitmap of " + std::to_string(width) + " x " + std::to_string(height) +
                                   " pixels takes " + std::to_string(size) +
                                   " bytes, beyond the 4 GiB a BMP file can hold");
    file_ = std::make_unique<TSaveFileStream>(fileName);
    // "BM", the file size, two reserved words, the offset of the pixels.
    file_->WriteUInt16(0x4D42);
    file_->WriteUInt32(uint32_t(size));
    file_->WriteUInt32(0);
    file_->WriteUInt32(uint32_t(HeadersSize));
    BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = 24;
    h.biSizeImage = uint32_t(size - HeadersSize);
    // Pixels per inch to pixels per metre: 300 dpi gives 300000 / 25.4, about 11811.
    h.biXPelsPerMeter = h.biYPelsPerMeter = Round32(dpi * 1000.0 / 25.4);
    WriteBitmapInfoHeader(*file_, h);
}

TSheetBmpWriter::~TSheetBmpWriter() = default;

void TSheetBmpWriter::BeginBand(int32_t top, int32_t count) {
    // With height 1000, top 990 and count 50 the band is cut to rows 990 to 999.
    bandTop_ = std::clamp(top, 0, height_);
    bandCount_ = std::clamp(count, 0, height_ - bandTop_);
    band_.assign(std::size_t(rowBytes_ * bandCount_), 0xFF);
}

uint8_t *TSheetBmpWriter::Row(int32_t y) {
    if (y < bandTop_ || y >= bandTop_ + bandCount_)
        return nullptr;
    // The band's bottom row comes first.
    return band_.data() + std::size_t(rowBytes_ * (bandTop_ + bandCount_ - 1 - y));
}

void TSheetBmpWriter::WriteBand() {
    if (bandCount_ == 0)
        return;
    // Picture row y lies at file row Height - 1 - y; the band's bottom row is its lowest.
    const int64_t firstFileRow = height_ - (bandTop_ + bandCount_);
    file_->Seek(HeadersSize + firstFileRow * rowBytes_, TSeekOrigin::Begin);
    file_->WriteBuffer(band_.data(), int64_t(band_.size()));
}

void TSheetBmpWriter::WriteWhiteRows(int32_t top, int32_t count) {
    // With 3000 bytes a row a band holds 1398 rows; a row wider than 4 MiB still gets a band of
    // one.
    const int32_t chunk = int32_t(std::max<int64_t>(1, WhiteChunkBytes / rowBytes_));
    const int32_t end = std::min(height_, top + std::max(count, 0));
    for (int32_t y = std::max(top, 0); y < end; y += chunk) {
        BeginBand(y, std::min(chunk, end - y));
        WriteBand();
    }
    band_.clear();
    band_.shrink_to_fit();
}

void TSheetBmpWriter::Commit() {
    file_->Commit();
}

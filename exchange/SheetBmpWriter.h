#pragma once
// A 24-bit BMP file written in bands of rows from the top of the picture down, each band landing at its
// place in the bottom-up file with one write, so that only a band is ever held in memory. The file goes
// to a temporary file beside the target and replaces it on Commit; a writer destroyed before leaves the
// old file as it was.
#include "engine/Streams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TSheetBmpWriter {
public:
    // The largest file the format can describe (its sizes are 32-bit).
    static constexpr int64_t MaxFileSize = 0xFFFFFFFF;
    static constexpr int64_t HeadersSize = 54;

    // The bytes of a file of that size.
    static int64_t FileSize(int32_t width, int32_t height);

    // Raises EStreetError, before anything is written, for a size without pixels or a file beyond
    // MaxFileSize; and when the temporary file cannot be made.
    TSheetBmpWriter(const std::string &fileName, int32_t width, int32_t height, int32_t dpi);
    ~TSheetBmpWriter();
    TSheetBmpWriter(const TSheetBmpWriter &) = delete;
    TSheetBmpWriter &operator=(const TSheetBmpWriter &) = delete;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int64_t RowBytes() const { return rowBytes_; }

    // Starts the band of picture rows [top, top + count) (cut to the picture), every pixel white.
    void BeginBand(int32_t top, int32_t count);
    // Row y of the picture within the band (B, G, R a pixel); nullptr outside the band.
    uint8_t *Row(int32_t y);
    // Writes the band at its place.
    void WriteBand();
    // White rows [top, top + count), written a band at a time.
    void WriteWhiteRows(int32_t top, int32_t count);
    // Every row must have been written; renames the file over the target.
    void Commit();

private:
    std::unique_ptr<TSaveFileStream> file_;
    int32_t width_ = 0, height_ = 0;
    int64_t rowBytes_ = 0;
    int32_t bandTop_ = 0, bandCount_ = 0;
    std::vector<uint8_t> band_; // the band's rows, bottom row first, as they lie in the file
};

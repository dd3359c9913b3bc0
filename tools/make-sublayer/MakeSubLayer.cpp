/*
 * Builds a raster sub-layer file in memory and writes it out. MakeSubLayer sizes the four level
 * tables from the spec's tile counts and zero-fills a buffer for the 96-byte header plus every
 * table. It then walks each level row by row, appending encoded tiles to the end of the buffer and
 * patching each table entry with that tile's byte offset. Tiles come either from the caller's
 * pixel function, averaged down by TileFromPicture, or from a small per-level pool of shared test
 * pictures when Distinct is set. PhotoPicture and CheckerPicture supply pixel functions.
 */
#include "tools/make-sublayer/MakeSubLayer.h"

#include "engine/Streams.h"
#include "tools/codec-fixture/CodecFixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace makesublayer {

namespace {

// Every tile at every level is Side x Side pixels, since the tables store only offsets.
constexpr int Side = 256;
constexpr int Quality = 2;
// Header entry i sits at byte 24 * i, so these four levels fill exactly the 96-byte header.
constexpr std::array<int32_t, 4> Levels{1, 2, 4, 8};

// Overwrites bytes that are already allocated, in host byte order, so callers must size out past
// at + 8.
void Put64(std::vector<uint8_t> &out, std::size_t at, int64_t v) {
    std::memcpy(out.data() + at, &v, 8);
}

void Put32(std::vector<uint8_t> &out, std::size_t at, int32_t v) {
    std::memcpy(out.data() + at, &v, 4);
}

// The BGRX row stride is Side * 4 bytes; the picture is converted to YUV 4:2:0 before packing.
std::vector<uint8_t> EncodeBgrx(const std::vector<uint8_t> &bgrx) {
    const std::vector<uint8_t> yuv = codecfixture::BgrxToYuv420(bgrx.data(), Side, Side, Side * 4);
    return codecfixture::EncodeFrame(yuv.data(), Side, Side, Quality);
}

// The tile at column c, row r of a level whose tiles each cover sx by sy level-1 tiles (the level's grid
// spreads over the whole raster, as the reader lays it): each pixel the mean of the level-1 pixels it
// covers.
std::vector<uint8_t> TileFromPicture(const TPixelFn &pixel, double sx, double sy, int32_t c, int32_t r) {
    std::vector<uint8_t> bgrx(std::size_t(Side) * Side * 4);
    for (int j = 0; j < Side; ++j)
        for (int i = 0; i < Side; ++i) {
            // Maps a level pixel index to the half-open range of level-1 pixels it covers,
            // [floor(from*scale), ceil((from+1)*scale)). The epsilons keep exact products from
            // spilling into a neighbour, and the range is never empty. For example, scale 1.5 and
            // from 1 give [1, 3), and scale 2 and from 5 give [10, 12).
            const auto span = [](double from, double scale) {
                const int64_t a = int64_t(std::floor(from * scale + 1e-9));
                return std::pair{a, std::max(a + 1, int64_t(std::ceil((from + 1) * scale - 1e-9)))};
            };
            const auto [x0, x1] = span(double(c) * Side + i, sx);
            const auto [y0, y1] = span(double(r) * Side + j, sy);
            // n counts the samples; every span holds at least one pixel, so n is at least 1 and
            // the division below is defined.
            uint32_t sum[3] = {0, 0, 0}, n = 0;
            for (int64_t y = y0; y < y1; ++y)
                for (int64_t x = x0; x < x1; ++x) {
                    const uint32_t p = pixel(x, y);
                    // The low byte is blue, matching 0x00RRGGBB, so sum[0..2] line up with the B,
                    // G, R byte order written below.
                    sum[0] += p & 0xFF;
                    sum[1] += (p >> 8) & 0xFF;
                    sum[2] += (p >> 16) & 0xFF;
                    ++n;
                }
            uint8_t *px = bgrx.data() + (std::size_t(j) * Side + i) * 4;
            for (int ch = 0; ch < 3; ++ch)
                px[ch] = uint8_t((sum[ch] + n / 2) / n);
            px[3] = 0;
        }
    return bgrx;
}

} // namespace

// Throws before any encoding. For example, 5 x 3 tiles give 15, 6, 2 and 1 table entries for
// levels 1, 2, 4 and 8, which is 192 table bytes, so the first tile starts at offset 288.
std::vector<uint8_t> MakeSubLayer(const TSubLayerSpec &spec) {
    if (spec.Columns < 1 || spec.Rows < 1)
        throw std::invalid_argument("MakeSubLayer: at least one tile across and down");
    if (spec.Distinct <= 0 && !spec.Pixel)
        throw std::invalid_argument("MakeSubLayer: no picture");
    std::array<int32_t, 4> columns{}, rows{};
    int64_t tableBytes = 0;
    for (std::size_t i = 0; i < Levels.size(); ++i) {
        columns[i] = (spec.Columns + Levels[i] - 1) / Levels[i];
        rows[i] = (spec.Rows + Levels[i] - 1) / Levels[i];
        tableBytes += int64_t(columns[i]) * rows[i] * 8;
    }
    std::vector<uint8_t> out(std::size_t(96 + tableBytes), 0);
    std::size_t table = 96;
    for (std::size_t i = 0; i < Levels.size(); ++i) {
        const int32_t k = Levels[i];
        const int64_t size = int64_t(columns[i]) * rows[i] * 8;
        // Header entry: table offset and table size as 8-byte values, then the column and row
        // counts as 4-byte values.
        Put64(out, i * 24, int64_t(table));
        Put64(out, i * 24 + 8, size);
        Put32(out, i * 24 + 16, columns[i]);
        Put32(out, i * 24 + 20, rows[i]);
        // Reset for each level, so each level encodes its own pictures; -1 marks a slot that is
        // not yet encoded.
        std::vector<int64_t> shared(std::size_t(std::max(spec.Distinct, 0)), -1);
        for (int32_t r = 0; r < rows[i]; ++r)
            for (int32_t c = 0; c < columns[i]; ++c) {
                int64_t at;
                if (spec.Distinct > 0) {
                    // The slot depends only on column, row and level through fixed multipliers, so
                    // the same spec always yields the same file.
                    const std::size_t n =
                        std::size_t((uint64_t(c) * 7919u + uint64_t(r) * 104729u + uint64_t(k)) %
                                    uint64_t(spec.Distinct));
                    if (shared[n] < 0) {
                        shared[n] = int64_t(out.size());
                        const std::vector<uint8_t> tile =
                            EncodeBgrx(codecfixture::TestPicture(Side, Side, uint32_t(n * 4 + i + 1)));
                        out.insert(out.end(), tile.begin(), tile.end());
                    }
                    at = shared[n];
                } else {
                    at = int64_t(out.size());
                    // The scale is Columns / columns[i], not k. For example, 5 columns give 3
                    // level-2 tiles, so each covers 5/3 level-1 tiles, and the level's grid ends
                    // exactly at the raster's edge.
                    const std::vector<uint8_t> tile = EncodeBgrx(TileFromPicture(
                        spec.Pixel, double(spec.Columns) / columns[i], double(spec.Rows) / rows[i], c, r));
                    out.insert(out.end(), tile.begin(), tile.end());
                }
                // Entries are row-major. Put64 takes out.data() afresh, so the reallocations
                // caused by the inserts above do not matter.
                Put64(out, table + (std::size_t(r) * std::size_t(columns[i]) + std::size_t(c)) * 8, at);
            }
        table += std::size_t(size);
    }
    return out;
}

// The whole file is built in memory first, so an invalid spec throws before anything is saved.
void WriteSubLayer(const std::string &fileName, const TSubLayerSpec &spec) {
    const std::vector<uint8_t> bytes = MakeSubLayer(spec);
    SaveBytesToFile(fileName, bytes.data(), bytes.size());
}

TPixelFn PhotoPicture(uint32_t seed) {
    return [seed](int64_t x, int64_t y) -> uint32_t {
        // The hash depends only on x, y and seed, so repeated calls for the same pixel agree,
        // which is what the averaging relies on.
        uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ seed * 83492791u;
        h = (h ^ (h >> 13)) * 1274126177u;
        // (h >> 24) & 15 lies in 0..15, so the noise lies in -8..7.
        const int noise = int((h >> 24) & 15) - 8;
        int red = int(110 + (x / 4) % 60) + noise, green = int(120 + (y / 4) % 50) + noise,
            blue = 100 + noise;
        // Grid lines are 3 pixels wide and start every 64 pixels in both directions.
        if (x % 64 < 3 || y % 64 < 3)
            red = green = blue = 70 + noise;
        auto clamp = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
        return clamp(red) << 16 | clamp(green) << 8 | clamp(blue);
    };
}

TPixelFn CheckerPicture(int side) {
    return [side](int64_t x, int64_t y) -> uint32_t {
        // A square is black when the sum of its column and row indices is even.
        return ((x / side + y / side) % 2 == 0) ? 0x000000u : 0xFFFFFFu;
    };
}

} // namespace makesublayer

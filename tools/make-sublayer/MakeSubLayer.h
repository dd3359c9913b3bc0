#pragma once
// Writes raster sub-layer files: a 96-byte header of four level entries (levels 1, 2, 4, 8: table offset,
// table size, columns, rows), the four tile tables, then the tiles, each a 256 x 256 picture packed by the
// codec's fixture encoder at quality 2. Each level's grid of ceil(columns / k) x ceil(rows / k) tiles spreads
// over the whole raster, as the reader lays the levels on the same corners: a level-k tile covers k x k
// level-1 tiles when the raster divides evenly, and its pixels are the means of the level-1 pixels they
// cover.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace makesublayer {

// The colour (0x00RRGGBB) of a pixel of the level-1 raster, x from the left and y from the top.
using TPixelFn = std::function<uint32_t(int64_t x, int64_t y)>;

struct TSubLayerSpec {
    // Level-1 tiles across and down; level k has ceil(Columns / k) x ceil(Rows / k).
    int32_t Columns = 1, Rows = 1;
    TPixelFn Pixel;
    // Above 0: each level stores only this many distinct tiles (test pictures, Pixel unused) and its table
    // entries share them, so that a large raster takes little time and disk.
    int32_t Distinct = 0;
};

std::vector<uint8_t> MakeSubLayer(const TSubLayerSpec &spec);
// Through a temporary file renamed over the target.
void WriteSubLayer(const std::string &fileName, const TSubLayerSpec &spec);

// Some pictures to lay under a street.
// A photo-like picture: soft gradients, a grid of darker lines every 64 pixels and noise.
TPixelFn PhotoPicture(uint32_t seed);
// Squares of `side` pixels, black and white.
TPixelFn CheckerPicture(int side);

} // namespace makesublayer

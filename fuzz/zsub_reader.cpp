// The raster sub-layer reader on arbitrary bytes: a file is refused with an error or opened with levels
// whose tables hold exactly their tiles; then every tile of every level is read, each either decoding into
// a whole 256 x 256 picture or failing with a reason and leaving the picture as it was. Nothing crashes,
// hangs or takes memory the bytes do not account for.
#include "engine/Streams.h"
#include "engine/StreetError.h"
#include "objects/SubLayerItem.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::unique_ptr<TSubLayerFile> file;
    try {
        file = std::make_unique<TSubLayerFile>(std::make_unique<TMemoryStream>(data, size));
    } catch (const EStreetError &) {
        return 0;
    }
    Check(file->TileCount() <= TSubLayerFile::MaxTiles);
    Check(file->TileCount() * 8 <= int64_t(size));
    int64_t decoded = 0;
    for (int i = 0; i < 4; ++i) {
        const int32_t level = TSubLayerFile::Levels[std::size_t(i)];
        const TSubLayerLevel &l = file->Level(i);
        Check(l.Columns >= 0 && l.Rows >= 0 && l.TableSize == int64_t(l.Columns) * l.Rows * 8);
        for (int32_t r = 0; r < l.Rows; ++r)
            for (int32_t c = 0; c < l.Columns; ++c) {
                TFrameBitmap bitmap;
                bitmap.SetSize(1, 1);
                std::string why;
                if (file->ReadTile(level, c, bitmap, r, &why)) {
                    ++decoded;
                    Check(bitmap.Width == TSubLayerFile::TileSide &&
                          bitmap.Height == TSubLayerFile::TileSide &&
                          bitmap.Bits.size() ==
                              std::size_t(TSubLayerFile::TileSide) * TSubLayerFile::TileSide * 4);
                } else {
                    Check(!why.empty() && bitmap.Width == 1);
                }
            }
        TFrameBitmap none;
        Check(!file->ReadTile(level, l.Columns, none, 0) && !file->ReadTile(level, 0, none, -1));
    }
    Check(file->Decodes() == decoded);
    return 0;
}

// A traffic-light library picture on arbitrary bytes, through the library's own loader: it is refused as a
// bitmap, or becomes a 32-bit picture whose anchor lies on it and is the leftmost pure red pixel of the
// lowest row holding one (the top-left corner when none does).
#include "objects/SvetoforItem.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

bool PureRed(const TBitmap &b, int x, int y) {
    return (b.Pixel(x, y) & 0xFFFFFFu) == 0xFF0000u;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    TSvetoforTexRec rec;
    try {
        rec = MakeLightTexRec(data, size, "fuzz.bmp", Cp1251String("fuzz"));
    } catch (const EBitmapError &) {
        return 0;
    }
    const TBitmap &b = rec.Bitmap;
    Check(b.PixelFormat() == TPixelFormat::pf32bit);
    Check(rec.Name == Cp1251String("fuzz"));
    if (b.Empty()) {
        Check(rec.AnchorX == 0 && rec.AnchorY == 0);
        return 0;
    }
    Check(rec.AnchorX >= 0 && rec.AnchorX < b.Width() && rec.AnchorY >= 0 && rec.AnchorY < b.Height());
    if (!PureRed(b, rec.AnchorX, rec.AnchorY)) {
        Check(rec.AnchorX == 0 && rec.AnchorY == 0);
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                Check(!PureRed(b, x, y));
        return 0;
    }
    for (int x = 0; x < rec.AnchorX; ++x)
        Check(!PureRed(b, x, rec.AnchorY));
    for (int y = rec.AnchorY + 1; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            Check(!PureRed(b, x, y));
    return 0;
}

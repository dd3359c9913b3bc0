/*
 * Decodes a frame of three coefficient planes into a planar 8-bit picture: one full-size plane,
 * then two planes at half width and half height. The constructor checks the format, sizes each
 * plane's coefficient store and its one-bit-per-block mask, and fills the shift table from the
 * quality; every decode turns that table into the 64 multipliers. UnPackImage and UnPackIcon read
 * sections that are each a 4-byte little-endian length followed by that many bytes.
 * UnPackImageFromStream reads from a stream with no lengths. fReference chooses between the
 * reference transform and the one guided by the masks.
 */
#include "engine/OrsekPeg.h"

#include "engine/MyJpegDCT_mmx.h"
#include "engine/MyJpegPack.h"
#include "engine/MyJpegQuant.h"
#include "engine/Streams.h"
#include "engine/StreetError.h"

#include <cstring>
#include <string>

namespace {

// The sections come in this order; the names appear only in error messages.
const char *const PlaneNames[3] = {"Y", "V", "U"};

// p[3] is widened before the shift so that a top byte of 128 or more does not overflow int; the
// bytes 10 01 00 00 give 272.
uint32_t ReadLE32(const uint8_t *p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

// Runs before any field is set, so a rejected format leaves nothing half built; the product is
// taken in 64 bits so that two sides each within MaxSide cannot overflow.
void TOrsekPegCoder::CheckFormat(int32_t Width, int32_t Height, int32_t Quality) {
    auto fail = [](const std::string &reason) { RaiseStreetError("TOrsekPegCoder.Create", reason); };
    if (Width <= 0 || Height <= 0 || Width % 16 != 0 || Height % 16 != 0)
        fail("picture size " + std::to_string(Width) + "x" + std::to_string(Height) +
             " is not a positive multiple of 16");
    if (Width > MaxSide || Height > MaxSide || int64_t(Width) * Height > MaxPixels)
        fail("picture size " + std::to_string(Width) + "x" + std::to_string(Height) + " is too large");
    if (Quality < MinCoderQuality || Quality > MaxCoderQuality)
        fail("quality " + std::to_string(Quality) + " is outside " + std::to_string(MinCoderQuality) + ".." +
             std::to_string(MaxCoderQuality));
}

TOrsekPegCoder::TOrsekPegCoder(int32_t Width, int32_t Height, int32_t Quality) {
    CheckFormat(Width, Height, Quality);
    fWidth = Width;
    fHeight = Height;
    fQuality = Quality;
    for (int i = 0; i < 3; ++i) {
        TPlane &p = fPlanes[i];
        // Plane 0 has one 8x8 block per 8 pixels, and the half-size planes have one per 16 picture
        // pixels; 320x240 gives 40x30 blocks (76800 values), then 20x15 (19200) for each of the
        // others.
        const int32_t blockSide = i == 0 ? 8 : 16;
        p.BlocksX = Width / blockSide;
        p.BlocksY = Height / blockSide;
        p.Count = p.BlocksX * p.BlocksY * 64;
        // The extra int16 values make the zeroed store CoefPlaneMarginBytes bytes longer than the
        // plane itself.
        p.Coefs.assign(static_cast<std::size_t>(p.Count) + CoefPlaneMarginBytes / 2, 0);
        // One bit per block, rounded up to whole bytes: 1200 blocks take 150 bytes and 300 take
        // 38.
        p.Masks.assign(static_cast<std::size_t>(p.Count / 64 + 7) / 8, 0);
    }
    FillShiftTable(fShift, Quality);
}

TOrsekPegCoder::~TOrsekPegCoder() = default;

void TOrsekPegCoder::GetMultipliers(int16_t M[64]) const {
    MakeMultipliers(fShift, M);
}

// The planes lie back to back; for 320x240, plane 1 starts at 76800 and plane 2 at 96000, each
// with stride 160, and the total of 115200 equals ImageSize.
uint8_t *TOrsekPegCoder::PlaneDest(uint8_t *Dest, int Index, std::ptrdiff_t &Stride) const {
    const std::ptrdiff_t lumaSize = static_cast<std::ptrdiff_t>(fWidth) * fHeight;
    Stride = Index == 0 ? fWidth : fWidth / 2;
    return Index == 0 ? Dest : Dest + lumaSize + (Index - 1) * (lumaSize / 4);
}

void TOrsekPegCoder::TransformPlane(int Index, uint8_t *Dest) const {
    int16_t m[64];
    GetMultipliers(m);
    std::ptrdiff_t stride = 0;
    uint8_t *dest = PlaneDest(Dest, Index, stride);
    const TPlane &p = fPlanes[Index];
    if (fReference)
        DequantIdctPlaneRef(p.Coefs.data(), p.BlocksX, p.BlocksY, m, dest, stride);
    else
        DequantIdctPlane(p.Coefs.data(), p.BlocksX, p.BlocksY, m, dest, stride, p.Masks.data());
}

// A negative DataSize counts as no data, so the first section fails its length check.
void TOrsekPegCoder::UnPackImage(uint8_t *Dest, int32_t ImgSize, const uint8_t *Data, int32_t DataSize) {
    const char *where = "TOrsekPegCoder.UnPackImage";
    if (ImgSize != ImageSize())
        RaiseStreetError(where, "ImgSize<>fWidth* fHeight div 2 * 3");
    const int64_t size = DataSize < 0 ? 0 : DataSize;
    int64_t at = 0;
    for (int i = 0; i < 3; ++i) {
        if (size - at < 4)
            RaiseStreetError(where, std::string("section ") + PlaneNames[i] + " runs past the frame data");
        const int64_t n = ReadLE32(Data + at);
        at += 4;
        // Both sides are 64-bit, so a length read as nearly 4 GB is compared without wrapping.
        if (size - at < n)
            RaiseStreetError(where, std::string("section ") + PlaneNames[i] + " runs past the frame data");
        TPlane &p = fPlanes[i];
        const std::span<int16_t> coefs(p.Coefs.data(), static_cast<std::size_t>(p.Count));
        // The fast path leaves whole zero groups unwritten and tells the transform which groups hold values.
        const int32_t got = fReference ? UnPackSmallInts(coefs, p.Count, Data + at, static_cast<int32_t>(n))
                                       : UnPackCoefPlane(std::span<int16_t>(p.Coefs), p.Count / 64, p.Masks,
                                                         Data + at, static_cast<int32_t>(n));
        // A short plane would show the coefficients of the previous picture.
        if (got != p.Count)
            RaiseStreetError(where, std::string("plane ") + PlaneNames[i] + " holds " + std::to_string(got) +
                                        " values, expected " + std::to_string(p.Count));
        at += n;
        // Each plane is written to Dest as soon as it is unpacked, so a later plane that fails
        // leaves the earlier ones already drawn.
        TransformPlane(i, Dest);
    }
}

void TOrsekPegCoder::UnPackImageFromStream(uint8_t *Dest, int32_t ImgSize, TStream &Stream) {
    if (ImgSize != ImageSize())
        RaiseStreetError("TOrsekPegCoder.UnPackImageFromStream", "ImgSize<>fWidth* fHeight div 2 * 3");
    for (int i = 0; i < 3; ++i) {
        TPlane &p = fPlanes[i];
        UnPackSmallInts(std::span<int16_t>(p.Coefs.data(), static_cast<std::size_t>(p.Count)), p.Count,
                        Stream);
        // This unpacker writes every value and fills no masks, so the masks are rebuilt from the
        // coefficients before the fast transform reads them.
        if (!fReference)
            ComputeGroupMasks(p.Coefs.data(), p.Count / 64, p.Masks.data());
        TransformPlane(i, Dest);
    }
}

// Writes one byte per block, with the planes back to back: for 320x240 that is 1200 + 300 + 300 =
// 1800 bytes.
void TOrsekPegCoder::UnPackIcon(uint8_t *Dest, int32_t ImgSize, const uint8_t *Data, int32_t DataSize) {
    const char *where = "TOrsekPegCoder.UnPackIcon";
    if (ImgSize != IconSize())
        RaiseStreetError(where, "ImgSize<>fWidth * fHeight div 64 div 2 * 3");
    int16_t m[64];
    GetMultipliers(m);
    // The thumbnail is the block mean: DC * M[0] / 64, as the full decode reconstructs a lone DC, with
    // the product kept to 16 bits as the full decode keeps it.
    const int64_t size = DataSize < 0 ? 0 : DataSize;
    int64_t at = 0;
    uint8_t *out = Dest;
    for (int i = 0; i < 3; ++i) {
        if (size - at < 4)
            RaiseStreetError(where, std::string("section ") + PlaneNames[i] + " runs past the frame data");
        const int64_t n = ReadLE32(Data + at);
        at += 4;
        if (size - at < n)
            RaiseStreetError(where, std::string("section ") + PlaneNames[i] + " runs past the frame data");
        TPlane &p = fPlanes[i];
        const int32_t blocks = p.Count / 64;
        // Only the first `blocks` values of each section are read; at += n then steps over the
        // rest.
        const int32_t got =
            UnPackSmallInts(std::span<int16_t>(p.Coefs.data(), static_cast<std::size_t>(p.Count)), blocks,
                            Data + at, static_cast<int32_t>(n));
        if (got < blocks)
            RaiseStreetError(where, std::string("plane ") + PlaneNames[i] + " holds " + std::to_string(got) +
                                        " DC values, expected " + std::to_string(blocks));
        for (int32_t b = 0; b < blocks; ++b) {
            // The int16 cast wraps the product before the division, which truncates toward zero;
            // DC 100 with M[0] 8 gives 800 / 64 = 12, and -70 / 64 = -1, which clamps to 0.
            const int32_t v = static_cast<int16_t>(p.Coefs[b] * m[0]) / 64;
            out[b] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
        out += blocks;
        at += n;
    }
}

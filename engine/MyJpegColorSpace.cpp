/*
 * Converts a planar YUV 4:2:0 buffer into blue, green, red, fourth-byte pixels, and sharpens a
 * luma plane in place, each with a scalar reference path and an SSE2 path that reproduces its
 * bytes exactly. Conversion walks the picture two luma rows at a time, because each chroma row
 * serves two. The SSE2 version does sixteen pixels per step and hands the leftover columns to the
 * same scalar helper. Sharpening first takes a scaled, edge-padded copy of the whole plane, then
 * walks adjacent row pairs, each pair's second row becoming the next pair's first. YuvToBitmap and
 * SharpenYuvPlane are the checked or dispatching entry points.
 */
#include "engine/MyJpegColorSpace.h"

#include "engine/StreetError.h"

#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Saturates to the byte range, e.g. -12 gives 0 and 300 gives 255; packus gives the same result in
// the SSE2 path.
uint8_t Clamp255(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Chroma bytes are offsets from 127 taken as a signed byte: 0..254 give -127..127 and 255 gives -128.
int ChromaOffset(uint8_t c) {
    // For example 200 gives 73 and 0 gives -127; wrapping through uint8_t before the signed cast
    // is exactly what _mm_sub_epi8 does in the SSE2 path.
    return static_cast<int8_t>(static_cast<uint8_t>(c - 127));
}

// Each chroma term is the coefficient times the offset, shifted right by 8, which floors negative
// values (su -10 gives -4540 >> 8 = -18), just as mulhi does on offsets times 256; y 100 with su
// 10 gives blue 100 + 17 = 117.
void ConvertPixel(int y, int sv, int su, bool keyBlack, uint8_t *px) {
    px[0] = Clamp255(y + ((454 * su) >> 8));
    px[1] = Clamp255(y - ((183 * sv) >> 8) - ((88 * su) >> 8));
    px[2] = Clamp255(y + ((359 * sv) >> 8));
    // With keyBlack the fourth byte is 255 unless all three channels came out 0; without keyBlack
    // it is always 0.
    px[3] = keyBlack && (px[0] | px[1] | px[2]) != 0 ? 255 : 0;
}

// Converts pixels [x0, Width) of rows 2i and 2i+1 with the scalar formula.
void ConvertRowPairTail(const uint8_t *y0, const uint8_t *y1, const uint8_t *v, const uint8_t *u, int32_t x0,
                        int32_t width, bool keyBlack, uint8_t *d0, uint8_t *d1) {
    // One V and one U sample serve two horizontal neighbours in both rows, e.g. x 6 and 7 both use
    // v[3].
    for (int32_t x = x0; x < width; ++x) {
        const int sv = ChromaOffset(v[x / 2]);
        const int su = ChromaOffset(u[x / 2]);
        ConvertPixel(y0[x], sv, su, keyBlack, d0 + 4 * x);
        ConvertPixel(y1[x], sv, su, keyBlack, d1 + 4 * x);
    }
}

// Clamps after each step, as _mm_subs_epu8 then _mm_adds_epu8 do, so p 10, sub 20, add 5 gives 5
// rather than 0.
uint8_t SubAdd(uint8_t p, uint8_t sub, uint8_t add) {
    const int d = p - sub < 0 ? 0 : p - sub;
    return static_cast<uint8_t>(d + add > 255 ? 255 : d + add);
}

// Zero sizes pass; negative or odd ones throw, since every chroma sample covers a 2x2 block.
void CheckSizes(const char *where, int32_t width, int32_t height) {
    if (width < 0 || height < 0 || (width & 1) || (height & 1))
        RaiseStreetError(where, "picture size " + std::to_string(width) + "x" + std::to_string(height) +
                                    " is not even");
}

} // namespace

void YuvToBgrxRef(const uint8_t *Buffer, int32_t Width, int32_t Height, uint8_t *Dest, std::ptrdiff_t Stride,
                  bool KeyBlack) {
    // The planes sit back to back: Width*Height luma bytes, then V, then U, each
    // (Width/2)*(Height/2) bytes; a 4x2 picture has V at offset 8 and U at offset 10.
    const std::ptrdiff_t cw = Width / 2;
    const uint8_t *vPlane = Buffer + static_cast<std::ptrdiff_t>(Width) * Height;
    const uint8_t *uPlane = vPlane + cw * (Height / 2);
    // Each iteration converts luma rows 2i and 2i+1 with chroma row i.
    for (int32_t i = 0; i < Height / 2; ++i)
        ConvertRowPairTail(Buffer + 2 * i * static_cast<std::ptrdiff_t>(Width),
                           Buffer + (2 * i + 1) * static_cast<std::ptrdiff_t>(Width), vPlane + i * cw,
                           uPlane + i * cw, 0, Width, KeyBlack, Dest + 2 * i * Stride,
                           Dest + (2 * i + 1) * Stride);
}

#if defined(__SSE2__)
namespace {

// Four pixels with their fourth byte 255, or 0 where the pixel is pure black: set with keyBlack, else as
// they are (0).
inline __m128i Keyed(__m128i px, __m128i keyBlack) {
    // A lane is all zero only when blue, green and red are all 0, because the fourth byte is 0
    // from the unpack with zero; such lanes stay 0 and the others take keyBlack's 0xFF.
    const __m128i black = _mm_cmpeq_epi32(px, _mm_setzero_si128());
    return _mm_or_si128(px, _mm_andnot_si128(black, keyBlack));
}

// 16 pixels of one row: luma bytes y, per-pair chroma terms (eight lanes, each for two pixels). keyBlack:
// 0xFF000000 in each lane to key pure black, else zeros. Large aligned pictures are written with streaming
// stores: they are four times the decoded buffer and would only push it out of the cache.
template <bool Stream>
inline void ConvertRow16(const uint8_t *y, __m128i dR, __m128i dG, __m128i dB, __m128i keyBlack, uint8_t *d) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y));
    const __m128i yLo = _mm_unpacklo_epi8(yy, zero), yHi = _mm_unpackhi_epi8(yy, zero);
    // Duplicating each 16-bit chroma term gives one term per pixel: dR lanes 0..3 cover pixels
    // 0..7, lanes 4..7 cover pixels 8..15.
    const __m128i rLo = _mm_unpacklo_epi16(dR, dR), rHi = _mm_unpackhi_epi16(dR, dR);
    const __m128i gLo = _mm_unpacklo_epi16(dG, dG), gHi = _mm_unpackhi_epi16(dG, dG);
    const __m128i bLo = _mm_unpacklo_epi16(dB, dB), bHi = _mm_unpackhi_epi16(dB, dB);
    // packus saturates to 0..255 as Clamp255 does; the 16-bit sums cannot wrap, since luma is at
    // most 255 and no term exceeds 227 in magnitude.
    const __m128i r = _mm_packus_epi16(_mm_add_epi16(yLo, rLo), _mm_add_epi16(yHi, rHi));
    const __m128i g = _mm_packus_epi16(_mm_sub_epi16(yLo, gLo), _mm_sub_epi16(yHi, gHi));
    const __m128i b = _mm_packus_epi16(_mm_add_epi16(yLo, bLo), _mm_add_epi16(yHi, bHi));
    // Interleaving blue with green and red with zero, then these pairs as 16-bit units, yields
    // blue, green, red, 0 in each 32-bit lane; p0 to p3 are pixels 0..3, 4..7, 8..11 and 12..15.
    const __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
    const __m128i r0Lo = _mm_unpacklo_epi8(r, zero), r0Hi = _mm_unpackhi_epi8(r, zero);
    auto *out = reinterpret_cast<__m128i *>(d);
    const __m128i p0 = Keyed(_mm_unpacklo_epi16(bgLo, r0Lo), keyBlack);
    const __m128i p1 = Keyed(_mm_unpackhi_epi16(bgLo, r0Lo), keyBlack);
    const __m128i p2 = Keyed(_mm_unpacklo_epi16(bgHi, r0Hi), keyBlack);
    const __m128i p3 = Keyed(_mm_unpackhi_epi16(bgHi, r0Hi), keyBlack);
    // Streaming stores need 16-byte aligned addresses; YuvToBgrxSse2 picks this variant only when
    // Dest and Stride are multiples of 16, so d + 64g stays aligned.
    if constexpr (Stream) {
        _mm_stream_si128(out + 0, p0);
        _mm_stream_si128(out + 1, p1);
        _mm_stream_si128(out + 2, p2);
        _mm_stream_si128(out + 3, p3);
    } else {
        _mm_storeu_si128(out + 0, p0);
        _mm_storeu_si128(out + 1, p1);
        _mm_storeu_si128(out + 2, p2);
        _mm_storeu_si128(out + 3, p3);
    }
}

// Eight chroma bytes to signed offsets (c - 127 as a signed byte) times 256 in 16-bit lanes: mulhi with
// the coefficient then gives floor(coefficient * offset / 256) exactly.
inline __m128i ChromaTimes256(const uint8_t *c) {
    const __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(c));
    // Example: 200 gives 73, then 73*256 = 18688, and mulhi with 359 gives (18688*359) >> 16 =
    // 102, the same as (359*73) >> 8 in ConvertPixel.
    const __m128i s = _mm_sub_epi8(raw, _mm_set1_epi8(127));
    return _mm_unpacklo_epi8(_mm_setzero_si128(), s); // the signed byte in the high half
}

template <bool Stream>
void YuvToBgrxRows(const uint8_t *Buffer, int32_t Width, int32_t Height, uint8_t *Dest, std::ptrdiff_t Stride,
                   bool KeyBlack) {
    const __m128i keyBlack = KeyBlack ? _mm_set1_epi32(int32_t(0xFF000000u)) : _mm_setzero_si128();
    const std::ptrdiff_t cw = Width / 2;
    const uint8_t *vPlane = Buffer + static_cast<std::ptrdiff_t>(Width) * Height;
    const uint8_t *uPlane = vPlane + cw * (Height / 2);
    // Each group takes 16 luma bytes per row and 8 bytes each of V and U, and writes 64 bytes per
    // row; a picture 100 wide has 6 groups, and its last 4 pixels go to ConvertRowPairTail.
    const int32_t groups = Width / 16;
    const __m128i kR = _mm_set1_epi16(359), kGv = _mm_set1_epi16(183), kGu = _mm_set1_epi16(88),
                  kB = _mm_set1_epi16(454);
    for (int32_t i = 0; i < Height / 2; ++i) {
        const uint8_t *y0 = Buffer + 2 * i * static_cast<std::ptrdiff_t>(Width);
        const uint8_t *y1 = y0 + Width;
        const uint8_t *v = vPlane + i * cw;
        const uint8_t *u = uPlane + i * cw;
        uint8_t *d0 = Dest + 2 * i * Stride;
        uint8_t *d1 = d0 + Stride;
        for (int32_t g = 0; g < groups; ++g) {
            const __m128i sv = ChromaTimes256(v + 8 * g);
            const __m128i su = ChromaTimes256(u + 8 * g);
            const __m128i dR = _mm_mulhi_epi16(sv, kR);
            // Green's two terms are floored separately and then added, as in ConvertPixel, so the
            // sum matches the scalar path.
            const __m128i dG = _mm_add_epi16(_mm_mulhi_epi16(sv, kGv), _mm_mulhi_epi16(su, kGu));
            const __m128i dB = _mm_mulhi_epi16(su, kB);
            ConvertRow16<Stream>(y0 + 16 * g, dR, dG, dB, keyBlack, d0 + 64 * g);
            ConvertRow16<Stream>(y1 + 16 * g, dR, dG, dB, keyBlack, d1 + 64 * g);
        }
        // Width is even, so 0 to 14 pixels are left over; they go through the scalar path with
        // ordinary stores.
        ConvertRowPairTail(y0, y1, v, u, 16 * groups, Width, KeyBlack, d0, d1);
    }
    // The fence orders the weakly ordered streaming stores before any later store.
    if constexpr (Stream)
        _mm_sfence();
}

} // namespace

void YuvToBgrxSse2(const uint8_t *Buffer, int32_t Width, int32_t Height, uint8_t *Dest, std::ptrdiff_t Stride,
                   bool KeyBlack) {
    // Streaming starts at 1 MiB of destination (Stride * Height bytes), e.g. a 512x512 picture
    // with Stride 2048.
    const bool aligned = (reinterpret_cast<std::uintptr_t>(Dest) % 16) == 0 && Stride % 16 == 0;
    if (aligned && Stride * Height >= (std::ptrdiff_t(1) << 20))
        YuvToBgrxRows<true>(Buffer, Width, Height, Dest, Stride, KeyBlack);
    else
        YuvToBgrxRows<false>(Buffer, Width, Height, Dest, Stride, KeyBlack);
}
#else
void YuvToBgrxSse2(const uint8_t *Buffer, int32_t Width, int32_t Height, uint8_t *Dest, std::ptrdiff_t Stride,
                   bool KeyBlack) {
    YuvToBgrxRef(Buffer, Width, Height, Dest, Stride, KeyBlack);
}
#endif

void YuvToBitmap(TFrameBitmap &Bitmap, const uint8_t *Buffer, int32_t Width, int32_t Height, bool KeyBlack) {
    CheckSizes("YuvToBitmap", Width, Height);
    // A stride below 4*Width bytes is refused, negative strides included.
    if (Bitmap.Width != Width || Bitmap.Height != Height ||
        Bitmap.Stride < 4 * static_cast<std::ptrdiff_t>(Width))
        RaiseStreetError("YuvToBitmap", "bitmap size differs from the picture's");
    // An empty picture returns before ScanLine(0) is asked for.
    if (Width == 0 || Height == 0)
        return;
    YuvToBgrxSse2(Buffer, Width, Height, Bitmap.ScanLine(0), Bitmap.Stride, KeyBlack);
}

// ---- sharpening ----

namespace {

// The scaled copy S with one repeated byte at each row end, so that neighbours at x - 1 and x + 1 are
// plain loads: row r starts at Row(r), Row(r)[-1] = Row(r)[0], Row(r)[Width] = Row(r)[Width - 1].
class TScaledCopy {
public:
    // Each byte of the copy is src*factor >> 16, so 200 with factor 32768 gives 100.
    TScaledCopy(const uint8_t *plane, int32_t width, int32_t height, uint16_t factor)
        : stride_(static_cast<std::ptrdiff_t>(width) + 2),
          bytes_(static_cast<std::size_t>(stride_ * height + 16)) {
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t *src = plane + r * static_cast<std::ptrdiff_t>(width);
            uint8_t *dst = Row(r);
            for (int32_t x = 0; x < width; ++x)
                dst[x] = static_cast<uint8_t>((src[x] * static_cast<uint32_t>(factor)) >> 16);
            // Padding with the edge byte makes the left term at x 0 and the right term at x
            // Width-1 read the edge pixel itself.
            dst[-1] = dst[0];
            dst[width] = dst[width - 1];
        }
    }
    // Row r starts one byte into its Width+2 slot, so index -1 is its left pad.
    uint8_t *Row(int32_t r) { return bytes_.data() + r * stride_ + 1; }

private:
    std::ptrdiff_t stride_;
    std::vector<uint8_t> bytes_;
};

void SharpenColumns(uint8_t *p0, uint8_t *p1, const uint8_t *s0, const uint8_t *s1, int32_t x0,
                    int32_t width) {
    // Because every SubAdd clamps, the order of the four steps matters and the SSE2 loop keeps it:
    // p0 trades its down, left and right neighbours for its own scaled value, and p1 trades its up
    // neighbour for its own.
    for (int32_t x = x0; x < width; ++x) {
        p0[x] = SubAdd(p0[x], s1[x], s0[x]);
        p1[x] = SubAdd(p1[x], s0[x], s1[x]);
        p0[x] = SubAdd(p0[x], s0[x - 1], s0[x]);
        p0[x] = SubAdd(p0[x], s0[x + 1], s0[x]);
    }
}

} // namespace

void SharpenYuvPlaneRef(uint8_t *Plane, int32_t Width, int32_t Height, uint16_t Factor) {
    if (Width <= 0 || Height < 2)
        return;
    // The copy is taken before any row changes, so every step reads original, unsharpened
    // neighbours.
    TScaledCopy s(Plane, Width, Height, Factor);
    // Row r+1 is p1 of pair r and then p0 of pair r+1, so it gets its up term before its down,
    // left and right terms; rows 0 and Height-1 each take part in one pair only.
    for (int32_t r = 0; r + 1 < Height; ++r)
        SharpenColumns(Plane + r * static_cast<std::ptrdiff_t>(Width),
                       Plane + (r + 1) * static_cast<std::ptrdiff_t>(Width), s.Row(r), s.Row(r + 1), 0,
                       Width);
}

#if defined(__SSE2__)
void SharpenYuvPlaneSse2(uint8_t *Plane, int32_t Width, int32_t Height, uint16_t Factor) {
    if (Width <= 0 || Height < 2)
        return;
    TScaledCopy s(Plane, Width, Height, Factor);
    // Width rounded down to a multiple of 16, e.g. 100 gives 96; the last columns go to
    // SharpenColumns.
    const int32_t whole = Width & ~15;
    for (int32_t r = 0; r + 1 < Height; ++r) {
        uint8_t *p0 = Plane + r * static_cast<std::ptrdiff_t>(Width);
        uint8_t *p1 = p0 + Width;
        const uint8_t *s0 = s.Row(r);
        const uint8_t *s1 = s.Row(r + 1);
        for (int32_t x = 0; x < whole; x += 16) {
            auto load = [](const uint8_t *q) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
            };
            // At x 0, left reads the pad byte Row(r)[-1]; in the last full block, right can read
            // Row(r)[Width], the right pad.
            const __m128i c0 = load(s0 + x), c1 = load(s1 + x), left = load(s0 + x - 1),
                          right = load(s0 + x + 1);
            __m128i a = load(p0 + x), b = load(p1 + x);
            // The saturating byte operations are SubAdd on 16 lanes, in the same four-step order.
            a = _mm_adds_epu8(_mm_subs_epu8(a, c1), c0);
            b = _mm_adds_epu8(_mm_subs_epu8(b, c0), c1);
            a = _mm_adds_epu8(_mm_subs_epu8(a, left), c0);
            a = _mm_adds_epu8(_mm_subs_epu8(a, right), c0);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(p0 + x), a);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(p1 + x), b);
        }
        SharpenColumns(p0, p1, s0, s1, whole, Width);
    }
}
#else
void SharpenYuvPlaneSse2(uint8_t *Plane, int32_t Width, int32_t Height, uint16_t Factor) {
    SharpenYuvPlaneRef(Plane, Width, Height, Factor);
}
#endif

void SharpenYuvPlane(uint8_t *Plane, int32_t Width, int32_t Height, uint16_t Factor) {
    SharpenYuvPlaneSse2(Plane, Width, Height, Factor);
}

// Example: 50 gives (3276800+50)/100 = 32768 and 1 gives 655; 100 % stops at 65535, because 65536
// does not fit in uint16_t.
uint16_t SharpenFactorFromPercent(int32_t Percent) {
    if (Percent <= 0)
        return 0;
    if (Percent >= 100)
        return 65535;
    return static_cast<uint16_t>((Percent * 65536 + 50) / 100);
}

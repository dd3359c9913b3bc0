/*
 * Turns the raw fields of metafile records into usable values: failure messages that name the
 * record, rounded integer scaling, text decoded from a record's character set, and images built
 * from device-independent and device-dependent bitmaps. PackedDibImage splits a packed bitmap into
 * header, colour table and pixels. DibImage then wraps those parts into an in-memory bitmap file
 * for TBitmap to check and decode, and converts the result to a QImage for mono, alpha or plain
 * use. Text decoding shares one cached decoder per code page and reports, for each output
 * character, how many input bytes produced it.
 */
#include "platform/gdi/MetafileRecords.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/GdiFont.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

// Prefixes the reason with the record type and byte offset, so every failure inside a record says
// where it happened.
void TRecordBytes::Fail(const std::string &reason) const {
    char head[96];
    std::snprintf(head, sizeof head,
                  "record of type %u at offset %zu is malformed: ", static_cast<unsigned>(type_), offset_);
    RaisePlatformError("TMetafile.Play", head + reason);
}

// Computes a * b / c with a 64-bit product, rounded to nearest with halves away from zero.
// MulDiv(-5, 1, 2) gives -(5 + 1) / 2 = -3 for -2.5, and MulDiv(5, 1, 2) gives 3. The quotient is
// narrowed to 32 bits.
int32_t MulDiv(int64_t a, int64_t b, int64_t c) {
    const int64_t p = a * b;
    const int64_t half = (c < 0 ? -c : c) / 2;
    const bool negative = (p < 0) != (c < 0);
    const int64_t q = ((p < 0 ? -p : p) + half) / (c < 0 ? -c : c);
    return static_cast<int32_t>(negative ? -q : q);
}

namespace {

// The toolkit's name of the code page of a character set; nullptr for a set it is not asked about.
const char *CodePageOf(uint8_t charSet) {
    // Sets 0 and 1 map to the same code page as 204 here; unlisted sets return nullptr, which
    // DecodeText treats as undecodable.
    switch (charSet) {
    case 0:   // ANSI
    case 1:   // default
    case 204: // Cyrillic
        return "windows-1251";
    case 238:
        return "windows-1250"; // Eastern European
    case 161:
        return "windows-1253"; // Greek
    case 162:
        return "windows-1254"; // Turkish
    case 177:
        return "windows-1255"; // Hebrew
    case 178:
        return "windows-1256"; // Arabic
    case 186:
        return "windows-1257"; // Baltic
    case 163:
        return "windows-1258"; // Vietnamese
    case 222:
        return "windows-874"; // Thai
    case 128:
        return "Shift_JIS";
    case 129:
        return "windows-949"; // Hangul
    case 134:
        return "GBK"; // GB2312
    case 136:
        return "Big5";
    default:
        return nullptr;
    }
}

// One decoder a code page, made on first use (drawing runs on one thread); nullptr when the toolkit has none.
QStringDecoder *DecoderOf(const char *codePage) {
    // Keyed by code page name. A decoder the toolkit cannot provide stays in the map, so later
    // requests return nullptr without building it again.
    static std::map<std::string, std::unique_ptr<QStringDecoder>> decoders;
    auto &slot = decoders[codePage];
    if (!slot)
        slot = std::make_unique<QStringDecoder>(codePage);
    if (!slot->isValid())
        return nullptr;
    // Resetting drops any half-finished multibyte sequence left over from the previous text.
    slot->resetState();
    return slot.get();
}

} // namespace

TDecodedText DecodeText(const char *bytes, std::size_t n, uint8_t charSet, const QString &faceName) {
    TDecodedText out;
    const QByteArrayView view(bytes, static_cast<qsizetype>(n));
    // Symbol text maps each byte one to one into the block starting at U+F000, so byte 0x41
    // becomes U+F041 and every character counts as one byte.
    if (charSet == SymbolCharSet || IsSymbolFace(faceName)) {
        out.Text.reserve(static_cast<qsizetype>(n));
        for (std::size_t i = 0; i < n; ++i)
            out.Text.append(QChar(char16_t(0xF000 + static_cast<uint8_t>(bytes[i]))));
        out.Bytes.assign(n, 1);
        return out;
    }
    const char *codePage = CodePageOf(charSet);
    QStringDecoder *decoder = codePage ? DecoderOf(codePage) : nullptr;
    // An unknown set is marked Undecodable but is still decoded as windows-1251, so something is
    // drawn; Latin-1 is the last resort when even that decoder is missing.
    if (!decoder) {
        out.Undecodable = true;
        decoder = DecoderOf("windows-1251");
    }
    if (!decoder) {
        out.Text = QString::fromLatin1(view);
        out.Bytes.assign(n, 1);
        return out;
    }
    out.Text = decoder->decode(view);
    // As many characters as bytes is taken to mean one byte per character, which skips the slow
    // byte-by-byte path.
    if (static_cast<std::size_t>(out.Text.size()) == n) {
        out.Bytes.assign(n, 1);
        return out;
    }
    // A code page of lead and trail bytes: byte by byte, to know which bytes made each character.
    decoder->resetState();
    out.Text.clear();
    int pending = 0;
    // pending counts the bytes fed since the last character came out. The first character of a
    // part gets that count, and further characters from the same byte get 0. For a two-byte
    // Shift_JIS character, the lead byte yields nothing (pending 1) and the trail byte yields one
    // character recorded as 2 bytes.
    for (std::size_t i = 0; i < n; ++i) {
        ++pending;
        const QString part = decoder->decode(view.sliced(static_cast<qsizetype>(i), 1));
        for (qsizetype k = 0; k < part.size(); ++k) {
            out.Text.append(part[k]);
            out.Bytes.push_back(k == 0 ? pending : 0);
        }
        if (!part.isEmpty())
            pending = 0;
    }
    // Folding the trailing bytes into the last character keeps the counts summing to n whenever
    // any character was produced.
    if (pending > 0 && !out.Bytes.empty())
        out.Bytes.back() += pending; // a lead byte at the end shows nothing
    return out;
}

namespace {

// The layout of a bitmap's info header.
struct TDibHeader {
    uint32_t Size = 0;
    int64_t Width = 0, Height = 0;
    uint32_t Bits = 0, Compression = 0, ClrUsed = 0;
    uint64_t Masks = 0;   // bytes of colour masks after the header
    uint64_t Entry = 4;   // bytes of a colour-table entry
    uint64_t Colours = 0; // entries the header asks for
    bool Known = false;
};

// A header size of 12 selects the short layout, with 16-bit dimensions and 3-byte colour entries.
// Sizes of 40 or more select the long layout, with signed 32-bit dimensions, compression and
// used-colour count. Any other size leaves Known false and the fields at their defaults.
TDibHeader ReadDibHeader(const TRecordBytes &r, std::size_t at) {
    TDibHeader h;
    h.Size = r.Get<uint32_t>(at);
    if (h.Size == 12) {
        h.Width = r.Get<uint16_t>(at + 4);
        h.Height = r.Get<uint16_t>(at + 6);
        h.Bits = r.Get<uint16_t>(at + 10);
        h.Entry = 3;
        h.Known = true;
    } else if (h.Size >= 40) {
        h.Width = r.Get<int32_t>(at + 4);
        h.Height = r.Get<int32_t>(at + 8);
        h.Bits = r.Get<uint16_t>(at + 14);
        h.Compression = r.Get<uint32_t>(at + 16);
        h.ClrUsed = r.Get<uint32_t>(at + 32);
        // The three 4-byte masks are counted only after a header of exactly 40 bytes with
        // compression 3.
        h.Masks = h.Compression == 3 && h.Size == 40 ? 12 : 0;
        h.Known = true;
    }
    // Up to 8 bits a table is expected. Its length is ClrUsed when that is set and below the full
    // count, else 2^Bits: 4 bits with ClrUsed 0 or 20 both give 16. Deeper bitmaps count no table.
    if (h.Bits <= 8)
        h.Colours = h.ClrUsed != 0 && h.ClrUsed < (1u << h.Bits) ? h.ClrUsed : uint64_t(1) << h.Bits;
    return h;
}

// Bytes the record's colour table takes: colours, 16-bit palette indices, or nothing.
uint64_t RecordTableBytes(const TDibHeader &h, uint32_t usage) {
    // Usage 2 means no table, usage 1 means 16-bit indices, and any other value means full
    // entries; an 8-bit long header with usage 0 takes 256 * 4 = 1024 bytes.
    return usage == 2 ? 0 : h.Colours * (usage == 1 ? 2 : h.Entry);
}

} // namespace

QImage DibImage(const TRecordBytes &r, std::size_t offBmi, uint64_t cbBmi, std::size_t offBits,
                uint64_t cbBits, const TDibOptions &options, bool *bottomUp) {
    r.Need(offBmi, cbBmi, 1);
    r.Need(offBits, cbBits, 1);
    const uint32_t headerSize = r.Get<uint32_t>(offBmi);
    if (headerSize > cbBmi)
        r.Fail("the bitmap header runs past its size");
    const TDibHeader h = ReadDibHeader(r, offBmi);
    if (h.Compression != 0 && h.Compression != 3)
        return QImage(); // run lengths and embedded pictures are not drawn
    // A short header is always bottom-up; a long one is bottom-up when its height is positive.
    if (bottomUp)
        *bottomUp = h.Size < 40 || h.Height > 0;
    // A bitmap file of the header, the colours and the pixels, read by the checked file reader. The colour
    // table is given in full: the colours present (none where the record holds palette indices or no
    // table), the rest black.
    uint64_t head = cbBmi, info = cbBmi;
    // head is the number of bytes copied from the record, and info is the space reserved for the
    // header and the full table. The gap between them stays zero, which becomes the black padding.
    // Usage other than 0 copies no colours, so its table is all black. An unknown header is copied
    // whole, with no table added.
    if (h.Known) {
        const uint64_t fixed = std::min<uint64_t>(cbBmi, uint64_t(h.Size) + h.Masks);
        const uint64_t present = options.Usage == 0 ? std::min(h.Colours, (cbBmi - fixed) / h.Entry) : 0;
        head = fixed + present * h.Entry;
        info = fixed + h.Colours * h.Entry;
    }
    // The 14-byte file header comes first, then info, then the pixels, so the pixel offset written
    // below is 14 + info.
    const uint64_t total = 14 + info + cbBits;
    if (total > TBitmap::MaxBytes)
        r.Fail("the bitmap is too large");
    std::vector<uint8_t> file(static_cast<std::size_t>(total), 0);
    const uint32_t size32 = static_cast<uint32_t>(total), offset32 = static_cast<uint32_t>(14 + info);
    file[0] = 'B';
    file[1] = 'M';
    std::memcpy(&file[2], &size32, 4);
    std::memcpy(&file[10], &offset32, 4);
    std::memcpy(&file[14], r.Data() + offBmi, static_cast<std::size_t>(head));
    if (cbBits > 0)
        std::memcpy(&file[14 + static_cast<std::size_t>(info)], r.Data() + offBits,
                    static_cast<std::size_t>(cbBits));
    TBitmap bitmap;
    try {
        bitmap.LoadFromBytes(file.data(), file.size(), "bitmap");
    } catch (const EBitmapError &e) {
        // Reader errors become record failures, so the message carries the record type and offset.
        r.Fail(e.what());
    }
    // Under mono or palette-index usage, a 1-bit bitmap ignores its table: bit 0 is black and bit
    // 1 white, read most significant bit first.
    const bool mono = options.Mono || options.Usage != 0;
    if (mono && bitmap.PixelFormat() == TPixelFormat::pf1bit) {
        QImage indices(bitmap.Width(), bitmap.Height(), QImage::Format_Indexed8);
        indices.setColorTable({0xFF000000u, 0xFFFFFFFFu});
        for (int y = 0; y < bitmap.Height(); ++y) {
            const uint8_t *bits = bitmap.ScanLine(y);
            uint8_t *out = indices.scanLine(y);
            for (int x = 0; x < bitmap.Width(); ++x)
                out[x] = (bits[x >> 3] >> (7 - (x & 7))) & 1;
        }
        return indices;
    }
    // Pixels are stored blue, green, red, alpha. Clamping each channel to alpha keeps the
    // premultiplied image valid: B 200, G 10, R 255, A 128 becomes red 128, green 10, blue 128.
    if (options.Alpha && bitmap.PixelFormat() == TPixelFormat::pf32bit) {
        QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < bitmap.Height(); ++y) {
            const uint8_t *p = bitmap.ScanLine(y);
            auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < bitmap.Width(); ++x, p += 4) {
                // A premultiplied colour never exceeds its alpha.
                const int a = p[3];
                out[x] = qRgba(std::min<int>(p[2], a), std::min<int>(p[1], a), std::min<int>(p[0], a), a);
            }
        }
        return image;
    }
    return bitmap.ToQImage();
}

QImage PackedDibImage(const TRecordBytes &r, std::size_t at, const TDibOptions &options, bool *bottomUp) {
    // A packed bitmap lays out header, optional masks, colour table and pixels end to end, from at
    // to the end of the record.
    const TDibHeader h = ReadDibHeader(r, at);
    if (at > r.Size() || h.Size > r.Size() - at)
        r.Fail("the bitmap header runs past the record");
    uint64_t table = RecordTableBytes(h, options.Usage);
    // available is what follows the header and masks, clamped at zero when they overrun the
    // record.
    const uint64_t available = r.Size() - at - std::min<uint64_t>(r.Size() - at, uint64_t(h.Size) + h.Masks);
    if (h.Known && (h.Compression == 0 || h.Compression == 3) && h.Width > 0 && h.Bits > 0 && h.Bits <= 32) {
        // Where the record is too short for the whole table and the pixels, the table is what is short.
        const uint64_t rowBytes = (uint64_t(h.Width) * h.Bits + 31) / 32 * 4;
        const uint64_t pixels = rowBytes * uint64_t(h.Height < 0 ? -h.Height : h.Height);
        if (available < table + pixels && available >= pixels)
            table = (available - pixels) / h.Entry * h.Entry;
    }
    const uint64_t cbBmi = uint64_t(h.Size) + h.Masks + table;
    if (cbBmi > r.Size() - at)
        r.Fail("the bitmap header and colours run past the record");
    // The pixels run from the end of the table to the end of the record.
    const std::size_t offBits = at + static_cast<std::size_t>(cbBmi);
    return DibImage(r, at, cbBmi, offBits, r.Size() - offBits, options, bottomUp);
}

QImage DdbImage(const TRecordBytes &r, std::size_t bitsAt, int width, int height, int planes, int bitsPixel,
                std::size_t givenRowBytes) {
    // Sizes and plane counts that cannot be laid out fail the record, while depths other than 1,
    // 24 and 32 only give a null image.
    if (width <= 0 || height <= 0)
        r.Fail("bitmap of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    if (planes != 1)
        r.Fail("bitmap of " + std::to_string(planes) + " planes");
    if (bitsPixel != 1 && bitsPixel != 24 && bitsPixel != 32)
        return QImage();
    // Rows are padded to 2 bytes unless the record gives a longer stride: width 10 at 1 bit needs
    // (10 + 15) >> 4 = 1 word, so 2 bytes.
    const std::size_t rowBytes =
        std::max(givenRowBytes, ((std::size_t(width) * std::size_t(bitsPixel) + 15) >> 4) << 1);
    // Asks the record for height rows of rowBytes each before any pixel is read.
    r.Need(bitsAt, static_cast<uint64_t>(height), rowBytes);
    // The pixel count is capped at MaxSide * 4096 before any image is allocated.
    if (uint64_t(width) * uint64_t(height) > uint64_t(TBitmap::MaxSide) * 4096)
        r.Fail("the bitmap is too large");
    const uint8_t *bits = r.Data() + bitsAt;
    // One-bit rows are read most significant bit first into a two-entry black and white table.
    if (bitsPixel == 1) {
        QImage image(width, height, QImage::Format_Indexed8);
        image.setColorTable({0xFF000000u, 0xFFFFFFFFu});
        for (int y = 0; y < height; ++y) {
            const uint8_t *row = bits + std::size_t(y) * rowBytes;
            uint8_t *out = image.scanLine(y);
            for (int x = 0; x < width; ++x)
                out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        }
        return image;
    }
    QImage image(width, height, QImage::Format_RGB32);
    // 24-bit and 32-bit pixels are read 3 or 4 bytes apart in blue, green, red order, and a fourth
    // byte is ignored.
    const std::size_t step = std::size_t(bitsPixel) / 8;
    for (int y = 0; y < height; ++y) {
        const uint8_t *row = bits + std::size_t(y) * rowBytes;
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const uint8_t *px = row + std::size_t(x) * step;
            out[x] = qRgb(px[2], px[1], px[0]);
        }
    }
    return image;
}

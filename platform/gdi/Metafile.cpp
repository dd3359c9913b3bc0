/*
 * Loads, measures, saves and plays metafile pictures. The raw bytes sit in a shared, immutable
 * buffer, next to the kind and pixel size taken from the header. LoadFromFile bounds and reads a
 * file, then hands the bytes to LoadFromBytes. LoadFromBytes parses the header through the record
 * readers and replaces the state only afterwards, so a failed load leaves the previous picture in
 * place. MeasureLength inspects a header without loading it, and Play passes the stored bytes to
 * the enhanced or the Windows player according to the kind.
 */
#include "platform/gdi/Metafile.h"

#include "platform/PlatformError.h"
#include "platform/gdi/MetafileRecords.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstdlib>

namespace {

// Metafiles are pictures, not archives: a bound far above any real one keeps a corrupt size from
// allocating without limit.
constexpr qint64 MaxFileBytes = qint64(256) << 20;

// Copies the bytes instead of casting the pointer, so reads at any offset inside the buffer make
// no alignment assumption; the value comes out in host byte order.
uint32_t U32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t U16(const uint8_t *p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

} // namespace

// An enhanced metafile is recognised by a first value of 1 and a fixed signature at offset 40, and
// its total size is the value stored at offset 48.
uint64_t TMetafile::MeasureLength(const uint8_t *data, std::size_t available) {
    if (available >= 52 && U32(data) == 1 && U32(data + 40) == 0x464D4520)
        return U32(data + 48);
    // A recognised leading value marks a 22-byte header ahead of the Windows header, and measuring
    // then starts after it.
    std::size_t at = 0;
    if (available >= 22 && U32(data) == 0x9AC6CDD7)
        at = 22;
    // Fewer than 18 header bytes, or header fields other than 1 or 2 and then 9, mean the data
    // starts no metafile, so the result is 0.
    if (available < at + 18 || (U16(data + at) != 1 && U16(data + at) != 2) || U16(data + at + 2) != 9)
        return 0;
    // The declared size counts 16-bit words: 1000 words after a 22-byte lead give 22 + 2000 = 2022
    // bytes.
    const uint64_t declared = at + uint64_t(U32(data + at + 6)) * 2;
    // Writers disagree whether the size counts a placeable header: the end-of-file record decides.
    uint64_t pos = at + 18;
    while (pos + 6 <= available) {
        // Each record begins with its size in words and has its function number at offset 4. A
        // size under 6 bytes, or one running past the data, stops the walk and the declared size
        // is used instead. The loop test pos + 6 <= available keeps available - pos from
        // underflowing.
        const uint64_t n = uint64_t(U32(data + pos)) * 2;
        if (n < 6 || n > available - pos)
            break;
        // Function 0 ends the metafile: a 6-byte end record at offset 500 gives a length of 506.
        if (U16(data + pos + 4) == 0)
            return pos + n;
        pos += n;
    }
    return declared;
}

void TMetafile::LoadFromBytes(const uint8_t *data, std::size_t size, const std::string &name) {
    const char *where = "TMetafile.LoadFromFile";
    TMetafileKind kind;
    int width = 0, height = 0;
    bool emfPlusOnly = false;
    // A first value of 1 selects the enhanced reader; anything else goes to the Windows reader,
    // which raises on a malformed header.
    if (size >= 4 && U32(data) == 1) {
        const TEmfHeader h = ReadEmfHeader(data, size, where, name);
        kind = TMetafileKind::Enhanced;
        emfPlusOnly = h.EmfPlusOnly;
        // The frame is in 0.01 mm.
        width = std::abs(MulDiv(int64_t(h.Frame[2]) - h.Frame[0], 96, 2540));
        height = std::abs(MulDiv(int64_t(h.Frame[3]) - h.Frame[1], 96, 2540));
    } else {
        const TWmfHeader h = ReadWmfHeader(data, size, where, name);
        kind = TMetafileKind::Windows;
        if (h.Placeable) {
            // A zero units-per-inch falls back to 1440, which also keeps MulDiv from dividing by
            // zero.
            const int64_t inch = h.Inch ? h.Inch : 1440;
            width = std::abs(MulDiv(int64_t(h.Box[2]) - h.Box[0], 96, inch));
            height = std::abs(MulDiv(int64_t(h.Box[3]) - h.Box[1], 96, inch));
        } else {
            width = h.WindowExt[0];
            height = h.WindowExt[1];
        }
    }
    // The members change only from here on, after both readers have had their chance to raise.
    bytes_ = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    kind_ = kind;
    width_ = width;
    height_ = height;
    emfPlusOnly_ = emfPlusOnly;
}

void TMetafile::LoadFromFile(const std::string &fileName) {
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly))
        RaisePlatformError("TMetafile.LoadFromFile", fileName + ": " + file.errorString().toStdString());
    // The size is checked before reading, so an oversized file is refused without allocating for
    // it.
    if (file.size() > MaxFileBytes)
        RaisePlatformError("TMetafile.LoadFromFile", fileName + ": the file is too large for a metafile");
    const QByteArray bytes = file.readAll();
    // A short read shows up as a size mismatch and is reported with the device's error string.
    if (bytes.size() != file.size())
        RaisePlatformError("TMetafile.LoadFromFile", fileName + ": " + file.errorString().toStdString());
    LoadFromBytes(reinterpret_cast<const uint8_t *>(bytes.constData()),
                  static_cast<std::size_t>(bytes.size()), fileName);
}

void TMetafile::SaveToFile(const std::string &fileName) const {
    QSaveFile file(QString::fromStdString(fileName));
    const auto fail = [&] {
        RaisePlatformError("TMetafile.SaveToFile", fileName + ": " + file.errorString().toStdString());
    };
    if (!file.open(QIODevice::WriteOnly))
        fail();
    const std::vector<uint8_t> &bytes = *bytes_;
    if (file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size()))
        fail();
    // commit replaces the target only when it succeeds; otherwise the temporary file is discarded
    // and the old file stays.
    if (!file.commit())
        fail();
}

const std::shared_ptr<const std::vector<uint8_t>> &TMetafile::EmptyBytes() {
    // One empty buffer is shared by every default-constructed or cleared metafile, so bytes_ is
    // never null and Empty and Play can dereference it.
    static const auto empty = std::make_shared<const std::vector<uint8_t>>();
    return empty;
}

void TMetafile::Clear() {
    bytes_ = EmptyBytes();
    kind_ = TMetafileKind::None;
    width_ = height_ = 0;
    emfPlusOnly_ = false;
}

void TMetafile::Play(QPainter &painter, const QRectF &rect, std::vector<std::string> *notices) const {
    // A metafile of kind None plays nothing.
    if (kind_ == TMetafileKind::Enhanced)
        PlayEmf(bytes_->data(), bytes_->size(), painter, rect, notices);
    else if (kind_ == TMetafileKind::Windows)
        PlayWmf(bytes_->data(), bytes_->size(), painter, rect, notices);
}

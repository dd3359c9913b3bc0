/*
 * Converts printer settings between a QPrinter, the in-memory record and a fixed 28-byte
 * little-endian form for the settings store, and builds the store key. Encoding writes the magic,
 * version, body size and five int32 fields in a set order, which decoding reads back by fixed
 * offsets. Decoding refuses a record with the wrong length, header or a field out of range.
 * PrinterDevModeOf clamps copies and resolution, so a record made from a printer passes those
 * range checks.
 */
#include "platform/print/PrinterDevMode.h"

#include <QPrinter>

#include <algorithm>

namespace {

constexpr char Magic[4] = {'S', 'P', 'D', 'M'};
// Five fields of 4 bytes each; with the 8-byte header this makes RecordSize 28.
constexpr uint16_t BodySize = 20;

void PutU16(QByteArray &out, uint16_t v) {
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void PutI32(QByteArray &out, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((u >> shift) & 0xFF));
}

// Builds from the highest byte down, so the bytes are read least significant first: 0x1C 0x00
// gives 28. The caller keeps at + bytes within the array, which the size check in
// DecodePrinterDevMode ensures.
uint32_t GetU(const QByteArray &in, int at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(in[at + i]);
    return v;
}

bool InRange(int32_t v, int32_t lo, int32_t hi) {
    return v >= lo && v <= hi;
}

} // namespace

QByteArray EncodePrinterDevMode(const TPrinterDevMode &mode) {
    QByteArray out(Magic, 4);
    PutU16(out, TPrinterDevMode::Version);
    PutU16(out, BodySize);
    // This order is the record layout; the field list in DecodePrinterDevMode must follow it.
    for (int32_t v : {mode.Duplex, mode.ColorMode, mode.Copies, mode.PaperSource, mode.Resolution})
        PutI32(out, v);
    return out;
}

std::optional<TPrinterDevMode> DecodePrinterDevMode(const QByteArray &bytes) {
    if (bytes.size() != TPrinterDevMode::RecordSize || !bytes.startsWith(QByteArray(Magic, 4)) ||
        GetU(bytes, 4, 2) != TPrinterDevMode::Version || GetU(bytes, 6, 2) != BodySize)
        return std::nullopt;
    TPrinterDevMode m;
    int32_t *fields[] = {&m.Duplex, &m.ColorMode, &m.Copies, &m.PaperSource, &m.Resolution};
    for (int i = 0; i < 5; ++i)
        *fields[i] = static_cast<int32_t>(GetU(bytes, 8 + 4 * i, 4));
    if (!InRange(m.Duplex, QPrinter::DuplexNone, QPrinter::DuplexShortSide) ||
        !InRange(m.ColorMode, QPrinter::GrayScale, QPrinter::Color) ||
        !InRange(m.Copies, 1, TPrinterDevMode::MaxCopies) ||
        !InRange(m.PaperSource, QPrinter::OnlyOne, QPrinter::LastPaperSource) ||
        !InRange(m.Resolution, 0, TPrinterDevMode::MaxResolution))
        return std::nullopt;
    return m;
}

QString PrinterDevModeKey(const QString &appKey, const QString &printerName) {
    QString name = printerName;
    // A backslash separates key levels, so a printer named "office\hp" under appKey "App" stays
    // one key: "\App\Printers\office%hp".
    name.replace(u'\\', u'%');
    return QStringLiteral("\\") + appKey + QStringLiteral("\\Printers\\") + name;
}

void ApplyPrinterDevMode(QPrinter &printer, const TPrinterDevMode &mode) {
    printer.setDuplex(static_cast<QPrinter::DuplexMode>(mode.Duplex));
    printer.setColorMode(static_cast<QPrinter::ColorMode>(mode.ColorMode));
    printer.setCopyCount(mode.Copies);
    printer.setPaperSource(static_cast<QPrinter::PaperSource>(mode.PaperSource));
    // Zero keeps the resolution already set, such as the sheet's DPI.
    if (mode.Resolution > 0)
        printer.setResolution(mode.Resolution);
}

TPrinterDevMode PrinterDevModeOf(const QPrinter &printer) {
    TPrinterDevMode m;
    m.Duplex = printer.duplex();
    m.ColorMode = printer.colorMode();
    // A printer's copy count of 0 is stored as 1 and a resolution above MaxResolution as
    // MaxResolution.
    m.Copies = std::clamp(printer.copyCount(), 1, TPrinterDevMode::MaxCopies);
    m.PaperSource = printer.paperSource();
    m.Resolution = std::clamp(printer.resolution(), 0, TPrinterDevMode::MaxResolution);
    return m;
}

#pragma once
// What the printer dialog changes of a printer's settings, kept per printer in the settings store: duplex,
// colour mode, copies, paper source and resolution. Never the page size: the plan sheet sets the paper.
//
// Stored as a record of our own: "SPDM", a 16-bit version, a 16-bit body size, then the five fields as
// little-endian int32. A record of another version, size or with a field out of its range is not used.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

class QPrinter;

struct TPrinterDevMode {
    static constexpr uint16_t Version = 1;
    static constexpr int RecordSize = 28;
    static constexpr int32_t MaxCopies = 9999;
    static constexpr int32_t MaxResolution = 9600;

    int32_t Duplex = 0;      // QPrinter::DuplexMode
    int32_t ColorMode = 1;   // QPrinter::ColorMode: 0 grey scale, 1 colour
    int32_t Copies = 1;      // 1 .. MaxCopies
    int32_t PaperSource = 6; // QPrinter::PaperSource (6: automatic)
    int32_t Resolution = 0;  // dots per inch; 0: the printer's own
    friend bool operator==(const TPrinterDevMode &, const TPrinterDevMode &) = default;
};

QByteArray EncodePrinterDevMode(const TPrinterDevMode &mode);
// The record of the bytes; nothing when they are not a record of this version with every field in range.
std::optional<TPrinterDevMode> DecodePrinterDevMode(const QByteArray &bytes);

// The settings key of a printer's record: "\" + appKey + "\Printers\" + the name with every "\" made "%".
QString PrinterDevModeKey(const QString &appKey, const QString &printerName);
// The value name of the record under that key.
inline QString PrinterDevModeValue() {
    return QStringLiteral("DevMode");
}

// Puts the record's settings on the printer (the resolution only when one is given).
void ApplyPrinterDevMode(QPrinter &printer, const TPrinterDevMode &mode);
// The printer's settings as a record.
TPrinterDevMode PrinterDevModeOf(const QPrinter &printer);

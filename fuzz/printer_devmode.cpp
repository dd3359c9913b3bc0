// Fuzz target for a printer's stored settings (the "DevMode" value of the settings store): whatever the
// bytes, the record either is not used or reads as one whose every field is in range, and writing it gives
// back the same bytes.
#include "platform/print/PrinterDevMode.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<TPrinterDevMode> mode = DecodePrinterDevMode(bytes);
    if (!mode)
        return 0;
    if (mode->Copies < 1 || mode->Copies > TPrinterDevMode::MaxCopies || mode->Resolution < 0 ||
        mode->Resolution > TPrinterDevMode::MaxResolution) {
        std::fprintf(stderr, "printer_devmode: a field out of range was taken\n");
        std::abort();
    }
    if (EncodePrinterDevMode(*mode) != bytes) {
        std::fprintf(stderr, "printer_devmode: a record does not write back to its bytes\n");
        std::abort();
    }
    return 0;
}

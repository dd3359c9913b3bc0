/*
 * Gives plan-sheet printing a replaceable source of printer facts and printers. A process-wide
 * slot holds an installed backend, and PrinterBackend falls back to a Qt backend when the slot is
 * empty. The Qt backend lists printers through QPrinterInfo and builds a printer by looking its
 * name up, then handing it to CreateSheetPrinter and ApplyPrinterDevMode. Page capabilities are
 * read off such a built printer by PageCapsOf and then clipped to the printer's largest physical
 * page. The PDF functions use no printer at all and cap the paper at PdfMaxPaperMm.
 */
#include "platform/print/PrinterBackend.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

IPrinterBackend::~IPrinterBackend() = default;

namespace {

// A function-local static returned by reference, so SetPrinterBackend writes the very pointer
// PrinterBackend reads; it starts empty.
IPrinterBackend *&Installed() {
    static IPrinterBackend *backend = nullptr;
    return backend;
}

} // namespace

IPrinterBackend &PrinterBackend() {
    if (IPrinterBackend *b = Installed())
        return *b;
    // Built on first use only when nothing is installed, and kept for the rest of the process.
    static TQtPrinterBackend qt;
    return qt;
}

void SetPrinterBackend(IPrinterBackend *backend) {
    Installed() = backend;
}

std::vector<TPrinterInfo> TQtPrinterBackend::Printers() {
    std::vector<TPrinterInfo> out;
    for (const QPrinterInfo &info : QPrinterInfo::availablePrinters())
        out.push_back({info.printerName(), info.makeAndModel(), info.location()});
    return out;
}

QString TQtPrinterBackend::DefaultPrinter() {
    return QPrinterInfo::defaultPrinterName();
}

bool TQtPrinterBackend::PageCaps(const QString &printer, const TPrinterDevMode *mode, double widthMm,
                                 double heightMm, TPrinterPageCaps &caps) {
    // CreatePrinter repeats this lookup, so when it passes here the printer below is not nullptr
    // and caps is left untouched on failure.
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer);
    if (info.isNull())
        return false;
    // The caps come from a printer set up for the asked paper at a fixed 300 dpi, with the saved
    // settings on it when mode is given.
    const std::unique_ptr<QPrinter> p = CreatePrinter(printer, mode, {widthMm, heightMm, 300});
    // A largest size with a non-positive side is skipped by the checks below, leaving that side as
    // the layout gives it.
    const QSizeF largest = info.maximumPhysicalPageSize().size(QPageSize::Millimeter);
    caps = PageCapsOf(*p, largest.width(), largest.height());
    // A paper beyond the largest is cut to it, as a driver takes it.
    if (largest.width() > 0)
        caps.PhysicalWidthMm = std::min(caps.PhysicalWidthMm, largest.width());
    if (largest.height() > 0)
        caps.PhysicalHeightMm = std::min(caps.PhysicalHeightMm, largest.height());
    return true;
}

std::unique_ptr<QPrinter> TQtPrinterBackend::CreatePrinter(const QString &printer,
                                                           const TPrinterDevMode *mode,
                                                           const TSheetPaper &paper) {
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer);
    if (info.isNull())
        return nullptr;
    // The name found is passed on, so CreateSheetPrinter sets up this printer.
    std::unique_ptr<QPrinter> p = CreateSheetPrinter(paper, info.printerName());
    // Applied after the paper is set up, so a saved non-zero resolution replaces the sheet's DPI.
    if (mode)
        ApplyPrinterDevMode(*p, *mode);
    return p;
}

TPrinterPageCaps PdfPageCaps(double widthMm, double heightMm) {
    TPrinterPageCaps caps;
    caps.MaxWidthMm = caps.MaxLengthMm = PdfMaxPaperMm;
    // For example, 6000 x 297 gives physical and printable 5080 x 297, and the offsets stay zero,
    // so the whole page is printable.
    caps.PhysicalWidthMm = caps.PrintableWidthMm = std::min(widthMm, PdfMaxPaperMm);
    caps.PhysicalHeightMm = caps.PrintableHeightMm = std::min(heightMm, PdfMaxPaperMm);
    return caps;
}

std::unique_ptr<QPrinter> CreatePdfPrinter(const TSheetPaper &paper, const QString &fileName) {
    return CreateSheetPdfWriter(paper, fileName);
}

TPrinterPageCaps PageCapsOf(const QPrinter &printer, double maxWidthMm, double maxLengthMm) {
    // A copy, so switching it to millimetres leaves the printer's layout as it is; fullRect and
    // minimumMargins then come in millimetres.
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Millimeter);
    const QRectF full = layout.fullRect();
    const QMarginsF least = layout.minimumMargins();
    TPrinterPageCaps caps;
    caps.MaxWidthMm = maxWidthMm;
    caps.MaxLengthMm = maxLengthMm;
    caps.PhysicalWidthMm = full.width();
    caps.PhysicalHeightMm = full.height();
    caps.OffsetLeftMm = least.left();
    caps.OffsetTopMm = least.top();
    // For example, a full width of 210 with margins of 4.2 each side gives an offset of 4.2 and a
    // printable width of 201.6.
    caps.PrintableWidthMm = full.width() - least.left() - least.right();
    caps.PrintableHeightMm = full.height() - least.top() - least.bottom();
    return caps;
}

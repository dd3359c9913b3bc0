#include "platform/print/SheetPrinter.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSizeF>

#include <cmath>

namespace {

// The paper on the printer, at the sheet's resolution, painted from its corner.
void SetUpPaper(QPrinter &printer, const TSheetPaper &paper) {
    printer.setResolution(paper.DPI);
    // A page as wide as it is given stays portrait whatever its proportions.
    const QPageSize size(QSizeF(paper.WidthMm, paper.HeightMm), QPageSize::Millimeter, QString(),
                         QPageSize::ExactMatch);
    printer.setPageLayout(
        QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    // The painter's origin at the paper's corner, whatever strip of it the printer cannot reach: the sheet's
    // margins are measured from the paper's edges. After the layout, which comes in the standard mode (the
    // origin at the printer's printable area, the margins at least its unprintable ones).
    printer.setFullPage(true);
}

} // namespace

std::unique_ptr<QPrinter> CreateSheetPrinter(const TSheetPaper &paper, const QString &printerName) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    const QPrinterInfo info =
        printerName.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(printerName);
    if (info.isNull())
        printer->setOutputFormat(QPrinter::PdfFormat);
    else
        printer->setPrinterName(info.printerName());
    SetUpPaper(*printer, paper);
    return printer;
}

std::unique_ptr<QPrinter> CreateSheetPdfWriter(const TSheetPaper &paper, const QString &fileName) {
    // No printer is looked up: a file asked for is written whatever printers the machine has.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(fileName);
    SetUpPaper(*printer, paper);
    return printer;
}

bool PrintsToFile(const QPrinter &printer) {
    return printer.outputFormat() == QPrinter::PdfFormat;
}

QRect PageRectInside(const QPrinter &printer, double leftMm, double topMm, double rightMm, double bottomMm) {
    // Device pixels of the full page; the painter's origin is the paper's top-left corner.
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QSizeF mm = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
    const double px = paper.width() / mm.width(), py = paper.height() / mm.height();
    const int left = int(std::lround(leftMm * px)), top = int(std::lround(topMm * py));
    const int right = int(std::lround(paper.width() - rightMm * px));
    const int bottom = int(std::lround(paper.height() - bottomMm * py));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

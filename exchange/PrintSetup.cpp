/*
 * Keeps each printer's dialog settings as a binary record under a per-printer key of the settings
 * store, checks a sheet's paper and margins against the printer's page capabilities, and drives
 * one print through Qt. LoadPrinterDevMode feeds both the page check and the TPrinterObj
 * constructor, so a stored record shapes what the backend reports and what it creates. A
 * TPrinterObj is used as StartDoc, then StartPage and EndPage for each page, then EndDoc; any
 * failing step aborts the document and raises EPrintError. The PDF variant writes to a temporary
 * file beside the target and renames it over the target only in EndDoc.
 */
#include "exchange/PrintSetup.h"

#include "engine/Cp1251Qt.h"
#include "engine/NumText.h"
#include "engine/Reg_Shell.h"
#include "platform/settings/SettingsStore.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryFile>

#include <cmath>
#include <filesystem>

EPrintError::EPrintError(const QString &text) : std::runtime_error(text.toStdString()) {}

namespace {

// The key joins the application's registry key name with the printer's name, so each printer has a
// record of its own.
QString DevModeKey(const QString &printer) {
    return PrinterDevModeKey(ToQString(AppRegKeyName()), printer);
}

// The store's key is closed on every way out.
struct TKeyClose {
    TSettingsStore &Store;
    ~TKeyClose() { Store.CloseKey(); }
};

QString CheckLine(const char *what, int32_t asked, double can) {
    return QStringLiteral("Заказанн%1 - %2 мм. Возможность принтера - %3 мм.\r")
        .arg(QString::fromUtf8(what), QString::fromStdString(FormatFixed(asked, 0, 5)),
             QString::fromStdString(FormatFixed(can, 0, 5)));
}

} // namespace

bool LoadPrinterDevMode(const QString &printer, TPrinterDevMode &mode) {
    // Any exception from the store or the decoder reads as no stored settings, so callers fall
    // back to the printer's own defaults.
    try {
        TSettingsStore &reg = AppRegistry();
        // Declared before the open, so the key is closed on the early returns and on a throw
        // alike, even when the open failed.
        TKeyClose close{reg};
        if (!reg.OpenKey(DevModeKey(printer), false) || !reg.ValueExists(PrinterDevModeValue()))
            return false;
        const std::optional<TPrinterDevMode> read =
            DecodePrinterDevMode(reg.ReadBinaryData(PrinterDevModeValue()));
        if (!read)
            return false;
        mode = *read;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void SavePrinterDevMode(const QString &printer, const TPrinterDevMode &mode) {
    TSettingsStore &reg = AppRegistry();
    TKeyClose close{reg};
    reg.OpenKey(DevModeKey(printer), true);
    reg.WriteBinaryData(PrinterDevModeValue(), EncodePrinterDevMode(mode));
}

bool CheckPrinterPage(const TPrinterPageCaps &caps, int32_t length, int32_t width, int32_t left,
                      int32_t right, int32_t top, int32_t bottom, QString &report) {
    report.clear();
    // The paper may differ from the asked size by up to 1 mm: with a physical width of 210 mm, an
    // asked width of 211 passes and 212 fails.
    if (std::fabs(caps.PhysicalWidthMm - width) > 1)
        report += CheckLine("ая ширина страницы", width, caps.MaxWidthMm);
    if (std::fabs(caps.PhysicalHeightMm - length) > 1)
        report += CheckLine("ая длина страницы", length, caps.MaxLengthMm);
    if (left < caps.OffsetLeftMm)
        report += CheckLine("ый левый отступ", left, caps.OffsetLeftMm);
    if (top < caps.OffsetTopMm)
        report += CheckLine("ый верхний отступ", top, caps.OffsetTopMm);
    // The smallest right margin is what the offset and printable width leave: physical 210,
    // printable 200 and offset 4 give 6 mm, so a right margin of 5 fails.
    const double rightMm = caps.PhysicalWidthMm - caps.PrintableWidthMm - caps.OffsetLeftMm;
    if (right < rightMm)
        report += CheckLine("ый правый отступ", right, rightMm);
    const double bottomMm = caps.PhysicalHeightMm - caps.PrintableHeightMm - caps.OffsetTopMm;
    if (bottom < bottomMm)
        report += CheckLine("ый нижний отступ", bottom, bottomMm);
    return report.isEmpty();
}

bool CheckPrinterPage(const QString &printer, int32_t length, int32_t width, int32_t left, int32_t right,
                      int32_t top, int32_t bottom, QString &report) {
    TPrinterDevMode mode;
    const bool stored = LoadPrinterDevMode(printer, mode);
    TPrinterPageCaps caps;
    // Without a stored record the backend gets nullptr and uses the printer's defaults; when the
    // printer is unknown the report holds only the not-found line.
    if (!PrinterBackend().PageCaps(printer, stored ? &mode : nullptr, width, length, caps)) {
        report = QStringLiteral("Принтер «%1» не найден.\r").arg(printer);
        return false;
    }
    return CheckPrinterPage(caps, length, width, left, right, top, bottom, report);
}

// ---- TPrinterObj

TPrinterObj::TPrinterObj(std::unique_ptr<QPrinter> printer, const QString &name)
    : printer_(std::move(printer)), name_(name) {}

TPrinterObj::TPrinterObj(const QString &printer, int32_t widthMm, int32_t lengthMm, int32_t dpi)
    : name_(printer) {
    TPrinterDevMode mode;
    const bool stored = LoadPrinterDevMode(printer, mode);
    printer_ = PrinterBackend().CreatePrinter(printer, stored ? &mode : nullptr,
                                              {double(widthMm), double(lengthMm), dpi});
    if (!printer_)
        throw EPrintError(QStringLiteral("Принтер «%1» не найден.").arg(printer));
}

std::unique_ptr<TPrinterObj> TPrinterObj::Pdf(const QString &fileName, int32_t widthMm, int32_t lengthMm,
                                              int32_t dpi) {
    const QFileInfo target(fileName);
    QString temp;
    {
        // A name of our own in the target's folder; the writer opens it again.
        QTemporaryFile file(target.absolutePath() + QStringLiteral("/") + target.fileName() +
                            QStringLiteral(".XXXXXX"));
        file.setAutoRemove(false);
        if (!file.open())
            throw EPrintError(QStringLiteral("Не удалось записать файл «%1».").arg(fileName));
        temp = file.fileName();
    }
    std::unique_ptr<TPrinterObj> p(new TPrinterObj(
        CreatePdfPrinter({double(widthMm), double(lengthMm), dpi}, temp), QStringLiteral("PDF")));
    p->pdfTarget_ = target.absoluteFilePath();
    p->pdfTemp_ = temp;
    return p;
}

// After a good EndDoc pdfTemp_ is empty, so only an unfinished or failed PDF has its temporary
// file removed, leaving the target untouched.
TPrinterObj::~TPrinterObj() {
    if (inDoc_)
        Abort();
    if (!pdfTemp_.isEmpty())
        QFile::remove(pdfTemp_);
}

void TPrinterObj::Fail(const QString &text) {
    Abort();
    throw EPrintError(text);
}

void TPrinterObj::StartDoc(const QString &name) {
    printer_->setDocName(name);
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(printer_.get()))
        Fail(QStringLiteral("Не удалось начать печать на принтере «%1».").arg(name_));
    inDoc_ = true;
    firstPage_ = true;
}

void TPrinterObj::StartPage() {
    // The document's first page starts with the document.
    if (!firstPage_ && !printer_->newPage())
        Fail(QStringLiteral("Принтер «%1» не начал новую страницу.").arg(name_));
    // firstPage_ is reset by each StartDoc, so every document skips newPage exactly once.
    firstPage_ = false;
    pageStarted_ = true;
}

void TPrinterObj::EndPage() {
    pageStarted_ = false;
    if (printer_->printerState() == QPrinter::Error)
        Fail(QStringLiteral("Печать на принтере «%1» не удалась.").arg(name_));
}

void TPrinterObj::EndDoc() {
    // Cleared before anything can throw, so a failed end is not aborted again by the destructor,
    // which still removes a PDF's temporary file.
    inDoc_ = false;
    const bool ended = painter_->end();
    if (!ended || printer_->printerState() == QPrinter::Error ||
        printer_->printerState() == QPrinter::Aborted)
        throw EPrintError(QStringLiteral("Печать на принтере «%1» не удалась.").arg(name_));
    if (pdfTemp_.isEmpty())
        return;
    std::error_code error;
    // The temporary file lies in the target's folder, so the rename replaces the target directly.
    std::filesystem::rename(QFile::encodeName(pdfTemp_).toStdString(),
                            QFile::encodeName(pdfTarget_).toStdString(), error);
    if (error)
        throw EPrintError(QStringLiteral("Не удалось записать файл «%1».").arg(pdfTarget_));
    pdfTemp_.clear();
}

void TPrinterObj::Abort() {
    // Returning when no document is open makes a second call, or a call from the destructor after
    // a failure, harmless.
    if (!inDoc_)
        return;
    inDoc_ = false;
    printer_->abort();
    if (painter_ && painter_->isActive())
        painter_->end();
}

QPainter &TPrinterObj::Painter() {
    return *painter_;
}

int TPrinterObj::PhysicalWidth() const {
    return int(std::lround(printer_->paperRect(QPrinter::DevicePixel).width()));
}

int TPrinterObj::PhysicalHeight() const {
    return int(std::lround(printer_->paperRect(QPrinter::DevicePixel).height()));
}

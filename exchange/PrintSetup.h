#pragma once
// Printers for plan sheets: the settings the printer dialog made for each printer (kept in the settings
// store), the check whether a printer takes a sheet's paper and margins, and the printer object that
// prints one sheet on a page of its own size.
//
// Every step of a print is checked; a step that fails raises EPrintError with the Russian text the user
// is shown, and the document is abandoned.
#include "platform/print/PrinterBackend.h"
#include "platform/print/PrinterDevMode.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>

class QPainter;
class QPrinter;

// A print that failed; the text is the user's.
class EPrintError : public std::runtime_error {
public:
    explicit EPrintError(const QString &text);
};

// ---- Stored settings
// True with mode set when the printer has a stored record that reads as one (another version is not used).
bool LoadPrinterDevMode(const QString &printer, TPrinterDevMode &mode);
// Stores the record under the printer's key; raises ESettingsError when the settings cannot be written.
void SavePrinterDevMode(const QString &printer, const TPrinterDevMode &mode);

// ---- Page check
// The checks of a sheet (length and width of the paper, the four margins, all mm) against what the printer
// makes of the paper. Each failing check adds its line (ending "\r") to the report; True when it stays
// empty.
bool CheckPrinterPage(const TPrinterPageCaps &caps, int32_t length, int32_t width, int32_t left,
                      int32_t right, int32_t top, int32_t bottom, QString &report);
// The same for a printer of the backend, with its stored settings; a printer the backend does not know fails
// with a line saying so.
bool CheckPrinterPage(const QString &printer, int32_t length, int32_t width, int32_t left, int32_t right,
                      int32_t top, int32_t bottom, QString &report);

// ---- The printer object
class TPrinterObj {
public:
    // The document name of every sheet printed.
    static QString DocumentName() { return QStringLiteral("Zorvan2. План"); }

    // The printer of the backend with its stored settings (without them, its own defaults), the paper of
    // width x length mm in portrait at the resolution. Raises EPrintError when there is no such printer.
    TPrinterObj(const QString &printer, int32_t widthMm, int32_t lengthMm, int32_t dpi);
    // The PDF pseudo-printer: the document goes to a temporary file in the file's folder and replaces the
    // file only when it ends well.
    static std::unique_ptr<TPrinterObj> Pdf(const QString &fileName, int32_t widthMm, int32_t lengthMm,
                                            int32_t dpi);
    // A document still open is aborted (and a PDF's temporary file removed).
    ~TPrinterObj();
    TPrinterObj(const TPrinterObj &) = delete;
    TPrinterObj &operator=(const TPrinterObj &) = delete;

    void StartDoc(const QString &name);
    void StartPage();
    void EndPage();
    // Ends the document and checks that the printer took it.
    void EndDoc();
    // Abandons the document: nothing is printed, a PDF leaves the old file as it was.
    void Abort();

    QPainter &Painter();
    QPrinter &Printer() { return *printer_; }
    const QString &Name() const { return name_; }

    // Device pixels of the page (the painter's origin is the paper's top-left corner).
    int PhysicalWidth() const;
    int PhysicalHeight() const;

private:
    TPrinterObj(std::unique_ptr<QPrinter> printer, const QString &name);
    [[noreturn]] void Fail(const QString &text);

    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
    QString name_;
    QString pdfTarget_, pdfTemp_; // the PDF pseudo-printer's file and where it is written first
    bool inDoc_ = false, pageStarted_ = false, firstPage_ = true;
};

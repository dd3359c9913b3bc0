#pragma once
// The printers of the system as plan-sheet printing sees them: their list with make, model and location,
// what one of them makes of a sheet's paper (the largest paper, the page as it takes it, the parts it
// cannot print on), and a printer ready for the sheet. The Qt backend asks CUPS through Qt PrintSupport;
// tests install one of their own.
//
// The PDF pseudo-printer is no printer of the list: it writes the page into a PDF file, takes any paper
// up to PdfMaxPaperMm a side and prints to the paper's edges.
#include "platform/print/PrinterDevMode.h"
#include "platform/print/SheetPrinter.h"

#include <QString>

#include <memory>
#include <vector>

class QPrinter;

struct TPrinterInfo {
    QString Name;
    QString MakeAndModel; // what the set-up window shows as the device
    QString Location;     // and as the port
};

// What a printer makes of a paper, in millimetres.
struct TPrinterPageCaps {
    double MaxWidthMm = 0, MaxLengthMm = 0;           // the largest paper it takes
    double PhysicalWidthMm = 0, PhysicalHeightMm = 0; // the paper asked for, as the printer takes it
    double OffsetLeftMm = 0, OffsetTopMm = 0;         // where its printable area starts
    double PrintableWidthMm = 0, PrintableHeightMm = 0;
};

class IPrinterBackend {
public:
    virtual ~IPrinterBackend();
    virtual std::vector<TPrinterInfo> Printers() = 0;
    // The printer the system prints on unless told otherwise; empty when there is none.
    virtual QString DefaultPrinter() = 0;
    // False when there is no such printer.
    virtual bool PageCaps(const QString &printer, const TPrinterDevMode *mode, double widthMm,
                          double heightMm, TPrinterPageCaps &caps) = 0;
    // The printer with the settings (none: its own defaults), the sheet's paper in portrait at its
    // resolution, without margins of its own; nullptr when there is no such printer.
    virtual std::unique_ptr<QPrinter> CreatePrinter(const QString &printer, const TPrinterDevMode *mode,
                                                    const TSheetPaper &paper) = 0;
};

// The backend in use: the installed one, else the Qt one.
IPrinterBackend &PrinterBackend();
// nullptr returns to the Qt backend. The caller keeps the object alive while it is installed.
void SetPrinterBackend(IPrinterBackend *backend);

class TQtPrinterBackend : public IPrinterBackend {
public:
    std::vector<TPrinterInfo> Printers() override;
    QString DefaultPrinter() override;
    bool PageCaps(const QString &printer, const TPrinterDevMode *mode, double widthMm, double heightMm,
                  TPrinterPageCaps &caps) override;
    std::unique_ptr<QPrinter> CreatePrinter(const QString &printer, const TPrinterDevMode *mode,
                                            const TSheetPaper &paper) override;
};

// ---- The PDF pseudo-printer
inline constexpr double PdfMaxPaperMm = 5080;
// Any paper up to the largest, taken as it is, printed to its edges.
TPrinterPageCaps PdfPageCaps(double widthMm, double heightMm);
// A PDF writer of the paper into the file.
std::unique_ptr<QPrinter> CreatePdfPrinter(const TSheetPaper &paper, const QString &fileName);

// What a printer set up for the paper makes of it (the page layout it took and its minimum margins).
TPrinterPageCaps PageCapsOf(const QPrinter &printer, double maxWidthMm, double maxLengthMm);

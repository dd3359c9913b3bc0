// Printers for plan sheets: the page check against what a printer makes of the paper (each check at its
// edge, the exact texts), the stored settings per printer (the key of a network printer, a record of
// another version not used), the set-up window that keeps only what was confirmed, and the printer object
// that prints through the backend or into a PDF, each failing step told in Russian.
#include "exchange/PrintSetup.h"
#include "engine/Cp1251Qt.h"
#include "engine/Reg_Shell.h"
#include "exchange/PrintSetupForm.h"
#include "exchange/RegisterExchange.h"
#include "platform/print/SheetPrinter.h"
#include "platform/settings/SettingsStore.h"
#include "shell/ScriptedPrompts.h"
#include "shell/ShellTestSupport.h"

#include "PrintTestSupport.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPrinter>

#include <gtest/gtest.h>

namespace {

using printtest::TFakePrinters;

// An A4 page the printer takes as asked, its printable area 4 mm in from the left and right and 5 mm
// from the top and bottom; the largest paper it takes is 216 x 356 mm.
TPrinterPageCaps A4Caps() {
    TPrinterPageCaps c;
    c.MaxWidthMm = 216;
    c.MaxLengthMm = 356;
    c.PhysicalWidthMm = 210;
    c.PhysicalHeightMm = 297;
    c.OffsetLeftMm = 4;
    c.OffsetTopMm = 5;
    c.PrintableWidthMm = 202;
    c.PrintableHeightMm = 287;
    return c;
}

// The set-up window's controls by their names.
struct Child {
    explicit Child(QWidget &form)
        : PrinterNamesBox(form.findChild<QComboBox *>(QStringLiteral("PrinterNamesBox"))),
          DeviceLabel(form.findChild<QLabel *>(QStringLiteral("DeviceLabel"))),
          PortLabel(form.findChild<QLabel *>(QStringLiteral("PortLabel"))),
          PrinterPanel(form.findChild<QWidget *>(QStringLiteral("PrinterPanel"))) {}
    QComboBox *PrinterNamesBox;
    QLabel *DeviceLabel, *PortLabel;
    QWidget *PrinterPanel;
};

class PrintSetup : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        printers.Folder = QString::fromStdString(dir.Path().string());
        printers.List = {
            {{QStringLiteral("Laser"), QStringLiteral("HP LaserJet 4"), QStringLiteral("Комната 5")},
             A4Caps()},
            {{QStringLiteral("\\\\server\\plotter"), QStringLiteral("Plotter 1000"),
              QStringLiteral("server")},
             A4Caps()},
            {{QStringLiteral("Broken"), QString(), QString()}, A4Caps(), true}};
        printers.Default = QStringLiteral("\\\\server\\plotter");
        SetPrinterBackend(&printers);
    }
    void TearDown() override {
        SetPrinterBackend(nullptr);
        ShellTest::TearDown();
    }
    sptest::TempDir dir;
    TFakePrinters printers;
};

TEST_F(PrintSetup, EachCheckFailsOneMillimetrePastItsEdgeWithItsOwnText) {
    struct Case {
        const char *name;
        int32_t L, W, left, right, top, bottom;
        const char *report;
    };
    const Case cases[] = {
        {"as the printer takes it", 297, 210, 4, 4, 5, 5, ""},
        {"1 mm wider and longer", 298, 211, 4, 4, 5, 5, ""},
        {"2 mm wider", 297, 212, 4, 4, 5, 5,
         "Заказанная ширина страницы -   212 мм. Возможность принтера -   216 мм.\r"},
        {"2 mm narrower", 297, 208, 4, 4, 5, 5,
         "Заказанная ширина страницы -   208 мм. Возможность принтера -   216 мм.\r"},
        {"2 mm longer", 299, 210, 4, 4, 5, 5,
         "Заказанная длина страницы -   299 мм. Возможность принтера -   356 мм.\r"},
        {"left 1 mm less", 297, 210, 3, 4, 5, 5,
         "Заказанный левый отступ -     3 мм. Возможность принтера -     4 мм.\r"},
        {"top 1 mm less", 297, 210, 4, 4, 4, 5,
         "Заказанный верхний отступ -     4 мм. Возможность принтера -     5 мм.\r"},
        {"right 1 mm less", 297, 210, 4, 3, 5, 5,
         "Заказанный правый отступ -     3 мм. Возможность принтера -     4 мм.\r"},
        {"bottom 1 mm less", 297, 210, 4, 4, 5, 4,
         "Заказанный нижний отступ -     4 мм. Возможность принтера -     5 мм.\r"},
        {"every check, in order", 1000, 2000, 0, 0, 0, 0,
         "Заказанная ширина страницы -  2000 мм. Возможность принтера -   216 мм.\r"
         "Заказанная длина страницы -  1000 мм. Возможность принтера -   356 мм.\r"
         "Заказанный левый отступ -     0 мм. Возможность принтера -     4 мм.\r"
         "Заказанный верхний отступ -     0 мм. Возможность принтера -     5 мм.\r"
         "Заказанный правый отступ -     0 мм. Возможность принтера -     4 мм.\r"
         "Заказанный нижний отступ -     0 мм. Возможность принтера -     5 мм.\r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString report = QStringLiteral("stale");
        EXPECT_EQ(CheckPrinterPage(A4Caps(), c.L, c.W, c.left, c.right, c.top, c.bottom, report),
                  *c.report == 0);
        EXPECT_EQ(report, QString::fromUtf8(c.report));
    }
    // Offsets that are no whole millimetres are shown rounded.
    TPrinterPageCaps odd = A4Caps();
    odd.OffsetLeftMm = 4.6;
    QString report;
    EXPECT_FALSE(CheckPrinterPage(odd, 297, 210, 4, 4, 5, 5, report));
    EXPECT_EQ(report,
              QStringLiteral("Заказанный левый отступ -     4 мм. Возможность принтера -     5 мм.\r"));
}

TEST_F(PrintSetup, ThePageCheckOfAPrinterUsesItsStoredSettings) {
    QString report;
    EXPECT_TRUE(CheckPrinterPage(QStringLiteral("Laser"), 297, 210, 20, 10, 10, 20, report));
    EXPECT_FALSE(printers.LastMode.has_value()) << "without stored settings, the printer's own";
    TPrinterDevMode mode;
    mode.Copies = 3;
    SavePrinterDevMode(QStringLiteral("Laser"), mode);
    EXPECT_TRUE(CheckPrinterPage(QStringLiteral("Laser"), 297, 210, 20, 10, 10, 20, report));
    EXPECT_EQ(printers.LastMode, mode);
    EXPECT_FALSE(CheckPrinterPage(QStringLiteral("Gone"), 297, 210, 20, 10, 10, 20, report));
    EXPECT_EQ(report, QStringLiteral("Принтер «Gone» не найден.\r"));
}

TEST_F(PrintSetup, SettingsAreKeptPerPrinterAndOnlyARecordOfThisVersionIsUsed) {
    TPrinterDevMode mode;
    mode.Duplex = QPrinter::DuplexLongSide;
    mode.ColorMode = QPrinter::GrayScale;
    mode.Copies = 2;
    mode.PaperSource = QPrinter::Manual;
    mode.Resolution = 600;
    const QString network = QStringLiteral("\\\\server\\plotter");
    SavePrinterDevMode(network, mode);
    TPrinterDevMode read;
    ASSERT_TRUE(LoadPrinterDevMode(network, read));
    EXPECT_EQ(read, mode);
    // A network printer's "\" become "%" in its key.
    const QString key =
        QStringLiteral("\\") + ToQString(AppRegKeyName()) + QStringLiteral("\\Printers\\%%server%plotter");
    EXPECT_TRUE(AppRegistry().KeyExists(key));
    EXPECT_FALSE(LoadPrinterDevMode(QStringLiteral("Laser"), read));

    // The record as bytes: "SPDM", version, body size, five int32.
    const QByteArray good = EncodePrinterDevMode(mode);
    ASSERT_EQ(good.size(), TPrinterDevMode::RecordSize);
    EXPECT_EQ(good.left(8), QByteArray("SPDM\x01\x00\x14\x00", 8));
    struct Case {
        const char *name;
        std::function<void(QByteArray &)> spoil;
    };
    const Case cases[] = {
        {"another version", [](QByteArray &b) { b[4] = 2; }},
        {"another body size", [](QByteArray &b) { b[6] = 24; }},
        {"cut short", [](QByteArray &b) { b.chop(1); }},
        {"longer", [](QByteArray &b) { b.append('\0'); }},
        {"another magic", [](QByteArray &b) { b[0] = 'X'; }},
        {"no copies", [](QByteArray &b) { b[16] = 0; }},
        {"a duplex mode beyond the known", [](QByteArray &b) { b[8] = 9; }},
        {"a negative resolution", [](QByteArray &b) { b[27] = char(0x80); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = good;
        c.spoil(bytes);
        EXPECT_FALSE(DecodePrinterDevMode(bytes).has_value());
        TSettingsStore &reg = AppRegistry();
        ASSERT_TRUE(reg.OpenKey(key, false));
        reg.WriteBinaryData(PrinterDevModeValue(), bytes);
        reg.CloseKey();
        TPrinterDevMode out;
        EXPECT_FALSE(LoadPrinterDevMode(network, out));
        EXPECT_EQ(out, TPrinterDevMode());
    }
}

TEST_F(PrintSetup, TheSetUpWindowKeepsOnlyConfirmedSettings) {
    TPrintSetupForm *form = TPrintSetupForm::GetPrintSetupForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(TPrintSetupForm::GetPrintSetupForm(), form) << "one window";
    const Child ui(*form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Настройки печати"));
    ASSERT_EQ(ui.PrinterNamesBox->count(), 3);
    // The default printer is shown first.
    EXPECT_EQ(ui.PrinterNamesBox->currentText(), QStringLiteral("\\\\server\\plotter"));
    EXPECT_EQ(ui.DeviceLabel->text(), QStringLiteral("Plotter 1000"));
    ui.PrinterNamesBox->setCurrentIndex(0);
    EXPECT_EQ(ui.DeviceLabel->text(), QStringLiteral("HP LaserJet 4"));
    EXPECT_EQ(ui.PortLabel->text(), QStringLiteral("Комната 5"));
    EXPECT_FALSE(ui.PrinterPanel->isHidden());

    TPrinterDevMode chosen;
    chosen.Copies = 4;
    // Cancel stores nothing.
    prompts_.PrinterSettings(chosen, false);
    form->SetupSBClick();
    TPrinterDevMode read;
    EXPECT_FALSE(LoadPrinterDevMode(QStringLiteral("Laser"), read));
    EXPECT_FALSE(prompts_.LastPrinterSettingsOffered().has_value()) << "the printer's defaults";
    // Ok stores what the dialog shows; the next time the dialog starts from it.
    prompts_.PrinterSettings(chosen);
    form->SetupSBClick();
    ASSERT_TRUE(LoadPrinterDevMode(QStringLiteral("Laser"), read));
    EXPECT_EQ(read, chosen);
    TPrinterDevMode again = chosen;
    again.Copies = 5;
    prompts_.PrinterSettings(again, false);
    form->SetupSBClick();
    EXPECT_EQ(prompts_.LastPrinterSettingsOffered(), chosen);
    ASSERT_TRUE(LoadPrinterDevMode(QStringLiteral("Laser"), read));
    EXPECT_EQ(read, chosen) << "Cancel keeps what was stored";
    EXPECT_TRUE(prompts_.Done());

    // Freed when closed.
    form->show();
    form->close();
    shelltest::RunDeferredDeletes();
    EXPECT_EQ(TPrintSetupForm::Instance(), nullptr);

    // Without printers the printer's panel is hidden.
    printers.List.clear();
    TPrintSetupForm empty;
    EXPECT_EQ(Child(empty).PrinterNamesBox->count(), 0);
    EXPECT_TRUE(Child(empty).PrinterPanel->isHidden());
}

TEST_F(PrintSetup, ThePrinterObjectPrintsWithTheStoredSettingsAndTellsEachFailure) {
    TPrinterDevMode mode;
    mode.Copies = 2;
    SavePrinterDevMode(QStringLiteral("Laser"), mode);
    {
        TPrinterObj p(QStringLiteral("Laser"), 300, 150, 100);
        EXPECT_EQ(printers.LastMode, mode);
        EXPECT_EQ(p.Printer().copyCount(), 2);
        EXPECT_EQ(p.Printer().pageLayout().orientation(), QPageLayout::Portrait);
        // The paper of the sheet, 300 x 150 mm at 100 DPI.
        EXPECT_NEAR(p.PhysicalWidth(), 1181, 1);
        EXPECT_NEAR(p.PhysicalHeight(), 591, 1);
        p.StartDoc(TPrinterObj::DocumentName());
        p.StartPage();
        p.Painter().fillRect(QRect(10, 10, 50, 50), Qt::black);
        p.EndPage();
        p.EndDoc();
    }
    EXPECT_FALSE(sptest::ReadFileBytes(dir.File("Laser.pdf")).empty());

    struct Case {
        const char *name;
        std::function<void()> run;
        QString says;
    };
    const Case cases[] = {
        {"no such printer", [] { TPrinterObj p(QStringLiteral("Gone"), 210, 297, 300); },
         QStringLiteral("Принтер «Gone» не найден.")},
        {"a printer that does not start",
         [] {
             TPrinterObj p(QStringLiteral("Broken"), 210, 297, 300);
             p.StartDoc(TPrinterObj::DocumentName());
         },
         QStringLiteral("Не удалось начать печать на принтере «Broken».")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString said;
        try {
            c.run();
        } catch (const EPrintError &e) {
            said = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(said, c.says);
    }
}

TEST_F(PrintSetup, ThePdfPrinterReplacesItsFileOnlyWhenTheDocumentEnds) {
    const std::string file = dir.File("plan.pdf");
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    sptest::WriteFileBytes(file, old);
    {
        // Abandoned: the old file stays, and nothing else is left in the folder.
        auto p = TPrinterObj::Pdf(QString::fromStdString(file), 210, 297, 100);
        p->StartDoc(TPrinterObj::DocumentName());
        p->StartPage();
        p->Painter().fillRect(QRect(0, 0, 100, 100), Qt::black);
        p->Abort();
    }
    EXPECT_EQ(sptest::ReadFileBytes(file), old);
    {
        // Destroyed mid-document: the same.
        auto p = TPrinterObj::Pdf(QString::fromStdString(file), 210, 297, 100);
        p->StartDoc(TPrinterObj::DocumentName());
    }
    EXPECT_EQ(sptest::ReadFileBytes(file), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    {
        auto p = TPrinterObj::Pdf(QString::fromStdString(file), 210, 297, 100);
        p->StartDoc(TPrinterObj::DocumentName());
        p->StartPage();
        p->EndPage();
        p->EndDoc();
    }
    const std::vector<uint8_t> pdf = sptest::ReadFileBytes(file);
    ASSERT_GT(pdf.size(), 4u);
    EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 4), "%PDF");
    // One page: the document's first page is the one it starts with, no empty page before it.
    const std::string text(pdf.begin(), pdf.end());
    int pages = 0;
    for (std::size_t at = text.find("/Type /Page"); at != std::string::npos;
         at = text.find("/Type /Page", at + 1))
        pages += text.compare(at, 12, "/Type /Pages") != 0;
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    // A folder that is not there.
    QString said;
    try {
        TPrinterObj::Pdf(QString::fromStdString(dir.File("no/plan.pdf")), 210, 297, 100);
    } catch (const EPrintError &e) {
        said = QString::fromUtf8(e.what());
    }
    EXPECT_TRUE(said.startsWith(QStringLiteral("Не удалось записать файл"))) << said.toStdString();

    // What a PDF writer set up for a sheet makes of its paper: the paper as asked, printed to its edges.
    const std::unique_ptr<QPrinter> writer =
        CreatePdfPrinter({300, 150, 100}, QString::fromStdString(dir.File("x.pdf")));
    const TPrinterPageCaps caps = PageCapsOf(*writer, 400, 500);
    EXPECT_NEAR(caps.PhysicalWidthMm, 300, 0.01);
    EXPECT_NEAR(caps.PhysicalHeightMm, 150, 0.01);
    EXPECT_EQ(caps.OffsetLeftMm, 0);
    EXPECT_EQ(caps.OffsetTopMm, 0);
    EXPECT_NEAR(caps.PrintableWidthMm, 300, 0.01);
    EXPECT_EQ(caps.MaxLengthMm, 500);
    // Painted from the paper's corner, not from the printable area's (a real printer's is inside the paper).
    EXPECT_TRUE(writer->fullPage());
    EXPECT_EQ(writer->pageLayout().mode(), QPageLayout::FullPageMode);
    EXPECT_EQ(writer->outputFileName(), QString::fromStdString(dir.File("x.pdf")));
    // A printer that is not there gives a PDF writer with the same paper, from the same corner.
    const std::unique_ptr<QPrinter> missing =
        CreateSheetPrinter({300, 150, 100}, QStringLiteral("Нет такого"));
    EXPECT_TRUE(PrintsToFile(*missing));
    EXPECT_EQ(missing->resolution(), 100);
    EXPECT_NEAR(PageCapsOf(*missing, 400, 500).PhysicalWidthMm, 300, 0.01);
    EXPECT_TRUE(missing->fullPage());

    // The sheet's printable area on such a page, in device pixels: each edge at its margin from the paper's
    // edge, so that the plan goes onto the page at the sheet's own scale (within the pixel the writer rounds
    // the paper to, and the pixel the edge is rounded to).
    struct AreaCase {
        TSheetPaper Paper;
        int L, T, R, B;
    };
    for (const AreaCase &c :
         {AreaCase{{210, 297, 300}, 20, 10, 10, 20}, AreaCase{{300, 150, 100}, 15, 8, 12, 27},
          AreaCase{{1000, 297, 100}, 25, 10, 15, 20}}) {
        SCOPED_TRACE(c.Paper.WidthMm);
        const std::unique_ptr<QPrinter> page =
            CreatePdfPrinter(c.Paper, QString::fromStdString(dir.File("area.pdf")));
        const QRect area = PageRectInside(*page, c.L, c.T, c.R, c.B);
        const double k = c.Paper.DPI / 25.4;
        EXPECT_NEAR(area.left(), c.L * k, 1.5);
        EXPECT_NEAR(area.top(), c.T * k, 1.5);
        EXPECT_NEAR(area.right() + 1, (c.Paper.WidthMm - c.R) * k, 1.5);
        EXPECT_NEAR(area.bottom() + 1, (c.Paper.HeightMm - c.B) * k, 1.5);
    }

    // The pseudo-printer takes any paper up to 5080 mm as it is, without margins of its own.
    QString report;
    EXPECT_TRUE(CheckPrinterPage(PdfPageCaps(5080, 297), 297, 5080, 0, 0, 0, 0, report));
    EXPECT_FALSE(CheckPrinterPage(PdfPageCaps(5082, 297), 297, 5082, 0, 0, 0, 0, report));
}

} // namespace

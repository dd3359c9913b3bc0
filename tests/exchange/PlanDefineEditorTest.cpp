// The plan sheet editor without a display: its controls and what they write into the sheet, the texts it
// refuses, the questions for the other selected sheets, the printer menus, the page check, and the three
// outputs with a tile renderer that paints a known picture (the sizes, the names and contents of the
// files, Stop, failures, the state of the form afterwards), the stamps and the format file.
#include "engine/Cp1251Qt.h"
#include "engine/Reg_Shell.h"
#include "engine/StreetError.h"
#include "exchange/PlanDefineEditorForm.h"
#include "exchange/PlanDefineItem.h"
#include "exchange/RegisterExchange.h"
#include "exchange/SheetBmpWriter.h"
#include "model/ItemTypeCodes.h"
#include "model/StreetStructure.h"
#include "objects/AxisItem.h"
#include "objects/RegisterObjects.h"
#include "shell/ShellTestSupport.h"

#include "PrintTestSupport.h"
#include "ZPrintReader.h"
#include "support/FileSizeLimit.h"
#include "support/StreetBuild.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

using printtest::PatternColour;
using printtest::PatternRenderer;
using printtest::ReadBmp;
using printtest::TFakePrinters;

// The form's controls by their names.
struct Controls {
    // Looks up each control by object name; the members only point into the form, which must
    // outlive this object.
    explicit Controls(QWidget &f)
        : HEdit(Spin(f, "HEdit")), WEdit(Spin(f, "WEdit")), ILeftEdit(Spin(f, "ILeftEdit")),
          IRightEdit(Spin(f, "IRightEdit")), ITopEdit(Spin(f, "ITopEdit")),
          IBottomEdit(Spin(f, "IBottomEdit")), ScaleBox(f.findChild<QComboBox *>(QStringLiteral("ScaleBox"))),
          DPIBox(f.findChild<QComboBox *>(QStringLiteral("DPIBox"))),
          LandscapeCB(f.findChild<QCheckBox *>(QStringLiteral("LandscapeCB"))),
          MakeFormatCB(f.findChild<QCheckBox *>(QStringLiteral("MakeFormatCB"))), OkSB(Button(f, "OkSB")),
          StopSB(Button(f, "StopSB")), CheckSB(Button(f, "CheckSB")), PrintSB(Button(f, "PrintSB")),
          ProgressPanel(f.findChild<QWidget *>(QStringLiteral("ProgressPanel"))),
          XProgressBar(f.findChild<QProgressBar *>(QStringLiteral("XProgressBar"))) {}
    static QSpinBox *Spin(QWidget &f, const char *name) {
        return f.findChild<QSpinBox *>(QString::fromLatin1(name));
    }
    static QPushButton *Button(QWidget &f, const char *name) {
        return f.findChild<QPushButton *>(QString::fromLatin1(name));
    }
    // Types the text into the box and leaves it.
    static void Commit(QComboBox *box, const QString &text) {
        box->lineEdit()->setText(text);
        Q_EMIT box->lineEdit()->editingFinished();
    }
    QSpinBox *HEdit, *WEdit, *ILeftEdit, *IRightEdit, *ITopEdit, *IBottomEdit;
    QComboBox *ScaleBox, *DPIBox;
    QCheckBox *LandscapeCB, *MakeFormatCB;
    QPushButton *OkSB, *StopSB, *CheckSB, *PrintSB;
    QWidget *ProgressPanel;
    QProgressBar *XProgressBar;
};

// Labels of the two file outputs, which follow the printers in the Print menu.
const QString ToFile = QStringLiteral("В файл"), ToPacked = QStringLiteral("В упакованный файл");

// Before the fixture's street is made: its lists take their classes then.
struct TClassesFirst {
    // Registers the object classes; as the first base, it runs before ShellTest and before the
    // fixture's street is made.
    TClassesFirst() {
        RegisterObjects();
        RegisterExchangeObjects();
    }
};

// Bases are constructed in the order listed and before members, which puts TClassesFirst ahead of
// the street.
class PlanEditor : private TClassesFirst, public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The fake printers write their PDFs into the test folder, where the print test looks for
        // "P1.pdf".
        printers.Folder = QString::fromStdString(dir.Path().string());
        // Caps shared by every fake printer: at most 216 mm wide and 356 mm long, and A4 paper of
        // 210 × 297 mm, all of it printable.
        TPrinterPageCaps a4;
        a4.MaxWidthMm = 216;
        a4.MaxLengthMm = 356;
        a4.PhysicalWidthMm = a4.PrintableWidthMm = 210;
        a4.PhysicalHeightMm = a4.PrintableHeightMm = 297;
        // The menus list these after a PDF entry and in reverse order, so the indices used
        // throughout are PDF 0, Broken 1, P2 2, P1 3, bitmap file 4 and packed file 5; Broken is
        // the printer the print test expects to fail to start.
        printers.List = {{{QStringLiteral("P1"), {}, {}}, a4},
                         {{QStringLiteral("P2"), {}, {}}, a4},
                         {{QStringLiteral("Broken"), {}, {}}, a4, true}};
        SetPrinterBackend(&printers);
        // With the street file in the test folder, packed files are proposed and written there.
        street.SetFileName(dir.File("Улица.zrv"));
        // Three sheets at x = 0, 300 and 600; 100 DPI keeps their pictures small, and an A4 sheet
        // comes to six tiles in the tests below.
        for (int i = 0; i < 3; ++i) {
            TPlanDefineItem &s = AddSheet(float(i * 300));
            s.Format.DPI = 100;
            sheets.push_back(&s);
        }
        // Adding the sheets marked the street modified; the flag is cleared so tests can tell
        // whether the form changes the street.
        street.ClearModified();
    }
    void TearDown() override {
        // The backend points at this fixture's printers, so it is taken away before they are
        // destroyed.
        SetPrinterBackend(nullptr);
        ShellTest::TearDown();
    }
    TPlanDefineItem &AddSheet(float x) {
        return *dynamic_cast<TPlanDefineItem *>(
            sptest::MakeItem(street, PlanDefineTypeCode, {{x, 0, 0}, {x + 1, 0, 0}}));
    }
    // Sheet 0 is the one the form binds; the other two are the other selected sheets the form asks
    // about.
    void SelectAll() {
        for (TPlanDefineItem *s : sheets)
            street.Selection().AddItem(s);
    }
    // A form bound to the first sheet, painting the pattern unless told otherwise.
    std::unique_ptr<TPlanDefineEditorForm> MakeForm(TPlanTileRenderer renderer = PatternRenderer()) {
        auto form = std::make_unique<TPlanDefineEditorForm>();
        form->SetTileRenderer(std::move(renderer));
        form->BindItem(*sheets[0]);
        return form;
    }
    // The form as it must be between jobs: every control on, Stop off, the panel hidden.
    static void ExpectUsable(TPlanDefineEditorForm &form) {
        const Controls c(form);
        EXPECT_FALSE(form.JobRunning());
        EXPECT_TRUE(c.OkSB->isEnabled());
        EXPECT_TRUE(c.HEdit->isEnabled());
        EXPECT_TRUE(c.PrintSB->isEnabled());
        EXPECT_FALSE(c.StopSB->isEnabled());
        EXPECT_TRUE(c.ProgressPanel->isHidden());
    }
    QString File(const char *name) const { return QString::fromStdString(dir.File(name)); }

    sptest::TempDir dir;
    TFakePrinters printers;
    TStreetStructure street;
    std::vector<TPlanDefineItem *> sheets;
};

TEST_F(PlanEditor, TheControlsShowTheSheetAndWriteWhatChanges) {
    TPlanDefineItem &s = *sheets[0];
    // The scale is stored as the fraction 1/N, so 0.001 shows as "1000".
    s.Format.Scale = 0.001;
    s.Format.StampRotation = true;
    auto form = MakeForm();
    const Controls c(*form);
    EXPECT_EQ(form->windowTitle(), ToQString(s.GetCaption()));
    // The defaults of a new sheet are 297 × 210 mm with a left margin of 20; StampRotation shows
    // as the landscape box.
    EXPECT_EQ(c.HEdit->value(), 297);
    EXPECT_EQ(c.WEdit->value(), 210);
    EXPECT_EQ(c.ScaleBox->currentText(), QStringLiteral("1000"));
    EXPECT_EQ(c.DPIBox->currentText(), QStringLiteral("100"));
    EXPECT_EQ(c.ILeftEdit->value(), 20);
    EXPECT_TRUE(c.LandscapeCB->isChecked());
    EXPECT_TRUE(c.MakeFormatCB->isChecked());
    EXPECT_FALSE(street.Modified()) << "showing changes nothing";

    // Each control writes to the sheet as soon as it changes, with no OK needed.
    c.HEdit->setValue(400);
    c.IBottomEdit->setValue(7);
    c.LandscapeCB->setChecked(false);
    Controls::Commit(c.ScaleBox, QStringLiteral("2000"));
    EXPECT_EQ(s.Format.SheetHeight, 400);
    EXPECT_EQ(s.Format.BottomMargin, 7);
    EXPECT_FALSE(s.Format.StampRotation);
    // "2000" is stored as 1.0 / 2000.
    EXPECT_EQ(s.Format.Scale, 1.0 / 2000);
    EXPECT_TRUE(street.Modified());

    // A scale of no whole 1:N stays as stored while the box is not changed.
    s.Format.Scale = 0.0021;
    form->BindItem(s);
    c.WEdit->setValue(300);
    EXPECT_EQ(s.Format.Scale, 0.0021);
    EXPECT_EQ(s.Format.SheetWidth, 300);
    EXPECT_TRUE(prompts_.Messages().isEmpty());
}

TEST_F(PlanEditor, TextsThatAreNoNumberAboveZeroChangeNothingAndAreToldOnce) {
    auto form = MakeForm();
    const Controls c(*form);
    const TPlanSheetFormat before = sheets[0]->Format;
    // Empty, non-numeric, zero, negative and fractional texts are all refused, in both boxes.
    for (QComboBox *box : {c.ScaleBox, c.DPIBox})
        for (const char *text : {"abc", "", "0", "-5", "1.5"}) {
            SCOPED_TRACE(box->objectName().toStdString() + " " + text);
            const QString shown = box->currentText();
            // Messages so far, so that each case can check it added exactly one.
            const qsizetype told = prompts_.Messages().size();
            Controls::Commit(box, QString::fromUtf8(text));
            EXPECT_EQ(sheets[0]->Format, before);
            EXPECT_EQ(box->currentText(), shown) << "the box shows the sheet again";
            EXPECT_EQ(prompts_.Messages().size(), told + 1);
            EXPECT_EQ(prompts_.Messages().back(), TPlanDefineEditorForm::BadNumberText());
            // Leaving the box once more tells nothing again.
            Q_EMIT box->lineEdit()->editingFinished();
            EXPECT_EQ(prompts_.Messages().size(), told + 1);
        }
    // No refused text marked the street modified.
    EXPECT_FALSE(street.Modified());
}

TEST_F(PlanEditor, TheOtherSelectedSheetsAreAskedAboutOncePerChange) {
    SelectAll();
    auto form = MakeForm();
    const Controls c(*form);
    struct Case {
        const char *name;
        const char *dpi;
        TPromptAnswer answer;
        int32_t others;
    };
    // The No case follows the Yes case, so the other sheets keep the 600 it gave them while the
    // first takes 300.
    for (const Case k :
         {Case{"Yes", "600", TPromptAnswer::Yes, 600}, Case{"No", "300", TPromptAnswer::No, 600}}) {
        SCOPED_TRACE(k.name);
        prompts_.Answer(k.answer);
        Controls::Commit(c.DPIBox, QString::fromUtf8(k.dpi));
        // The same text again is no change and asks nothing.
        Q_EMIT c.DPIBox->lineEdit()->editingFinished();
        EXPECT_EQ(sheets[0]->Format.DPI, std::atoi(k.dpi));
        EXPECT_EQ(sheets[1]->Format.DPI, k.others);
        EXPECT_EQ(sheets[2]->Format.DPI, k.others);
    }
    // One question per case; repeating the same text asked nothing more.
    EXPECT_EQ(prompts_.Log().count(QStringLiteral("ask: ") + TPlanDefineEditorForm::DPIQuestion()), 2);

    // The layer set: Yes gives it to every selected sheet; the same set again asks nothing; Cancel keeps it.
    const TItemTypeSet layers{AxisTypeCode, RoadWayTypeCode};
    // Script for three clicks: the layers chosen, then Yes to giving them to the other sheets; the
    // same layers again, which asks nothing; then a cancelled choice, which keeps them.
    prompts_.TypeSet(layers).Answer(TPromptAnswer::Yes).TypeSet(layers).TypeSet({BortTypeCode}, false);
    for (int i = 0; i < 3; ++i)
        form->LayersSBClick();
    EXPECT_TRUE(prompts_.Done()) << prompts_.Log().join(u'\n').toStdString();
    for (TPlanDefineItem *s : sheets)
        EXPECT_EQ(s->Format.LayerSet, layers);
    EXPECT_EQ(prompts_.LastTypeSetOffered(), FullTypeSet());
}

TEST_F(PlanEditor, PrintersComeAboveTheFileItemsAndTheCheckMenuHasNoFileItems) {
    struct Case {
        bool noPrinters;
        QStringList check, print;
    };
    // With printers, both menus start with PDF and the printers, and only the Print menu ends with
    // the two file items.
    const Case cases[] = {
        {false,
         {QStringLiteral("PDF"), QStringLiteral("Broken"), QStringLiteral("P2"), QStringLiteral("P1")},
         {QStringLiteral("PDF"), QStringLiteral("Broken"), QStringLiteral("P2"), QStringLiteral("P1"), ToFile,
          ToPacked}},
        {true, {}, {ToFile, ToPacked}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.noPrinters);
        // The registry flag removes the printers and the PDF entry, leaving the check menu empty.
        RegWriteBool(Cp1251String("PrinterProblems"), Cp1251String("NoPrinters"), k.noPrinters);
        auto form = MakeForm();
        // Each menu is answered with -1, which dismisses it, so nothing runs.
        prompts_.Menu(-1).Menu(-1).Menu(-1);
        form->CheckSBClick();
        EXPECT_EQ(prompts_.LastMenuEntries(), k.check);
        form->PrintSBClick();
        EXPECT_EQ(prompts_.LastMenuEntries(), k.print);
        form->CheckSBClick();
        EXPECT_EQ(prompts_.LastMenuEntries(), k.check);
        EXPECT_TRUE(prompts_.Done());
    }
}

TEST_F(PlanEditor, ThePageCheckSaysWhetherThePrinterTakesTheSheet) {
    auto form = MakeForm();
    // PDF takes the A4 sheet as it is; so does P1.
    prompts_.Menu(0).Menu(3);
    form->CheckSBClick();
    form->CheckSBClick();
    EXPECT_EQ(prompts_.Messages(), QStringList(2, TPlanDefineEditorForm::FitsText()));
    // A strip 1000 mm wide is too wide for P1.
    sheets[0]->Format.SheetWidth = 1000;
    // 1000 mm is measured against P1's maximum width of 216 mm.
    prompts_.Menu(3);
    form->CheckSBClick();
    EXPECT_EQ(prompts_.Messages().back(),
              QStringLiteral("Заказанная ширина страницы -  1000 мм. Возможность принтера -   216 мм.\r"));
    // Margins that leave nothing to print: every output refuses before asking anything more.
    sheets[0]->Format.LeftMargin = 600;
    sheets[0]->Format.RightMargin = 400;
    // Check with PDF, then print to PDF, to a bitmap and to a packed file; none of them asks for a
    // file, so Done shows that each refused first.
    prompts_.Menu(0).Menu(0).Menu(4).Menu(5);
    form->CheckSBClick();
    for (int i = 0; i < 3; ++i)
        form->PrintSBClick();
    EXPECT_TRUE(prompts_.Done()) << prompts_.Log().join(u'\n').toStdString();
    // After the two fits and the width message come four refusals, one per attempt.
    EXPECT_EQ(prompts_.Messages().mid(3), QStringList(4, TPlanDefineEditorForm::NoAreaText()));
    ExpectUsable(*form);
}

// The pattern tiles put no pixel anywhere: the sizes alone are looked at.
TPlanTileRenderer BlankRenderer() {
    // Covers the printable area with n × n tiles and clips the last column and row; for w = 250
    // and n = 100 the columns are 0 to 2, and the last is 50 wide.
    return [](TPlanDefineItem &sheet, int n, bool, double, double, const TPlanTileSink &sink) {
        const int w = sheet.PrintWidthPx(), h = sheet.PrintHeightPx();
        const TBitmap tile(n, n, TPixelFormat::pf24bit);
        // (h − 1) / n is the last row index, so a height that is an exact multiple of n gets no
        // empty extra row.
        for (int row = 0; row <= (h - 1) / n; ++row)
            for (int column = 0; column <= (w - 1) / n; ++column)
                sink.Tile(column, row, std::min(n, w - column * n), std::min(n, h - row * n), tile);
    };
}

TEST_F(PlanEditor, BitmapsHaveTheSheetsSizeAtItsResolution) {
    struct Case {
        const char *name;
        int32_t w, h, dpi;
        int32_t bmpW, bmpH, ppm;
    };
    // 210 mm at 300 DPI is 2480.3, giving 2480 pixels, and 297 mm is 3507.9, giving 3508; 300 DPI
    // is 300 / 0.0254 ≈ 11811 pixels per metre; 1000 mm at 100 DPI gives 3937, and 297 mm gives
    // 1169.
    for (const Case k : {Case{"A4 at 300 DPI", 210, 297, 300, 2480, 3508, 11811},
                         Case{"a strip 1000 x 297 at 100 DPI", 1000, 297, 100, 3937, 1169, 3937}}) {
        SCOPED_TRACE(k.name);
        TPlanDefineItem &s = *sheets[0];
        s.Format.SheetWidth = k.w;
        s.Format.SheetHeight = k.h;
        s.Format.DPI = k.dpi;
        auto form = MakeForm(BlankRenderer());
        const QString bmp = File("plan.bmp");
        // Menu entry 4 is the bitmap file, and its dialog answers with this path.
        prompts_.Menu(4).Files({bmp});
        form->PrintSBClick();
        EXPECT_TRUE(prompts_.Done()) << prompts_.Log().join(u'\n').toStdString();
        const printtest::TBmpFile b = ReadBmp(printtest::FileBytes(bmp), false);
        EXPECT_EQ(b.Width, k.bmpW);
        EXPECT_EQ(b.Height, k.bmpH);
        EXPECT_EQ(b.XPelsPerMeter, k.ppm);
        EXPECT_EQ(b.YPelsPerMeter, k.ppm);
        // A 54-byte header plus rows padded to four bytes: a row of 3937 × 3 = 11811 bytes takes
        // 11812.
        EXPECT_EQ(b.FileSize, uint32_t(54 + (k.bmpW * 3 + 3) / 4 * 4 * k.bmpH));
        EXPECT_EQ(b.ImageSize, b.FileSize - 54) << "readers that trust the header's image size";
    }
    // The smallest picture there is: one pixel, its row padded to four bytes.
    const std::string one = dir.File("one.bmp");
    {
        TSheetBmpWriter w(one, 1, 1, 100);
        w.BeginBand(0, 2); // cut to the picture
        // A tile may reach a row beyond the paper (a margin of 0): the writer has no place for it.
        EXPECT_EQ(w.Row(1), nullptr);
        EXPECT_EQ(w.Row(-1), nullptr);
        // BMP stores a pixel as blue, green, red, so byte 2 is red; the rest of the row starts
        // white, as the pixel read back shows.
        w.Row(0)[2] = 0x80;
        w.WriteBand();
        w.Commit();
    }
    const printtest::TBmpFile b = ReadBmp(printtest::FileBytes(QString::fromStdString(one)));
    // 54 + 3 pixel bytes padded to 4 = 58.
    EXPECT_EQ(b.FileSize, 58u);
    EXPECT_EQ(b.Picture.pixel(0, 0), qRgb(0x80, 0xFF, 0xFF));
    // A width or a height of zero is refused.
    EXPECT_THROW(TSheetBmpWriter(dir.File("none.bmp"), 0, 1, 100), EStreetError);
    EXPECT_THROW(TSheetBmpWriter(dir.File("none.bmp"), 1, 0, 100), EStreetError);
}

TEST_F(PlanEditor, ABitmapBeyondWhatTheFormatHoldsIsRefusedBeforeAnythingIsAsked) {
    // 2000 x 2000 mm at 720 DPI: 56693 pixels a side, some 9.6 GB.
    sheets[0]->Format.SheetWidth = sheets[0]->Format.SheetHeight = 2000;
    sheets[0]->Format.DPI = 720;
    auto form = MakeForm();
    // Entry 4 is the bitmap file; Done shows that no file dialog was reached.
    prompts_.Menu(4);
    form->PrintSBClick();
    EXPECT_TRUE(prompts_.Done()) << prompts_.Log().join(u'\n').toStdString();
    EXPECT_EQ(
        prompts_.Messages(),
        QStringList{QStringLiteral("Рисунок 56693 x 56693 точек больше 4 ГБ, которые вмещает файл BMP.")});
    // The writer itself refuses it too, before it makes a file.
    EXPECT_THROW(TSheetBmpWriter(dir.File("big.bmp"), 56693, 56693, 720), EStreetError);
    // The folder is still empty, so no file was made.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 0);
    // The largest bitmap the format holds passes the check.
    const int32_t rows = int32_t((TSheetBmpWriter::MaxFileSize - 54) / (3 * 1000));
    EXPECT_LE(TSheetBmpWriter::FileSize(1000, rows), TSheetBmpWriter::MaxFileSize);
    EXPECT_GT(TSheetBmpWriter::FileSize(1000, rows + 1), TSheetBmpWriter::MaxFileSize);
}

TEST_F(PlanEditor, TheBitmapsPrintableAreaIsThePackedFilesPixelForPixel) {
    // The printable area lies at the margins in whole pixels (20 and 10 mm at 100 DPI: 79 and 39) and is
    // the packed file's, pixel for pixel; the rest of the paper is white.
    auto form = MakeForm();
    const QString bmp = File("plan.bmp"), packed = File("plan.ZPrint");
    // One bitmap and one packed file of the same sheet, drawn from the same pattern.
    prompts_.Menu(4).Files({bmp}).Menu(5).Files({packed});
    form->PrintSBClick();
    form->PrintSBClick();
    ASSERT_TRUE(prompts_.Done()) << prompts_.Log().join(u'\n').toStdString();
    const printtest::TBmpFile b = ReadBmp(printtest::FileBytes(bmp));
    const zprint::File z = zprint::Read(sptest::ReadFileBytes(packed.toStdString()));
    ASSERT_EQ(z.PrintWidth, sheets[0]->PrintWidthPx());
    const int left = 79, top = 39;
    int wrong = 0, notWhite = 0;
    for (int y = 0; y < b.Height; ++y)
        for (int x = 0; x < b.Width; ++x) {
            // Only the colour bits are compared.
            const QRgb p = b.Picture.pixel(x, y) & 0xFFFFFF;
            const int ax = x - left, ay = y - top;
            if (ax >= 0 && ay >= 0 && ax < z.PrintWidth && ay < z.PrintHeight)
                wrong += p != (z.Sheet.pixel(ax, ay) & 0xFFFFFF) || p != (PatternColour(ax, ay) & 0xFFFFFF);
            else
                notWhite += p != 0xFFFFFF;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(notWhite, 0);
}

TEST_F(PlanEditor, AStoppedOrFailedBitmapKeepsTheOldFileAndTheFormStaysUsable) {
    const QString bmp = File("plan.bmp");
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    std::unique_ptr<TPlanDefineEditorForm> form;
    std::unique_ptr<sptest::FileSizeLimit> limit;
    struct Case {
        const char *name;
        std::function<void(int, int)> beforeTile;
        const char *says; // the start of the message; none for Stop
    };
    const Case cases[] = {
        {"Stop",
         [&](int, int row) {
             if (row == 1)
                 Controls(*form).StopSB->click();
         },
         nullptr},
        {"a renderer failure",
         [](int, int row) {
             if (row == 1)
                 throw std::runtime_error("the test's failure");
         },
         "Вывод плана не удался: the test's failure"},
        {"a full disk", [&](int, int) { limit = std::make_unique<sptest::FileSizeLimit>(2048); },
         "Вывод плана не удался: TSaveFileStream"},
    };
    sheets[0]->Format.SheetHeight = 600; // two rows of tiles at 100 DPI
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The old file is written again before each case, since each case must leave it intact.
        sptest::WriteFileBytes(bmp.toStdString(), old);
        form = MakeForm(PatternRenderer(k.beforeTile));
        prompts_.Menu(4).Files({bmp});
        form->PrintSBClick();
        // The limit is lifted before the file is read back.
        limit.reset();
        EXPECT_EQ(sptest::ReadFileBytes(bmp.toStdString()), old);
        // Only the old file remains, so no temporary file from the job is left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1)
            << "a temporary file is left";
        if (k.says)
            EXPECT_TRUE(!prompts_.Messages().isEmpty() &&
                        prompts_.Messages().back().startsWith(QString::fromUtf8(k.says)))
                << prompts_.Messages().join(u'\n').toStdString();
        else
            EXPECT_TRUE(prompts_.Messages().isEmpty());
        ExpectUsable(*form);
    }
}

TEST_F(PlanEditor, PackedFilesOfSheetsOfOneCaptionGetNumberedNamesAndStopEndsTheLastOneWritten) {
    // Three sheets over the same stretch of one guide axis: one caption.
    struct TQueryBack {
        // Restores the axis query hook when the test ends, even after a failed assertion.
        ~TQueryBack() { SetAxisPicketStepQuery({}); }
    } queryBack;
    // Gives the sheets' captions the picket step of their axis.
    SetAxisPicketStepQuery([](TAbstractItem &item, float &step) {
        auto *axis = dynamic_cast<TAxisItem *>(&item);
        if (axis)
            step = axis->PicketStep();
        return axis != nullptr;
    });
    TAbstractItem *axis = sptest::MakeItem(street, AxisTypeCode, {{-100, 0, 0}, {2000, 0, 0}});
    // The same points and the same axis for all three sheets give one caption.
    for (TPlanDefineItem *s : sheets) {
        s->Points.SetPoint(0, {0, 0, 0});
        s->Points.SetPoint(1, {1, 0, 0});
        s->SetReferAxis(axis);
    }
    ASSERT_EQ(sheets[0]->GetCaption(), sheets[2]->GetCaption());
    SelectAll();
    std::unique_ptr<TPlanDefineEditorForm> form;
    int tiles = 0;
    // Stop is pressed at tile (1, 0) of the second sheet; tiles counts every tile rendered.
    form = MakeForm(PatternRenderer([&](int column, int row) {
        ++tiles;
        if (form->Sheet() == sheets[1] && column == 1 && row == 0)
            Controls(*form).StopSB->click();
    }));
    // Files are named after the street file, a dash and the caption; the second file of one
    // caption gets "_1".
    const QString base = File("Улица-") + ToQString(sheets[0]->GetCaption());
    // Packed file, a chosen name, then Yes to writing every selected sheet.
    prompts_.Menu(5).Files({File("chosen.ZPrint")}).Answer(TPromptAnswer::Yes);
    form->PrintSBClick();
    EXPECT_TRUE(prompts_.Done()) << prompts_.Log().join(u'\n').toStdString();
    const zprint::File first = zprint::Read(sptest::ReadFileBytes((base + ".ZPrint").toStdString()));
    const zprint::File second = zprint::Read(sptest::ReadFileBytes((base + "_1.ZPrint").toStdString()));
    // The first sheet is complete in six tiles; the second ended at Stop with its two tiles
    // written; the third never started, so tiles is 6 + 2 = 8.
    EXPECT_EQ(first.Records.size(), 6u);
    EXPECT_EQ(second.Records.size(), 2u) << "complete, and shorter";
    EXPECT_FALSE(QFileInfo::exists(base + "_2.ZPrint"));
    EXPECT_FALSE(QFileInfo::exists(File("chosen.ZPrint"))) << "several files take only the folder";
    EXPECT_EQ(tiles, 8);
    EXPECT_EQ(form->Sheet(), sheets[0]) << "bound to the first sheet again";
    ExpectUsable(*form);
    // The chosen name is still remembered as the last packed file.
    EXPECT_EQ(RegReadString(Cp1251String("PlanDefineEditorForm"), Cp1251String("LastZPrintFile")),
              Cp((File("chosen.ZPrint")).toStdString()));

    // One file (the question answered No) under the name chosen; then the next three are numbered on.
    prompts_.Menu(5).Files({File("one.ZPrint")}).Answer(TPromptAnswer::No);
    form->PrintSBClick();
    EXPECT_EQ(zprint::Read(sptest::ReadFileBytes(dir.File("one.ZPrint"))).Records.size(), 6u);
    // The base name and "_1" already exist, so the three sheets take "_2", "_3" and "_4".
    prompts_.Menu(5).Files({File("x.ZPrint")}).Answer(TPromptAnswer::Yes);
    // A pattern renderer without Stop, so all three sheets finish.
    form->SetTileRenderer(PatternRenderer());
    form->PrintSBClick();
    EXPECT_TRUE(QFileInfo::exists(base + "_2.ZPrint"));
    EXPECT_TRUE(QFileInfo::exists(base + "_4.ZPrint"));
}

// The window answers at the first tile of a job: a press of Stop waiting in the queue ends the job there.
TEST_F(PlanEditor, StopWaitingInTheWindowsQueueIsTakenAtTheFirstTile) {
    int tiles = 0;
    auto form = MakeForm(PatternRenderer([&](int, int) { ++tiles; }));
    // The click waits in the event queue and runs when the form first handles events, at the first
    // tile, before any tile is rendered.
    QMetaObject::invokeMethod(Controls(*form).StopSB, &QPushButton::click, Qt::QueuedConnection);
    prompts_.Menu(5).Files({File("p.ZPrint")});
    form->PrintSBClick();
    EXPECT_EQ(tiles, 0);
    // The packed file is still written, with no records.
    EXPECT_EQ(zprint::Read(sptest::ReadFileBytes(dir.File("p.ZPrint"))).Records.size(), 0u);
    ExpectUsable(*form);
}

TEST_F(PlanEditor, ThePackedFileIsOfferedInTheLastFolderElseTheStreetsElseHome) {
    auto form = MakeForm();
    const QString name =
        QStringLiteral("/Улица-") + ToQString(sheets[0]->GetCaption()) + QStringLiteral(".ZPrint");
    // The street file lies in the test folder, so that folder is proposed, with "Улица-" plus the
    // caption as the name.
    EXPECT_EQ(form->ProposedPackedName(*sheets[0]), QString::fromStdString(dir.Path().string()) + name);
    // A bare file name gives no folder, so the home folder is used.
    street.SetFileName("Улица.zrv");
    EXPECT_EQ(form->ProposedPackedName(*sheets[0]), QDir::homePath() + name);
    // A remembered last packed file takes precedence, and only its folder is kept.
    RegWriteString(Cp1251String("PlanDefineEditorForm"), Cp1251String("LastZPrintFile"),
                   Cp("/tmp/где-то/x.ZPrint"));
    EXPECT_EQ(form->ProposedPackedName(*sheets[0]), QStringLiteral("/tmp/где-то") + name);

    // A cancelled file dialog gives Ok back.
    prompts_.Menu(5).CancelFiles();
    form->PrintSBClick();
    EXPECT_EQ(prompts_.LastFileRequest()->FileName, QStringLiteral("/tmp/где-то") + name);
    // Filters give a description and a pattern, separated by '|'.
    EXPECT_EQ(prompts_.LastFileRequest()->Filter, QStringLiteral("*.ZPrint|*.ZPrint"));
    ExpectUsable(*form);
}

TEST_F(PlanEditor, PrintingGoesToThePrinterOrThePdfAndAFailureIsTold) {
    auto form = MakeForm();
    // P1 prints into its PDF in the test folder.
    prompts_.Menu(3);
    form->PrintSBClick();
    EXPECT_FALSE(sptest::ReadFileBytes(dir.File("P1.pdf")).empty());
    EXPECT_TRUE(prompts_.Messages().isEmpty());
    // A printer that does not start.
    prompts_.Menu(1);
    form->PrintSBClick();
    EXPECT_EQ(prompts_.Messages(),
              QStringList{QStringLiteral("Не удалось начать печать на принтере «Broken».")});
    ExpectUsable(*form);
    // The PDF pseudo-printer asks for its file; Stop leaves the old one.
    const QString pdf = File("plan.pdf");
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    sptest::WriteFileBytes(pdf.toStdString(), old);
    // 600 mm gives two rows of tiles, so Stop at the first tile ends the job before it is
    // complete.
    sheets[0]->Format.SheetHeight = 600;
    // Stop is pressed at every tile.
    form->SetTileRenderer(PatternRenderer([&](int, int) { Controls(*form).StopSB->click(); }));
    prompts_.Menu(0).Files({pdf});
    form->PrintSBClick();
    EXPECT_EQ(prompts_.LastFileRequest()->Filter, QStringLiteral("PDF|*.pdf"));
    // The stopped job leaves the old PDF as it was.
    EXPECT_EQ(sptest::ReadFileBytes(pdf.toStdString()), old);
    form->SetTileRenderer(PatternRenderer());
    prompts_.Menu(0).Files({pdf});
    form->PrintSBClick();
    EXPECT_NE(sptest::ReadFileBytes(pdf.toStdString()), old);
    EXPECT_TRUE(prompts_.Done());
    ExpectUsable(*form);
}

TEST_F(PlanEditor, TheFormCannotCloseDuringAJobAndEnterClosesItOnRelease) {
    std::unique_ptr<TPlanDefineEditorForm> form;
    int refused = 0;
    // Runs at each tile while the job is on: controls off, Stop on, the panel shown, and close and
    // reject both refused.
    form = MakeForm(PatternRenderer([&](int, int) {
        const Controls c(*form);
        EXPECT_FALSE(c.OkSB->isEnabled());
        EXPECT_FALSE(c.HEdit->isEnabled());
        EXPECT_TRUE(c.StopSB->isEnabled());
        EXPECT_FALSE(c.ProgressPanel->isHidden());
        refused += !form->close();
        form->reject();
        refused += form->isVisible();
    }));
    form->show();
    prompts_.Menu(5).Files({File("p.ZPrint")});
    form->PrintSBClick();
    // Two refusals per tile, over the six tiles of the A4 sheet.
    EXPECT_EQ(refused, 12);
    EXPECT_TRUE(form->isVisible());
    // A key released without its press seen here (pressed in a dialog over the form) does nothing.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &release);
    EXPECT_TRUE(form->isVisible());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &press);
    EXPECT_TRUE(form->isVisible()) << "Enter closes on its release";
    QApplication::sendEvent(form.get(), &release);
    EXPECT_FALSE(form->isVisible());
    // Result 1 is QDialog's Accepted.
    EXPECT_EQ(form->result(), 1);
}

TEST_F(PlanEditor, StampsLoadIntoTheirCornerOnlyWhenTheFileReads) {
    auto form = MakeForm();
    // With no stamp loaded, the save and remove buttons of every corner are off.
    for (int c = 0; c < StampCornerCount; ++c) {
        EXPECT_FALSE(form->SaveStampButton(TStampCorner(c))->isEnabled());
        EXPECT_FALSE(form->KillStampButton(TStampCorner(c))->isEnabled());
    }
    const std::string broken = dir.File("broken.zrv"), good = dir.File("stamp.zrv");
    // A file holding only these bytes does not load as a street.
    sptest::WriteFileBytes(broken, {'S', 'T', 'R', 'E', 'E', 'T'});
    {
        TStreetStructure stamp;
        sptest::MakeItem(stamp, AxisTypeCode, {{0, 0, 0}, {10, 0, 0}});
        stamp.SaveToFile(good);
    }
    // One file answer per click: first the broken file, then the good one.
    prompts_.Files({QString::fromStdString(broken)}).Files({QString::fromStdString(good)});
    form->LoadStampClick(TStampCorner::BotRight);
    ASSERT_EQ(prompts_.Messages().size(), 1);
    EXPECT_TRUE(prompts_.Messages()[0].startsWith(QStringLiteral("Штамп не загружен из файла «")))
        << prompts_.Messages()[0].toStdString();
    EXPECT_EQ(sheets[0]->Stamp(TStampCorner::BotRight), nullptr);
    // The failed load leaves the corner empty and the street unmodified.
    EXPECT_FALSE(street.Modified());
    form->LoadStampClick(TStampCorner::BotRight);
    ASSERT_NE(sheets[0]->Stamp(TStampCorner::BotRight), nullptr);
    EXPECT_EQ(sheets[0]->Stamp(TStampCorner::BotRight)->Lists(AxisTypeCode).Count(), 1);
    EXPECT_TRUE(street.Modified());
    EXPECT_EQ(prompts_.LastFileRequest()->Filter, QStringLiteral("*.zrv|*.zrv"));
    // Only the loaded corner's buttons are enabled.
    for (int c = 0; c < StampCornerCount; ++c) {
        const bool has = TStampCorner(c) == TStampCorner::BotRight;
        EXPECT_EQ(form->SaveStampButton(TStampCorner(c))->isEnabled(), has);
        EXPECT_EQ(form->KillStampButton(TStampCorner(c))->isEnabled(), has);
    }
    // Saved as a street file; removed again.
    prompts_.Files({File("copy.zrv")});
    form->SaveStampClick(TStampCorner::BotRight);
    TStreetStructure copy;
    copy.LoadFromFile(dir.File("copy.zrv"));
    EXPECT_EQ(copy.Lists(AxisTypeCode).Count(), 1);
    form->KillStampClick(TStampCorner::BotRight);
    EXPECT_EQ(sheets[0]->Stamp(TStampCorner::BotRight), nullptr);
    EXPECT_FALSE(form->KillStampButton(TStampCorner::BotRight)->isEnabled());
    EXPECT_TRUE(prompts_.Done());
}

TEST_F(PlanEditor, TheFormatFileSavesAndLoadsTheSheetFields) {
    auto form = MakeForm();
    sheets[0]->Format.SheetWidth = 420;
    sheets[0]->Format.DPI = 720;
    // Sheet 0's format, with a width of 420 and 720 DPI, is saved to this file.
    prompts_.Files({File("a3.qk_format")});
    form->SaveSBClick();
    EXPECT_EQ(prompts_.LastFileRequest()->Filter, QStringLiteral("Формат|*.qk_format"));
    form->BindItem(*sheets[1]);
    const QString broken = File("broken.qk_format");
    // Bytes that do not load as a format file.
    sptest::WriteFileBytes(broken.toStdString(), {'P', 'L', 'D', 'F'});
    const TPlanSheetFormat before = sheets[1]->Format;
    prompts_.Files({broken}).Files({File("a3.qk_format")});
    form->OpenSBClick();
    // A failed load leaves sheet 1's format as it was.
    EXPECT_EQ(sheets[1]->Format, before);
    ASSERT_EQ(prompts_.Messages().size(), 1);
    EXPECT_TRUE(prompts_.Messages()[0].startsWith(QStringLiteral("Формат плана не загружен из файла «")));
    form->OpenSBClick();
    // The good file's values reach sheet 1 and show in the form's controls.
    EXPECT_EQ(sheets[1]->Format.SheetWidth, 420);
    EXPECT_EQ(Controls(*form).WEdit->value(), 420);
    EXPECT_EQ(Controls(*form).DPIBox->currentText(), QStringLiteral("720"));
    EXPECT_TRUE(prompts_.Done());
}

} // namespace

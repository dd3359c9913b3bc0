// A plan sheet in the real window: N makes a "План" of two clicks; E opens the sheet editor at the mouse;
// the scale and the layers are set; the page check and the print go to the PDF pseudo-printer; a BMP is
// exported, then exported again and stopped (the old file stays); a packed file is started, the window
// refuses to close, Stop leaves a complete shorter file; Enter closes the editor. E on a design line opens
// its dialog, whose width change shows on the plan until Cancel. F2 saves the sheet's new fields.
// Screenshots of the editor with its progress panel and of the window go to the build folder.
#include "e2e/E2ESupport.h"
#include "editors/CustomEditorForms.h"
#include "engine/Cp1251Qt.h"
#include "engine/NumText.h"
#include "exchange/PlanDefineEditorForm.h"
#include "exchange/PlanDefineItem.h"
#include "exchange/PrintSetup.h"
#include "model/ItemTypes.h"
#include "objects/DesignLine.h"
#include "shell/DrawBox.h"
#include "shell/ItemsControl.h"
#include "support/PageFrame.h"
#include "tests/exchange/PrintTestSupport.h"
#include "tests/exchange/ZPrintReader.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace e2etest;

// A road way 60 x 12 and a red design line 0.4 m wide beside it.
void WriteLineStreet(const std::string &fileName) {
    TStreetStructure street;
    MakeItem(street, RoadWayTypeCode, {{100, 50, 0}, {160, 50, 0}, {160, 62, 0}, {100, 62, 0}});
    auto *line =
        dynamic_cast<TDesignLineItem *>(MakeItem(street, DesignLineTypeCode, {{100, 40, 0}, {160, 40, 0}}));
    line->SetColor(MakeD3DColor(220, 0, 0, 255));
    line->SetWidth(0.4f);
    street.SaveToFile(fileName);
}

// The index of the entry in the printer menu as it pops up in the mode (the check menu has no file items).
int MenuIndex(TPlanDefineEditorForm &form, const QString &caption, bool check) {
    int i = 0;
    for (QAction *a : form.PrintersMenu().actions()) {
        const bool fileItem = a->objectName() == QStringLiteral("PrintToFileMI") ||
                              a->objectName() == QStringLiteral("PackedFileMI");
        if (check && fileItem)
            continue;
        if (a->text() == caption)
            return i;
        ++i;
    }
    return -1;
}

// Runs the body on the modal window once it is up (and fails when none comes).
template <class TForm> void OnModal(std::function<void(TForm &)> body, bool &ran) {
    QTimer::singleShot(0, [body, &ran] {
        TForm *form = nullptr;
        WaitUntil(
            [&] { return (form = qobject_cast<TForm *>(QApplication::activeModalWidget())) != nullptr; });
        if (!form)
            return;
        ran = true;
        body(*form);
    });
}

// Presses Stop as soon as the progress bars move; before that, the check runs once.
class TStopWhenMoving {
public:
    TStopWhenMoving(TPlanDefineEditorForm &form, std::function<void()> check = {}) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this, &form, check] {
            auto *x = form.findChild<QProgressBar *>(QStringLiteral("XProgressBar"));
            auto *y = form.findChild<QProgressBar *>(QStringLiteral("YProgressBar"));
            if (x->value() == 0 && y->value() == 0)
                return;
            if (check)
                check();
            form.findChild<QPushButton *>(QStringLiteral("StopSB"))->click();
            stopped = true;
            timer_.stop();
        });
        timer_.start();
    }
    bool stopped = false;

private:
    QTimer timer_;
};

class PlanSheetE2E : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        street_ = dir_.File("Улица.zrv");
        WriteLineStreet(street_);
        RegWriteString(Cp1251String("ItemsControl"), Cp1251String("CreateSet"),
                       TypeSetToNames({PlanDefineTypeCode}));
    }
    QString File(const char *name) const { return QString::fromStdString(dir_.File(name)); }
    std::string street_;
};

TEST_F(PlanSheetE2E, MakeEditPrintExportStopAndSave) {
    TStartUp startUp;
    TMainForm &form = startUp.MainForm();
    auto *drawBox = form.findChild<TDrawBox *>(QStringLiteral("DrawBox"));
    ASSERT_NE(drawBox, nullptr);
    ASSERT_TRUE(OpenStreetInWindow(startUp, street_));
    TStreetStructure &street = form.CurrentStreet();
    auto pixel = [&](float x, float y) { return PlanPixel(form, {x, y, 0}); };

    // N: a plan sheet of two clicks.
    prompts_.Menu(0);
    QTest::keyClick(drawBox, Qt::Key_N);
    ASSERT_EQ(street.Lists(PlanDefineTypeCode).Count(), 1);
    auto *sheet = dynamic_cast<TPlanDefineItem *>(street.Lists(PlanDefineTypeCode).Items(0));
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(drawBox, Qt::LeftButton, Qt::NoModifier, pixel(90, 20));
    QTest::mouseClick(drawBox, Qt::LeftButton, Qt::NoModifier, pixel(100, 20));
    ASSERT_EQ(sheet->Points.Count(), 2);
    ASSERT_TRUE(WaitUntil([&] { return !form.NeedRedraw(); }));

    // E: the editor at the mouse.
    const QPoint mouse = drawBox->mapToGlobal(QPoint(20, 20));
    QCursor::setPos(mouse);
    const QString pdf = File("plan.pdf"), bmp = File("plan.bmp"), packed = File("plan.ZPrint");
    const TItemTypeSet layers{RoadWayTypeCode, DesignLineTypeCode};
    std::vector<uint8_t> firstBmp;
    bool ran = false, refusedClose = false;
    OnModal<TPlanDefineEditorForm>(
        [&](TPlanDefineEditorForm &editor) {
            EXPECT_EQ(editor.Sheet(), sheet);
            EXPECT_LE((editor.pos() - mouse).manhattanLength(), 2) << "at the mouse";
            EXPECT_EQ(editor.windowTitle(), ToQString(sheet->GetCaption()));
            auto *scale = editor.findChild<QComboBox *>(QStringLiteral("ScaleBox"));
            scale->lineEdit()->setText(QStringLiteral("1000"));
            Q_EMIT scale->lineEdit()->editingFinished();
            prompts_.TypeSet(layers);
            editor.findChild<QPushButton *>(QStringLiteral("LayersSB"))->click();

            // The page check and the print on the PDF pseudo-printer.
            prompts_.Menu(MenuIndex(editor, TPlanDefineEditorForm::PdfCaption(), true));
            editor.findChild<QPushButton *>(QStringLiteral("CheckSB"))->click();
            prompts_.Menu(MenuIndex(editor, TPlanDefineEditorForm::PdfCaption(), false)).Files({pdf});
            editor.findChild<QPushButton *>(QStringLiteral("PrintSB"))->click();

            // A BMP; then again, stopped once the bars move: the first file stays.
            prompts_.Menu(MenuIndex(editor, QStringLiteral("В файл"), false)).Files({bmp});
            editor.findChild<QPushButton *>(QStringLiteral("PrintSB"))->click();
            firstBmp = sptest::ReadFileBytes(bmp.toStdString());
            {
                TStopWhenMoving stop(editor);
                prompts_.Menu(MenuIndex(editor, QStringLiteral("В файл"), false)).Files({bmp});
                editor.findChild<QPushButton *>(QStringLiteral("PrintSB"))->click();
                EXPECT_TRUE(stop.stopped);
            }

            // The packed file: the window refuses to close while the bars move; Stop mid-way.
            {
                TStopWhenMoving stop(editor, [&] {
                    refusedClose = !editor.close() && editor.isVisible();
                    EXPECT_TRUE(editor.grab().save(BuildFile("e2e-plan-editor.png")));
                });
                prompts_.Menu(MenuIndex(editor, QStringLiteral("В упакованный файл"), false)).Files({packed});
                editor.findChild<QPushButton *>(QStringLiteral("PrintSB"))->click();
                EXPECT_TRUE(stop.stopped);
            }
            // Enter closes it.
            QTest::keyClick(&editor, Qt::Key_Return);
        },
        ran);
    QTest::keyClick(drawBox, Qt::Key_E);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(refusedClose);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(sheet->Format.Scale, 0.001);
    EXPECT_EQ(sheet->Format.LayerSet, layers);
    ASSERT_GE(prompts_.Messages().size(), 1);
    EXPECT_EQ(prompts_.Messages()[0], TPlanDefineEditorForm::FitsText());
    EXPECT_EQ(prompts_.Messages().size(), 1) << prompts_.Messages().join(u'\n').toStdString();

    // The PDF: the sheet's page and title.
    QProcess info;
    info.start("pdfinfo", {pdf});
    ASSERT_TRUE(info.waitForFinished(60000));
    const QString said = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(said.contains(QStringLiteral("Zorvan2. План"))) << said.toStdString();
    // The page of the sheet, 210 x 297 mm, within half a point.
    const qsizetype size = said.indexOf(QStringLiteral("Page size:"));
    ASSERT_GE(size, 0) << said.toStdString();
    const QStringList points = said.mid(size + 10).simplified().split(u' ');
    ASSERT_GE(points.size(), 3);
    EXPECT_NEAR(StrToFloatDef(points[0].toStdString(), 0), 210 * 72 / 25.4, 0.5);
    EXPECT_NEAR(StrToFloatDef(points[2].toStdString(), 0), 297 * 72 / 25.4, 0.5);
    // Its frame at the sheet's margins (20, 10, 10, 20 mm) within half a millimetre.
    const QImage page = sptest::RasterisePdf(pdf, 127, File("page"));
    ASSERT_FALSE(page.isNull());
    const sptest::FrameEdges frame = sptest::FindFrame(page, 5);
    EXPECT_NEAR(frame.Left, 20, 0.5);
    EXPECT_NEAR(frame.Top, 10, 0.5);
    EXPECT_NEAR(frame.Right, 200, 0.5);
    EXPECT_NEAR(frame.Bottom, 277, 0.5);
    // The BMP at its size, the stopped one left as it was.
    const printtest::TBmpFile b = printtest::ReadBmp(firstBmp, false);
    EXPECT_EQ(b.Width, 2480);
    EXPECT_EQ(b.Height, 3508);
    EXPECT_EQ(sptest::ReadFileBytes(bmp.toStdString()), firstBmp);
    // The packed file complete and shorter than the sheet's 5 x 7 tiles.
    const zprint::File z = zprint::Read(sptest::ReadFileBytes(packed.toStdString()));
    EXPECT_GT(z.Records.size(), 0u);
    EXPECT_LT(z.Records.size(), 35u);

    // E on the design line: its dialog; a wider line shows on the plan until Cancel.
    TAbstractItem *line = street.Lists(DesignLineTypeCode).Items(0);
    TItemsControlModule::Instance()->SelectItem(line);
    ASSERT_TRUE(ShowAround(form, 130, 40, 20));
    const auto red = [&] { return TPlanPicture(form).Near(130, 41.2f, 0xDC0000u, 0); };
    EXPECT_FALSE(red());
    ran = false;
    bool wide = false;
    OnModal<TDesignLineEditorForm>(
        [&](TDesignLineEditorForm &dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Оформит.линия"));
            dialog.findChild<QLineEdit *>(QStringLiteral("WEdit"))->setText(QStringLiteral("3"));
            WaitUntil([&] { return !form.NeedRedraw(); });
            wide = red();
            dialog.findChild<QPushButton *>(QStringLiteral("CancelSB"))->click();
        },
        ran);
    QTest::keyClick(drawBox, Qt::Key_E);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(wide);
    ASSERT_TRUE(WaitUntil([&] { return !form.NeedRedraw(); }));
    EXPECT_FALSE(red());
    EXPECT_EQ(dynamic_cast<TDesignLineItem *>(line)->Width(), 0.4f);
    ASSERT_TRUE(ShowWholeStreet(form));
    EXPECT_TRUE(form.grab().save(BuildFile("e2e-plan-sheet.png")));

    // F2: the file holds the sheet's new fields.
    QTest::keyClick(drawBox, Qt::Key_F2);
    ASSERT_FALSE(street.Modified());
    std::unique_ptr<TStreetStructure> back = LoadStreetFile(street_);
    ASSERT_EQ(back->Lists(PlanDefineTypeCode).Count(), 1);
    const auto *saved = dynamic_cast<TPlanDefineItem *>(back->Lists(PlanDefineTypeCode).Items(0));
    EXPECT_EQ(saved->Format, sheet->Format);
    EXPECT_TRUE(prompts_.Done()) << prompts_.Unexpected().join(QLatin1Char('\n')).toStdString();
}

} // namespace

// What a new user sees first in the real window: the sample street's lane and edge lines standing out on
// the road way, the sign picker's pictures, and the toolkit's own dialogs in Russian.
#include "e2e/E2ESupport.h"
#include "engine/Directory.h"
#include "shell/EMFGridForm.h"
#include "shell/StreetPlanApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include <filesystem>

namespace {

using namespace e2etest;

class FirstHourE2E : public WindowTest {};

int Channel(uint32_t rgb, int shift) {
    return int(rgb >> shift & 0xFF);
}

// Every channel differs by at least this much: a difference the eye sees.
bool Differs(uint32_t a, uint32_t b, int by) {
    for (int shift : {0, 8, 16})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) < by)
            return false;
    return true;
}

TEST_F(FirstHourE2E, TheSampleStreetsLineMarkingsStandOutOnTheRoadWay) {
    const std::string sample = (sptest::SourceDir() / "examples" / "Street.zrv").string();
    TStartUp startUp;
    TMainForm &form = startUp.MainForm();
    ASSERT_TRUE(OpenStreetInWindow(startUp, sample));
    ASSERT_GT(form.CurrentStreet().Lists(LineRazmetTypeCode).Count(), 0);
    // Close enough that a line is several pixels wide: the first marking's first vertex in the middle.
    const TXYZ at = form.CurrentStreet().Lists(LineRazmetTypeCode).Items(0)->Points.GetPoint(1);
    ASSERT_TRUE(ShowAround(form, at.x, at.y, 40));
    const TPicture with = Picture(form);
    TItemTypeSet layers = form.VisibleLayers();
    layers.Exclude(LineRazmetTypeCode);
    form.SetVisibleLayers(layers);
    ASSERT_TRUE(WaitUntil([&] { return !form.NeedRedraw(); }));
    const TPicture without = Picture(form);
    ASSERT_EQ(with.Width, without.Width);
    // Where the road way shows without the markings, the markings' paint must stand out from it.
    int road = 0, paint = 0;
    for (int y = 0; y < with.Height; ++y)
        for (int x = 0; x < with.Width; ++x) {
            if (without.At(x, y) != 0xEBEBEBu)
                continue;
            ++road;
            if (with.At(x, y) != 0xEBEBEBu)
                paint += Differs(with.At(x, y), 0xEBEBEBu, 12);
        }
    ASSERT_GT(road, with.Width * with.Height / 10) << "the view shows little road way";
    EXPECT_GT(paint, 200) << "of " << road << " road way pixels, " << paint << " show paint";
    EXPECT_TRUE(form.grab().save(BuildFile("e2e-sample-markings.png")));
    EXPECT_TRUE(prompts_.Log().isEmpty()) << prompts_.Log().join("\n").toStdString();
}

TEST_F(FirstHourE2E, TheSignPickerShowsTheLibrarysPictures) {
    TStartUp startUp;
    TEMFGridForm picker;
    picker.resize(600, 400);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    const std::filesystem::path library = GetNamedDirectory(MetafileLibDirName());
    EXPECT_EQ(picker.Directory().toStdString(), library.string()) << "a first picker opens on the library";
    const qsizetype index = picker.Files.indexOf(QStringLiteral("3-24.emf"));
    ASSERT_GE(index, 0) << picker.Files.join(", ").toStdString();
    // Brought into view as the user would scroll to it.
    TPictureGrid &grid = *picker.Grid();
    const int col = int(index % grid.ColCount()), row = int(index / grid.ColCount());
    grid.SetCurrent(col, row);
    QApplication::processEvents();
    const QImage shot = grid.viewport()->grab().toImage();
    int cellX = -1, cellY = -1;
    for (int y = 0; y + grid.CellSize() <= shot.height() && cellX < 0; ++y)
        for (int x = 0; x < shot.width(); ++x) {
            int c = -1, r = -1;
            if (grid.CellAt(QPoint(x, y), c, r) && c == col && r == row) {
                cellX = x;
                cellY = y;
                break;
            }
        }
    ASSERT_GE(cellX, 0) << "the cell is not in view";
    // The speed limit's red ring: red pixels in its cell, none without the picture.
    int red = 0;
    for (int y = cellY; y < cellY + grid.CellSize() && y < shot.height(); ++y)
        for (int x = cellX; x < cellX + grid.CellSize() && x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            red += c.red() > 160 && c.green() < 100 && c.blue() < 100;
        }
    EXPECT_GT(red, 40) << "red pixels in the cell of 3-24.emf";
    EXPECT_TRUE(shot.save(BuildFile("e2e-sign-picker.png")));
}

TEST_F(FirstHourE2E, TheToolkitsDialogsSpeakRussian) {
    auto *app = qobject_cast<TStreetPlanApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(app->ToolkitTranslated());
    QFileDialog dialog(nullptr, QStringLiteral("Открыть"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const auto *lookIn = dialog.findChild<QLabel *>(QStringLiteral("lookInLabel"));
    const auto *types = dialog.findChild<QLabel *>(QStringLiteral("fileTypeLabel"));
    ASSERT_NE(lookIn, nullptr);
    ASSERT_NE(types, nullptr);
    auto russian = [](const QString &s) {
        return std::any_of(s.begin(), s.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
    };
    EXPECT_TRUE(russian(lookIn->text())) << lookIn->text().toStdString();
    EXPECT_TRUE(russian(types->text())) << types->text().toStdString();
    const auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    const QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel);
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(russian(cancel->text())) << cancel->text().toStdString();
    dialog.reject();
}

} // namespace

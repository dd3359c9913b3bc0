// The passport in the real window, on a street with faults planted: "Утилиты" → "Дисциплина" with the limit
// 10 lists the unattached curb, whose row selects it with the bad edge current; the overlap check closes
// that table and names the sidewalk 1 m² into the road way; the join check lists the doubled manhole. Then
// the passport header is typed in "Данные для паспорта", the report goes to the folder chosen when it was
// missing and shows, and the header survives F2 and a new reading.
#include "e2e/E2ESupport.h"
#include "engine/Directory.h"
#include "exchange/MiscValuesForm.h"
#include "exchange/PasspChecksForm.h"
#include "shell/DrawBox.h"
#include "shell/ItemsControl.h"
#include "shell/StreetTableForm.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

#include <fstream>

namespace {

using namespace e2etest;

class PassportE2E : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        street_ = dir_.File("Passport.zrv");
        TStreetStructure street;
        TAbstractItem *road =
            MakeItem(street, RoadWayTypeCode, {{100, 50, 0}, {160, 50, 0}, {160, 62, 0}, {100, 62, 0}});
        sptest::MakeItemOn(street, BortTypeCode, {road->Points.PointRec(0), road->Points.PointRec(1)});
        MakeItem(street, BortTypeCode, {{100, 40, 0}, {130, 40, 0}, {160, 40, 0}});
        TAbstractItem *manhole = MakeItem(street, KolodTypeCode, {{130, 70, 0}});
        sptest::MakeItemOn(street, KolodTypeCode, {manhole->Points.PointRec(0)});
        MakeItem(street, TrotuarTypeCode, {{120, 61, 0}, {121, 61, 0}, {121, 63, 0}, {120, 63, 0}});
        street.SaveToFile(street_);
    }

    static QAction *Action(TMainForm &form, const char *name) {
        return form.findChild<QAction *>(QString::fromLatin1(name));
    }

    std::string street_;
};

TEST_F(PassportE2E, ChecksHeaderAndReport) {
    TStartUp startUp;
    TMainForm &form = startUp.MainForm();
    ASSERT_TRUE(OpenStreetInWindow(startUp, street_));
    TStreetStructure &street = form.CurrentStreet();
    TAbstractItem *loose = street.Lists(BortTypeCode).Items(1);

    // "Утилиты" → "Дисциплина", the limit 10, the attachment check.
    QAction *checks = Action(form, "PasspChecksMI");
    ASSERT_NE(checks, nullptr);
    EXPECT_EQ(checks->text(), QStringLiteral("Дисциплина"));
    checks->trigger();
    TPasspChecksForm *window = form.findChild<TPasspChecksForm *>();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Дисциплина"));
    window->findChild<QRadioButton *>(QStringLiteral("ErrorCount10"))->click();
    window->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    ASSERT_EQ(TStreetTableForm::All().size(), 1u);
    TStreetTableForm *table = TStreetTableForm::All().back();
    EXPECT_EQ(table->windowTitle(), QStringLiteral("Проверка присоединения борта"));
    EXPECT_EQ(table->Table().Columns().at(0), Cp("Ошибки"));
    ASSERT_EQ(table->Table().RowCount(), 1);
    EXPECT_EQ(table->Table().RowFields(0)[0], Cp("Неприсоединенное ребро борта"));

    // A double click on the row: the curb selected, its first edge current.
    QTableWidget *grid = table->Grid();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(table));
    const QPoint cell = grid->visualItemRect(grid->item(0, 0)).center();
    // The view answers a double click only on the row its press went to.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    EXPECT_TRUE(WaitUntil(
        [&] { return InfoValue(form, QStringLiteral("Выбрано объектов")) == QStringLiteral("1"); }));
    EXPECT_EQ(TItemsControlModule::Instance()->Selection(), std::vector<TAbstractItem *>{loose});
    EXPECT_EQ(loose->Points.CurrentIndex, 0);
    EXPECT_TRUE(window->grab().save(BuildFile("e2e-passport-checks.png")));

    // The overlap check closes that table and opens its own.
    window->findChild<QPushButton *>(QStringLiteral("Button5"))->click();
    ASSERT_TRUE(WaitUntil([&] { return TStreetTableForm::All().size() == 1u; }));
    table = TStreetTableForm::All().back();
    EXPECT_EQ(table->windowTitle(), QStringLiteral("Проверка наложения площадей"));
    ASSERT_EQ(table->Table().RowCount(), 1);
    EXPECT_EQ(table->Table().RowFields(0)[0], Cp("Тротуар/Проезжая часть 1.0000 кв.м."));

    window->findChild<QPushButton *>(QStringLiteral("Button7"))->click();
    ASSERT_TRUE(WaitUntil([&] { return TStreetTableForm::All().size() == 1u; }));
    table = TStreetTableForm::All().back();
    EXPECT_EQ(table->Table().Columns().at(0), Cp("Подозрения"));
    ASSERT_EQ(table->Table().RowCount(), 1);
    EXPECT_EQ(table->Table().RowFields(0)[0], Cp("Сдвоенный колодец"));
    EXPECT_FALSE(street.Modified()) << "checks change nothing saved";
    table->close();
    window->close();
    ASSERT_TRUE(WaitUntil([] { return TStreetTableForm::All().empty(); }));

    // "Улица" → "Данные для паспорта": nine values typed, Ok.
    const char *const values[] = {
        "Тверская", "от Охотного ряда", "до Садового кольца", "111", "222", "А", "Б", "I", "5/26"};
    const char *const edits[] = {"StreetNameEdit", "StreetStartEdit",      "StreetFinEdit",
                                 "CodeGIVCEdit",   "CodeBTIEdit",          "CategoryVNEdit",
                                 "GroupGOSTEdit",  "CategoryCleaningEdit", "PasspNumberEdit"};
    QAction *header = Action(form, "MiscValuesMI");
    ASSERT_NE(header, nullptr);
    bool typed = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TMiscValuesForm *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Данные для паспорта"));
        for (int i = 0; i < 9; ++i)
            dialog->findChild<QLineEdit *>(QString::fromLatin1(edits[i]))
                ->setText(QString::fromUtf8(values[i]));
        typed = true;
        dialog->findChild<QPushButton *>(QStringLiteral("OkSB"))->click();
    });
    header->trigger();
    ASSERT_TRUE(typed);
    EXPECT_EQ(street.Name(), Cp("Тверская"));
    EXPECT_TRUE(street.Modified());

    // "Интерфейсы" → "Вывод данных для паспорта": the folder is missing, one is chosen, the report shows.
    const std::filesystem::path out = dir_.Path() / "passport";
    std::filesystem::create_directory(out);
    int asked = 0;
    SetDirectoryDialog([&](const Cp1251String &name) {
        ++asked;
        SetNamedDirectory(name, Cp1251String(out.string()));
        return true;
    });
    Action(form, "PasspData_Moskow_MI")->trigger();
    SetDirectoryDialog({});
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(TStreetTableForm::All().size(), 1u);
    table = TStreetTableForm::All().back();
    EXPECT_EQ(table->windowTitle(), QStringLiteral("Отчет о данных паспорта"));
    EXPECT_EQ(table->Table().RowFields(0)[2], Cp("Тверская"));
    EXPECT_EQ(table->Table().RowFields(8)[2], Cp("5/26"));
    EXPECT_EQ(table->Table().RowFields(10), (std::vector<Cp1251String>{Cp("Площади"), Cp("Проезжая часть"),
                                                                       Cp1251String("720.00"), Cp("кв.м.")}));
    EXPECT_TRUE(std::filesystem::exists(out / "Passport.txt"));
    EXPECT_TRUE(table->grab().save(BuildFile("e2e-passport-report.png")));
    table->close();

    // F2, and the header reads back.
    QTest::keyClick(form.findChild<TDrawBox *>(QStringLiteral("DrawBox")), Qt::Key_F2);
    ASSERT_FALSE(street.Modified());
    std::unique_ptr<TStreetStructure> back = sptest::LoadBytes(sptest::ReadFileBytes(street_));
    EXPECT_EQ(back->Finish(), Cp("до Садового кольца"));
    EXPECT_EQ(back->GetStrOption(Cp1251String("PasspNumber")), Cp("5/26"));
    EXPECT_TRUE(prompts_.Done()) << prompts_.Unexpected().join(QLatin1Char('\n')).toStdString();
}

} // namespace

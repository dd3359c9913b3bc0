// The passport header window, the passport report's rows and file, and the report command's folder.
#include "engine/Cp1251Qt.h"
#include "engine/Directory.h"
#include "engine/DxTess3.h"
#include "exchange/MiscValuesForm.h"
#include "exchange/PasspObject.h"
#include "exchange/RegisterExchange.h"
#include "model/ItemList.h"
#include "model/StreetStructure.h"
#include "objects/RegisterObjects.h"
#include "objects/RoadWay.h"
#include "objects/Trotuar.h"
#include "shell/ScriptedPrompts.h"
#include "shell/StreetTableForm.h"

#include "support/StreetBuild.h"
#include "support/TestSupport.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

namespace {

using sptest::MakeItem;

// Each test starts from an empty street and from scripted prompts that record messages instead of
// showing them; the guard is declared after the prompts, so it is destroyed before them.
class PasspData : public ::testing::Test {
protected:
    // RunPasspReport leaves its table window open, so every such window is deleted here; the
    // directory dialog is reset so that no later test calls a lambda that refers to this test's
    // locals.
    ~PasspData() override {
        for (TStreetTableForm *f : TStreetTableForm::All())
            delete f;
        SetDirectoryDialog({});
    }

    // Finds the nine header edits by object name, in the order of Values and of the report's
    // header rows, so index 0 is the street name and index 6 is the GOST group; a missing edit
    // fails the test with its name.
    std::array<QLineEdit *, 9> Edits(TMiscValuesForm &f) {
        const char *names[9] = {"StreetNameEdit", "StreetStartEdit",      "StreetFinEdit",
                                "CodeGIVCEdit",   "CodeBTIEdit",          "CategoryVNEdit",
                                "GroupGOSTEdit",  "CategoryCleaningEdit", "PasspNumberEdit"};
        std::array<QLineEdit *, 9> edits{};
        for (int i = 0; i < 9; ++i) {
            edits[i] = f.findChild<QLineEdit *>(QString::fromLatin1(names[i]));
            EXPECT_NE(edits[i], nullptr) << names[i];
        }
        return edits;
    }

    // Before the street: its lists take the classes registered when it is made.
    bool registered_ = (RegisterObjects(), RegisterExchangeObjects(), true);
    // Declared after registered_, so the street is made only once the classes are registered.
    TStreetStructure s;
    TScriptedPrompts prompts;
    TUserPromptsGuard guard{prompts};
};

// One text per edit, in the same order; the '#' used between report fields, the '=' and the
// Cyrillic text must all come back unchanged through the window and the street file.
const char *const Values[9] = {"Тверская", "Пушкинская пл.", "Манежная пл.", "12#34", "БТИ-7", "Б", "1", "IV",
                               "a=b"};

// Loading a fresh street shows nine empty edits; the texts typed in reach the street only when
// Store runs.
TEST_F(PasspData, TheWindowShowsAndStoresTheNineValues) {
    TMiscValuesForm form;
    form.Load(s);
    for (QLineEdit *e : Edits(form))
        EXPECT_TRUE(e->text().isEmpty());
    for (int i = 0; i < 9; ++i)
        Edits(form)[i]->setText(QString::fromUtf8(Values[i]));
    // Cleared first, so that Modified afterwards can only come from Store.
    s.ClearModified();
    ASSERT_TRUE(form.Store());
    EXPECT_TRUE(s.Modified());
    EXPECT_EQ(s.Name().ToUtf8(), "Тверская");
    // The third edit's value is the street's Finish; the second, the start, is checked below
    // through a new window.
    EXPECT_EQ(s.Finish().ToUtf8(), "Манежная пл.");
    // Values with no field of their own are kept as string options under these names.
    EXPECT_EQ(s.GetStrOption(Cp1251String("CodeGIVC")).ToUtf8(), "12#34");
    EXPECT_EQ(s.GetStrOption(Cp1251String("PasspNumber")).ToUtf8(), "a=b");

    // They come back in a new window and through the street file, byte for byte.
    const auto bytes = sptest::SaveBytes(s);
    // The reloaded street is a separate object, and the new window reads it afresh.
    auto back = sptest::LoadBytes(bytes);
    TMiscValuesForm again;
    again.Load(*back);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(Edits(again)[i]->text().toStdString(), Values[i]) << i;
    // Saving the reloaded street gives the same bytes, so loading lost or changed nothing.
    EXPECT_EQ(sptest::SaveBytes(*back), bytes);

    // Emptied, the nine values read back empty, and so they come back from the file, byte for byte.
    for (QLineEdit *e : Edits(again))
        e->clear();
    ASSERT_TRUE(again.Store());
    // Each option the window stores must read back empty after Store with all edits cleared.
    for (const char *name : PasspOptionNames())
        EXPECT_TRUE(back->GetStrOption(Cp1251String(name)).Empty()) << name;
    const auto emptied = sptest::SaveBytes(*back);
    auto emptyBack = sptest::LoadBytes(emptied);
    TMiscValuesForm third;
    third.Load(*emptyBack);
    for (QLineEdit *e : Edits(third))
        EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString();
    EXPECT_EQ(sptest::SaveBytes(*emptyBack), emptied);
    // Nothing in this round trip is refused, so no message is shown.
    EXPECT_TRUE(prompts.Messages().isEmpty());
}

// A line feed, a carriage return and characters that code page 1251 cannot hold are each refused.
TEST_F(PasspData, TextThatWouldCorruptTheFileIsRefusedAndNothingStored) {
    const QString refused[] = {QStringLiteral("1\n2"), QStringLiteral("1\r2"), QStringLiteral("東京")};
    for (const QString &text : refused) {
        TMiscValuesForm form;
        form.Load(s);
        // A valid new name beside the bad field shows that Store writes nothing at all when any
        // field is refused, not only the bad field.
        Edits(form)[0]->setText(QStringLiteral("Новая"));
        Edits(form)[6]->setText(text);
        s.ClearModified();
        EXPECT_FALSE(form.Store());
        EXPECT_FALSE(s.Modified());
        EXPECT_TRUE(s.Name().Empty());
        EXPECT_TRUE(s.GetStrOption(Cp1251String("GroupGOST")).Empty());
    }
    // One message per refused text; the first names the field by its label, "Группа ГОСТ", which
    // is edit index 6.
    ASSERT_EQ(prompts.Messages().size(), 3);
    EXPECT_EQ(prompts.Messages()[0], QStringLiteral("Поле «Группа ГОСТ» не может содержать перевод строки."));
}

TEST_F(PasspData, CancelChangesNothing) {
    TMiscValuesForm form;
    form.Load(s);
    Edits(form)[3]->setText(QStringLiteral("1"));
    s.ClearModified();
    // Cancel closes without Store, so neither the modified flag nor the option changes.
    form.findChild<QPushButton *>(QStringLiteral("CancelSB"))->click();
    EXPECT_FALSE(s.Modified());
    EXPECT_TRUE(s.GetStrOption(Cp1251String("CodeGIVC")).Empty());
}

// A fixture with figures worked out by hand: road ways of 100 (category "Б"), 20 ("б") and 50 m² (none),
// a sidewalk of 6 m² (category "A"), a lawn of 4 m² that is not shown, curbs 10 and 2.5 m long, a fence of
// 3 m, two manholes.
void FillReportStreet(TStreetStructure &s) {
    // Makes a road way through the points and sets its passport category; the cast relies on
    // MakeItem giving a road way item for RoadWayTypeCode.
    auto road = [&](std::initializer_list<TXYZ> pts, const char *category) {
        auto *w = dynamic_cast<TRoadWayItem *>(MakeItem(s, RoadWayTypeCode, pts));
        w->SetPasspCategory(Cp(category));
    };
    // 10 × 10 = 100 m², category "Б".
    road({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, "Б");
    // 10 × 2 = 20 m² under lower-case "б"; the report adds it to "Б", giving 100 + 20 = 120.
    road({{20, 0, 0}, {30, 0, 0}, {30, 2, 0}, {20, 2, 0}}, "б");
    // 10 × 5 = 50 m² with no category, listed as "без категории".
    road({{40, 0, 0}, {50, 0, 0}, {50, 5, 0}, {40, 5, 0}}, "");
    auto *walk = dynamic_cast<TTrotuarItem *>(
        MakeItem(s, TrotuarTypeCode, {{0, 20, 0}, {3, 20, 0}, {3, 22, 0}, {0, 22, 0}}));
    walk->SetPasspCategory(Cp("A"));
    // 2 × 2 = 4 m²; though inactive, the lawn still counts in the lawn area.
    MakeItem(s, GazonTypeCode, {{0, 30, 0}, {2, 30, 0}, {2, 32, 0}, {0, 32, 0}})->Active = false;
    MakeItem(s, BortTypeCode, {{0, 0, 0}, {10, 0, 0}});
    // Length √(1.5² + 2²) = 2.5, so the curbs total 10 + 2.5 = 12.5 m.
    MakeItem(s, BortTypeCode, {{0, 0, 0}, {1.5f, 2, 0}});
    MakeItem(s, RoadWallTypeCode, {{0, 0, 0}, {0, 3, 0}});
    MakeItem(s, KolodTypeCode, {{5, 5, 0}});
    MakeItem(s, KolodTypeCode, {{6, 5, 0}});
    // Only the name and the BTI code are filled; the other seven header rows stay empty.
    s.SetName(Cp("Тверская"));
    s.SetStrOption(Cp1251String("CodeBTI"), Cp("77"));
}

TEST_F(PasspData, TheReportListsTheHeaderAreasLengthsAndCounts) {
    FillReportStreet(s);
    TPasspObject report(s);
    report.MakeReport();
    const TReportTable &t = report.Lines;
    EXPECT_EQ(t.Lines[2].Text.ToUtf8(), "Раздел#Показатель#Значение#Ед. изм.");
    std::vector<std::string> rows;
    for (int r = 0; r < t.RowCount(); ++r)
        rows.push_back(JoinReportFields(t.RowFields(r), '|').ToUtf8());
    // The road way total is 100 + 20 + 50 = 170; the per-category rows follow the totals, and
    // types with nothing on the street still get a row showing zero.
    const std::vector<std::string> expected = {
        "Паспорт|Название|Тверская|",
        "Паспорт|Начало||",
        "Паспорт|Конец||",
        "Паспорт|Код ГИВЦ||",
        "Паспорт|Код БТИ|77|",
        "Паспорт|Категория по ВН||",
        "Паспорт|Группа ГОСТ||",
        "Паспорт|Категория по уборке||",
        "Паспорт|Номер пасп||",
        "Площади|Разд. полоса|0.00|кв.м.",
        "Площади|Проезжая часть|170.00|кв.м.",
        "Площади|Тротуар|6.00|кв.м.",
        "Площади|Газон|4.00|кв.м.",
        "Площади|Обочина|0.00|кв.м.",
        "Площади|Проезжая часть: без категории|50.00|кв.м.",
        "Площади|Проезжая часть: Б|120.00|кв.м.",
        "Площади|Тротуар: A|6.00|кв.м.",
        "Длины|Борт|12.50|м",
        "Длины|Ограждение|3.00|м",
        "Длины|Трам. линия|0.00|м",
        "Количество|Колодец|2|шт.",
        "Количество|Решетка|0|шт.",
        "Количество|Остановка|0|шт.",
        "Количество|Дорожный знак|0|шт.",
        "Количество|Светофор|0|шт.",
    };
    EXPECT_EQ(rows, expected);
    // The count line gives 25, the number of data rows.
    EXPECT_EQ(t.Lines[0].Text.ToUtf8(), std::to_string(expected.size()));
}

// A surface too large to be cut into triangles has only its outline's area, which a report must not pass
// off as exact: its total says so ("+?") however many sound surfaces of its type come before it.
TEST_F(PasspData, AnAreaThatCannotBeTrustedMarksItsTotal) {
    // A sound 16 m² road way comes first, to show that a good area before it does not hide the
    // mark.
    MakeItem(s, RoadWayTypeCode, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    // An even point count just above MaxSweepPoints: for a maximum of 100 it would be 2 × 51 =
    // 102.
    constexpr int n = 2 * (TDxTesselator3::MaxSweepPoints / 2 + 1);
    TAbstractItem *star = s.Lists(RoadWayTypeCode).AddNew();
    for (int i = 0; i < n; ++i) {
        // The radii alternate between 1000 and 990, giving a star that is not convex.
        const double a = 2 * std::numbers::pi * i / n, r = i % 2 ? 990 : 1000;
        star->Points.InsertNewPoint(i, {float(r * std::cos(a)), float(r * std::sin(a)), 0});
    }
    TPasspObject report(s);
    report.MakeReport();
    const TReportTable &t = report.Lines;
    bool found = false;
    for (int r = 0; r < t.RowCount(); ++r) {
        const std::string row = JoinReportFields(t.RowFields(r), '|').ToUtf8();
        // rfind at position 0 tests for the prefix; the per-category rows have ':' after the type
        // name, so only the total row matches.
        if (row.rfind("Площади|Проезжая часть|", 0) == 0) {
            found = true;
            // "+?" must end the value field, right before the separator ahead of the units.
            EXPECT_NE(row.find("+?|"), std::string::npos) << row;
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(PasspData, TheReportCommandAsksForAMissingFolderAndWritesTheFileThere) {
    FillReportStreet(s);
    sptest::TempDir dir;
    s.SetFileName(dir.File("Street.zrv"));
    // The key under which the report's output folder is kept.
    const Cp1251String name = PasspOutputDirName();
    // No folder yet, the choice cancelled: the message and nothing else.
    SetNamedDirectory(name, Cp1251String(dir.File("missing")));
    int asked = 0;
    // The dialog hook counts its calls, checks that it is asked for that key, and returns false,
    // which stands for a cancelled choice.
    SetDirectoryDialog([&](const Cp1251String &n) {
        ++asked;
        EXPECT_EQ(n, name);
        return false;
    });
    RunPasspReport(s);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(prompts.Messages(),
              QStringList{QStringLiteral("Недоступен каталог для вывода данных паспорта")});
    // No report window is opened when no folder is chosen.
    EXPECT_TRUE(TStreetTableForm::All().empty());

    // A folder chosen: the file and the window.
    std::filesystem::create_directory(dir.Path() / "out");
    // This time the dialog stores the folder under the key and reports success, so the command
    // goes on with it.
    SetDirectoryDialog([&](const Cp1251String &n) {
        SetNamedDirectory(n, Cp1251String((dir.Path() / "out").string()));
        return true;
    });
    RunPasspReport(s);
    ASSERT_EQ(TStreetTableForm::All().size(), 1u);
    TStreetTableForm *form = TStreetTableForm::All()[0];
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Отчет о данных паспорта"));
    // The report is built again on its own to get the lines the file should hold.
    TPasspObject expected(s);
    expected.MakeReport();
    std::string bytes;
    for (std::size_t i = 2; i < expected.Lines.Lines.size(); ++i)
        bytes += expected.Lines.Lines[i].Text.Bytes() + "\r\n";
    // The file takes the street file's name with ".txt", in the chosen folder.
    std::ifstream in(dir.Path() / "out" / "Street.txt", std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, bytes);
    // Code page 1251, "#" between fields, CR LF after each line.
    EXPECT_EQ(written.substr(0, 65), Cp("Раздел#Показатель#Значение#Ед. изм.").Bytes() + "\r\n" +
                                         Cp("Паспорт#Название#Тверская#").Bytes() + "\r\n");
    // This is only the first run's message; the successful run adds none.
    EXPECT_EQ(prompts.Messages().size(), 1);
}

TEST_F(PasspData, AReportFileThatCannotBeWrittenIsToldAndTheWindowStillShows) {
    sptest::TempDir dir;
    // Where the file would go stands a folder: the old one stays, the write fails.
    std::filesystem::create_directories(dir.Path() / u8"Улица.txt");
    // The folder is set directly, so no dialog is asked; this street has no file name, and the
    // test expects the report file to be "Улица.txt".
    SetNamedDirectory(PasspOutputDirName(), Cp1251String(dir.Path().string()));
    RunPasspReport(s);
    // The window opens even though the file could not be written.
    EXPECT_EQ(TStreetTableForm::All().size(), 1u);
    ASSERT_EQ(prompts.Messages().size(), 1);
    EXPECT_TRUE(prompts.Messages()[0].startsWith(QStringLiteral("Отчет о данных паспорта не записан в файл")))
        << prompts.Messages()[0].toStdString();
    // The blocking folder is neither removed nor replaced.
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / u8"Улица.txt"));
}

} // namespace

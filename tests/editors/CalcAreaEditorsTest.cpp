// The summary of a calculation area without a window of its own on screen: the text page, the marking and
// sign grids, both exports, the refusal for an area that cannot be computed, and the module's action.
#include "EditorsTestSupport.h"

#include "editors/CalcAreaEditors.h"
#include "engine/Reg_Shell.h"
#include "objects/CalcAreaItem.h"
#include "objects/LineRazmetItem.h"
#include "objects/RoadWay.h"
#include "objects/ZnakItem.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTableWidget>

#include <fstream>
#include <iterator>

using namespace editortest;

namespace {

// Each test gets a calculation area drawn as a box from (0,0) to (20,10), so its own area is 20 ×
// 10 = 200 square metres, which the own-area label shows as "200.0 кв. м.".
class CalcAreaSummary : public EditorTest {
protected:
    TCalcAreaItem *Area() { return dynamic_cast<TCalcAreaItem *>(Box(CalcAreaTypeCode, 0, 0, 20, 10)); }
    // Every row is white paint; a count and length of -1 stand for a row with nothing counted, and
    // `unknown` sets AreaUnknown, which the grid and exports show as a "+?" after the area.
    static TRazmetSumRecord Row(const char *name, const char *description, int32_t count, double length,
                                double area, bool unknown = false) {
        TRazmetSumRecord r;
        r.Name = Cp(name);
        r.Description = Cp(description);
        r.Count = count;
        r.Length = length;
        r.Area = area;
        r.Material = WhitePaintName();
        r.AreaUnknown = unknown;
        return r;
    }
    // Reads in binary so the CR LF endings and the 1251 bytes come back as written; a file that
    // cannot be opened gives an empty string.
    static std::string ReadFile(const std::string &name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(CalcAreaSummary, MarkingGridAndExportsFormatEveryCase) {
    TCalcAreaItem *area = Area();
    area->MarkingRows = {Row("1.1", "сплошная", -1, -1, 0),             // nothing: shown, not exported
                         Row("1.5", "a#b\tc", 0, 0, 1.5),               // separators inside the description
                         Row("1.7", "пунктир", 3, 12.34, 12.35, true)}; // partly unknown
    // The second member marks the total as partly unknown: 13.86 shows as "13.86+?", while 2.5
    // with false shows as " 2.50".
    area->WhitePaintArea = {13.86, true};
    area->YellowPlasticArea = {2.5, false};

    const auto grid = CalcAreaMarkingGrid(*area);
    // The grid is a header row, one row per marking row, and four material totals, so 3 rows give
    // 8.
    ASSERT_EQ(grid.size(), area->MarkingRows.size() + 5);
    EXPECT_EQ(grid[0], (std::vector<Cp1251String>{Cp("ГОСТ"), Cp("Кол-во, шт"), Cp("Длина, м"),
                                                  Cp("Площадь, кв.м."), Cp("Материал"), Cp("Описание")}));
    struct TCase {
        std::size_t Row;
        const char *Count, *Length, *Area;
    } cases[] = {{1, "", "", " 0.00"}, {2, "  0", "  0.0", " 1.50"}, {3, "  3", " 12.3", "12.35+?"}};
    for (const TCase &c : cases) {
        EXPECT_EQ(grid[c.Row][1], Cp(c.Count)) << c.Row;
        EXPECT_EQ(grid[c.Row][2], Cp(c.Length)) << c.Row;
        EXPECT_EQ(grid[c.Row][3], Cp(c.Area)) << c.Row;
    }
    const std::vector<std::vector<Cp1251String>> totals{
        {Cp("Итого"), {}, {}, Cp(" 0.00"), Cp("Пластик белый"), {}},
        {Cp("Итого"), {}, {}, Cp("13.86+?"), Cp("Краска белая"), {}},
        {Cp("Итого"), {}, {}, Cp(" 2.50"), Cp("Пластик жёлтый"), {}},
        {Cp("Итого"), {}, {}, Cp(" 0.00"), Cp("Краска желтая"), {}}};
    // The totals come last, one per material, in the order white plastic, white paint, yellow
    // plastic, yellow paint, with only the area and material filled.
    EXPECT_EQ(std::vector<std::vector<Cp1251String>>(grid.end() - 4, grid.end()), totals);

    // The row with nothing counted is left out of the export, and a description holding the
    // separator is wrapped in quotes; "a#b\tc" holds both separators, so it is quoted with either
    // one.
    EXPECT_EQ(CalcAreaMarkingExport(*area, '#'),
              (std::vector<Cp1251String>{Cp(" 1.5#\"a#b\tc\"#  0#  0.0# 1.50"),
                                         Cp(" 1.7#пунктир#  3# 12.3#12.35+?")}));
    EXPECT_EQ(CalcAreaMarkingExport(*area, '\t'),
              (std::vector<Cp1251String>{Cp(" 1.5\t\"a#b\tc\"\t  0\t  0.0\t 1.50"),
                                         Cp(" 1.7\tпунктир\t  3\t 12.3\t12.35+?")}));
    // The label rounds to one decimal, so 13.86 becomes 13.9, and keeps the "+?".
    EXPECT_EQ(CalcAreaMaterialLabel(area->WhitePaintArea), Cp("Площадь  13.9+? кв. м."));
    EXPECT_EQ(CalcAreaOwnAreaLabel(*area), Cp("200.0 кв. м."));
}

TEST_F(CalcAreaSummary, SignGridAndExport) {
    TCalcAreaItem *area = Area();
    // Sign entries are "name=count" strings; a number with no known description gets an empty
    // middle cell.
    area->SignsByNumber.Add(Cp("9.99.9=2")); // no description listed
    area->SignsByNumber.Add(Cp("x#y=1"));
    area->SignsByStatus.Add(Cp("без статуса=3"));
    const auto grid = CalcAreaSignGrid(*area);
    // Row 0 is the header, rows 1 and 2 the signs by number, row 3 a blank separator, and row 4
    // the status total.
    ASSERT_EQ(grid.size(), 2u + 2 + 1);
    EXPECT_EQ(grid[1], (std::vector<Cp1251String>{Cp("9.99.9"), {}, Cp("2")}));
    EXPECT_EQ(grid[3], (std::vector<Cp1251String>{{}, {}, {}}));
    EXPECT_EQ(grid[4], (std::vector<Cp1251String>{Cp("итого"), Cp("без статуса"), Cp("3")}));
    // The name keeps its leading space; "x#y" holds the separator, so it is quoted together with
    // that space, and the empty description leaves "##".
    EXPECT_EQ(CalcAreaSignExport(*area, '#'),
              (std::vector<Cp1251String>{Cp(" 9.99.9##2"), Cp("\" x#y\"##1")}));
}

TEST_F(CalcAreaSummary, WindowComputesShowsAndExports) {
    TCalcAreaItem *area = Area();
    // The road way spans x from -5 to 25, so the area's 0 to 20 stretch of it gives 200 square
    // metres of roadway.
    Box(RoadWayTypeCode, -5, 0, 25, 10);
    auto *post = dynamic_cast<TZnakItem *>(Make(ZnakTypeCode, {{5, 5, 0}, {6, 5, 0}, {5, 6, 0}}));
    post->AddPlate()->SetText(Cp("2.1"));
    TLnParamRec solid;
    solid.Name = Cp("1.1");
    solid.Description = Cp("Сплошная");
    // The paint band is Disp1 - Disp2 = 0.1 m wide; the line runs from x = -5 to 15, so 15 m lie
    // inside the area, and with SqCoeff 1 that gives 15 × 0.1 = 1.5 square metres.
    solid.Disp1 = 0.05f;
    solid.Disp2 = -0.05f;
    solid.SqCoeff = 1;
    street.SetLnRazmetParams({solid});
    dynamic_cast<TLineRazmetItem &>(*Make(LineRazmetTypeCode, {{-5, 5, 0}, {15, 5, 0}})).SetGost(Cp("1.1"));

    TCalcAreaViewForm form;
    ASSERT_TRUE(form.Fill(*area));
    const QString text = form.findChild<QPlainTextEdit *>(QStringLiteral("CommonMemo"))->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Площадь проезжей части    200.0 кв. м.\n")))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("Проезжая часть по категориям:\n\t! без категории !\t200.0 кв.м.")));
    EXPECT_TRUE(text.contains(QStringLiteral("Количество колодцев           0 шт.")));
    EXPECT_EQ(form.findChild<QTableWidget *>(QStringLiteral("SumTable"))->rowCount(),
              static_cast<int>(area->MarkingRows.size()) + 5);
    EXPECT_EQ(form.findChild<QTableWidget *>(QStringLiteral("ZnakGrid"))->item(1, 0)->text(),
              QStringLiteral("2.1"));
    EXPECT_EQ(form.findChild<QTableWidget *>(QStringLiteral("ZnakGrid"))->item(1, 2)->text(),
              QStringLiteral("1"));

    // Copy: the TAB text of the rows with paint.
    form.CopyRazmet();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral(" 1.1\tСплошная\t\t 15.0\t 1.50"));

    // Save: "#" lines in code page 1251 with CR LF; the name is stored and offered next time.
    const std::string file = settingsDir_.File("razmet.txt");
    // Queues the answer the next file dialog receives.
    prompts_.Files({QString::fromStdString(file)});
    ASSERT_TRUE(form.SaveRazmet());
    EXPECT_EQ(ReadFile(file), Cp(" 1.1#Сплошная## 15.0# 1.50").Bytes() + "\r\n");
    // The chosen name is stored under CalcAreaViewForm/LastTxtFile, and the sign save then offers
    // it as its default.
    EXPECT_EQ(RegReadString(Cp("CalcAreaViewForm"), Cp("LastTxtFile")), Cp1251String(file));
    prompts_.Files({QString::fromStdString(file)});
    ASSERT_TRUE(form.SaveZnak());
    EXPECT_EQ(prompts_.LastFileRequest()->FileName, QString::fromStdString(file));
    EXPECT_EQ(prompts_.LastFileRequest()->Filter, QStringLiteral("*.txt|*.txt"));
    const std::string signs = ReadFile(file);
    EXPECT_EQ(signs.substr(0, 5), " 2.1#");
    EXPECT_EQ(signs.substr(signs.size() - 4), "#1\r\n");

    // A save that fails says so and keeps the old file.
    prompts_.Files({QString::fromStdString(settingsDir_.File("no/such/dir/x.txt"))});
    EXPECT_FALSE(form.SaveRazmet());
    ASSERT_FALSE(prompts_.Messages().isEmpty());
    EXPECT_TRUE(prompts_.Messages().back().startsWith(QStringLiteral("Не удалось сохранить файл")));
    // The file still holds the sign export written before the failed save.
    EXPECT_EQ(ReadFile(file), signs);
}

TEST_F(CalcAreaSummary, EachSurfaceOnItsOwnLineAndAllInTheTotal) {
    TCalcAreaItem *area = Area();
    // A bit of its own for each figure, so that the total shows which ones it holds.
    area->DividingStripArea.Value = 1;
    area->RoadwayArea.Value = 2;
    area->LawnArea.Value = 4;
    area->SidewalkArea.Value = 8;
    area->ShoulderArea.Value = 16;
    area->DesignFigureArea.Value = 32;
    const std::vector<Cp1251String> lines = CalcAreaCommonLines(*area);
    const std::vector<Cp1251String> want = {
        Cp("Площадь разд. полосы        1.0 кв. м."), Cp("Площадь проезжей части      2.0 кв. м."),
        Cp("Площадь газонов             4.0 кв. м."), Cp("Площадь тротуаров           8.0 кв. м."),
        Cp("Площадь обочин             16.0 кв. м."), Cp("Площадь оф.фигур           32.0 кв. м."),
        Cp("Итого площадь              63.0 кв. м.")};
    ASSERT_GE(lines.size(), want.size());
    // Only the leading seven lines are compared; the summary may carry more lines after them.
    EXPECT_EQ(std::vector<Cp1251String>(lines.begin(), lines.begin() + std::ptrdiff_t(want.size())), want);
}

TEST_F(CalcAreaSummary, AnAreaOfTwoVerticesIsRefusedAndItsTotalsCleared) {
    TCalcAreaItem *area = Area();
    Box(RoadWayTypeCode, 0, 0, 10, 10);
    {
        TCalcAreaViewForm form;
        ASSERT_TRUE(form.Fill(*area));
        ASSERT_EQ(area->RoadwayArea.Value, 100);
    }
    // Deleting the higher index first keeps index 2 pointing at the same vertex; two vertices
    // remain.
    area->Points.Delete(3);
    area->Points.Delete(2);
    TCalcAreaViewForm form;
    // Fill refuses, shows the single too-few-points message and zeroes the totals and marking rows
    // from the earlier fill.
    EXPECT_FALSE(form.Fill(*area));
    EXPECT_EQ(prompts_.Messages(), QStringList{CalcAreaTooFewPointsMessage});
    EXPECT_EQ(area->RoadwayArea.Value, 0);
    EXPECT_TRUE(area->MarkingRows.empty());
}

TEST_F(CalcAreaSummary, ActionIsForExactlyOneCalculationArea) {
    TCalcAreaItem *area = Area();
    TAbstractItem *other = Area();
    TAbstractItem *road = Box(RoadWayTypeCode, 0, 0, 1, 1);
    const std::vector<TAbstractItem *> one{area}, two{area, other}, wrong{road};
    // The view is enabled only for a selection of exactly one calculation area; two areas, another
    // item type, or an empty selection disable it.
    EXPECT_TRUE(TCalcAreaEditorModule::ViewEnabled(one));
    EXPECT_FALSE(TCalcAreaEditorModule::ViewEnabled(two));
    EXPECT_FALSE(TCalcAreaEditorModule::ViewEnabled(wrong));
    EXPECT_FALSE(TCalcAreaEditorModule::ViewEnabled({}));
}

} // namespace

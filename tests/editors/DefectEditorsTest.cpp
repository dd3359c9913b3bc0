// The defect and kilometre-sign editors: which modules hold for a selection, the defect tables along and
// without an axis, sorting defects into longitudinal and transverse ones, the lengths per 100 m of the
// main axis, the kilometre lines and the kilometre-sign table.
#include "EditorsTestSupport.h"

#include "editors/DefectEditors.h"
#include "editors/KMEditor.h"
#include "objects/AxisItem.h"
#include "objects/DefectItem.h"
#include "objects/KMSignItem.h"
#include "shell/FloatingActions.h"
#include "shell/InfoStringActions.h"
#include "shell/StreetTableForm.h"

#include <cmath>

namespace {

using namespace editortest;

// The three context modules are registered for each test and unregistered by class name in
// TearDown, so they do not stay registered after the fixture.
class DefectEditorsTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterContextModule<TLnDefectEditorModule>();
        RegisterContextModule<TSqDefectEditorModule>();
        RegisterContextModule<TKMEditorModule>();
    }
    void TearDown() override {
        for (const char *name : {"TLnDefectEditorModule", "TSqDefectEditorModule", "TKMEditorModule"})
            UnregisterContextModule(QString::fromLatin1(name));
        EditorTest::TearDown();
    }
    // Null when the module is not live for the current selection, as the module test checks.
    template <class T> T *Module() const { return LiveModule<T>(); }
    // An axis along +x from x0 to x1, its left side names "лев"/"прав".
    TAxisItem *Axis(std::initializer_list<TXYZ> points, bool main = true) {
        auto *a = dynamic_cast<TAxisItem *>(Make(AxisTypeCode, points));
        a->SetName(Cp("Ось1"));
        a->SetLeftSideName(Cp("лев"));
        a->SetRightSideName(Cp("прав"));
        if (main)
            street.SetMainAxis(a);
        return a;
    }
    // The fields are converted to UTF-8 strings so a failing comparison prints readable text.
    static std::vector<std::string> Row(const TReportTable &t, int row) {
        std::vector<std::string> out;
        for (const Cp1251String &f : t.RowFields(row))
            out.push_back(f.ToUtf8());
        return out;
    }
};

TEST_F(DefectEditorsTest, ModulesForTheirSelections) {
    TAbstractItem *line = Make(LnDefectTypeCode, {{0, 0, 0}, {5, 0, 0}});
    TAbstractItem *area = Box(SqDefectTypeCode, 0, 0, 2, 2);
    TAbstractItem *sign = Make(KMSignTypeCode, {{1, 1, 0}});
    const struct {
        std::vector<TAbstractItem *> Selected;
        bool Ln, Sq, Km;
    } cases[] = {
        {{line}, true, false, false},        {{area}, false, true, false}, {{sign}, false, false, true},
        {{line, area}, false, false, false}, {{}, false, false, false},
    };
    for (const auto &c : cases) {
        street.Selection().Clear();
        for (TAbstractItem *i : c.Selected)
            street.Selection().AddItem(i);
        UpdateContextModules();
        // The selection size is streamed to tell the cases apart in a failure.
        EXPECT_EQ(Module<TLnDefectEditorModule>() != nullptr, c.Ln) << c.Selected.size();
        EXPECT_EQ(Module<TSqDefectEditorModule>() != nullptr, c.Sq) << c.Selected.size();
        EXPECT_EQ(Module<TKMEditorModule>() != nullptr, c.Km) << c.Selected.size();
    }
}

TEST_F(DefectEditorsTest, DefectTablesAlongAndWithoutAnAxis) {
    // The line's length is 20 along the first leg plus sqrt(4² + 3²) = 5 along the second, 25 in
    // all. The box is 4 by 3, an area of 12.
    TAbstractItem *line = Make(LnDefectTypeCode, {{30, 2, 0}, {10, 2, 0}, {14, 5, 0}});
    line->SetComment(Cp("трещина"));
    TAbstractItem *area = Box(SqDefectTypeCode, 40, -1, 44, 2);
    const std::vector<TAbstractItem *> items{line, area};
    // Without an axis the stations are unknown: empty cells.
    TReportTable t = MakeItemReport(TLnDefectEditorModule::ReportSpec(), items);
    EXPECT_EQ(t.Columns(), (std::vector<Cp1251String>{Cp("Начало"), Cp("Конец"), Cp("Длина"), Cp("Площадь"),
                                                      Cp("Примечание")}));
    // The linear report keeps only the line defect; the area defect is not a row.
    ASSERT_EQ(t.RowCount(), 1);
    EXPECT_EQ(Row(t, 0), (std::vector<std::string>{"", "", " 25.0", "-", "трещина"}));

    Axis({{0, 0, 0}, {100, 0, 0}});
    t = MakeItemReport(TLnDefectEditorModule::ReportSpec(), items);
    // The start and end come from the extreme stations of the vertices, 10 and 30; the vertex at x
    // = 14 lies between them.
    EXPECT_EQ(Row(t, 0), (std::vector<std::string>{" 10.0", " 30.0", " 25.0", "-", "трещина"}));
    t = MakeItemReport(TSqDefectEditorModule::ReportSpec(), items);
    ASSERT_EQ(t.RowCount(), 1);
    EXPECT_EQ(Row(t, 0), (std::vector<std::string>{" 40.0", " 44.0", "-", " 12.0", ""}));

    // The report action shows the table of the selection.
    Select({line});
    TFloatingAction::UpdateAll();
    ASSERT_TRUE(Module<TLnDefectEditorModule>()->Report->Visible());
    Module<TLnDefectEditorModule>()->Report->Click();
    ASSERT_FALSE(TStreetTableForm::All().empty());
    // The newest table window is the last one and is deleted here, so later tests start with no
    // open tables.
    TStreetTableForm *window = TStreetTableForm::All().back();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Таблица линейных дефектов"));
    EXPECT_EQ(window->Table().RowCount(), 1);
    delete window;
}

TEST_F(DefectEditorsTest, SortingIntoLongitudinalAndTransverse) {
    Axis({{0, 0, 0}, {100, 0, 0}});
    struct TCase {
        const char *Name;
        std::vector<TXYZ> Points;
        const char *Before, *After;
    };
    const TCase cases[] = {
        {"along the axis", {{10, 1, 0}, {30, 1.5f, 0}}, "", "продольная"},
        {"across the road", {{20, -3, 0}, {20.5f, 3, 0}}, "", "поперечная"},
        {"a zigzag along, each leg across: both hold, the last wins",
         {{10, -2, 0}, {11, 2, 0}, {12, -2, 0}, {13, 2, 0}, {14, -2, 0}},
         "",
         "продольная"},
        {"diagonal: neither, left as it was", {{10, 0, 0}, {14, 4, 0}}, "старое", "старое"},
    };
    std::vector<TAbstractItem *> items;
    for (const TCase &c : cases) {
        // The points come from a vector rather than an initializer list, so each defect is built
        // vertex by vertex.
        TAbstractItem *d = street.Lists(LnDefectTypeCode).AddNew();
        for (const TXYZ &p : c.Points)
            d->Points.InsertNewPoint(d->Points.Count(), p);
        d->SetComment2(Cp(c.Before));
        items.push_back(d);
    }
    street.ClearModified();
    Select({items[0], items[1], items[2], items[3]});
    TFloatingAction::UpdateAll();
    // The refresh count before the click shows that the action requests a redraw.
    const int before = refreshes;
    Module<TLnDefectEditorModule>()->FloatingAction1->Click();
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i]->Comment2().ToUtf8(), cases[i].After) << cases[i].Name;
    EXPECT_TRUE(street.Modified());
    EXPECT_GT(refreshes, before);

    // Without any axis nothing is touched.
    TStreetStructure other;
    TAbstractItem *lone = sptest::MakeItem(other, LnDefectTypeCode, {{0, 0, 0}, {50, 0, 0}});
    const std::vector<TAbstractItem *> alone{lone};
    TLnDefectEditorModule::Classify(alone);
    EXPECT_TRUE(lone->Comment2().Empty());
}

TEST_F(DefectEditorsTest, LengthsPer100MetresOfTheMainAxis) {
    TAxisItem *axis = Axis({{0, 0, 0}, {300, 0, 0}});
    struct TCase {
        const char *Name;
        std::vector<TXYZ> Points;
        std::vector<double> Bins;
    };
    // The 300 m axis gives four bins, the last covering 300 to 400. In "past the end" the defect
    // from 350 to 450 puts 50 in that bin, and the part past 400 is dropped. The slanted segment
    // counts its length sqrt(30² + 40²) = 50 in bin 0.
    const TCase cases[] = {
        {"90 to 210: 10/120, 100/120, 10/120", {{90, 1, 0}, {210, 1, 0}}, {10, 100, 10, 0}},
        {"within one bin", {{120, 0, 0}, {150, 0, 0}}, {0, 30, 0, 0}},
        {"past the end: the part beyond the last bin adds nothing",
         {{350, 0, 0}, {450, 0, 0}},
         {0, 0, 0, 50}},
        {"before the start: nothing for it, half of -50..50 in bin 0",
         {{-50, 0, 0}, {50, 0, 0}},
         {50, 0, 0, 0}},
        {"a slanted segment by its own length", {{0, 0, 0}, {30, 40, 0}}, {50, 0, 0, 0}},
    };
    for (const TCase &c : cases) {
        // The defect starts with no points and takes the case's vector vertex by vertex.
        TAbstractItem *d = Make(LnDefectTypeCode, {});
        for (const TXYZ &p : c.Points)
            d->Points.InsertNewPoint(d->Points.Count(), p);
        const std::vector<TAbstractItem *> items{d};
        const std::vector<double> bins = TLnDefectEditorModule::BinSums(*axis, items);
        ASSERT_EQ(bins.size(), c.Bins.size()) << c.Name;
        for (std::size_t b = 0; b < bins.size(); ++b)
            EXPECT_NEAR(bins[b], c.Bins[b], 1e-3) << c.Name << ", bin " << b;
    }

    // The table: one row per bin, without items.
    TAbstractItem *d = Make(LnDefectTypeCode, {{90, 1, 0}, {210, 1, 0}});
    const std::vector<TAbstractItem *> items{d};
    const std::optional<TReportTable> t = TLnDefectEditorModule::BinTable(street, items);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Columns(), (std::vector<Cp1251String>{Cp("Начало"), Cp("Конец"), Cp("Длина")}));
    ASSERT_EQ(t->RowCount(), 4);
    // Row 1 is the bin from 100 to 200, which holds 100 of the defect's length.
    EXPECT_EQ(Row(*t, 1), (std::vector<std::string>{"100.0", "200.0", "100.0"}));
    // The rows of this table point to no item.
    EXPECT_FALSE(t->RowObject(1).isValid());

    // The action; then a street without a main axis: a message and no table.
    Select({d});
    TFloatingAction::UpdateAll();
    EXPECT_TRUE(Module<TLnDefectEditorModule>()->FloatingAction2->Visible());
    Module<TLnDefectEditorModule>()->FloatingAction2->Click();
    ASSERT_FALSE(TStreetTableForm::All().empty());
    TStreetTableForm *window = TStreetTableForm::All().back();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Суммарная длина линейных дефектов"));
    delete window;
    // With no main axis BinTable returns nothing, and the action shows one message instead of a
    // window.
    street.SetMainAxis(nullptr);
    EXPECT_FALSE(TLnDefectEditorModule::BinTable(street, items));
    Module<TLnDefectEditorModule>()->FloatingAction2->Click();
    ASSERT_EQ(prompts_.Messages().size(), 1);
    EXPECT_TRUE(TStreetTableForm::All().empty());
}

TEST_F(DefectEditorsTest, BinsSpanTheSplinedAxisAsStationsRunAlongIt) {
    // A bent axis drawn as a spline: its dense line is longer than its straight legs, and stations run
    // along the dense line.
    TAxisItem *axis = Axis({{0, 0, 0}, {140, 130, 0}, {280, 0, 0}});
    axis->Points.SetSpline(true);
    const double dense = axis->Points.DenseLength(), straight = axis->Points.TotalLength();
    // About 413 m along the dense line, 382 m along the legs: a fifth bin that the legs would not give.
    ASSERT_GT(std::trunc(dense / 100), std::trunc(straight / 100));
    // The defect ends at the far end of the axis, at a station past 400 along the dense line, so
    // its 1 m falls in the fifth bin.
    TAbstractItem *d = Make(LnDefectTypeCode, {{279, 0.5f, 0}, {280, 0.5f, 0}});
    const std::vector<TAbstractItem *> items{d};
    const std::vector<double> bins = TLnDefectEditorModule::BinSums(*axis, items);
    ASSERT_EQ(bins.size(), 5u);
    float t = 0, along = 0, offset = 0;
    ASSERT_TRUE(axis->Points.Project({280, 0.5f, 0}, t, along, offset));
    ASSERT_GT(along, 400);
    EXPECT_NEAR(bins[4], 1, 1e-3) << "the end of the defect lies at station " << along;
}

TEST_F(DefectEditorsTest, KilometreLinesAndTable) {
    auto *k = dynamic_cast<TKMSignItem *>(Make(KMSignTypeCode, {{50, 3, 0}}));
    auto *k2 = dynamic_cast<TKMSignItem *>(Make(KMSignTypeCode, {{150, -3, 0}}));
    k->SetKmA(11);
    k->SetKmB(10);
    k->SetStatus(Cp("есть"));
    k2->SetKmA(12);
    Select({k});
    TKMEditorModule *m = Module<TKMEditorModule>();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->KMFrwInfo->GetInfo(), QStringLiteral("11"));
    EXPECT_EQ(m->KMRevInfo->GetInfo(), QStringLiteral("10"));
    EXPECT_EQ(m->KMStatusInfo->GetInfo(), QStringLiteral("есть"));
    street.ClearModified();
    // The queued text is what the next edit prompt returns; the log shows that the prompt was
    // offered the current value 11.
    prompts_.EnterText(QStringLiteral("12"));
    m->KMFrwInfo->DoClick();
    EXPECT_TRUE(prompts_.Log().contains(QStringLiteral("edit: Километраж прямой = 11")));
    EXPECT_EQ(k->KmA(), 12);
    EXPECT_TRUE(street.Modified());
    // "1.5" is not a whole number, so KmB keeps 10.
    prompts_.EnterText(QStringLiteral("1.5"));
    m->KMRevInfo->DoClick();
    EXPECT_EQ(k->KmB(), 10) << "not a whole number";
    prompts_.EnterText(QStringLiteral("снят"));
    m->KMStatusInfo->DoClick();
    EXPECT_EQ(k->Status(), Cp("снят"));
    EXPECT_TRUE(prompts_.Done()) << prompts_.Unexpected().join(QStringLiteral("; ")).toStdString();
    // Two signs: the lines are of one sign only.
    Select({k, k2});
    // With two signs selected, the info lines do not apply.
    EXPECT_FALSE(Module<TKMEditorModule>()->KMFrwInfo->IsValid());

    const std::vector<TAbstractItem *> items{k, k2};
    TReportTable t = MakeItemReport(TKMEditorModule::ReportSpec(), items);
    EXPECT_EQ(t.Columns(), (std::vector<Cp1251String>{Cp("Ось"), Cp("Сторона"), Cp("Координата"),
                                                      Cp("Километраж"), Cp("Примечание")}));
    EXPECT_EQ(Row(t, 0), (std::vector<std::string>{"nil", "???", "", "12", ""}));
    Axis({{0, 0, 0}, {300, 0, 0}});
    k->SetComment(Cp("столб"));
    t = MakeItemReport(TKMEditorModule::ReportSpec(), items);
    // The side follows the sign of y: k at y = 3 is on the left, and k2 at y = -3 is on the right,
    // at stations 50 and 150.
    EXPECT_EQ(Row(t, 0), (std::vector<std::string>{"Ось1", "лев", " 50.0", "12", "столб"}));
    EXPECT_EQ(Row(t, 1), (std::vector<std::string>{"Ось1", "прав", "150.0", "12", ""}));
}

} // namespace

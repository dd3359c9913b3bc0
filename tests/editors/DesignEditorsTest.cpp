// The design block, core and design figure editors: which lines and actions hold for a core, two cores, a
// block and a design line; the block chooser and its question, the colour lines, the guide pick (an item,
// empty ground, the mode left), the core lines and the four tables (a block of three points, "На чем", no
// axis).
#include "EditorsTestSupport.h"

#include "editors/DesignEditors.h"
#include "editors/KolodEditors.h"
#include "model/DesignLibs.h"
#include "objects/AxisItem.h"
#include "objects/DesignBlock.h"
#include "objects/DesignFigure.h"
#include "objects/Kern.h"
#include "objects/RoadWay.h"
#include "shell/FloatingActions.h"
#include "shell/InfoStringActions.h"

#include <gtest/gtest.h>

namespace {

using namespace editortest;

// Scans LiveContextModules in order and returns the first module that qobject_cast accepts as M. A
// nullptr means the current selection raises no such module, and the tests read that as the module
// being inactive.
template <class M> M *Live() {
    for (TContextDataModule *m : LiveContextModules())
        if (auto *t = qobject_cast<M *>(m))
            return t;
    return nullptr;
}

// The press sets both Button and Buttons to the right button. With the host's mapping of one pixel
// to 0.1 m, (50, 31) lands on the ground at (5, 3.1).
TMouseEventArgs RightPress(int x, int y) {
    TMouseEventArgs e;
    e.Button = Qt::RightButton;
    e.Buttons = Qt::RightButton;
    e.X = x;
    e.Y = y;
    return e;
}

// Registers the three design editor modules so that UpdateContextModules can raise them for a
// selection. It also seeds the street's block and figure definitions, whose order becomes the
// order of the chooser lists.
class DesignEditors : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterContextModule<TDsnBlockEditorModule>();
        RegisterContextModule<TKernEditorModule>();
        RegisterContextModule<TDesignFigureEditorModule>();
        // The chooser is expected to list these names in this order, so "Урна", the default block
        // name, sits at index 1.
        for (const char *name : {"Скамья", "Урна", "Фонарь"})
            street.BlockDefs().Add()->SetName(Cp(name));
        for (const char *name : {"Плитка", "Газон"})
            street.FigDefs().Add()->Name = Cp(name);
    }
    // Unregisters the three modules by their class names before the base fixture tears down.
    void TearDown() override {
        for (const char *name : {"TDsnBlockEditorModule", "TKernEditorModule", "TDesignFigureEditorModule"})
            UnregisterContextModule(QString::fromLatin1(name));
        EditorTest::TearDown();
    }
    // Makes a design block through the points and names it. The default "Урна" is index 1 among
    // the definitions.
    TDesignBlockItem *Block(std::initializer_list<TXYZ> points, const char *name = "Урна") {
        auto *b = dynamic_cast<TDesignBlockItem *>(Make(DesignBlockTypeCode, points));
        b->SetBlockName(Cp(name));
        return b;
    }
    // A core is a single point at (x, y, 0).
    TKernItem *Core(float x, float y) { return dynamic_cast<TKernItem *>(Make(KernTypeCode, {{x, y, 0}})); }
    TDsnBlockEditorModule *Blocks() { return Live<TDsnBlockEditorModule>(); }
    TKernEditorModule *Cores() { return Live<TKernEditorModule>(); }
    TDesignFigureEditorModule *Figures() { return Live<TDesignFigureEditorModule>(); }
};

TEST_F(DesignEditors, LinesAndActionsPerSelection) {
    TDesignBlockItem *b1 = Block({{0, 0, 0}}), *b2 = Block({{5, 0, 0}});
    TKernItem *k1 = Core(1, 1), *k2 = Core(2, 2);
    TAbstractItem *line = Make(DesignLineTypeCode, {{0, 3, 0}, {9, 3, 0}});
    struct Case {
        const char *Name;
        std::vector<TAbstractItem *> Selection;
        // Each case gives the expected module presence, whether the lines are valid and whether
        // the actions are enabled for that selection.
        bool BlockModule, BlockLines, BlockActions, CoreModule, CoreLines;
    };
    // The block module is live in every case except the one where a design line is focused first.
    // Its lines and actions hold only for "two blocks", and the core lines hold only for "one
    // core".
    const Case cases[] = {
        {"one core", {k1}, true, false, false, true, true},
        {"two cores", {k1, k2}, true, false, false, true, false},
        {"a core and a block", {k1, b1}, true, false, false, true, false},
        {"two blocks", {b1, b2}, true, true, true, false, false},
        {"a block and a design line", {b1, line}, true, false, false, false, false},
        {"a design line and a block", {line, b1}, false, false, false, false, false},
    };
    // The cases share the same items and reset the selection each time, so one case's state never
    // carries into the next.
    for (const Case &c : cases) {
        street.Selection().Clear();
        for (TAbstractItem *i : c.Selection)
            street.Selection().AddItem(i);
        // Modules are raised or freed for the new selection first. Only then does UpdateAll
        // recompute the action states, so the checks below see this selection.
        UpdateContextModules();
        TFloatingAction::UpdateAll();
        ASSERT_EQ(Blocks() != nullptr, c.BlockModule) << c.Name;
        ASSERT_EQ(Cores() != nullptr, c.CoreModule) << c.Name;
        if (Blocks()) {
            EXPECT_EQ(Blocks()->BlockNameInfo->IsValid(), c.BlockLines) << c.Name;
            EXPECT_EQ(Blocks()->BlockColorInfo->IsValid(), c.BlockLines) << c.Name;
            EXPECT_EQ(Blocks()->BlockName->Enabled(), c.BlockActions) << c.Name;
            EXPECT_EQ(Blocks()->SelectAxis->Enabled(), c.BlockActions) << c.Name;
            EXPECT_EQ(Blocks()->RepTable->Enabled(), c.BlockActions) << c.Name;
        }
        if (Cores()) {
            for (TInfoStringAction *l : {Cores()->TxtLabelInfo, Cores()->MatName1, Cores()->MatH3})
                EXPECT_EQ(l->IsValid(), c.CoreLines) << c.Name;
            // The core table stays enabled whenever the core module is live, whether one core or
            // more is selected.
            EXPECT_TRUE(Cores()->KernTable->Enabled());
        }
    }
}

TEST_F(DesignEditors, BlockChooserAsksOnlyForSeveralBlocks) {
    TDesignBlockItem *b1 = Block({{0, 0, 0}}), *b2 = Block({{5, 0, 0}}, "Скамья");
    Select({b1, b2});
    TFloatingAction::UpdateAll();
    // The two blocks carry different names ("Урна" and "Скамья"), so the name line shows "***".
    EXPECT_EQ(Blocks()->BlockNameInfo->GetInfo(), QStringLiteral("***"));
    street.ClearModified();
    // The chooser picks index 2, "Фонарь", and the question that follows is answered Yes, so the
    // name is copied to b2 as well.
    prompts_.Select(2).Answer(TPromptAnswer::Yes);
    Blocks()->BlockName->Click();
    EXPECT_EQ(prompts_.LastSelectItems(),
              (QStringList{QStringLiteral("Скамья"), QStringLiteral("Урна"), QStringLiteral("Фонарь")}));
    // Index 1 is preselected because the focused b1 is still named "Урна".
    EXPECT_EQ(prompts_.LastSelectIndex(), 1) << "the focused block's name preselected";
    EXPECT_TRUE(prompts_.Log().contains(QStringLiteral("ask: Установить для остальных выбранных ? ")));
    EXPECT_EQ(b1->BlockName(), Cp("Фонарь"));
    EXPECT_EQ(b2->BlockName(), Cp("Фонарь"));
    EXPECT_TRUE(street.Modified());
    // A block and a core: the line holds for blocks only, and the chooser asks nothing for one block.
    TKernItem *k = Core(1, 1);
    // The core's own block name is recorded so the test can show that the chooser leaves it
    // untouched.
    const std::string coreName = k->BlockName().ToUtf8();
    Select({b1, k});
    // Only index 0, "Скамья", is scripted and no answer follows, because a single block among the
    // selection must not trigger the question.
    prompts_.Select(0);
    TDsnBlockEditorModule::ChooseBlock();
    EXPECT_EQ(b1->BlockName(), Cp("Скамья"));
    EXPECT_EQ(k->BlockName().ToUtf8(), coreName);
    // Cancel changes nothing and asks nothing.
    Select({b1, b2});
    // Select(1, false) cancels the chooser. No answer is scripted, and prompts_.Done() must still
    // hold afterwards.
    prompts_.Select(1, false);
    Blocks()->BlockNameInfo->DoClick();
    EXPECT_EQ(b1->BlockName(), Cp("Скамья"));
    EXPECT_TRUE(prompts_.Done());
}

TEST_F(DesignEditors, ColourLinesOfBlocksAndFigures) {
    TDesignBlockItem *b1 = Block({{0, 0, 0}}), *b2 = Block({{5, 0, 0}});
    Select({b1, b2});
    // The colour dialog returns (1, 2, 3) and Yes copies it from the focused b1 to b2.
    prompts_.Colour(QColor(1, 2, 3)).Answer(TPromptAnswer::Yes);
    Blocks()->BlockColorInfo->DoClick();
    EXPECT_TRUE(prompts_.Log().contains(QStringLiteral("ask: Установить для остальных выбранных ?")));
    EXPECT_EQ(b2->Color(), MakeD3DColor(1, 2, 3, 255));
    // Each channel is padded to three places after its letter.
    EXPECT_EQ(Blocks()->BlockColorInfo->GetInfo(), QStringLiteral("R   1; G   2; B   3;"));

    auto *f1 = dynamic_cast<TDesignFigureItem *>(Box(DesignFigureTypeCode, 0, 0, 2, 2));
    auto *f2 = dynamic_cast<TDesignFigureItem *>(Box(DesignFigureTypeCode, 5, 0, 7, 2));
    Select({f1, f2});
    ASSERT_NE(Figures(), nullptr);
    // Answering No leaves the colour on the focused f1 only, and f2's fill stays 0.
    prompts_.Colour(QColor(200, 100, 0)).Answer(TPromptAnswer::No);
    Figures()->ColorInfo->DoClick();
    EXPECT_EQ(f1->FillColor(), MakeD3DColor(200, 100, 0, 255));
    EXPECT_EQ(f2->FillColor(), 0u);
    // Index 1 of the figure definitions is "Газон". Yes gives that fill style to both figures.
    prompts_.Select(1).Answer(TPromptAnswer::Yes);
    Figures()->ExtStyleInfo->DoClick();
    EXPECT_EQ(prompts_.LastSelectItems(), (QStringList{QStringLiteral("Плитка"), QStringLiteral("Газон")}));
    EXPECT_TRUE(prompts_.Log().contains(QStringLiteral("select: Стиль заполнения")));
    EXPECT_EQ(f1->StyleName(), Cp("Газон"));
    EXPECT_EQ(f2->StyleName(), Cp("Газон"));
    EXPECT_TRUE(prompts_.Done());
}

TEST_F(DesignEditors, GuidePickKeepsTheOldGuideUntilItPicks) {
    TDesignBlockItem *b1 = Block({{0, 0, 0}}), *b2 = Block({{5, 0, 0}});
    TAbstractItem *line = Make(DesignLineTypeCode, {{0, 3, 0}, {9, 3, 0}});
    // The old guide runs along y = 30, far from the right-clicks below.
    TAbstractItem *old = Make(DesignLineTypeCode, {{0, 30, 0}, {9, 30, 0}});
    b1->SetAxis(old);
    Select({b1, b2});
    TFloatingAction::UpdateAll();
    // Clicking the action makes the pick mode the host's mouse mode, which this check reads
    // through `mode`.
    Blocks()->SelectAxis->Click();
    TMouseEvents *pick = Blocks()->SelectAxisMode;
    ASSERT_EQ(mode, pick);
    // The value 35 is the cursor the pick mode is expected to carry.
    EXPECT_EQ(pick->Cursor, 35);
    EXPECT_EQ(b1->Axis(), old) << "entering clears nothing";
    street.ClearModified();
    // The click maps to ground (5, 3.1), 0.1 m from the design line at y = 3. That line becomes
    // the guide of both selected blocks and marks the street modified.
    pick->MouseDown(RightPress(50, 31));
    EXPECT_EQ(b1->Axis(), line);
    EXPECT_EQ(b2->Axis(), line);
    EXPECT_TRUE(street.Modified());
    // The click maps to (90, 90), where no item lies near, so the pick clears the guide of the
    // blocks.
    pick->MouseDown(RightPress(900, 900));
    EXPECT_EQ(b1->Axis(), nullptr) << "empty ground clears";
    pick->MouseDown(RightPress(50, 31));
    // Setting the mode to nullptr stands for leaving the mode. b2 must keep the line picked just
    // before.
    mode = nullptr;
    EXPECT_EQ(b2->Axis(), line) << "leaving the mode changes nothing";
}

TEST_F(DesignEditors, CoreLinesEditTheOneCore) {
    TKernItem *k = Core(1, 1);
    // MatH2 is preset so that a cancel can be told apart from re-entering the same 0.25.
    k->MatH2 = 0.25f;
    Select({k});
    struct Case {
        TInfoStringAction *Line;
        std::function<void()> Script;
        std::function<bool()> Holds;
        bool Modified;
    };
    // The cases run in order on the same core, so the second case relies on the label "К-7" that
    // the first one set. Re-entering an equal value still counts as a change, while the unparsable
    // "abc" neither stores anything nor marks the street modified.
    const Case cases[] = {
        {Cores()->TxtLabelInfo, [&] { prompts_.EnterText(QStringLiteral("К-7")); },
         [&] { return k->KernLabel() == Cp("К-7"); }, true},
        {Cores()->TxtLabelInfo, [&] { prompts_.CancelText(); }, [&] { return k->KernLabel() == Cp("К-7"); },
         false},
        {Cores()->MatName2, [&] { prompts_.EnterText(QStringLiteral("асфальтобетон")); },
         [&] { return k->MatName2 == Cp("асфальтобетон") && k->MatName1.Empty(); }, true},
        {Cores()->MatH2, [&] { prompts_.CancelText(); }, [&] { return k->MatH2 == 0.25f; }, false},
        {Cores()->MatH2, [&] { prompts_.EnterText(QStringLiteral("0.25")); },
         [&] { return k->MatH2 == 0.25f; }, true},
        {Cores()->MatH3, [&] { prompts_.EnterText(QStringLiteral("0.12")); },
         [&] { return k->MatH3 == 0.12f; }, true},
        {Cores()->MatH3, [&] { prompts_.EnterText(QStringLiteral("abc")); },
         [&] { return k->MatH3 == 0.12f; }, false},
    };
    for (const Case &c : cases) {
        street.ClearModified();
        c.Script();
        c.Line->DoClick();
        EXPECT_TRUE(c.Holds()) << c.Line->objectName().toStdString();
        EXPECT_EQ(street.Modified(), c.Modified) << c.Line->objectName().toStdString();
    }
    // The line shows the thickness with one decimal, so the stored 0.25 reads "0.2".
    EXPECT_EQ(Cores()->MatH2->GetInfo(), QStringLiteral("0.2"));
    // The edit dialog is offered the stored 0.25 as its default.
    EXPECT_TRUE(prompts_.Log().contains(QStringLiteral("edit: Толщина слоя = 0.25")));
    // With a single core, no "ask:" question is ever logged.
    EXPECT_TRUE(prompts_.Log().filter(QStringLiteral("ask: ")).isEmpty());
}

TEST_F(DesignEditors, BlockTableHasARowPerPoint) {
    // The axis runs along x from 0 to 100. The road box covers x 0..50 and y -10..10.
    auto *axis = dynamic_cast<TAxisItem *>(Make(AxisTypeCode, {{0, 0, 0}, {100, 0, 0}}));
    axis->SetName(Cp("Ось"));
    auto *road = dynamic_cast<TRoadWayItem *>(Box(RoadWayTypeCode, 0, -10, 50, 10));
    // The report gives one row per point. For example, (20, -3) gives station " 20.0" and offset "
    // 3.0". Its side differs from the side of (10, 2), which lies across the axis, and (30, 4)
    // lies inside the road.
    TDesignBlockItem *b = Block({{10, 2, 0}, {20, -3, 0}, {30, 4, 0}}, "Скамья");
    b->SetReferAxis(axis);
    b->SetComment(Cp("у входа"));
    const TReportTable t =
        MakeItemReport(TDsnBlockEditorModule::ReportSpec(), std::vector<TAbstractItem *>{b});
    // The header sits at Lines[2], with its columns separated by '#'.
    EXPECT_EQ(t.Lines[2].Text, Cp("Ось#Сторона#По оси#От оси#На чем#Наименование#Примечание"));
    ASSERT_EQ(t.RowCount(), 3);
    EXPECT_EQ(t.RowFields(0)[2], Cp(" 10.0"));
    EXPECT_EQ(t.RowFields(1)[2], Cp(" 20.0"));
    EXPECT_EQ(t.RowFields(1)[3], Cp("  3.0")) << "the offset without its sign";
    EXPECT_NE(t.RowFields(0)[1], t.RowFields(1)[1]);
    // The "На чем" cell names the road polygon under the third point.
    EXPECT_EQ(t.RowFields(2)[4], road->GetDisplayName());
    EXPECT_FALSE(t.RowFields(2)[4].Empty());
    EXPECT_EQ(t.RowFields(2)[5], Cp("Скамья"));
    EXPECT_EQ(t.RowFields(2)[6], Cp("у входа"));
    // No axis: the station and offset cells stay empty; off every polygon "На чем" is empty.
    TDesignBlockItem *lone = Block({{500, 500, 0}});
    // Once the axis is deleted, the lone block at (500, 500) has no axis and lies off the road.
    // Its side, station, offset and "На чем" cells are all empty.
    street.DeleteItems(std::vector<TAbstractItem *>{axis});
    const TReportTable bare =
        MakeItemReport(TDsnBlockEditorModule::ReportSpec(), std::vector<TAbstractItem *>{lone});
    ASSERT_EQ(bare.RowCount(), 1);
    for (int c : {1, 2, 3, 4})
        EXPECT_TRUE(bare.RowFields(0)[std::size_t(c)].Empty()) << c;
}

TEST_F(DesignEditors, CoreAndFigureTables) {
    auto *axis = dynamic_cast<TAxisItem *>(Make(AxisTypeCode, {{0, 0, 0}, {100, 0, 0}}));
    axis->SetName(Cp("Ось"));
    // The core lies at station 12, 2 m to one side of the axis.
    TKernItem *k = Core(12, -2);
    k->SetReferAxis(axis);
    k->SetLabel(Cp("К1"));
    k->MatName1 = Cp("асфальт");
    k->MatH1 = 0.05f;
    TKernItem *off = Core(1, 1);
    // The inactive core is left out of the table, so only one row remains.
    off->Active = false;
    const TReportTable t =
        MakeItemReport(TKernEditorModule::ReportSpec(), std::vector<TAbstractItem *>{k, off});
    EXPECT_EQ(t.Lines[2].Text, Cp("Ось#Номер#Сторона#По оси#От борта#Материал1#Толщина1#Материал2#Толщина2#"
                                  "Материал3#Толщина3#Примечание"));
    ASSERT_EQ(t.RowCount(), 1);
    const std::vector<Cp1251String> row = t.RowFields(0);
    EXPECT_EQ(row[1], Cp("К1"));
    EXPECT_EQ(row[3], Cp(" 12.0"));
    EXPECT_TRUE(row[4].Empty()) << "no axis counts for the curb: an empty cell, not 3.4e38";
    EXPECT_EQ(row[5], Cp("асфальт"));
    // The thicknesses are shown with one decimal. An unset second thickness reads "0.0".
    EXPECT_EQ(row[6], Cp("0.1"));
    EXPECT_EQ(row[8], Cp("0.0"));

    // The box spans x 10..14 and y 1..4. Along the axis it starts at 10 and ends at 14, its area
    // is 4 × 3 = 12 and its perimeter is 2 × (4 + 3) = 14.
    auto *f = dynamic_cast<TDesignFigureItem *>(Box(DesignFigureTypeCode, 10, 1, 14, 4));
    f->SetReferAxis(axis);
    const TReportTable ft =
        MakeItemReport(TDesignFigureEditorModule::ReportSpec(), std::vector<TAbstractItem *>{f});
    EXPECT_EQ(ft.Lines[2].Text, Cp("Ось#Сторона#Начало#Конец#Площадь#Периметр#Примечание"));
    const std::vector<Cp1251String> fr = ft.RowFields(0);
    EXPECT_EQ(fr[2], Cp(" 10.0"));
    EXPECT_EQ(fr[3], Cp(" 14.0"));
    EXPECT_EQ(fr[4], Cp(" 12.0"));
    EXPECT_EQ(fr[5], Cp(" 14.0"));
    // Without an axis: empty side, start and end.
    street.DeleteItems(std::vector<TAbstractItem *>{axis});
    const std::vector<Cp1251String> bare =
        MakeItemReport(TDesignFigureEditorModule::ReportSpec(), std::vector<TAbstractItem *>{f}).RowFields(0);
    EXPECT_TRUE(bare[1].Empty());
    EXPECT_TRUE(bare[2].Empty());
    EXPECT_TRUE(bare[3].Empty());
    // The area does not depend on the axis, so it stays " 12.0" once the axis is gone.
    EXPECT_EQ(bare[4], Cp(" 12.0"));
}

} // namespace

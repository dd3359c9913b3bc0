// The manhole and grating editors: which actions hold for a selection, the owner line with the common
// Cancel rule, the alignment steps, the owner taken from a label by hand and automatically (the label
// deleted through the street), the owner check, and the manhole and grating tables.
#include "EditorsTestSupport.h"

#include "editors/KolodEditors.h"
#include "objects/AxisItem.h"
#include "objects/KolodItem.h"
#include "objects/TextLabelItem.h"
#include "shell/FloatingActions.h"
#include "shell/InfoStringActions.h"
#include "shell/StreetTableForm.h"

namespace {

using namespace editortest;

// Fixture for the manhole and grating editors. Each test gets both context modules registered on
// top of the base editor setup, plus helpers that build manholes, labels and axes in the street
// and find the live manhole module.
class KolodEditorsTest : public EditorTest {
protected:
    // The base setup runs first, so the street and scripted prompts exist before the two modules
    // are registered to follow selection changes.
    void SetUp() override {
        EditorTest::SetUp();
        RegisterContextModule<TKolodEditorModule>();
        RegisterContextModule<TReshetEditorModule>();
    }
    // Modules are unregistered by the same names as their classes before the base teardown, so no
    // test leaves them registered for the next.
    void TearDown() override {
        for (const char *name : {"TKolodEditorModule", "TReshetEditorModule"})
            UnregisterContextModule(QString::fromLatin1(name));
        EditorTest::TearDown();
    }
    // Builds a one-point manhole at (x, y). The owner is set only when one is given, so the
    // default leaves the manhole as Make created it. The cast relies on Make returning a manhole
    // for KolodTypeCode.
    TKolodItem *Manhole(float x, float y, const char *owner = nullptr) {
        auto *k = dynamic_cast<TKolodItem *>(Make(KolodTypeCode, {{x, y, 0}}));
        if (owner)
            k->SetOwner(Cp(owner));
        return k;
    }
    // A one-point text label at (x, y). Its text is what the owner actions hand over to a manhole.
    TTextLabelItem *Label(float x, float y, const char *text) {
        auto *l = dynamic_cast<TTextLabelItem *>(Make(TextLabelTypeCode, {{x, y, 0}}));
        l->SetText(Cp(text));
        return l;
    }
    // A straight two-point axis from (0, y0) to (100, y1). The table test reads its tech
    // attribute: "KolodRef", in either case, makes the axis a curb for the distance column, while
    // other values such as "PasspSq" are passed over even when nearer.
    TAxisItem *Axis(float y0, float y1, const char *tech, const char *name) {
        auto *a = dynamic_cast<TAxisItem *>(Make(AxisTypeCode, {{0, y0, 0}, {100, y1, 0}}));
        a->SetTechAttr(Cp(tech));
        a->SetName(Cp(name));
        return a;
    }
    // Returns the first live manhole module, or null when the current selection brought none to
    // life. It is asked again after each selection because modules come and go with it.
    TKolodEditorModule *Module() const {
        for (TContextDataModule *m : LiveContextModules())
            if (auto *t = qobject_cast<TKolodEditorModule *>(m))
                return t;
        return nullptr;
    }
    // Counts the labels still in the street. A label taken as an owner is deleted, so this drops
    // by one for each label used.
    int Labels() const { return street.Lists(TextLabelTypeCode).Count(); }
    // Empties the selection, then gathers every item of the five kinds and deletes them in one
    // call, so the lists are not changed while they are walked. It runs between table-driven cases
    // so each case starts from an empty street.
    void Clear() {
        street.Selection().Clear();
        std::vector<TAbstractItem *> all;
        for (int code : {KolodTypeCode, TextLabelTypeCode, ReshetTypeCode, AxisTypeCode, RoadWayTypeCode})
            for (const auto &i : street.Lists(code))
                all.push_back(i.get());
        street.DeleteItems(all);
    }
};

// With two manholes selected, the owner line, auto owner, owner check and table all hold. Taking
// the owner from a label does not, since it needs exactly a manhole followed by a label.
TEST_F(KolodEditorsTest, ActionsHoldForTheirSelections) {
    TKolodItem *k1 = Manhole(0, 0), *k2 = Manhole(5, 0);
    TTextLabelItem *label = Label(1, 0, "Водоканал");
    Select({k1, k2});
    ASSERT_NE(Module(), nullptr);
    // Enabled states are recomputed only by UpdateAll, so it runs after each selection change
    // before they are read.
    TFloatingAction::UpdateAll();
    EXPECT_TRUE(Module()->KolodOwnerInfo->IsValid());
    EXPECT_TRUE(Module()->AutoOwnerAction->Enabled());
    EXPECT_TRUE(Module()->Check_Owner->Enabled());
    EXPECT_TRUE(Module()->SaveReport->Enabled());
    EXPECT_FALSE(Module()->OwnerFromTextAction->Enabled());
    EXPECT_EQ(Module()->TextAlign->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    EXPECT_EQ(Module()->OwnerFromTextAction->shortcut(), QKeySequence(Qt::Key_2));

    // A manhole and a label: only the owner from the text holds.
    Select({k1, label});
    TFloatingAction::UpdateAll();
    EXPECT_TRUE(Module()->OwnerFromTextAction->Enabled());
    EXPECT_FALSE(Module()->KolodOwnerInfo->IsValid());
    EXPECT_FALSE(Module()->AutoOwnerAction->Enabled());
    EXPECT_FALSE(Module()->SaveReport->Enabled());
    // The label first: no manhole module at all.
    Select({label, k1});
    // The manhole module comes to life only when the first selected item is a manhole, so a label
    // in front removes it entirely.
    EXPECT_EQ(Module(), nullptr);
}

// Two manholes with different owners make the line show three stars. A click edits the focused
// (first) manhole, then may ask whether the others take its value.
TEST_F(KolodEditorsTest, OwnerLineKeepsTheCancelRule) {
    TKolodItem *k1 = Manhole(0, 0, "МГТС"), *k2 = Manhole(5, 0, "Мосэнерго");
    Select({k1, k2});
    TInfoStringAction *line = Module()->KolodOwnerInfo;
    EXPECT_EQ(line->GetInfo(), QStringLiteral("***"));
    // Cancel leaves the focused manhole as it was; the question still comes, and Yes gives the others
    // what the focused one holds.
    street.ClearModified();
    // Prompts are scripted in order: the text prompt is cancelled and the question after it is
    // answered Yes, so k2 takes k1's unchanged owner.
    prompts_.CancelText().Answer(TPromptAnswer::Yes);
    line->DoClick();
    // The text prompt opens with the focused manhole's current owner as its starting text.
    EXPECT_TRUE(prompts_.Log().contains(QStringLiteral("edit: Принадлежность колодца = МГТС")));
    EXPECT_EQ(k1->Owner(), Cp("МГТС"));
    EXPECT_EQ(k2->Owner(), Cp("МГТС"));
    // Ok sets the focused one; No keeps the other.
    prompts_.EnterText(QStringLiteral("Водоканал")).Answer(TPromptAnswer::No);
    line->DoClick();
    EXPECT_EQ(k1->Owner(), Cp("Водоканал"));
    EXPECT_EQ(k2->Owner(), Cp("МГТС"));
    // ClearModified before the first click makes this reflect only the clicks made here.
    EXPECT_TRUE(street.Modified());
    // Done holds once every scripted answer has been consumed.
    EXPECT_TRUE(prompts_.Done());
}

// NextTextAlign walks positions 0 to 8 in order but never lands on 4: 3 goes to 5, and 8 wraps
// round to 0.
TEST_F(KolodEditorsTest, AlignmentStepsSkippingTheMiddle) {
    const std::pair<uint8_t, uint8_t> steps[] = {{0, 1}, {2, 3}, {3, 5}, {5, 6}, {7, 8}, {8, 0}, {6, 7}};
    for (const auto &[from, to] : steps)
        EXPECT_EQ(TKolodEditorModule::NextTextAlign(from), to) << int(from);
    TKolodItem *k = Manhole(0, 0);
    // Starting from 3, a click through the action must also jump over the middle to 5.
    k->SetTextAlign(3);
    Select({k});
    TFloatingAction::UpdateAll();
    ASSERT_TRUE(Module()->TextAlign->Visible());
    Module()->TextAlign->Click();
    EXPECT_EQ(k->TextAlign(), 5);
}

// A manhole followed by a label: the label's text becomes the owner, and the label is deleted
// through the street, which also drops it from the selection and from any holder bound to the
// street.
TEST_F(KolodEditorsTest, OwnerFromTextDeletesTheLabelThroughTheStreet) {
    TKolodItem *k = Manhole(0, 0);
    TTextLabelItem *label = Label(1, 0, "Водоканал");
    // A holder bound to the street and holding the label shows that deleting through the street
    // reaches every holder, not only the street's lists.
    TConnectedItems holder(false, 0);
    holder.Bind(&street);
    holder.AddItem(label);
    Select({k, label});
    TFloatingAction::UpdateAll();
    Module()->OwnerFromTextAction->Click();
    EXPECT_EQ(k->Owner(), Cp("Водоканал"));
    EXPECT_EQ(Labels(), 0);
    EXPECT_EQ(street.Selection().IndexOf(label), -1);
    EXPECT_EQ(holder.Count(), 0) << "every reference to the label is purged";
    // The manhole's points are marked changed once the owner is set.
    EXPECT_TRUE(k->Points.Changed());

    // Reached with anything but a manhole and then a label, it changes nothing.
    TKolodItem *other = Manhole(5, 0);
    TTextLabelItem *note = Label(6, 0, "МГТС");
    // Checked after each call: the second manhole still has no owner and the one remaining label
    // survives.
    const auto unchanged = [&] {
        EXPECT_TRUE(other->Owner().Empty());
        EXPECT_EQ(Labels(), 1);
    };
    // The static OwnerFromText is called directly, outside any action's enabled check. A manhole
    // pair, a label before a manhole and a lone manhole each leave everything as it was.
    Select({other, k});
    TKolodEditorModule::OwnerFromText();
    unchanged();
    Select({note, other});
    TKolodEditorModule::OwnerFromText();
    unchanged();
    Select({other});
    TKolodEditorModule::OwnerFromText();
    unchanged();
}

// Auto owner gives a selected manhole without an owner the nearest label's text, but only when
// that label is close enough (9.5 m taken, 10.5 m not) and at most half as far as the next one. So
// 2 m against 4 m is exactly half and taken, while 2 m against 3.5 m is 0.57 and refused. The
// label taken is deleted.
TEST_F(KolodEditorsTest, AutoOwnerTakesOnlyAClearlyNearestLabel) {
    const struct {
        const char *Name;
        std::vector<float> Labels; // distances east of the manhole; the first is "A", the next "B"...
        const char *Owner;         // the manhole's before
        const char *Expected;      // after
        int LabelsLeft;
    } cases[] = {
        {"2 m and 3.5 m: not clear", {2, 3.5f}, nullptr, "", 2},
        {"2 m and 4.5 m", {2, 4.5f}, nullptr, "A", 1},
        {"2 m and 4 m: exactly half counts", {2, 4}, nullptr, "A", 1},
        {"one label 10.5 m away", {10.5f}, nullptr, "", 1},
        {"one label 9.5 m away", {9.5f}, nullptr, "A", 0},
        {"an owned manhole keeps its owner", {2}, "МГТС", "МГТС", 1},
    };
    // Each case builds the manhole at the origin, then its labels, and Clear removes everything
    // afterwards.
    for (const auto &c : cases) {
        TKolodItem *k = Manhole(0, 0, c.Owner);
        // Labels are named A, B and so on in the order of their distances, so the expected owner
        // tells which label won.
        char name = 'A';
        for (float d : c.Labels)
            Label(d, 0, std::string(1, name++).c_str());
        Select({k});
        TFloatingAction::UpdateAll();
        Module()->AutoOwnerAction->Click();
        EXPECT_EQ(k->Owner(), Cp(c.Expected)) << c.Name;
        // A label that became an owner is gone; refused cases and already-owned cases keep all
        // their labels.
        EXPECT_EQ(Labels(), c.LabelsLeft) << c.Name;
        Clear();
    }

    // Two manholes near one label: the first in the selection takes it, the second finds none left.
    TKolodItem *k1 = Manhole(0, 0), *k2 = Manhole(2, 0);
    Label(1.2f, 0, "Водоканал");
    Select({k1, k2});
    TFloatingAction::UpdateAll();
    Module()->AutoOwnerAction->Click();
    EXPECT_EQ(k1->Owner(), Cp("Водоканал"));
    EXPECT_TRUE(k2->Owner().Empty());
    EXPECT_EQ(Labels(), 0);
}

// The owner check counts the selected manholes without an owner, reports the count in one message
// and leaves only those selected. With none missing, it reports that all are assigned and empties
// the selection.
TEST_F(KolodEditorsTest, CheckOwnerLeavesTheManholesWithoutOwnerSelected) {
    TKolodItem *k1 = Manhole(0, 0, "МГТС"), *k2 = Manhole(5, 0), *k3 = Manhole(9, 0, "МГТС"),
               *k4 = Manhole(12, 0);
    Select({k1, k2, k3, k4});
    TFloatingAction::UpdateAll();
    Module()->Check_Owner->Click();
    ASSERT_EQ(prompts_.Messages().size(), 1);
    EXPECT_EQ(prompts_.Messages().back(), QStringLiteral("Не назначена принадлежность колодцев. 2 шт."));
    // Of the four manholes, k2 and k4 have no owner, so two stay selected and the owned k1 is
    // dropped.
    ASSERT_EQ(street.Selection().Count(), 2);
    EXPECT_EQ(street.Selection().IndexOf(k1), -1);
    EXPECT_NE(street.Selection().IndexOf(k2), -1);
    EXPECT_NE(street.Selection().IndexOf(k4), -1);

    Select({k1, k3});
    TFloatingAction::UpdateAll();
    Module()->Check_Owner->Click();
    EXPECT_EQ(prompts_.Messages().back(), QStringLiteral("Принадлежность колодцев назначена."));
    EXPECT_EQ(street.Selection().Count(), 0);
}

TEST_F(KolodEditorsTest, ManholeAndGratingTables) {
    // The reference axis runs along y = 0. Items above it are on its left side; items at or below
    // it are on its right side.
    TAxisItem *axis = Axis(0, 0, "", "1");
    axis->SetLeftSideName(Cp("нечет"));
    axis->SetRightSideName(Cp("чет"));
    Axis(5, 5, "KolodRef", "бр1");     // 2 m from the first manhole
    Axis(-10, -10, "kolodref", "бр2"); // 13 m from it
    Axis(3.5f, 3.5f, "PasspSq", "п");  // nearer, but no curb
    // The road way area. Manholes inside it get the road way name in the "on what" column; those
    // outside get an empty cell.
    Box(RoadWayTypeCode, 0, -2, 30, 4);
    // Distances to the nearest curb axis (y = 5 or y = -10): 2 m here, 6 m for right, 4 m for
    // bare, 5 m for onAxis and 6.5 m for the grating at y = -1.5.
    TKolodItem *inRoad = Manhole(10, 3, "Водоканал");
    TKolodItem *right = Manhole(20, -1);
    TKolodItem *before = Manhole(-5, 0.5f);
    TKolodItem *inactive = Manhole(12, 1, "МГТС");
    TKolodItem *bare = Manhole(40, 1);
    TKolodItem *onAxis = Manhole(25, 0);
    // A two-point grating. The manhole table leaves it out, and the grating table has it alone.
    auto *grating = dynamic_cast<TReshetItem *>(Make(ReshetTypeCode, {{15, -1.5f, 0}, {16, -1.5f, 0}}));
    for (TAbstractItem *i :
         std::initializer_list<TAbstractItem *>{inRoad, right, before, inactive, grating, onAxis})
        i->SetReferAxis(axis);
    inactive->Active = false;
    inRoad->SetComment(Cp("люк"));
    // The order here sets the row order: inRoad, right, before, bare and onAxis, once the inactive
    // manhole and the grating are dropped.
    const std::vector<TAbstractItem *> items{inRoad, right, before, inactive, bare, grating, onAxis};
    // The table is built straight from the spec and the items, without the action or its window.
    const TReportTable t = MakeItemReport(TKolodEditorModule::ReportSpec(), items);
    const std::vector<Cp1251String> header{
        Cp("Ось"),    Cp("Сторона"), Cp("По оси"),         Cp("От борта"),
        Cp("На чем"), Cp("Тип"),     Cp("Принадлежность"), Cp("Примечание")};
    EXPECT_EQ(t.Columns(), header);
    ASSERT_EQ(t.RowCount(), 5) << "the inactive manhole and the grating are left out";
    const struct {
        int Row;
        std::vector<const char *> Fields;
    } rows[] = {
        {0, {"1", "нечет", " 10.0", "  2.0", "Проезжая часть", "С", "Водоканал", "люк"}},
        // At a lateral offset of 0 or below: right. Beyond the start of every curb axis: no distance.
        {1, {"1", "чет", " 20.0", "  6.0", "Проезжая часть", "С", "", ""}},
        {2, {"1", "нечет", " -5.0", "", "", "С", "", ""}},
        {3, {"nil", "???", "  0.0", "  4.0", "", "С", "", ""}},
        // On the axis itself: right too.
        {4, {"1", "чет", " 25.0", "  5.0", "Проезжая часть", "С", "", ""}},
    };
    // Every row must have exactly the eight header cells before its fields are compared one by
    // one.
    for (const auto &r : rows) {
        ASSERT_EQ(t.RowFields(r.Row).size(), 8u);
        for (std::size_t f = 0; f < 8; ++f)
            EXPECT_EQ(t.RowFields(r.Row)[f], Cp(r.Fields[f])) << r.Row << " " << f;
    }
    // Each row keeps a link back to its item, checked here for the first row.
    EXPECT_EQ(t.RowObject(0), ItemRowObject(*inRoad));

    // The grating table shares the header but keeps only the grating, with its own type letter and
    // no owner.
    const TReportTable g = MakeItemReport(TReshetEditorModule::ReportSpec(), items);
    EXPECT_EQ(g.Columns(), header);
    ASSERT_EQ(g.RowCount(), 1);
    const std::vector<Cp1251String> row = g.RowFields(0);
    EXPECT_EQ(row[1], Cp("чет"));
    // The grating at y = -1.5 measures 6.5 m to the curb axis at y = 5.
    EXPECT_EQ(row[3], Cp("  6.5"));
    EXPECT_EQ(row[4], Cp("Проезжая часть"));
    EXPECT_EQ(row[5], Cp("Р"));
    EXPECT_EQ(row[6], Cp1251String());

    // No curb axis at all: the cell stays empty (never a huge number).
    Clear();
    TKolodItem *alone = Manhole(1, 1);
    const std::vector<TAbstractItem *> lone{alone};
    EXPECT_EQ(MakeItemReport(TKolodEditorModule::ReportSpec(), lone).RowFields(0)[3], Cp1251String());

    // The table window of the selection.
    Select({alone});
    TFloatingAction::UpdateAll();
    // The table action opens a window over the selection, which TStreetTableForm::All lists last.
    Module()->SaveReport->Click();
    ASSERT_FALSE(TStreetTableForm::All().empty());
    TStreetTableForm *window = TStreetTableForm::All().back();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Таблица колодцев"));
    EXPECT_EQ(window->Table().RowCount(), 1);
    // The test deletes the window it opened so it does not outlive the test.
    delete window;
}

} // namespace

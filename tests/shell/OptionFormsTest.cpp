// The option windows without a main window: the groups editor (refused names, renames, Ok and the close
// box), the drawing options (opening, the edge radio buttons, numbers typed, Cancel, the colour), the program
// options (the Shift-connect pair, the auto-save interval) and the info-line visibility.
#include "ShellTestSupport.h"
#include "engine/Cp1251Qt.h"
#include "engine/Reg_Shell.h"
#include "shell/GroupsEditorForm.h"
#include "shell/InfoActionStateForm.h"
#include "shell/InfoStringActions.h"
#include "shell/MiscDrawOptionsForm.h"
#include "shell/MiscOptionsForm.h"
#include "shell/PointEditTestUtil.h"
#include "shell/PointsEditor.h"
#include "shell/StreetsHolder.h"

#include <QListWidget>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// A control of the window by its name (every one the tests use exists).
template <class T> T *W(const QObject &window, const char *name) {
    // findChild searches every descendant of the window, not just direct children, for an object
    // of type T with that object name.
    T *control = window.findChild<T *>(QString::fromLatin1(name));
    // The name is streamed into the failure message so a missing control is named in the test
    // output.
    EXPECT_NE(control, nullptr) << name;
    return control;
}

using pointedit::TStreetFixture;

// Together the two bases supply the street and the scripted prompts_ used throughout.
class OptionForms : public shelltest::ShellTest, public TStreetFixture {
protected:
    // "name=value" lines of the street's groups.
    QStringList Groups() const {
        // The lines come back in the street's own order, converted from code page 1251, so they
        // compare directly with UTF-8 literals such as "Деревья=ON".
        QStringList lines;
        for (const Cp1251String &l : street.GroupNames().AllLines())
            lines += ToQString(l);
        return lines;
    }
    // Each entry is the item's text followed by "+" when ticked and "-" otherwise, e.g. "Деревья+"
    // for a group stored as ON.
    static QStringList Lines(const QListWidget &list) {
        QStringList lines;
        for (int i = 0; i < list.count(); ++i)
            lines += list.item(i)->text() + (list.item(i)->checkState() == Qt::Checked ? "+" : "-");
        return lines;
    }
    // Replaces the street's whole group list with the given "name=value" lines.
    void SetGroups(std::initializer_list<const char *> lines) {
        TNameValueList groups;
        for (const char *l : lines)
            groups.Add(Cp(l));
        street.SetGroupNames(groups);
        // Clearing the flag here lets a test tell whether the form itself marked the street as
        // changed.
        street.ClearModified();
    }
};

TEST_F(OptionForms, GroupNamesThatCannotNameAGroupAreRefusedAndTheListStays) {
    // "деревья" and "TECH_a" differ from the stored names only in letter case, yet both are
    // refused as duplicates.
    SetGroups({"Деревья=ON", "Tech_A=OFF"});
    // A null Message means some message must be shown, but its wording is not checked.
    const struct {
        const char *Typed, *Message;
    } cases[] = {
        {"деревья", "Группа \"деревья\"уже существует."},
        {"TECH_a", "Группа \"TECH_a\"уже существует."},
        {"a=b", nullptr},
        {" Лес", nullptr},
        {"Лес ", nullptr},
        {"Лес\tПарк", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        // Each case gets a fresh form, so a refused name cannot leave anything behind for the next
        // case.
        TGroupsEditorForm form(street);
        // Scripts the text that the next input prompt returns, as if the user typed it.
        prompts_.EnterText(QString::fromUtf8(c.Typed));
        form.AddGroup();
        // The list mirrors the street: the ON group is ticked, the OFF group is not, and the order
        // is kept.
        EXPECT_EQ(Lines(form.CheckListBox()), (QStringList{"Деревья+", "Tech_A-"}));
        ASSERT_FALSE(prompts_.Messages().isEmpty());
        if (c.Message) {
            EXPECT_EQ(prompts_.Messages().back(), QString::fromUtf8(c.Message));
        }
        EXPECT_TRUE(prompts_.Done());
    }
    // Text without a code-page-1251 form never reaches the list either.
    TGroupsEditorForm form(street);
    prompts_.EnterText(QStringLiteral("Лес ✓"));
    form.AddGroup();
    EXPECT_EQ(form.CheckListBox().count(), 2);
    // An empty name changes nothing and says nothing.
    const qsizetype told = prompts_.Messages().size();
    prompts_.EnterText(QString());
    form.AddGroup();
    EXPECT_EQ(form.CheckListBox().count(), 2);
    EXPECT_EQ(prompts_.Messages().size(), told);
    // The refused names never reached the street, and its modified flag is still clear.
    EXPECT_EQ(Groups(), (QStringList{"Деревья=ON", "Tech_A=OFF"}));
    EXPECT_FALSE(street.Modified());
}

TEST_F(OptionForms, GroupsOkWritesTheLinesInOrderAndTheCloseBoxDiscardsAllButRenames) {
    SetGroups({"A=ON", "B=OFF", "C=ON"});
    // The item is placed in group "A" so the test can see whether a rename carries over to the
    // street's items.
    TAbstractItem *tree = sptest::MakeItem(street, KolodTypeCode, {{1, 1, 0}});
    tree->SetGroupName(Cp("A"));
    // Adding the item set the flag; it is cleared so later checks see only what the form does.
    street.ClearModified();
    {
        TGroupsEditorForm form(street);
        // Rename and Remove stay disabled until a line is current.
        EXPECT_FALSE(W<QAction>(form, "RenameGroupMI")->isEnabled()) << "no line selected";
        EXPECT_FALSE(W<QAction>(form, "RemoveGroupMI")->isEnabled());
        // A rename to its own name is a duplicate.
        form.CheckListBox().setCurrentRow(0);
        EXPECT_TRUE(W<QAction>(form, "RenameGroupMI")->isEnabled());
        prompts_.EnterText(QStringLiteral("A"));
        form.RenameGroup();
        // The rename prompt was pre-filled with the current name "A".
        EXPECT_EQ(prompts_.LastEditDefault(), QStringLiteral("A"));
        EXPECT_EQ(prompts_.Messages().back(), QStringLiteral("Группа \"A\"уже существует."));
        // A group the street has is renamed there at once, with its items.
        prompts_.EnterText(QStringLiteral("Сад"));
        form.RenameGroup();
        // The rename is written to the street at once, keeping its position and its ON state,
        // before Ok or the close box.
        EXPECT_EQ(Groups(), (QStringList{"Сад=ON", "B=OFF", "C=ON"}));
        EXPECT_EQ(tree->GroupName(), Cp("Сад"));
        // A group added here, then renamed here: the street never hears of either name.
        prompts_.EnterText(QStringLiteral("Новая"));
        form.AddGroup();
        // Row 3 is the added group, appended after the three existing ones.
        form.CheckListBox().setCurrentRow(3);
        prompts_.EnterText(QStringLiteral("Новейшая"));
        form.RenameGroup();
        // Row 1 is "B"; removing it moves "C" up to row 1.
        form.CheckListBox().setCurrentRow(1);
        form.RemoveGroup();
        form.CheckListBox().item(0)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(Lines(form.CheckListBox()), (QStringList{"Сад-", "C+", "Новейшая+"}));
        // The close box: additions, removals and ticks go, the rename stays.
        form.reject();
    }
    // Closing undid the removal of "B", the untick of "Сад" and the new group. Only the rename
    // remains.
    EXPECT_EQ(Groups(), (QStringList{"Сад=ON", "B=OFF", "C=ON"}));
    // The item stays active because its group "Сад" is still ON.
    EXPECT_TRUE(tree->Active);
    street.ClearModified();

    // A new form reads the street afresh: Сад ticked, B unticked, C ticked.
    TGroupsEditorForm form(street);
    form.CheckListBox().item(0)->setCheckState(Qt::Unchecked);
    form.CheckListBox().item(1)->setCheckState(Qt::Checked);
    prompts_.EnterText(QStringLiteral("Тест"));
    form.AddGroup();
    // Ok writes every list line in order as name=ON or name=OFF from its tick, with "Тест"
    // appended last.
    form.ClickOk();
    EXPECT_EQ(Groups(), (QStringList{"Сад=OFF", "B=ON", "C=ON", "Тест=ON"}));
    // Turning "Сад" OFF deactivates the item that belongs to it.
    EXPECT_FALSE(tree->Active) << "its group is off";
    EXPECT_TRUE(street.Modified());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(prompts_.Done());

    // The groups and the options set below survive a save and a reading byte for byte.
    const std::vector<uint8_t> bytes = sptest::SaveBytes(street);
    // Saving, loading those bytes and saving again must give identical bytes.
    EXPECT_EQ(sptest::SaveBytes(*sptest::LoadBytes(bytes)), bytes);
}

TEST_F(OptionForms, DrawingOptionsOpenWithTheLastEdgeOptionSetAndTheNextClickKeepsOne) {
    // Two edge options are set together, but one radio button can show only one of them.
    street.SetBoolOption(Cp("UpdateDiffTagEdges"), true);
    street.SetBoolOption(Cp("UpdateAllEdges"), true);
    street.SetBoolOption(Cp("RWWhite"), true);
    TMiscDrawOptionsForm form(street);
    int refreshes = 0;
    form.Refresh = [&] { ++refreshes; };
    // The form shows the edge option that comes last in this pair.
    EXPECT_TRUE(W<QRadioButton>(form, "UpdateAllEdgesRB")->isChecked());
    EXPECT_TRUE(W<QRadioButton>(form, "RWWhiteRB")->isChecked());
    // No stop option is set, so this button is the one the form shows by default.
    EXPECT_TRUE(W<QRadioButton>(form, "StopsRedLinesRB")->isChecked());
    // Scales are shown as percentages: 1.0 shows as "100", and 2 shows as "200" in the next test.
    EXPECT_EQ(W<QLineEdit>(form, "RazmerScaleEdit")->text(), QStringLiteral("100"));
    EXPECT_EQ(W<QLineEdit>(form, "RazmerRoundEdit")->text(), QStringLiteral("0.05"));
    // The click is applied at once. It clears RWWhite and also drops UpdateDiffTagEdges, leaving
    // one edge option set, with exactly one refresh.
    W<QRadioButton>(form, "RWGrayRB")->click();
    EXPECT_FALSE(street.GetBoolOption(Cp("UpdateDiffTagEdges")));
    EXPECT_TRUE(street.GetBoolOption(Cp("UpdateAllEdges")));
    EXPECT_FALSE(street.GetBoolOption(Cp("RWWhite")));
    EXPECT_EQ(refreshes, 1);
    form.ClickOk();
    EXPECT_FALSE(street.GetBoolOption(Cp("RWWhite"))) << "Ok keeps the changes";
}

TEST_F(OptionForms, DrawingOptionNumbersApplyWhenTypedAndTextThatIsNoNumberFallsBack) {
    street.SetRazmerScale(2);
    TMiscDrawOptionsForm form(street);
    form.Refresh = [] {};
    EXPECT_EQ(W<QLineEdit>(form, "RazmerScaleEdit")->text(), QStringLiteral("200"));
    // This scale applies on every text change: "150" percent becomes 1.5.
    W<QLineEdit>(form, "ZnakScaleEdit")->setText(QStringLiteral("150"));
    EXPECT_FLOAT_EQ(street.GetZnakScale(), 1.5f);
    W<QLineEdit>(form, "ZnakScaleEdit")->setText(QStringLiteral("abc"));
    // Text that is no number resets this scale to 1.0 (100 percent), not to the previous 1.5.
    EXPECT_FLOAT_EQ(street.GetZnakScale(), 1.0f);
    // A scale or rounding that is no number leaves the value as it was.
    W<QLineEdit>(form, "RazmerScaleEdit")->setText(QStringLiteral("1,5"));
    form.ApplyRazmerScale();
    EXPECT_FLOAT_EQ(street.GetRazmerScale(), 2.0f);
    W<QLineEdit>(form, "RazmerRoundEdit")->setText(QStringLiteral("x"));
    form.ApplyRazmerRound();
    EXPECT_DOUBLE_EQ(street.GetRazmerRound(), 0.05);
    // Typed and never left: Ok applies them.
    W<QLineEdit>(form, "RazmerScaleEdit")->setText(QStringLiteral("250"));
    W<QLineEdit>(form, "RazmerRoundEdit")->setText(QStringLiteral("0.1"));
    form.ClickOk();
    EXPECT_FLOAT_EQ(street.GetRazmerScale(), 2.5f);
    EXPECT_DOUBLE_EQ(street.GetRazmerRound(), 0.1);
}

TEST_F(OptionForms, DrawingOptionsCancelPutsEveryOptionBackWithTheModifiedFlag) {
    street.SetBoolOption(Cp("StopsYellow"), true);
    street.SetZnakScale(1.2f);
    street.ClearModified();
    // Snapshots of every drawing setting, taken before the form opens, for comparison after
    // Cancel.
    const Cp1251String text = street.DrawOpts().Text();
    const float scale = street.GetRazmerScale(), znak = street.GetZnakScale();
    const double round = street.GetRazmerRound();
    const int32_t colour = street.GetRazmerColor();

    TMiscDrawOptionsForm form(street);
    int refreshes = 0;
    form.Refresh = [&] { ++refreshes; };
    // A sign scale of 1.2 shows as "120".
    EXPECT_EQ(W<QLineEdit>(form, "ZnakScaleEdit")->text(), QStringLiteral("120"));
    EXPECT_TRUE(W<QRadioButton>(form, "StopsYellowSolidRB")->isChecked());
    W<QRadioButton>(form, "StopsRedLinesRB")->click();
    W<QRadioButton>(form, "UpdateDiffTagEdgesRB")->click();
    W<QCheckBox>(form, "KmSignScaledCB")->click();
    W<QLineEdit>(form, "ZnakScaleEdit")->setText(QStringLiteral("300"));
    W<QLineEdit>(form, "RazmerScaleEdit")->setText(QStringLiteral("40"));
    form.ApplyRazmerScale();
    W<QLineEdit>(form, "RazmerRoundEdit")->setText(QStringLiteral("0.5"));
    form.ApplyRazmerRound();
    // Scripts the colour that the colour dialog returns.
    prompts_.Colour(QColor(0x12, 0x34, 0x56));
    form.ChooseRazmerColor();
    // The colour is stored as alpha, red, green and blue from the high byte down.
    EXPECT_EQ(static_cast<uint32_t>(street.GetRazmerColor()), 0xFF123456u);
    // The form shows the chosen colour without the alpha byte.
    EXPECT_EQ(form.ShapeColor(), QColor(0x12, 0x34, 0x56));
    // Every change was applied while the form was open, so the street is already marked modified.
    EXPECT_TRUE(street.Modified());

    // Cancel restores each snapshot value and also clears the modified flag.
    form.ClickCancel();
    EXPECT_EQ(street.DrawOpts().Text(), text);
    EXPECT_FLOAT_EQ(street.GetRazmerScale(), scale);
    EXPECT_FLOAT_EQ(street.GetZnakScale(), znak);
    EXPECT_DOUBLE_EQ(street.GetRazmerRound(), round);
    EXPECT_EQ(street.GetRazmerColor(), colour);
    EXPECT_FALSE(street.Modified());
    // The result code 2 differs from both QDialog::Rejected (0) and QDialog::Accepted (1).
    EXPECT_EQ(form.result(), 2);
    // The counter covers the form's whole life, including the applied changes above.
    EXPECT_GT(refreshes, 0);
    EXPECT_TRUE(prompts_.Done());
}

TEST_F(OptionForms, ColourDialogCancelledChangesNothing) {
    street.SetRazmerColor(static_cast<int32_t>(0xFF00FF00u));
    street.ClearModified();
    TMiscDrawOptionsForm form(street);
    form.Refresh = [] {};
    // 0xFF00FF00 is alpha FF, red 00, green FF, blue 00, shown as QColor(0, 255, 0).
    EXPECT_EQ(form.ShapeColor(), QColor(0, 255, 0));
    prompts_.CancelColour();
    form.ChooseRazmerColor();
    // The dialog was offered the current colour.
    EXPECT_EQ(prompts_.LastColourOffered(), QColor(0, 255, 0));
    EXPECT_EQ(static_cast<uint32_t>(street.GetRazmerColor()), 0xFF00FF00u);
    EXPECT_FALSE(street.Modified());
}

// Adds a points editor module, so the tests can see the options form switching its
// AllowSuperConnect.
class ProgramOptions : public OptionForms {
protected:
    void SetUp() override {
        OptionForms::SetUp();
        // The host hands the editor this fixture's street and a refresh that does nothing.
        TPointsEditorHost host;
        host.Street = [this] { return &street; };
        host.Refresh = [] {};
        editor = std::make_unique<TPointsEditorModule>(host);
    }
    void TearDown() override {
        // The editor is destroyed first, while the street its host lambda returns still exists.
        editor.reset();
        FreeStreetsHolder();
        OptionForms::TearDown();
    }
    std::unique_ptr<TPointsEditorModule> editor;
};

TEST_F(ProgramOptions, ShiftConnectForGoodAlsoHoldsForThisRunButNotTheOtherWayRound) {
    // The registry section and value that hold the for-good setting, read with false as the
    // default.
    const Cp1251String section("PointsEditorModule"), value("AllowSuperConnect");
    auto stored = [&] { return RegReadBool(section, value, false); };
    // (click, ticked afterwards: for good, this run; stored setting, the editor's switch)
    const struct {
        const char *Click;
        bool Good, Run, Stored, Allowed;
    } steps[] = {
        {"SuperConnectRB_Temp", false, true, false, true},
        {"SuperConnectRB_Temp", false, false, false, false},
        {"SuperConnectRB", true, true, true, true},
        {"SuperConnectRB_Temp", true, false, true, false},
        {"SuperConnectRB_Temp", true, true, true, true},
        {"SuperConnectRB", false, false, false, false},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(std::string(s.Click) + " -> " + std::to_string(s.Good) + std::to_string(s.Run));
        // Every opening reads the values afresh.
        TMiscOptionsForm form;
        (s.Click == std::string_view("SuperConnectRB") ? W<QCheckBox>(form, "SuperConnectRB")
                                                       : W<QCheckBox>(form, "SuperConnectRB_Temp"))
            ->click();
        EXPECT_EQ(W<QCheckBox>(form, "SuperConnectRB")->isChecked(), s.Good);
        EXPECT_EQ(W<QCheckBox>(form, "SuperConnectRB_Temp")->isChecked(), s.Run);
        EXPECT_EQ(stored(), s.Stored);
        // The editor's switch follows the this-run box, not the stored setting.
        EXPECT_EQ(editor->AllowSuperConnect, s.Allowed);
    }
}

TEST_F(ProgramOptions, AutoSaveIntervalTakesEffectAndIsStoredAtOnce) {
    // The interval is in minutes.
    StreetsHolder().SetAutoSaveIntervalMinutes(10);
    TMiscOptionsForm form;
    EXPECT_EQ(W<QSpinBox>(form, "AutoSaveSpinEdit")->value(), 10);
    EXPECT_EQ(W<QSpinBox>(form, "AutoSaveSpinEdit")->minimum(), 1);
    EXPECT_EQ(W<QSpinBox>(form, "AutoSaveSpinEdit")->maximum(), 60);
    // The new value applies at once: 5 minutes is 5 × 60 × 1000 = 300000 ms on the timer, and 5 in
    // the registry.
    W<QSpinBox>(form, "AutoSaveSpinEdit")->setValue(5);
    EXPECT_EQ(StreetsHolder().AutoSaveTimer.interval(), 300000);
    EXPECT_EQ(RegReadInteger(Cp1251String("StreetsHolderModule"), Cp1251String("AutoSaveTimer.Interval")), 5);
}

TEST_F(OptionForms, InfoLineTicksShowAndStoreTheLine) {
    // The actions are parented to owner, so they are deleted when the test ends.
    QObject owner;
    auto line = [&](const char *category, const char *caption) {
        auto *a = new TInfoStringAction(&owner);
        a->Category = QString::fromUtf8(category);
        a->setText(QString::fromUtf8(caption));
        return a;
    };
    line("Тест-Б", "Один");
    TInfoStringAction *type = line("Тест-А", "Тип");
    // A hidden action is listed unticked in its category.
    line("Тест-А", "Длина")->setVisible(false);
    TInfoActionStateForm form;
    const QStringList categories = [&] {
        QStringList l;
        for (int i = 0; i < form.CategoryList().count(); ++i)
            l += form.CategoryList().item(i)->text();
        return l;
    }();
    ASSERT_GE(categories.indexOf("Тест-А"), 0);
    // Categories are listed in the order their first lines were created.
    EXPECT_LT(categories.indexOf("Тест-Б"), categories.indexOf("Тест-А")) << "in the order the lines came";
    // Selecting a category fills the check list with that category's lines in creation order.
    form.CategoryList().setCurrentRow(int(categories.indexOf("Тест-А")));
    EXPECT_EQ(Lines(form.CheckListBox()), (QStringList{"Тип+", "Длина-"}));
    // Unticking hides the action at once and stores it as not shown.
    form.CheckListBox().item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(type->isVisible());
    EXPECT_FALSE(type->GetShown());
    form.CheckListBox().item(1)->setCheckState(Qt::Checked);
    // Find looks the action up by category and caption; ticking showed it again.
    EXPECT_TRUE(TInfoStringAction::Find("Тест-А", "Длина")->isVisible());
}

} // namespace

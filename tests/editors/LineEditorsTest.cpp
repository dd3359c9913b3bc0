// The curb, line-marking and tram-line editors: which modules live and which lines and actions hold for a
// selection, what each line shows, what each click does over Ok or Cancel, one or several selected and
// Yes or No, widths that are no width, the marking-code chooser, and the curb and marking tables.
#include "EditorsTestSupport.h"

#include "editors/LineEditors.h"
#include "engine/Directory.h"
#include "objects/BortItem.h"
#include "objects/LineRazmetItem.h"
#include "objects/TramWayItem.h"
#include "shell/FloatingActions.h"
#include "shell/InfoStringActions.h"
#include "shell/StreetTableForm.h"

#include <cmath>
#include <limits>

namespace {

using namespace editortest;

// Rows as UTF-8 texts, readable where they differ.
std::vector<std::string> Texts(const std::vector<Cp1251String> &row) {
    std::vector<std::string> out;
    for (const Cp1251String &cell : row)
        out.push_back(cell.ToUtf8());
    return out;
}

// The axis item is cast by reference, so an item that is not a guide axis throws std::bad_cast
// rather than giving null.
Cp1251String LeftOf(TAbstractItem *axis) {
    return dynamic_cast<TGuideAxisInfo &>(*axis).GetLeftSideName();
}

// Fixture for the curb, marking and tram-line editors. It sets up three context modules, a test
// dictionary folder holding the curb width file, and seven items on separate rows at least 10 m
// apart, so none is near another.
class LineEditorsTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterContextModule<TBortEditorModule>();
        RegisterContextModule<TLineRazmetEditorModule>();
        RegisterContextModule<TTramWayEditorDataModule>();
        // The curb widths of the test's own dictionary; nothing may ask for its folder.
        SetDirectoryDialog([](const Cp1251String &) {
            ADD_FAILURE() << "a dialog was opened";
            return false;
        });
        // The file name goes into the path as UTF-8, so its characters survive into the file
        // system name.
        const std::string u8name = BortWidthFileName().ToUtf8();
        // Two grades with their widths, one per line ending in CRLF, in the editor's single-byte
        // encoding: the first is 0.15 m wide, the second 0.2 m.
        const std::string bytes = Cp("БР 100.30.15=0.15\r\nгп-1=0.2\r\n").Bytes();
        sptest::WriteFileBytes((dictionary.Path() / std::u8string(u8name.begin(), u8name.end())).string(),
                               std::vector<uint8_t>(bytes.begin(), bytes.end()));
        // Points the dictionary folder at the temporary one, where the width file now is.
        SetNamedDirectory(DictionaryDirName(), Cp1251String(dictionary.Path().string()));

        // Curbs at y 0, 20 and 40, markings at 60 and 70, and tram lines at 80 and 90, each 10 m
        // long along x.
        curb1 = Curb({{0, 0, 0}, {10, 0, 0}});
        curb2 = Curb({{0, 20, 0}, {10, 20, 0}});
        curb3 = Curb({{0, 40, 0}, {10, 40, 0}});
        mark1 = Marking({{0, 60, 0}, {10, 60, 0}});
        mark2 = Marking({{0, 70, 0}, {10, 70, 0}});
        tram1 = Tram({{0, 80, 0}, {10, 80, 0}});
        tram2 = Tram({{0, 90, 0}, {10, 90, 0}});
        // Cleared so each test starts from an unmodified street.
        street.ClearModified();
    }
    void TearDown() override {
        for (const char *name : {"TBortEditorModule", "TLineRazmetEditorModule", "TTramWayEditorDataModule"})
            UnregisterContextModule(QString::fromLatin1(name));
        // The dialog hook is reset to an empty function, so the failing stub does not outlive the
        // fixture.
        SetDirectoryDialog({});
        EditorTest::TearDown();
    }
    TBortItem *Curb(std::initializer_list<TXYZ> p) {
        return dynamic_cast<TBortItem *>(Make(BortTypeCode, p));
    }
    TLineRazmetItem *Marking(std::initializer_list<TXYZ> p) {
        return dynamic_cast<TLineRazmetItem *>(Make(LineRazmetTypeCode, p));
    }
    TTramWayItem *Tram(std::initializer_list<TXYZ> p) {
        return dynamic_cast<TTramWayItem *>(Make(TramWayTypeCode, p));
    }
    // First live module of type T, or null.
    template <class T> T *Live() const {
        for (TContextDataModule *m : LiveContextModules())
            if (auto *t = qobject_cast<T *>(m))
                return t;
        return nullptr;
    }
    // The line of a live module by its name.
    TInfoStringAction *Line(const char *name) const {
        // Searches the live modules' children by object name, so the names used in the tests must
        // match the object names the modules give their lines.
        for (TContextDataModule *m : LiveContextModules())
            if (auto *a = m->findChild<TInfoStringAction *>(QString::fromLatin1(name)))
                return a;
        return nullptr;
    }

    sptest::TempDir dictionary;
    TBortItem *curb1 = nullptr, *curb2 = nullptr, *curb3 = nullptr;
    TLineRazmetItem *mark1 = nullptr, *mark2 = nullptr;
    TTramWayItem *tram1 = nullptr, *tram2 = nullptr;
};

// When the dictionary folder holds no width file, a request brings the dialog once. After a folder
// is chosen the widths load, and no further dialog comes.
TEST_F(LineEditorsTest, AMissingCurbWidthFileAsksForTheDictionariesFolderOnce) {
    sptest::TempDir empty, other;
    int asked = 0;
    bool choose = true;
    // Counts the dialogs and checks the folder name asked for. When choose holds, it points the
    // folder at the real dictionary before answering.
    SetDirectoryDialog([&](const Cp1251String &name) {
        ++asked;
        EXPECT_EQ(name, DictionaryDirName());
        if (choose)
            SetNamedDirectory(name, Cp1251String(dictionary.Path().string()));
        return choose;
    });
    SetNamedDirectory(DictionaryDirName(), Cp1251String(empty.Path().string()));
    curb1->SetGost(Cp("гп-1"));
    // No width for the grade while the folder is empty.
    EXPECT_FALSE(curb1->GetWidthByKind());
    TBortEditorModule::AskForCurbWidthFolder();
    EXPECT_EQ(asked, 1);
    // The grade's width is 0.2 m, as in the file written by SetUp.
    EXPECT_EQ(curb1->GetWidthByKind(), 0.2f) << "the widths of the folder chosen";
    TBortEditorModule::AskForCurbWidthFolder();
    EXPECT_EQ(asked, 1) << "the file is there now";

    // Cancelled: not asked again until some folder changes.
    choose = false;
    // Pointing at another empty folder counts as a change, so the next request opens the dialog.
    // That dialog is cancelled, and the second request after it opens none.
    SetNamedDirectory(DictionaryDirName(), Cp1251String(other.Path().string()));
    TBortEditorModule::AskForCurbWidthFolder();
    TBortEditorModule::AskForCurbWidthFolder();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(curb1->GetWidthByKind());
}

// The module that lives follows the first selected item. Its lines and actions hold only when
// every selected item is of its kind.
TEST_F(LineEditorsTest, ModulesLinesAndActionsPerSelection) {
    struct TCase {
        const char *What;
        std::vector<TAbstractItem *> Selected;
        bool Bort, Marking, Tram;
        // Lines of the live modules hold; the curb table is offered.
        bool LinesValid, Report;
    };
    // For example, a curb before a marking keeps the curb module alive, but with its lines invalid
    // and no table.
    const TCase cases[] = {
        {"nothing", {}, false, false, false, false, false},
        {"a curb", {curb1}, true, false, false, true, true},
        {"curbs", {curb1, curb2}, true, false, false, true, true},
        {"a curb before a marking", {curb1, mark1}, true, false, false, false, false},
        {"a marking before a curb", {mark1, curb1}, false, true, false, false, false},
        {"a marking", {mark1}, false, true, false, true, false},
        {"a tram line", {tram1}, false, false, true, true, false},
        {"a tram line before a curb", {tram1, curb1}, false, false, true, false, false},
        {"a curb before a tram line", {curb1, tram1}, true, false, false, false, false},
    };
    // Items are added one by one because their order decides which module lives.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        street.Selection().Clear();
        for (TAbstractItem *i : c.Selected)
            street.Selection().AddItem(i);
        // Modules are rebuilt for the selection first, then the actions are refreshed against
        // them.
        UpdateContextModules();
        TFloatingAction::UpdateAll();
        EXPECT_EQ(Live<TBortEditorModule>() != nullptr, c.Bort);
        EXPECT_EQ(Live<TLineRazmetEditorModule>() != nullptr, c.Marking);
        EXPECT_EQ(Live<TTramWayEditorDataModule>() != nullptr, c.Tram);
        if (auto *m = Live<TBortEditorModule>()) {
            for (TInfoStringAction *a : {m->BortKind, m->BortGost, m->BortColor, m->BortDrawWidth})
                EXPECT_EQ(a->IsValid(), c.LinesValid) << a->objectName().toStdString();
            EXPECT_EQ(m->SaveReport->Enabled(), c.Report);
        }
        if (auto *m = Live<TLineRazmetEditorModule>()) {
            EXPECT_EQ(m->GostInfo->IsValid(), c.LinesValid);
            // Actions over anything but markings are hidden and disabled alike.
            for (TFloatingAction *a : {m->GostName, m->LnRazmetRep}) {
                EXPECT_EQ(a->Visible(), c.LinesValid) << a->objectName().toStdString();
                EXPECT_EQ(a->Enabled(), c.LinesValid) << a->objectName().toStdString();
            }
            EXPECT_EQ(m->Mirror->Visible(), c.LinesValid);
            // Mirror needs exactly one marking, so among these cases it holds only for "a
            // marking".
            EXPECT_EQ(m->Mirror->Enabled(), c.LinesValid && c.Selected.size() == 1);
        }
        if (auto *m = Live<TTramWayEditorDataModule>()) {
            EXPECT_EQ(m->TramWidthAction->IsValid(), c.LinesValid);
        }
    }

    // Two markings: mirroring one of them only.
    Select({mark1, mark2});
    TFloatingAction::UpdateAll();
    ASSERT_NE(Live<TLineRazmetEditorModule>(), nullptr);
    EXPECT_TRUE(Live<TLineRazmetEditorModule>()->GostName->Enabled());
    EXPECT_FALSE(Live<TLineRazmetEditorModule>()->Mirror->Enabled());
    EXPECT_TRUE(Live<TLineRazmetEditorModule>()->Mirror->Visible());
    // A click on a disabled action runs nothing: the mirror stays 0 and the street unmodified.
    Live<TLineRazmetEditorModule>()->Mirror->Click();
    EXPECT_EQ(mark1->Mirror(), 0);
    EXPECT_FALSE(street.Modified());

    // E reaches the chooser over markings only; over a marking and a curb it asks nothing.
    Select({mark1, curb1});
    TFloatingAction::UpdateAll();
    Live<TLineRazmetEditorModule>()->GostName->Click();
    Live<TLineRazmetEditorModule>()->Mirror->Click();
    // Neither click asked anything; a prompt would have left a line in the log.
    EXPECT_TRUE(prompts_.Log().isEmpty()) << prompts_.Log().join('\n').toStdString();
    EXPECT_FALSE(street.Modified());
    EXPECT_EQ(Live<TLineRazmetEditorModule>()->GostName->shortcut(), QKeySequence(Qt::Key_E));

    // One marking: the mirror flips back and forth.
    Select({mark1});
    TFloatingAction::UpdateAll();
    // The changed flag is reset so the check below shows the mirror set it.
    mark1->Points.SetChanged(false);
    Live<TLineRazmetEditorModule>()->Mirror->Click();
    EXPECT_EQ(mark1->Mirror(), 1);
    EXPECT_TRUE(street.Modified());
    EXPECT_TRUE(mark1->Points.Changed()) << "drawn again on its other side";
    Live<TLineRazmetEditorModule>()->Mirror->Click();
    EXPECT_EQ(mark1->Mirror(), 0);
}

// Each case applies Prepare, selects items, then reads one line's text and colour. Agreeing items
// show their value in black; differing ones show three stars in DifferentColour.
TEST_F(LineEditorsTest, WhatEachLineShows) {
    const QColor black(Qt::black);
    struct TCase {
        const char *Line;
        std::function<void()> Prepare;
        std::vector<TAbstractItem *> Selected;
        QString Text;
        QColor Colour;
    };
    // Prepare steps build on each other in order because items are never reset; the second case
    // changes curb2's kind after the first set both. Colour channels are right-aligned in three
    // places. Tram widths 1.524 and 1.521 both show "1.52" and so agree, while 1.526 shows "1.53"
    // and differs.
    const TCase cases[] = {
        {"BortKind",
         [&] { curb1->SetKind(Cp("Бортовой")), curb2->SetKind(Cp("Бортовой")); },
         {curb1, curb2},
         QStringLiteral("Бортовой"),
         black},
        {"BortKind",
         [&] { curb2->SetKind(Cp("Садовый")); },
         {curb1, curb2},
         QStringLiteral("***"),
         DifferentColour},
        {"BortGost", [&] { curb1->SetGost(Cp("гп-1")); }, {curb1}, QStringLiteral("гп-1"), black},
        {"BortColor",
         [&] { curb1->SetColor(MakeD3DColor(255, 8, 128, 255)); },
         {curb1},
         QStringLiteral("R 255; G   8; B 128;"),
         black},
        {"BortColor", [] {}, {curb1, curb2}, QStringLiteral("***"), DifferentColour},
        {"BortDrawWidth", [&] { curb1->SetWidth(0.35f); }, {curb1}, QStringLiteral("0.35"), black},
        // Painted widths are compared as stored: equal digits are not enough.
        {"BortDrawWidth",
         [&] { curb1->SetWidth(0.201f), curb2->SetWidth(0.2f); },
         {curb1, curb2},
         QStringLiteral("***"),
         DifferentColour},
        // The marking without a code is red once all agree; another code makes them differ.
        {"GostInfo", [] {}, {mark1, mark2}, QString(), UndefinedColour},
        {"GostInfo",
         [&] { mark2->SetGost(Cp("1.1")); },
         {mark1, mark2},
         QStringLiteral("***"),
         DifferentColour},
        {"GostInfo", [&] { mark1->SetGost(Cp("1.1")); }, {mark1, mark2}, QStringLiteral("1.1"), black},
        // Rut widths are compared by their shown text; 0 is the standard width.
        {"TramWidthAction", [] {}, {tram1, tram2}, QStringLiteral("1.40"), black},
        {"TramWidthAction",
         [&] { tram1->SetRutWidth(1.524f), tram2->SetRutWidth(1.521f); },
         {tram1, tram2},
         QStringLiteral("1.52"),
         black},
        {"TramWidthAction",
         [&] { tram1->SetRutWidth(1.526f); },
         {tram1, tram2},
         QStringLiteral("***"),
         DifferentColour},
    };
    // The trace names the line and the expected text, since several cases share a line name.
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Line) + " " + c.Text.toStdString());
        c.Prepare();
        street.Selection().Clear();
        for (TAbstractItem *i : c.Selected)
            street.Selection().AddItem(i);
        UpdateContextModules();
        // Line finds the line by object name among the live modules. Null means no live module
        // owns it.
        TInfoStringAction *line = Line(c.Line);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->GetInfo(), c.Text);
        // TextColor carries the agreement state separately from the text.
        EXPECT_EQ(line->TextColor, c.Colour);
    }
}

// Each click over Ok or Cancel, one or several selected, Yes or No: whether the question comes, what each
// item holds after it, and whether the street was changed.
TEST_F(LineEditorsTest, ClicksOverOkCancelOneOrSeveralYesNo) {
    // One line under test: its items, how Ok is scripted, how an item's value reads as text, the
    // old and new values, and whether Cancel is still followed by the question.
    struct TLine {
        const char *Name;
        std::vector<TAbstractItem *> Items;
        // The answer for Ok; the value of an item as text.
        std::function<void(TScriptedPrompts &)> Ok;
        std::function<QString(TAbstractItem *)> Value;
        QString Old, New;
        // Only the kind line asks about the others after a Cancel; for the other lines, Cancel
        // ends the click.
        bool QuestionAfterCancel;
    };
    // Gives null for a tram line, which is how the reset below tells the two item kinds apart.
    auto bort = [](TAbstractItem *i) { return dynamic_cast<TBortItem *>(i); };
    const TLine lines[] = {
        {"BortKind",
         {curb1, curb2, curb3},
         [](TScriptedPrompts &p) { p.EnterText(QStringLiteral("Садовый")); },
         [&](TAbstractItem *i) { return ToQString(bort(i)->Kind()); },
         QString(),
         QStringLiteral("Садовый"),
         true},
        {"BortGost",
         {curb1, curb2},
         [](TScriptedPrompts &p) { p.EnterText(QStringLiteral("гп-1")); },
         [&](TAbstractItem *i) { return ToQString(bort(i)->Gost()); },
         QString(),
         QStringLiteral("гп-1"),
         false},
        {"BortColor",
         {curb1, curb2},
         [](TScriptedPrompts &p) { p.Colour(QColor(10, 20, 30)); },
         [&](TAbstractItem *i) { return ColourText(bort(i)->Color()); },
         ColourText(TBortItem::DefaultColor),
         QStringLiteral("R  10; G  20; B  30;"),
         false},
        {"BortDrawWidth",
         {curb1, curb2},
         [](TScriptedPrompts &p) { p.EnterText(QStringLiteral("0.35")); },
         [&](TAbstractItem *i) { return QString::number(bort(i)->Width()); },
         QStringLiteral("0.2"),
         QStringLiteral("0.35"),
         false},
        {"TramWidthAction",
         {tram1, tram2},
         [](TScriptedPrompts &p) { p.EnterText(QStringLiteral("1.524")); },
         [](TAbstractItem *i) { return QString::number(dynamic_cast<TTramWayItem *>(i)->RutWidth()); },
         QStringLiteral("0"),
         QStringLiteral("1.524"),
         false},
    };
    // Five lines times one or several, Ok or Cancel, and Yes or No makes 40 runs, each starting
    // from fresh values.
    for (const TLine &line : lines)
        for (bool several : {false, true})
            for (bool ok : {true, false})
                for (bool yes : {true, false}) {
                    SCOPED_TRACE(std::string(line.Name) + (several ? " several" : " one") +
                                 (ok ? " Ok" : " Cancel") + (yes ? " Yes" : " No"));
                    // Fresh items of the old value.
                    for (TAbstractItem *i : line.Items) {
                        if (auto *b = bort(i)) {
                            // Curbs go back to an empty kind and grade with the default colour and
                            // width; tram lines go back to rut width 0.
                            b->SetKind({}), b->SetGost({}), b->SetColor(TBortItem::DefaultColor);
                            b->SetWidth(TBortItem::DefaultWidth);
                        } else {
                            dynamic_cast<TTramWayItem *>(i)->SetRutWidth(0);
                        }
                    }
                    street.ClearModified();
                    street.Selection().Clear();
                    // One selected means only the first item; several means all of them, with the
                    // first focused.
                    for (std::size_t k = 0; k < (several ? line.Items.size() : 1); ++k)
                        street.Selection().AddItem(line.Items[k]);
                    UpdateContextModules();
                    // Each run has its own script, installed by the guard for the life of the
                    // iteration.
                    TScriptedPrompts script;
                    TUserPromptsGuard guard(script);
                    // Cancel is scripted on the prompt the line opens: a colour dialog for the
                    // colour line, a text prompt for the rest.
                    if (ok)
                        line.Ok(script);
                    else if (QString(line.Name) == QStringLiteral("BortColor"))
                        script.CancelColour();
                    else
                        script.CancelText();
                    // The question comes only with several items, after an Ok or, for the kind
                    // line, also after a Cancel. For example, kind with several and Cancel is
                    // asked; Yes then gives the others the focused item's unchanged old value.
                    const bool asked = several && (ok || line.QuestionAfterCancel);
                    if (asked)
                        script.Answer(yes ? TPromptAnswer::Yes : TPromptAnswer::No);
                    Line(line.Name)->DoClick();
                    EXPECT_TRUE(script.Done()) << script.Unexpected().join('\n').toStdString();
                    // The question is logged under its fixed text, so its presence shows whether
                    // it came.
                    EXPECT_EQ(script.Log().contains(QStringLiteral("ask: ") + ApplyToOthersQuestion), asked);
                    const QString focused = ok ? line.New : line.Old;
                    // The focused item holds the new value after Ok and the old one after Cancel.
                    EXPECT_EQ(line.Value(line.Items[0]), focused);
                    for (std::size_t k = 1; k < line.Items.size(); ++k)
                        EXPECT_EQ(line.Value(line.Items[k]), asked && yes ? focused : line.Old) << k;
                    // Modified follows any write, either the Ok on the focused item or a Yes for
                    // the others, even when the value they get equals their own.
                    EXPECT_EQ(street.Modified(), ok || (asked && yes));
                }
}

// Each refused text brings one message and no question, though two items are selected, and every
// width stays at its default.
TEST_F(LineEditorsTest, WidthsThatAreNoWidthAreRefused) {
    for (const char *line : {"BortDrawWidth", "TramWidthAction"})
        for (const char *typed : {"-0.5", "nan", "inf", "1e39", "abc"}) {
            SCOPED_TRACE(std::string(line) + " " + typed);
            if (QString(line) == QStringLiteral("BortDrawWidth"))
                Select({curb1, curb2});
            else
                Select({tram1, tram2});
            street.ClearModified();
            TScriptedPrompts script;
            TUserPromptsGuard guard(script);
            script.EnterText(QString::fromLatin1(typed));
            Line(line)->DoClick();
            // A message, no question, nothing changed.
            EXPECT_EQ(script.Messages().size(), 1);
            EXPECT_TRUE(script.Done()) << script.Unexpected().join('\n').toStdString();
            EXPECT_FALSE(street.Modified());
            // Both kinds are checked every time; the one not under test must stay at its default
            // too.
            EXPECT_EQ(curb1->Width(), TBortItem::DefaultWidth);
            EXPECT_EQ(tram1->RutWidth(), 0.0f);
        }
    // 0 is a width (a tram way without its ruts drawn): taken without a word.
    tram1->SetRutWidth(1.5f);
    Select({tram1});
    TScriptedPrompts script;
    TUserPromptsGuard guard(script);
    script.EnterText(QStringLiteral("0"));
    Line("TramWidthAction")->DoClick();
    // No message for 0, and the rut width becomes 0.
    EXPECT_TRUE(script.Messages().isEmpty());
    EXPECT_EQ(tram1->RutWidth(), 0.0f);
}

// The chooser lists the street's records in their stored order, unsorted, and preselects the
// focused marking's code.
TEST_F(LineEditorsTest, TheCodeChooserOffersTheRecordsInOrder) {
    TLnParamArray records(3);
    records[0].Name = Cp("1.5");
    records[1].Name = Cp("1.1");
    records[2].Name = Cp("1.2.1");
    // Records are 1.5, 1.1 and 1.2.1 in that order; mark2's 9.9 is not among them.
    street.SetLnRazmetParams(records);
    mark1->SetGost(Cp("1.1"));
    mark2->SetGost(Cp("9.9"));
    struct TCase {
        std::vector<TAbstractItem *> Selected;
        int Preselected;
        int Chosen;
        bool Ok, Yes;
        const char *First, *Second;
    };
    // Cases run in order on the same markings. The first sets mark1 to 1.2.1. The second, focused
    // on mark2 at 9.9, preselects nothing, picks 1.5, and Yes gives it to mark1. The third,
    // focused on mark1 at 1.5, preselects 0, picks 1.1, and No keeps mark2 at 1.5. The fourth
    // cancels with 1.1 preselected.
    const TCase cases[] = {
        // Ok, one selected: no question.
        {{mark1}, 1, 2, true, false, "1.2.1", "9.9"},
        // A code that is not among the names preselects nothing.
        {{mark2, mark1}, -1, 0, true, true, "1.5", "1.5"},
        {{mark1, mark2}, 0, 1, true, false, "1.1", "1.5"},
        // Cancel: nothing changes and nothing is asked.
        {{mark1, mark2}, 1, 2, false, false, "1.1", "1.5"},
    };
    for (const TCase &c : cases) {
        street.Selection().Clear();
        for (TAbstractItem *i : c.Selected)
            street.Selection().AddItem(i);
        UpdateContextModules();
        TFloatingAction::UpdateAll();
        TScriptedPrompts script;
        TUserPromptsGuard guard(script);
        // The script picks Chosen and closes with Ok or Cancel.
        script.Select(c.Chosen, c.Ok);
        // The question comes only after an Ok with more than one selected.
        if (c.Ok && c.Selected.size() > 1)
            script.Answer(c.Yes ? TPromptAnswer::Yes : TPromptAnswer::No);
        Live<TLineRazmetEditorModule>()->GostName->Click();
        EXPECT_TRUE(script.Done());
        EXPECT_TRUE(script.Log().contains(QStringLiteral("select: ГОСТ разметки")));
        EXPECT_EQ(script.LastSelectItems(),
                  QStringList({QStringLiteral("1.5"), QStringLiteral("1.1"), QStringLiteral("1.2.1")}));
        EXPECT_EQ(script.LastSelectIndex(), c.Preselected);
        EXPECT_EQ(mark1->Gost(), Cp(c.First));
        EXPECT_EQ(mark2->Gost(), Cp(c.Second));
    }
    // The code binds its record.
    EXPECT_EQ(mark1->ParamIndex(), 1);
    EXPECT_EQ(mark2->ParamIndex(), 0);

    // The info line's click is the chooser too.
    Select({mark1});
    prompts_.Select(2);
    // The info line opens the same chooser; index 2 gives 1.2.1, and the line then shows it.
    Line("GostInfo")->DoClick();
    EXPECT_EQ(mark1->Gost(), Cp("1.2.1"));
    EXPECT_EQ(Line("GostInfo")->GetInfo(), QStringLiteral("1.2.1"));

    // A street without records of its own offers the default table.
    TStreetStructure bare;
    TLineRazmetItem *m =
        dynamic_cast<TLineRazmetItem *>(sptest::MakeItem(bare, LineRazmetTypeCode, {{0, 0, 0}, {5, 0, 0}}));
    // The current street is switched to the bare one so the module works on it, then restored at
    // the end.
    current = &bare;
    bare.Selection().AddItem(m);
    const QStringList names = TLineRazmetEditorModule::GostNames();
    ASSERT_FALSE(bare.LnParams().empty());
    ASSERT_EQ(names.size(), qsizetype(bare.LnParams().size()));
    for (std::size_t i = 0; i < bare.LnParams().size(); ++i)
        EXPECT_EQ(names[qsizetype(i)], ToQString(bare.LnParams()[i].Name));
    current = &street;
}

// A road way below and a sidewalk above a shared edge with a curb on it, measured along an axis 3.5 m
// below the edge and starting 10 m before it.
TEST_F(LineEditorsTest, TheCurbTable) {
    // The road way and sidewalk share point records a and b with the curb on the edge, so the
    // three are joined through those points.
    TStreetPointRec *a = street.Pool().AddPointRec({0, 0, 0});
    TStreetPointRec *b = street.Pool().AddPointRec({10, 0, 0});
    TAbstractItem *road = sptest::MakeItemOn(street, RoadWayTypeCode, {a, b});
    // The road way closes below the edge at y = -7, and the sidewalk above it at y = 3.
    road->Points.InsertNewPoint(2, {10, -7, 0});
    road->Points.InsertNewPoint(3, {0, -7, 0});
    TAbstractItem *walk = sptest::MakeItemOn(street, TrotuarTypeCode, {b, a});
    walk->Points.InsertNewPoint(2, {0, 3, 0});
    walk->Points.InsertNewPoint(3, {10, 3, 0});
    auto *edge = dynamic_cast<TBortItem *>(sptest::MakeItemOn(street, BortTypeCode, {a, b}));
    // The axis starts at x -10, so the edge from x 0 to 10 gives stations 10 and 20. The edge lies
    // above the axis, on its left side.
    TAbstractItem *axis = Make(AxisTypeCode, {{-10, -3.5f, 0}, {200, -3.5f, 0}});
    edge->SetReferAxis(axis);
    edge->SetKind(Cp("Бортовой"));
    edge->SetGost(Cp("БР 100.30.15"));
    curb1->SetReferAxis(axis);
    // A grade missing from the width file.
    curb1->SetGost(Cp("нет такой"));
    curb1->SetComment(Cp("к"));
    curb1->SetComment2(Cp("к2"));
    curb2->SetGost(Cp("гп-1"));
    // Inactive, so it gives no row.
    curb3->Active = false;
    // Rows follow the selection order.
    const std::vector<TAbstractItem *> selected{edge, curb3, curb1, curb2, mark1};
    const TReportTable t = MakeItemReport(TBortEditorModule::ReportSpec(), selected);
    const std::vector<Cp1251String> header{Cp("Ось"),   Cp("Сторона"),         Cp("Начало"),
                                           Cp("Конец"), Cp("Длина"),           Cp("Тип"),
                                           Cp("Марка"), Cp("Площадь в плане"), Cp("Примечание")};
    EXPECT_EQ(t.Columns(), header);
    // The switched-off curb and the marking are left out.
    ASSERT_EQ(t.RowCount(), 3);
    EXPECT_EQ(t.RowObject(0), ItemRowObject(*edge));
    // Area is length times the grade's width from the file: 10 × 0.15 = 1.5 for the edge and 10 ×
    // 0.2 = 2.0 for curb2. The edge's note names the areas on either side of it.
    const std::vector<Cp1251String> rows[] = {
        {axis->GetItemName(), LeftOf(axis), Cp1251String(" 10.0"), Cp1251String(" 20.0"),
         Cp1251String(" 10.0"), Cp("Бортовой"), Cp("БР 100.30.15"), Cp1251String("  1.5"), Cp("ПЧ;трот.")},
        // An unknown grade leaves the area empty; the comment, ";" and the second comment.
        {axis->GetItemName(), LeftOf(axis), Cp1251String(" 10.0"), Cp1251String(" 20.0"),
         Cp1251String(" 10.0"), Cp1251String(), Cp("нет такой"), Cp1251String(), Cp("к;<<к2>>")},
        // Without an axis: no side, no stations, never 3.4e38.
        {Cp1251String("nil"), Cp1251String(), Cp1251String(), Cp1251String(), Cp1251String(" 10.0"),
         Cp1251String(), Cp("гп-1"), Cp1251String("  2.0"), Cp1251String()},
    };
    // Compared as UTF-8 texts so a failure prints readable rows.
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(Texts(t.RowFields(r)), Texts(rows[r])) << r;

    // The action shows the table over the selection.
    Select({edge, curb3});
    TFloatingAction::UpdateAll();
    Live<TBortEditorModule>()->SaveReport->Click();
    ASSERT_FALSE(TStreetTableForm::All().empty());
    TStreetTableForm *window = TStreetTableForm::All().back();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Таблица борта"));
    EXPECT_EQ(window->Table().RowCount(), 1);
    delete window;
    (void)road, (void)walk;
}

// A marking's side comes from its vertices against the axis, and its length runs along the whole
// line. Its comments are joined with the second in double angle brackets and no ";", unlike the
// curb table.
TEST_F(LineEditorsTest, TheMarkingTable) {
    // An axis at y = 65 starting at x -10; mark1 at y = 60 lies below it.
    TAbstractItem *axis = Make(AxisTypeCode, {{-10, 65, 0}, {200, 65, 0}});
    mark1->SetReferAxis(axis);
    mark2->SetReferAxis(axis);
    mark1->SetGost(Cp("1.1"));
    mark1->SetComment(Cp("осевая"));
    mark1->SetComment2(Cp("вторая"));
    // A third vertex at (20, 60) puts mark2's vertices on both sides of the axis, making its
    // length 10 + √200 ≈ 24.1.
    mark2->Points.InsertNewPoint(2, {20, 60, 0});
    // Inactive for now, so only mark1 gives a row; the curb never does.
    mark2->Active = false;
    const std::vector<TAbstractItem *> selected{mark2, curb1, mark1};
    const TReportTable t = MakeItemReport(TLineRazmetEditorModule::ReportSpec(), selected);
    EXPECT_EQ(t.Columns(), (std::vector<Cp1251String>{Cp("Ось"), Cp("Сторона"), Cp("Начало"), Cp("Конец"),
                                                      Cp("Длина"), Cp("Тип линии"), Cp("Примечание")}));
    ASSERT_EQ(t.RowCount(), 1);
    // Below the axis: the right side.
    auto &guide = dynamic_cast<TGuideAxisInfo &>(*axis);
    EXPECT_EQ(Texts(t.RowFields(0)),
              Texts({axis->GetItemName(), guide.GetRightSideName(), Cp1251String(" 10.0"),
                     Cp1251String(" 20.0"), Cp1251String(" 10.0"), Cp("1.1"), Cp("осевая<<вторая>>")}));
    mark2->Active = true;
    const TReportTable both = MakeItemReport(TLineRazmetEditorModule::ReportSpec(), selected);
    // mark2 comes first in the selection, so it is row 0.
    ASSERT_EQ(both.RowCount(), 2);
    // Vertices on both sides: the centre side; the length along the whole line.
    EXPECT_EQ(both.RowFields(0)[1], guide.GetCenterSideName());
    EXPECT_EQ(both.RowFields(0)[4], Cp1251String(" 24.1"));

    // The marking table action opens its own titled window over the selection.
    Select({mark1});
    TFloatingAction::UpdateAll();
    Live<TLineRazmetEditorModule>()->LnRazmetRep->Click();
    ASSERT_FALSE(TStreetTableForm::All().empty());
    TStreetTableForm *window = TStreetTableForm::All().back();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Таблица линий разметки"));
    delete window;
}

} // namespace

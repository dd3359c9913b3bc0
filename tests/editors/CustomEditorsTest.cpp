// The custom editors module without a window: which action a key runs for each selection, the lane arrows
// centred, the island's hatch start, the items referring to an axis, the design-line table, and the axis,
// design-line, arrow and island dialogs driven through their controls (Cancel and snapshots, the question
// for the other selected items, the texts refused).
#include "editors/CustomEditors.h"
#include "EditorsTestSupport.h"
#include "editors/CustomEditorForms.h"
#include "model/DesignLibs.h"
#include "objects/ArrowRazmetItem.h"
#include "objects/AxisItem.h"
#include "objects/DesignLine.h"
#include "objects/OstrovokItem.h"
#include "objects/StandInItems.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

using editortest::EditorTest;

// A plan sheet stand-in (the real class lives with printing).
void RegisterPlanSheets() {
    if (!ItemClasses[PlanDefineTypeCode])
        ItemClasses.Register(
            std::make_unique<TItemClassOf<TStandInItem<PlanDefineTypeCode, TStandInShape::Line>>>(
                PlanDefineTypeCode));
}

// Before the fixture's street is made: its lists take their classes then.
struct TPlanSheetsFirst {
    TPlanSheetsFirst() { RegisterPlanSheets(); }
};

// TPlanSheetsFirst is listed first among the bases because C++ constructs base classes in
// declaration order, so the plan sheet class is registered before EditorTest's constructor builds
// the street.
class CustomEditors : private TPlanSheetsFirst, public EditorTest {
protected:
    // The module is created only after the base set-up has run, and TearDown reverses this: the
    // module is destroyed before the base fixture's own tear-down.
    void SetUp() override {
        EditorTest::SetUp();
        module = std::make_unique<TCustomEditorsDataModule>();
    }
    void TearDown() override {
        module.reset();
        EditorTest::TearDown();
    }
    // Returns null when the item made for the code is not a T, because it uses dynamic_cast.
    template <class T> T *Add(int code, std::initializer_list<TXYZ> points) {
        return dynamic_cast<T *>(Make(code, points));
    }
    // The action the key E runs as the window finds it (enabled, shown or not).
    QString KeyAction(Qt::Key key = Qt::Key_E) {
        // UpdateAll runs first so each action's enabled and shown state matches the current
        // selection before the key is looked up; an empty string means no action answers the key.
        TFloatingAction::UpdateAll();
        TFloatingAction *a = TFloatingAction::FindByShortCut(QKeyCombination(key), false, true);
        return a ? a->objectName() : QString();
    }
    // Types into an edit as the user does.
    static void Type(QLineEdit *edit, const QString &text) {
        // QLineEdit::setText does not emit textEdited, which Qt sends only for user edits, so the
        // signal is emitted by hand to reach the handlers connected to it.
        edit->setText(text);
        Q_EMIT edit->textEdited(text);
    }
    // Owned by the fixture and replaced in every SetUp, so no state carries over between tests.
    std::unique_ptr<TCustomEditorsDataModule> module;
};

TEST_F(CustomEditors, TheKeyRunsTheActionOfTheSelection) {
    auto *arrow = Add<TArrowRazmetItem>(ArrowRazmetTypeCode, {{0, 0, 0}, {5, 0, 0}});
    auto *island = Add<TOstrovokItem>(OstrovokTypeCode, {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}});
    TAbstractItem *sheet = Make(PlanDefineTypeCode, {{0, 0, 0}, {1, 0, 0}});
    auto *axis = Add<TAxisItem>(AxisTypeCode, {{0, 0, 0}, {50, 0, 0}});
    auto *axis2 = Add<TAxisItem>(AxisTypeCode, {{0, 9, 0}, {50, 9, 0}});
    auto *line = Add<TDesignLineItem>(DesignLineTypeCode, {{0, 3, 0}, {9, 3, 0}});
    TAbstractItem *curb = Make(BortTypeCode, {{0, 1, 0}, {9, 1, 0}});
    // e and f hold the object names of the actions expected for the keys E and F; an empty string
    // means neither key runs anything.
    struct Case {
        const char *name;
        std::vector<TAbstractItem *> selection;
        const char *e, *f;
    };
    // Order matters in a mixed selection: an arrow followed by a curb keeps the arrow actions, but
    // a curb followed by an arrow gives none. An axis together with a design line also gives none.
    const Case cases[] = {
        {"nothing", {}, "", ""},
        {"a lane arrow", {arrow}, "ArrowRazmet", "ArrowRazmetArrange"},
        {"an arrow, then a curb", {arrow, curb}, "ArrowRazmet", "ArrowRazmetArrange"},
        {"a curb, then an arrow", {curb, arrow}, "", ""},
        {"an island", {island}, "Ostrovok", ""},
        {"a plan sheet", {sheet}, "PlanDefine", ""},
        // Of two shown actions the one made first.
        {"one axis", {axis}, "Axis", ""},
        {"two axes", {axis, axis2}, "Axis", ""},
        {"an axis and a line", {axis, line}, "", ""},
        {"a design line", {line}, "DesignLine", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rebuilds the selection from scratch and refreshes the context modules, so no
        // case depends on the one before it.
        street.Selection().Clear();
        for (TAbstractItem *i : c.selection)
            street.Selection().AddItem(i);
        UpdateContextModules();
        EXPECT_EQ(KeyAction(), QString::fromLatin1(c.e));
        EXPECT_EQ(KeyAction(Qt::Key_F), QString::fromLatin1(c.f));
        // Hidden is disabled: no action of the module answers a key while its button is not shown.
        for (TFloatingAction *a : TFloatingAction::All()) {
            if (a->parent() != module.get())
                continue;
            EXPECT_EQ(a->Enabled(), a->Visible()) << a->objectName().toStdString();
        }
    }
    // An arrow of one vertex shows the arrange action disabled.
    auto *single = Add<TArrowRazmetItem>(ArrowRazmetTypeCode, {{20, 0, 0}});
    Select({single});
    TFloatingAction::UpdateAll();
    EXPECT_TRUE(module->ArrowRazmetArrange->Visible());
    EXPECT_FALSE(module->ArrowRazmetArrange->Enabled());

    // The plan sheet action opens the installed editor at the mouse.
    std::vector<std::pair<TAbstractItem *, QPoint>> opened;
    // The installed editor records the item and the position it was opened at, so the test can
    // count the calls afterwards.
    SetPlanSheetEditor([&](TAbstractItem &item, const QPoint &pos) { opened.emplace_back(&item, pos); });
    Select({sheet});
    TFloatingAction::UpdateAll();
    module->PlanDefine->Click();
    // A click that reaches it under another selection does nothing.
    Select({axis});
    module->PlanDefine->Click();
    // The editor is reset because the lambda captures the local vector by reference, and that
    // vector goes out of scope when the test ends.
    SetPlanSheetEditor({});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, sheet);
    EXPECT_EQ(opened[0].second, QPoint(10, 20));
}

// Two marking lines at y = 0 and y = 4 bound the lane. The arrow at y = 1 should move to the
// midpoint (0 + 4) / 2 = 2, while the curb, selected with it at the same y, stays put.
TEST_F(CustomEditors, ArrangingCentresOnlyTheLaneArrowsBetweenTheirLines) {
    Make(LineRazmetTypeCode, {{-10, 0, 0}, {30, 0, 0}});
    Make(LineRazmetTypeCode, {{-10, 4, 0}, {30, 4, 0}});
    auto *arrow = Add<TArrowRazmetItem>(ArrowRazmetTypeCode, {{0, 1, 0}, {10, 1, 0}});
    TAbstractItem *curb = Make(BortTypeCode, {{0, 1, 0}, {10, 1, 0}});
    Select({arrow, curb});
    // Clearing the flag first means the Modified check further down proves that the arrange step
    // itself changed the street.
    street.ClearModified();
    TFloatingAction::UpdateAll();
    module->ArrowRazmetArrange->Click();
    EXPECT_NEAR(arrow->Points.GetPoint(0).y, 2, 1e-5);
    EXPECT_NEAR(arrow->Points.GetPoint(1).y, 2, 1e-5);
    EXPECT_EQ(curb->Points.GetPoint(0).y, 1);
    EXPECT_EQ(curb->Points.GetPoint(1).y, 1);
    EXPECT_TRUE(street.Modified());
}

TEST_F(CustomEditors, TheHatchStartIsTheCurrentVertexOrNothingIsChanged) {
    auto *island = Add<TOstrovokItem>(OstrovokTypeCode, {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 5, 0}});
    Select({island});
    street.ClearModified();
    // Both -1 (no current vertex) and 4 (one past the last of the four vertices 0 to 3) are
    // refused: each shows the message, and MainPoint stays 0.
    for (const int current : {-1, 4}) {
        island->Points.CurrentIndex = current;
        TCustomEditorsDataModule::PickHatchStart();
        EXPECT_EQ(island->MainPoint, 0);
    }
    EXPECT_EQ(prompts_.Messages(), QStringList(2, QStringLiteral("Нет выбранной точки.")));
    EXPECT_FALSE(street.Modified());
    // Index 2 is a valid vertex, so it becomes the hatch start and the street is marked modified.
    island->Points.CurrentIndex = 2;
    TCustomEditorsDataModule::PickHatchStart();
    EXPECT_EQ(island->MainPoint, 2);
    EXPECT_TRUE(street.Modified());
}

TEST_F(CustomEditors, SelectingTheReferringItemsTakesTheMainAxisForItemsWithoutTheirOwn) {
    auto *main = Add<TAxisItem>(AxisTypeCode, {{0, 0, 0}, {50, 0, 0}});
    auto *other = Add<TAxisItem>(AxisTypeCode, {{0, 20, 0}, {50, 20, 0}});
    street.SetMainAxis(main);
    // own refers to the other axis, none has no reference axis, and toMain names the main axis
    // explicitly.
    TAbstractItem *own = Make(BortTypeCode, {{0, 1, 0}, {9, 1, 0}});
    TAbstractItem *none = Make(RoadWayTypeCode, {{0, 2, 0}, {9, 2, 0}, {9, 5, 0}});
    TAbstractItem *toMain = Make(LineRazmetTypeCode, {{0, 3, 0}, {9, 3, 0}});
    own->SetReferAxis(other);
    toMain->SetReferAxis(main);
    struct Case {
        TAxisItem *axis;
        std::vector<TAbstractItem *> selected; // in type-code and list order
    };
    // Selecting the other axis gives only own. Selecting the main axis gives every item without a
    // reference axis of its own, including both axes themselves, plus toMain.
    for (const Case &c : {Case{other, {own}}, Case{main, {none, toMain, main, other}}}) {
        SCOPED_TRACE(ToQString(c.axis->Name()).toStdString());
        Select({c.axis});
        TCustomEditorsDataModule::SelectReferenced();
        std::vector<TAbstractItem *> got;
        // Slots yields the selection as SelectReferenced left it; that is compared with the
        // expected items sorted by type code, then by ID.
        for (TAbstractItem *i : street.Selection().Slots())
            got.push_back(i);
        // The other axis has no reference axis of its own either: the main axis is its reference.
        std::vector<TAbstractItem *> want = c.selected;
        std::sort(want.begin(), want.end(), [](TAbstractItem *a, TAbstractItem *b) {
            return a->GetTypeCode() < b->GetTypeCode() ||
                   (a->GetTypeCode() == b->GetTypeCode() && a->ID() < b->ID());
        });
        EXPECT_EQ(got, want);
    }
}

TEST_F(CustomEditors, TheDesignLineTableHasARowPerActiveSelectedLine) {
    auto *axis = Add<TAxisItem>(AxisTypeCode, {{0, 0, 0}, {100, 0, 0}});
    axis->SetName(Cp("Ось 1"));
    street.SetMainAxis(axis);
    // a runs from station 10 to 40 on the left (y = 2), b from 5 to 8 on the right (y = -3), and
    // off is inactive, so off is left out of the table.
    auto *a = Add<TDesignLineItem>(DesignLineTypeCode, {{10, 2, 0}, {40, 2, 0}});
    auto *b = Add<TDesignLineItem>(DesignLineTypeCode, {{5, -3, 0}, {8, -3, 0}});
    auto *off = Add<TDesignLineItem>(DesignLineTypeCode, {{0, 1, 0}, {1, 1, 0}});
    a->SetExtDef(Cp("Бордюр"));
    a->SetComment(Cp("у входа"));
    off->Active = false;
    const TReportTable t =
        MakeItemReport(TCustomEditorsDataModule::DesignLineReport(), std::vector<TAbstractItem *>{a, off, b});
    EXPECT_EQ(TCustomEditorsDataModule::DesignLineReport().Caption,
              QStringLiteral("Таблица оформительских линий"));
    EXPECT_EQ(t.Columns(), (std::vector<Cp1251String>{Cp("Ось"), Cp("Сторона"), Cp("Начало"), Cp("Конец"),
                                                      Cp("Длина"), Cp("Тип линии"), Cp("Примечание")}));
    ASSERT_EQ(t.RowCount(), 2);
    // Numbers are right-aligned to five characters with one decimal: a gives 10.0, 40.0 and a
    // length of 30.0, and b's length 8 - 5 = 3 shows as "  3.0". The note column holds the item's
    // caption.
    EXPECT_EQ(t.RowFields(0),
              (std::vector<Cp1251String>{Cp("Ось 1"), axis->GetLeftSideName(), Cp(" 10.0"), Cp(" 40.0"),
                                         Cp(" 30.0"), Cp("Бордюр"), a->GetCaption()}));
    EXPECT_EQ(t.RowFields(1)[1], axis->GetRightSideName());
    EXPECT_EQ(t.RowFields(1)[4], Cp("  3.0"));
}

TEST_F(CustomEditors, AxisCancelPutsTheFieldsAndTheMainAxisBack) {
    auto *a = Add<TAxisItem>(AxisTypeCode, {{0, 0, 0}, {50, 0, 0}});
    auto *main = Add<TAxisItem>(AxisTypeCode, {{0, 9, 0}, {50, 9, 0}});
    street.SetMainAxis(main);
    a->SetName(Cp("A"));
    Select({a});
    // Cancel after no change changes nothing.
    {
        street.ClearModified();
        TAxisEditorForm form;
        form.BindItem(*a);
        form.CancelSBClick();
        EXPECT_FALSE(street.Modified());
    }
    TAxisEditorForm form;
    form.BindItem(*a);
    // A freshly bound form shows the defaults: a picket step of 100.0, a width of 20.0 and the
    // main-axis box cleared.
    EXPECT_FALSE(form.findChild<QCheckBox *>(QStringLiteral("MainCB"))->isChecked());
    EXPECT_EQ(form.findChild<QComboBox *>(QStringLiteral("LStepBox"))->currentText(),
              QStringLiteral("100.0"));
    EXPECT_EQ(form.findChild<QComboBox *>(QStringLiteral("WBox"))->currentText(), QStringLiteral("20.0"));
    // Edits reach the axis at once, before any Ok; the checks that follow read the item directly.
    Type(form.findChild<QLineEdit *>(QStringLiteral("AxNameEdit")), QStringLiteral("Новое"));
    form.findChild<QComboBox *>(QStringLiteral("LStepBox"))->setEditText(QStringLiteral("50"));
    form.findChild<QCheckBox *>(QStringLiteral("MainCB"))->setChecked(true);
    form.findChild<QCheckBox *>(QStringLiteral("DrawMarksCB"))->setChecked(true);
    Type(form.findChild<QLineEdit *>(QStringLiteral("LeftEdit")), QStringLiteral("нечетная"));
    // This queues the colour that the colour prompt will return when ColorShapeClick asks for it.
    prompts_.Colour(QColor(10, 20, 30));
    form.ColorShapeClick();
    EXPECT_EQ(a->Name(), Cp("Новое"));
    EXPECT_EQ(a->PicketStep(), 50);
    EXPECT_EQ(street.GetMainAxis(), a);
    EXPECT_EQ(a->Color(), MakeD3DColor(10, 20, 30, 255));
    EXPECT_EQ(a->GetLeftSideName(), Cp("нечетная"));
    // The changed flag is cleared so that the later check shows Cancel itself marks the points for
    // redraw.
    a->Points.SetChanged(false);
    form.CancelSBClick();
    // Cancel leaves the result 2, the same value that reject gives in the design-line test.
    EXPECT_EQ(form.result(), 2);
    EXPECT_EQ(a->Name(), Cp("A"));
    EXPECT_EQ(a->PicketStep(), 100);
    EXPECT_FALSE(a->DrawMarks());
    EXPECT_EQ(a->Color(), 0u);
    EXPECT_EQ(a->GetLeftSideName(), DefaultLeftSideName());
    EXPECT_EQ(street.GetMainAxis(), main) << "the main axis comes back too";
    EXPECT_TRUE(a->Points.Changed()) << "the plan redraws the axis as it was";
    EXPECT_TRUE(prompts_.Done());
}

TEST_F(CustomEditors, AxisStepAndWidthTakeOnlyFiniteNumbersAboveZero) {
    auto *a = Add<TAxisItem>(AxisTypeCode, {{0, 0, 0}, {50, 0, 0}});
    Select({a});
    TAxisEditorForm form;
    form.BindItem(*a);
    QComboBox *step = form.findChild<QComboBox *>(QStringLiteral("LStepBox"));
    QComboBox *width = form.findChild<QComboBox *>(QStringLiteral("WBox"));
    struct Case {
        const char *text;
        float stored; // the value afterwards (the one before when the text is refused)
    };
    // Typed one key after the other: "0" and "0." pass on the way to "0.5".
    for (const Case c :
         {Case{"0", 100}, Case{"0.", 100}, Case{"0.5", 0.5f}, Case{"-3", 0.5f}, Case{"abc", 0.5f},
          Case{"1e39", 0.5f}, Case{"inf", 0.5f}, Case{"nan", 0.5f}, Case{"", 0.5f}, Case{"25", 25}}) {
        SCOPED_TRACE(c.text);
        step->setEditText(QString::fromUtf8(c.text));
        width->setEditText(QString::fromUtf8(c.text));
        EXPECT_EQ(a->PicketStep(), c.stored);
        EXPECT_EQ(a->MarkWidth(), c.stored == 100 ? 20 : c.stored);
    }
    // A name without a code-page-1251 form is refused, the edit shows the name again.
    QLineEdit *name = form.findChild<QLineEdit *>(QStringLiteral("AxNameEdit"));
    // The axis was never named, so refusing the name leaves it empty and the edit is cleared back
    // to that empty name, with one message shown.
    Type(name, QStringLiteral("Ось 東"));
    EXPECT_EQ(a->Name(), Cp1251String());
    EXPECT_EQ(name->text(), QString());
    EXPECT_EQ(prompts_.Messages().size(), 1);
}

TEST_F(CustomEditors, AxisOkOffersTheFieldsToTheOtherSelectedAxes) {
    auto *a = Add<TAxisItem>(AxisTypeCode, {{0, 0, 0}, {50, 0, 0}});
    auto *b = Add<TAxisItem>(AxisTypeCode, {{0, 9, 0}, {50, 9, 0}});
    b->SetName(Cp("B"));
    Select({a, b});
    struct Case {
        TPromptAnswer answer;
        int result; // 0: still open
        bool copied;
    };
    // Answering Cancel to the question keeps the dialog open (result 0) and copies nothing. No
    // closes it without copying. Yes closes it and copies the step, the name and the right side
    // name to b, marking b's points changed.
    for (const Case c : {Case{TPromptAnswer::Cancel, 0, false}, Case{TPromptAnswer::No, 1, false},
                         Case{TPromptAnswer::Yes, 1, true}}) {
        SCOPED_TRACE(int(c.answer));
        TAxisEditorForm form;
        form.BindItem(*a);
        // The result is reset so that each pass reads only what this Ok sets.
        form.setResult(0);
        Type(form.findChild<QLineEdit *>(QStringLiteral("AxNameEdit")), QStringLiteral("A"));
        form.findChild<QComboBox *>(QStringLiteral("LStepBox"))->setEditText(QStringLiteral("50"));
        Type(form.findChild<QLineEdit *>(QStringLiteral("RightEdit")), QStringLiteral("четная"));
        // b's changed flag is cleared so that only a copy can set it again.
        b->Points.SetChanged(false);
        prompts_.Answer(c.answer);
        form.OkSBClick();
        EXPECT_EQ(form.result(), c.result);
        EXPECT_EQ(b->PicketStep(), c.copied ? 50 : 100);
        // The name goes with the fields.
        EXPECT_EQ(b->Name(), c.copied ? Cp("A") : Cp("B"));
        EXPECT_EQ(b->GetRightSideName(), c.copied ? Cp("четная") : DefaultRightSideName());
        EXPECT_EQ(b->Points.Changed(), c.copied);
    }
    // The question is asked once in each of the three passes.
    EXPECT_EQ(prompts_.Log().count(QStringLiteral("ask: ") + AxisApplyQuestion()), 3);
}

TEST_F(CustomEditors, DesignLineStoresOnlyUsableNumbersAndTheLibraryStyleRules) {
    TDsnLineDef *def = street.LineDefs().Add();
    def->Name = Cp("Бордюр");
    auto *line = Add<TDesignLineItem>(DesignLineTypeCode, {{0, 0, 0}, {9, 0, 0}});
    auto *other = Add<TDesignLineItem>(DesignLineTypeCode, {{0, 5, 0}, {9, 5, 0}});
    line->SetColor(MakeD3DColor(200, 10, 10, 255));
    line->SetPeriod(2);
    line->SetWidth(0.5f);
    Select({line, other});
    street.ClearModified();

    TDesignLineEditorForm form;
    form.BindItem(*line);
    // The library-style page is hidden because the line has no library style yet.
    EXPECT_FALSE(form.ExtPageShown());
    auto *period = form.findChild<QLineEdit *>(QStringLiteral("PeriodEdit"));
    auto *width = form.findChild<QLineEdit *>(QStringLiteral("WEdit"));
    // Each refused period text leaves the period at 2. The width gets the valid "0.5", except
    // alongside "1e39", where it gets "1e39" too and must also stay at 0.5.
    for (const char *text : {"0", "-1", "1e39", "-"}) {
        SCOPED_TRACE(text);
        period->setText(QString::fromUtf8(text));
        width->setText(QString::fromUtf8(text) == QStringLiteral("1e39") ? QStringLiteral("1e39")
                                                                         : QStringLiteral("0.5"));
        EXPECT_EQ(line->Period(), 2);
        EXPECT_EQ(line->Width(), 0.5f);
    }
    period->setText(QStringLiteral("3.5"));
    EXPECT_EQ(line->Period(), 3.5f);
    // A library style turns a line without one black; Ok on the page "Стандартные" clears it again.
    auto *ext = form.findChild<QComboBox *>(QStringLiteral("ExtStyleBox"));
    // The street's line definitions hold only the one added above, so the style box lists exactly
    // one entry.
    ASSERT_EQ(ext->count(), 1);
    ext->setCurrentIndex(0);
    EXPECT_EQ(line->ExtDef(), Cp("Бордюр"));
    EXPECT_EQ(line->Color(), MakeD3DColor(0, 0, 0, 255));
    // No answers the question for the other selected line. The form is on the standard page, so Ok
    // drops the library style.
    prompts_.Answer(TPromptAnswer::No);
    form.OkSBClick();
    EXPECT_EQ(form.result(), 1);
    EXPECT_EQ(line->ExtDef(), Cp1251String());
    EXPECT_EQ(prompts_.Log().back(), QStringLiteral("ask: ") + DesignLineApplyQuestion());

    // With the style kept (its page shown) and Yes, the other line takes the fields.
    line->SetExtDef(Cp("Бордюр"));
    TDesignLineEditorForm again;
    again.BindItem(*line);
    EXPECT_TRUE(again.ExtPageShown());
    // With Yes the other selected line takes the library style and the period of 3.5 set earlier.
    prompts_.Answer(TPromptAnswer::Yes);
    again.OkSBClick();
    EXPECT_EQ(other->ExtDef(), Cp("Бордюр"));
    EXPECT_EQ(other->Period(), 3.5f);

    // Cancel (and Esc) put everything back.
    const float before = line->Width();
    TDesignLineEditorForm cancel;
    cancel.BindItem(*line);
    cancel.findChild<QLineEdit *>(QStringLiteral("WEdit"))->setText(QStringLiteral("1.25"));
    cancel.findChild<QComboBox *>(QStringLiteral("StyleBox"))->setCurrentIndex(2);
    EXPECT_EQ(line->Width(), 1.25f);
    EXPECT_EQ(line->Style(), 2);
    line->Points.SetChanged(false);
    // reject takes the same path as Cancel: result 2, width and style restored, points marked
    // changed.
    cancel.reject();
    EXPECT_EQ(cancel.result(), 2);
    EXPECT_EQ(line->Width(), before);
    EXPECT_EQ(line->Style(), 0);
    EXPECT_TRUE(line->Points.Changed());
    EXPECT_TRUE(prompts_.Done());
}

TEST_F(CustomEditors, TheArrowAndIslandDialogsStoreTheirChoice) {
    TArrowLibrary library;
    // The three definitions share one small triangle; only their names differ, and the names are
    // what the combo and ArrowName show.
    for (const char *name : {"Прямо", "Налево", "Направо"}) {
        TArrowDef def;
        def.LineLoop1 = def.LineLoop2 = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        def.Triangles1 = def.Triangles2 = def.LineLoop1;
        library.Defs.push_back(def);
        library.Names.push_back(Cp(name));
    }
    // The library is installed globally and cleared again after the arrow checks, so it does not
    // reach other tests.
    SetArrowDefs(library);
    auto *arrow = Add<TArrowRazmetItem>(ArrowRazmetTypeCode, {{0, 0, 0}, {5, 0, 0}});
    arrow->SetArrowIndex(1);
    TArrowRazmetEditorForm arrowForm;
    arrowForm.BindItem(*arrow);
    EXPECT_EQ(arrowForm.ArrowBox()->count(), 3);
    EXPECT_EQ(arrowForm.ArrowBox()->currentIndex(), 1);
    street.ClearModified();
    // Picking an entry stores both the index and the matching name, and marks the street modified.
    arrowForm.ArrowBox()->setCurrentIndex(2);
    EXPECT_EQ(arrow->ArrowIndex(), 2);
    EXPECT_EQ(arrow->ArrowName(), Cp("Направо"));
    EXPECT_TRUE(street.Modified());
    ClearArrowDefs();

    auto *island = Add<TOstrovokItem>(OstrovokTypeCode, {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}});
    // Variant 3 is expected to show as "1.16.4*" in the box; choosing index 0 stores variant 0.
    island->SetGostVariant(3);
    TOstrovokEditorForm islandForm;
    islandForm.BindItem(*island);
    auto *gost = islandForm.findChild<QComboBox *>(QStringLiteral("GostBox"));
    EXPECT_EQ(gost->currentText(), QStringLiteral("1.16.4*"));
    gost->setCurrentIndex(0);
    islandForm.findChild<QCheckBox *>(QStringLiteral("NoOutlineCB"))->setChecked(true);
    EXPECT_EQ(island->GostVariant(), 0);
    EXPECT_EQ(island->NoOutline, 1);
}

} // namespace

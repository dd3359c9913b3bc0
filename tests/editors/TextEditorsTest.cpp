// The text label, road text and painted sign editors: which module and action hold for a selection and a
// key, every info line over Ok and Cancel with the question answered Yes or No, the font, alignment and
// quarter-turn actions, the label table and the modified mark.
#include "EditorsTestSupport.h"

#include "editors/CustomEditors.h"
#include "editors/RazmerEditors.h"
#include "editors/TextEditors.h"
#include "objects/AxisItem.h"
#include "objects/RazmerItem.h"
#include "objects/RazmetGlyphs.h"
#include "objects/RazmetText.h"
#include "objects/RulerItem.h"
#include "objects/TextLabelItem.h"
#include "shell/FloatingActions.h"
#include "shell/InfoStringActions.h"

#include <gtest/gtest.h>

namespace {

using namespace editortest;

// Used both to unregister the modules in TearDown and to pick this test's modules out of the live
// list by class name.
const char *const Modules[] = {"TTextLabelEditorModule", "TRazmetTextModule", "TRazmetZnakEditorModule",
                               "TRazmerEditorModule", "TRulerEditorModule"};

// The first live context module castable to M, or nullptr.
template <class M> M *Live() {
    for (TContextDataModule *m : LiveContextModules())
        if (auto *t = qobject_cast<M *>(m))
            return t;
    return nullptr;
}

class TextEditors : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterContextModule<TTextLabelEditorModule>();
        RegisterContextModule<TRazmetTextModule>();
        RegisterContextModule<TRazmetZnakEditorModule>();
        RegisterContextModule<TRazmerEditorModule>();
        RegisterContextModule<TRulerEditorModule>();
    }
    void TearDown() override {
        // The custom editors module is released first, before the registrations and the base
        // fixture are torn down.
        custom.reset();
        for (const char *name : Modules)
            UnregisterContextModule(QString::fromLatin1(name));
        EditorTest::TearDown();
    }
    // A label with two vertices by default, enough for quarter turns and alignment.
    TTextLabelItem *Label(const char *text, std::initializer_list<TXYZ> points = {{0, 0, 0}, {1, 0, 0}}) {
        auto *l = dynamic_cast<TTextLabelItem *>(Make(TextLabelTypeCode, points));
        l->SetText(Cp(text));
        return l;
    }
    // The action the window runs for the key (enabled or not, the first made wins).
    QString KeyAction(Qt::Key key) {
        // The enabled states are refreshed first, so the lookup sees the actions as the current
        // selection leaves them.
        TFloatingAction::UpdateAll();
        TFloatingAction *a = TFloatingAction::FindByShortCut(QKeyCombination(key), false, true);
        // An empty name means no action answers the key.
        return a ? a->objectName() : QString();
    }
    TTextLabelEditorModule *Labels() { return Live<TTextLabelEditorModule>(); }
    std::unique_ptr<TCustomEditorsDataModule> custom;
};

TEST_F(TextEditors, ModulesAndKeysFollowTheSelection) {
    // The custom editors live from the start, as in the window; their E actions must not take a label's E.
    custom = std::make_unique<TCustomEditorsDataModule>();
    TTextLabelItem *a = Label("А"), *b = Label("Б");
    TAbstractItem *road = Make(RazmetTextTypeCode, {{0, 0, 0}, {1, 0, 0}});
    TAbstractItem *sign = Make(RazmetZnakTypeCode, {{0, 0, 0}, {1, 0, 0}});
    TAbstractItem *dim = Make(RazmerTypeCode, {{0, 0, 0}, {10, 0, 0}});
    auto *ruler = dynamic_cast<TRulerItem *>(Make(RulerTypeCode, {{0, 0, 0}, {3, 4, 0}}));
    TAbstractItem *curb = Make(BortTypeCode, {{0, 5, 0}, {9, 5, 0}});
    // The current vertex is the ruler's second point, so there is an edge, length 5, for key 1 to
    // edit.
    ruler->Points.CurrentIndex = 1;
    const struct {
        std::vector<TAbstractItem *> Selection;
        std::vector<const char *> Live;
        Qt::Key Key;
        const char *Runs;
    } cases[] = {
        {{a, b}, {"TTextLabelEditorModule"}, Qt::Key_E, "TextEdit"},
        {{a, road}, {}, Qt::Key_E, ""},
        {{road}, {"TRazmetTextModule"}, Qt::Key_E, ""},
        {{sign}, {"TRazmetZnakEditorModule"}, Qt::Key_E, ""},
        {{dim, a}, {"TRazmerEditorModule"}, Qt::Key_F, "RazmerAutoDimention"},
        {{ruler}, {"TRulerEditorModule"}, Qt::Key_1, "RulerEdgeLen"},
        {{ruler}, {"TRulerEditorModule"}, Qt::Key_E, "RulerColor"},
        {{ruler, curb}, {"TRulerEditorModule"}, Qt::Key_O, "RulerOrto"},
        {{ruler, a}, {"TRulerEditorModule"}, Qt::Key_O, ""},
    };
    // Each case resets the selection, refreshes the modules, compares the live modules of this
    // test by class name and checks which action the key runs.
    for (const auto &c : cases) {
        street.Selection().Clear();
        for (TAbstractItem *i : c.Selection)
            street.Selection().AddItem(i);
        UpdateContextModules();
        QStringList live, expected;
        for (TContextDataModule *m : LiveContextModules())
            for (const char *name : Modules)
                if (QString::fromLatin1(m->metaObject()->className()) == QLatin1String(name))
                    live << QLatin1String(name);
        for (const char *name : c.Live)
            expected << QLatin1String(name);
        // c.Runs is streamed so a failing case can be told apart.
        EXPECT_EQ(live, expected) << c.Runs;
        EXPECT_EQ(KeyAction(c.Key), QLatin1String(c.Runs)) << c.Runs << " " << int(c.Key);
    }
    // The current vertex on the first point: no distance to edit.
    ruler->Points.CurrentIndex = 0;
    Select({ruler});
    EXPECT_EQ(KeyAction(Qt::Key_1), QString());
}

// Every info line of a label over two selected labels: the value shown, Ok or Cancel, the question's
// text, Yes or No, and the modified mark.
TEST_F(TextEditors, LabelLinesOverOkCancelYesNo) {
    // The two labels differ in text and size but share a colour.
    TTextLabelItem *a = Label("Въезд"), *b = Label("Выезд");
    a->SetSize(12);
    b->SetSize(20);
    a->SetColor(MakeD3DColor(255, 0, 0, 255));
    b->SetColor(MakeD3DColor(255, 0, 0, 255));
    Select({a, b});
    ASSERT_NE(Labels(), nullptr);
    // The two question texts differ only in the spaces around "?", and the check is exact; text,
    // outline and font use the spaced form, colour and size the plain one.
    const QString spaced = QStringLiteral("ask: Установить для остальных выбранных ? ");
    const QString plain = QStringLiteral("ask: Установить для остальных выбранных ?");
    // Different texts show "***"; the shared colour is shown as its parts.
    EXPECT_EQ(Labels()->TextInfo->GetInfo(), QStringLiteral("***"));
    EXPECT_EQ(Labels()->ColorInfo->GetInfo(), QStringLiteral("R 255; G   0; B   0;"));
    EXPECT_EQ(Labels()->OutLineInfo->GetInfo(), QStringLiteral("Заливка"));
    EXPECT_EQ(TTextLabelEditorModule::LineSpecs()[0].TextColor, QColor(0, 0, 255));
    struct Case {
        const char *Name;
        TInfoStringAction *Line;
        std::function<void()> Script;
        QString Question; // empty: none asked
        std::function<bool()> Focused, Other;
        bool Modified;
    };
    // The cases run in order on the same labels, each checking the values the one before it left;
    // "text Ok No" expects b to keep "Парковка" from the first case.
    const Case cases[] = {
        {"text Ok Yes", Labels()->TextInfo,
         [&] { prompts_.EnterText(QStringLiteral("Парковка")).Answer(TPromptAnswer::Yes); }, spaced,
         [&] { return a->Text() == Cp("Парковка"); }, [&] { return b->Text() == Cp("Парковка"); }, true},
        {"text Ok No", Labels()->TextInfo,
         [&] { prompts_.EnterText(QStringLiteral("Вход")).Answer(TPromptAnswer::No); }, spaced,
         [&] { return a->Text() == Cp("Вход"); }, [&] { return b->Text() == Cp("Парковка"); }, true},
        {"text Cancel asks nothing", Labels()->TextInfo, [&] { prompts_.CancelText(); }, QString(),
         [&] { return a->Text() == Cp("Вход"); }, [&] { return b->Text() == Cp("Парковка"); }, false},
        {"outline Ok Yes", Labels()->OutLineInfo, [&] { prompts_.Select(1).Answer(TPromptAnswer::Yes); },
         spaced, [&] { return a->Outline(); }, [&] { return b->Outline(); }, true},
        {"colour Ok No", Labels()->ColorInfo,
         [&] { prompts_.Colour(QColor(0, 128, 0)).Answer(TPromptAnswer::No); }, plain,
         [&] { return a->Color() == MakeD3DColor(0, 128, 0, 255); },
         [&] { return b->Color() == MakeD3DColor(255, 0, 0, 255); }, true},
        {"size Ok Yes", Labels()->SizeInfo,
         [&] { prompts_.EnterText(QStringLiteral("16")).Answer(TPromptAnswer::Yes); }, plain,
         [&] { return a->Size() == 16; }, [&] { return b->Size() == 16; }, true},
        {"size 0 refused", Labels()->SizeInfo, [&] { prompts_.EnterText(QStringLiteral("0")); }, QString(),
         [&] { return a->Size() == 16; }, [&] { return b->Size() == 16; }, false},
        {"size Cancel", Labels()->SizeInfo, [&] { prompts_.CancelText(); }, QString(),
         [&] { return a->Size() == 16; }, [&] { return b->Size() == 16; }, false},
        {"font Ok Yes", Labels()->FontInfo,
         [&] { prompts_.Font(QStringLiteral("DejaVu Serif"), 3).Answer(TPromptAnswer::Yes); }, spaced,
         [&] { return a->FontName() == Cp("DejaVu Serif") && a->Style() == 3; },
         [&] { return b->FontName() == Cp("DejaVu Serif") && b->Style() == 3; }, true},
        {"font without a code-page form refused", Labels()->FontInfo,
         [&] { prompts_.Font(QStringLiteral("明朝"), 0); }, QString(),
         [&] { return a->FontName() == Cp("DejaVu Serif"); }, [&] { return b->Style() == 3; }, false},
    };
    // Each case clears the mark and remembers the log length, so only the questions asked during
    // this click are compared.
    for (const Case &c : cases) {
        street.ClearModified();
        const qsizetype logged = prompts_.Log().size();
        c.Script();
        c.Line->DoClick();
        const QStringList asked = prompts_.Log().mid(logged).filter(QStringLiteral("ask: "));
        EXPECT_EQ(asked, c.Question.isEmpty() ? QStringList() : QStringList{c.Question}) << c.Name;
        EXPECT_TRUE(c.Focused()) << c.Name;
        EXPECT_TRUE(c.Other()) << c.Name;
        EXPECT_EQ(street.Modified(), c.Modified) << c.Name;
        // Unexpected is printed to show which queued answers were not used.
        EXPECT_TRUE(prompts_.Done()) << c.Name << ": " << prompts_.Unexpected().join(" ").toStdString();
    }
    // The values left after all the cases.
    EXPECT_EQ(Labels()->SizeInfo->GetInfo(), QStringLiteral(" 16"));
    EXPECT_EQ(Labels()->OutLineInfo->GetInfo(), QStringLiteral("Контур"));
    EXPECT_EQ(Labels()->FontInfo->GetInfo(), QStringLiteral("DejaVu Serif"));
    // One label: no question at all.
    Select({b});
    // With one label only the text prompt is queued; a question would be unexpected.
    prompts_.EnterText(QStringLiteral("Один"));
    Labels()->TextInfo->DoClick();
    EXPECT_EQ(b->Text(), Cp("Один"));
    EXPECT_TRUE(prompts_.Done());
}

TEST_F(TextEditors, AnEditMarksTheStreetThoughTheLabelAwaitsItsRebuild) {
    TTextLabelItem *a = Label("Въезд");
    Select({a});
    // The label is flagged as waiting for its rebuild, yet the edit still has to mark the street.
    a->Points.SetChanged(true);
    street.ClearModified();
    prompts_.EnterText(QStringLiteral("Выезд"));
    // The TextEdit action edits the text through the prompt, like the info line.
    Labels()->TextEdit->Click();
    EXPECT_EQ(a->Text(), Cp("Выезд"));
    EXPECT_TRUE(street.Modified());
}

TEST_F(TextEditors, AlignmentAsksOnlyAfterOkWithSeveralLabels) {
    TTextLabelItem *a = Label("А"), *b = Label("Б");
    a->SetAlign(6);
    b->SetAlign(0);
    Select({a, b});
    TFloatingAction::UpdateAll();
    // The dialog is cancelled; it was offered the first label's alignment 6, and nothing is asked
    // or changed.
    prompts_.Align(2, false);
    Labels()->AlignEditor->Click();
    EXPECT_EQ(prompts_.LastAlignmentOffered(), 6);
    EXPECT_EQ(a->Align(), 6);
    EXPECT_TRUE(prompts_.Log().filter(QStringLiteral("ask: ")).isEmpty());
    prompts_.Align(2).Answer(TPromptAnswer::Yes);
    Labels()->AlignEditor->Click();
    // After Ok the question is asked in a third form, with no space before "?".
    EXPECT_TRUE(prompts_.Log().contains(QStringLiteral("ask: Установить для остальных выбранных?")));
    EXPECT_EQ(a->Align(), 2);
    EXPECT_EQ(b->Align(), 2);
    Select({a});
    // One selected label takes the new alignment with no question.
    prompts_.Align(4);
    Labels()->AlignEditor->Click();
    EXPECT_EQ(a->Align(), 4);
    EXPECT_TRUE(prompts_.Done());
}

TEST_F(TextEditors, QuarterTurnsStopAtALabelWithoutTwoVertices) {
    // The label runs from (1,1) to (3,1); a quarter turn turns the second point 90°
    // counter-clockwise about the first, (3,1) → (1,3), and again (1,3) → (−1,1).
    TTextLabelItem *a = Label("А", {{1, 1, 0}, {3, 1, 0}});
    Select({a});
    TFloatingAction::UpdateAll();
    Labels()->TextRot90->Click();
    EXPECT_TRUE(VectorsEqual(a->Points.GetPoint(1), TXYZ{1, 3, 0}));
    Labels()->TextRot90->Click();
    EXPECT_TRUE(VectorsEqual(a->Points.GetPoint(1), TXYZ{-1, 1, 0})) << "twice turned points backwards";
    EXPECT_TRUE(VectorsEqual(a->Points.GetPoint(0), TXYZ{1, 1, 0}));

    // b turns, c has three vertices and stops the walk, so d after it stays as it was.
    TTextLabelItem *b = Label("Б", {{0, 0, 0}, {1, 0, 0}}),
                   *c = Label("В", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}),
                   *d = Label("Г", {{0, 0, 0}, {1, 0, 0}});
    Select({b, c, d});
    TFloatingAction::UpdateAll();
    street.ClearModified();
    // refreshes counts view updates; it must grow once the first label has turned.
    const int before = refreshes;
    Labels()->TextRot90->Click();
    EXPECT_TRUE(VectorsEqual(b->Points.GetPoint(1), TXYZ{0, 1, 0}));
    EXPECT_TRUE(VectorsEqual(c->Points.GetPoint(1), TXYZ{1, 0, 0}));
    EXPECT_TRUE(VectorsEqual(d->Points.GetPoint(1), TXYZ{1, 0, 0})) << "the walk stops at the 3-point label";
    EXPECT_GT(refreshes, before) << "the first label turned: the view shows it";
    EXPECT_TRUE(street.Modified());
}

TEST_F(TextEditors, LabelTableWithAndWithoutAxis) {
    auto *axis = dynamic_cast<TAxisItem *>(Make(AxisTypeCode, {{0, 0, 0}, {100, 0, 0}}));
    axis->SetName(Cp("Ось 1"));
    // left lies 3 to one side of the axis and right 2 to the other, which gives them different
    // sides.
    TTextLabelItem *left = Label("Въезд", {{12.25f, 3, 0}, {13, 3, 0}});
    TTextLabelItem *right = Label("Выезд", {{40, -2, 0}, {41, -2, 0}});
    TTextLabelItem *off = Label("Нет", {{1, 1, 0}, {2, 1, 0}});
    off->Active = false;
    for (TAbstractItem *i : {left, right, off})
        i->SetReferAxis(axis);
    left->SetComment(Cp("у дома"));
    Select({left, right, off});
    const TReportTable t =
        MakeItemReport(TTextLabelEditorModule::ReportSpec(), std::vector<TAbstractItem *>{left, right, off});
    EXPECT_EQ(TTextLabelEditorModule::ReportSpec().Caption, QStringLiteral("Таблица надписей"));
    ASSERT_EQ(t.RowCount(), 2) << "the inactive label is left out";
    // Lines[2] is the header row, its fields joined by '#'.
    EXPECT_EQ(t.Lines[2].Text, Cp("Ось#Сторона#По оси#От оси#Текст#Примечание"));
    const Cp1251String side1 = t.RowFields(0)[1], side2 = t.RowFields(1)[1];
    EXPECT_NE(side1, side2);
    // 12.25 is printed with one decimal in a five-character field as " 12.2".
    EXPECT_EQ(t.RowFields(0)[2], Cp(" 12.2"));
    EXPECT_EQ(t.RowFields(0)[3], Cp("  3.0"));
    EXPECT_EQ(t.RowFields(0)[4], Cp("Въезд"));
    EXPECT_EQ(t.RowFields(0)[5], Cp("у дома"));
    // The offset keeps its sign, −2.0 for the label below the axis.
    EXPECT_EQ(t.RowFields(1)[3], Cp(" -2.0"));

    // Without an axis: no side, 0.0 for both figures.
    street.DeleteItems(std::vector<TAbstractItem *>{axis});
    const TReportTable bare =
        MakeItemReport(TTextLabelEditorModule::ReportSpec(), std::vector<TAbstractItem *>{left});
    EXPECT_EQ(bare.RowFields(0)[0], Cp("nil"));
    EXPECT_EQ(bare.RowFields(0)[1], Cp1251String());
    EXPECT_EQ(bare.RowFields(0)[2], Cp("  0.0"));
    EXPECT_EQ(bare.RowFields(0)[3], Cp("  0.0"));
}

TEST_F(TextEditors, RoadTextAndPaintedSignLines) {
    auto *t1 = dynamic_cast<TRazmetTextItem *>(Make(RazmetTextTypeCode, {{0, 0, 0}, {1, 0, 0}}));
    auto *t2 = dynamic_cast<TRazmetTextItem *>(Make(RazmetTextTypeCode, {{0, 5, 0}, {1, 5, 0}}));
    t1->SetText(Cp("СТОП"));
    Select({t1, t2});
    auto *road = Live<TRazmetTextModule>();
    ASSERT_NE(road, nullptr);
    // The road text line is drawn in black.
    EXPECT_EQ(TRazmetTextModule::LineSpec().TextColor, QColor(Qt::black));
    prompts_.EnterText(QStringLiteral("А-101")).Answer(TPromptAnswer::Yes);
    road->TextInfo->DoClick();
    // The edit prompt starts from the first selected text.
    EXPECT_TRUE(prompts_.Log().contains(QStringLiteral("edit: Текст разметки = СТОП")));
    EXPECT_EQ(t1->Text(), Cp("А-101"));
    EXPECT_EQ(t2->Text(), Cp("А-101"));

    auto *s1 = dynamic_cast<TRazmetZnakItem *>(Make(RazmetZnakTypeCode, {{0, 0, 0}, {1, 0, 0}}));
    auto *s2 = dynamic_cast<TRazmetZnakItem *>(Make(RazmetZnakTypeCode, {{0, 5, 0}, {1, 5, 0}}));
    Select({s1, s2});
    auto *sign = Live<TRazmetZnakEditorModule>();
    ASSERT_NE(sign, nullptr);
    // The sign names come from the data files, so the list must not be empty.
    const std::vector<Cp1251String> &names = RazmetZnakGlyphNames();
    ASSERT_FALSE(names.empty()) << "the painted-sign glyphs of the data files";
    // Select(0) picks the first offered name, and No keeps it to s1 alone.
    prompts_.Select(0).Answer(TPromptAnswer::No);
    sign->TextInfo->DoClick();
    const QStringList offered = prompts_.LastSelectItems();
    ASSERT_EQ(offered.size(), qsizetype(names.size()));
    // The offered names do not decrease under CompareText.
    for (qsizetype i = 1; i < offered.size(); ++i)
        EXPECT_LE(CompareText(FromQString(offered[i - 1]), FromQString(offered[i])), 0) << "sorted";
    EXPECT_EQ(s1->SignName(), FromQString(offered[0]));
    // s2 keeps its empty name because the answer was No.
    EXPECT_TRUE(s2->SignName().Empty());
    EXPECT_TRUE(prompts_.Log().contains(QStringLiteral("ask: Установить для остальных выбранных ? ")));
    EXPECT_TRUE(prompts_.Done());
}

} // namespace

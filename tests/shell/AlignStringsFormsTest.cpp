// The alignment chooser and the text-lines editor: what their callers get back for each answer, the
// buttons and keys of the chooser, the memo's lines and the editor's stored place.
#include "ShellTestSupport.h"
#include "engine/Cp1251Qt.h"
#include "shell/AlignEditorForm.h"
#include "shell/QtUserPrompts.h"
#include "shell/StringsEditorForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using AlignStringsForms = shelltest::ShellTest;

// Press then release, each delivered synchronously through sendEvent, so the widget has handled
// the key before Key returns.
void Key(QWidget *w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Runs the body on the next modal dialog shown, then lets the dialog's exec return.
void OnNextDialog(const std::function<void(QDialog &)> &body) {
    // A zero timer fires only once an event loop runs, here the exec of the dialog about to open;
    // body is copied in because the reference passed in dies with the calling expression, and the
    // bodies below end the dialog themselves.
    QTimer::singleShot(0, [body] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) {
                // The first visible QDialog among the top-level widgets is taken; none visible
                // counts as a test failure.
                body(*d);
                return;
            }
        ADD_FAILURE() << "no dialog shown";
    });
}

} // namespace

// The scripted prompts answer each Execute: the value comes back changed even on Cancel, as 2 with
// a false result, and with no button pressed the starting 4 stays.
TEST_F(AlignStringsForms, TheChosenAlignmentComesBackWhateverTheAnswer) {
    struct Case {
        const char *name;
        int pressed; // -1: none pressed
        bool ok;
        bool result;
        uint8_t value;
    };
    for (const Case c : {Case{"Ok", 7, true, true, 7}, Case{"Cancel", 2, false, false, 2},
                         Case{"Ok unchanged", -1, true, true, 4}}) {
        SCOPED_TRACE(c.name);
        prompts_.Align(c.pressed, c.ok);
        uint8_t value = 4;
        EXPECT_EQ(TAlignEditorForm::Execute(QStringLiteral("Привязка текста"), QPoint(3, 4), value),
                  c.result);
        EXPECT_EQ(value, c.value);
        // In each case the chooser is offered the caller's starting 4.
        EXPECT_EQ(prompts_.LastAlignmentOffered(), 4);
    }
    EXPECT_TRUE(prompts_.Done());
}

TEST_F(AlignStringsForms, TheChooserPressesOneButtonPerPosition) {
    TAlignEditorForm form(QString(), QPoint(10, 10), 5);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Привязка"));
    // Only the button at the starting value is pressed.
    for (int i = 0; i < TAlignEditorForm::PositionCount; ++i)
        EXPECT_EQ(form.Button(i)->isChecked(), i == 5) << i;
    EXPECT_EQ(form.Button(9), nullptr);
    // Rows top to bottom, columns left to right.
    form.layout()->activate();
    // After the layout is activated without showing, the geometry fits a three-by-three grid read
    // row by row: 0 left of 2, 1 above 7, 3 level with 5.
    EXPECT_LT(form.Button(0)->geometry().x(), form.Button(2)->geometry().x());
    EXPECT_LT(form.Button(1)->geometry().y(), form.Button(7)->geometry().y());
    EXPECT_EQ(form.Button(3)->geometry().y(), form.Button(5)->geometry().y());

    form.Button(6)->click();
    EXPECT_EQ(form.Alignment(), 6);
    // The pressed button stays down when clicked again; every other is up.
    form.Button(6)->click();
    // The buttons act as an exclusive group: a second click leaves 6 checked.
    for (int i = 0; i < TAlignEditorForm::PositionCount; ++i)
        EXPECT_EQ(form.Button(i)->isChecked(), i == 6) << i;

    // 200 lies outside the grid, so no button starts pressed and Alignment returns 200 untouched.
    TAlignEditorForm titled(QStringLiteral("Привязка подписи"), QPoint(), 200);
    EXPECT_EQ(titled.windowTitle(), QStringLiteral("Привязка подписи"));
    // A value beyond the grid presses nothing and comes back until a button is clicked.
    for (int i = 0; i < TAlignEditorForm::PositionCount; ++i)
        EXPECT_FALSE(titled.Button(i)->isChecked());
    EXPECT_EQ(titled.Alignment(), 200);
}

// Through the real dialog: after button 8 is clicked, Return accepts and Escape rejects, and the
// value becomes 8 either way.
TEST_F(AlignStringsForms, TheQtChooserClosesWithOkOnEnterAndKeepsTheValueOnEscape) {
    TQtUserPrompts qt;
    struct Case {
        const char *name;
        int key;
        bool result;
    };
    for (const Case c : {Case{"Enter", Qt::Key_Return, true}, Case{"Escape", Qt::Key_Escape, false}}) {
        SCOPED_TRACE(c.name);
        uint8_t value = 0;
        OnNextDialog([&](QDialog &d) {
            auto *form = qobject_cast<TAlignEditorForm *>(&d);
            ASSERT_NE(form, nullptr);
            form->Button(8)->click();
            Key(form, c.key);
        });
        EXPECT_EQ(qt.ChooseAlignment(QString(), QPoint(20, 20), value), c.result);
        EXPECT_EQ(value, 8);
    }
}

TEST_F(AlignStringsForms, TheLinesEditorGivesBackTheLinesOnlyOnOk) {
    std::vector<Cp1251String> lines{Cp("Первая"), Cp("вторая")};
    prompts_.Strings({QStringLiteral("одна"), QString(), QStringLiteral("три")});
    // Accepted lines are converted and stored, an empty QString as an empty line; the prompt was
    // offered the lines as they were.
    EXPECT_TRUE(TStringsEditorForm::Execute(lines));
    EXPECT_EQ(lines, (std::vector<Cp1251String>{Cp("одна"), Cp(""), Cp("три")}));
    EXPECT_EQ(prompts_.LastStringsOffered(),
              (QStringList{QStringLiteral("Первая"), QStringLiteral("вторая")}));

    // Scripted to decline: Execute is false and lines keeps its three entries.
    prompts_.Strings({QStringLiteral("другое")}, false);
    EXPECT_FALSE(TStringsEditorForm::Execute(lines));
    EXPECT_EQ(lines.size(), 3u);

    // A line that cannot be stored refuses the whole edit, with a message.
    prompts_.Strings({QStringLiteral("годится"), QStringLiteral("не 東")});
    // The valid first line is not kept either, and the one message names the character that cannot
    // be stored.
    EXPECT_FALSE(TStringsEditorForm::Execute(lines));
    EXPECT_EQ(lines, (std::vector<Cp1251String>{Cp("одна"), Cp(""), Cp("три")}));
    ASSERT_EQ(prompts_.Messages().size(), 1);
    EXPECT_TRUE(prompts_.Messages()[0].contains(QStringLiteral("東")));
    EXPECT_TRUE(prompts_.Done());
}

TEST_F(AlignStringsForms, TheMemoHoldsTheLinesAndTheWindowKeepsItsPlace) {
    {
        // This form is closed and destroyed inside the block before the second is built, so the
        // place it had when closed is where the new form starts.
        TStringsEditorForm form({QStringLiteral("а"), QString(), QStringLiteral("в")});
        EXPECT_EQ(form.objectName(), QStringLiteral("StringsEditorForm"));
        EXPECT_EQ(form.Lines(), (QStringList{QStringLiteral("а"), QString(), QStringLiteral("в")}));
        form.SetLines({});
        EXPECT_TRUE(form.Lines().isEmpty());
        form.move(130, 140);
        form.resize(420, 260);
        form.done(2);
    }
    TStringsEditorForm again({});
    EXPECT_EQ(again.pos(), QPoint(130, 140));
    EXPECT_EQ(again.size(), QSize(420, 260));

    // Through the Qt prompts: Ok gives the memo's lines, Cancel leaves the list.
    TQtUserPrompts qt;
    for (const bool ok : {true, false}) {
        QStringList lines{QStringLiteral("старое")};
        OnNextDialog([&](QDialog &d) {
            // The dialog's parts are found by object name; the memo's text splits at the newline
            // into two lines.
            d.findChild<QPlainTextEdit *>(QStringLiteral("Memo"))->setPlainText(QStringLiteral("новое\nещё"));
            d.findChild<QPushButton *>(ok ? QStringLiteral("OkB") : QStringLiteral("CancelB"))->click();
        });
        EXPECT_EQ(qt.EditStrings(lines), ok);
        EXPECT_EQ(lines, ok ? QStringList({QStringLiteral("новое"), QStringLiteral("ещё")})
                            : QStringList{QStringLiteral("старое")});
    }
}

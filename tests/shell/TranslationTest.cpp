// The interface translation: the lists' bytes, the keys of the kinds of objects, the ditto display of name
// paths, and the tool on live windows (rows gated by the designed list, Apply, an emptied translation, a
// translation the code page cannot hold, the close box, an object gone before Apply).
#include "ShellTestSupport.h"
#include "engine/Cp1251Qt.h"
#include "shell/GroupsEditorForm.h"
#include "shell/InfoActionStateForm.h"
#include "shell/InterfaceTexts.h"
#include "shell/MiscOptionsForm.h"
#include "shell/PointEditTestUtil.h"
#include "shell/PointsEditor.h"
#include "shell/TranslateForm.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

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
    // findChild searches every descendant by object name. A missing control fails the expectation,
    // with the name in the message, and still comes back as null.
    T *control = window.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

// Built from a C string, so the bytes end at the first zero. The raw code-page bytes such as \xc0
// in these literals hold no zero byte.
QByteArray Bytes(const char *s) {
    return QByteArray(s);
}

// Every good input must come back from Bytes() unchanged, including an empty input and "K=" with
// an empty value. Each bad input breaks one rule: every line ends in CR LF with no bare CR or LF,
// has a non-empty key before "=", has no key used twice, and is not blank.
TEST(TranslationList, WhatReadsIsWrittenBackByteForByteAndTheRestIsRefused) {
    const QByteArray good[] = {
        Bytes(""),
        Bytes("TMainForm:TMainForm~Caption=Zorvan2\r\n"),
        // Values may hold "=", blanks and any byte of the code page; keys are case-sensitive.
        Bytes("A\\B:QLabel~Caption=x=y  \r\na\\B:QLabel~Caption=\xc0\xe1\x98\r\n"),
        Bytes("K=\r\n"),
    };
    // Equality with the input shows that reading keeps the lines in file order and the values as
    // raw bytes, trailing blanks included.
    for (const QByteArray &bytes : good) {
        TTranslationList list;
        QString error;
        ASSERT_TRUE(list.Parse(bytes, error)) << bytes.toStdString() << error.toStdString();
        EXPECT_EQ(list.Bytes(), bytes);
    }
    const QByteArray bad[] = {
        Bytes("K=v"),           Bytes("K=v\n"),       Bytes("K=v\r"), Bytes("K=v\rW=w\r\n"),
        Bytes("no equals\r\n"), Bytes("=value\r\n"),  Bytes("\r\n"),  Bytes("K=1\r\nK=2\r\n"),
        Bytes("K=v\nW=w\r\n"),  Bytes("K=v\r\n\r\n"),
    };
    for (const QByteArray &bytes : bad) {
        TTranslationList list;
        QString error;
        // Each bad case starts from a list that already holds "Old=1", so the check below can show
        // that a refused Parse changes nothing.
        ASSERT_TRUE(list.Parse(Bytes("Old=1\r\n"), error));
        EXPECT_FALSE(list.Parse(bytes, error)) << bytes.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(list.Bytes(), Bytes("Old=1\r\n")) << "a refused reading leaves the list as it was";
    }
    // The message names the line at fault.
    TTranslationList list;
    QString error;
    EXPECT_FALSE(list.Parse(Bytes("K=v\r\nW=w"), error));
    EXPECT_EQ(error, QStringLiteral("строка 2 не закончена (нет CR LF)"));
    // The first two lines are well formed, so the fault reported is the third line's missing "=".
    EXPECT_FALSE(list.Parse(Bytes("K=v\r\nW=w\r\nno equals\r\n"), error));
    EXPECT_EQ(error, QStringLiteral("строка 3 не вида ключ=значение"));
}

// Setting A again keeps its first place, and an empty value drops B. The bytes that follow
// therefore hold A then C, with B gone.
TEST(TranslationList, SetValueKeepsOrderRemovesOnEmptyAndRefusesWhatCannotBeStored) {
    TTranslationList list;
    EXPECT_TRUE(list.SetValue("A:QLabel~Caption", "Один"));
    EXPECT_TRUE(list.SetValue("B:QLabel~Caption", "Two"));
    EXPECT_TRUE(list.SetValue("C:QLabel~Caption", "Three"));
    EXPECT_TRUE(list.SetValue("A:QLabel~Caption", "One"));
    EXPECT_TRUE(list.SetValue("B:QLabel~Caption", ""));
    EXPECT_EQ(list.Bytes(), Bytes("A:QLabel~Caption=One\r\nC:QLabel~Caption=Three\r\n"));
    EXPECT_EQ(list.Value("C:QLabel~Caption"), "Three");
    EXPECT_FALSE(list.Contains("B:QLabel~Caption"));
    // D is added after B's removal moved the lines. Finding its value checks that the lookup still
    // points at the right line.
    EXPECT_TRUE(list.SetValue("D:QLabel~Caption", "Четыре"));
    EXPECT_EQ(list.Value("D:QLabel~Caption"), "Четыре") << "the index follows a removal";
    // Each pair is refused: a character with no code-page byte, a key holding "=", an empty key, a
    // value holding CR LF, and a key holding LF.
    for (const auto &[key, value] : std::vector<std::pair<QString, QString>>{{"E~Caption", "✓"},
                                                                             {"E=F~Caption", "x"},
                                                                             {"", "x"},
                                                                             {"E~Caption", "a\r\nb"},
                                                                             {"E\n~Caption", "x"}})
        EXPECT_FALSE(list.SetValue(key, value)) << key.toStdString() << value.toStdString();
    // A, C and D remain, so the refused calls left no trace.
    EXPECT_EQ(list.Count(), 3);
}

// The cases show that when a path's leading backslash-separated parts equal the previous path's,
// those parts are shown as -"-. Thus StreetMI after FileMI under the same window shows
// -"-\StreetMI, and the same path again shows -"- alone.
TEST(TranslationDitto, RepeatedPathsShowTheDittoMarkAndThePartThatDiffers) {
    const struct {
        const char *Path, *Last, *Shown;
    } cases[] = {
        {"TMainForm\\FileMI", "", "TMainForm\\FileMI"},
        {"TMainForm\\StreetMI", "TMainForm\\FileMI", "-\"-\\StreetMI"},
        {"TMainForm\\StreetMI", "TMainForm\\StreetMI", "-\"-"},
        {"TMiscOptionsForm\\OkSB", "TMainForm\\StreetMI", "TMiscOptionsForm\\OkSB"},
        {"XMainForm\\OkSB", "TMainForm\\OkSB", "XMainForm\\OkSB"},
        // No difference within the shorter one: shown whole.
        {"TMainForm\\Panel\\OkSB", "TMainForm\\Panel", "TMainForm\\Panel\\OkSB"},
        {"TMainForm", "TMainForm\\FileMI", "TMainForm"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TTranslateForm::DittoPath(QString::fromUtf8(c.Path), QString::fromUtf8(c.Last)),
                  QString::fromUtf8(c.Shown))
            << c.Path << " after " << c.Last;
}

// The street comes from TStreetFixture. The settings folder and the message log prompts_ come from
// ShellTest. SetUp points the designed list at a file inside that settings folder.
class Translation : public shelltest::ShellTest, public pointedit::TStreetFixture {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        designed_ = QString::fromStdString(settingsDir_.Path().string()) + "/designed.txt";
        SetDesignedListFile(designed_);
    }
    void TearDown() override {
        // The designed-list setting is cleared before the base teardown, so the file name does not
        // outlive this test.
        SetDesignedListFile(QString());
        ShellTest::TearDown();
    }
    // Every key gets the value "as designed". Forgetting the lists afterwards makes the next tool
    // read this file rather than any list read before.
    void WriteDesigned(const std::vector<QString> &keys) {
        TTranslationList list;
        for (const QString &k : keys)
            list.SetValue(k, QStringLiteral("as designed"));
        QString error;
        ASSERT_TRUE(list.SaveToFile(designed_, error));
        ForgetTranslationLists();
    }
    // The data row of the key's object and property; -1 when the tool lists none.
    static int RowOf(TTranslateForm &tool, const QObject &o, const QString &property) {
        const QTableWidget &g = tool.Grid();
        QString path;
        for (int r = 0; r < g.rowCount(); ++r) {
            if (!g.item(r, 0)->text().isEmpty())
                path = g.item(r, 0)->text();
            if (g.item(r, 2)->text() == property && path.endsWith(NamePathOf(o).section(u'\\', -1)))
                return r;
        }
        return -1;
    }
    QString designed_;
};

// A key is the name path, then ":", the class name, "~" and the property. A window's path is its
// class name, and a child's path is window\objectName. The Row column is the name of the
// text-class row that handles the object.
TEST_F(Translation, KeysOfEachKindOfObject) {
    TMiscOptionsForm options;
    TGroupsEditorForm groups(street);
    TPointsEditorHost host;
    host.Street = [this] { return &street; };
    TPointsEditorModule editor(host);
    // The editor's actions are found by object name. The assertion below stops the test if either
    // is missing.
    auto *point = editor.findChild<TFloatingAction *>("AddPoint");
    auto *line = editor.findChild<TInfoStringAction *>("EdgeLenInfo");
    ASSERT_TRUE(point && line);
    const struct {
        const QObject *Object;
        const char *Key, *Row;
    } cases[] = {
        {&options, "TMiscOptionsForm:TMiscOptionsForm~Caption", "window"},
        {W<QLabel>(options, "AutoSaveLabel"), "TMiscOptionsForm\\AutoSaveLabel:QLabel~Caption", "label"},
        {W<QGroupBox>(options, "VideoOpenGB"), "TMiscOptionsForm\\VideoOpenGB:QGroupBox~Caption",
         "group box"},
        {W<QCheckBox>(options, "FVideoReadOnlyCB"), "TMiscOptionsForm\\FVideoReadOnlyCB:QCheckBox~Caption",
         "check box"},
        {W<QPushButton>(options, "OkSB"), "TMiscOptionsForm\\OkSB:QPushButton~Caption", "tool button"},
        {groups.findChild<QAction *>("AddGroupMI"), "TGroupsEditorForm\\AddGroupMI:QAction~Caption",
         "QAction"},
        {point, "TPointsEditorModule\\AddPoint:TFloatingAction~Caption", "TFloatingAction"},
        {line, "TPointsEditorModule\\EdgeLenInfo:TInfoStringAction~Caption", "TInfoStringAction"},
    };
    for (const auto &c : cases) {
        ASSERT_NE(c.Object, nullptr) << c.Key;
        EXPECT_EQ(TextKey(*c.Object, "Caption"), QString::fromUtf8(c.Key));
        const TTextClassRow *row = TextClassOf(*c.Object);
        ASSERT_NE(row, nullptr) << c.Key;
        EXPECT_STREQ(row->Name, c.Row);
    }
    // A button that shows an action offers nothing: the action is listed instead.
    QToolButton button;
    QAction action("Новая улица");
    button.setDefaultAction(&action);
    // A tool button with a default action gives an empty list of texts, so the same caption is not
    // offered twice.
    EXPECT_TRUE(TextClassOf(button)->Read(button).empty());
}

TEST_F(Translation, ApplySetsTheLiveTextsAndAnEmptiedTranslationBringsBackTheDesignedOne) {
    TMiscOptionsForm options;
    options.show();
    const QString okKey = TextKey(*W<QPushButton>(options, "OkSB"), "Caption"),
                  labelKey = TextKey(*W<QLabel>(options, "AutoSaveLabel"), "Caption");
    // The designed list holds only these two keys, so the tool offers two rows and the check box
    // gets none.
    WriteDesigned({okKey, labelKey});
    const QString translatedFile = TranslatedListFile();
    {
        TTranslateForm tool;
        EXPECT_EQ(tool.windowTitle(), "Translation OnTheGo: " + QString(qApp->metaObject()->className()));
        // Only what the designed list holds is offered: the check boxes are not.
        EXPECT_EQ(tool.RowCount(), 2);
        EXPECT_EQ(RowOf(tool, *W<QCheckBox>(options, "FVideoReadOnlyCB"), "Caption"), -1);
        const int ok = RowOf(tool, *W<QPushButton>(options, "OkSB"), "Caption");
        ASSERT_GE(ok, 0);
        // Column 3 shows the designed text. Columns 0 to 3 are read-only, and only column 4, the
        // translation, takes edits.
        EXPECT_EQ(tool.Grid().item(ok, 3)->text(), "as designed");
        for (int column = 0; column < 4; ++column)
            EXPECT_FALSE(tool.Grid().item(ok, column)->flags() & Qt::ItemIsEditable) << column;
        EXPECT_TRUE(tool.Grid().item(ok, 4)->flags() & Qt::ItemIsEditable);
        tool.Grid().item(ok, 4)->setText("Fine");
        // The close box is refused while neither button was pressed.
        EXPECT_FALSE(tool.close());
        EXPECT_EQ(prompts_.Messages().back(), QString::fromUtf8(TTranslateForm::ClosedByBox));
        EXPECT_TRUE(tool.ClickApply());
    }
    EXPECT_EQ(W<QPushButton>(options, "OkSB")->text(), "Fine");
    // The tool was destroyed at the end of the scope, after Apply had already set the live caption
    // and written the translated list.
    QFile file(translatedFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds a single CR LF line for OkSB. The label was left untranslated, so it has no
    // line. Key and value are ASCII here, so toLatin1 matches the code-page bytes.
    EXPECT_EQ(file.readAll(), (okKey + "=Fine\r\n").toLatin1());
    file.close();

    // Opened again: the translation shows; emptied and applied, the line goes and the designed text is back.
    ForgetTranslationLists();
    {
        TTranslateForm tool;
        const int ok = RowOf(tool, *W<QPushButton>(options, "OkSB"), "Caption");
        EXPECT_EQ(tool.Grid().item(ok, 4)->text(), "Fine");
        // Emptying the translation and applying removes its line. The live caption then returns to
        // its designed text, and the file ends up empty.
        tool.Grid().item(ok, 4)->setText("");
        EXPECT_TRUE(tool.ClickApply());
    }
    EXPECT_EQ(W<QPushButton>(options, "OkSB")->text(), "as designed");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray());
}

TEST_F(Translation, RefusedTranslationsAndObjectsGoneBeforeApply) {
    auto options = std::make_unique<TMiscOptionsForm>();
    options->show();
    QPushButton *ok = W<QPushButton>(*options, "OkSB");
    WriteDesigned({TextKey(*ok, "Caption"), TextKey(*options, "Caption")});
    TTranslateForm tool;
    ASSERT_EQ(tool.RowCount(), 2);
    const int okRow = RowOf(tool, *ok, "Caption");
    // "✓" has no code-page byte. Apply is refused with a message naming it, the caption keeps
    // "Ok", and no file is created.
    tool.Grid().item(okRow, 4)->setText("Готово ✓");
    EXPECT_FALSE(tool.ClickApply());
    EXPECT_TRUE(prompts_.Messages().back().contains("✓"));
    EXPECT_EQ(ok->text(), "Ok");
    EXPECT_FALSE(QFile::exists(TranslatedListFile())) << "nothing applied, nothing written";
    // The window goes while the tool is open: its rows are passed over.
    tool.Grid().item(okRow, 4)->setText("Done");
    // The options window is destroyed while the tool is still open. Apply then succeeds without
    // storing "Done", and the tool's own Apply button adds no key either, so the list stays empty.
    options.reset();
    EXPECT_TRUE(tool.ClickApply());
    EXPECT_FALSE(
        TranslatedTextList().Contains(TextKey(*tool.findChild<QPushButton *>("ApplySB"), "Caption")));
    EXPECT_EQ(TranslatedTextList().Count(), 0);
}

// The stored shown/hidden choice follows the designed caption "Тип". A choice saved before
// translating still reads false under "Type". One saved while the caption reads "Sorte" is found
// again once the text is set back to "Тип".
TEST_F(Translation, AnInfoLineKeepsItsStoredChoiceWhenTranslated) {
    QObject owner;
    auto *a = new TInfoStringAction(&owner);
    a->setObjectName("TypeInfo");
    a->Category = "Тест";
    a->setText("Тип");
    a->SaveShown(false);
    const TTextClassRow *row = TextClassOf(*a);
    ASSERT_NE(row, nullptr);
    row->Write(*a, "Caption", "Type");
    EXPECT_EQ(a->text(), "Type");
    EXPECT_FALSE(a->GetShown()) << "the choice is kept under the designed caption";
    row->Write(*a, "Caption", "Sorte");
    a->SaveShown(true);
    a->setText("Тип");
    EXPECT_TRUE(a->GetShown());
}

// A list read well opens without a word; one that cannot be opened, or holds no list, is told once with
// its file name and counts as empty.
TEST_F(Translation, AListThatCannotBeReadIsToldAndCountsAsEmpty) {
    // A well-formed designed list with one key gives one row and adds no message.
    TMiscOptionsForm options;
    WriteDesigned({TextKey(*W<QPushButton>(options, "OkSB"), "Caption")});
    qsizetype told = prompts_.Messages().size();
    EXPECT_EQ(TTranslateForm().RowCount(), 1);
    EXPECT_EQ(prompts_.Messages().size(), told);

    // A folder cannot be opened as a list, and "K=v" lacks its final CR LF. Each therefore gives
    // no rows and exactly one new message, starting with the file name and ": ".
    const QString folder = designed_ + ".d";
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile broken(designed_ + ".broken");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("K=v");
    broken.close();
    for (const QString &file : {folder, broken.fileName()}) {
        SCOPED_TRACE(file.toStdString());
        SetDesignedListFile(file);
        ForgetTranslationLists();
        EXPECT_EQ(TTranslateForm().RowCount(), 0);
        ASSERT_EQ(prompts_.Messages().size(), told + 1);
        EXPECT_TRUE(prompts_.Messages().back().startsWith(file + ": "));
        told = prompts_.Messages().size();
    }
}

// The hot key looks at key events only: any other event reaches its widget (read as a key event, it would
// be read past its end).
TEST(TranslationHotKey, OtherEventsPassThroughUntouched) {
    QObject owner;
    InstallTranslationHotKey(&owner);
    struct TCounting : QWidget {
        int Seen = 0;
        void customEvent(QEvent *) override { ++Seen; }
    } widget;
    // sendEvent delivers at once, so the count can be checked straight after the call.
    const auto event = std::make_unique<QEvent>(QEvent::User);
    QCoreApplication::sendEvent(&widget, event.get());
    EXPECT_EQ(widget.Seen, 1);
}

} // namespace

// The style library editors: Ok without a change publishes nothing and keeps the mark; a live change marks
// the street at once and Cancel puts library, items and mark back; delete then Cancel; three fill styles
// from files at once; a file of another kind; save and load byte for byte; bitmaps that do not read; the
// block anchor with and without Ctrl.
#include "EditorsTestSupport.h"

#include "editors/StyleLibraryForms.h"
#include "model/DesignLibs.h"
#include "objects/DesignFigure.h"
#include "shell/FloatSpinEdit.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolButton>

#include <QAbstractButton>
#include <gtest/gtest.h>

namespace {

using namespace editortest;

// A control of a window by its name.
template <class W> W *Child(QObject &window, const char *name) {
    // Finds a control by object name and type among all descendants; nullptr if none matches.
    return window.findChild<W *>(QString::fromLatin1(name));
}

// The serialized bytes of one fill style, used both to write style files and to compare styles
// byte for byte.
std::vector<uint8_t> Record(const TDsnFigDef &def) {
    TMemoryStream m;
    def.SaveToStream(m);
    return m.Bytes();
}

// The bytes of the whole library; snapshots taken before and after a dialog show whether Cancel
// restored every style exactly.
std::vector<uint8_t> Library(const TDsnFigDefList &lib) {
    TMemoryStream m;
    lib.SaveToStream(m);
    return m.Bytes();
}

// ASSERT_TRUE inside a void helper only ends the helper on failure; the calling test goes on.
void WriteFile(const QString &name, const std::vector<uint8_t> &bytes) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
}

// A file that cannot be opened reads as an empty vector, which never equals a non-empty record.
std::vector<uint8_t> ReadFile(const QString &name) {
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return {b.begin(), b.end()};
}

// QLineEdit::setText does not emit textEdited, which Qt raises only for user edits, so the signal
// is emitted by hand to drive the form's handlers as typing would.
void Type(QLineEdit *edit, const QString &text) {
    edit->setFocus();
    edit->setText(text);
    Q_EMIT edit->textEdited(text);
}

class StyleLibraries : public EditorTest {
protected:
    // Two styles with periods 2 and 3 are published, a figure uses the second one, and the
    // modified mark is cleared so each test starts unmarked.
    void SetUp() override {
        EditorTest::SetUp();
        for (const char *name : {"Плитка", "Брусчатка"}) {
            TDsnFigDef *def = street.FigDefs().Add();
            def->Name = Cp(name);
            def->PeriodX = 2;
            def->PeriodY = 3;
        }
        street.FigDefs().PublishBatches(street);
        figure = dynamic_cast<TDesignFigureItem *>(Box(DesignFigureTypeCode, 0, 0, 4, 4));
        figure->SetStyleName(Cp("Брусчатка"));
        street.ClearModified();
    }
    // A path inside the temporary directory, which QTemporaryDir removes when the fixture is
    // destroyed.
    QString File(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir dir;
    TDesignFigureItem *figure = nullptr;
};

TEST_F(StyleLibraries, OkWithoutAChangePublishesNothing) {
    // The change count is taken before the dialog opens, so any publishing while it is open would
    // raise it.
    const uint64_t changes = street.ChangeCount();
    TFigDefsEditorForm form(street.FigDefs(), street);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Стили заполнения"));
    ASSERT_EQ(Child<QListWidget>(form, "DefNameBox")->count(), 2);
    // The first style is selected when the dialog opens.
    EXPECT_EQ(form.Selected(), 0);
    form.done(QDialog::Accepted);
    // Ok with no edit leaves both the change counter and the modified mark as they were.
    EXPECT_EQ(street.ChangeCount(), changes);
    EXPECT_FALSE(street.Modified());
}

TEST_F(StyleLibraries, LiveChangeMarksAtOnceAndCancelPutsItBack) {
    const std::vector<uint8_t> before = Library(street.FigDefs());
    TFigDefsEditorForm form(street.FigDefs(), street);
    form.Select(1);
    // isVisibleTo is relative to the form, which is never shown; selecting a style reveals the
    // edit panel.
    EXPECT_TRUE(Child<QWidget>(form, "EditPanel")->isVisibleTo(&form));
    // The period is written to the library item while typing, not on Ok.
    Type(Child<TFloatSpinEdit>(form, "PeriodXEdit"), QStringLiteral("5"));
    EXPECT_EQ(street.FigDefs().Items(1)->PeriodX, 5.0f);
    EXPECT_TRUE(street.Modified()) << "the change is on the plan: the street is modified at once";
    Type(Child<QLineEdit>(form, "DefNameEdit"), QStringLiteral("Брусчатка серая"));
    // A rename shows at once in the matching row of the list.
    EXPECT_EQ(Child<QListWidget>(form, "DefNameBox")->item(1)->text(), QStringLiteral("Брусчатка серая"));
    form.done(QDialog::Rejected);
    // Cancel restores the whole library byte for byte, the renamed style and the changed period
    // included.
    EXPECT_EQ(Library(street.FigDefs()), before);
    EXPECT_FALSE(street.Modified()) << "Cancel gives back the mark of the opening";
    // The original name can be found again after Cancel, so the name index is rebuilt with the
    // restored items.
    ASSERT_NE(street.FigDefs().FindByName(Cp("Брусчатка")), nullptr);

    // The same with Ok: modified.
    TFigDefsEditorForm again(street.FigDefs(), street);
    // A second dialog over the same street, this time closed with Ok, keeps its edit.
    again.Select(0);
    Type(Child<TFloatSpinEdit>(again, "PeriodYEdit"), QStringLiteral("7"));
    again.done(QDialog::Accepted);
    EXPECT_TRUE(street.Modified());
    EXPECT_EQ(street.FigDefs().Items(0)->PeriodY, 7.0f);
}

TEST_F(StyleLibraries, DeleteThenCancelRestoresTheStyleAndItsItems) {
    const std::vector<uint8_t> before = Library(street.FigDefs());
    TFigDefsEditorForm form(street.FigDefs(), street);
    form.Select(1);
    // Deleting the selected style leaves nothing selected, so the delete button turns disabled.
    form.DeleteDef();
    EXPECT_EQ(street.FigDefs().Count(), 1);
    EXPECT_EQ(form.Selected(), -1);
    EXPECT_FALSE(Child<QAbstractButton>(form, "DelSB")->isEnabled());
    EXPECT_EQ(street.TypeBatches(DesignFigureTypeCode).size(), 2u) << "published at once: one style left";
    form.done(QDialog::Rejected);
    EXPECT_EQ(Library(street.FigDefs()), before);
    // Cancel brings back the batch count of two styles and the deleted item, and the figure's name
    // lookup finds the restored second item.
    EXPECT_EQ(street.TypeBatches(DesignFigureTypeCode).size(), 3u);
    EXPECT_EQ(figure->GetFigDefs()->FindByName(figure->StyleName()), street.FigDefs().Items(1));
}

TEST_F(StyleLibraries, ThreeFillStylesFromFilesAndOneOfAnotherKind) {
    QStringList files;
    // Three good records, named "Стиль 0" to "Стиль 2" with periods 1, 2 and 3.
    for (int i = 0; i < 3; ++i) {
        TDsnFigDef def;
        def.Name = Cp(("Стиль " + std::to_string(i)).c_str());
        def.PeriodX = float(i + 1);
        files << File(("s" + std::to_string(i) + ".ZFgDef").c_str());
        WriteFile(files.back(), Record(def));
    }
    TDsnLineDef line;
    TMemoryStream lineBytes;
    line.SaveToStream(lineBytes);
    // The line-style file goes in at index 1, between good files, so loading has to go on past a
    // bad file.
    files.insert(1, File("line.ZFgDef"));
    WriteFile(files[1], lineBytes.Bytes());
    // A record with bytes after it, and a list instead of one record.
    files << File("tail.ZFgDef");
    // A valid record followed by one extra byte; it is rejected, so a file must end right after
    // its single record.
    std::vector<uint8_t> tail = Record(*street.FigDefs().Items(0));
    tail.push_back(0);
    WriteFile(files.back(), tail);
    files << File("list.ZFgDef");
    WriteFile(files.back(), Library(street.FigDefs()));

    TFigDefsEditorForm form(street.FigDefs(), street);
    // Queues every file for the one multi-file open dialog that LoadDefs shows.
    prompts_.Files(files);
    form.LoadDefs();
    EXPECT_EQ(prompts_.LastFileRequest()->Filter, QStringLiteral("*.ZFgDef|*.ZFgDef"));
    EXPECT_EQ(prompts_.LastFileRequest()->Mode, TFileDialogMode::OpenMany);
    // 2 existing + 3 good files = 5 styles, appended in file order, so "Стиль 2" comes last.
    ASSERT_EQ(street.FigDefs().Count(), 5);
    EXPECT_EQ(street.FigDefs().Items(4)->Name, Cp("Стиль 2"));
    EXPECT_EQ(Child<QListWidget>(form, "DefNameBox")->count(), 5);
    // All three rejected files are named in one message, not one message each.
    ASSERT_EQ(prompts_.Messages().size(), 1);
    for (const char *bad : {"line.ZFgDef", "tail.ZFgDef", "list.ZFgDef"})
        EXPECT_TRUE(prompts_.Messages()[0].contains(QLatin1String(bad))) << bad;
    EXPECT_EQ(street.TypeBatches(DesignFigureTypeCode).size(), 6u) << "published at once";
    EXPECT_TRUE(street.Modified());
}

TEST_F(StyleLibraries, SaveAndLoadByteForByte) {
    TFigDefsEditorForm form(street.FigDefs(), street);
    form.Select(1);
    const QString file = File("out.ZFgDef");
    // SaveDef writes only the selected style, so the file must equal that single record.
    prompts_.Files({file});
    form.SaveDef();
    EXPECT_EQ(ReadFile(file), Record(*street.FigDefs().Items(1)));
    prompts_.Files({file});
    form.LoadDefs();
    ASSERT_EQ(street.FigDefs().Count(), 3);
    // Loading the saved file appends a third style whose bytes match the second, so the round trip
    // loses nothing.
    EXPECT_EQ(Record(*street.FigDefs().Items(2)), Record(*street.FigDefs().Items(1)));
    EXPECT_TRUE(prompts_.Done());
}

TEST_F(StyleLibraries, ABitmapThatDoesNotReadChangesNothing) {
    // "BM" followed by three bytes is too short to read as a bitmap.
    WriteFile(File("bad.bmp"), {'B', 'M', 1, 2, 3});
    TBitmap good(4, 2);
    good.SaveToFile(File("good.bmp").toStdString());
    TFigDefsEditorForm form(street.FigDefs(), street);
    form.Select(0);
    const std::vector<uint8_t> before = Record(*street.FigDefs().Items(0));
    prompts_.Bitmap(File("bad.bmp"));
    // LdTxSB loads the picture through the queued bitmap prompt.
    Child<QAbstractButton>(form, "LdTxSB")->click();
    EXPECT_EQ(Record(*street.FigDefs().Items(0)), before);
    EXPECT_FALSE(street.Modified());
    // A picture that fails to read shows one message and leaves the record and the mark untouched.
    EXPECT_EQ(prompts_.Messages().size(), 1);
    prompts_.Bitmap(File("good.bmp"));
    Child<QAbstractButton>(form, "LdTxSB")->click();
    EXPECT_EQ(street.FigDefs().Items(0)->Bitmap.Bitmap().Width(), 4);
    // The next dialog starts from the last path given, even though that picture failed.
    EXPECT_EQ(prompts_.LastBitmapOffered(), File("bad.bmp")) << "the dialog starts at the last picture";
    EXPECT_TRUE(street.Modified());
}

TEST_F(StyleLibraries, NewLineStyleDefaultsAndAPeriodOfZero) {
    TLineDefsEditorForm form(street.LineDefs(), street);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Стили линий"));
    // With an empty library nothing is selected, so the edit panel stays hidden.
    EXPECT_FALSE(Child<QWidget>(form, "EditPanel")->isVisibleTo(&form)) << "nothing to show";
    form.NewDef();
    ASSERT_EQ(street.LineDefs().Count(), 1);
    const TDsnLineDef &def = *street.LineDefs().Items(0);
    EXPECT_EQ(def.Name, Cp("Новый стиль"));
    EXPECT_EQ(def.Width, 0.2f);
    EXPECT_EQ(def.Period, 1.0f);
    EXPECT_EQ(form.Selected(), 0);
    EXPECT_TRUE(street.Modified());
    // A typed period of 0 is refused and the previous 1.0 stays.
    Type(Child<TFloatSpinEdit>(form, "PeriodEdit"), QStringLiteral("0"));
    EXPECT_EQ(def.Period, 1.0f) << "a period of 0 never advances";
    Type(Child<TFloatSpinEdit>(form, "PeriodEdit"), QStringLiteral("2.5"));
    EXPECT_EQ(def.Period, 2.5f);
    // Cancel removes the style added in this session and clears the mark again.
    form.done(QDialog::Rejected);
    EXPECT_EQ(street.LineDefs().Count(), 0);
    EXPECT_FALSE(street.Modified());
}

TEST_F(StyleLibraries, BlockAnchorOnlyWithCtrl) {
    TDsnBlockDef *block = street.BlockDefs().Add();
    block->SetName(Cp("Скамья"));
    // A 40 × 30 bitmap; the paint box takes the bitmap's size.
    block->Bitmap.Assign(TBitmap(40, 30));
    TBlockListEditorForm form(street.BlockDefs(), street);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Оформительские блоки"));
    TBlockPaintBox *box = Child<TBlockPaintBox>(form, "PaintBox");
    EXPECT_EQ(box->size(), QSize(40, 30));
    // Builds a left-button press at a local point with its matching global position; sendEvent
    // delivers it synchronously, so the result can be checked right away.
    const auto press = [box](Qt::KeyboardModifiers modifiers, QPoint at) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), box->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(box, &e);
    };
    // A click without Ctrl does not move the anchor or mark the street.
    press(Qt::NoModifier, {10, 12});
    EXPECT_EQ(block->AnchorX, 0);
    EXPECT_FALSE(street.Modified());
    // With Ctrl the anchor takes the pixel coordinates of the click, 10 and 12.
    press(Qt::ControlModifier, {10, 12});
    EXPECT_EQ(block->AnchorX, 10);
    EXPECT_EQ(block->AnchorY, 12);
    EXPECT_TRUE(street.Modified());
    // The red crosshair runs through the anchor.
    const QImage shot = box->grab().toImage();
    // (10, 25) lies on the vertical line x = 10 and (35, 12) on the horizontal line y = 12, away
    // from where they cross.
    EXPECT_EQ(shot.pixelColor(10, 25), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(35, 12), QColor(255, 0, 0));
    Type(Child<QLineEdit>(form, "BlockNameEdit"), QStringLiteral("Скамья длинная"));
    EXPECT_EQ(Child<QListWidget>(form, "BlockNameBox")->item(0)->text(), QStringLiteral("Скамья длинная"));
    // Cancel restores the anchor, the name and the mark.
    form.done(QDialog::Rejected);
    EXPECT_EQ(street.BlockDefs().Items(0)->AnchorX, 0);
    EXPECT_EQ(street.BlockDefs().Items(0)->Name, Cp("Скамья"));
    EXPECT_FALSE(street.Modified());
}

} // namespace

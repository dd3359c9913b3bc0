// The line-marking parameter dialog: add after a record and after the last, rename, delete, nothing
// selected, a period that is no number, names already there, Cancel after the zebra option, the texture
// preview (exact, another letter case, missing), templates (order kept, one without records refused).
#include "EditorsTestSupport.h"

#include "editors/LnRazmetParamsForm.h"
#include "engine/DataFiles.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace editortest;

// A control of a window by its name.
template <class W> W *Child(QObject &window, const char *name) {
    return window.findChild<W *>(QString::fromLatin1(name));
}

TLnParamRec Rec(const char *name, float period, const char *texture = "") {
    TLnParamRec r;
    r.Name = Cp(name);
    r.Period = period;
    r.TextureFile = Cp(texture);
    r.Disp1 = -0.05f;
    r.Disp2 = 0.05f;
    r.Plastic = true;
    return r;
}

// setText emits only textChanged and never textEdited, so the signal is raised by hand to imitate
// typing; the form's write-back tests below depend on the form reacting to textEdited.
void Type(QLineEdit *edit, const QString &text) {
    edit->setText(text);
    Q_EMIT edit->textEdited(text);
}

// Collects the record names in table order, so a whole table can be checked in one expectation.
QStringList Names(const TLnParamArray &params) {
    QStringList out;
    for (const TLnParamRec &r : params)
        out << ToQString(r.Name);
    return out;
}

class LnRazmetParams : public EditorTest {
protected:
    // Each test starts with a new form over the fixture's street, holding records 1.1, 1.5 and 1.6
    // with periods 3, 12 and 9, and with nothing selected.
    void SetUp() override {
        EditorTest::SetUp();
        form = std::make_unique<TLnRazmetParamsForm>(street);
        form->SetParams({Rec("1.1", 3), Rec("1.5", 12), Rec("1.6", 9)});
    }
    void TearDown() override {
        // The form is released before EditorTest::TearDown, so it never outlives the street it was
        // built on.
        form.reset();
        EditorTest::TearDown();
    }
    std::unique_ptr<TLnRazmetParamsForm> form;
};

TEST_F(LnRazmetParams, AddRenameDelete) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Параметры разметки"));
    // Nothing selected: the buttons do nothing and the controls are off.
    EXPECT_EQ(form->Selected(), -1);
    // With Selected() at -1, Add, Rename and Delete must return without prompting, which the empty
    // prompt log below confirms.
    EXPECT_FALSE(Child<QWidget>(*form, "ParamsGroup")->isEnabled());
    form->AddLine();
    form->RenameLine();
    form->DeleteLine();
    EXPECT_TRUE(prompts_.Log().isEmpty());

    form->Select(0);
    EXPECT_TRUE(Child<QWidget>(*form, "ParamsGroup")->isEnabled());
    // Selecting record 0 fills the fields with a fixed number of decimals: period 3 gives "3.0",
    // Disp1 -0.05 gives "-0.050", and SqCoeff shows four decimals.
    EXPECT_EQ(Child<QLineEdit>(*form, "PeriodEdit")->text(), QStringLiteral("3.0"));
    EXPECT_EQ(Child<QLineEdit>(*form, "Disp1Edit")->text(), QStringLiteral("-0.050"));
    EXPECT_EQ(Child<QLineEdit>(*form, "SqCoeffEdit")->text(), QStringLiteral("0.0000"));
    // Add inserts after the selected record, so "1.1а" lands at index 1 between 1.1 and 1.5,
    // becomes the selection, and copies record 0's fields.
    prompts_.Input(QStringLiteral("1.1а"));
    form->AddLine();
    EXPECT_TRUE(prompts_.Log().contains(QStringLiteral("input: Новый тип линии. / Наименование:")));
    EXPECT_EQ(Names(form->Params()), (QStringList{"1.1", "1.1а", "1.5", "1.6"}));
    EXPECT_EQ(form->Selected(), 1);
    EXPECT_EQ(form->Params()[1].Period, 3.0f) << "a copy of the selected record";
    EXPECT_TRUE(form->Params()[1].Plastic);
    // With the last record selected, the new one is appended at the end, at index 4.
    form->Select(3);
    prompts_.Input(QStringLiteral("1.7"));
    form->AddLine();
    EXPECT_EQ(Names(form->Params()), (QStringList{"1.1", "1.1а", "1.5", "1.6", "1.7"}));
    // A name already there is refused on Add and Rename.
    prompts_.Input(QStringLiteral("1.5"));
    form->AddLine();
    prompts_.Input(QStringLiteral("1.5"));
    form->RenameLine();
    EXPECT_EQ(form->Params().size(), 5u);
    // Each refused duplicate shows one message, so two in all, and the count stays at 5.
    EXPECT_EQ(prompts_.Messages().size(), 2);
    prompts_.Input(QStringLiteral("1.8"));
    // Rename acts on the selection, which is still index 4 after the append, and updates the list
    // row at that same index.
    form->RenameLine();
    EXPECT_EQ(Names(form->Params()).last(), QStringLiteral("1.8"));
    EXPECT_EQ(Child<QListWidget>(*form, "LineNamesBox")->item(4)->text(), QStringLiteral("1.8"));
    prompts_.Input(QString());
    form->RenameLine();
    EXPECT_EQ(Names(form->Params()).last(), QStringLiteral("1.8")) << "an empty name changes nothing";
    form->Select(0);
    // Delete asks first. No keeps all five records, Yes removes the selected 1.1 and leaves
    // nothing selected.
    prompts_.Answer(TPromptAnswer::No);
    form->DeleteLine();
    EXPECT_EQ(form->Params().size(), 5u);
    prompts_.Answer(TPromptAnswer::Yes);
    form->DeleteLine();
    EXPECT_TRUE(prompts_.Log().contains(QStringLiteral("ask: Удалить тип линии?")));
    EXPECT_EQ(Names(form->Params()), (QStringList{"1.1а", "1.5", "1.6", "1.8"}));
    EXPECT_EQ(form->Selected(), -1);
    EXPECT_TRUE(prompts_.Done());
}

TEST_F(LnRazmetParams, OnlyNumbersTheUserTypesWriteBack) {
    form->Select(1);
    // Only finite values above zero reach the record: "abc", "0" and "inf" all leave period 12,
    // while "6.5" is stored.
    Type(Child<QLineEdit>(*form, "PeriodEdit"), QStringLiteral("abc"));
    EXPECT_EQ(form->Params()[1].Period, 12.0f);
    Type(Child<QLineEdit>(*form, "PeriodEdit"), QStringLiteral("0"));
    EXPECT_EQ(form->Params()[1].Period, 12.0f) << "a period must be above 0";
    Type(Child<QLineEdit>(*form, "PeriodEdit"), QStringLiteral("inf"));
    EXPECT_EQ(form->Params()[1].Period, 12.0f);
    Type(Child<QLineEdit>(*form, "PeriodEdit"), QStringLiteral("6.5"));
    EXPECT_EQ(form->Params()[1].Period, 6.5f);
    Type(Child<QLineEdit>(*form, "Disp2Edit"), QStringLiteral("-0.125"));
    EXPECT_EQ(form->Params()[1].Disp2, -0.125f);
    // A click on the check box writes through at once, like a typed field.
    Child<QCheckBox>(*form, "YellowCheck")->click();
    EXPECT_TRUE(form->Params()[1].Yellow);
    // Showing another record writes nothing into it.
    form->Select(2);
    EXPECT_EQ(form->Params()[2].Period, 9.0f);
    EXPECT_FALSE(form->Params()[2].Yellow);
}

TEST_F(LnRazmetParams, CancelAfterTheZebraOptionKeepsTheStreet) {
    // The flag is cleared so the later Modified checks see only what the dialogs themselves do.
    street.ClearModified();
    EXPECT_TRUE(Child<QRadioButton>(*form, "ZebraBkgRB")->isChecked());
    Child<QRadioButton>(*form, "ZebraLinesRB")->setChecked(true);
    Child<QRadioButton>(*form, "BigArrowsRB")->setChecked(true);
    // Rejecting writes none of the option changes: ZebraYop and ArrowBig stay 0 and the street
    // stays unmodified.
    form->done(QDialog::Rejected);
    EXPECT_EQ(street.ZebraYop(), 0);
    EXPECT_EQ(street.ArrowBig(), 0);
    EXPECT_FALSE(street.Modified());
    // An accepted dialog with zebra lines and stop plastic sets both values to 1 and marks the
    // street modified.
    TLnRazmetParamsForm ok(street);
    Child<QRadioButton>(ok, "ZebraLinesRB")->setChecked(true);
    Child<QCheckBox>(ok, "StpPlastCheck")->setChecked(true);
    ok.done(QDialog::Accepted);
    EXPECT_EQ(street.ZebraYop(), 1);
    EXPECT_EQ(street.StpPlast(), 1);
    EXPECT_TRUE(street.Modified());
    // A new dialog reads the stored zebra option back when it is constructed.
    TLnRazmetParamsForm shown(street);
    EXPECT_TRUE(Child<QRadioButton>(shown, "ZebraLinesRB")->isChecked());
}

TEST_F(LnRazmetParams, TexturePreview) {
    // EmptyTex.bmp in the "Разметка" data directory is what PreviewFile returns for any name it
    // cannot resolve.
    const QString dir = QString::fromStdString((DataFilesDir() / "Разметка").string());
    const QString empty = QFileInfo(dir + QStringLiteral("/EmptyTex.bmp")).absoluteFilePath();
    ASSERT_TRUE(QFileInfo::exists(empty)) << "the data files hold the empty texture";
    // Some texture the default table names.
    TLnParamArray defaults;
    LoadDefaultLnParams(defaults);
    ASSERT_FALSE(defaults.empty());
    // The first default record's texture serves as a name known to resolve to a real file.
    const Cp1251String exact = defaults[0].TextureFile;
    const QString found = TLnRazmetParamsForm::PreviewFile(exact);
    EXPECT_TRUE(QFileInfo::exists(found));
    EXPECT_NE(QFileInfo(found).absoluteFilePath(), empty);
    // The upper-cased name must resolve to the same file, so the lookup ignores letter case.
    EXPECT_EQ(QFileInfo(TLnRazmetParamsForm::PreviewFile(FromQString(ToQString(exact).toUpper())))
                  .absoluteFilePath(),
              QFileInfo(found).absoluteFilePath())
        << "names are found whatever their letter case";
    EXPECT_EQ(QFileInfo(TLnRazmetParamsForm::PreviewFile(Cp("нет такой.bmp"))).absoluteFilePath(), empty);
    // A relative path that leads out of the directory also falls back to the empty texture.
    EXPECT_EQ(QFileInfo(TLnRazmetParamsForm::PreviewFile(Cp("../Текстуры/Hatch.bmp"))).absoluteFilePath(),
              empty);
    form->Select(0);
    // A missing name shows the empty preview, but the typed name is still stored in the record.
    Type(Child<QLineEdit>(*form, "TexFileEdit"), QStringLiteral("нет такой.bmp"));
    EXPECT_EQ(QFileInfo(form->PreviewShown()).absoluteFilePath(), empty);
    EXPECT_EQ(form->Params()[0].TextureFile, Cp("нет такой.bmp"));
    // A texture chosen outside "Разметка" is refused.
    QTemporaryDir elsewhere;
    // A 2×2 bitmap in a temporary directory is offered to ChooseTexture. Because it lies outside
    // "Разметка", it is refused with one message and the record keeps its previous name.
    TBitmap(2, 2).SaveToFile(elsewhere.filePath("x.bmp").toStdString());
    prompts_.Bitmap(elsewhere.filePath("x.bmp"));
    form->ChooseTexture();
    EXPECT_EQ(form->Params()[0].TextureFile, Cp("нет такой.bmp"));
    EXPECT_EQ(prompts_.Messages().size(), 1);
}

TEST_F(LnRazmetParams, TemplatesKeepTheOrderAndAnEmptyOneIsRefused) {
    QTemporaryDir dir;
    const QString file = dir.filePath("t.LnRazmet");
    // The three fixture records are saved first and the table is then replaced, so whatever
    // OpenTemplate yields can only come from the file.
    prompts_.Files({file});
    form->SaveTemplate();
    form->SetParams({Rec("9.9", 1)});
    prompts_.Files({file});
    form->OpenTemplate();
    EXPECT_EQ(Names(form->Params()), (QStringList{"1.1", "1.5", "1.6"}));
    EXPECT_EQ(prompts_.LastFileRequest()->Filter, QStringLiteral("*.LnRazmet|*.LnRazmet"));
    const QString empty = dir.filePath("empty.LnRazmet");
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A file with only a ';' line and no records is refused with one message, and the loaded
        // table stays as it was.
        f.write("; nothing\r\n");
    }
    prompts_.Files({empty});
    form->OpenTemplate();
    EXPECT_EQ(Names(form->Params()), (QStringList{"1.1", "1.5", "1.6"})) << "the table stays";
    EXPECT_EQ(prompts_.Messages().size(), 1);
}

} // namespace

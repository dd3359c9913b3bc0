/*
 * A modal dialog edits a working copy of the street's marking-type table together with the
 * street's marking options. The list box rows stand one for one with the records of params_. Each
 * control's edit or click signal writes into the selected record, and ShowSelected refills the
 * controls from it whenever the selection changes, so list and table must always be changed
 * together. The option checkboxes and radio buttons are filled from the street when the dialog is
 * built and written back only in done on acceptance. EditLnRazmetParams opens the dialog on the
 * street's table and, after Ok, gives the street the edited table only when some record differs,
 * then invalidates and redraws.
 */
#include "editors/LnRazmetParamsForm.h"

#include "editors/EditorKit.h"
#include "engine/Cp1251Qt.h"
#include "engine/DataFiles.h"
#include "engine/NumText.h"
#include "model/StreetStructure.h"
#include "model/StyleFiles.h"
#include "shell/FormPlacement.h"
#include "shell/UserPrompts.h"

#include "ui_LnRazmetParamsForm.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QRadioButton>

#include <cmath>

namespace {

// Used for both opening and saving templates, with LnRazmet as the default extension.
const QString TemplateFilter = QStringLiteral("*.LnRazmet|*.LnRazmet");
const QString NameCaption = QStringLiteral("Наименование:");

QString Number(float v, int decimals) {
    return QString::fromStdString(FormatFixed(v, decimals));
}

QString MarkingDir() {
    return QString::fromStdString((DataFilesDir() / "Разметка").string());
}

// Field-by-field equality over the eleven fields of a record, floats compared exactly; it tells
// whether the dialog changed the table.
bool SameRecord(const TLnParamRec &a, const TLnParamRec &b) {
    return a.Name == b.Name && a.TextureFile == b.TextureFile && a.Period == b.Period && a.Disp1 == b.Disp1 &&
           a.Disp2 == b.Disp2 && a.Description == b.Description && a.SqCoeff == b.SqCoeff &&
           a.FullPeriods == b.FullPeriods && a.Yellow == b.Yellow && a.Plastic == b.Plastic &&
           a.CountItems == b.CountItems;
}

} // namespace

TLnRazmetParamsForm::TLnRazmetParamsForm(TStreetStructure &street, QWidget *parent)
    : QDialog(parent), street_(street), ui_(std::make_unique<Ui::LnRazmetParamsForm>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("LnRazmetParamsForm"));
    RestoreWidgetPos(this, true);
    (street.ArrowBig() != 0 ? ui_->BigArrowsRB : ui_->SmallArrowsRB)->setChecked(true);
    ui_->ArrPlastCheck->setChecked(street.ArrPlast() != 0);
    ui_->OstPlastCheck->setChecked(street.OstPlast() != 0);
    ui_->ZebPlastCheck->setChecked(street.ZebPlast() != 0);
    ui_->StpPlastCheck->setChecked(street.StpPlast() != 0);
    (street.ZebraYop() == 1 ? ui_->ZebraLinesRB : ui_->ZebraBkgRB)->setChecked(true);

    connect(ui_->LineNamesBox, &QListWidget::currentRowChanged, this, [this] { ShowSelected(); });
    // Only the period must be above 0; the displacements and the area coefficient may be 0 or
    // negative.
    NumberEdited(ui_->PeriodEdit, &TLnParamRec::Period, true);
    NumberEdited(ui_->Disp1Edit, &TLnParamRec::Disp1, false);
    NumberEdited(ui_->Disp2Edit, &TLnParamRec::Disp2, false);
    NumberEdited(ui_->SqCoeffEdit, &TLnParamRec::SqCoeff, false);
    const auto text = [this](QLineEdit *edit, Cp1251String TLnParamRec::*field) {
        // Only what the user types writes back, never the filling of the controls.
        connect(edit, &QLineEdit::textEdited, this, [this, field](const QString &typed) {
            const int i = Selected();
            Cp1251String value;
            // A text not convertible to Cp1251, or longer than LnParamTextMax bytes, leaves the
            // record as it was, though the edit still shows what was typed.
            if (i >= 0 && TryFromQString(typed, value) && value.Bytes().size() <= LnParamTextMax)
                params_[std::size_t(i)].*field = value;
        });
    };
    text(ui_->TexFileEdit, &TLnParamRec::TextureFile);
    text(ui_->DescriptionEdit, &TLnParamRec::Description);
    // textChanged rather than textEdited, so the preview also follows when ShowSelected or
    // ChooseTexture set the text.
    connect(ui_->TexFileEdit, &QLineEdit::textChanged, this, [this] { UpdatePreview(); });
    const auto flag = [this](QCheckBox *box, bool TLnParamRec::*field) {
        // clicked fires on the user's click only, not on setChecked in ShowSelected, so refilling
        // the controls never writes back.
        connect(box, &QCheckBox::clicked, this, [this, field](bool checked) {
            if (Selected() >= 0)
                params_[std::size_t(Selected())].*field = checked;
        });
    };
    flag(ui_->FullPeriodsCheck, &TLnParamRec::FullPeriods);
    flag(ui_->YellowCheck, &TLnParamRec::Yellow);
    flag(ui_->PlasticCheck, &TLnParamRec::Plastic);
    flag(ui_->CountItemsCheck, &TLnParamRec::CountItems);
    connect(ui_->AddLineSB, &QAbstractButton::clicked, this, [this] { AddLine(); });
    connect(ui_->RenameLineSB, &QAbstractButton::clicked, this, [this] { RenameLine(); });
    connect(ui_->DeleteLineSB, &QAbstractButton::clicked, this, [this] { DeleteLine(); });
    connect(ui_->OpenTemplateSB, &QAbstractButton::clicked, this, [this] { OpenTemplate(); });
    connect(ui_->SaveTemplateSB, &QAbstractButton::clicked, this, [this] { SaveTemplate(); });
    connect(ui_->TexFileSB, &QAbstractButton::clicked, this, [this] { ChooseTexture(); });
    connect(ui_->OkBtn, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(ui_->CancelBtn, &QAbstractButton::clicked, this, &QDialog::reject);
    // The list is still empty here, so this disables the parameter group until SetParams fills it.
    ShowSelected();
}

TLnRazmetParamsForm::~TLnRazmetParamsForm() {
    SaveWidgetPos(this, true);
}

void TLnRazmetParamsForm::NumberEdited(QLineEdit *edit, float TLnParamRec::*field, bool positive) {
    connect(edit, &QLineEdit::textEdited, this, [this, field, positive](const QString &typed) {
        const int i = Selected();
        double v = 0;
        // A text that is no number, not finite or (for the period) not above 0 leaves the record alone.
        if (i < 0 || !TryStrToFloat(typed.trimmed().toStdString(), v) || !std::isfinite(v) ||
            std::fabs(v) > 3.4e38 || (positive && !(float(v) > 0)))
            return;
        // The 3.4e38 bound keeps the float conversion finite, and the period test is made on the
        // float, so 1e-50, which rounds to 0, is refused like 0; "-2" still sets Disp1.
        params_[std::size_t(i)].*field = float(v);
    });
}

void TLnRazmetParamsForm::SetParams(const TLnParamArray &params) {
    params_ = params;
    // FillList clears the selection, so after a new table no record is shown until one is picked.
    FillList();
}

void TLnRazmetParamsForm::FillList() {
    ui_->LineNamesBox->clear();
    for (const TLnParamRec &r : params_)
        ui_->LineNamesBox->addItem(ToQString(r.Name));
    // ShowSelected is called directly because after clear the row may already be -1, and then no
    // change signal comes.
    ui_->LineNamesBox->setCurrentRow(-1);
    ShowSelected();
}

int TLnRazmetParamsForm::Selected() const {
    const int i = ui_->LineNamesBox->currentRow();
    // Guards against a list row with no record behind it, giving -1 as for no selection.
    return i >= 0 && i < int(params_.size()) ? i : -1;
}

void TLnRazmetParamsForm::Select(int index) {
    ui_->LineNamesBox->setCurrentRow(index);
    // Called also when index equals the current row, which emits no change signal.
    ShowSelected();
}

void TLnRazmetParamsForm::ShowSelected() {
    const int i = Selected();
    QLineEdit *edits[] = {ui_->TexFileEdit, ui_->PeriodEdit,      ui_->Disp1Edit,
                          ui_->Disp2Edit,   ui_->DescriptionEdit, ui_->SqCoeffEdit};
    QCheckBox *boxes[] = {ui_->FullPeriodsCheck, ui_->YellowCheck, ui_->PlasticCheck, ui_->CountItemsCheck};
    // Clearing first leaves the controls blank while the group is disabled; clear and setText do
    // not emit textEdited, so nothing is written back.
    for (QLineEdit *e : edits)
        e->clear();
    for (QCheckBox *b : boxes)
        b->setChecked(false);
    ui_->ParamsGroup->setEnabled(i >= 0);
    if (i < 0)
        return;
    const TLnParamRec &r = params_[std::size_t(i)];
    ui_->TexFileEdit->setText(ToQString(r.TextureFile));
    // Shown decimals: period 1, displacements 3, area coefficient 4.
    ui_->PeriodEdit->setText(Number(r.Period, 1));
    ui_->Disp1Edit->setText(Number(r.Disp1, 3));
    ui_->Disp2Edit->setText(Number(r.Disp2, 3));
    ui_->DescriptionEdit->setText(ToQString(r.Description));
    ui_->SqCoeffEdit->setText(Number(r.SqCoeff, 4));
    ui_->FullPeriodsCheck->setChecked(r.FullPeriods);
    ui_->YellowCheck->setChecked(r.Yellow);
    ui_->PlasticCheck->setChecked(r.Plastic);
    ui_->CountItemsCheck->setChecked(r.CountItems);
}

QString TLnRazmetParamsForm::PreviewFile(const Cp1251String &textureFile) {
    TLnParamRec r;
    r.TextureFile = textureFile;
    // When FindLnTexture finds no file for the name, the preview falls back to EmptyTex.bmp in the
    // data files' Разметка folder.
    const std::optional<std::filesystem::path> found = FindLnTexture(r);
    return QString::fromStdString(found ? found->string()
                                        : (DataFilesDir() / "Разметка" / "EmptyTex.bmp").string());
}

void TLnRazmetParamsForm::UpdatePreview() {
    Cp1251String name;
    // A text that cannot be held in Cp1251 is looked up as an empty name.
    if (!TryFromQString(ui_->TexFileEdit->text(), name))
        name = Cp1251String();
    preview_ = PreviewFile(name);
    ui_->TexImage->setPixmap(QPixmap(preview_));
}

bool TLnRazmetParamsForm::AskName(const QString &caption, int self, Cp1251String &name) {
    QString typed;
    // Cancel, an empty answer or text not convertible to Cp1251 return false without a message.
    if (!UserPrompts().InputBox(caption, NameCaption, typed) || typed.isEmpty() ||
        !UserTextToCp1251(typed, name))
        return false;
    // Markings find their type by name: a second type of one name could never be found.
    const int32_t at = FindLnParam(params_, name);
    // A match at self is allowed, so renaming a type to its own name passes; AddLine passes -1, so
    // any match refuses.
    if (at >= 0 && at != self) {
        UserPrompts().ShowMessage(TPromptKind::Warning,
                                  QStringLiteral("Тип линии с таким наименованием уже есть."));
        return false;
    }
    if (name.Bytes().size() > LnParamTextMax) {
        UserPrompts().ShowMessage(TPromptKind::Warning, QStringLiteral("Слишком длинное наименование."));
        return false;
    }
    return true;
}

void TLnRazmetParamsForm::AddLine() {
    const int i = Selected();
    Cp1251String name;
    // A new type needs a selected one: it starts as a copy of it under the new name.
    if (i < 0 || !AskName(QStringLiteral("Новый тип линии."), -1, name))
        return;
    TLnParamRec copy = params_[std::size_t(i)];
    copy.Name = name;
    // Record and list row are inserted at the same place to keep the indexes aligned; with row 2
    // selected, the copy lands at 3 and becomes selected.
    params_.insert(params_.begin() + i + 1, copy);
    ui_->LineNamesBox->insertItem(i + 1, ToQString(name));
    Select(i + 1);
}

void TLnRazmetParamsForm::RenameLine() {
    const int i = Selected();
    Cp1251String name;
    if (i < 0 || !AskName(QStringLiteral("Переименовать тип линии."), i, name))
        return;
    params_[std::size_t(i)].Name = name;
    ui_->LineNamesBox->item(i)->setText(ToQString(name));
}

void TLnRazmetParamsForm::DeleteLine() {
    const int i = Selected();
    if (i < 0 || UserPrompts().Ask(TPromptKind::Confirmation, QStringLiteral("Удалить тип линии?"),
                                   TPromptButtons::YesNo) != TPromptAnswer::Yes)
        return;
    params_.erase(params_.begin() + i);
    // takeItem hands the row over, so it is deleted here; Select(-1) then clears and disables the
    // controls.
    delete ui_->LineNamesBox->takeItem(i);
    Select(-1);
}

void TLnRazmetParamsForm::OpenTemplate() {
    TFileDialogRequest request;
    request.Mode = TFileDialogMode::Open;
    request.Filter = TemplateFilter;
    request.DefaultExt = QStringLiteral("LnRazmet");
    QStringList files;
    if (!UserPrompts().ChooseFiles(request, files) || files.isEmpty())
        return;
    QFile in(files.front());
    std::optional<TLnParamArray> loaded;
    // An unreadable file leaves loaded empty and gets the same warning as a file without types.
    if (in.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = in.readAll();
        loaded = LnTemplateFromIni(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    }
    if (!loaded) {
        UserPrompts().ShowMessage(TPromptKind::Warning, QStringLiteral("В заготовке нет типов линий: ") +
                                                            QFileInfo(files.front()).fileName());
        return;
    }
    // The loaded table replaces the whole working copy, and FillList drops the selection.
    params_ = std::move(*loaded);
    FillList();
}

void TLnRazmetParamsForm::SaveTemplate() {
    TFileDialogRequest request;
    request.Mode = TFileDialogMode::Save;
    request.Filter = TemplateFilter;
    request.DefaultExt = QStringLiteral("LnRazmet");
    QStringList files;
    if (!UserPrompts().ChooseFiles(request, files) || files.isEmpty())
        return;
    try {
        // encodeName turns the chosen name into the local 8-bit file name the std::string path
        // takes; any std::exception from writing becomes an error message and leaves the table as
        // it was.
        SaveLnParams(QFile::encodeName(files.front()).toStdString(), params_);
    } catch (const std::exception &) {
        UserPrompts().ShowMessage(TPromptKind::Error,
                                  QStringLiteral("Не удалось записать файл ") + files.front());
    }
}

void TLnRazmetParamsForm::ChooseTexture() {
    const int i = Selected();
    if (i < 0)
        return;
    // The chooser starts at the current text, taken relative to the Разметка folder.
    QString file = QDir(MarkingDir()).filePath(ui_->TexFileEdit->text());
    if (!UserPrompts().ChooseBitmap(file))
        return;
    const QFileInfo chosen(file);
    Cp1251String name;
    // Markings look their textures up below "Разметка" only.
    if (QDir(chosen.absolutePath()).canonicalPath() != QDir(MarkingDir()).canonicalPath() ||
        !chosen.exists() || !TryFromQString(chosen.fileName(), name)) {
        UserPrompts().ShowMessage(TPromptKind::Warning,
                                  QStringLiteral("Текстура должна лежать в папке Разметка: ") + file);
        return;
    }
    // Canonical paths compare the folders after resolving links and "..". Only the file name is
    // stored. The setText below updates the preview through textChanged without writing through
    // textEdited.
    params_[std::size_t(i)].TextureFile = name;
    ui_->TexFileEdit->setText(chosen.fileName());
}

bool TLnRazmetParamsForm::OptionsDiffer() const {
    // Each option is compared as a flag, and ZebraYop against 1 or 0 taken from the radio buttons.
    return (street_.ArrowBig() != 0) != ui_->BigArrowsRB->isChecked() ||
           (street_.ArrPlast() != 0) != ui_->ArrPlastCheck->isChecked() ||
           (street_.ZebPlast() != 0) != ui_->ZebPlastCheck->isChecked() ||
           (street_.OstPlast() != 0) != ui_->OstPlastCheck->isChecked() ||
           (street_.StpPlast() != 0) != ui_->StpPlastCheck->isChecked() ||
           street_.ZebraYop() != (ui_->ZebraLinesRB->isChecked() ? 1 : 0);
}

void TLnRazmetParamsForm::ApplyOptions() const {
    if (!OptionsDiffer())
        return;
    // When any option differs, all six setters run, not just the changed ones; with none
    // differing, the street's setters are not called at all.
    street_.SetArrowBig(ui_->BigArrowsRB->isChecked());
    street_.SetArrPlast(ui_->ArrPlastCheck->isChecked());
    street_.SetZebPlast(ui_->ZebPlastCheck->isChecked());
    street_.SetOstPlast(ui_->OstPlastCheck->isChecked());
    street_.SetStpPlast(ui_->StpPlastCheck->isChecked());
    street_.SetZebraYop(ui_->ZebraLinesRB->isChecked() ? 1 : 0);
}

void TLnRazmetParamsForm::done(int result) {
    // Options reach the street only on acceptance; the table stays in params_ for the caller to
    // take.
    if (result == QDialog::Accepted)
        ApplyOptions();
    QDialog::done(result);
}

void EditLnRazmetParams(TStreetStructure &street, QWidget *parent) {
    // Taking the table fills the default one into a street without one: no change of the user's.
    const TLnParamArray start = street.GetLnRazmetParams();
    TLnRazmetParamsForm form(street, parent);
    form.SetParams(start);
    if (form.exec() != QDialog::Accepted)
        return;
    const TLnParamArray &edited = form.Params();
    // Equal when the sizes match and each record compares equal in order, so a table changed only
    // in order counts as different.
    const bool same =
        edited.size() == start.size() && std::equal(edited.begin(), edited.end(), start.begin(), SameRecord);
    // SetLnRazmetParams runs only on a change.
    if (!same)
        street.SetLnRazmetParams(edited);
    // Invalidation and redraw run after every Ok, also when only the options, or nothing, changed.
    street.InvalidateAllItems();
    EditorRefresh();
}

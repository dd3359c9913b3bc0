/*
 * Edits a map origin held in ECEF coordinates on two tab pages, one geodetic (latitude, longitude,
 * height) and one ECEF. Origin is the single value behind both: ShowEcef and ShowWgs84 fill a page
 * from it and clear that page's edited flags, and ReadPage reads the shown page back, parsing only
 * fields the user typed into and committing to Origin only if EcefOriginProblem reports nothing.
 * Leaving a page, OK and Save each read the shown page first; a failed read shows a message and
 * keeps the dialog there. EditECEF runs the dialog modally on a copy of the caller's origin.
 */
#include "video/ECEFEditorForm.h"

#include "ui_ECEFEditorForm.h"

#include "engine/GPSCalc3.h"
#include "engine/NumText.h"
#include "shell/ImageData.h"
#include "shell/MainForm.h"
#include "shell/UserPrompts.h"
#include "video/EcefFile.h"

#include <QSignalBlocker>

#include <cmath>
#include <numbers>

namespace {

const char *const BadNumberOk = "Неверный формат числа";
const char *const BadNumberPage = "Наверное, цифры неправильные...";

// Leaves out untouched on failure and rejects infinities and NaN, so the caller's prior value
// survives a bad field.
bool ParseEdit(const QLineEdit &edit, double &out) {
    double v = 0;
    if (!TryStrToFloat(edit.text().toStdString(), v) || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

constexpr double Degree = std::numbers::pi / 180;

} // namespace

TECEFEditorForm::TECEFEditorForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::ECEFEditorForm>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("ECEFEditorForm"));
    // Both file dialogs share the filter and extension and are told apart by Name under the form's
    // object name.
    for (auto [dialog, name] : {std::pair<TStoredFileDialog *, const char *>{&OpenDlg, "OpenDlg"},
                                std::pair<TStoredFileDialog *, const char *>{&SaveDlg, "SaveDlg"}}) {
        dialog->OwnerName = objectName();
        dialog->Name = QString::fromLatin1(name);
        dialog->Filter = QStringLiteral("*.ECEF|*.ECEF");
        dialog->DefaultExt = QStringLiteral("ECEF");
    }
    ui_->LoadSB->setIcon(ImageData().ActionIcon(QStringLiteral("OpenStreet")));
    ui_->SaveSB->setIcon(ImageData().ActionIcon(QStringLiteral("SaveStreet")));
    ui_->OkSB->setIcon(ImageData().ActionIcon(QStringLiteral("Ok")));
    ui_->CancelSB->setIcon(ImageData().ActionIcon(QStringLiteral("Cancel")));
    // textEdited fires only for the user's typing, not for setText, so filling a page never marks
    // its fields.
    for (int page : {WGS84PageIndex, ECEFPageIndex}) {
        const auto edits = Edits(page);
        for (std::size_t i = 0; i < edits.size(); ++i)
            connect(edits[i], &QLineEdit::textEdited, this, [this, page, i] { edited_[page][i] = true; });
    }
    connect(ui_->OkSB, &QPushButton::clicked, this, &TECEFEditorForm::OkSBClick);
    connect(ui_->CancelSB, &QPushButton::clicked, this, &TECEFEditorForm::CancelSBClick);
    connect(ui_->SaveSB, &QPushButton::clicked, this, &TECEFEditorForm::SaveSBClick);
    connect(ui_->LoadSB, &QPushButton::clicked, this, &TECEFEditorForm::LoadSBClick);
    // The tab widget has no veto: a refused change puts the page left back, unseen by this handler.
    connect(ui_->PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == shownPage_)
            return;
        if (!PageControl1Changing()) {
            // The blocker keeps the restoring setCurrentIndex from re-entering this handler and
            // reading the page again.
            const QSignalBlocker block(ui_->PageControl1);
            ui_->PageControl1->setCurrentIndex(shownPage_);
            return;
        }
        // shownPage_ changes first because PageControl1Change refills the page it names, from the
        // just-committed Origin.
        shownPage_ = index;
        PageControl1Change();
    });
    ui_->PageControl1->setCurrentIndex(WGS84PageIndex);
}

TECEFEditorForm::~TECEFEditorForm() = default;

std::array<QLineEdit *, 3> TECEFEditorForm::Edits(int page) const {
    if (page == ECEFPageIndex)
        return {ui_->XEdit, ui_->YEdit, ui_->ZEdit};
    return {ui_->LatDegreeEdit, ui_->LonDegreeEdit, ui_->AltEdit};
}

void TECEFEditorForm::MarkUntouched(int page) {
    edited_[page] = {false, false, false};
}

void TECEFEditorForm::ShowEcef() {
    ui_->XEdit->setText(QString::fromStdString(FloatToStr(Origin.X)));
    ui_->YEdit->setText(QString::fromStdString(FloatToStr(Origin.Y)));
    ui_->ZEdit->setText(QString::fromStdString(FloatToStr(Origin.Z)));
    MarkUntouched(ECEFPageIndex);
}

void TECEFEditorForm::ShowWgs84() {
    double lat = 0, lon = 0, h = 0;
    EcefToGeodetic(lat, lon, h, Origin.X, Origin.Y, Origin.Z);
    ui_->LatDegreeEdit->setText(QString::fromStdString(FormatFixed(lat / Degree, 8, 3)));
    ui_->LonDegreeEdit->setText(QString::fromStdString(FormatFixed(lon / Degree, 8, 3)));
    ui_->AltEdit->setText(QString::fromStdString(FormatFixed(h, 3, 3)));
    MarkUntouched(WGS84PageIndex);
}

bool TECEFEditorForm::ReadEcef() {
    badNumber_ = false;
    problem_.clear();
    const auto edits = Edits(ECEFPageIndex);
    // Starts from Origin so that fields not typed into keep its exact values.
    TEcefXYZ read{Origin.X, Origin.Y, Origin.Z};
    double *const values[] = {&read.X, &read.Y, &read.Z};
    // The first unparsable edited field stops the read; badNumber_ then selects the number message
    // over problem_.
    for (std::size_t i = 0; i < edits.size(); ++i)
        if (edited_[ECEFPageIndex][i] && !ParseEdit(*edits[i], *values[i])) {
            badNumber_ = true;
            return false;
        }
    problem_ = EcefOriginProblem(read);
    if (!problem_.isEmpty())
        return false;
    Origin.X = read.X;
    Origin.Y = read.Y;
    Origin.Z = read.Z;
    // Clearing the flags means a repeated read without new typing reproduces Origin exactly.
    MarkUntouched(ECEFPageIndex);
    return true;
}

bool TECEFEditorForm::ReadWgs84() {
    badNumber_ = false;
    problem_.clear();
    const std::array<bool, 3> &edited = edited_[WGS84PageIndex];
    // With nothing typed, Origin is kept as it is, with no geodetic round trip that could shift it
    // slightly.
    if (!edited[0] && !edited[1] && !edited[2])
        return true;
    // The fields left alone keep the origin's exact values, not the rounded ones shown.
    double lat = 0, lon = 0, h = 0;
    EcefToGeodetic(lat, lon, h, Origin.X, Origin.Y, Origin.Z);
    lat /= Degree;
    lon /= Degree;
    const auto edits = Edits(WGS84PageIndex);
    double *const values[] = {&lat, &lon, &h};
    for (std::size_t i = 0; i < edits.size(); ++i)
        if (edited[i] && !ParseEdit(*edits[i], *values[i])) {
            badNumber_ = true;
            return false;
        }
    // Only latitude is range-checked here; any longitude passes on to the conversion.
    if (std::fabs(lat) > 90) {
        problem_ = QStringLiteral("Широта должна лежать между -90° и 90°.");
        return false;
    }
    TEcefXYZ read;
    GeodeticToEcef(read.X, read.Y, read.Z, lat * Degree, lon * Degree, h);
    problem_ = EcefOriginProblem(read);
    if (!problem_.isEmpty())
        return false;
    Origin.X = read.X;
    Origin.Y = read.Y;
    Origin.Z = read.Z;
    MarkUntouched(WGS84PageIndex);
    return true;
}

bool TECEFEditorForm::ReadPage(int page) {
    return page == ECEFPageIndex ? ReadEcef() : ReadWgs84();
}

bool TECEFEditorForm::TakeShownPage(const QString &badNumber) {
    if (ReadPage(shownPage_))
        return true;
    // An unparsable number is shown as an error with the caller's text; a rejected origin is shown
    // as a warning with problem_.
    UserPrompts().ShowMessage(badNumber_ ? TPromptKind::Error : TPromptKind::Warning,
                              badNumber_ ? badNumber : problem_);
    return false;
}

void TECEFEditorForm::OkSBClick() {
    // Only the shown page needs reading: a page left earlier was committed when it was left.
    if (TakeShownPage(QString::fromUtf8(BadNumberOk)))
        done(QDialog::Accepted);
}

void TECEFEditorForm::CancelSBClick() {
    done(QDialog::Rejected);
}

bool TECEFEditorForm::PageControl1Changing() {
    return TakeShownPage(QString::fromUtf8(BadNumberPage));
}

void TECEFEditorForm::PageControl1Change() {
    if (shownPage_ == ECEFPageIndex)
        ShowEcef();
    else
        ShowWgs84();
}

void TECEFEditorForm::SaveSBClick() {
    // Commits the shown page first so that the file gets what is on screen; a failed read or a
    // cancelled dialog writes nothing.
    if (!TakeShownPage(QString::fromUtf8(BadNumberPage)) || !SaveDlg.Execute())
        return;
    QString why;
    if (!WriteEcefFile(SaveDlg.FileName, {Origin.X, Origin.Y, Origin.Z}, why))
        UserPrompts().ShowMessage(TPromptKind::Error, why);
}

void TECEFEditorForm::LoadSBClick() {
    if (!OpenDlg.Execute())
        return;
    TEcefXYZ read;
    QString why;
    if (!ReadEcefFile(OpenDlg.FileName, read, why)) {
        UserPrompts().ShowMessage(TPromptKind::Error, why);
        return;
    }
    Origin.X = read.X;
    Origin.Y = read.Y;
    Origin.Z = read.Z;
    // Both pages are refilled from the loaded origin, dropping any unsaved typing on either.
    ShowEcef();
    ShowWgs84();
}

bool EditECEF(const QString &caption, TEcefMapRec &origin) {
    TECEFEditorForm form(MainForm());
    form.setWindowTitle(caption);
    form.Origin = origin;
    form.ShowEcef();
    form.ShowWgs84();
    // The caller's origin changes only on Accepted; cancelling or closing the window leaves it as
    // it was.
    if (form.exec() != QDialog::Accepted)
        return false;
    origin = form.Origin;
    return true;
}

/*
 * Edits a street's miscellaneous draw options in a modal dialog and writes each change to the
 * street at once, so the plan redraws while the dialog is open. Load snapshots the options and the
 * dimension values, then fills the controls under loading_, which stops the handlers from writing
 * back. Each control handler writes the street and calls Changed or Refresh. Cancel, Escape or
 * closing the window puts the snapshot back; OK keeps the changes.
 */
#include "shell/MiscDrawOptionsForm.h"

#include "engine/Cp1251Qt.h"
#include "engine/NumText.h"
#include "shell/MainForm.h"
#include "shell/SingleWindow.h"
#include "shell/UserPrompts.h"
#include "ui_MiscDrawOptionsForm.h"

#include <QMouseEvent>

namespace {

bool Option(const TStreetStructure &street, const char *name) {
    return street.GetBoolOption(Cp1251String(name));
}

} // namespace

TMiscDrawOptionsForm *TMiscDrawOptionsForm::Instance() {
    static QPointer<TMiscDrawOptionsForm> form;
    // The single window is held in a static QPointer, which clears when the window is deleted.
    // Without a main window, the factory yields nullptr.
    return SingleWindow(form, []() -> TMiscDrawOptionsForm * {
        TMainForm *main = MainForm();
        return main ? new TMiscDrawOptionsForm(main->CurrentStreet(), main) : nullptr;
    });
}

TMiscDrawOptionsForm::TMiscDrawOptionsForm(TStreetStructure &street, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::MiscDrawOptionsForm>()), street_(street) {
    ui_->setupUi(this);
    Refresh = [] {
        if (TMainForm *form = MainForm())
            form->RefreshAll();
    };
    // Load also takes the snapshot that Cancel restores.
    Load();
    Ui::MiscDrawOptionsForm &f = *ui_;
    for (QRadioButton *b : {f.UpdateDiffTagEdgesRB, f.UpdateAllEdgesRB, f.NoUpdateDiffTagEdgesRB, f.RWWhiteRB,
                            f.RWGrayRB, f.StopsYellowSolidRB, f.StopsRedLinesRB})
        connect(b, &QRadioButton::clicked, this, &TMiscDrawOptionsForm::RadioClicked);
    connect(f.ZnakScaleEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (loading_)
            return;
        double v = 0;
        // The field holds a percentage: 150 sets a scale of 1.5, and text that does not parse sets
        // 1.
        street_.SetZnakScale(TryStrToFloat(text.toStdString(), v) ? float(v / 100) : 1.0f);
        Changed();
    });
    connect(f.KmSignScaledCB, &QCheckBox::clicked, this, [this](bool ticked) {
        if (loading_)
            return;
        street_.SetBoolOption(Cp1251String("KMSignScaled"), ticked);
        Changed();
    });
    connect(f.RazmerScaleEdit, &QLineEdit::editingFinished, this, &TMiscDrawOptionsForm::ApplyRazmerScale);
    connect(f.RazmerRoundEdit, &QLineEdit::editingFinished, this, &TMiscDrawOptionsForm::ApplyRazmerRound);
    // The filter lets a click on the colour shape open the chooser and a press on a dimension
    // field apply its value.
    f.RazmerScaleEdit->installEventFilter(this);
    f.RazmerRoundEdit->installEventFilter(this);
    f.RazmerColorShape->installEventFilter(this);
    connect(f.OkSB, &QPushButton::clicked, this, &TMiscDrawOptionsForm::ClickOk);
    connect(f.CancelSB, &QPushButton::clicked, this, &TMiscDrawOptionsForm::ClickCancel);
}

TMiscDrawOptionsForm::~TMiscDrawOptionsForm() = default;

void TMiscDrawOptionsForm::Load() {
    loading_ = true;
    Ui::MiscDrawOptionsForm &f = *ui_;
    savedOpts_ = street_.DrawOpts();
    savedScale_ = street_.GetRazmerScale();
    savedZnak_ = street_.GetZnakScale();
    savedRound_ = street_.GetRazmerRound();
    savedColour_ = street_.GetRazmerColor();
    // The modified flag is saved as well, so Restore can clear it when it was clear here.
    savedModified_ = street_.Modified();
    // Both edge options may be set in a stored street: the last one set wins, as the options are read.
    f.NoUpdateDiffTagEdgesRB->setChecked(true);
    if (Option(street_, "UpdateDiffTagEdges"))
        f.UpdateDiffTagEdgesRB->setChecked(true);
    if (Option(street_, "UpdateAllEdges"))
        f.UpdateAllEdgesRB->setChecked(true);
    (Option(street_, "StopsYellow") ? f.StopsYellowSolidRB : f.StopsRedLinesRB)->setChecked(true);
    (Option(street_, "RWWhite") ? f.RWWhiteRB : f.RWGrayRB)->setChecked(true);
    f.ZnakScaleEdit->setText(ToQString(street_.GetStrOption(Cp1251String("ZnakScale"))));
    f.KmSignScaledCB->setChecked(Option(street_, "KMSignScaled"));
    // The scale is shown as a whole percentage: 0.75 shows as 75.
    f.RazmerScaleEdit->setText(QString::number(Round(double(street_.GetRazmerScale()) * 100)));
    f.RazmerRoundEdit->setText(QString::fromStdString(FloatToStrRoundTrip(street_.GetRazmerRound())));
    const auto colour = static_cast<uint32_t>(street_.GetRazmerColor());
    // The low three bytes of the stored value are red, green and blue; the high byte is not read
    // here.
    SetShapeColor(QColor(int(colour >> 16 & 0xFF), int(colour >> 8 & 0xFF), int(colour & 0xFF)));
    loading_ = false;
}

void TMiscDrawOptionsForm::Changed() {
    street_.InvalidateAllItems();
    if (Refresh)
        Refresh();
}

void TMiscDrawOptionsForm::RadioClicked() {
    if (loading_)
        return;
    const Ui::MiscDrawOptionsForm &f = *ui_;
    // All four options are written from the radio states together, whichever button was clicked.
    street_.SetBoolOption(Cp1251String("UpdateDiffTagEdges"), f.UpdateDiffTagEdgesRB->isChecked());
    street_.SetBoolOption(Cp1251String("UpdateAllEdges"), f.UpdateAllEdgesRB->isChecked());
    street_.SetBoolOption(Cp1251String("StopsYellow"), f.StopsYellowSolidRB->isChecked());
    street_.SetBoolOption(Cp1251String("RWWhite"), f.RWWhiteRB->isChecked());
    Changed();
}

void TMiscDrawOptionsForm::ApplyRazmerScale() {
    int32_t v = 0;
    // Text that is not a whole number leaves the scale as it was.
    if (loading_ || !TryStrToInt(ui_->RazmerScaleEdit->text().toStdString(), v))
        return;
    street_.SetRazmerScale(float(v / 100.0));
    Changed();
}

void TMiscDrawOptionsForm::ApplyRazmerRound() {
    double v = 0;
    if (loading_ || !TryStrToFloat(ui_->RazmerRoundEdit->text().toStdString(), v))
        return;
    street_.SetRazmerRound(v);
    Changed();
}

QColor TMiscDrawOptionsForm::ShapeColor() const {
    return ui_->RazmerColorShape->palette().color(QPalette::Window);
}

void TMiscDrawOptionsForm::SetShapeColor(const QColor &colour) {
    QPalette palette = ui_->RazmerColorShape->palette();
    palette.setColor(QPalette::Window, colour);
    ui_->RazmerColorShape->setPalette(palette);
}

void TMiscDrawOptionsForm::ChooseRazmerColor() {
    QColor colour = ShapeColor();
    if (!UserPrompts().ChooseColor(colour, customColours_))
        return;
    SetShapeColor(colour);
    // Stored as alpha, red, green, blue from the high byte down; the dimension is always opaque.
    const uint32_t argb =
        0xFF000000u | uint32_t(colour.red()) << 16 | uint32_t(colour.green()) << 8 | uint32_t(colour.blue());
    // Red 255, green 128 and blue 0 give 0xFFFF8000; Load reads the same three low bytes back.
    street_.SetRazmerColor(static_cast<int32_t>(argb));
    if (Refresh)
        Refresh();
}

void TMiscDrawOptionsForm::ClickOk() {
    // What was typed last counts even when its field never lost the focus.
    ApplyRazmerScale();
    ApplyRazmerRound();
    // The dialog's result is 1 on OK and 2 on Cancel.
    done(1);
}

void TMiscDrawOptionsForm::Restore() {
    // The dimension values and the sign scale first: their setters write their options too, which the text
    // then puts back.
    street_.SetRazmerScale(savedScale_);
    street_.SetRazmerRound(savedRound_);
    street_.SetRazmerColor(savedColour_);
    street_.SetZnakScale(savedZnak_);
    // Options added meanwhile go; the others take their old values in their places (and the sign-scale
    // cache follows its option).
    for (int i = street_.DrawOpts().Count() - 1; i >= 0; --i) {
        // Walked from the end, so an option removed by the empty value does not shift those still
        // to visit.
        const Cp1251String name = street_.DrawOpts().Names(i);
        if (savedOpts_.IndexOfName(name) < 0)
            street_.SetStrOption(name, Cp1251String());
    }
    for (int i = 0; i < savedOpts_.Count(); ++i)
        street_.SetStrOption(savedOpts_.Names(i), savedOpts_.ValueFromIndex(i));
    street_.InvalidateAllItems();
    // A street that was modified before the dialog opened stays modified.
    if (!savedModified_)
        street_.ClearModified();
}

void TMiscDrawOptionsForm::ClickCancel() {
    // Restore runs before Refresh, so the plan redraws with the old values.
    Restore();
    if (Refresh)
        Refresh();
    done(2);
}

void TMiscDrawOptionsForm::reject() {
    // Escape and the window's close button call reject, so they undo the changes as Cancel does.
    ClickCancel();
}

bool TMiscDrawOptionsForm::eventFilter(QObject *watched, QEvent *event) {
    const Ui::MiscDrawOptionsForm &f = *ui_;
    if (event->type() == QEvent::MouseButtonRelease && watched == f.RazmerColorShape) {
        ChooseRazmerColor();
        return true;
    }
    // The press is not consumed and still reaches the field.
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == f.RazmerScaleEdit)
            ApplyRazmerScale();
        else if (watched == f.RazmerRoundEdit)
            ApplyRazmerRound();
    }
    return QDialog::eventFilter(watched, event);
}

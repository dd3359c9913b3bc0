/*
 * Fills nine line edits from a street's name, start, finish and six string options, and writes
 * them back when Ok is pressed. Load keeps a pointer to the street that Store later writes to, so
 * Load (or Execute, which calls it) has to run before Store. Store checks all nine texts before it
 * changes anything. The single window is made on first use as a child of the main window and
 * deletes itself when closed; its QPointer then reads null, so the next call builds a new window.
 */
#include "exchange/MiscValuesForm.h"

#include "engine/Cp1251Qt.h"
#include "model/StreetStructure.h"
#include "shell/MainForm.h"
#include "shell/UserPrompts.h"
#include "ui_MiscValuesForm.h"

#include <QPointer>

// The order has to match edits 3 to 8 in Edits(), because Load and Store pair option i with edit 3
// + i.
const std::array<const char *, 6> &PasspOptionNames() {
    static const std::array<const char *, 6> names{"CodeGIVC",  "CodeBTI",          "CategoryVN",
                                                   "GroupGOST", "CategoryCleaning", "PasspNumber"};
    return names;
}

TMiscValuesForm::TMiscValuesForm(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::MiscValuesForm>()) {
    ui_->setupUi(this);
    // The window is destroyed on close, which nulls the QPointer in GetMiscValuesForm so that a
    // fresh window is built next time.
    setAttribute(Qt::WA_DeleteOnClose);
    // The dialog closes only when Store succeeds; a refused text leaves the window open with that
    // edit focused.
    connect(ui_->OkSB, &QPushButton::clicked, this, [this] {
        if (Store())
            accept();
    });
    connect(ui_->CancelSB, &QPushButton::clicked, this, &QDialog::reject);
}

TMiscValuesForm::~TMiscValuesForm() = default;

// Indices 0 to 2 are the name, start and finish; 3 to 8 follow PasspOptionNames.
std::array<QLineEdit *, 9> TMiscValuesForm::Edits() const {
    return {ui_->StreetNameEdit, ui_->StreetStartEdit,      ui_->StreetFinEdit,
            ui_->CodeGIVCEdit,   ui_->CodeBTIEdit,          ui_->CategoryVNEdit,
            ui_->GroupGOSTEdit,  ui_->CategoryCleaningEdit, ui_->PasspNumberEdit};
}

void TMiscValuesForm::Load(TStreetStructure &street) {
    street_ = &street;
    const auto edits = Edits();
    edits[0]->setText(ToQString(street.Name()));
    edits[1]->setText(ToQString(street.Start()));
    edits[2]->setText(ToQString(street.Finish()));
    for (std::size_t i = 0; i < PasspOptionNames().size(); ++i)
        edits[3 + i]->setText(ToQString(street.GetStrOption(Cp1251String(PasspOptionNames()[i]))));
}

bool TMiscValuesForm::Store() {
    // Store called before any Load has no street to write to, so it refuses.
    if (!street_)
        return false;
    const auto edits = Edits();
    std::array<Cp1251String, 9> values;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const QString text = edits[i]->text();
        // The options are "name=value" lines of the street file: a line break would start a new option.
        if (i >= 3 && (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))) {
            const auto *label = qobject_cast<QLabel *>(ui_->Fields->labelForField(edits[i]));
            UserPrompts().ShowMessage(TPromptKind::Error,
                                      QStringLiteral("Поле «%1» не может содержать перевод строки.")
                                          .arg(label ? label->text() : QString()));
            edits[i]->setFocus();
            return false;
        }
        // A text with no code-page-1251 form stops the store here, before any value has been
        // written.
        if (!UserTextToCp1251(text, values[i])) {
            edits[i]->setFocus();
            return false;
        }
    }
    // All writes come after the checking loop, so a refused text never leaves the street
    // half-updated.
    street_->SetName(values[0]);
    street_->SetStart(values[1]);
    street_->SetFinish(values[2]);
    for (std::size_t i = 0; i < PasspOptionNames().size(); ++i)
        street_->SetStrOption(Cp1251String(PasspOptionNames()[i]), values[3 + i]);
    street_->SetModified();
    return true;
}

bool TMiscValuesForm::Execute(TStreetStructure &street) {
    Load(street);
    return exec() == QDialog::Accepted;
}

TMiscValuesForm *GetMiscValuesForm() {
    // The pointer is null on the first call and again after the window has deleted itself on
    // close.
    static QPointer<TMiscValuesForm> form;
    if (!form)
        form = new TMiscValuesForm(MainForm());
    return form;
}

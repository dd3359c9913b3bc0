/*
 * Runs the printer set-up window as a single instance held by a static QPointer, which becomes
 * null when the window deletes itself on close, so the next request builds a fresh one. The window
 * lists the backend's printers, shows the chosen one's device and location, and opens the settings
 * dialog whose confirmed result is saved as that printer's stored record.
 */
#include "exchange/PrintSetupForm.h"

#include "exchange/PrintSetup.h"
#include "shell/MainForm.h"
#include "shell/UserPrompts.h"
#include "ui_PrintSetupForm.h"

#include <QPointer>

namespace {

QPointer<TPrintSetupForm> &TheForm() {
    static QPointer<TPrintSetupForm> form;
    return form;
}

} // namespace

TPrintSetupForm *TPrintSetupForm::GetPrintSetupForm() {
    // A closed window was deleted and the QPointer nulled, so a new one is made with the main
    // window as parent.
    if (!TheForm())
        TheForm() = new TPrintSetupForm(MainForm());
    return TheForm();
}

TPrintSetupForm *TPrintSetupForm::Instance() {
    return TheForm();
}

TPrintSetupForm::TPrintSetupForm(QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::PrintSetupForm>()) {
    ui_->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    const std::vector<TPrinterInfo> printers = PrinterBackend().Printers();
    for (const TPrinterInfo &p : printers)
        ui_->PrinterNamesBox->addItem(p.Name);
    // The default printer, the first one when there is none.
    const int current = ui_->PrinterNamesBox->findText(PrinterBackend().DefaultPrinter());
    // Index -1 when the backend lists no printers, which hides the printer panel.
    ui_->PrinterNamesBox->setCurrentIndex(current >= 0 ? current : (printers.empty() ? -1 : 0));
    // Connected after the initial selection, so only the explicit call below fills the labels the
    // first time.
    connect(ui_->PrinterNamesBox, &QComboBox::currentIndexChanged, this,
            &TPrintSetupForm::PrinterNamesBoxChange);
    connect(ui_->SetupSB, &QPushButton::clicked, this, &TPrintSetupForm::SetupSBClick);
    PrinterNamesBoxChange();
}

TPrintSetupForm::~TPrintSetupForm() = default;

void TPrintSetupForm::PrinterNamesBoxChange() {
    const QString name = ui_->PrinterNamesBox->currentText();
    const int index = ui_->PrinterNamesBox->currentIndex();
    TPrinterInfo info;
    // A printer no longer listed leaves info empty and clears both labels.
    for (const TPrinterInfo &p : PrinterBackend().Printers())
        if (p.Name == name)
            info = p;
    ui_->DeviceLabel->setText(info.MakeAndModel);
    ui_->PortLabel->setText(info.Location);
    ui_->PrinterPanel->setVisible(index >= 0);
}

void TPrintSetupForm::SetupSBClick() {
    const QString printer = ui_->PrinterNamesBox->currentText();
    if (ui_->PrinterNamesBox->currentIndex() < 0)
        return;
    TPrinterDevMode mode;
    const bool stored = LoadPrinterDevMode(printer, mode);
    // Only what the user confirmed is kept: Cancel leaves the stored settings (or none) as they were.
    if (!UserPrompts().EditPrinterSettings(printer, stored, mode))
        return;
    // A save failure is shown to the user instead of escaping the click handler.
    try {
        SavePrinterDevMode(printer, mode);
    } catch (const std::exception &e) {
        UserPrompts().ShowMessage(TPromptKind::Error,
                                  QStringLiteral("Настройки принтера «%1» не сохранены: %2")
                                      .arg(printer, QString::fromUtf8(e.what())));
    }
}

void ShowPrintSetup() {
    TPrintSetupForm *form = TPrintSetupForm::GetPrintSetupForm();
    form->show();
    form->raise();
    form->activateWindow();
}

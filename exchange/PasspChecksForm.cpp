/*
 * Builds the check window from the shared check table and keeps one instance of it through a
 * static guarded pointer. Each button the form names is wired to a run of its check. A run closes
 * the report windows that TStreetTableForm::All lists, runs the check on the main window's current
 * street with the chosen message limit, shows the table in a new report window and refreshes the
 * main window.
 */
#include "exchange/PasspChecksForm.h"

#include "shell/FormPlacement.h"
#include "shell/MainForm.h"
#include "shell/StreetTableForm.h"
#include "ui_PasspChecksForm.h"

#include <QCloseEvent>
#include <QPointer>

TPasspChecksForm::TPasspChecksForm(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), ui_(std::make_unique<Ui::PasspChecksForm>()) {
    ui_->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    for (const TPasspCheckInfo &info : PasspChecks()) {
        auto *button = findChild<QPushButton *>(QString::fromLatin1(info.ButtonName));
        // A button name the form lacks leaves that check without a button; nothing fails.
        if (button)
            connect(button, &QPushButton::clicked, this, [this, check = info.Check] { RunCheck(check); });
    }
    RestoreWidgetPos(this, false);
}

TPasspChecksForm::~TPasspChecksForm() = default;

int TPasspChecksForm::Limit() const {
    if (ui_->ErrorCount10->isChecked())
        return 10;
    if (ui_->ErrorCount100->isChecked())
        return 100;
    return PasspCheckNoLimit;
}

TStreetTableForm *TPasspChecksForm::RunCheck(TPasspCheck check) {
    TMainForm *main = MainForm();
    if (!main)
        return nullptr;
    // A check replaces the report windows over items that are open, the latest first.
    std::vector<TStreetTableForm *> open = TStreetTableForm::All();
    // Closed from the end of the list back to its start.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        (*it)->close();
    TStreetStructure &street = main->CurrentStreet();
    const TReportTable table = RunPasspCheck(check, street, Limit());
    auto *form = TStreetTableForm::ShowStreetTable(QString::fromUtf8(PasspCheckInfo(check).Title), table,
                                                   street, main);
    // The marked vertices show on the plan.
    main->RefreshAll();
    return form;
}

void TPasspChecksForm::closeEvent(QCloseEvent *event) {
    SaveWidgetPos(this, false);
    QWidget::closeEvent(event);
}

TPasspChecksForm *GetPasspChecksForm() {
    // The window deletes itself on close, and QPointer then reads as null, so the next call builds
    // a new window.
    static QPointer<TPasspChecksForm> form;
    if (!form)
        form = new TPasspChecksForm(MainForm());
    form->show();
    form->raise();
    return form;
}

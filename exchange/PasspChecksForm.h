#pragma once
// The check window "Дисциплина": one button per passport check and the message limit. Each check closes
// the report windows over items that are open, runs over the current street and shows its findings in a
// new one, whose rows select their items. One window at a time, freed when closed; it keeps its place.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "exchange/PasspChecks.h"
#endif

#include <QWidget>

#include <memory>

namespace Ui {
class PasspChecksForm;
}
class TStreetTableForm;

class TPasspChecksForm : public QWidget {
    Q_OBJECT
public:
    explicit TPasspChecksForm(QWidget *parent = nullptr);
    ~TPasspChecksForm() override;

    Ui::PasspChecksForm &Form() const { return *ui_; }
    // 10, 100 or no practical limit, as chosen.
    int Limit() const;
    // Runs the check on the main window's current street; the window showing its table.
    TStreetTableForm *RunCheck(TPasspCheck check);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<Ui::PasspChecksForm> ui_;
};

// The window, made on first use and shown.
TPasspChecksForm *GetPasspChecksForm();

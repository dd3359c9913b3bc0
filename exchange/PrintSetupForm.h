#pragma once
// The printer set-up window: the system's printers, the device and port of the one chosen, and its own
// settings dialog, whose choices are kept for plan-sheet printing. One window at a time, freed when closed.
#include <QDialog>

#include <memory>

namespace Ui {
class PrintSetupForm;
}

class TPrintSetupForm : public QDialog {
    Q_OBJECT
public:
    // The window, made when there is none.
    static TPrintSetupForm *GetPrintSetupForm();
    // The window while it exists.
    static TPrintSetupForm *Instance();

    explicit TPrintSetupForm(QWidget *parent = nullptr);
    ~TPrintSetupForm() override;

    Ui::PrintSetupForm &Form() const { return *ui_; }
    // Shows the chosen printer's device and port, or hides them when none is chosen.
    void PrinterNamesBoxChange();
    // The settings dialog of the chosen printer, from its stored settings; Ok stores what it shows.
    void SetupSBClick();

private:
    std::unique_ptr<Ui::PrintSetupForm> ui_;
};

// Shows the printer set-up window (the main window's PrintSetup action).
void ShowPrintSetup();

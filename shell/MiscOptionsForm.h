#pragma once
// "Настройки разные": program options that act at once — the hatch of selected polygons, the auto-save
// interval, how survey files open, and whether Shift connects a vertex to every item sharing it (for good,
// kept in the settings, or for this run of the program only).
#include <QDialog>

#include <memory>

namespace Ui {
class MiscOptionsForm;
}

class TMiscOptionsForm : public QDialog {
    Q_OBJECT
public:
    // The window, made on first use (one at a time; it frees itself when closed).
    static TMiscOptionsForm *Instance();

    explicit TMiscOptionsForm(QWidget *parent = nullptr);
    ~TMiscOptionsForm() override;
    Ui::MiscOptionsForm &Form() const { return *ui_; }

private:
    void Load();

    std::unique_ptr<Ui::MiscOptionsForm> ui_;
    bool loading_ = false;
};

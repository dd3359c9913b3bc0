#pragma once
// "Данные для паспорта": the passport header of a street (its name, start and end, and six street options)
// in nine edits. Ok stores all nine and marks the street modified; Cancel changes nothing. One window at a
// time, shown modally, freed when closed.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "engine/Cp1251.h"
#endif

#include <QDialog>

#include <array>
#include <memory>

namespace Ui {
class MiscValuesForm;
}
class QLineEdit;
class TStreetStructure;

// The street options the window edits, in the order of their edits.
const std::array<const char *, 6> &PasspOptionNames();

class TMiscValuesForm : public QDialog {
    Q_OBJECT
public:
    explicit TMiscValuesForm(QWidget *parent = nullptr);
    ~TMiscValuesForm() override;

    Ui::MiscValuesForm &Form() const { return *ui_; }
    // Fills the edits from the street, which the window then edits.
    void Load(TStreetStructure &street);
    // Ok: every text is checked first (one without a code-page-1251 form, or an option with a line break,
    // is refused with a message and nothing is stored), then all nine are stored and the street is marked
    // modified. False when refused.
    bool Store();
    // Load, then shows the window modally; true when closed with Ok.
    bool Execute(TStreetStructure &street);

private:
    std::array<QLineEdit *, 9> Edits() const;

    std::unique_ptr<Ui::MiscValuesForm> ui_;
    TStreetStructure *street_ = nullptr;
};

// The window, made on first use.
TMiscValuesForm *GetMiscValuesForm();

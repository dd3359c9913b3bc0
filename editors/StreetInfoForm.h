#pragma once
// "Сводка по улице": the street's road way and sidewalk areas per passport category with their totals,
// and the lawn area.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "engine/Cp1251.h"
#endif

#include <QDialog>
#include <QStringList>

#include <memory>
#include <vector>

namespace Ui {
class StreetInfoForm;
}
class TStreetStructure;

// The area of every item of a type under its passport category, categories in the order first met (an
// empty category is "Не назначена"); a sum is unreliable when an area of it comes from an incomplete
// triangulation.
struct TCategoryArea {
    Cp1251String Category{};
    double Area = 0;
    bool Reliable = true;
};
std::vector<TCategoryArea> CategoryAreas(TStreetStructure &street, int typeCode);

// The lines of the page "Общие".
QStringList StreetSummaryLines(TStreetStructure &street);

class TStreetInfoForm : public QDialog {
    Q_OBJECT
public:
    explicit TStreetInfoForm(TStreetStructure &street, QWidget *parent = nullptr);
    ~TStreetInfoForm() override;
    Ui::StreetInfoForm &Ui() const { return *ui_; }

    // Shows the summary of the street modally.
    static void Execute(TStreetStructure &street, QWidget *parent);

public:
    // Ok and Cancel (and closing) end here.
    void done(int result) override;

private:
    std::unique_ptr<Ui::StreetInfoForm> ui_;
};

#pragma once
// "Разное" of the plan's drawing: the drawing options of the current street (polygon edges, road way, stops,
// sign and dimension scales, dimension rounding and colour). Each change takes effect at once; Cancel (or
// the close box) puts every option back as it was at opening, the street's Modified flag included.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "model/StreetStructure.h"
#endif

#include <QColor>
#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class MiscDrawOptionsForm;
}

class TMiscDrawOptionsForm : public QDialog {
    Q_OBJECT
public:
    // The window, made on first use on the main window's current street (one at a time; it frees itself
    // when closed).
    static TMiscDrawOptionsForm *Instance();

    explicit TMiscDrawOptionsForm(TStreetStructure &street, QWidget *parent = nullptr);
    ~TMiscDrawOptionsForm() override;
    Ui::MiscDrawOptionsForm &Form() const { return *ui_; }

    // What follows each change (the main window's RefreshAll when there is one).
    std::function<void()> Refresh;
    // The dimension colour chooser (the colour dialog, opened by a release on the colour shape).
    void ChooseRazmerColor();
    // Typed dimension scale and rounding, as a click in their fields or leaving them applies them.
    void ApplyRazmerScale();
    void ApplyRazmerRound();
    void ClickOk();
    void ClickCancel();
    QColor ShapeColor() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    void Load();
    void Changed();
    void RadioClicked();
    void SetShapeColor(const QColor &colour);

    // Puts the options back as they were at opening.
    void Restore();

    std::unique_ptr<Ui::MiscDrawOptionsForm> ui_;
    TStreetStructure &street_;
    // The options at opening: their text, the dimension values and whether the street was modified.
    TNameValueList savedOpts_;
    float savedScale_ = 1, savedZnak_ = 1;
    double savedRound_ = 0;
    int32_t savedColour_ = 0;
    bool savedModified_ = false;
    bool loading_ = false;
    std::vector<QColor> customColours_;
};

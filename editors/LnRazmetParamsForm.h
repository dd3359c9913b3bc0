#pragma once
// "Параметры разметки": a working copy of the street's table of line-marking types (texture, period,
// displacements, description, area coefficient, flags), with types added, renamed and deleted and tables
// exchanged with "*.LnRazmet" templates; and the street's marking options for arrows, islands, zebras and
// stops. Ok hands table and options to the street; Cancel changes nothing.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "engine/Cp1251.h"
#include "model/RazmetParams2.h"
#endif

#include <QDialog>

#include <memory>

namespace Ui {
class LnRazmetParamsForm;
}
class QLineEdit;
class TStreetStructure;

class TLnRazmetParamsForm : public QDialog {
    Q_OBJECT
public:
    explicit TLnRazmetParamsForm(TStreetStructure &street, QWidget *parent = nullptr);
    ~TLnRazmetParamsForm() override;
    Ui::LnRazmetParamsForm &Ui() const { return *ui_; }

    // Copies the table and lists its names.
    void SetParams(const TLnParamArray &params);
    const TLnParamArray &Params() const { return params_; }
    int Selected() const;
    void Select(int index);

    // The buttons (also what tests press).
    void AddLine();
    void RenameLine();
    void DeleteLine();
    void OpenTemplate();
    void SaveTemplate();
    void ChooseTexture();
    // The file the texture preview shows for a texture name (the empty texture when it names none).
    static QString PreviewFile(const Cp1251String &textureFile);
    const QString &PreviewShown() const { return preview_; }

    // The street's options as the "Прочие" page holds them: applied to the street on Ok.
    void ApplyOptions() const;
    bool OptionsDiffer() const;

public:
    // Ok and Cancel (and closing) end here.
    void done(int result) override;

private:
    void ShowSelected();
    void FillList();
    void UpdatePreview();
    // A name for a new or renamed type: asked, not empty, not already in the table (except at `self`).
    bool AskName(const QString &caption, int self, Cp1251String &name);
    void NumberEdited(QLineEdit *edit, float TLnParamRec::*field, bool positive);

    TStreetStructure &street_;
    TLnParamArray params_;
    std::unique_ptr<Ui::LnRazmetParamsForm> ui_;
    QString preview_;
};

// The menu entry: the street's table (the default one when it has none; nothing is marked by that) in the
// dialog; Ok gives the street the table and options, marks every item changed and redraws.
void EditLnRazmetParams(TStreetStructure &street, QWidget *parent);

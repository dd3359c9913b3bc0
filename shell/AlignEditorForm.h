#pragma once
// The nine-position alignment chooser of labels and dimensions: a 3 x 3 grid of buttons whose positions
// are the alignment values, top row 0, 1, 2 (left to right), middle row 3, 4, 5, bottom row 6, 7, 8.
//
// Execute asks through the prompts interface (UserPrompts); the Qt prompts show this form.
#include "shell/ToolDialog.h"

#include <QPoint>

#include <cstdint>
#include <memory>

namespace Ui {
class AlignEditorForm;
}

class QAbstractButton;

class TAlignEditorForm : public TToolDialog {
    Q_OBJECT
public:
    static constexpr uint8_t PositionCount = 9;

    // The chooser at pos with the caption (the designed "Привязка" when empty), starting at alignment.
    // The alignment chosen comes back whatever the answer; the result is True when it closed with Ok.
    static bool Execute(const QString &caption, const QPoint &pos, uint8_t &alignment);

    TAlignEditorForm(const QString &caption, const QPoint &pos, uint8_t alignment, QWidget *parent = nullptr);
    ~TAlignEditorForm() override;

    // The value of the pressed button; the value given at start while none is pressed (one beyond 8).
    uint8_t Alignment() const { return alignment_; }
    // The button of a position (nullptr beyond 8).
    QAbstractButton *Button(int position) const;
    void ClickOk();

protected:
    QAbstractButton *EnterButton() const override;

private:
    void Press(int position);

    std::unique_ptr<Ui::AlignEditorForm> ui_;
    uint8_t alignment_;
};

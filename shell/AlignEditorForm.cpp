/*
 * Shows the alignment grid as a tool window and keeps the chosen position in alignment_. Each
 * button click records its index and re-checks all nine, so one button stays down. Execute does
 * not build this form itself; it passes the question to the prompts interface. Ok closes the
 * dialog with result 1.
 */
#include "shell/AlignEditorForm.h"

#include "shell/FormPlacement.h"
#include "shell/UserPrompts.h"
#include "ui_AlignEditorForm.h"

#include <QToolButton>

bool TAlignEditorForm::Execute(const QString &caption, const QPoint &pos, uint8_t &alignment) {
    return UserPrompts().ChooseAlignment(caption, pos, alignment);
}

TAlignEditorForm::TAlignEditorForm(const QString &caption, const QPoint &pos, uint8_t alignment,
                                   QWidget *parent)
    : TToolDialog(parent), ui_(std::make_unique<Ui::AlignEditorForm>()), alignment_(alignment) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    if (!caption.isEmpty())
        setWindowTitle(caption);
    for (int i = 0; i < PositionCount; ++i) {
        QAbstractButton *b = Button(i);
        // A start value beyond 8 checks no button, and alignment_ keeps that value until a click.
        b->setChecked(i == alignment);
        // The index is captured by value, so each button reports its own position.
        connect(b, &QAbstractButton::clicked, this, [this, i] { Press(i); });
    }
    connect(ui_->OkSB, &QPushButton::clicked, this, &TAlignEditorForm::ClickOk);
    PlaceAndFit(this, pos);
}

TAlignEditorForm::~TAlignEditorForm() = default;

QAbstractButton *TAlignEditorForm::Button(int position) const {
    QToolButton *const buttons[PositionCount] = {ui_->Align0SB, ui_->Align1SB, ui_->Align2SB,
                                                 ui_->Align3SB, ui_->Align4SB, ui_->Align5SB,
                                                 ui_->Align6SB, ui_->Align7SB, ui_->Align8SB};
    // The array order is the grid order, top row first; any other index gives nullptr.
    return position >= 0 && position < PositionCount ? buttons[position] : nullptr;
}

void TAlignEditorForm::Press(int position) {
    alignment_ = static_cast<uint8_t>(position);
    // One button stays down: a click on the pressed one leaves it pressed.
    for (int i = 0; i < PositionCount; ++i)
        Button(i)->setChecked(i == position);
}

void TAlignEditorForm::ClickOk() {
    // alignment_ already holds the last press, so nothing is read from the buttons here.
    done(1);
}

QAbstractButton *TAlignEditorForm::EnterButton() const {
    // Ok is the button the base dialog is given as its Enter button.
    return ui_->OkSB;
}

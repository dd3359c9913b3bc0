#pragma once
// The small modal dialogs of the editors: Enter, when it is let go, clicks the dialog's Ok button. Only an
// Enter pressed in the dialog counts: one pressed in a window over it (a message, a file dialog) belongs
// to that window.
#include <QDialog>

class QAbstractButton;

class TToolDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

protected:
    // The button Enter clicks; nothing happens while it is disabled.
    virtual QAbstractButton *EnterButton() const = 0;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    bool enterDown_ = false;
};

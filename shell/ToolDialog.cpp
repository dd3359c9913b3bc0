/*
 * Turns Enter into a click on the subclass's button when the key is released, but only if the
 * press also reached this dialog. enterDown_ links the two events, and auto-repeated releases are
 * ignored.
 */
#include "shell/ToolDialog.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace {

bool IsEnter(const QKeyEvent *event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

void TToolDialog::keyPressEvent(QKeyEvent *event) {
    if (IsEnter(event)) {
        enterDown_ = true;
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TToolDialog::keyReleaseEvent(QKeyEvent *event) {
    if (IsEnter(event) && enterDown_ && !event->isAutoRepeat()) {
        enterDown_ = false;
        QAbstractButton *ok = EnterButton();
        if (ok && ok->isEnabled())
            ok->click();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

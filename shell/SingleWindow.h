#pragma once
// A window of which at most one exists: made by `make` on first use (nullptr when it cannot be made now),
// freed when it closes, and made afresh, with the values of that moment, the next time.
#include <QPointer>
#include <QWidget>

template <class TWindow, class TMake> TWindow *SingleWindow(QPointer<TWindow> &slot, TMake &&make) {
    if (!slot) {
        slot = make();
        if (slot)
            slot->setAttribute(Qt::WA_DeleteOnClose);
    }
    return slot;
}

#include "shell/MenuEntries.h"

#include "shell/MainForm.h"
#include "shell/MainMenu.h"

#include <QAction>
#include <QMenu>

TMenuEntriesModule::TMenuEntriesModule(TMainForm &form, std::span<const TMenuEntryRow> rows) {
    for (const TMenuEntryRow &row : rows) {
        // An entry the menu bar's table lists takes the handler; others join the end of their menu.
        if (BindMenuEntry(form, QString::fromLatin1(row.Name), this, [&form, run = row.Run] { run(form); }))
            continue;
        QMenu *menu = form.MenuNamed(QString::fromLatin1(row.Menu));
        if (!menu)
            continue;
        // The menu holds the entry, so that it is found under the main window like the others.
        auto *action = new QAction(QString::fromUtf8(row.Caption), menu);
        action->setObjectName(QString::fromLatin1(row.Name));
        connect(action, &QAction::triggered, this, [&form, run = row.Run] { run(form); });
        menu->addAction(action);
        actions_.push_back(action);
    }
}

TMenuEntriesModule::~TMenuEntriesModule() {
    for (const QPointer<QAction> &action : actions_)
        delete action.data();
}

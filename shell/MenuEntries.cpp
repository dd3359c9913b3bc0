#include "shell/MenuEntries.h"

#include "shell/MainForm.h"
#include "shell/MainMenu.h"

#include <QAction>
#include <QMenu>

QAction *AddMenuEntry(TMainForm &form, const char *name, const char *caption, const char *menu,
                      QObject *context, std::function<void()> run) {
    // An entry the menu bar's table lists takes the handler; others join the end of their menu.
    if (BindMenuEntry(form, QString::fromLatin1(name), context, run))
        return nullptr;
    QMenu *owner = form.MenuNamed(QString::fromLatin1(menu));
    if (!owner)
        return nullptr;
    // The menu holds the entry, so that it is found under the main window like the others.
    auto *action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(QString::fromLatin1(name));
    QObject::connect(action, &QAction::triggered, context, std::move(run));
    owner->addAction(action);
    return action;
}

TMenuEntriesModule::TMenuEntriesModule(TMainForm &form, std::span<const TMenuEntryRow> rows) {
    for (const TMenuEntryRow &row : rows)
        if (QAction *action = AddMenuEntry(form, row.Name, row.Caption, row.Menu, this,
                                           [&form, run = row.Run] { run(form); }))
            actions_.push_back(action);
}

TMenuEntriesModule::~TMenuEntriesModule() {
    for (const QPointer<QAction> &action : actions_)
        delete action.data();
}

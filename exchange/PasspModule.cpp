#include "exchange/PasspModule.h"

#include "exchange/MiscValuesForm.h"
#include "exchange/PasspChecksForm.h"
#include "exchange/PasspObject.h"
#include "shell/MainForm.h"
#include "shell/StartUp.h"

#include <QAction>
#include <QMenu>

namespace {

struct TPasspEntry {
    const char *Name, *Caption, *Menu;
    void (*Run)(TMainForm &);
};

const TPasspEntry PasspEntries[] = {
    {"MiscValuesMI", "Данные для паспорта", "StreetMI",
     [](TMainForm &form) {
         if (GetMiscValuesForm()->Execute(form.CurrentStreet()))
             form.RefreshAll();
     }},
    {"PasspData_Moskow_MI", "Вывод данных для паспорта", "InterfacesMI",
     [](TMainForm &form) { RunPasspReport(form.CurrentStreet()); }},
    {"PasspChecksMI", "Дисциплина", "UtilsMI", [](TMainForm &) { GetPasspChecksForm(); }},
};

} // namespace

TPasspModule::TPasspModule(TMainForm &form) {
    for (const TPasspEntry &entry : PasspEntries) {
        QMenu *menu = form.MenuNamed(QString::fromLatin1(entry.Menu));
        if (!menu)
            continue;
        // The menu holds the entry, so that it is found under the main window like the others.
        auto *action = new QAction(QString::fromUtf8(entry.Caption), menu);
        action->setObjectName(QString::fromLatin1(entry.Name));
        connect(action, &QAction::triggered, this, [&form, run = entry.Run] { run(form); });
        menu->addAction(action);
        actions_.push_back(action);
    }
}

TPasspModule::~TPasspModule() {
    for (const QPointer<QAction> &action : actions_)
        delete action.data();
}

void RegisterPasspModule() {
    static const bool done = [] {
        RegisterStartUpObject(TStartUpSlot::ItemsControl,
                              [](TMainForm &form) { return std::make_unique<TPasspModule>(form); });
        return true;
    }();
    (void)done;
}

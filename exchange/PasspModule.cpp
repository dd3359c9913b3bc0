/*
 * Lists the passport's three main-menu entries, each with its menu name, caption, parent menu and
 * action. Registering the module adds a start-up object that builds them as a menu module on the
 * main window.
 */
#include "exchange/PasspModule.h"

#include "exchange/MiscValuesForm.h"
#include "exchange/PasspChecksForm.h"
#include "exchange/PasspObject.h"
#include "shell/MainForm.h"
#include "shell/MenuEntries.h"
#include "shell/StartUp.h"

namespace {

const TMenuEntryRow PasspEntries[] = {
    {"MiscValuesMI", "Данные для паспорта", "StreetMI",
     [](TMainForm &form) {
         // The main window is refreshed only when the passport data dialog reports a change.
         if (GetMiscValuesForm()->Execute(form.CurrentStreet()))
             form.RefreshAll();
     }},
    {"PasspData_Moskow_MI", "Вывод данных для паспорта", "InterfacesMI",
     [](TMainForm &form) { RunPasspReport(form.CurrentStreet()); }},
    {"PasspChecksMI", "Дисциплина", "UtilsMI", [](TMainForm &) { GetPasspChecksForm(); }},
};

} // namespace

void RegisterPasspModule() {
    // A function-local static is initialised only once, so repeated calls register the start-up
    // object only on the first call.
    static const bool done = [] {
        RegisterStartUpObject(TStartUpSlot::ItemsControl, [](TMainForm &form) {
            return std::make_unique<TMenuEntriesModule>(form, PasspEntries);
        });
        return true;
    }();
    (void)done;
}

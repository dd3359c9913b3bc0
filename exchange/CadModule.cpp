/*
 * Registers, at most once, a start-up object that adds two main-menu entries opening the text
 * import and export windows.
 */
#include "exchange/CadModule.h"

#include "exchange/AcadExportSelectionForm.h"
#include "exchange/TextImportForm.h"
#include "shell/MenuEntries.h"
#include "shell/StartUp.h"

namespace {

const TMenuEntryRow CadEntries[] = {
    {"ImportACADText", "ACAD импорт (текст)", "InterfacesMI", [](TMainForm &) { GetTextImportForm(); }},
    {"ACAD1", "ACAD мини-экспорт", "WinListMI", [](TMainForm &) { GetAcadExportSelectionForm(); }},
};

} // namespace

void RegisterCadModule() {
    // The static's initializer runs once per program, so repeated calls add no second
    // registration.
    static const bool done = [] {
        RegisterStartUpObject(TStartUpSlot::ItemsControl, [](TMainForm &form) {
            return std::make_unique<TMenuEntriesModule>(form, CadEntries);
        });
        return true;
    }();
    (void)done;
}

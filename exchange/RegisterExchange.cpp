#include "exchange/RegisterExchange.h"

#include "exchange/PlanDefineItem.h"
#include "exchange/PrintSetupForm.h"
#include "shell/MainForm.h"
#include "shell/StartUp.h"

void RegisterExchangeObjects() {
    static const bool done = [] {
        RegisterPlanDefineItem();
        return true;
    }();
    (void)done;
}

void RegisterPlanPrinting() {
    static const bool done = [] {
        // The printer set-up window joins the main window's menu once the window is there.
        RegisterStartUpObject(TStartUpSlot::CustomEditors, [](TMainForm &form) -> std::unique_ptr<QObject> {
            form.SetPrintSetupHandler(&ShowPrintSetup);
            return std::make_unique<QObject>();
        });
        return true;
    }();
    (void)done;
}

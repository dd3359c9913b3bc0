#include "editors/StreetMenus.h"

#include "editors/LnRazmetParamsForm.h"
#include "editors/StreetInfoForm.h"
#include "editors/StyleLibraryForms.h"
#include "model/StreetStructure.h"
#include "shell/MainForm.h"
#include "shell/MenuEntries.h"
#include "shell/StartUp.h"

#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {

const TMenuEntryRow StreetEntries[] = {
    {"StreetInfoMI", "Сводка", "StreetMI",
     [](TMainForm &form) { TStreetInfoForm::Execute(form.CurrentStreet(), &form); }},
    {"RazmetParamsMI", "Параметры разметки", "StreetMI",
     [](TMainForm &form) { EditLnRazmetParams(form.CurrentStreet(), &form); }},
    {"DesignBlocksMI", "Оформительские блоки", "DrawOptionsMI",
     [](TMainForm &form) {
         TStreetStructure &s = form.CurrentStreet();
         TBlockListEditorForm::Execute(s.BlockDefs(), s, &form);
     }},
    {"LineStylesMI", "Стили оформительских линий", "DrawOptionsMI",
     [](TMainForm &form) {
         TStreetStructure &s = form.CurrentStreet();
         TLineDefsEditorForm::Execute(s.LineDefs(), s, &form);
     }},
    {"FigStylesMI", "Стили оформительских фигур", "DrawOptionsMI",
     [](TMainForm &form) {
         TStreetStructure &s = form.CurrentStreet();
         TFigDefsEditorForm::Execute(s.FigDefs(), s, &form);
     }},
};

// "Прорисовка" under "Улица": a menu of the menu bar's own (so that entries find it by name) shown as a
// submenu; it goes with the entries.
class TStreetMenus : public QObject {
public:
    explicit TStreetMenus(TMainForm &form) {
        QMenu *street = form.MenuNamed(QStringLiteral("StreetMI"));
        if (street != nullptr) {
            drawOptions_ = new QMenu(QStringLiteral("Прорисовка"), street->parentWidget());
            drawOptions_->setObjectName(QStringLiteral("DrawOptionsMI"));
            street->addMenu(drawOptions_);
        }
        entries_ = std::make_unique<TMenuEntriesModule>(form, StreetEntries);
    }
    ~TStreetMenus() override {
        entries_.reset();
        delete drawOptions_.data();
    }

private:
    QPointer<QMenu> drawOptions_;
    std::unique_ptr<TMenuEntriesModule> entries_;
};

} // namespace

void RegisterStreetMenus() {
    static const bool done = [] {
        RegisterStartUpObject(TStartUpSlot::ItemsControl,
                              [](TMainForm &form) { return std::make_unique<TStreetMenus>(form); });
        return true;
    }();
    (void)done;
}

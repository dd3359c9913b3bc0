/*
 * Registers, in the ItemsControl start-up slot, a factory that makes one TStreetMenus per main
 * form. That object binds five menu entries to the street summary, the line-marking parameters and
 * the three style library editors. Each handler asks the form for its current street when it is
 * clicked, not when it is bound, so the editors always work on the street that is current at that
 * moment.
 */
#include "editors/StreetMenus.h"

#include "editors/LnRazmetParamsForm.h"
#include "editors/StreetInfoForm.h"
#include "editors/StyleLibraryForms.h"
#include "model/StreetStructure.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"
#include "shell/StartUp.h"

namespace {

// Binds the street's entries of the menu bar ("Улица": "Сводка", "Параметры разметки", "Прорисовка") to
// their windows while it lives.
class TStreetMenus : public QObject {
public:
    explicit TStreetMenus(TMainForm &form) {
        // The lambdas capture the form by pointer; they are owned through this object, which the
        // start-up registry creates for that form.
        TMainForm *f = &form;
        BindMenuEntry(form, QStringLiteral("StreetInfoMI"), this,
                      [f] { TStreetInfoForm::Execute(f->CurrentStreet(), f); });
        BindMenuEntry(form, QStringLiteral("RazmetParamsMI"), this,
                      [f] { EditLnRazmetParams(f->CurrentStreet(), f); });
        BindMenuEntry(form, QStringLiteral("DesignBlocksMI"), this, [f] {
            TStreetStructure &s = f->CurrentStreet();
            TBlockListEditorForm::Execute(s.BlockDefs(), s, f);
        });
        BindMenuEntry(form, QStringLiteral("LineStylesMI"), this, [f] {
            TStreetStructure &s = f->CurrentStreet();
            TLineDefsEditorForm::Execute(s.LineDefs(), s, f);
        });
        BindMenuEntry(form, QStringLiteral("FigStylesMI"), this, [f] {
            TStreetStructure &s = f->CurrentStreet();
            TFigDefsEditorForm::Execute(s.FigDefs(), s, f);
        });
    }
};

} // namespace

void RegisterStreetMenus() {
    // A function-local static is initialised once, so calling RegisterStreetMenus again registers
    // nothing more.
    static const bool done = [] {
        RegisterStartUpObject(TStartUpSlot::ItemsControl,
                              [](TMainForm &form) { return std::make_unique<TStreetMenus>(form); });
        return true;
    }();
    (void)done;
}

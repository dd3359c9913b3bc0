/*
 * Builds the custom editors module's floating actions from a table of rows, and holds the static
 * handlers those actions run. Each row pairs a rule over the editor selection with a handler. The
 * handler either opens an item dialog at the popup position or changes the selected items in
 * place. MakeActionsFromRows turns the rows into actions and stores each one through its row's
 * Slot. The plan sheet editor is kept in a function-local static that SetPlanSheetEditor fills
 * from outside. RegisterCustomEditors hands the module's factory to start-up only on its first
 * call.
 */
#include "editors/CustomEditors.h"

#include "editors/CustomEditorForms.h"
#include "engine/Cp1251Qt.h"
#include "model/AbstractItem.h"
#include "model/ItemTypeCodes.h"
#include "model/StreetStructure.h"
#include "objects/ArrowRazmetItem.h"
#include "objects/AxisItem.h"
#include "objects/DesignLine.h"
#include "objects/OstrovokItem.h"
#include "shell/ItemsControl.h"
#include "shell/StartUp.h"
#include "shell/UserPrompts.h"

#include <memory>

namespace {

const QString EditorCategory = QStringLiteral("Редактор");

// A function-local static, so it exists on first use whatever the order of static initialisation.
// It stays an empty function until SetPlanSheetEditor stores one.
TPlanSheetEditor &PlanSheetEditor() {
    static TPlanSheetEditor editor;
    return editor;
}

// The address of each instance serves as a TRule. It is true when the first selected item casts to
// T.
template <class T> bool FirstIs() {
    return FirstSelectedAs<T>() != nullptr;
}

// Tested by type code rather than by class, because the plan sheet's class lives in another unit
// and is not included here.
bool FirstIsPlanSheet() {
    const std::vector<TAbstractItem *> s = EditorSelection();
    return !s.empty() && s.front()->GetTypeCode() == PlanDefineTypeCode;
}

// SelectReferenced works on a single axis. So this action is offered only when exactly one item is
// selected and it is an axis.
bool OneAxis() {
    return EditorSelection().size() == 1 && FirstIs<TAxisItem>();
}

// Centring needs at least two vertices. An arrow with fewer keeps the action visible (its Visible
// rule is FirstIs) but disabled.
bool ArrowWithTwoVertices() {
    const TArrowRazmetItem *arrow = FirstSelectedAs<TArrowRazmetItem>();
    return arrow != nullptr && arrow->Points.Count() >= 2;
}

// A row whose action is shown and enabled by one rule.
TActionRow Row(const char *name, const QString &hint, QKeySequence key, const char *image, TRule rule,
               std::function<void()> execute, TFloatingAction **slot) {
    // Fields not set here keep their defaults. The one rule fills both Enabled and Visible.
    return {.Name = name,
            .Hint = hint,
            .Key = std::move(key),
            .Image = image,
            .Enabled = rule,
            .Visible = rule,
            .Execute = std::move(execute),
            .Slot = slot};
}

} // namespace

// Replaces any editor set before. Storing an empty function switches the PlanDefine action back to
// doing nothing, because its handler tests the function first.
void SetPlanSheetEditor(TPlanSheetEditor editor) {
    PlanSheetEditor() = std::move(editor);
}

TCustomEditorsDataModule::TCustomEditorsDataModule(QObject *parent) : TQk2RootDatamodule(parent) {
    setObjectName(QStringLiteral("CustomEditorsDataModule"));
    const QKeySequence e(Qt::Key_E);
    const TActionRow rows[] = {
        Row(
            "ArrowRazmet", QStringLiteral("Тип стрелки."), e, "EditItem", &FirstIs<TArrowRazmetItem>,
            [] {
                if (auto *arrow = FirstSelectedAs<TArrowRazmetItem>())
                    TArrowRazmetEditorForm::Execute(*arrow, EditorPopupPosition());
            },
            &ArrowRazmet),
        {.Name = "ArrowRazmetArrange",
         .Hint = QStringLiteral("Выравнивание по середине полосы"),
         .Key = QKeySequence(Qt::Key_F),
         .Image = "ArrangeArrows",
         .Enabled = &ArrowWithTwoVertices,
         .Visible = &FirstIs<TArrowRazmetItem>,
         .Execute = &ArrangeArrows,
         .Slot = &ArrowRazmetArrange},
        Row(
            "Ostrovok", QStringLiteral("Тип островка."), e, "EditItem", &FirstIs<TOstrovokItem>,
            [] {
                if (auto *island = FirstSelectedAs<TOstrovokItem>())
                    TOstrovokEditorForm::Execute(*island, EditorPopupPosition());
            },
            &Ostrovok),
        Row("OstrovokMainP", QStringLiteral("Выбор точки начала штриховки"), {}, "HatchStart",
            &FirstIs<TOstrovokItem>, &PickHatchStart, &OstrovokMainP),
        Row(
            "PlanDefine", QStringLiteral("Редактор формата."), e, "EditItem", &FirstIsPlanSheet,
            [] {
                const std::vector<TAbstractItem *> s = EditorSelection();
                // Only two things are checked here: that something is selected and that an editor
                // is set. The first selected item is passed on as it stands.
                if (!s.empty() && PlanSheetEditor())
                    PlanSheetEditor()(*s.front(), EditorPopupPosition());
            },
            &PlanDefine),
        Row(
            "Axis", QStringLiteral("Редактор оси."), e, "EditItem", &AllSelectedAre<TAxisItem>,
            [] {
                // The action is enabled when every selected item is an axis, but the dialog binds
                // only the first one. Any other selected axes are reached through the dialog's Ok
                // question.
                if (auto *axis = FirstSelectedAs<TAxisItem>())
                    TAxisEditorForm::Execute(*axis, EditorPopupPosition());
            },
            &Axis),
        Row("AxisSelectReferenced", QStringLiteral("Выбрать все ссылающиеся объекты"), e, "SelectReferenced",
            &OneAxis, &SelectReferenced, &AxisSelectReferenced),
        Row(
            "DesignLine", QStringLiteral("Редактор оформительской линии."), e, "EditItem",
            &AllSelectedAre<TDesignLineItem>,
            [] {
                if (auto *line = FirstSelectedAs<TDesignLineItem>())
                    TDesignLineEditorForm::Execute(*line, EditorPopupPosition());
            },
            &DesignLine),
        Row(
            "DesignLineRep", QStringLiteral("Таблица оформительских линий"), e, "Report",
            &AllSelectedAre<TDesignLineItem>, [] { ShowItemReport(DesignLineReport()); }, &DesignLineRep),
    };
    // Each action made is written through its row's Slot pointer, which fills this module's public
    // action pointers.
    MakeActionsFromRows(this, EditorCategory, rows);
}

TCustomEditorsDataModule::~TCustomEditorsDataModule() = default;

void TCustomEditorsDataModule::ArrangeArrows() {
    // Items that are not lane arrows are skipped by the cast, so a mixed selection still centres
    // its arrows. The view is refreshed once, after all of them.
    for (TAbstractItem *item : EditorSelection())
        if (auto *arrow = dynamic_cast<TArrowRazmetItem *>(item))
            arrow->CenterBetweenLines();
    EditorRefresh();
}

void TCustomEditorsDataModule::PickHatchStart() {
    TOstrovokItem *island = FirstSelectedAs<TOstrovokItem>();
    if (!island)
        return;
    // CurrentIndex can lie outside the point list when no vertex is current, so both ends of the
    // range are checked before it is used as MainPoint.
    const int vertex = island->Points.CurrentIndex;
    if (vertex < 0 || vertex >= island->Points.Count()) {
        UserPrompts().ShowMessage(TPromptKind::Error, QStringLiteral("Нет выбранной точки."));
        return;
    }
    island->MainPoint = vertex;
    // The point list is marked changed here, as the other edits in these modules do after changing
    // an item's field.
    island->Points.SetChanged(true);
    EditorRefresh();
}

void TCustomEditorsDataModule::SelectReferenced() {
    const std::vector<TAbstractItem *> selected = EditorSelection();
    // Any selection other than exactly one axis, or an axis with no street, returns without
    // touching the selection.
    auto *axis = selected.size() == 1 ? dynamic_cast<TAxisItem *>(selected.front()) : nullptr;
    TStreetStructure *street = axis ? axis->Street() : nullptr;
    if (!street)
        return;
    // Through the items control when it is there: clearing the selection also ends a creation.
    if (TItemsControlModule *control = TItemsControlModule::Instance())
        control->ClearSelection();
    else
        street->Selection().Clear();
    std::vector<TAbstractItem *> found;
    // Each type code's list is walked in turn, so the new selection comes out ordered by type
    // code, then by list position.
    for (int code = 0; code < ItemTypeCount; ++code) {
        const TItemList &list = street->Lists(code);
        for (int i = 0; i < list.Count(); ++i)
            if (TAbstractItem *item = list.Items(i); item->GetReferAxis() == axis)
                found.push_back(item);
    }
    // All the items found are added in one call, after the old selection was cleared above.
    street->Selection().AddItems(found);
    EditorRefresh();
}

TReportSpec TCustomEditorsDataModule::DesignLineReport() {
    TReportSpec spec;
    spec.Caption = QStringLiteral("Таблица оформительских линий");
    for (const char *column : {"Ось", "Сторона", "Начало", "Конец", "Длина", "Тип линии", "Примечание"})
        spec.Columns.push_back(Cp(column));
    // The Row function casts by reference and relies on this filter to keep out inactive items and
    // anything that is not a design line.
    spec.Reports = [](TAbstractItem &item) { return item.Active && dynamic_cast<TDesignLineItem *>(&item); };
    spec.Row = [](TAbstractItem &item) {
        auto &line = dynamic_cast<TDesignLineItem &>(item);
        // The axis cells are built with the dense line's length as the measure. The line's style
        // and caption then fill the last two columns.
        std::vector<Cp1251String> row = AxisReportCells(line, line.Points.DenseLength());
        row.push_back(line.ExtDef());
        row.push_back(line.GetCaption());
        return row;
    };
    return spec;
}

void RegisterCustomEditors() {
    // The static's initialiser runs the registration only on the first call; later calls do
    // nothing. The cast to void silences the unused-variable warning.
    static const bool done = [] {
        RegisterStartUpObject(TStartUpSlot::CustomEditors,
                              [](TMainForm &) { return std::make_unique<TCustomEditorsDataModule>(); });
        return true;
    }();
    (void)done;
}

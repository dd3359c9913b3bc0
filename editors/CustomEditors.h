#pragma once
// The custom editors: one module, made at start-up after the point editor and living to the end, whose
// floating actions show themselves by the selection and open the small item dialogs at the mouse (lane
// arrow, traffic island, guide axis, design line, plan sheet). It also centres lane arrows between their
// lines, picks an island's hatch start, selects the items that refer to an axis and reports design lines.
//
// The window clicks an action by its key whether or not its button shows, and seven of these actions take
// E: each is enabled exactly while it is shown, and checks the selection again when it runs. Of two shown
// actions with one key the one made first wins (Axis before AxisSelectReferenced, DesignLine before
// DesignLineRep).
#include "editors/EditorKit.h"
#include "shell/Qk2Root.h"

#include <QPoint>

#include <functional>
#include <vector>

// The plan sheet editor (sheet, screen point). Plan sheets live in the exchange unit, which puts its editor
// here at start-up; without one the action does nothing.
using TPlanSheetEditor = std::function<void(TAbstractItem &sheet, const QPoint &pos)>;
void SetPlanSheetEditor(TPlanSheetEditor editor);

class TCustomEditorsDataModule : public TQk2RootDatamodule {
    Q_OBJECT
public:
    explicit TCustomEditorsDataModule(QObject *parent = nullptr);
    ~TCustomEditorsDataModule() override;

    TFloatingAction *ArrowRazmet = nullptr, *ArrowRazmetArrange = nullptr, *Ostrovok = nullptr,
                    *OstrovokMainP = nullptr, *PlanDefine = nullptr, *Axis = nullptr,
                    *AxisSelectReferenced = nullptr, *DesignLine = nullptr, *DesignLineRep = nullptr;

    // ---- What the actions do (on the editor selection)
    // Every selected lane arrow centred between its lines.
    static void ArrangeArrows();
    // The island's hatch starts at the current vertex of its point list; "Нет выбранной точки." without one.
    static void PickHatchStart();
    // The selection becomes every item whose reference axis (the main axis for items without their own)
    // is the selected axis, in type-code and list order.
    static void SelectReferenced();
    // "Таблица оформительских линий": a row per selected active design line.
    static TReportSpec DesignLineReport();
};

void RegisterCustomEditors();

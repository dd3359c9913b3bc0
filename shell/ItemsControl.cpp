/*
 * Manages the selection of items in the active street of the plan and the commands that act on it:
 * picking with the mouse, selecting whole types or groups, creating, copying, pasting, deleting
 * and converting items, and drawing the selection over the plan. TItemsControlModule reaches the
 * main window only through the TItemsControlHost callbacks, which ItemsControlHostOf fills from a
 * TMainForm, so each host call is guarded against an empty callback. The selection itself is kept
 * by the street, not by the module; the module reads it afresh on each call and ends most commands
 * with a host refresh. The first module constructed takes the instance slot and serves street
 * tables and the table-to-geometry form until it is destroyed. An item under creation is tracked
 * in creating_ and deleted at a later refresh if it was left incomplete.
 */
#include "shell/ItemsControl.h"

#include "engine/Cp1251Qt.h"
#include "engine/DataFiles.h"
#include "engine/DxOverlay.h"
#include "engine/DxTexture.h"
#include "engine/NumText.h"
#include "engine/Reg_Shell.h"
#include "engine/StreetError.h"
#include "model/AbstractItem.h"
#include "model/AxisSpan.h"
#include "model/ItemConversion.h"
#include "model/ItemList.h"
#include "model/ItemSetRules.h"
#include "model/ItemTypeCodes.h"
#include "model/PolygonItem.h"
#include "model/StreetStructure.h"
#include "shell/InfoStringActions.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"
#include "shell/MainPlan.h"
#include "shell/ModuleRows.h"
#include "shell/PointEditOps.h"
#include "shell/PointsEditor.h"
#include "shell/ReportTable.h"
#include "shell/StartUp.h"
#include "shell/StreetTableForm.h"
#include "shell/StreetsHolder.h"
#include "shell/TagSetEditorForm.h"
#include "shell/TblToGeometryForm.h"
#include "shell/UserPrompts.h"

#include <QColor>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

namespace {

// Category under which MakeActionsFromRows registers every action of this module.
const QString Category = QStringLiteral("Управление объектами");
// Settings section from which CreateSet and DrawHatch are read at construction and to which they
// are written at destruction.
const Cp1251String Section("ItemsControl");

// Function-local static holding the registered module; the constructor fills it only when it is
// empty, and the destructor clears it only when it holds that module.
TItemsControlModule *&InstanceSlot() {
    static TItemsControlModule *instance = nullptr;
    return instance;
}

QString DisplayName(int code) {
    return ToQString(ItemTypeDisplayName(code));
}

// Every type code from 0 to ItemTypeCount - 1; offered as the full choice when editing the visible
// layers.
TItemTypeSet AllTypeCodes() {
    TItemTypeSet s;
    for (int c = 0; c < ItemTypeCount; ++c)
        s.Include(c);
    return s;
}

// All type codes except the three that NotCreatable also lists; the creation menu and its tuning
// dialog offer only these.
TItemTypeSet CreatableTypes() {
    TItemTypeSet s = AllTypeCodes();
    for (int c : {HouseTypeCode, RoadWallTypeCode, PictureTypeCode})
        s.Exclude(c);
    return s;
}

// Shown when a conversion is asked for a selection holding more than one type.
const QString MixedConversion =
    QStringLiteral("Преобразование типов: исходная выборка должна содержать объекты одного типа.");

} // namespace

// Filter of SelectPolygon (key S); a pick considers only the types that are both in the filter and
// visible, because the filter is intersected with Visible().
const TItemTypeSet TItemsControlModule::PolygonPickTypes{
    RazdPolTypeCode, RoadWayTypeCode,      TrotuarTypeCode,  GazonTypeCode,    ObochTypeCode,
    HouseTypeCode,   DesignFigureTypeCode, OstrovokTypeCode, CalcAreaTypeCode, SqDefectTypeCode};
// Filter of SelectLine (key L), intersected with the visible layers in the same way.
const TItemTypeSet TItemsControlModule::LinePickTypes{
    BortTypeCode,    RoadWallTypeCode,   LineRazmetTypeCode,    RazmetStopTypeCode,  ZebraTypeCode,
    TramWayTypeCode, DesignLineTypeCode, ArcCoordsTypeCode,     RazmerTypeCode,      RazmetLabelPlaceTypeCode,
    AxisTypeCode,    LnDefectTypeCode,   RadiusMeasureTypeCode, SlopeMeasureTypeCode};
// Filter of SelectPoint (key P), intersected with the visible layers in the same way.
const TItemTypeSet TItemsControlModule::PointPickTypes{
    ArrowRazmetTypeCode, RazmetTextTypeCode, RazmetZnakTypeCode, PictureTypeCode,
    DesignBlockTypeCode, TextLabelTypeCode,  ZnakTypeCode,       RoadSignTypeCode,
    KMSignTypeCode,      RulerTypeCode,      KolodTypeCode,      ReshetTypeCode,
    SvetoforTypeCode,    StopTypeCode,       KernTypeCode,       PlanDefineTypeCode};
const TItemTypeSet TItemsControlModule::NotCreatable{HouseTypeCode, RoadWallTypeCode, PictureTypeCode};

// Binds each host callback to the given form; the lambdas capture the form by reference, so the
// returned host must not outlive the form.
TItemsControlHost ItemsControlHostOf(TMainForm &form) {
    TItemsControlHost host;
    host.Street = [&form]() -> TStreetStructure * { return form.Holder().FindActiveStreet(); };
    host.ScreenToGround = [&form](int x, int y) { return form.MainPlanDrawer().ScreenToGround(x, y); };
    host.ViewSize = [&form](int &w, int &h) { return form.MainPlanDrawer().GetViewSize(w, h); };
    host.VisibleLayers = [&form] { return form.VisibleLayers(); };
    host.SetVisibleLayers = [&form](const TItemTypeSet &s) { form.SetVisibleLayers(s); };
    host.Refresh = [&form] { form.RefreshAll(); };
    host.MouseMode = [&form] { return form.MouseMode(); };
    host.SetMouseMode = [&form](TMouseEvents *m) { form.SetMouseMode(m); };
    host.ShowAt = [&form](const TXYZ &p) {
        form.MainPlanDrawer().SetCenter(p);
        form.ShowPlan();
    };
    host.WindowParent = [&form]() -> QWidget * { return &form; };
    // Looks the serial up among the holder's streets, makes the match active only when it is not
    // already, and returns it; nullptr when no street has that serial.
    host.ActivateStreet = [&form](uint64_t serial) -> TStreetStructure * {
        TStreetsHolderModule &holder = form.Holder();
        for (int i = 0; i < holder.Count(); ++i)
            if (holder.Streets(i).Serial() == serial) {
                if (holder.ActiveIndex() != i)
                    holder.SetActiveIndex(i);
                return &holder.Streets(i);
            }
        return nullptr;
    };
    host.RaiseMainWindow = [&form] {
        form.show();
        form.raise();
        form.activateWindow();
    };
    host.AddClipMenuAction = [&form](QAction *a) {
        // The menu bar's own entry of that name runs the action; one it lacks joins the menu.
        if (BindMenuEntry(form, a->objectName(), a, [a] { a->trigger(); }))
            return;
        if (QMenu *menu = form.MenuNamed(QStringLiteral("ClipMI")))
            menu->addAction(a);
    };
    // The listener lists are passed as pointers to the form's members; the module adds to them at
    // construction and removes its entries at destruction.
    host.DrawListeners = &form.DrawListeners;
    host.UpdateListeners = &form.UpdateListeners;
    return host;
}

// The static's initialiser runs its lambda only on the first call, so repeated calls register no
// second start-up factory.
void RegisterItemsControl() {
    static const bool done = [] {
        RegisterStartUpObject(TStartUpSlot::ItemsControl,
                              [](TMainForm &form) { return std::make_unique<TItemsControlModule>(form); });
        return true;
    }();
    (void)done;
}

TItemsControlModule *TItemsControlModule::Instance() {
    return InstanceSlot();
}

// Builds the host from the form and delegates to the host-based constructor.
TItemsControlModule::TItemsControlModule(TMainForm &form, QObject *parent)
    : TItemsControlModule(ItemsControlHostOf(form), parent) {}

TItemsControlModule::TItemsControlModule(TItemsControlHost host, QObject *parent)
    : TQk2RootDatamodule(parent), host_(std::move(host)) {
    setObjectName(QStringLiteral("ItemsControl"));
    // FindItemMode is a child of the module; while the host has it as its mouse mode, its three
    // handlers route plan mouse events to MouseDown, MouseMove and MouseUp.
    FindItemMode = new TMouseEvents(this);
    FindItemMode->setObjectName(QStringLiteral("FindItemMode"));
    FindItemMode->Description = QStringLiteral("Выбор объектов");
    FindItemMode->OnMouseDown = [this](TMouseEvents *, const TMouseEventArgs &e) { MouseDown(e); };
    FindItemMode->OnMouseMove = [this](TMouseEvents *, const TMouseEventArgs &e) { MouseMove(e); };
    FindItemMode->OnMouseUp = [this](TMouseEvents *, const TMouseEventArgs &e) { MouseUp(e); };

    // Predicates for the action rows; they read the module's state and the selection when called,
    // not when the rows are built.
    auto selectOn = [this] { return selectActionsEnabled_; };
    auto count = [this] { return static_cast<int>(Selection().size()); };
    auto some = [count] { return count() > 0; };
    auto never = [] { return false; };
    auto canCopy = [this] {
        const TAbstractItem *c = CurrentItem();
        return c && c->Points.Count() > 0;
    };
    // True only for two or more selected items of different types; a single item never counts as
    // mixed.
    auto mixed = [this] {
        const std::vector<TAbstractItem *> sel = Selection();
        return sel.size() > 1 && !AllOfOneType(sel);
    };
    // Pasting needs both a filled buffer and an active street to paste into.
    auto canPaste = [this] { return !BufferEmpty() && Street() != nullptr; };

    // Each row gives an action's name, hint, shortcut, enabled and visible predicates, command and
    // the member named by Slot; CopySample is enabled for at most one selected item, since it acts
    // on exactly one or on none.
    const TActionRow actions[] = {
        {.Name = "VisibleLayers",
         .Hint = QStringLiteral("Отображаемые слои"),
         .Enabled = selectOn,
         .Visible = selectOn,
         .Execute =
             [this] {
                 // Starts the dialog from the current visible layers; the host's layers change
                 // only when the dialog is accepted, but the plan is refreshed either way.
                 TItemTypeSet layers = Visible();
                 if (UserPrompts().EditTypeSet(QStringLiteral("Отображаемые слои"), AllTypeCodes(), layers) &&
                     host_.SetVisibleLayers)
                     host_.SetVisibleLayers(layers);
                 Refresh();
             },
         .Slot = &VisibleLayersAction,
         .MouseUp =
             [this](TFloatingAction *, const TMouseEventArgs &e) {
                 // Only a plain right click opens the preset popup; any other button or a held
                 // modifier does nothing here.
                 if (e.Button != Qt::RightButton || e.Modifiers != Qt::NoModifier)
                     return;
                 TItemTypeSet preset;
                 if (TTagSetEditorForm::PopupPresets(Visible(), preset) && host_.SetVisibleLayers) {
                     host_.SetVisibleLayers(preset);
                     Refresh();
                 }
             }},
        {.Name = "SelectPolygon",
         .Hint = QStringLiteral("Выбор площадных объектов. "),
         .Key = QKeySequence(Qt::Key_S),
         .Enabled = selectOn,
         .Visible = selectOn,
         .Execute = [this] { StartPicking(PolygonPickTypes, PickPolygonCursor); },
         .Slot = &SelectPolygon},
        {.Name = "SelectLine",
         .Hint = QStringLiteral("Выбор линейных объектов. "),
         .Key = QKeySequence(Qt::Key_L),
         .Enabled = selectOn,
         .Visible = selectOn,
         .Execute = [this] { StartPicking(LinePickTypes, PickLineCursor); },
         .Slot = &SelectLine},
        {.Name = "SelectPoint",
         .Hint = QStringLiteral("Выбор точечных объектов. "),
         .Key = QKeySequence(Qt::Key_P),
         .Enabled = selectOn,
         .Visible = selectOn,
         .Execute = [this] { StartPicking(PointPickTypes, PickPointCursor); },
         .Slot = &SelectPoint},
        {.Name = "SelectAny",
         .Hint = QStringLiteral("Выбор из произвольного набора слоев"),
         .Key = QKeySequence(Qt::Key_F),
         .Enabled = selectOn,
         .Visible = selectOn,
         .Execute = [this] { StartPicking(Visible(), PickAnyCursor); },
         .Slot = &SelectAny},
        {.Name = "SelectSpecial",
         .Hint = QStringLiteral("Выбор объектов заданного типа"),
         .Enabled = selectOn,
         .Visible = selectOn,
         .Execute =
             [this] {
                 // PopupTypeMenu returns -1 when the menu is dismissed, so picking starts only for
                 // a chosen type, with a filter of that one code.
                 const int code = PopupTypeMenu(true);
                 if (code >= 0)
                     StartPicking({code}, PickOfTypeCursor);
             },
         .Slot = &SelectSpecial},
        {.Name = "SelectAll",
         .Hint = QStringLiteral("Выбрать все объекты данного типа"),
         .Enabled = selectOn,
         .Visible = selectOn,
         .Execute =
             [this] {
                 // Replaces the selection with every active item of the chosen type; inactive
                 // items are skipped, and only visible types are offered.
                 const int code = PopupTypeMenu(true);
                 TStreetStructure *s = Street();
                 if (code < 0 || !s)
                     return;
                 s->Selection().Clear();
                 for (const auto &item : s->Lists(code))
                     if (item->Active)
                         s->Selection().AddItem(item.get());
                 Refresh();
             },
         .Slot = &SelectAll},
        {.Name = "FilterSelection",
         .Hint = QStringLiteral("Фильтровать выбранное"),
         .Enabled = mixed,
         .Visible = mixed,
         .Execute =
             [this] {
                 // Offers only the types present in the selection, all ticked at first; items of
                 // the unticked types are removed. Example: three BortTypeCode items and two
                 // GazonTypeCode items, with the latter unticked, leave the three BortTypeCode
                 // items.
                 TStreetStructure *s = Street();
                 if (!s)
                     return;
                 TItemTypeSet types;
                 for (TAbstractItem *i : Selection())
                     types.Include(i->GetTypeCode());
                 TItemTypeSet keep = types;
                 if (!UserPrompts().EditTypeSet(QStringLiteral("Оставить в выборке типы: "), types, keep))
                     return;
                 // Selection() returns a copy, so removing items from the street's selection
                 // inside this loop does not disturb the iteration.
                 for (TAbstractItem *i : Selection())
                     if (!keep.Contains(i->GetTypeCode()))
                         s->Selection().Remove(i);
                 Refresh();
             },
         .Slot = &FilterSelection},
        {.Name = "UniReport",
         .Hint = QStringLiteral("Унифицированная таблица"),
         .Enabled = some,
         .Visible = some,
         .Execute =
             [this] {
                 // Builds the table from the current selection and shows it bound to the active
                 // street; without a street nothing is shown.
                 if (TStreetStructure *s = Street())
                     TStreetTableForm::ShowStreetTable(QStringLiteral("Унифицированная таблица"),
                                                       MakeUnifiedTable(Selection()), *s,
                                                       host_.WindowParent ? host_.WindowParent() : nullptr);
             },
         .Slot = &UniReport},
        {.Name = "RubricReport",
         .Hint = QStringLiteral("Таблица по рубрике"),
         .Enabled = never,
         .Visible = never,
         .Slot = &RubricReport},
        {.Name = "ClearSelection",
         .Hint = QStringLiteral("Очистить выборку. "),
         .Key = QKeySequence(Qt::Key_Escape),
         .Enabled = some,
         .Execute = [this] { ClearSelection(); },
         .Slot = &ClearSelectionAction},
        {.Name = "CreateItem",
         .Hint = QStringLiteral("Создать объект. "),
         .Key = QKeySequence(Qt::Key_N),
         .Enabled = selectOn,
         .Visible = selectOn,
         .Execute = [this] { ChooseNewItem(); },
         .Slot = &CreateItemAction},
        {.Name = "CopyItems",
         .Hint = QStringLiteral("Копировать выбранное. "),
         .Key = QKeySequence(Qt::CTRL | Qt::Key_C),
         .Enabled = canCopy,
         .Visible = canCopy,
         .Execute = [this] { CopyItems(); },
         .Slot = &CopyItemsAction},
        {.Name = "CopySample",
         .Hint = QStringLiteral("Копировать образец. "),
         .Key = QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_C),
         .Enabled = [count] { return count() < 2; },
         .Visible = never,
         .Execute = [this] { CopySample(); },
         .Slot = &CopySampleAction},
        {.Name = "PasteItems",
         .Hint = QStringLiteral("Вставить скопированное"),
         .Key = QKeySequence(Qt::CTRL | Qt::Key_V),
         .Enabled = canPaste,
         .Visible = canPaste,
         .Execute = [this] { PasteItems(); },
         .Slot = &PasteItemsAction},
        {.Name = "CopyAndPaste",
         .Hint = QStringLiteral("Скопировать и вставить."),
         .Key = QKeySequence(Qt::Key_Insert),
         .Enabled = canCopy,
         .Visible = canCopy,
         .Execute = [this] { CopyAndPaste(); },
         .Slot = &CopyAndPasteAction},
        {.Name = "DeleteItems",
         .Hint = QStringLiteral("Удалить выбранное. "),
         .Key = QKeySequence(Qt::Key_Delete),
         .Enabled = some,
         .Visible = some,
         .Execute = [this] { DeleteSelected(); },
         .Slot = &DeleteItemsAction},
        {.Name = "RepeatCreate",
         .Key = QKeySequence(Qt::SHIFT | Qt::Key_N),
         .Enabled = [this] { return lastCreated_ >= 0; },
         .Visible = never,
         .Execute =
             [this] {
                 // CreateItem sets lastCreated_ only after an item was added, so this repeats the
                 // last type that was actually created.
                 if (lastCreated_ >= 0)
                     CreateItem(lastCreated_);
             },
         .Slot = &RepeatCreate},
        {.Name = "ShowSelection",
         .Hint = QStringLiteral("Выбранное в центр"),
         .Key = QKeySequence(Qt::Key_Clear),
         .Enabled = canCopy,
         .Execute = [this] { ShowSelection(); },
         .Slot = &ShowSelectionAction},
        {.Name = "CoordSystem",
         .Hint = QStringLiteral("Система координат"),
         .Enabled = selectOn,
         .Visible = selectOn,
         .Execute =
             [this] {
                 // Passes the toggle's down state after the click to OnCoordSystem, if one is set.
                 if (OnCoordSystem)
                     OnCoordSystem(CoordSystem->GetDown());
                 Refresh();
             },
         .Slot = &CoordSystem,
         .Toggle = true},
    };
    MakeActionsFromRows(this, Category, actions);

    const QColor window = QColor(Qt::white), teal = QColor(0, 128, 128);
    const TInfoRow infoRows[] = {
        {.Name = "SelectedCountInfo",
         .Caption = QStringLiteral("Выбрано объектов"),
         .Category = QStringLiteral("Выборка"),
         .Text = teal,
         .Back = window,
         .Value =
             [this](TInfoStringAction &a) {
                 // With ten or more items the tooltip lists one line per type with its count,
                 // ordered by type code through the std::map; with fewer it lists each item's
                 // display name. Example: 12 items, 7 of code 3 and 5 of code 9, give two lines,
                 // code 3 first. The value shown is the item count in either case.
                 const std::vector<TAbstractItem *> sel = Selection();
                 QStringList lines;
                 if (sel.size() >= 10) {
                     std::map<int, int> perType;
                     for (const TAbstractItem *i : sel)
                         ++perType[i->GetTypeCode()];
                     for (const auto &[code, n] : perType)
                         lines << DisplayName(code) + QStringLiteral(" - ") + QString::number(n) +
                                      QStringLiteral(" шт.");
                 } else {
                     for (const TAbstractItem *i : sel)
                         lines << ToQString(i->GetDisplayName());
                 }
                 a.setToolTip(lines.join(QLatin1Char('\r')));
                 return QString::number(sel.size());
             },
         .Slot = &SelectedCountInfo},
        {.Name = "SelectedDescription",
         .Caption = QStringLiteral("Тип"),
         .Category = QStringLiteral("Выборка"),
         .Text = teal,
         .Back = window,
         .Valid = [this] { return CurrentItem() != nullptr; },
         .Value =
             [this](TInfoStringAction &a) {
                 // Empty for no selection, the first item's display name when all are of one type,
                 // otherwise grey asterisks.
                 const std::vector<TAbstractItem *> sel = Selection();
                 if (sel.empty())
                     return QString();
                 if (AllOfOneType(sel))
                     return ToQString(sel.front()->GetDisplayName());
                 a.TextColor = QColor(0x80, 0x80, 0x80);
                 return QStringLiteral("***");
             },
         .Click =
             [this] {
                 // Clicking the type field converts the selection; a mixed selection is refused
                 // before the type menu opens.
                 const std::vector<TAbstractItem *> sel = Selection();
                 if (sel.empty())
                     return;
                 if (!AllOfOneType(sel)) {
                     UserPrompts().ShowMessage(TPromptKind::Error, MixedConversion);
                     return;
                 }
                 // The menu lists all types, not only the visible ones, and enables only those
                 // with an item class.
                 const int code = PopupTypeMenu(false);
                 if (code >= 0)
                     ConvertSelection(code);
             },
         .ToolTip = QStringLiteral("Тип выбранных объектов"),
         .Slot = &SelectedDescription},
    };
    MakeInfoLinesFromRows(this, infoRows);

    // This action is not among the rows: the host either binds it to a menu-bar entry of the same
    // object name or adds it to the clip menu.
    PasteNoShiftAction = new QAction(QStringLiteral("Вставить без смещения"), this);
    PasteNoShiftAction->setObjectName(QStringLiteral("PasteNoShiftMI"));
    connect(PasteNoShiftAction, &QAction::triggered, this, [this] { PasteNoShift(); });
    if (host_.AddClipMenuAction)
        host_.AddClipMenuAction(PasteNoShiftAction);

    // CreateSet is stored as type names; DrawHatch defaults to true when no value is stored.
    CreateSet = NamesToTypeSet(RegReadString(Section, Cp1251String("CreateSet")));
    DrawHatch = RegReadBool(Section, Cp1251String("DrawHatch"), true);
    // The menu lists must exist before ChooseNewItem or PopupTypeMenu can offer anything.
    BuildMenus();
    // Draws the selection overlay on each plan draw; the token is kept so that the destructor can
    // remove the listener.
    if (host_.DrawListeners)
        drawToken_ = host_.DrawListeners->Add([this](const TDxDrawParams &p) { DrawSelection(p); });
    // Every command ends with a refresh: the moment to see whether the item being created was left.
    if (host_.UpdateListeners)
        updateToken_ = host_.UpdateListeners->Add([this] { EndCreation(false); });
    // When a street frees items, the item under creation is forgotten if it is among them, so
    // EndCreation never reaches a freed item.
    freeingToken_ =
        AddItemsFreeingListener([this](TStreetStructure &, std::span<TAbstractItem *const> items) {
            if (std::find(items.begin(), items.end(), creating_) != items.end())
                creating_ = nullptr;
        });
    // Only the first live module takes the instance slot and serves street tables and
    // TTblToGeometryForm; later modules work only through their own host.
    if (!InstanceSlot()) {
        InstanceSlot() = this;
        // Table windows select through this module, in the street each table belongs to.
        TStreetTableHost tables;
        // Without a host callback, only the active street can be returned, and only when its
        // serial matches.
        tables.ActivateStreet = [this](uint64_t serial) -> TStreetStructure * {
            if (host_.ActivateStreet)
                return host_.ActivateStreet(serial);
            TStreetStructure *s = Street();
            return s != nullptr && s->Serial() == serial ? s : nullptr;
        };
        tables.ClearSelection = [this] { ClearSelection(); };
        tables.ShowSelection = [this] { ShowSelection(); };
        tables.Refresh = [this] { Refresh(); };
        tables.RaiseMainWindow = host_.RaiseMainWindow;
        SetStreetTableHost(tables);
        TTblToGeometryForm::CurrentStreet = [this] { return Street(); };
        TTblToGeometryForm::Refresh = [this] { Refresh(); };
    }
}

// The global roles are released only when this module holds them, so another module's
// registrations are left alone.
TItemsControlModule::~TItemsControlModule() {
    if (InstanceSlot() == this) {
        InstanceSlot() = nullptr;
        SetStreetTableHost({});
        TTblToGeometryForm::CurrentStreet = nullptr;
        TTblToGeometryForm::Refresh = nullptr;
    }
    try {
        // Settings written here are read back by the next construction.
        RegWriteBool(Section, Cp1251String("DrawHatch"), DrawHatch);
        RegWriteString(Section, Cp1251String("CreateSet"), TypeSetToNames(CreateSet));
    } catch (const std::exception &) {
        // Settings that cannot be written are no reason to fail the end of the program.
    }
    // Listeners are removed before the module's members are destroyed, so no draw, update or
    // freeing callback reaches a destroyed module.
    if (host_.DrawListeners)
        host_.DrawListeners->Remove(drawToken_);
    if (host_.UpdateListeners)
        host_.UpdateListeners->Remove(updateToken_);
    RemoveItemsFreeingListener(freeingToken_);
    FindItemMode->OnDestroy = nullptr;
    // If the plan is still in this module's pick mode, the host's mode is reset so the host keeps
    // no pointer to a mode object that is destroyed with the module.
    if (host_.MouseMode && host_.SetMouseMode && host_.MouseMode() == FindItemMode)
        host_.SetMouseMode(nullptr);
}

void TItemsControlModule::Refresh() const {
    if (host_.Refresh)
        host_.Refresh();
}

TItemTypeSet TItemsControlModule::Visible() const {
    // Without a host callback, every type counts as visible.
    return host_.VisibleLayers ? host_.VisibleLayers() : FullTypeSet();
}

// ---- Selection

TStreetStructure *TItemsControlModule::Street() const {
    return host_.Street ? host_.Street() : nullptr;
}

// Copies the street's selection slots, leaving out empty ones; empty when there is no active
// street. Callers get a snapshot, so they may change the selection while iterating over it.
std::vector<TAbstractItem *> TItemsControlModule::Selection() const {
    std::vector<TAbstractItem *> out;
    if (TStreetStructure *s = Street())
        for (TAbstractItem *i : s->Selection().Slots())
            if (i)
                out.push_back(i);
    return out;
}

// The first selection slot is the current item; nullptr when there is no street or nothing is
// selected.
TAbstractItem *TItemsControlModule::CurrentItem() const {
    TStreetStructure *s = Street();
    return s && s->Selection().Count() > 0 ? s->Selection().Items(0) : nullptr;
}

// Gates every row whose predicates are selectOn; the refresh lets the actions take up their new
// state.
void TItemsControlModule::SetSelectActionsEnabled(bool value) {
    selectActionsEnabled_ = value;
    Refresh();
}

// An item not yet selected replaces the whole selection; one already selected is moved to the
// front, becoming the current item while the others stay selected.
void TItemsControlModule::SelectItem(TAbstractItem *item) {
    TStreetStructure *s = Street();
    if (!s || !item)
        return;
    TConnectedItems &sel = s->Selection();
    if (sel.IndexOf(item) < 0) {
        sel.Clear();
        sel.AddItem(item);
    } else {
        sel.Move(item, 0);
    }
    Refresh();
}

// Adds or removes one item without touching the rest of the selection; MouseDown uses it for
// Shift-clicks.
void TItemsControlModule::ToggleItem(TAbstractItem *item) {
    TStreetStructure *s = Street();
    if (!s || !item)
        return;
    if (s->Selection().IndexOf(item) >= 0)
        s->Selection().Remove(item);
    else
        s->Selection().AddItem(item);
    Refresh();
}

// Scans the lists of every type and selects each item whose group name matches by SameText; the
// earlier selection is cleared even when nothing matches.
void TItemsControlModule::SelectGroup(const Cp1251String &name) {
    TStreetStructure *s = Street();
    if (!s)
        return;
    s->Selection().Clear();
    for (int code = 0; code < ItemTypeCount; ++code)
        for (const auto &item : s->Lists(code))
            if (SameText(item->GroupName(), name))
                s->Selection().AddItem(item.get());
    Refresh();
}

// The plan is refreshed even without an active street.
void TItemsControlModule::ClearSelection() {
    if (TStreetStructure *s = Street())
        s->Selection().Clear();
    Refresh();
}

// ---- Picking

void TItemsControlModule::StartPicking(const TItemTypeSet &filter, int cursor) {
    PickFilter = filter;
    FindItemMode->Cursor = cursor;
    if (host_.SetMouseMode)
        host_.SetMouseMode(FindItemMode);
    Refresh();
}

// The pick radius is PickPixels screen pixels in ground units: pixels (x, y) and (x+1, y+1) are
// one pixel diagonal apart on the ground, and 0.707, about 1/√2, turns that into one pixel's side.
// Example: a diagonal of 0.0141 gives about 0.01 per pixel, so a PickPixels of 5 gives a radius of
// 0.05.
std::vector<TAbstractItem *> TItemsControlModule::PickCandidates(int x, int y) const {
    std::vector<TAbstractItem *> out;
    TStreetStructure *s = Street();
    if (!s || !host_.ScreenToGround)
        return out;
    const TXYZ w = host_.ScreenToGround(x, y), next = host_.ScreenToGround(x + 1, y + 1);
    const double pixel = 0.707 * std::hypot(double(next.x) - w.x, double(next.y) - w.y);
    s->CollectNearestItems(w, PickFilter & Visible(), PickPixels * pixel, {}, out);
    return out;
}

// Ctrl with only the left button down opens a rubber band at the pointer; any other left press is
// ignored. A right press picks: Ctrl with two or more candidates offers a menu of them, Shift
// toggles the hit, otherwise the hit becomes the current item.
void TItemsControlModule::MouseDown(const TMouseEventArgs &e) {
    if (e.Button == Qt::LeftButton && e.Buttons == Qt::LeftButton && e.Modifiers == Qt::ControlModifier) {
        bandStart_ = bandEnd_ = QPoint(e.X, e.Y);
        rubberBand_ = true;
        return;
    }
    if (e.Button != Qt::RightButton)
        return;
    const std::vector<TAbstractItem *> candidates = PickCandidates(e.X, e.Y);
    if (candidates.empty())
        return;
    TAbstractItem *hit = candidates.front();
    if (e.Modifiers.testFlag(Qt::ControlModifier) && candidates.size() >= 2) {
        QStringList entries;
        for (const TAbstractItem *c : candidates)
            entries << ToQString(c->GetDisplayName());
        const int chosen = UserPrompts().PopupMenu(entries);
        // A dismissed menu gives a negative index, which cancels the pick.
        if (chosen < 0 || chosen >= int(candidates.size()))
            return;
        hit = candidates[std::size_t(chosen)];
    }
    if (e.Modifiers.testFlag(Qt::ShiftModifier)) {
        ToggleItem(hit);
        return;
    }
    if (hit == CurrentItem() && hit->Points.Count() > 0) {
        // A click on the current item moves its current point to the vertex nearest to the pointer: the
        // point editor's choice when it is there.
        if (TPointsEditorModule *editor = PointsEditorModule(); editor && editor->EditedItem() == hit) {
            editor->SelectNearestPoint(e.X, e.Y);
            SelectItem(hit);
            return;
        }
        // ScreenToGround is present here, because PickCandidates returns nothing without it. The
        // nearest vertex is found by plan distance in x and y; only a strictly smaller distance
        // replaces the best, so ties keep the lower index, e.g. distances 3, 1, 1 give index 1.
        const TXYZ w = host_.ScreenToGround(e.X, e.Y);
        int best = 0;
        double bestD = 0;
        for (int i = 0; i < hit->Points.Count(); ++i) {
            const TXYZ p = hit->Points.GetPoint(i);
            const double d = std::hypot(double(p.x) - w.x, double(p.y) - w.y);
            if (i == 0 || d < bestD) {
                best = i;
                bestD = d;
            }
        }
        hit->Points.CurrentIndex = best;
    }
    SelectItem(hit);
}

// Each move while the band is open adds the items lying wholly inside it; nothing is ever removed,
// so shrinking the band keeps what was already added.
void TItemsControlModule::MouseMove(const TMouseEventArgs &e) {
    if (!rubberBand_)
        return;
    bandEnd_ = QPoint(e.X, e.Y);
    TStreetStructure *s = Street();
    if (!s || !host_.ScreenToGround)
        return;
    // The corners are mapped to the ground one by one, so a rotated view gives a rotated
    // quadrilateral; the axis-aligned box around them only bounds the search.
    const TXYZ c[4] = {host_.ScreenToGround(bandStart_.x(), bandStart_.y()),
                       host_.ScreenToGround(bandStart_.x(), bandEnd_.y()),
                       host_.ScreenToGround(bandEnd_.x(), bandEnd_.y()),
                       host_.ScreenToGround(bandEnd_.x(), bandStart_.y())};
    TItemBounds box{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const TXYZ &p : c) {
        box.MinX = std::min<double>(box.MinX, p.x);
        box.MinY = std::min<double>(box.MinY, p.y);
        box.MaxX = std::max<double>(box.MaxX, p.x);
        box.MaxY = std::max<double>(box.MaxY, p.y);
    }
    std::vector<TAbstractItem *> near;
    s->ItemsNearRect(box, PickFilter & Visible(), near);
    for (TAbstractItem *item : near) {
        if (!item->Active || item->Points.Count() == 0)
            continue;
        // An item counts only when every vertex lies in one of the two triangles that split the
        // quadrilateral along its c[0]–c[2] diagonal; the loop stops at the first vertex outside.
        bool inside = true;
        for (int i = 0; i < item->Points.Count() && inside; ++i) {
            const TXYZ p = item->Points.GetPoint(i);
            inside = PointInTriangle(p, c[0], c[1], c[2]) || PointInTriangle(p, c[2], c[3], c[0]);
        }
        if (inside)
            s->Selection().AddItem(item);
    }
    Refresh();
}

// Closes the band; the items it added stay selected.
void TItemsControlModule::MouseUp(const TMouseEventArgs &) {
    if (!rubberBand_)
        return;
    rubberBand_ = false;
    Refresh();
}

// ---- Menus and creation

void TItemsControlModule::BuildMenus() {
    newItemMenu_.clear();
    allTagsMenu_.clear();
    for (int category = 0; category <= 6; ++category) {
        for (int code = 0; code < ItemTypeCount; ++code) {
            if (ItemTypeCategory(code) != category)
                continue;
            const QString cls = QString::fromLatin1(ItemTypeClassName(code));
            newItemMenu_.push_back({QStringLiteral("NewItemMI_") + cls, DisplayName(code), code});
            allTagsMenu_.push_back({QStringLiteral("ItemMI_") + cls, DisplayName(code), code});
        }
        newItemMenu_.push_back({QString(), QStringLiteral("-"), -1});
        allTagsMenu_.push_back({QString(), QStringLiteral("-"), -1});
    }
    // Only the creation menu ends with the tuning entry, which has tag -1 but a name, so it is not
    // treated as a separator.
    newItemMenu_.push_back({QStringLiteral("NewItemTuningMI"), QStringLiteral("Настройка..."), -1});
}

// Keeps the separators, the tuning entry and only the offered types, where offered means in
// CreateSet and creatable. Example: with nothing offered in categories 0 and 1 and one type
// offered in category 2, the result begins with that type, then its separator.
std::vector<TItemMenuEntry> TItemsControlModule::VisibleNewItemEntries() const {
    const TItemTypeSet offered = CreateSet & CreatableTypes();
    std::vector<TItemMenuEntry> out;
    for (const TItemMenuEntry &e : newItemMenu_) {
        const bool separator = e.Tag < 0 && e.Name.isEmpty();
        // The categories with nothing offered leave no separator behind: none first, none twice.
        if (separator && (out.empty() || (out.back().Tag < 0 && out.back().Name.isEmpty())))
            continue;
        if (e.Tag < 0 || offered.Contains(e.Tag))
            out.push_back(e);
    }
    return out;
}

// Entries of types without an item class are shown disabled; separators and the tuning entry stay
// enabled.
void TItemsControlModule::ChooseNewItem() {
    const std::vector<TItemMenuEntry> entries = VisibleNewItemEntries();
    std::vector<TMenuEntry> shown;
    for (const TItemMenuEntry &e : entries)
        shown.push_back({e.Caption, e.Tag < 0 || HasItemClass(e.Tag)});
    const int chosen = UserPrompts().PopupEntries(shown);
    // A negative or out-of-range index means the menu was dismissed.
    if (chosen < 0 || chosen >= int(entries.size()))
        return;
    const TItemMenuEntry &e = entries[std::size_t(chosen)];
    if (e.Tag >= 0)
        CreateItem(e.Tag);
    else if (e.Name == QStringLiteral("NewItemTuningMI"))
        EditCreateSet();
}

// With an active street the street's list decides; without one, the global ItemClasses table does.
// Codes outside the type range give false before either is indexed.
bool TItemsControlModule::HasItemClass(int typeCode) const {
    if (!IsItemTypeCode(typeCode))
        return false;
    if (TStreetStructure *s = Street())
        return s->Lists(typeCode).ItemClass() != nullptr;
    return ItemClasses[typeCode] != nullptr;
}

void TItemsControlModule::EditCreateSet() {
    TItemTypeSet set = CreateSet;
    // The dialog starts from the current set and offers only creatable types; a cancel leaves
    // CreateSet unchanged.
    if (UserPrompts().EditTypeSet(QStringLiteral("Набор создаваемых объектов"), CreatableTypes(), set))
        CreateSet = set;
}

// Returns the chosen type code or -1; codes runs parallel to entries, so a chosen index maps back
// to its code, and separators are skipped.
int TItemsControlModule::PopupTypeMenu(bool visibleOnly) {
    const TItemTypeSet visible = Visible();
    std::vector<int> codes;
    std::vector<TMenuEntry> entries;
    for (const TItemMenuEntry &e : allTagsMenu_)
        if (e.Tag >= 0 && (!visibleOnly || visible.Contains(e.Tag))) {
            codes.push_back(e.Tag);
            // Converting needs the target's class; a pick by type finds nothing without one either.
            entries.push_back({e.Caption, visibleOnly || HasItemClass(e.Tag)});
        }
    const int chosen = UserPrompts().PopupEntries(entries);
    return chosen >= 0 && chosen < int(codes.size()) ? codes[std::size_t(chosen)] : -1;
}

// Clicks the first floating action with that object name that is attached and enabled; when none
// is found nothing happens.
void TItemsControlModule::ClickEditorAction(const char *name) {
    for (TFloatingAction *a : TFloatingAction::All())
        if (a->objectName() == QLatin1String(name) && !a->IsDetached() && a->Enabled()) {
            a->Click();
            return;
        }
}

// Returns nullptr without an active street, with a code out of range or when the type has no item
// class.
TAbstractItem *TItemsControlModule::CreateItem(int typeCode) {
    TStreetStructure *s = Street();
    if (!s || !IsItemTypeCode(typeCode) || !s->Lists(typeCode).ItemClass())
        return nullptr;
    // Ends any earlier creation first, deleting that item if it is incomplete, so at most one item
    // is under creation.
    EndCreation(true);
    TAbstractItem *item = s->Lists(typeCode).AddNew();
    creating_ = item;
    s->Selection().Clear();
    s->Selection().AddItem(item);
    item->InitNewItem();
    // A stored sample of the type supplies the new item's properties; its points are cleared, so
    // only the properties carry over.
    if (const auto &sample = samples_[std::size_t(typeCode)]) {
        // The sample is rewound because the same stream is read again for each creation.
        sample->Seek(0, TSeekOrigin::Begin);
        item->LoadFromStreamKeepId(*sample);
        item->Points.Clear();
        item->Points.CurrentIndex = -1;
    }
    // The type's layer is made visible so the new item can be seen while it is digitised.
    TItemTypeSet layers = Visible();
    layers.Include(typeCode);
    if (host_.SetVisibleLayers)
        host_.SetVisibleLayers(layers);
    lastCreated_ = typeCode;
    Refresh();
    // Puts the point editor into adding points to the new item.
    ClickEditorAction("AddPoint");
    return item;
}

// Called with ending true before a new creation and with false after every host refresh.
void TItemsControlModule::EndCreation(bool ending) {
    TAbstractItem *item = creating_;
    if (item == nullptr)
        return;
    if (item->IsComplete()) {
        // From here on every edit keeps it within its limits.
        creating_ = nullptr;
        return;
    }
    // While it is the current item of its street (also of a street not shown now) it is being digitised.
    TStreetStructure *s = item->Street();
    if (!ending && (s != Street() || CurrentItem() == item))
        return;
    // Nothing else can finish it, and a reader of the street would drop it without a word.
    creating_ = nullptr;
    TAbstractItem *const gone[] = {item};
    s->DeleteItems(gone);
    Refresh();
}

// With exactly one item selected, its saved state becomes the sample for its type, replacing any
// earlier one; with none, after a confirmation, every sample is dropped. Two or more selected
// items do nothing.
void TItemsControlModule::CopySample() {
    const std::vector<TAbstractItem *> sel = Selection();
    if (sel.size() == 1) {
        auto sample = std::make_unique<TMemoryStream>();
        sel.front()->SaveToStream(*sample);
        samples_[std::size_t(sel.front()->GetTypeCode())] = std::move(sample);
        return;
    }
    if (sel.empty() &&
        UserPrompts().Ask(TPromptKind::Confirmation, QStringLiteral("Очистить образцы создания объектов"),
                          TPromptButtons::YesNo) == TPromptAnswer::Yes)
        for (auto &s : samples_)
            s.reset();
}

bool TItemsControlModule::HasSample(int typeCode) const {
    return IsItemTypeCode(typeCode) && samples_[std::size_t(typeCode)] != nullptr;
}

// ---- Copy buffer

void TItemsControlModule::CopyItems() {
    TStreetStructure *s = Street();
    if (!s)
        return;
    buffer_.Clear();
    s->Selection().SaveIndependent(buffer_);
    bufferStreet_ = s->Serial();
    Refresh();
}

// Each paste reads the whole buffer again from the start, so one copy can be pasted many times.
// The pasted items become the selection and are shifted so that the first point of the first item
// lands on the target.
void TItemsControlModule::PasteAt(const TXYZ &target) {
    TStreetStructure *s = Street();
    if (!s || BufferEmpty())
        return;
    buffer_.Seek(0, TSeekOrigin::Begin);
    TConnectedItems pasted(false);
    pasted.LoadIndependent(buffer_, *s, s->Serial() == bufferStreet_);
    TConnectedItems &sel = s->Selection();
    sel.Clear();
    for (TAbstractItem *i : pasted.Slots())
        sel.AddItem(i);
    if (sel.Count() > 0 && sel.Items(0)->Points.Count() > 0) {
        const TXYZ first = sel.Items(0)->Points.GetPoint(0);
        // Example: a first point (10, 20, 1) and a target (15, 25, 1) give a shift of (5, 5, 0).
        sel.Translate({target.x - first.x, target.y - first.y, target.z - first.z});
    }
    Refresh();
}

// Like PasteAt without the shift: the pasted items keep their copied coordinates.
void TItemsControlModule::PasteNoShift() {
    TStreetStructure *s = Street();
    if (!s || BufferEmpty())
        return;
    buffer_.Seek(0, TSeekOrigin::Begin);
    TConnectedItems pasted(false);
    pasted.LoadIndependent(buffer_, *s, s->Serial() == bufferStreet_);
    s->Selection().Clear();
    for (TAbstractItem *i : pasted.Slots())
        s->Selection().AddItem(i);
    Refresh();
}

// Pastes at the ground point under the centre of the view, e.g. pixel (400, 300) of an 800 by 600
// view, then hands the selection to the editor's move-all action. Nothing happens when the view
// size is not available.
void TItemsControlModule::PasteItems() {
    int w = 0, h = 0;
    if (!host_.ScreenToGround || !host_.ViewSize || !host_.ViewSize(w, h))
        return;
    PasteAt(host_.ScreenToGround(w / 2, h / 2));
    Refresh();
    ClickEditorAction("MoveAll");
}

// Copies the whole selection but anchors the paste 5 units up in x and y from the current item's
// first point, keeping its z.
void TItemsControlModule::CopyAndPaste() {
    const TAbstractItem *c = CurrentItem();
    if (!c || c->Points.Count() == 0)
        return;
    CopyItems();
    const TXYZ first = c->Points.GetPoint(0);
    PasteAt({first.x + 5, first.y + 5, first.z});
    Refresh();
    ClickEditorAction("MoveAll");
}

// ---- Other commands

bool TItemsControlModule::DeleteSelected() {
    TStreetStructure *s = Street();
    const std::size_t n = Selection().size();
    if (!s || n == 0)
        return false;
    const QString question = QStringLiteral("Удалить выбранные объекты в количестве ") + QString::number(n) +
                             QStringLiteral(" штук?");
    if (UserPrompts().Ask(TPromptKind::Confirmation, question, TPromptButtons::YesNo) != TPromptAnswer::Yes)
        return false;
    // Open tables and every other holder hear of the freed items through the street's notification.
    s->Selection().FreeItems();
    s->SetModified();
    Refresh();
    return true;
}

// Nothing changes without a street, a selection, a valid code or an item class for the target
// type.
void TItemsControlModule::ConvertSelection(int typeCode) {
    TStreetStructure *s = Street();
    const std::vector<TAbstractItem *> sel = Selection();
    if (!s || sel.empty() || !IsItemTypeCode(typeCode))
        return;
    const TItemClass *target = s->Lists(typeCode).ItemClass();
    if (!target)
        return;
    if (!AllOfOneType(sel)) {
        UserPrompts().ShowMessage(TPromptKind::Error, MixedConversion);
        return;
    }
    // An item below the new type's minimum would be dropped when the street is next read, and the reader
    // counts only the vertices it keeps (one within a millimetre of its neighbour is not kept).
    for (const TAbstractItem *i : sel) {
        const int kept = StoredVertexCount(i->Points.GetPoints(), target->IsClosed());
        const int count = kept < target->MinPointCount() ? kept : i->Points.Count();
        if (count < target->MinPointCount() || count > target->MaxPointCount()) {
            UserPrompts().ShowMessage(
                TPromptKind::Error, QStringLiteral("Преобразование типов: число различных точек объекта (") +
                                        QString::number(count) + QStringLiteral(") не подходит для типа \"") +
                                        DisplayName(typeCode) + QStringLiteral("\"."));
            return;
        }
    }
    // All items are checked before any is replaced, so the conversion is all or nothing.
    ReplaceWithType(*s, sel, typeCode);
    Refresh();
}

// Rotates the selection: the current item moves to the end and the next becomes current, so
// repeating the command steps through the selection. The view centres on the new current item's
// current point, or on its first point when the current index is invalid.
void TItemsControlModule::ShowSelection() {
    TStreetStructure *s = Street();
    if (!s || s->Selection().Count() == 0)
        return;
    TConnectedItems &sel = s->Selection();
    sel.Move(sel.Items(0), sel.Count() - 1);
    TAbstractItem *first = sel.Items(0);
    if (!first || first->Points.Count() == 0)
        return;
    const int i = first->Points.IsValidIndex(first->Points.CurrentIndex) ? first->Points.CurrentIndex : 0;
    if (host_.ShowAt)
        host_.ShowAt(first->Points.GetPoint(i));
    Refresh();
}

// ---- Overlay

TTextureSurface *TItemsControlModule::Hatch() {
    if (!hatchTried_) {
        hatchTried_ = true;
        const std::filesystem::path file = DataFilesDir() / std::filesystem::u8path("Текстуры") / "Hatch.bmp";
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec)) {
            auto texture = std::make_unique<TTextureSurface>();
            try {
                texture->LoadFromFile(file.string());
                hatch_ = std::move(texture);
            } catch (const std::exception &) {
                // A hatch that cannot be read leaves the selection unhatched.
            }
        }
    }
    return hatch_ && hatch_->Bitmap() ? hatch_.get() : nullptr;
}

// Draws between PushMatrices and PopMatrices in the screen overlay. Items without control points
// get their dense line in one colour; every item gets squares at its points in another; polygons
// get the hatch over their triangles when DrawHatch is on. The rubber band is drawn as a dashed
// outline of its four ground corners.
void TItemsControlModule::DrawSelection(const TDxDrawParams &params) {
    TStreetStructure *s = Street();
    if (!s || !params.Renderer)
        return;
    const std::vector<TAbstractItem *> sel = Selection();
    // Nothing is drawn when there is neither a selection nor an open rubber band.
    if (sel.empty() && !rubberBand_)
        return;
    TdxRenderer &r = *params.Renderer;
    r.PushMatrices();
    DxOverlayBeginScreen(params);
    for (TAbstractItem *item : sel) {
        if (!item->HasControlPoints()) {
            // The dense geometry is built on demand before it is read.
            item->Points.EnsureGeometry();
            const TXYZArray &dense = item->Points.Dense();
            if (dense.size() > 1) {
                DxOverlayColor = MakeD3DColor(255, 128, 128, 255);
                DxOverlayDrawPolyline(params, dense, 1);
            }
        }
        DxOverlayColor = MakeD3DColor(255, 0, 0, 255);
        for (int i = 0; i < item->Points.Count(); ++i)
            DxOverlayDrawSquare(params, item->Points.GetPoint(i), false, 2);
        if (auto *polygon = dynamic_cast<TPolygonItem *>(item); polygon && DrawHatch)
            if (TTextureSurface *hatch = Hatch()) {
                const TXYZArray &triangles = polygon->Triangles();
                // Fewer than three vertices cannot form a triangle, so nothing is filled then.
                if (triangles.size() >= 3)
                    DxOverlayDrawTexturedPolygon(params, triangles, *hatch);
            }
    }
    if (rubberBand_ && host_.ScreenToGround) {
        // The corners are computed the same way as in MouseMove, so the outline matches the area
        // that selects.
        const TXYZ c[4] = {host_.ScreenToGround(bandStart_.x(), bandStart_.y()),
                           host_.ScreenToGround(bandStart_.x(), bandEnd_.y()),
                           host_.ScreenToGround(bandEnd_.x(), bandEnd_.y()),
                           host_.ScreenToGround(bandEnd_.x(), bandStart_.y())};
        DxOverlayColor = MakeD3DColor(255, 0, 0, 255);
        for (int i = 0; i < 4; ++i)
            DxOverlayDrawDashedSegment(params, c[i], c[(i + 1) % 4], 1, 5, 10);
    }
    // Flushes the queued overlay drawing before the matrices are restored.
    DxOverlayFlush(params);
    r.PopMatrices();
}

// ---- The unified table

TReportTable MakeUnifiedTable(const std::vector<TAbstractItem *> &items) {
    TReportTable t = TReportTable::WithHeader({Cp("Ось"), Cp("Сторона"), Cp("Начало"), Cp("Конец"), Cp("Тип"),
                                               Cp("Группа"), Cp("Примечание"), Cp("Примечание2")});
    for (TAbstractItem *item : items) {
        const TItemAxisPlace place = ItemAxisPlace(*item);
        // Stations only where some point could be put onto the axis.
        const Cp1251String first = place.Span.Known() ? StationText(place.Span.First) : Cp1251String();
        const Cp1251String last = place.Span.Known() ? StationText(place.Span.Last) : Cp1251String();
        t.AddRow({item->GetReferAxisName(), place.Side, first, last, item->GetDisplayName(),
                  item->GroupName(), item->Comment(), item->Comment2()},
                 ItemRowObject(*item));
    }
    return t;
}

/*
 * Ties a measuring axis, the active street's contour, to a small widget: the constructor wires
 * buttons, actions, two mouse modes and two info lines, and subscribes to the host's draw, update
 * and key listeners. It keeps the listener tokens so the destructor can remove them. Commands read
 * the axis and the current item through host callbacks and take a value from TValueEditorForm.
 * They run an axis edit operation and pass its TEditResult to Finish. RefreshPanel recomputes
 * enabled states and captions on each update, and StationRange caches its answer per street,
 * geometry, axis and selection. RegisterContourCoordsForm makes the panel once at start-up and
 * keeps its visibility in step with the CoordSystem button.
 */
#include "shell/ContourCoordsForm.h"

#include "ui_ContourCoordsForm.h"

#include "engine/DxOverlay.h"
#include "engine/DxVertex.h"
#include "engine/NumText.h"
#include "model/AbstractItem.h"
#include "model/ItemList.h"
#include "model/PointStructure.h"
#include "model/StreetStructure.h"
#include "shell/ImageData.h"
#include "shell/ItemsControl.h"
#include "shell/MainForm.h"
#include "shell/ModuleRows.h"
#include "shell/StartUp.h"
#include "shell/StreetsHolder.h"
#include "shell/UserPrompts.h"
#include "shell/ValueEditorForm.h"

#include <QMenu>

#include <algorithm>
#include <cmath>

namespace {

// Both info lines are grouped under this one category.
const QString InfoCategory = QStringLiteral("Осевые координаты");
constexpr D3DCOLOR AxisColour = MakeD3DColor(190, 0, 0, 255);

// The most recently constructed form; its destructor clears this only while it still points at
// that form, so a later form stays registered.
TContourCoordsForm *LiveForm = nullptr;

// With known false the caption is the bare name, so the value is ignored; otherwise the name is
// followed by "= " and the value as FormatFixed renders it with arguments 2 and 3.
QString Caption(const char *name, bool known, float value) {
    const QString head = QString::fromLatin1(name);
    return known ? head + QStringLiteral("= ") + QString::fromStdString(FormatFixed(value, 2, 3)) : head;
}

// The keypad flag is masked off, so a digit typed on the numeric keypad counts as a key pressed
// with no modifiers, the same as the main row's digit.
bool Alone(Qt::KeyboardModifiers modifiers) {
    return (modifiers & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

TContourCoordsForm *ContourCoordsForm() {
    return LiveForm;
}

// The point editor's part is copied by assigning to the base subobject, then the window's own
// listener lists and docking are added. The Dock lambda holds the form by reference, so the host
// must not outlive the form.
TContourCoordsHost ContourCoordsHostOf(TMainForm &form) {
    TContourCoordsHost host;
    static_cast<TPointsEditorHost &>(host) = PointsEditorHostOf(form);
    host.UpdateListeners = &form.UpdateListeners;
    host.KeyListeners = &form.KeyListeners;
    host.Dock = [&form] { form.DockCoordsPanel(); };
    return host;
}

// setupUi must run before any ui_ widget is touched, and the modes, actions and info lines exist
// before the listeners are added. That way no draw, update or key callback reaches a half-built
// panel.
TContourCoordsForm::TContourCoordsForm(TContourCoordsHost host, QWidget *parent)
    : QWidget(parent), ui_(std::make_unique<Ui::ContourCoordsForm>()), host_(std::move(host)) {
    ui_->setupUi(this);
    LiveForm = this;
    RecentGridsMenu = new QMenu(this);
    RecentGridsMenu->setObjectName(QStringLiteral("RecentGridsMenu"));
    RecentGridsMenu->addSeparator();
    // Grids are not made yet: the entry shows what the menu is for and does nothing.
    RecentGridsMenu->addAction(QStringLiteral("Отменить сетку"))->setEnabled(false);
    ui_->RecentSB->setMenu(RecentGridsMenu);
    ui_->RecentSB->setIcon(ImageData().ActionIcon(QStringLiteral("RecentGrids")));
    ui_->GridSB->setIcon(ImageData().ActionIcon(QStringLiteral("DefineGrid")));
    ui_->MovePointSB->setIcon(ImageData().ActionIcon(QStringLiteral("MovePoint")));
    ui_->MoveAllSB->setIcon(ImageData().ActionIcon(QStringLiteral("MoveAll")));
    connect(ui_->XSB, &QToolButton::clicked, this, [this] { EditX(); });
    connect(ui_->YSB, &QToolButton::clicked, this, [this] { EditY(); });
    MakeModes();
    MakeActions();
    MakeInfoLines();
    if (host_.DrawListeners != nullptr)
        drawTokens_.push_back(host_.DrawListeners->Add([this](const TDxDrawParams &p) { DrawAxis(p); }));
    if (host_.UpdateListeners != nullptr)
        updateToken_ = host_.UpdateListeners->Add([this] { RefreshPanel(); });
    if (host_.KeyListeners != nullptr)
        keyToken_ = host_.KeyListeners->Add([this](QObject *, int &key, Qt::KeyboardModifiers modifiers) {
            if (KeyDown(key, modifiers))
                key = 0;
        });
    // The panel starts hidden; RegisterContourCoordsForm then shows it if the CoordSystem button
    // is down, and RefreshPanel fills the first captions.
    ShowPanel(false);
    RefreshPanel();
}

// Every listener token is removed, so no callback reaches a destroyed form. The modes are children
// of this widget and die later, in QObject's teardown, so their OnDestroy is cleared here to keep
// them from calling back into a form already gone.
TContourCoordsForm::~TContourCoordsForm() {
    if (LiveForm == this)
        LiveForm = nullptr;
    if (host_.DrawListeners != nullptr)
        for (auto token : drawTokens_)
            host_.DrawListeners->Remove(token);
    if (host_.UpdateListeners != nullptr)
        host_.UpdateListeners->Remove(updateToken_);
    if (host_.KeyListeners != nullptr)
        host_.KeyListeners->Remove(keyToken_);
    // Both mode pointers are set by MakeModes, which the constructor always runs.
    for (TMouseEvents *mode : {ContourSelectMode, RefSelectMode}) {
        mode->OnDestroy = nullptr;
        if (host_.MouseMode && host_.SetMouseMode && host_.MouseMode() == mode)
            host_.SetMouseMode(nullptr);
    }
}

// ---- The window around

TStreetStructure *TContourCoordsForm::Street() const {
    // Without a Street callback on the host, the panel behaves as if no street were open.
    return host_.Street ? host_.Street() : nullptr;
}

// Null slots are skipped and the order of the street's selection is kept, so front() is the first
// non-null selected item.
std::vector<TAbstractItem *> TContourCoordsForm::Selection() const {
    std::vector<TAbstractItem *> items;
    if (TStreetStructure *street = Street())
        for (TAbstractItem *item : street->Selection().Slots())
            if (item != nullptr)
                items.push_back(item);
    return items;
}

// This counts the street's selection directly instead of building the vector.
bool TContourCoordsForm::HasSelection() const {
    TStreetStructure *street = Street();
    return street != nullptr && street->Selection().Count() > 0;
}

TAbstractItem *TContourCoordsForm::CurrentItem() const {
    const std::vector<TAbstractItem *> items = Selection();
    return items.empty() ? nullptr : items.front();
}

TXYZ TContourCoordsForm::Ground(int x, int y) const {
    // Without a host mapping, the screen position is taken as plan x and y with z 0.
    return host_.Ground ? host_.Ground(x, y) : TXYZ{float(x), float(y), 0};
}

// With Ctrl held, the pool's FindNearest is given p and the visible types (all types when the host
// gives none); p as it stands after that call is returned.
TXYZ TContourCoordsForm::SnappedGround(const TMouseEventArgs &e) const {
    TXYZ p = Ground(e.X, e.Y);
    TStreetStructure *street = Street();
    if (street != nullptr && e.Modifiers.testFlag(Qt::ControlModifier))
        street->Pool().FindNearest(p, host_.VisibleTypes ? host_.VisibleTypes() : FullTypeSet());
    return p;
}

void TContourCoordsForm::Refresh() const {
    if (host_.Refresh)
        host_.Refresh();
}

// A refused edit shows its message as a warning; only a result that changed something asks the
// window to redraw.
void TContourCoordsForm::Finish(const TEditResult &result) {
    if (result.Kind == TEditResult::Refused)
        UserPrompts().ShowMessage(TPromptKind::Warning, result.Message);
    if (result.Changed())
        Refresh();
}

// ---- Showing

void TContourCoordsForm::ShowPanel(bool shown) {
    // The form fills its parent panel, so the parent is shown and hidden with it; docking happens
    // only on showing.
    setVisible(shown);
    if (parentWidget() != nullptr)
        parentWidget()->setVisible(shown);
    if (shown && host_.Dock)
        host_.Dock();
}

// isHidden reads the form's own flag, so the answer does not depend on ancestors being on screen,
// for example in tests without a display.
bool TContourCoordsForm::PanelShown() const {
    return !isHidden();
}

// ---- The axis

const TContourCoords *TContourCoordsForm::Axis() const {
    TStreetStructure *street = Street();
    if (street == nullptr)
        return nullptr;
    const TContourCoords &axis = street->GetContour();
    // The pointer refers to the street's own contour and is only as good as that street.
    return axis.IsAxis() ? &axis : nullptr;
}

bool TContourCoordsForm::CurrentAxisCoordinates(float &x, float &y) const {
    const TContourCoords *axis = Axis();
    TAbstractItem *item = CurrentItem();
    // False when there is no axis, no selected item or the current index is out of range; x and y
    // are then left as they were.
    if (axis == nullptr || item == nullptr || !item->Points.IsValidIndex(item->Points.CurrentIndex))
        return false;
    return AxisCoordinatesOf(*axis, item->Points.GetPoint(item->Points.CurrentIndex), x, y);
}

// ---- Actions

void TContourCoordsForm::MakeActions() {
    // Each row ties an action to its tool button and to the name and command that BindActionRow
    // gives it.
    Ui::ContourCoordsForm &f = *ui_;
    const struct {
        QAction *Action;
        QToolButton *Button;
        TActionRow Row;
    } actions[] = {
        {f.ContourSelect,
         f.ContourSelectSB,
         {.Name = "ContourSelect", .Execute = [this] { ExecuteContourSelect(); }}},
        {f.RefSelect, f.RefSelectSB, {.Name = "RefSelect", .Execute = [this] { ExecuteRefSelect(); }}},
        // Grids are not made yet: the command does nothing and its button stays disabled.
        {f.DefineGrid, f.GridSB, {.Name = "DefineGrid", .Execute = [] {}}},
        {f.ArrangeY,
         f.YArrangeSB,
         {.Name = "ArrangeY", .Execute = [this] { ExecuteArrange(TAxisCoordinate::Y); }}},
        {f.ArrangeX,
         f.XArrangeSB,
         {.Name = "ArrangeX", .Execute = [this] { ExecuteArrange(TAxisCoordinate::X); }}},
        {f.ScaleX, f.ScXSB, {.Name = "ScaleX", .Execute = [this] { ExecuteScale(TAxisCoordinate::X); }}},
        {f.ScaleY, f.ScYSB, {.Name = "ScaleY", .Execute = [this] { ExecuteScale(TAxisCoordinate::Y); }}},
    };
    for (const auto &a : actions) {
        // The keys are the key listener's, which takes them only while the panel shows: the actions keep
        // theirs to show in hints but never run by them.
        a.Action->setShortcutContext(Qt::WidgetShortcut);
        BindActionRow(*a.Action, a.Row);
        // With setDefaultAction, the button follows the action's enabled state and icon, and a
        // click triggers it; enabling the action is enough.
        a.Button->setDefaultAction(a.Action);
    }
}

// This runs on every window update. ContourSelect needs a street, RefSelect needs an axis, and
// arrange and scale need both an axis and a selection.
void TContourCoordsForm::RefreshPanel() {
    Ui::ContourCoordsForm &f = *ui_;
    const bool street = Street() != nullptr;
    const bool axis = Axis() != nullptr;
    const bool selection = HasSelection();
    f.ContourSelect->setEnabled(street);
    f.RefSelect->setEnabled(axis);
    f.DefineGrid->setEnabled(false);
    f.GridSB->setEnabled(false);
    for (QAction *a : {f.ArrangeX, f.ArrangeY, f.ScaleX, f.ScaleY})
        a->setEnabled(selection && axis);
    float x = 0, y = 0;
    // When the coordinates are unknown, x and y stay 0, but Caption ignores them.
    const bool known = selection && CurrentAxisCoordinates(x, y);
    f.XSB->setEnabled(known);
    f.YSB->setEnabled(known);
    const QString xText = Caption("X", known, x), yText = Caption("Y", known, y);
    // Unchanged captions return early, so the panel is not re-docked on every update.
    if (f.XSB->text() == xText && f.YSB->text() == yText)
        return;
    f.XSB->setText(xText);
    f.YSB->setText(yText);
    // Wider or narrower captions: the panel keeps to the right edge.
    if (PanelShown() && host_.Dock)
        host_.Dock();
}

// A key of the panel returns true even when its action or button is disabled, so the key is still
// taken. For example, Shift+X makes alone false and shift true, so ArrangeX runs if enabled and
// the result is true. Ctrl+X makes both false and returns false.
bool TContourCoordsForm::KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (!PanelShown())
        return false;
    Ui::ContourCoordsForm &f = *ui_;
    auto run = [](QAction *a) {
        if (a->isEnabled())
            a->trigger();
        return true;
    };
    auto click = [](QToolButton *b) {
        if (b->isEnabled())
            b->click();
        return true;
    };
    const bool alone = Alone(modifiers);
    const bool shift = (modifiers & ~Qt::KeypadModifier) == Qt::ShiftModifier;
    switch (key) {
    case Qt::Key_X:
        return alone ? click(f.XSB) : shift && run(f.ArrangeX);
    case Qt::Key_Y:
        return alone ? click(f.YSB) : shift && run(f.ArrangeY);
    case Qt::Key_U:
        return alone && run(f.ContourSelect);
    case Qt::Key_0:
        return alone && run(f.RefSelect);
    default:
        return false;
    }
}

// ---- Modes

void TContourCoordsForm::MakeModes() {
    // Each mode is a child of the form. Its OnDestroy drops it from the host when it is the live
    // mode, so the host never keeps a destroyed mode.
    auto make = [this](const char *name, int cursor, const QString &description) {
        auto *mode = new TMouseEvents(this);
        mode->setObjectName(QString::fromLatin1(name));
        mode->Cursor = cursor;
        mode->Description = description;
        mode->OnDestroy = [this](TMouseEvents *self) {
            if (host_.MouseMode && host_.SetMouseMode && host_.MouseMode() == self)
                host_.SetMouseMode(nullptr);
        };
        return mode;
    };
    ContourSelectMode = make("ContourSelectMode", ReferAxisCursor, QStringLiteral("Выбор объекта"));
    // The mode is valid only while a street is open; RefSelectMode below needs an axis.
    ContourSelectMode->OnCheckContext = [this](TMouseEvents *, bool &valid) { valid = Street() != nullptr; };
    ContourSelectMode->OnMouseDown = [this](TMouseEvents *, const TMouseEventArgs &e) { ContourDown(e); };
    RefSelectMode = make("RefSelectMode", AxisZeroCursor, QStringLiteral("Установка нуля"));
    RefSelectMode->OnCheckContext = [this](TMouseEvents *, bool &valid) { valid = Axis() != nullptr; };
    RefSelectMode->OnMouseDown = [this](TMouseEvents *, const TMouseEventArgs &e) { RefSelectEvent(e); };
    // Presses and moves both go to RefSelectEvent, which acts only while the left button is held,
    // so dragging keeps moving the zero.
    RefSelectMode->OnMouseMove = [this](TMouseEvents *, const TMouseEventArgs &e) { RefSelectEvent(e); };
}

void TContourCoordsForm::ExecuteContourSelect() {
    TStreetStructure *street = Street();
    if (street == nullptr)
        return;
    // The contour is replaced by a single point and earlier picks are dropped, so left clicks in
    // the new mode start a fresh axis.
    street->SetContour({TXYZ{0, 0, 0}});
    picked_.clear();
    if (host_.SetMouseMode)
        host_.SetMouseMode(ContourSelectMode);
    Refresh();
}

void TContourCoordsForm::ExecuteRefSelect() {
    if (Axis() != nullptr && host_.SetMouseMode)
        host_.SetMouseMode(RefSelectMode);
    Refresh();
}

void TContourCoordsForm::ContourDown(const TMouseEventArgs &e) {
    TStreetStructure *street = Street();
    if (street == nullptr)
        return;
    // A right click takes a whole line item as the axis.
    if (e.Button == Qt::RightButton) {
        picked_.clear();
        // Lines only: a closed outline or a curve of control points is no axis to measure along.
        TItemTypeSet candidates;
        const TItemTypeSet visible = host_.VisibleTypes ? host_.VisibleTypes() : FullTypeSet();
        for (int code = 0; code < ItemTypeCount; ++code) {
            const TItemClass *cls = street->Lists(code).ItemClass();
            if (cls != nullptr && visible.Contains(code) && !cls->IsClosed() && !cls->HasControlPoints())
                candidates.Include(code);
        }
        // Without a host scale one pixel counts as one unit, so the pick radius is PickPixels = 10
        // units; with 0.05 units per pixel it would be 0.5.
        const double pixel = host_.PixelSize ? host_.PixelSize(e.X, e.Y) : 1.0;
        TAbstractItem *item = street->FindNearestItem(Ground(e.X, e.Y), candidates, PickPixels * pixel);
        if (item != nullptr) {
            item->Points.EnsureGeometry();
            // The item's dense points are used, so the contour follows its computed geometry
            // rather than only its stored vertices.
            street->SetContour(item->Points.Dense());
        }
    } else if (e.Button == Qt::LeftButton) {
        const TXYZ p = SnappedGround(e);
        // Traced: the first left click gives {p1}, the second {p1, p2} and later clicks append, so
        // the contour gains a point at each click.
        if (picked_.size() == 1)
            picked_ = {picked_[0], p};
        else if (picked_.empty())
            picked_ = {p};
        else
            picked_.push_back(p);
        street->SetContour(picked_);
    } else {
        // Other buttons change nothing and skip the refresh.
        return;
    }
    Refresh();
}

void TContourCoordsForm::RefSelectEvent(const TMouseEventArgs &e) {
    TStreetStructure *street = Street();
    // Buttons is the held state, not the pressed button, so a move event with the left button down
    // qualifies too.
    if (street == nullptr || Axis() == nullptr || !e.Buttons.testFlag(Qt::LeftButton))
        return;
    street->GetContour().SetOrigin(SnappedGround(e));
    Refresh();
}

// ---- Typed values

void TContourCoordsForm::EditX() {
    EditCoordinate(TAxisCoordinate::X);
}

void TContourCoordsForm::EditY() {
    EditCoordinate(TAxisCoordinate::Y);
}

void TContourCoordsForm::EditCoordinate(TAxisCoordinate which) {
    const TContourCoords *axis = Axis();
    TAbstractItem *item = CurrentItem();
    float x0 = 0, y0 = 0;
    // The exact located values are used, never the rounded captions, so what is typed moves by
    // exactly the difference.
    if (axis == nullptr || item == nullptr || !CurrentAxisCoordinates(x0, y0))
        return;
    const bool isX = which == TAxisCoordinate::X;
    float value = isX ? x0 : y0;
    const QPoint pos = host_.PopupPosition ? host_.PopupPosition() : QPoint();
    if (!TValueEditorForm::EditSingle(isX ? QStringLiteral("X") : QStringLiteral("Y"), pos, value))
        return;
    // Only the edited coordinate takes the typed value; the other keeps its located one.
    // Cancelling or typing the same value does nothing.
    const float x = isX ? value : x0, y = isX ? y0 : value;
    if (x == x0 && y == y0)
        return;
    // With MovePointSB checked, only the current vertex goes to the new (x, y) in axis terms.
    if (ui_->MovePointSB->isChecked()) {
        Finish(MoveVertexInAxis(*item, item->Points.CurrentIndex, *axis, x, y));
        return;
    }
    const std::vector<TAbstractItem *> items = Selection();
    // Otherwise the whole selection shifts by the difference, taken in double. For example, x0 =
    // 12.5 and a typed 15 shift it by 2.5 along the axis and 0 across.
    Finish(ShiftInAxis(items, *axis, double(x) - x0, double(y) - y0));
}

void TContourCoordsForm::ExecuteArrange(TAxisCoordinate which) {
    const TContourCoords *axis = Axis();
    TAbstractItem *item = CurrentItem();
    if (axis == nullptr || item == nullptr)
        return;
    const bool isX = which == TAxisCoordinate::X;
    // The current vertex's coordinate, else that of the item's first vertex, else 0.
    float value = 0;
    const TPointList &list = item->Points;
    // Traced: a valid current index gives that index, an item with points but no valid index gives
    // 0, and an empty item gives -1, which leaves the value at 0.
    const int k = list.IsValidIndex(list.CurrentIndex) ? list.CurrentIndex : list.Count() > 0 ? 0 : -1;
    float x = 0, y = 0;
    if (k >= 0 && AxisCoordinatesOf(*axis, list.GetPoint(k), x, y))
        value = isX ? x : y;
    const QPoint pos = host_.PopupPosition ? host_.PopupPosition() : QPoint();
    if (!TValueEditorForm::EditSingle(
            isX ? QStringLiteral("Выровнять по X") : QStringLiteral("Выровнять по Y"), pos, value))
        return;
    const std::vector<TAbstractItem *> items = Selection();
    Finish(ArrangeInAxis(items, *axis, which, value));
}

void TContourCoordsForm::ExecuteScale(TAxisCoordinate which) {
    const TContourCoords *axis = Axis();
    if (axis == nullptr || !HasSelection())
        return;
    const bool isX = which == TAxisCoordinate::X;
    // The editor opens with this value in the box.
    float factor = -1.0f;
    const QPoint pos = host_.PopupPosition ? host_.PopupPosition() : QPoint();
    if (!TValueEditorForm::EditSingle(isX ? QStringLiteral("Масштаб по X") : QStringLiteral("Масштаб по Y"),
                                      pos, factor))
        return;
    const std::vector<TAbstractItem *> items = Selection();
    Finish(ScaleInAxis(items, *axis, which, factor));
}

// ---- Info lines

std::optional<std::pair<float, float>> TContourCoordsForm::StationRange() const {
    TStreetStructure *street = Street();
    const TContourCoords *axis = Axis();
    if (street == nullptr || axis == nullptr)
        return std::nullopt;
    // The cache compares raw slots, nulls included, unlike Selection(), so any change in the
    // selection's slots recomputes.
    const std::vector<TAbstractItem *> &items = street->Selection().Slots();
    TStationCache &c = cache_;
    // A hit needs the same street, the same change count, the same axis version and the identical
    // slot vector.
    if (c.Valid && c.Street == street->Serial() && c.Change == street->ChangeCount() &&
        c.Axis == axis->Version() && c.Items == items)
        return c.Range;
    // The entry is refilled before computing, so a failed AxisStationRange is cached as "no range"
    // as well.
    c = {street->Serial(), street->ChangeCount(), axis->Version(), items, std::nullopt, true};
    float first = 0, last = 0;
    if (AxisStationRange(items, *axis, first, last))
        c.Range = std::pair{first, last};
    return c.Range;
}

void TContourCoordsForm::MakeInfoLines() {
    // The info lines apply only while the panel shows, the current item has points and the
    // selection has a station range.
    auto valid = [this] {
        TAbstractItem *item = CurrentItem();
        return PanelShown() && item != nullptr && item->Points.Count() > 0 && StationRange().has_value();
    };
    // Returns a value getter for the first or the last station; with no range it gives an empty
    // string.
    auto station = [this](bool first) {
        return [this, first](TInfoStringAction &) {
            const auto range = StationRange();
            return range ? QString::fromStdString(FormatFixed(first ? range->first : range->second, 2, 5))
                         : QString();
        };
    };
    const QColor window = QColor(Qt::white), black = QColor(Qt::black);
    const TInfoRow rows[] = {
        {.Name = "AxisStartInfo",
         .Caption = QStringLiteral("Начало по оси"),
         .Category = InfoCategory,
         .Text = black,
         .Back = window,
         .Valid = valid,
         .Value = station(true),
         .Slot = &AxisStartInfo},
        {.Name = "AxisFinInfo",
         .Caption = QStringLiteral("Конец по оси"),
         .Category = InfoCategory,
         .Text = black,
         .Back = window,
         .Valid = valid,
         .Value = station(false),
         .Slot = &AxisFinInfo},
    };
    MakeInfoLinesFromRows(this, rows);
}

// ---- Drawing

void TContourCoordsForm::DrawAxis(const TDxDrawParams &params) {
    const TContourCoords *axis = Axis();
    TdxRenderer *r = params.Renderer;
    if (!PanelShown() || axis == nullptr || r == nullptr)
        return;
    // s is the ground length of 400 pixels at the view's centre. For example, at 0.05 units per
    // pixel s = 20, and the axis is drawn from station centre - 200 to centre + 200.
    const float s = AxisUnitPixels * r->PixelSizeAt(r->Width() / 2, r->Height() / 2);
    float index = 0, offset = 0, centre = 0;
    // A non-finite or non-positive scale, or a view centre the axis cannot locate, draws nothing.
    if (!std::isfinite(s) || s <= 0 || !axis->Locate(params.ViewCenter, index, offset, centre))
        return;
    const TXYZArray line = axis->OffsetCurve(centre - 10 * s, centre + 10 * s, 0);
    // The renderer's matrices are pushed before the screen overlay and popped after the flush, so
    // the scene's own drawing keeps its state.
    r->PushMatrices();
    DxOverlayBeginScreen(params);
    DxOverlayColor = AxisColour;
    DxOverlayDrawPolyline(params, line, 2);
    // The zero's tick crosses the axis from offset -s to +s, with a filled square at the +s end.
    const TXYZ tickEnd = axis->PointAt(0, s);
    DxOverlayDrawSegment(params, axis->PointAt(0, -s), tickEnd, 1);
    DxOverlayDrawSquare(params, tickEnd, true, 3);
    // The origin's cross and square show only while the zero is being placed.
    if (host_.MouseMode && host_.MouseMode() == RefSelectMode) {
        DxOverlayDrawCross(params, axis->Origin(), 16);
        DxOverlayDrawSquare(params, axis->Origin(), false, 8);
    }
    DxOverlayFlush(params);
    r->PopMatrices();
}

// ---- Start-up

void RegisterContourCoordsForm() {
    // A static local is initialised once, so the slot is registered once however often this is
    // called.
    static const bool done = [] {
        RegisterStartUpObject(TStartUpSlot::ContourCoords, [](TMainForm &form) -> std::unique_ptr<QObject> {
            auto panel = std::make_unique<TContourCoordsForm>(ContourCoordsHostOf(form), form.CoordsPanel());
            // Without the items control module, the panel stays hidden, as the constructor left
            // it.
            if (TItemsControlModule *items = TItemsControlModule::Instance()) {
                TContourCoordsForm *p = panel.get();
                items->OnCoordSystem = [p](bool shown) { p->ShowPanel(shown); };
                // The callback holds a raw panel pointer, so it is cleared when the panel is
                // destroyed. With items as the context object, the connection also ends with the
                // module.
                QObject::connect(panel.get(), &QObject::destroyed, items,
                                 [items] { items->OnCoordSystem = nullptr; });
                // The panel starts in the state the CoordSystem button shows.
                p->ShowPanel(items->CoordSystem->GetDown());
            }
            return panel;
        });
        return true;
    }();
    (void)done;
}

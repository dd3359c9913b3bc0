/*
 * Provides the editor actions for dimension items and ruler items. Helpers read the current
 * selection at each call, so enabled tests and handlers check it again rather than keeping item
 * pointers. The dimension module adds automatic dimensioning, a right-button pick mode for the
 * contour to follow, and a toggle for custom texts. The ruler module lines points up, edits one
 * point's distance from point 0, sets a colour, and runs a mouse mode that stands the ruler square
 * to a guide line. StartOrto copies the guide from a second selected item into guide_, where the
 * mouse handlers read it. Edits mark the item's points changed and refresh the editor, through
 * Changed or directly.
 */
#include "editors/RazmerEditors.h"

#include "engine/Cp1251Qt.h"
#include "engine/DxCalc_0.h"
#include "engine/StreetError.h"
#include "model/ItemTypeCodes.h"
#include "model/PointStructure.h"
#include "model/StreetStructure.h"
#include "objects/RazmerItem.h"
#include "objects/RulerItem.h"
#include "shell/PointsEditor.h"
#include "shell/UserPrompts.h"

#include <cmath>

namespace {

const QString EditorCategory = QStringLiteral("Редактор");

TRazmerItem *FocusedDimension() {
    return FirstSelectedAs<TRazmerItem>();
}

bool DimensionWithBase() {
    const TRazmerItem *d = FocusedDimension();
    return d != nullptr && d->Points.Count() >= 2;
}

TRulerItem *FocusedRuler() {
    return FirstSelectedAs<TRulerItem>();
}

// The ruler's current vertex when it is one and not the first.
bool CurrentBeyondFirst() {
    const TRulerItem *r = FocusedRuler();
    return r != nullptr && r->Points.CurrentIndex > 0 && r->Points.IsValidIndex(r->Points.CurrentIndex);
}

bool OrtoHolds() {
    const std::vector<TAbstractItem *> s = EditorSelection();
    // The square mode needs exactly two selected items. The first must be a ruler with at least
    // two points, and the second an item without control points, whose line becomes the guide.
    const auto *r = s.size() == 2 ? dynamic_cast<TRulerItem *>(s[0]) : nullptr;
    return r != nullptr && r->Points.Count() > 1 && !s[1]->HasControlPoints();
}

void Changed(TAbstractItem &item) {
    item.Points.SetChanged(true);
    EditorRefresh();
}

} // namespace

// ---- Dimensions

TRazmerEditorModule::TRazmerEditorModule(QObject *parent) : TContextDataModule(parent) {
    setObjectName(QStringLiteral("RazmerEditorModule"));
    TItemTypeSet lines;
    // Only lines of these four item types can be picked as a dimension's contour.
    for (int code : {LineRazmetTypeCode, DesignLineTypeCode, ArcCoordsTypeCode, AxisTypeCode})
        lines.Include(code);
    SetExtContourMode = new TPickMode(this, "SetExtContourMode", PickLineCursor, lines, false);
    // The pick answers only the right button, stays the current mode after a pick so several picks
    // can follow, and finds only visible items.
    SetExtContourMode->PickButton = Qt::RightButton;
    SetExtContourMode->StaysCurrent = true;
    SetExtContourMode->VisibleOnly = true;
    // The dimension is looked up at pick time, so the contour goes to whichever dimension is
    // focused then, and found is passed to SetContour unchanged.
    SetExtContourMode->Picked = [](TAbstractItem *found) {
        if (TRazmerItem *d = FocusedDimension()) {
            d->SetContour(found);
            d->Points.SetChanged(true);
        }
    };
    const TActionRow rows[] = {
        {.Name = "RazmerAutoDimention",
         .Key = QKeySequence(Qt::Key_F),
         .Image = "AutoDimension",
         .Enabled = &DimensionWithBase,
         .Execute = [] { AutoDimension(); },
         .Slot = &RazmerAutoDimention},
        {.Name = "ExtContour",
         .Image = "ExtContour",
         .Enabled = &DimensionWithBase,
         // The old contour stays until a pick replaces it.
         .Execute = [this] { SetExtContourMode->Enter(); },
         .Slot = &ExtContour},
        {.Name = "CustomTexts",
         .Image = "CustomTexts",
         .Execute = [this] { CustomTextsClicked(); },
         .Slot = &CustomTexts,
         .Toggle = true,
         .Down =
             [] {
                 const TRazmerItem *d = FocusedDimension();
                 // The button shows as down while the focused dimension's no-texts flag is
                 // non-zero.
                 return d != nullptr && d->NoTexts() != 0;
             }},
    };
    MakeActionsFromRows(this, EditorCategory, rows);
}

TRazmerEditorModule::~TRazmerEditorModule() = default;

bool TRazmerEditorModule::CheckContext(const IContextSelection &selection) {
    return FocusedIsA<TRazmerItem>(selection);
}

void TRazmerEditorModule::AutoDimension() {
    TRazmerItem *d = FocusedDimension();
    if (d == nullptr || d->Points.Count() < 2)
        return;
    const TEditorHost &h = EditorHost();
    // When the host gives no visible-types callback, every type is used. Dimensions are always
    // excluded, so a dimension gets no points where it crosses other dimensions.
    TItemTypeSet types = h.VisibleTypes ? h.VisibleTypes() : FullTypeSet();
    types.Exclude(RazmerTypeCode);
    d->MakeAutoDimention(types);
    Changed(*d);
}

void TRazmerEditorModule::CustomTextsClicked() {
    TRazmerItem *d = FocusedDimension();
    if (d == nullptr)
        return;
    // The button has already toggled when this runs, so GetDown gives the new state.
    const bool on = CustomTexts->GetDown();
    // The flag is set before the text editor opens, so cancelling the editor still leaves it on.
    d->SetNoTexts(on ? 1 : 0);
    d->Points.SetChanged(true);
    if (on) {
        QStringList lines;
        for (const Cp1251String &t : d->CustomTexts())
            lines << ToQString(t);
        if (UserPrompts().EditStrings(lines)) {
            std::vector<Cp1251String> texts;
            bool good = true;
            // good && ... stops converting after the first line the code page cannot hold; later
            // lines are pushed as empty strings. The texts are stored only when every line
            // converted, so one bad line discards the whole edit.
            for (const QString &line : lines) {
                Cp1251String t;
                good = good && UserTextToCp1251(line, t);
                texts.push_back(t);
            }
            if (good) {
                d->SetCustomTexts(std::move(texts));
                d->Points.SetChanged(true);
            }
        }
    }
    // The refresh runs on every path after the flag change, including a cancelled or refused edit.
    EditorRefresh();
}

// ---- Reference points

TRulerEditorModule::TRulerEditorModule(QObject *parent) : TContextDataModule(parent) {
    setObjectName(QStringLiteral("RulerEditorModule"));
    // The mouse mode is created with this module as its Qt parent, which owns it.
    RulerOrtoMode = new TMouseEvents(this);
    RulerOrtoMode->setObjectName(QStringLiteral("RulerOrtoMode"));
    RulerOrtoMode->Cursor = RulerOrtoCursor;
    // The mode stays valid only while the selection still satisfies OrtoHolds.
    RulerOrtoMode->OnCheckContext = [](TMouseEvents *, bool &valid) { valid = OrtoHolds(); };
    // Press and move pass release = false and button-up passes true; OrtoMouse uses this to tell
    // them apart.
    RulerOrtoMode->OnMouseDown = [this](TMouseEvents *, const TMouseEventArgs &e) { OrtoMouse(e, false); };
    RulerOrtoMode->OnMouseMove = [this](TMouseEvents *, const TMouseEventArgs &e) { OrtoMouse(e, false); };
    RulerOrtoMode->OnMouseUp = [this](TMouseEvents *, const TMouseEventArgs &e) { OrtoMouse(e, true); };
    // If the mode is destroyed while it is the host's current mode, the host's mode is cleared so
    // it does not keep a pointer to the destroyed object.
    RulerOrtoMode->OnDestroy = [](TMouseEvents *self) {
        const TEditorHost &h = EditorHost();
        if (h.MouseMode && h.SetMouseMode && h.MouseMode() == self)
            h.SetMouseMode(nullptr);
    };
    const TActionRow rows[] = {
        {.Name = "RulerArrange",
         .Hint = QStringLiteral("Выстроить в линию"),
         .Image = "RulerArrange",
         .Enabled = &CurrentBeyondFirst,
         .Execute = [] { Arrange(); },
         .Slot = &RulerArrange},
        {.Name = "RulerEdgeLen",
         .Hint = QStringLiteral("Редактор расстояния."),
         .Key = QKeySequence(Qt::Key_1),
         .Image = "EdgeLen",
         .Enabled = &CurrentBeyondFirst,
         .Execute = [] { EditEdgeLength(); },
         .Slot = &RulerEdgeLen},
        {.Name = "RulerOrto",
         .Hint = QStringLiteral("Выстроить перпендикулярно к линии"),
         .Key = QKeySequence(Qt::Key_O),
         .Image = "RulerOrto",
         .Enabled = &OrtoHolds,
         .Execute = [this] { StartOrto(); },
         .Slot = &RulerOrto},
        {.Name = "RulerColor",
         .Key = QKeySequence(Qt::Key_E),
         .Image = "Color",
         .Execute = [] { EditColour(); },
         .Slot = &RulerColor},
    };
    MakeActionsFromRows(this, EditorCategory, rows);
}

TRulerEditorModule::~TRulerEditorModule() = default;

bool TRulerEditorModule::CheckContext(const IContextSelection &selection) {
    return FocusedIsA<TRulerItem>(selection);
}

void TRulerEditorModule::Arrange() {
    TRulerItem *r = FocusedRuler();
    if (r == nullptr || !CurrentBeyondFirst())
        return;
    // ArrangePoints receives the angle of the vector from point 0 to the current point, so the
    // points line up through those two.
    r->ArrangePoints(
        VectorAngle(VectorFromTo(r->Points.GetPoint(0), r->Points.GetPoint(r->Points.CurrentIndex))));
    Changed(*r);
}

void TRulerEditorModule::EditEdgeLength() {
    TRulerItem *r = FocusedRuler();
    if (r == nullptr || !CurrentBeyondFirst())
        return;
    const int current = r->Points.CurrentIndex;
    const TXYZ p0 = r->Points.GetPoint(0), p = r->Points.GetPoint(current);
    const double dx = double(p.x) - p0.x, dy = double(p.y) - p0.y, dz = double(p.z) - p0.z;
    // The length is measured in 3D. For example, p0 = (0,0,0) and p = (3,4,0) give 5.
    const double old = std::sqrt(dx * dx + dy * dy + dz * dz);
    double value = 0;
    if (!TPointsEditorModule::EditExactValue(QStringLiteral("Расстояние"), EditorPopupPosition(), old, false,
                                             value))
        return;
    // A point on point 0 gives no direction to move along; a negative distance would turn it round.
    if (!(old > 0) || !(value >= 0) || value > 1e7) {
        // The message depends on which test failed: a zero length names the point lying on the
        // first one, and any other failure refuses the value. A NaN, a negative value or a value
        // above 1e7 all end here.
        UserPrompts().ShowMessage(TPromptKind::Warning,
                                  old > 0
                                      ? QStringLiteral("Недопустимое расстояние.")
                                      : QStringLiteral("Точка совпадает с первой: направление не задано."));
        return;
    }
    // The point moves along the line from p0 through p, scaled. Asking 10 in the example above
    // gives k = 2 and the point (6,8,0); asking 0 puts it on point 0.
    const double k = value / old;
    r->Points.SetPoint(current, {float(p0.x + dx * k), float(p0.y + dy * k), float(p0.z + dz * k)});
    Changed(*r);
}

void TRulerEditorModule::StartOrto() {
    const std::vector<TAbstractItem *> s = EditorSelection();
    if (!OrtoHolds())
        return;
    TAbstractItem &line = *s[1];
    // The geometry is built first so that Dense returns the line's current dense points.
    line.Points.EnsureGeometry();
    // The guide is a copy, so it stays fixed while the mode runs even if the line changes.
    guide_ = line.Points.Dense();
    // An empty dense line is reported through RaiseStreetError under the name given here.
    if (guide_.empty())
        RaiseStreetError("TCustomEditorsDataModule.RulerOrtoExecute", "Empty contour");
    // A closed outline gets its closing edge, unless its dense line ends there already.
    if (line.IsClosed() && !VectorsEqual(guide_.back(), guide_.front()))
        guide_.push_back(guide_.front());
    const TEditorHost &h = EditorHost();
    if (h.SetMouseMode)
        h.SetMouseMode(RulerOrtoMode);
    EditorRefresh();
}

void TRulerEditorModule::EditColour() {
    TRulerItem *r = FocusedRuler();
    if (r == nullptr)
        return;
    const D3DCOLOR c = r->Color();
    // The colour word holds red in bits 16–23, green in 8–15 and blue in 0–7. Alpha is dropped
    // here, and the colour is stored back with alpha 255.
    QColor colour((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    const bool ok = UserPrompts().ChooseColor(colour, CustomColours());
    // The custom colours are saved even when the dialog is cancelled or returns an invalid colour.
    SaveCustomColours();
    if (!ok || !colour.isValid())
        return;
    r->SetColor(MakeD3DColor(uint8_t(colour.red()), uint8_t(colour.green()), uint8_t(colour.blue()), 255));
    Changed(*r);
}

bool TRulerEditorModule::AlignToGuide(const TXYZ &ground) {
    TRulerItem *r = FocusedRuler();
    if (r == nullptr)
        return false;
    int best = -1;
    float bestDistance = 0;
    for (std::size_t i = 0; i + 1 < guide_.size(); ++i) {
        // Segments whose ends coincide in plan give no direction, so they are skipped.
        if (VectorsEqualXY(guide_[i], guide_[i + 1]))
            continue;
        float t = 0, dist = 0;
        ProjectPointOnSegment(ground, guide_[i], guide_[i + 1], t, dist);
        // Only segments the point projects strictly inside are considered, so a point beyond every
        // segment's ends finds none and the call returns false.
        if (!(t > 0 && t < 1))
            continue;
        // The nearest segment is chosen by absolute offset. On a tie the earlier segment is kept,
        // because the comparison is strict.
        if (best < 0 || std::fabs(dist) < bestDistance) {
            best = int(i);
            bestDistance = std::fabs(dist);
        }
    }
    if (best < 0)
        return false;
    const std::size_t b = std::size_t(best);
    // The ruler is arranged at the nearest segment's plan angle plus the fixed offset.
    r->ArrangePoints(double(VectorAngle(VectorFromTo(guide_[b], guide_[b + 1]))) + 1.5707963267948966);
    Changed(*r);
    return true;
}

void TRulerEditorModule::OrtoMouse(const TMouseEventArgs &e, bool release) {
    const TEditorHost &h = EditorHost();
    TRulerItem *r = FocusedRuler();
    if (r == nullptr || !h.ScreenToGround)
        return;
    const TXYZ ground = h.ScreenToGround(e.X, e.Y);
    // A right press, not its release, makes the vertex nearest the pointer the ruler's current
    // point instead of aligning.
    if (!release && e.Button == Qt::RightButton) {
        const TXYZArray points = r->Points.GetPoints();
        r->Points.CurrentIndex = FindNearestInList(ground, points);
        EditorRefresh();
        return;
    }
    // Buttons must equal the left button alone, so a drag with another button also held does not
    // align.
    const bool leftHeld = e.Buttons == Qt::LeftButton;
    // The ruler is realigned on each press and move with the left button held, and once more when
    // the left button is released.
    if ((release && e.Button == Qt::LeftButton) || (!release && leftHeld))
        AlignToGuide(ground);
}

/*
 * Builds the editor of traffic-light supports: two chooser rows for the support's type and the
 * selected light's kind, three mouse modes for adding, moving and turning lights, four actions,
 * and a draw listener. Everything reaches its target through PlacedSupport and SelectedLight,
 * which go back to the editor's current selection on each call, so nothing is cached between
 * events. The support's SelectedLight index is the state they share: the right button sets it in
 * every mode, the add mode sets it to the new light, and the delete action removes the light it
 * names. Actions enter a mode only while its rule holds, and the module's destructor removes the
 * listener.
 */
#include "editors/SvetoforEditor.h"

#include "editors/DefectEditors.h"
#include "engine/Cp1251Qt.h"
#include "engine/DxRenderer.h"
#include "model/ItemTypeCodes.h"
#include "objects/SvetoforItem.h"

#include <cmath>

namespace {

const QString InfoCategory = QStringLiteral("Info");
const QString EditorCategory = QStringLiteral("Редактор");

TSvetoforItem *SupportOf(TAbstractItem &item) {
    return dynamic_cast<TSvetoforItem *>(&item);
}

TSvetoforSubItem *LightOf(TAbstractItem &item) {
    TSvetoforItem *support = SupportOf(item);
    // An index outside 0..LightCount()-1, negative included, yields no light, so the light's row
    // is shown as not applicable rather than reading out of range.
    if (!support || support->SelectedLight < 0 || support->SelectedLight >= support->LightCount())
        return nullptr;
    return support->GetLight(support->SelectedLight);
}

QStringList NameList(void (*list)(std::vector<Cp1251String> &)) {
    std::vector<Cp1251String> names;
    list(names);
    QStringList out;
    for (const Cp1251String &n : names)
        out << ToQString(n);
    return out;
}

// A chooser line of the one selected support: the name, the library's names, the setter.
TItemLineSpec NameLine(const char *name, const QString &caption, const QString &chooser,
                       std::function<const Cp1251String *(TAbstractItem &)> get,
                       void (*list)(std::vector<Cp1251String> &),
                       std::function<void(TAbstractItem &, const Cp1251String &)> set) {
    TItemLineSpec spec;
    spec.Name = name;
    spec.Category = InfoCategory;
    spec.Caption = caption;
    spec.Get = [get](TAbstractItem &i) {
        const Cp1251String *text = get(i);
        return text ? TFieldValue(*text) : TFieldValue{};
    };
    spec.Validity = TLineValidity::ExactlyOne;
    // The row applies only to a single item and only while the getter finds a name there; for the
    // light's row this also needs a selected light.
    spec.ValidIf = [get](std::span<TAbstractItem *const> s) {
        return s.size() == 1 && get(*s.front()) != nullptr;
    };
    spec.Click = TClickKind::SelectString;
    spec.DialogCaption = [chooser](TAbstractItem &) { return chooser; };
    spec.Question = TApplyQuestion::None;
    spec.Choices = [list](TAbstractItem &) { return NameList(list); };
    // A value holding any alternative other than Cp1251String is dropped without a change.
    spec.Set = [set](TAbstractItem &i, const TFieldValue &v) {
        if (const Cp1251String *text = std::get_if<Cp1251String>(&v))
            set(i, *text);
    };
    return spec;
}

TXYZ Ground(const TMouseEventArgs &e) {
    const TEditorHost &h = EditorHost();
    // Without a ground mapping from the host, the screen coordinates serve as the point, at height
    // 0.
    return h.ScreenToGround ? h.ScreenToGround(e.X, e.Y) : TXYZ{float(e.X), float(e.Y), 0};
}

// A mode of the module: its cursor and context; the right button picks the nearest light; OnDestroy lets
// go of it when it is current.
TMouseEvents *MakeMode(QObject *owner, const char *name, int cursor, std::function<bool()> context) {
    auto *mode = new TMouseEvents(owner);
    mode->setObjectName(QString::fromLatin1(name));
    mode->Cursor = cursor;
    mode->OnCheckContext = [context](TMouseEvents *, bool &valid) { valid = context(); };
    mode->OnMouseDown = [](TMouseEvents *, const TMouseEventArgs &e) {
        TSvetoforItem *support = TSvetoforEditorModule::PlacedSupport();
        if (e.Button != Qt::RightButton || !support)
            return;
        support->SelectedLight = support->NearestLight(Ground(e));
        EditorRefresh();
    };
    // Clearing the host's mode when it is this one keeps the host from holding a mode that no
    // longer exists.
    mode->OnDestroy = [](TMouseEvents *self) {
        const TEditorHost &h = EditorHost();
        if (h.MouseMode && h.SetMouseMode && h.MouseMode() == self)
            h.SetMouseMode(nullptr);
    };
    return mode;
}

// Moving with exactly the left button held.
bool LeftDrag(const TMouseEventArgs &e) {
    // Equality, not a bit test: the left button held together with any other button does not drag.
    return e.Buttons == Qt::LeftButton;
}

void MoveSelectedLight(const TMouseEventArgs &e) {
    TSvetoforSubItem *light = TSvetoforEditorModule::SelectedLight();
    if (!LeftDrag(e) || !light)
        return;
    light->SetPosition(Ground(e));
    EditorRefresh();
}

} // namespace

TSvetoforEditorModule::TSvetoforEditorModule(QObject *parent) : TContextDataModule(parent) {
    setObjectName(QStringLiteral("SvetoforEditorModule"));
    const std::vector<TItemLineSpec> specs = LineSpecs();
    MakeInfoFromRow(this, InfoRowOf(specs[0], &AncImgNameInfo));
    MakeInfoFromRow(this, InfoRowOf(specs[1], &SubImageNameInfo));

    // A support without its point cannot anchor lights or the guide line, so adding needs a placed
    // support, and the other actions also need a selected light.
    const auto placed = [] { return PlacedSupport() != nullptr; };
    const auto withLight = [] { return PlacedSupport() != nullptr && SelectedLight() != nullptr; };
    AddSvMouseEvents = MakeMode(this, "AddSvMouseEvents", AddPointCursor, placed);
    MoveSvMouseEvents = MakeMode(this, "MoveSvMouseEvents", MovePointCursor, withLight);
    RotSvMouseEvents = MakeMode(this, "RotSvMouseEvents", RotateEdgeCursor, withLight);

    // The add mode: a left press adds a light there and selects it; the right press still picks.
    TMouseEvents::TMouseHandler pick = AddSvMouseEvents->OnMouseDown;
    // A press with any button other than the left, or one made without a placed support, goes to
    // the common handler taken just before, so picking still works in the add mode.
    AddSvMouseEvents->OnMouseDown = [pick](TMouseEvents *self, const TMouseEventArgs &e) {
        TSvetoforItem *support = PlacedSupport();
        if (e.Button != Qt::LeftButton || !support) {
            pick(self, e);
            return;
        }
        TSvetoforSubItem *light = support->AddLight();
        // The new light is selected at once, so a drag that follows the press moves it through
        // MoveSelectedLight.
        support->SelectedLight = support->IndexOfLight(light);
        light->SetPosition(Ground(e));
        EditorRefresh();
    };
    AddSvMouseEvents->OnMouseMove = [](TMouseEvents *, const TMouseEventArgs &e) { MoveSelectedLight(e); };
    MoveSvMouseEvents->OnMouseMove = [](TMouseEvents *, const TMouseEventArgs &e) { MoveSelectedLight(e); };
    RotSvMouseEvents->OnMouseMove = [](TMouseEvents *, const TMouseEventArgs &e) {
        TSvetoforSubItem *light = SelectedLight();
        if (!LeftDrag(e) || !light)
            return;
        light->SetRotation(RotationTowards(light->GetWorldPosition(), Ground(e)));
        EditorRefresh();
    };

    // Each action checks its rule again when run, not only when enabled, so a selection that
    // changed since the action was enabled does not enter the mode.
    const auto enter = [](TMouseEvents *mode, std::function<bool()> rule) {
        return [mode, rule] {
            const TEditorHost &h = EditorHost();
            if (rule() && h.SetMouseMode)
                h.SetMouseMode(mode);
        };
    };
    const TActionRow rows[] = {
        {.Name = "SubAdd", .Enabled = placed, .Execute = enter(AddSvMouseEvents, placed), .Slot = &SubAdd},
        {.Name = "SubMove",
         .Enabled = withLight,
         .Execute = enter(MoveSvMouseEvents, withLight),
         .Slot = &SubMove},
        {.Name = "SubRot",
         .Enabled = withLight,
         .Execute = enter(RotSvMouseEvents, withLight),
         .Slot = &SubRot},
        {.Name = "SubDel",
         .Enabled = withLight,
         .Execute =
             [] {
                 // Delete goes by the support's current SelectedLight index; the refresh runs even
                 // without a placed support.
                 if (TSvetoforItem *support = PlacedSupport())
                     support->DeleteLight(support->SelectedLight);
                 EditorRefresh();
             },
         .Slot = &SubDel},
    };
    MakeActionsFromRows(this, EditorCategory, rows);

    const TEditorHost &h = EditorHost();
    if (h.AddDrawListener)
        lineListener_ = h.AddDrawListener([](const TDxDrawParams &params) {
            TSvetoforItem *support = PlacedSupport();
            TSvetoforSubItem *light = SelectedLight();
            if (!support || !light || !params.Renderer)
                return;
            const TXYZ line[2] = {support->Points.GetPoint(0), light->GetWorldPosition()};
            // A light whose world position is not finite gets no line, so the renderer is never
            // given NaN or infinite coordinates.
            if (!std::isfinite(line[1].x) || !std::isfinite(line[1].y) || !std::isfinite(line[1].z))
                return;
            // The texture is cleared first so the line is drawn in plain red rather than with a
            // texture set by earlier drawing.
            params.Renderer->SetTexture(nullptr);
            params.Renderer->DrawLines(line, MakeD3DColor(255, 0, 0, 255));
        });
}

TSvetoforEditorModule::~TSvetoforEditorModule() {
    const TEditorHost &h = EditorHost();
    if (lineListener_ != 0 && h.RemoveDrawListener)
        h.RemoveDrawListener(lineListener_);
}

bool TSvetoforEditorModule::CheckContext(const IContextSelection &selection) {
    return AllSelectedAre(selection, SvetoforTypeCode);
}

std::vector<TItemLineSpec> TSvetoforEditorModule::LineSpecs() {
    return {NameLine(
                "AncImgNameInfo", QStringLiteral("тип опоры"), QStringLiteral("Тип опоры"),
                [](TAbstractItem &i) -> const Cp1251String * {
                    TSvetoforItem *s = SupportOf(i);
                    return s ? &s->SupportName() : nullptr;
                },
                ListLightSupportNames,
                [](TAbstractItem &i, const Cp1251String &n) { SupportOf(i)->SetSupportName(n); }),
            NameLine(
                "SubImageNameInfo", QStringLiteral("Вид светофора"), QStringLiteral("Вид светофора"),
                [](TAbstractItem &i) -> const Cp1251String * {
                    TSvetoforSubItem *l = LightOf(i);
                    return l ? &l->Name() : nullptr;
                },
                ListTrafficLightNames,
                [](TAbstractItem &i, const Cp1251String &n) {
                    if (TSvetoforSubItem *l = LightOf(i))
                        l->SetName(n);
                })};
}

TSvetoforItem *TSvetoforEditorModule::FirstSupport() {
    const std::vector<TAbstractItem *> s = EditorSelection();
    // Only the first selected item is looked at; when it is not a support the result is nullptr,
    // even if later items are supports.
    return s.empty() ? nullptr : SupportOf(*s.front());
}

TSvetoforItem *TSvetoforEditorModule::PlacedSupport() {
    TSvetoforItem *support = FirstSupport();
    // Points.Count() > 0 guards GetPoint(0), which the guide line reads as the support's own
    // point.
    return support && support->Points.Count() > 0 ? support : nullptr;
}

TSvetoforSubItem *TSvetoforEditorModule::SelectedLight() {
    TSvetoforItem *support = PlacedSupport();
    return support ? LightOf(*support) : nullptr;
}

float TSvetoforEditorModule::RotationTowards(const TXYZ &light, const TXYZ &ground) {
    const double dx = double(ground.x) - light.x, dy = double(ground.y) - light.y;
    // Traced: a light at (0,0) and a ground point at (1,0) give dx 1 and dy 0, so atan2(1, -0) is
    // π/2; a ground point at (0,-1) gives 0.
    return float(std::atan2(dx, -dy));
}

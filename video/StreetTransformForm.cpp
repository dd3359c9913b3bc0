/*
 * Runs the two-point transform window. Two mouse modes let the user place the reference points and
 * then drag the targets, while the street's placement matrix shows the result live. Each change to
 * the points goes through UpdatePreview, which resets the placement and multiplies in the
 * similarity's matrix or the identity, and DrawMarkers, registered as a draw listener, overlays
 * the targets. Ok moves the vertices through TransformStreetPoints; closing, cancelling,
 * destruction and the street's closing all reset the placement to identity. The constructor turns
 * the selection actions off and the destructor turns them back on and drops either mode if it is
 * still active.
 */
#include "video/StreetTransformForm.h"

#include "ui_StreetTransformForm.h"

#include "engine/DxOverlay.h"
#include "engine/NumText.h"
#include "model/StreetStructure.h"
#include "shell/FormPlacement.h"
#include "shell/ImageData.h"
#include "shell/ItemsControl.h"
#include "shell/MainForm.h"
#include "shell/PointsEditor.h"
#include "shell/StreetsHolder.h"
#include "shell/UserPrompts.h"

#include <QCloseEvent>

#include <cmath>

namespace {

bool Alone(const TMouseEventArgs &e, Qt::MouseButton button) {
    // True only for a press of exactly this button, with no other button held and no modifier.
    return e.Button == button && e.Buttons == button && e.Modifiers == Qt::NoModifier;
}

bool DraggingLeft(const TMouseEventArgs &e) {
    // For drags: only the left button held, no modifiers; which button caused the event is not
    // checked.
    return e.Buttons == Qt::LeftButton && e.Modifiers == Qt::NoModifier;
}

double PlanDistance(const TXYZ &a, const TXYZ &b) {
    // Plan distance only; z is ignored.
    return std::hypot(double(a.x) - b.x, double(a.y) - b.y);
}

QString Number(double v) {
    return QString::fromStdString(FloatToStr(v));
}

} // namespace

TStreetTransformHost StreetTransformHostOf(TMainForm &form) {
    TStreetTransformHost host;
    const TPointsEditorHost points = PointsEditorHostOf(form);
    // Captured once: the window keeps this street even if another becomes current.
    host.Street = &form.CurrentStreet();
    host.Ground = points.Ground;
    host.Refresh = points.Refresh;
    host.MouseMode = points.MouseMode;
    host.SetMouseMode = points.SetMouseMode;
    host.SetSelectActionsEnabled = [](bool on) {
        // The items control is looked up at each call, so the call does nothing if there is none
        // then.
        if (TItemsControlModule *items = TItemsControlModule::Instance())
            items->SetSelectActionsEnabled(on);
    };
    host.DrawListeners = &form.DrawListeners;
    return host;
}

TStreetTransformForm::TStreetTransformForm(TStreetTransformHost host, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::StreetTransformForm>()), host_(std::move(host)) {
    ui_->setupUi(this);
    // Every close deletes the window, so the destructor follows each close.
    setAttribute(Qt::WA_DeleteOnClose);
    ui_->DefPointsSB->setIcon(ImageData().ActionIcon(QStringLiteral("DefPoints")));
    ui_->MovPointsSB->setIcon(ImageData().ActionIcon(QStringLiteral("MovPoints")));
    ui_->ShowParamsSB->setIcon(ImageData().ActionIcon(QStringLiteral("ShowParams")));
    connect(ui_->DefPointsSB, &QToolButton::clicked, this, &TStreetTransformForm::DefPointsSBClick);
    connect(ui_->MovPointsSB, &QToolButton::clicked, this, &TStreetTransformForm::MovPointsSBClick);
    connect(ui_->OkSB, &QPushButton::clicked, this, &TStreetTransformForm::OkSBClick);
    connect(ui_->CancelSB, &QPushButton::clicked, this, &TStreetTransformForm::CancelSBClick);
    connect(ui_->ShowParamsSB, &QToolButton::clicked, this, &TStreetTransformForm::ShowParamsSBClick);
    MakeModes();
    adjustSize();
    RestoreWidgetPos(this, false);
    if (host_.Street != nullptr)
        host_.Street->Selection().Clear();
    if (host_.SetSelectActionsEnabled)
        host_.SetSelectActionsEnabled(false);
    if (host_.DrawListeners != nullptr)
        drawToken_ = host_.DrawListeners->Add([this](const TDxDrawParams &p) { DrawMarkers(p); });
    Refresh();
}

TStreetTransformForm::~TStreetTransformForm() {
    // Freed without closing (the program ends with the window open): the preview goes all the same.
    if (host_.Street != nullptr)
        host_.Street->Placement().LoadIdentity();
    if (host_.DrawListeners != nullptr)
        host_.DrawListeners->Remove(drawToken_);
    SaveWidgetPos(this, false);
    if (host_.SetSelectActionsEnabled)
        host_.SetSelectActionsEnabled(true);
    // The modes were made with this window as parent and outlive this body; clearing OnDestroy
    // keeps them from calling back into it, and a mode still installed in the host is removed.
    for (TMouseEvents *mode : {DefineRefPointsMode, MovRefPointsMode}) {
        mode->OnDestroy = nullptr;
        if (host_.MouseMode && host_.SetMouseMode && host_.MouseMode() == mode)
            host_.SetMouseMode(nullptr);
    }
}

void TStreetTransformForm::Refresh() const {
    if (host_.Refresh)
        host_.Refresh();
}

TXYZ TStreetTransformForm::Ground(const TMouseEventArgs &e) const {
    // Without a Ground function the pixel coordinates serve as plan coordinates; z is forced to 0
    // either way.
    TXYZ p = host_.Ground ? host_.Ground(e.X, e.Y) : TXYZ{float(e.X), float(e.Y), 0};
    p.z = 0;
    return p;
}

// ---- The transform

std::optional<TTwoPointSimilarity> TStreetTransformForm::Similarity() const {
    if (!Defined1 || !Defined2)
        return std::nullopt;
    // This also refuses references under MinReferenceDistance apart.
    return TwoPointSimilarity(Ref1, Ref2, Target1, Target2);
}

TDxMatrix TStreetTransformForm::ComputeTransform() const {
    TDxMatrix m;
    // An undefined transform previews the street where it is.
    MatrixIdentity(m);
    if (const auto s = Similarity())
        m = s->Matrix();
    return m;
}

void TStreetTransformForm::UpdatePreview() {
    if (host_.Street == nullptr)
        return;
    TMatrixShell &placement = host_.Street->Placement();
    // Reset first so the preview replaces the previous one instead of compounding it on every drag
    // step.
    placement.LoadIdentity();
    placement.MultMatrix(false, ComputeTransform());
}

// ---- Modes

void TStreetTransformForm::MakeModes() {
    auto make = [this](const char *name, int cursor) {
        auto *mode = new TMouseEvents(this);
        mode->setObjectName(QString::fromLatin1(name));
        mode->Cursor = cursor;
        mode->OnDestroy = [this](TMouseEvents *self) {
            // Clears the host's mode only when the mode being destroyed is the active one.
            if (host_.MouseMode && host_.SetMouseMode && host_.MouseMode() == self)
                host_.SetMouseMode(nullptr);
        };
        return mode;
    };
    DefineRefPointsMode = make("DefineRefPointsMode", CrossCursor);
    DefineRefPointsMode->BeforeSendEvents = [this](TMouseEvents *) {
        // With both pairs defined nothing is selected until a right click picks one; otherwise the
        // first pair is selected.
        Selected = Defined1 && Defined2 ? -1 : 0;
        // Targets start on their references: the street shows where it is.
        Target1 = Ref1;
        // Any earlier target drag is dropped here.
        Target2 = Ref2;
        UpdatePreview();
        Refresh();
    };
    DefineRefPointsMode->OnMouseDown = [this](TMouseEvents *, const TMouseEventArgs &e) { DefineDown(e); };
    DefineRefPointsMode->OnMouseMove = [this](TMouseEvents *, const TMouseEventArgs &e) { DefineMove(e); };
    MovRefPointsMode = make("MovRefPointsMode", SizeAllCursor);
    MovRefPointsMode->BeforeSendEvents = [this](TMouseEvents *) {
        // With nothing selected, a left drag does nothing until a right click picks a target.
        Selected = -1;
        Refresh();
    };
    MovRefPointsMode->OnMouseDown = [this](TMouseEvents *, const TMouseEventArgs &e) { MoveDown(e); };
    MovRefPointsMode->OnMouseMove = [this](TMouseEvents *, const TMouseEventArgs &e) { MoveMove(e); };
}

void TStreetTransformForm::DefineDown(const TMouseEventArgs &e) {
    if (Alone(e, Qt::RightButton)) {
        const TXYZ p = Ground(e);
        // An undefined pair counts as Far, so a right click picks the defined one; on a tie the
        // first pair wins.
        const double d0 = Defined1 ? PlanDistance(p, Ref1) : Far;
        const double d1 = Defined2 ? PlanDistance(p, Ref2) : Far;
        Selected = d1 < d0 ? 1 : 0;
    }
    // With one pair defined the selection goes to the missing one, e.g. Ref1 set and Ref2 not
    // gives Selected = 1.
    if (Defined1 && !Defined2)
        Selected = 1;
    else if (!Defined1 && Defined2)
        Selected = 0;
    Refresh();
    // A left click places the selected point at once.
    if (Alone(e, Qt::LeftButton))
        DefineMove(e);
}

void TStreetTransformForm::DefineMove(const TMouseEventArgs &e) {
    if (!DraggingLeft(e) || Selected < 0)
        return;
    const TXYZ p = Ground(e);
    if (Selected == 0) {
        // Reference and target move together, so the similarity stays the identity while defining.
        Ref1 = Target1 = p;
        Defined1 = true;
    } else {
        Ref2 = Target2 = p;
        Defined2 = true;
    }
    UpdatePreview();
    Refresh();
}

void TStreetTransformForm::MoveDown(const TMouseEventArgs &e) {
    if (Alone(e, Qt::RightButton)) {
        const TXYZ p = Ground(e);
        const double d0 = Defined1 ? PlanDistance(p, Target1) : Far;
        const double d1 = Defined2 ? PlanDistance(p, Target2) : Far;
        // Unlike define mode an exact tie selects nothing; with neither pair defined both are Far
        // and tie.
        Selected = d1 < d0 ? 1 : d1 > d0 ? 0 : -1;
        Refresh();
    }
    if (Alone(e, Qt::LeftButton))
        MoveMove(e);
}

void TStreetTransformForm::MoveMove(const TMouseEventArgs &e) {
    if (!DraggingLeft(e) || Selected < 0)
        return;
    (Selected == 0 ? Target1 : Target2) = Ground(e);
    UpdatePreview();
    Refresh();
}

// ---- Buttons

void TStreetTransformForm::DefPointsSBClick() {
    if (host_.SetMouseMode)
        host_.SetMouseMode(DefineRefPointsMode);
}

void TStreetTransformForm::MovPointsSBClick() {
    if (host_.SetMouseMode)
        host_.SetMouseMode(MovRefPointsMode);
}

void TStreetTransformForm::OkSBClick() {
    const std::optional<TTwoPointSimilarity> s = Similarity();
    // Without a defined transform Ok just closes; a refusal keeps the window and preview open
    // after the warning.
    if (s && host_.Street != nullptr) {
        const TEditResult result = TransformStreetPoints(*host_.Street, *s);
        if (result.Kind == TEditResult::Refused) {
            UserPrompts().ShowMessage(TPromptKind::Warning, result.Message);
            return;
        }
    }
    close();
}

void TStreetTransformForm::CancelSBClick() {
    close();
}

QString TStreetTransformForm::ParamsText() const {
    const std::optional<TTwoPointSimilarity> s = Similarity();
    if (!s)
        return QStringLiteral("Преобразование не определено.");
    double x = 0, y = 0, z = 0;
    // The image of the origin is the shift Target1 − Z·Ref1; e.g. Ref1 = Target1 = (1, 0) and Z =
    // i give (1, −1).
    s->ApplyExact(0, 0, 0, x, y, z);
    return QStringLiteral("Параметры преобразования:\nСдвиг X: %1\nСдвиг Y: %2\nПоворот: %3\nМасштаб: %4")
        .arg(Number(x), Number(y), Number(s->TurnDegrees()), Number(s->Scale()));
}

void TStreetTransformForm::ShowParamsSBClick() {
    UserPrompts().ShowMessage(TPromptKind::Information, ParamsText());
}

// ---- Closing

void TStreetTransformForm::closeEvent(QCloseEvent *event) {
    // "Ok" has moved the points for good; anything else leaves them: either way the preview goes.
    if (host_.Street != nullptr) {
        host_.Street->Placement().LoadIdentity();
        // Redraws the street back where it is.
        Refresh();
    }
    QWidget::closeEvent(event);
}

void TStreetTransformForm::StreetClosing(TStreetStructure *street) {
    // Closing of any other street is ignored.
    if (street == nullptr || street != host_.Street)
        return;
    // Closed while host_.Street is still set so closeEvent resets its placement, then cleared so
    // later uses skip the street being freed.
    close();
    host_.Street = nullptr;
}

// ---- Markers

void TStreetTransformForm::DrawMarkers(const TDxDrawParams &params) {
    TdxRenderer *r = params.Renderer;
    // Nothing to draw until a reference is defined.
    if (r == nullptr || (!Defined1 && !Defined2))
        return;
    // The matrices are saved before the overlay switches to screen space and restored after the
    // flush.
    r->PushMatrices();
    DxOverlayBeginScreen(params);
    const TXYZ *targets[] = {&Target1, &Target2};
    const bool defined[] = {Defined1, Defined2};
    for (int k = 0; k < 2; ++k) {
        if (!defined[k])
            continue;
        // The selected pair is drawn in its own colour.
        DxOverlayColor = k == Selected ? SelectedColour : MarkerColour;
        DxOverlayDrawSquare(params, *targets[k], true, 2);
        DxOverlayDrawSquare(params, *targets[k], false, 5);
    }
    if (Defined1 && Defined2) {
        DxOverlayColor = SegmentColour;
        DxOverlayDrawSegment(params, Target1, Target2, 1);
    }
    DxOverlayFlush(params);
    r->PopMatrices();
}

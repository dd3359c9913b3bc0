/*
 * Builds the video module's actions, mouse modes, info lines and plan overlays, and connects them
 * to the main form through a host made of callbacks. VideoActionAvailability turns a TVideoState
 * snapshot into visible and enabled flags from a rule table, and every action's Enabled and
 * Visible rule calls it with a fresh State(). Actions and modes work on the video drawer's current
 * file, stream and frame, and on that file's ties. The selected tie is kept as a pointer stamped
 * with the drawer's files serial. Tie edits go through TieChanged, which invalidates the file's
 * trajectory before refreshing, and free helpers do the frame, zoom, camera, ground-step and
 * rotate/scale arithmetic and the text formatting.
 */
#include "video/VideoPlanCtrl2.h"

#include "engine/Cp1251.h"
#include "engine/Cp1251Qt.h"
#include "engine/DxOverlay.h"
#include "engine/DxRenderer.h"
#include "engine/NumText.h"
#include "engine/Reg_Shell.h"
#include "engine/StreetError.h"
#include "model/AbstractItem.h"
#include "model/ItemList.h"
#include "model/StreetStructure.h"
#include "objects/DesignLine.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"
#include "shell/MainPlan.h"
#include "shell/ModuleRows.h"
#include "shell/StartUp.h"
#include "shell/StreetsHolder.h"
#include "shell/UserPrompts.h"
#include "shell/ValueEditorForm.h"
#include "video/FrameSearchForm.h"
#include "video/LargePathForm.h"
#include "video/VCamControl2.h"
#include "video/VideoOptionsForm.h"
#include "video/VideoPanForm.h"
#include "video/VideoWindowHost.h"

#include <QAction>
#include <QCursor>
#include <QDateTime>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;
// Category groups the floating actions built in MakeActions, and InfoCategory groups the info
// lines built in MakeInfoLines.
const QString Category = QStringLiteral("Управление видом");
const QString InfoCategory = QStringLiteral("Видео");
const QString NoTieText = QStringLiteral("Нет выбранной точки коррекции.");
// Serves both as the module's object name and as the last part of the registry section that
// OpenVideoExecute reads and writes.
const QString ModuleName = QStringLiteral("VideoPlanControls2");

// Holds the first module constructed. The constructor fills the slot only while it is empty, and
// the destructor clears it only when it points at itself, so a second module never replaces the
// first one.
TVideoPlanControls2 *&InstanceSlot() {
    static TVideoPlanControls2 *instance = nullptr;
    return instance;
}

// Compares the whole button set, not a single bit. A move with left and right held returns false,
// so the tie drags and the ruler moves ignore it.
bool OnlyLeftHeld(const TMouseEventArgs &e) {
    return e.Buttons == Qt::LeftButton;
}

// Drops the folder part of a path. The result is used for the file menu, the file-name info line
// and the comments on imported lines.
QString BareName(const std::string &fileName) {
    return QFileInfo(QString::fromStdString(fileName)).fileName();
}

// ---- The availability table

enum class TShow { Video, WhileEnabled, Never, Always, Editable, NotReadOnly };
// TShow chooses how an action's visibility is worked out and TUse how its enablement is worked
// out. Each row of the table below pairs one of each.
enum class TUse {
    VideoAndFile, // visible and a file is open
    Video,
    CamLeft,
    CamRight,
    CamTag,
    File,
    EditableVideo, // visible and the video view is shown
    TieSelected,
    WhileVisible,
    WritableFile, // a file open for writing and the option off
    FileNotReadOnly,
};
// One table row: every action named in it shares the same visibility rule and the same enablement
// rule.
struct TAvailabilityRow {
    std::vector<std::string_view> Actions;
    TShow Show;
    TUse Use;
};

// Built once, on the first call. A name's position inside its row matters only in the CamTag row,
// where it gives the camera slot: "Cam3" sits at index 2 and so reads CamReachable[2].
const std::vector<TAvailabilityRow> &AvailabilityRows() {
    static const std::vector<TAvailabilityRow> rows = {
        {{"SelectVideo", "CloseVideo", "ZoomUp", "ZoomDown", "FastRev", "PlayRev", "PlayForw", "FastForw",
          "FrameSearch", "MoveVertSize", "NoDrawOver", "VideoOptions"},
         TShow::Video,
         TUse::VideoAndFile},
        {{"OpenVideo"}, TShow::WhileEnabled, TUse::Video},
        {{"CamLeft"}, TShow::Video, TUse::CamLeft},
        {{"CamRight"}, TShow::Video, TUse::CamRight},
        {{"Cam1", "Cam2", "Cam3", "Cam4", "Cam5", "Cam6", "Cam7", "Cam8"}, TShow::Never, TUse::CamTag},
        {{"CarPosition", "TraectoryDraw", "SlopeDraw"}, TShow::Always, TUse::File},
        {{"AddCorrection"}, TShow::Editable, TUse::EditableVideo},
        {{"DeleteCorrection"}, TShow::Editable, TUse::TieSelected},
        {{"MoveCorrection", "TranslateCorrection", "RotScCorrection"}, TShow::Editable, TUse::WhileVisible},
        {{"LoadCorrections", "CamControl"}, TShow::NotReadOnly, TUse::WritableFile},
        {{"SaveCorrections"}, TShow::NotReadOnly, TUse::FileNotReadOnly},
    };
    return rows;
}

} // namespace

// Takes the first row that names the action and computes visibility from the row's TShow, then
// enablement from its TUse, which may reuse that visibility. An unknown name gets a default
// TAvailability. Example: CamRight with the video shown, a file open, StreamCount 3 and
// StreamIndex 2 is visible but disabled, because 2 < 3 - 1 fails.
TAvailability VideoActionAvailability(std::string_view action, const TVideoState &s) {
    // Editing needs all three: an open file, a host that is not read-only, and a writable file.
    const bool editable = s.FileOpen && !s.ReadOnly && s.Writable;
    for (const TAvailabilityRow &row : AvailabilityRows()) {
        const auto at = std::find(row.Actions.begin(), row.Actions.end(), action);
        if (at == row.Actions.end())
            continue;
        bool visible = false;
        switch (row.Show) {
        case TShow::Video:
            visible = s.VideoShown;
            break;
        case TShow::Always:
            visible = true;
            break;
        case TShow::Editable:
            visible = editable;
            break;
        case TShow::NotReadOnly:
            visible = !s.ReadOnly;
            break;
        case TShow::WhileEnabled:
        // WhileEnabled visibility is settled only after enablement is known. Never leaves the
        // action hidden whatever its enablement.
        case TShow::Never:
            break;
        }
        bool enabled = false;
        switch (row.Use) {
        case TUse::VideoAndFile:
            enabled = visible && s.FileOpen;
            break;
        case TUse::Video:
            enabled = s.VideoShown;
            break;
        case TUse::CamLeft:
            // Needs at least two streams and a stream to the left of the current one. With
            // StreamIndex 0 the action is disabled.
            enabled = visible && s.FileOpen && s.StreamCount > 1 && s.StreamIndex > 0;
            break;
        case TUse::CamRight:
            enabled = visible && s.FileOpen && s.StreamCount > 1 && s.StreamIndex < s.StreamCount - 1;
            break;
        case TUse::CamTag: {
            const std::size_t tag = std::size_t(at - row.Actions.begin());
            // tag is the name's index within the row. State fills CamReachable only for the first
            // eight streams and only when the frame time is non-zero.
            enabled = s.VideoShown && s.FileOpen && s.CamReachable[tag];
            break;
        }
        case TUse::File:
            enabled = s.FileOpen;
            break;
        case TUse::EditableVideo:
            enabled = visible && s.VideoShown;
            break;
        case TUse::TieSelected:
            enabled = visible && s.TieSelected;
            break;
        case TUse::WhileVisible:
            enabled = visible;
            break;
        case TUse::WritableFile:
            enabled = editable;
            break;
        case TUse::FileNotReadOnly:
            enabled = s.FileOpen && !s.ReadOnly;
            break;
        }
        // OpenVideo is therefore shown exactly when it is enabled, which is while the video view
        // is shown.
        if (row.Show == TShow::WhileEnabled)
            visible = enabled;
        return {visible, enabled};
    }
    return {};
}

// Moves by one or ten frames and clamps at zero when going back: frame 7 with FastRev gives 0,
// frame 15 gives 5, and frame 10 also gives 0. Forward steps are not bounded here; the result goes
// to the drawer's SetFrameIndex as it is.
int32_t StepFrame(int32_t frame, TFrameStep step) {
    switch (step) {
    case TFrameStep::FastRev:
        return frame < 11 ? 0 : frame - 10;
    case TFrameStep::PlayRev:
        return frame < 1 ? 0 : frame - 1;
    case TFrameStep::PlayForw:
        return frame + 1;
    case TFrameStep::FastForw:
        return frame + 10;
    }
    return frame;
}

// Multiplies or divides by 1.1 and clamps the result to [0.5, 2]. For example, 1.9 up gives 2.09,
// which becomes 2, and 0.52 down gives about 0.473, which becomes 0.5.
float ZoomStep(float zoom, bool up) {
    if (up) {
        const float z = float(zoom * 1.1);
        return z >= 2.0f ? 2.0f : z;
    }
    const float z = float(zoom / 1.1);
    return z >= 0.5f ? z : 0.5f;
}

// Tries streams from the one after `from`, moving in direction `step` (+1 or -1), until the index
// leaves [0, StreamCount). The first stream whose frame nearest in time lies within CameraReachMs
// of `time` is returned, and that frame is written to `frame`. Streams with no frame are skipped,
// and -1 means none qualified, with `frame` left untouched. Example: from 1 with step -1 tries
// only stream 0.
int32_t CameraWalk(TFVideoFile &file, int32_t from, int step, int64_t time, int32_t &frame) {
    for (int32_t s = from + step; s >= 0 && s < file.StreamCount(); s += step) {
        TFVideoStream &stream = file.Streams(s);
        const int32_t f = stream.FindFrameByTime(time);
        if (f == -1)
            continue;
        // Times are 64-bit: their difference is taken without overflow.
        const uint64_t d = stream.FrameTime(f) > time ? uint64_t(stream.FrameTime(f)) - uint64_t(time)
                                                      : uint64_t(time) - uint64_t(stream.FrameTime(f));
        // A time of zero accepts the first stream that has any frame at all, whatever its
        // distance.
        if (time == 0 || d <= uint64_t(TVideoPlanControls2::CameraReachMs)) {
            frame = f;
            return s;
        }
    }
    return -1;
}

// dx is scaled by scaleAcross, and dy by scaleAlong with its sign flipped, so a negative dy gives
// a positive along step. The pair is then rotated by pi/2 plus heading, and z is always 0.
// Example: dx 0, dy -10, along 0.02, heading 0 gives y 0.2 and angle pi/2, so the result is (-0.2,
// 0, 0).
TXYZ PictureStepOnGround(int dx, int dy, double scaleAcross, double scaleAlong, double heading) {
    const double x = dx * scaleAcross, y = -dy * scaleAlong, a = Pi / 2 + heading;
    return {float(x * std::cos(a) - y * std::sin(a)), float(x * std::sin(a) + y * std::cos(a)), 0};
}

// Treats the plane as complex numbers. k = (n - c) / (o - c) is the one rotation-and-scale about c
// that carries o onto n, and it is applied to every tie's X and Y; Z is left alone. Example: c
// (0,0), o (1,0), n (0,2) give k = 2i, so a tie at (1,1) moves to (-2,2). Returns false without
// touching any tie when either arm is shorter than MinArm.
bool RotateScaleTies(const std::vector<TVideoTieRec *> &ties, const TXYZ &c, const TXYZ &o, const TXYZ &n) {
    const std::complex<double> cc(c.x, c.y), oc = std::complex<double>(o.x, o.y) - cc,
                                             nc = std::complex<double>(n.x, n.y) - cc;
    // A step that starts or ends on the centre has no direction to turn from or to.
    constexpr double MinArm = 0.001;
    if (std::abs(oc) < MinArm || std::abs(nc) < MinArm)
        return false;
    const std::complex<double> k = nc / oc;
    for (TVideoTieRec *t : ties) {
        const std::complex<double> p = cc + k * (std::complex<double>(t->X, t->Y) - cc);
        t->X = float(p.real());
        t->Y = float(p.imag());
    }
    return true;
}

QString VideoPathText(double path) {
    return QString::fromStdString(FormatFixed(path, 1, 5));
}

QString HeadingText(double radians) {
    // Converts radians to degrees before formatting and appends a dot.
    return QString::fromStdString(FormatFixed(radians * 180 / Pi, 1, 3)) + QLatin1Char('.');
}

// Shows degrees followed by the slope in per mille, tan(angle)·1000: 0.01 rad reads as about 0.57°
// and 10‰.
QString AngleText(double radians) {
    return QString::fromStdString(FormatFixed(radians * 180 / Pi, 1, 3)) + QStringLiteral("°(") +
           QString::fromStdString(FormatFixed(std::tan(radians) * 1000, 0, 3)) + QStringLiteral("‰)");
}

QString CorrectionText(double value) {
    return QString::fromStdString(FormatFixed(value, 2, 5));
}

namespace {

// The moment of an OLE date plus milliseconds (days since 1899-12-30).
QDateTime SurveyMoment(double baseTime, int64_t frameMs) {
    // The frame's milliseconds are turned into a fraction of a day and added to the base. Example:
    // base 45000.5 plus 3600000 ms gives 45000.541667 days, so the time part is 0.541667 ×
    // 86400000 = 46800000 ms, which is 13:00:00.
    const double days = baseTime + double(frameMs) / 1000 / 60 / 60 / 24;
    const double whole = std::floor(days);
    // The fractional day is rounded to whole milliseconds, so the time shown never carries
    // sub-millisecond drift.
    const int64_t ms = Round(std::fabs(days - whole) * 86400000.0);
    const QDate date = QDate(1899, 12, 30).addDays(int64_t(whole));
    return QDateTime(date, QTime(0, 0)).addMSecs(ms);
}

} // namespace

QString SurveyDateText(double baseTime, int64_t frameMs) {
    // A base time that is not finite or lies beyond ±2e6 days gives empty text and never reaches
    // QDate.
    if (!std::isfinite(baseTime) || std::fabs(baseTime) > 2e6)
        return {};
    return SurveyMoment(baseTime, frameMs).date().toString(QStringLiteral("dd.MM.yyyy"));
}

QString SurveyTimeText(double baseTime, int64_t frameMs) {
    if (!std::isfinite(baseTime) || std::fabs(baseTime) > 2e6)
        return {};
    // H gives the hour without a leading zero, so 9 o'clock reads 9:05:00.
    return SurveyMoment(baseTime, frameMs).time().toString(QStringLiteral("H:mm:ss"));
}

// ---- Host

TVideoControlsHost VideoControlsHostOf(TMainForm &form) {
    // Every callback captures the form by reference, so the host is usable only while the form
    // lives. Drawer returns null when the form's video drawer is not a TVideoPlanDrawer2, Street
    // returns null when the holder is empty, and Ground returns the zero point when there is no
    // renderer.
    TVideoControlsHost host;
    host.Drawer = [&form] { return dynamic_cast<TVideoPlanDrawer2 *>(&form.VideoDrawer()); };
    host.PlanDrawer = [&form] { return &form.MainPlanDrawer(); };
    host.VideoShown = [&form] { return form.ActiveDrawer() == &form.VideoDrawer(); };
    host.PlanShown = [&form] { return form.PlanShown(); };
    host.ShowPlan = [&form] { form.ShowPlan(); };
    host.ShowVideo = [&form] { form.ShowVideo(); };
    host.Refresh = [&form] { form.RefreshAll(); };
    host.MouseMode = [&form] { return form.MouseMode(); };
    host.SetMouseMode = [&form](TMouseEvents *mode) { form.SetMouseMode(mode); };
    host.Ground = [&form](int x, int y) {
        TdxRenderer *r = form.Renderer();
        return r ? r->ScreenToGround(x, y) : TXYZ{};
    };
    host.ReadOnly = [&form] { return form.VideoReadOnly(); };
    host.Street = [&form]() -> TStreetStructure * {
        return form.Holder().Count() > 0 ? &form.CurrentStreet() : nullptr;
    };
    host.StreetFileName = [&form] { return form.GetActiveFileName(); };
    host.PopupPosition = [] { return QCursor::pos(); };
    host.DrawListeners = &form.DrawListeners;
    return host;
}

// ---- The module

TVideoPlanControls2 *TVideoPlanControls2::Instance() {
    // Returns the first module still alive, or null. The video windows reach the module only
    // through this.
    return InstanceSlot();
}

// Delegates to the host constructor first, so the actions used here already exist. The two import
// actions join the menu named LabMI when the form has one.
TVideoPlanControls2::TVideoPlanControls2(TMainForm &form, QObject *parent)
    : TVideoPlanControls2(VideoControlsHostOf(form), parent) {
    if (QMenu *lab = form.MenuNamed(QStringLiteral("LabMI"))) {
        lab->addAction(ImportTrackMI);
        lab->addAction(ImportAllTracksMI);
    }
    // The menu bar's own entries of these names open the windows; without them the actions join the menu.
    for (QAction *a : {VideoPanMI, LargePathMI})
        if (!BindMenuEntry(form, a->objectName(), a, [a] { a->trigger(); }))
            if (QMenu *windows = form.MenuNamed(QStringLiteral("WinListMI")))
                windows->addAction(a);
    // Called after all menu additions have been made.
    form.UpdateMenuBar();
    // Wheel turns reuse the four step actions through Click: backward picks PlayRev or FastRev,
    // forward picks PlayForw or FastForw, and fast picks the ten-frame step.
    form.OnVideoWheel = [this](bool backward, bool fast) {
        TFloatingAction *a = backward ? (fast ? FastRev : PlayRev) : (fast ? FastForw : PlayForw);
        a->Click();
    };
}

// Creates modes, actions and info lines, then the four menu actions, which are parented to the
// module. It registers the overlay drawers and installs the drawer's file locator. The listener
// tokens are kept in listeners_ so the destructor can remove exactly these callbacks.
TVideoPlanControls2::TVideoPlanControls2(TVideoControlsHost host, QObject *parent)
    : TQk2RootDatamodule(parent), host_(std::move(host)) {
    setObjectName(ModuleName);
    MakeModes();
    MakeActions();
    MakeInfoLines();
    ImportTrackMI = new QAction(QStringLiteral("Импортировать траекторию"), this);
    ImportTrackMI->setObjectName(QStringLiteral("ImportTrackMI"));
    connect(ImportTrackMI, &QAction::triggered, this, [this] { ImportTracks(false); });
    ImportAllTracksMI = new QAction(QStringLiteral("Импортировать все тректории"), this);
    ImportAllTracksMI->setObjectName(QStringLiteral("ImportAllTracksMI"));
    connect(ImportAllTracksMI, &QAction::triggered, this, [this] { ImportTracks(true); });
    VideoPanMI = new QAction(QStringLiteral("Видео панорама"), this);
    VideoPanMI->setObjectName(QStringLiteral("VideoPanMI"));
    connect(VideoPanMI, &QAction::triggered, this, [] {
        if (TVideoPanForm *f = GetVideoPanForm()) {
            f->show();
            f->raise();
        }
    });
    LargePathMI = new QAction(QStringLiteral("Путь крупно"), this);
    LargePathMI->setObjectName(QStringLiteral("LargePathMI"));
    connect(LargePathMI, &QAction::triggered, this, [] {
        if (TLargePathForm *f = GetLargePathForm()) {
            f->show();
            f->raise();
        }
    });
    if (host_.DrawListeners) {
        listeners_.push_back(host_.DrawListeners->Add([this](const TDxDrawParams &p) { DrawCar(p); }));
        listeners_.push_back(host_.DrawListeners->Add([this](const TDxDrawParams &p) { DrawRuler(p); }));
        listeners_.push_back(host_.DrawListeners->Add([this](const TDxDrawParams &p) { DrawTracks(p); }));
        listeners_.push_back(host_.DrawListeners->Add([this](const TDxDrawParams &p) { DrawTies(p); }));
    }
    // The locator is installed only if a drawer exists at this point. When a referenced LVideo
    // file is lost, it proposes the same bare name inside the given folder. Example: name
    // "C:\a\b.LVideo" and folder "D:/x" give "D:/x/b.LVideo". When neither separator is present,
    // lastIndexOf gives -1 and the whole name is kept. A cancelled or empty choice returns an
    // empty string.
    if (TVideoPlanDrawer2 *d = VideoDrawer())
        d->Locator = [](const std::string &name, const std::string &folder) -> std::string {
            TFileDialogRequest request;
            request.Title = QStringLiteral("Потеряна ссылка на файл LVideo");
            request.Filter = QStringLiteral("*.LVideo|*.LVideo");
            QString bare = QString::fromStdString(name);
            bare = bare.mid(
                std::max(bare.lastIndexOf(QLatin1Char('\\')), bare.lastIndexOf(QLatin1Char('/'))) + 1);
            request.FileName = QString::fromStdString(folder) + QLatin1Char('/') + bare;
            QStringList files;
            if (!UserPrompts().ChooseFiles(request, files) || files.isEmpty())
                return {};
            return files.front().toStdString();
        };
    // Only the first module takes the slot; later modules leave Instance() unchanged.
    if (!InstanceSlot())
        InstanceSlot() = this;
}

// Clears the singleton slot and unhooks the draw callbacks. If the host's current mouse mode is
// one of this module's five modes, the host is reset to no mode. The modes are QObject children
// that are deleted after this body runs, so the host is not left holding them.
TVideoPlanControls2::~TVideoPlanControls2() {
    if (InstanceSlot() == this)
        InstanceSlot() = nullptr;
    if (host_.DrawListeners)
        for (auto token : listeners_)
            host_.DrawListeners->Remove(token);
    const TMouseEvents *modes[] = {CarPosMode, VertSizeMode, MoveCorrectionMode, TranslateCorrectionsMode,
                                   RotScCorrectionsMode};
    if (host_.MouseMode && host_.SetMouseMode)
        for (const TMouseEvents *m : modes)
            if (host_.MouseMode() == m)
                host_.SetMouseMode(nullptr);
}

TVideoPlanDrawer2 *TVideoPlanControls2::VideoDrawer() const {
    // Returns null when the host has no Drawer callback, and also when the form's drawer is of
    // another type.
    return host_.Drawer ? host_.Drawer() : nullptr;
}

TFVideoFile *TVideoPlanControls2::File() const {
    TVideoPlanDrawer2 *d = VideoDrawer();
    return d ? d->CurrentFile() : nullptr;
}

// Needs an open writable file and a host that is not read-only. A host without a ReadOnly callback
// counts as writable.
bool TVideoPlanControls2::Editable() const {
    const TFVideoFile *f = File();
    return f && f->Writable() && !(host_.ReadOnly && host_.ReadOnly());
}

void TVideoPlanControls2::Refresh() const {
    if (host_.Refresh)
        host_.Refresh();
}

// With no drawer or no file, only VideoShown and ReadOnly are set and every other field keeps its
// default. A camera counts as reachable when its nearest-in-time frame is strictly within
// CameraReachMs of the current frame time. When the frame time is 0, no camera is checked and all
// stay unreachable.
TVideoState TVideoPlanControls2::State() const {
    TVideoState s;
    s.VideoShown = host_.VideoShown && host_.VideoShown();
    s.ReadOnly = host_.ReadOnly && host_.ReadOnly();
    TVideoPlanDrawer2 *d = VideoDrawer();
    TFVideoFile *f = File();
    if (!d || !f)
        return s;
    s.FileOpen = true;
    s.Writable = f->Writable();
    s.StreamCount = f->StreamCount();
    s.StreamIndex = d->StreamIndex();
    s.TieSelected = SelectedTie() != nullptr;
    const int64_t t = d->FrameTime();
    for (int32_t k = 0; k < 8 && k < s.StreamCount && t != 0; ++k) {
        TFVideoStream &stream = f->Streams(k);
        const int32_t frame = stream.FindFrameByTime(t);
        if (frame == -1)
            continue;
        const int64_t ft = stream.FrameTime(frame);
        const uint64_t diff = ft > t ? uint64_t(ft) - uint64_t(t) : uint64_t(t) - uint64_t(ft);
        s.CamReachable[std::size_t(k)] = diff < uint64_t(CameraReachMs);
    }
    return s;
}

// The selection is dropped once the drawer's files serial differs from the one stamped at
// selection time. The pointer must then still be the address of one of the current file's ties,
// otherwise null is returned. d is dereferenced only after f is known to exist, and f can only
// exist when d does.
TVideoTieRec *TVideoPlanControls2::SelectedTie() const {
    TVideoPlanDrawer2 *d = VideoDrawer();
    TFVideoFile *f = File();
    if (!f || !selected_.Tie || selected_.Files != d->FilesSerial())
        return nullptr;
    for (int32_t i = 0; i < f->TieCount(); ++i)
        if (&f->Ties(i) == selected_.Tie)
            return &f->Ties(i);
    return nullptr;
}

void TVideoPlanControls2::SelectTie(TVideoTieRec *tie) {
    TVideoPlanDrawer2 *d = VideoDrawer();
    // Stamps the tie with the current files serial, or with 0 when there is no drawer, so
    // SelectedTie can later tell whether the files have changed.
    selected_ = {d ? d->FilesSerial() : 0, tie};
}

// Keeps a single saved mode: a second call before RestoreMode overwrites the first one.
void TVideoPlanControls2::RememberMode(TMouseEvents *mode) {
    savedMode_ = host_.MouseMode ? host_.MouseMode() : nullptr;
    if (host_.SetMouseMode)
        host_.SetMouseMode(mode);
}

// Puts back the saved mode, which may be none, and forgets it, so a second RestoreMode sets no
// mode.
void TVideoPlanControls2::RestoreMode() {
    if (host_.SetMouseMode)
        host_.SetMouseMode(savedMode_.data());
    savedMode_ = nullptr;
}

// The trajectory is built from the ties, so it is invalidated before the refresh redraws it.
void TVideoPlanControls2::TieChanged() {
    if (TFVideoFile *f = File())
        f->InvalidateTrajectory();
    Refresh();
}

// Does nothing without an open file; otherwise the camera window reloads its edit fields.
void TVideoPlanControls2::RefreshCameraWindow() {
    if (!File())
        return;
    if (TVCamControl2Form *form = GetVCamControl2Form())
        form->LoadEdits();
}

// ---- Actions

void TVideoPlanControls2::MakeActions() {
    auto rule = [this](const char *name, bool visible) -> TRule {
        return [this, name, visible] {
            const TAvailability a = VideoActionAvailability(name, State());
            return visible ? a.Visible : a.Enabled;
        };
    };
    auto row = [&](const char *name, const QString &hint, QKeySequence key, std::function<void()> run,
                   TFloatingAction **slot) {
        TActionRow r;
        r.Name = name;
        r.Hint = hint;
        r.Key = key;
        r.Enabled = rule(name, false);
        r.Visible = rule(name, true);
        r.Execute = std::move(run);
        r.Slot = slot;
        return r;
    };
    // The step, zoom and mode helpers each return a ready-made action body. mode reads its slot
    // only at click time.
    auto step = [this](TFrameStep s) { return [this, s] { StepFrames(s); }; };
    auto zoom = [this](bool up) {
        return [this, up] {
            // Zoom changes act on the drawer directly; with no drawer only the refresh happens.
            if (TVideoPlanDrawer2 *d = VideoDrawer())
                d->Zoom = ZoomStep(d->Zoom, up);
            Refresh();
        };
    };
    auto mode = [this](TMouseEvents **m) {
        return [this, m] {
            if (host_.SetMouseMode)
                host_.SetMouseMode(*m);
        };
    };
    std::vector<TActionRow> rows = {
        row(
            "OpenVideo", QStringLiteral("Открыть фильм"), QKeySequence(Qt::Key_V),
            [this] { OpenVideoExecute(); }, &OpenVideo),
        row(
            "SelectVideo", QStringLiteral("Выбрать фильм"), {}, [this] { SelectVideoExecute(); },
            &SelectVideo),
        row(
            "CloseVideo", QStringLiteral("Закрыть фильм"), {},
            [this] {
                if (TVideoPlanDrawer2 *d = VideoDrawer())
                    d->CloseVideo();
                // Closing clears the tie selection as well as the video, so no tie pointer from
                // the closed file is kept.
                selected_ = {};
                Refresh();
            },
            &CloseVideo),
        row(
            "CamLeft", QStringLiteral("Камера налево"), QKeySequence(Qt::Key_Left),
            [this] { SwitchCamera(-1); }, &CamLeft),
        row(
            "CamRight", QStringLiteral("Камера направо"), QKeySequence(Qt::Key_Right),
            [this] { SwitchCamera(1); }, &CamRight),
    };
    // Ctrl+1 to Ctrl+8 choose cameras 0 to 7. The names match the CamTag row, whose position gives
    // the same index.
    for (int k = 0; k < 8; ++k) {
        static const char *const names[8] = {"Cam1", "Cam2", "Cam3", "Cam4", "Cam5", "Cam6", "Cam7", "Cam8"};
        TActionRow r = row(
            names[k], QString(), QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + k)),
            [this, k] { ChooseCamera(k); }, &Cams[std::size_t(k)]);
        rows.push_back(r);
    }
    const std::vector<TActionRow> more = {
        row("ZoomUp", QStringLiteral("Увеличить"), QKeySequence(Qt::CTRL | Qt::Key_Up), zoom(true), &ZoomUp),
        row("ZoomDown", QStringLiteral("Уменьшить"), QKeySequence(Qt::CTRL | Qt::Key_Down), zoom(false),
            &ZoomDown),
        row("FastRev", QStringLiteral("Назад быстро"), QKeySequence(Qt::Key_PageUp),
            step(TFrameStep::FastRev), &FastRev),
        row("PlayRev", QStringLiteral("Назад"), QKeySequence(Qt::Key_Up), step(TFrameStep::PlayRev),
            &PlayRev),
        row("PlayForw", QStringLiteral("Вперед"), QKeySequence(Qt::Key_Down), step(TFrameStep::PlayForw),
            &PlayForw),
        row("FastForw", QStringLiteral("Вперед быстро"), QKeySequence(Qt::Key_PageDown),
            step(TFrameStep::FastForw), &FastForw),
        row(
            "FrameSearch", QStringLiteral("Бегунок"), {}, [this] { FrameSearchExecute(); }, &FrameSearch),
        row(
            "MoveVertSize", QStringLiteral("Установка вертикальной линейки"), QKeySequence(Qt::Key_H),
            [this] { RememberMode(VertSizeMode); }, &MoveVertSize),
        row(
            "CarPosition", QStringLiteral("Позиция лаборатории"), QKeySequence(Qt::Key_J),
            [this] { CarPositionExecute(); }, &CarPosition),
        row(
            "NoDrawOver", QStringLiteral("Отмена прорисовки над кадром"), QKeySequence(Qt::Key_F10),
            [this] {
                if (TVideoPlanDrawer2 *d = VideoDrawer())
                    d->NoDrawOver = NoDrawOver->GetDown();
                Refresh();
            },
            &NoDrawOver),
        row(
            "VideoOptions", QStringLiteral("Настройка изображения"), {},
            [this] {
                if (TVideoOptionsForm *f = GetVideoOptionsForm())
                    f->ShowAt(host_.PopupPosition ? host_.PopupPosition() : QCursor::pos());
            },
            &VideoOptions),
        row(
            "CamControl", QStringLiteral("Параметры камеры"), {},
            [this] {
                RefreshCameraWindow();
                if (TVCamControl2Form *f = GetVCamControl2Form()) {
                    f->show();
                    f->raise();
                }
            },
            &CamControl),
        row(
            "TraectoryDraw", QStringLiteral("Прорисовка траектории"), {}, [this] { Refresh(); },
            &TraectoryDraw),
        row(
            "SlopeDraw", QStringLiteral("Прорисовка уклонов"), {}, [this] { Refresh(); }, &SlopeDraw),
        row(
            "AddCorrection", QStringLiteral("Добавить привязку"), {}, [this] { AddCorrectionExecute(); },
            &AddCorrection),
        row("MoveCorrection", QStringLiteral("Двигать/выбирать привязку"), {}, mode(&MoveCorrectionMode),
            &MoveCorrection),
        row("TranslateCorrection", QStringLiteral("Двигать все привязки"), {},
            mode(&TranslateCorrectionsMode), &TranslateCorrection),
        row("RotScCorrection", QStringLiteral("Линейное преобразование привязок"), {},
            mode(&RotScCorrectionsMode), &RotScCorrection),
        row(
            "DeleteCorrection", QStringLiteral("Удалить привязку"), {}, [this] { DeleteCorrectionExecute(); },
            &DeleteCorrection),
        row(
            "LoadCorrections", QStringLiteral("Загрузить привязки"), {}, [this] { LoadCorrectionsExecute(); },
            &LoadCorrections),
        row(
            "SaveCorrections", QStringLiteral("Сохранить привязки"), {}, [this] { SaveCorrectionsExecute(); },
            &SaveCorrections),
    };
    rows.insert(rows.end(), more.begin(), more.end());
    // These three become toggles. Their down state is what the NoDrawOver action, DrawTracks and
    // DrawTies read.
    for (TActionRow &r : rows)
        if (r.Name == std::string_view("NoDrawOver") || r.Name == std::string_view("TraectoryDraw") ||
            r.Name == std::string_view("SlopeDraw"))
            r.Toggle = true;
    MakeActionsFromRows(this, Category, rows);
    // Set after MakeActionsFromRows, which fills the member slots. The four stepping actions
    // repeat while held down.
    for (TFloatingAction *a : {FastRev, PlayRev, PlayForw, FastForw})
        a->AutoRep = true;
}

void TVideoPlanControls2::StepFrames(TFrameStep step) {
    TVideoPlanDrawer2 *d = VideoDrawer();
    if (!d || !d->CurrentFile())
        return;
    // The frame index changes first and the frame time is recomputed after it. Camera switching
    // and camera reachability read that time.
    d->SetFrameIndex(StepFrame(d->FrameIndex(), step));
    d->UpdateFrameTime();
    Refresh();
}

// Keeps the moment in time: CameraWalk finds the nearest stream in that direction that has a frame
// within reach. When none qualifies, the stream and frame stay as they were.
void TVideoPlanControls2::SwitchCamera(int step) {
    TVideoPlanDrawer2 *d = VideoDrawer();
    TFVideoFile *f = File();
    if (!d || !f)
        return;
    int32_t frame = -1;
    const int32_t s = CameraWalk(*f, d->StreamIndex(), step, d->FrameTime(), frame);
    if (s < 0)
        return;
    d->SetStreamIndex(s);
    d->SetFrameIndex(frame);
    d->UpdateFrameTime();
    Refresh();
    RefreshCameraWindow();
}

// Unlike SwitchCamera, there is no reach check. The nearest-in-time frame is taken however far it
// is, or -1 if the stream has none. An index beyond the stream count is ignored.
void TVideoPlanControls2::ChooseCamera(int index) {
    TVideoPlanDrawer2 *d = VideoDrawer();
    TFVideoFile *f = File();
    if (!d || !f || index >= f->StreamCount())
        return;
    const int64_t t = d->FrameTime();
    d->SetStreamIndex(index);
    d->SetFrameIndex(f->Streams(index).FindFrameByTime(t));
    d->UpdateFrameTime();
    Refresh();
    RefreshCameraWindow();
}

// The registry section is the street file's bare name, with '\' turned into '#', then '\', then
// ModuleName. Example: ".../road.st" gives "road.st\VideoPlanControls2", and with no street file
// the section is just ModuleName. When the section text cannot be converted to Cp1251, LastAVI is
// neither read nor written.
void TVideoPlanControls2::OpenVideoExecute() {
    TVideoPlanDrawer2 *d = VideoDrawer();
    if (!d)
        return;
    QString name = host_.StreetFileName ? host_.StreetFileName() : QString();
    // The section text joins its parts with a backslash, so backslashes inside the name are
    // replaced first.
    name = QFileInfo(name).fileName().replace(QLatin1Char('\\'), QLatin1Char('#'));
    const QString sectionText = name.isEmpty() ? ModuleName : name + QLatin1Char('\\') + ModuleName;
    Cp1251String section;
    const bool stored = TryFromQString(sectionText, section);
    TFileDialogRequest request;
    request.Mode = TFileDialogMode::OpenMany;
    request.Filter = QStringLiteral("Видео|*.FVideo");
    if (stored)
        request.FileName = ToQString(RegReadString(section, Cp1251String("LastAVI")));
    QStringList files;
    if (!UserPrompts().ChooseFiles(request, files) || files.isEmpty())
        return;
    OpenFiles(files);
    Cp1251String last;
    // Only the first chosen file is remembered as LastAVI.
    if (stored && TryFromQString(files.front(), last))
        RegWriteString(section, Cp1251String("LastAVI"), last);
}

// Opens every file, writable unless the host is read-only, and clears the tie selection. It then
// jumps the current stream to the frame nearest the chosen point within the reach. When no frame
// is in reach, the frame index is left as it was, but the frame time is still updated.
void TVideoPlanControls2::OpenFiles(const QStringList &files) {
    TVideoPlanDrawer2 *d = VideoDrawer();
    if (!d)
        return;
    // Where to look for the frame to show: where the video is, else the middle of the plan.
    TXYZ point{};
    // With a file already open, the search uses the car position and JumpReach. Otherwise it uses
    // the plan centre with z dropped, and a reach of PickPixels screen pixels converted into plan
    // units.
    float reach = JumpReach;
    if (d->CurrentFile()) {
        point = d->CarPosition();
    } else if (TMainPlanDrawer *plan = host_.PlanDrawer ? host_.PlanDrawer() : nullptr) {
        point = plan->GetCenter();
        point.z = 0;
        reach = float(PickPixels / plan->PixelsPerUnit());
    }
    const bool writable = !(host_.ReadOnly && host_.ReadOnly());
    for (const QString &f : files)
        d->OpenVideo(f.toStdString(), writable);
    selected_ = {};
    if (TFVideoStream *s = d->CurrentStream()) {
        const int32_t i = s->FindNearestFrame(point, false, reach);
        if (i != -1)
            d->SetFrameIndex(i);
        d->UpdateFrameTime();
        RefreshCameraWindow();
    }
    Refresh();
}

// Lists the open files by bare name. A negative choice, as from a dismissed menu, changes nothing.
void TVideoPlanControls2::SelectVideoExecute() {
    TVideoPlanDrawer2 *d = VideoDrawer();
    if (!d || d->FileCount() == 0)
        return;
    QStringList names;
    for (int32_t i = 0; i < d->FileCount(); ++i)
        names << BareName(d->Files(i)->FileName());
    const int chosen = UserPrompts().PopupMenu(names);
    if (chosen >= 0)
        ChooseFile(chosen);
}

void TVideoPlanControls2::ChooseFile(int index) {
    TVideoPlanDrawer2 *d = VideoDrawer();
    if (!d || index < 0 || index >= d->FileCount())
        return;
    // The car position is read before switching, so the new file opens at the same place if one of
    // its frames lies within JumpReach.
    const TXYZ p = d->CarPosition();
    d->MakeFileCurrent(index);
    selected_ = {};
    if (TFVideoStream *s = d->CurrentStream()) {
        const int32_t i = s->FindNearestFrame(p, false, JumpReach);
        if (i != -1)
            d->SetFrameIndex(i);
        d->UpdateFrameTime();
    }
    Refresh();
    RefreshCameraWindow();
}

// Has two behaviours. With the plan shown, it enters CarPosMode so a click picks a place, handled
// in CarPosUp. With the video shown, it centres the plan on the car and shows the plan.
void TVideoPlanControls2::CarPositionExecute() {
    TVideoPlanDrawer2 *d = VideoDrawer();
    if (!d)
        return;
    if (host_.PlanShown && host_.PlanShown()) {
        RememberMode(CarPosMode);
        return;
    }
    if (!d->CurrentFile())
        return;
    if (TMainPlanDrawer *plan = host_.PlanDrawer ? host_.PlanDrawer() : nullptr)
        plan->SetCenter(d->CarPosition());
    if (host_.ShowPlan)
        host_.ShowPlan();
    Refresh();
}

// Runs a modal search dialog. It is placed at the FrameSearch button's bottom-right corner when
// that button exists, otherwise at the popup position.
void TVideoPlanControls2::FrameSearchExecute() {
    TVideoPlanDrawer2 *d = VideoDrawer();
    if (!d || !d->CurrentFile())
        return;
    TFrameSearchForm form(VideoWindowHostOfMainForm());
    QPoint at = host_.PopupPosition ? host_.PopupPosition() : QCursor::pos();
    if (TFloatingButton *b = FrameSearch->Button())
        at = b->mapToGlobal(QPoint(b->width(), b->height()));
    form.move(at);
    form.exec();
}

// Adds one design line per imported file, either only the drawer's file at index 0 or every open
// file. Each line gets the file's trajectory points, its bare file name as comment when that
// converts to Cp1251, and a fixed colour. Only the last line is selected. With no street nothing
// is imported. If AddNew yields something other than a design line, the loop stops and lines
// already added remain.
void TVideoPlanControls2::ImportTracks(bool all) {
    TVideoPlanDrawer2 *d = VideoDrawer();
    if (!d || !d->CurrentFile())
        RaiseStreetError("TVideoPlanControls2.ImportTracks", "Нет открытого видеофайла");
    TStreetStructure *street = host_.Street ? host_.Street() : nullptr;
    if (!street)
        return;
    TAbstractItem *last = nullptr;
    const int32_t count = all ? d->FileCount() : 1;
    for (int32_t i = 0; i < count; ++i) {
        TFVideoFile *f = d->Files(i);
        TXYZArray track;
        f->GetTrajectory(track);
        auto *line = dynamic_cast<TDesignLineItem *>(street->Lists(DesignLineTypeCode).AddNew());
        if (!line)
            return;
        for (const TXYZ &p : track)
            line->Points.InsertNewPoint(line->Points.Count(), p);
        Cp1251String comment;
        if (TryFromQString(BareName(f->FileName()), comment))
            line->SetComment(comment);
        line->SetColor(MakeD3DColor(255, 0, 255, 255));
        last = line;
    }
    street->Selection().Clear();
    if (last)
        street->Selection().AddItem(last);
    Refresh();
}

// ---- Ties

void TVideoPlanControls2::AddCorrectionExecute() {
    TVideoPlanDrawer2 *d = VideoDrawer();
    TFVideoFile *f = File();
    TFVideoStream *s = d ? d->CurrentStream() : nullptr;
    // Editable() already requires File(), so f is non-null past this check.
    if (!Editable() || !s || d->FrameIndex() < 0)
        return;
    TFVideoFrameRec r;
    s->GetFrameInfo(d->FrameIndex(), r);
    TVideoTieRec &tie = f->AddTie();
    tie.Stream = d->StreamIndex();
    tie.Frame = d->FrameIndex();
    tie.Time = s->FrameTime(d->FrameIndex());
    tie.X = float(r.X);
    tie.Y = float(r.Y);
    tie.Z = 0;
    SelectTie(&tie);
    f->InvalidateTrajectory();
    MoveCorrection->Click();
}

// Finds the selected tie by address in the file. The selection is cleared before TieChanged, so
// the redraw never shows a deleted tie as selected.
void TVideoPlanControls2::DeleteCorrectionExecute() {
    TFVideoFile *f = File();
    TVideoTieRec *tie = SelectedTie();
    if (!Editable() || !tie)
        return;
    for (int32_t i = 0; i < f->TieCount(); ++i)
        if (&f->Ties(i) == tie) {
            f->DeleteTie(i);
            break;
        }
    selected_ = {};
    TieChanged();
}

void TVideoPlanControls2::LoadCorrectionsExecute() {
    TFVideoFile *f = File();
    // Editable() also guarantees that f is non-null for the load below.
    if (!Editable())
        return;
    TFileDialogRequest request;
    request.Mode = TFileDialogMode::Open;
    request.Filter = QStringLiteral("*.ZRef|*.ZRef");
    request.DefaultExt = QStringLiteral("ZRef");
    QStringList files;
    if (!UserPrompts().ChooseFiles(request, files) || files.isEmpty())
        return;
    f->LoadTiesFromFile(files.front().toStdString());
    // The selection is cleared after loading, so no tie pointer from before the load is kept.
    selected_ = {};
    TieChanged();
}

// Saving needs only an open file and a host that is not read-only; the file itself need not be
// writable, as in the FileNotReadOnly rule. The proposed name keeps the survey file's folder and
// its complete base name: "/d/run.a.FVideo" becomes "/d/run.a.ZRef".
void TVideoPlanControls2::SaveCorrectionsExecute() {
    TFVideoFile *f = File();
    if (!f || (host_.ReadOnly && host_.ReadOnly()))
        return;
    TFileDialogRequest request;
    request.Mode = TFileDialogMode::Save;
    request.Filter = QStringLiteral("*.ZRef|*.ZRef");
    request.DefaultExt = QStringLiteral("ZRef");
    const QFileInfo survey(QString::fromStdString(f->FileName()));
    request.FileName = survey.path() + QLatin1Char('/') + survey.completeBaseName() + QStringLiteral(".ZRef");
    QStringList files;
    if (!UserPrompts().ChooseFiles(request, files) || files.isEmpty())
        return;
    f->SaveTiesToFile(files.front().toStdString());
}

// Axis 0 edits X, axis 1 edits Y, and any other value edits Z. A cancelled dialog or a non-finite
// entry leaves the tie unchanged.
void TVideoPlanControls2::EditCorrection(int axis) {
    TVideoTieRec *tie = SelectedTie();
    if (!tie || !Editable())
        return;
    static const QString captions[3] = {QStringLiteral("Точка коррекции, X"),
                                        QStringLiteral("Точка коррекции, Y"),
                                        QStringLiteral("Точка коррекции, Z")};
    float *value = axis == 0 ? &tie->X : axis == 1 ? &tie->Y : &tie->Z;
    double v = *value;
    if (!TValueEditorForm::EditFloat(captions[axis], host_.PopupPosition ? host_.PopupPosition() : QPoint(),
                                     v) ||
        !std::isfinite(v))
        return;
    // The dialog ran its own loop: the tie is looked up again.
    if (TVideoTieRec *again = SelectedTie(); again == tie) {
        *value = float(v);
        TieChanged();
    }
}

// The line shows the raw path minus the file's offset. After the user enters a new value, the
// offset is set so that raw minus offset equals it: raw 1250 with 1000 entered gives offset 250.
// Nothing changes if the dialog is cancelled, the value is not finite, or another file became
// current meanwhile.
void TVideoPlanControls2::EditVideoPath() {
    TVideoPlanDrawer2 *d = VideoDrawer();
    TFVideoFile *f = File();
    TFVideoStream *s = d ? d->CurrentStream() : nullptr;
    if (!s || d->FrameIndex() < 0)
        return;
    TFVideoFrameRec r;
    s->GetRawFrameInfo(d->FrameIndex(), r);
    double shown = r.Path - f->GetPathOffset();
    if (!TValueEditorForm::EditFloat(QStringLiteral("Установить путь"),
                                     host_.PopupPosition ? host_.PopupPosition() : QPoint(), shown) ||
        !std::isfinite(shown) || File() != f)
        return;
    f->SetPathOffset(float(r.Path - shown));
    Refresh();
}

// Uses the current frame's heading plus c[3] from the stream's camera parameters as the direction.
// Without a current stream the step is zero.
TXYZ TVideoPlanControls2::PictureStep(int dx, int dy, double across, double along) {
    TVideoPlanDrawer2 *d = VideoDrawer();
    TFVideoStream *s = d ? d->CurrentStream() : nullptr;
    if (!s)
        return {};
    TCameraParams c{};
    s->GetCamParams(c.data());
    return PictureStepOnGround(dx, dy, across, along, d->FrameRecord().Heading + c[3]);
}

// A right press on the plan in an editable state selects the tie nearest the ground point in X and
// Y, or null when the file has no ties. Every press records its pixel, because the drags measure
// their deltas from lastPixel_.
void TVideoPlanControls2::TieDown(const TMouseEventArgs &e) {
    const bool onPlan = host_.PlanShown && host_.PlanShown();
    if (e.Button == Qt::RightButton && onPlan && Editable() && host_.Ground) {
        const TXYZ g = host_.Ground(e.X, e.Y);
        TFVideoFile *f = File();
        TVideoTieRec *best = nullptr;
        double bestD = 0;
        for (int32_t i = 0; i < f->TieCount(); ++i) {
            TVideoTieRec &t = f->Ties(i);
            const double dist = std::hypot(double(t.X) - g.x, double(t.Y) - g.y);
            if (!best || dist < bestD) {
                best = &t;
                bestD = dist;
            }
        }
        SelectTie(best);
        Refresh();
    }
    lastPixel_ = {e.X, e.Y};
}

// On the plan, the tie jumps to the ground point under the cursor. On the video, it moves by the
// pixel delta at 0.01 across and 0.02 along per pixel. Updating lastPixel_ each time makes every
// event add only its own delta.
void TVideoPlanControls2::MoveTieMove(const TMouseEventArgs &e) {
    if (!OnlyLeftHeld(e) || !Editable())
        return;
    TVideoTieRec *tie = SelectedTie();
    if (!tie) {
        UserPrompts().ShowMessage(TPromptKind::Information, NoTieText);
        return;
    }
    if (host_.PlanShown && host_.PlanShown()) {
        const TXYZ g = host_.Ground(e.X, e.Y);
        tie->X = g.x;
        tie->Y = g.y;
    } else {
        const TXYZ step = PictureStep(e.X - lastPixel_.x(), e.Y - lastPixel_.y(), 0.01, 0.02);
        tie->X += step.x;
        tie->Y += step.y;
        tie->Z += step.z;
    }
    lastPixel_ = {e.X, e.Y};
    TieChanged();
}

void TVideoPlanControls2::TranslateTiesMove(const TMouseEventArgs &e) {
    if (!OnlyLeftHeld(e) || !Editable())
        return;
    TFVideoFile *f = File();
    TXYZ step{};
    if (host_.PlanShown && host_.PlanShown()) {
        const TXYZ a = host_.Ground(lastPixel_.x(), lastPixel_.y()), b = host_.Ground(e.X, e.Y);
        step = {b.x - a.x, b.y - a.y, 0};
    } else {
        step = PictureStep(e.X - lastPixel_.x(), e.Y - lastPixel_.y(), 0.01, 0.01);
    }
    for (int32_t i = 0; i < f->TieCount(); ++i) {
        f->Ties(i).X += step.x;
        f->Ties(i).Y += step.y;
    }
    lastPixel_ = {e.X, e.Y};
    TieChanged();
}

// The selected tie is the centre. On the plan, o and n are the ground points under the previous
// and current pixels. On the video, o is the car position and n is o shifted by the picture step.
// A step too close to the centre is skipped by RotateScaleTies, yet lastPixel_ still advances.
void TVideoPlanControls2::RotScTiesMove(const TMouseEventArgs &e) {
    if (!OnlyLeftHeld(e) || !Editable())
        return;
    TVideoTieRec *c = SelectedTie();
    if (!c) {
        UserPrompts().ShowMessage(TPromptKind::Information, NoTieText);
        return;
    }
    TFVideoFile *f = File();
    TXYZ o{}, n{};
    if (host_.PlanShown && host_.PlanShown()) {
        o = host_.Ground(lastPixel_.x(), lastPixel_.y());
        n = host_.Ground(e.X, e.Y);
    } else {
        o = VideoDrawer()->CarPosition();
        const TXYZ step = PictureStep(e.X - lastPixel_.x(), e.Y - lastPixel_.y(), 0.01, 0.01);
        n = {o.x + step.x, o.y + step.y, 0};
    }
    lastPixel_ = {e.X, e.Y};
    std::vector<TVideoTieRec *> ties;
    for (int32_t i = 0; i < f->TieCount(); ++i)
        ties.push_back(&f->Ties(i));
    if (RotateScaleTies(ties, {c->X, c->Y, 0}, o, n))
        TieChanged();
}

// ---- Modes

void TVideoPlanControls2::MakeModes() {
    // Modes are children of the module, so they are deleted with it.
    auto make = [this](const char *name, int cursor) {
        auto *m = new TMouseEvents(this);
        m->setObjectName(QString::fromLatin1(name));
        m->Cursor = cursor;
        return m;
    };
    CarPosMode = make("CarPosMode", NoCursor);
    CarPosMode->OnMouseUp = [this](TMouseEvents *, const TMouseEventArgs &e) { CarPosUp(e); };
    VertSizeMode = make("VertSizeMode", NoCursor);
    // The ruler follows the left button while it is pressed and dragged, and releasing the left
    // button returns to the mode saved by RememberMode.
    VertSizeMode->OnMouseDown = [this](TMouseEvents *, const TMouseEventArgs &e) { RulerEvent(e, true); };
    VertSizeMode->OnMouseMove = [this](TMouseEvents *, const TMouseEventArgs &e) { RulerEvent(e, false); };
    VertSizeMode->OnMouseUp = [this](TMouseEvents *, const TMouseEventArgs &e) {
        if (e.Button == Qt::LeftButton)
            RestoreMode();
    };
    VertSizeMode->OnCheckContext = [this](TMouseEvents *, bool &valid) {
        // The ruler mode counts as valid only while the video view is shown with a file open.
        valid = host_.VideoShown && host_.VideoShown() && File() != nullptr;
    };
    MoveCorrectionMode = make("MoveCorrectionMode", NoCursor);
    TranslateCorrectionsMode = make("TranslateCorrectionsMode", NoCursor);
    RotScCorrectionsMode = make("RotScCorrectionsMode", NoCursor);
    // All three tie modes share TieDown, so a right press on the plan can change the selection in
    // any of them.
    for (TMouseEvents *m : {MoveCorrectionMode, TranslateCorrectionsMode, RotScCorrectionsMode})
        m->OnMouseDown = [this](TMouseEvents *, const TMouseEventArgs &e) { TieDown(e); };
    MoveCorrectionMode->OnMouseMove = [this](TMouseEvents *, const TMouseEventArgs &e) { MoveTieMove(e); };
    TranslateCorrectionsMode->OnMouseMove = [this](TMouseEvents *, const TMouseEventArgs &e) {
        TranslateTiesMove(e);
    };
    RotScCorrectionsMode->OnMouseMove = [this](TMouseEvents *, const TMouseEventArgs &e) {
        RotScTiesMove(e);
    };
    // A mode that goes while current leaves no mode behind.
    for (TMouseEvents *m :
         {CarPosMode, VertSizeMode, MoveCorrectionMode, TranslateCorrectionsMode, RotScCorrectionsMode})
        m->OnDestroy = [this](TMouseEvents *self) {
            if (host_.MouseMode && host_.SetMouseMode && host_.MouseMode() == self)
                host_.SetMouseMode(nullptr);
        };
}

// Only a left release on the plan counts. The file whose track lies nearest the point becomes
// current, and the selection is cleared. Its stream then jumps to the nearest frame within
// PickPixels converted to plan units. On success the video is shown and the previous mode
// restored; when no frame is in reach, the mode stays so another click can be tried.
void TVideoPlanControls2::CarPosUp(const TMouseEventArgs &e) {
    TVideoPlanDrawer2 *d = VideoDrawer();
    if (e.Button != Qt::LeftButton || !d || !(host_.PlanShown && host_.PlanShown()) || !host_.Ground)
        return;
    const TXYZ p = host_.Ground(e.X, e.Y);
    d->MakeFileCurrent(d->FindFileNearPoint(p));
    TFVideoStream *s = d->CurrentStream();
    TMainPlanDrawer *plan = host_.PlanDrawer ? host_.PlanDrawer() : nullptr;
    if (!s || !plan)
        return;
    selected_ = {};
    const int32_t f = s->FindNearestFrame(p, true, float(PickPixels / plan->PixelsPerUnit()));
    if (f == -1)
        return;
    d->SetFrameIndex(f);
    d->UpdateFrameTime();
    Refresh();
    if (host_.ShowVideo)
        host_.ShowVideo();
    RestoreMode();
}

void TVideoPlanControls2::RulerEvent(const TMouseEventArgs &e, bool press) {
    // A press needs the left button as the pressed button, while a move needs the left button as
    // the only one held.
    const bool left = press ? e.Button == Qt::LeftButton : OnlyLeftHeld(e);
    if (!left || !host_.Ground)
        return;
    rulerPoint_ = host_.Ground(e.X, e.Y);
    // Once set, the ruler stays set; DrawRuler draws nothing before the first placement.
    rulerSet_ = true;
    Refresh();
}

// ---- Info lines

void TVideoPlanControls2::MakeInfoLines() {
    auto fileOpen = [this] { return File() != nullptr; };
    auto onVideo = [this] { return File() != nullptr && host_.VideoShown && host_.VideoShown(); };
    auto tieSelected = [this] { return SelectedTie() != nullptr; };
    // The records of the frame shown: as stored, and corrected.
    auto raw = [this] {
        TFVideoFrameRec r;
        TVideoPlanDrawer2 *d = VideoDrawer();
        if (TFVideoStream *s = d ? d->CurrentStream() : nullptr)
            s->GetRawFrameInfo(d->FrameIndex(), r);
        return r;
    };
    auto corrected = [this] {
        TFVideoFrameRec r;
        TVideoPlanDrawer2 *d = VideoDrawer();
        if (TFVideoStream *s = d ? d->CurrentStream() : nullptr)
            s->GetFrameInfo(d->FrameIndex(), r);
        return r;
    };
    // Formats the chosen axis of the selected tie, or gives empty text when there is none. Axis 0
    // is X, 1 is Y, and anything else is Z, as in EditCorrection.
    auto tieValue = [this](int axis) {
        return [this, axis](TInfoStringAction &) {
            const TVideoTieRec *t = SelectedTie();
            return t ? CorrectionText(axis == 0 ? t->X : axis == 1 ? t->Y : t->Z) : QString();
        };
    };
    const std::vector<TInfoRow> rows = {
        {.Name = "FileNameInfo",
         .Caption = QStringLiteral("Видеофайл"),
         .Category = InfoCategory,
         .Valid = fileOpen,
         .Value = [this](TInfoStringAction &) { return BareName(File()->FileName()); },
         .Slot = &FileNameInfo},
        {.Name = "DateInfo",
         .Caption = QStringLiteral("Дата"),
         .Category = InfoCategory,
         .Valid = fileOpen,
         .Value = [this, corrected](
                      TInfoStringAction &) { return SurveyDateText(File()->BaseTime(), corrected().Time); },
         .Slot = &DateInfo},
        {.Name = "TimeInfo",
         .Caption = QStringLiteral("Время"),
         .Category = InfoCategory,
         .Valid = fileOpen,
         .Value = [this, corrected](
                      TInfoStringAction &) { return SurveyTimeText(File()->BaseTime(), corrected().Time); },
         .Slot = &TimeInfo},
        {.Name = "VideoPathInfo",
         .Caption = QStringLiteral("Путь"),
         .Category = InfoCategory,
         .Valid = onVideo,
         .Value = [this,
                   raw](TInfoStringAction &) { return VideoPathText(raw().Path - File()->GetPathOffset()); },
         .Click = [this] { EditVideoPath(); },
         .Slot = &VideoPathInfo},
        {.Name = "BetaInfo",
         .Caption = QStringLiteral("Курс"),
         .Category = InfoCategory,
         .Valid = onVideo,
         .Value = [corrected](TInfoStringAction &) { return HeadingText(corrected().Heading); },
         .Slot = &BetaInfo},
        {.Name = "AlphaInfo",
         .Caption = QStringLiteral("Тангаж"),
         .Category = InfoCategory,
         .Valid = onVideo,
         .Value = [raw](TInfoStringAction &) { return AngleText(raw().Pitch); },
         .Slot = &AlphaInfo},
        {.Name = "SigmaInfo",
         .Caption = QStringLiteral("Крен"),
         .Category = InfoCategory,
         .Valid = onVideo,
         .Value = [raw](TInfoStringAction &) { return AngleText(raw().Roll); },
         .Slot = &SigmaInfo},
        {.Name = "CorrectionX",
         .Caption = QStringLiteral("Корр. X"),
         .Category = InfoCategory,
         .Valid = tieSelected,
         .Value = tieValue(0),
         .Click = [this] { EditCorrection(0); },
         .Slot = &CorrectionX},
        {.Name = "CorrectionY",
         .Caption = QStringLiteral("Корр. Y"),
         .Category = InfoCategory,
         .Valid = tieSelected,
         .Value = tieValue(1),
         .Click = [this] { EditCorrection(1); },
         .Slot = &CorrectionY},
        {.Name = "CorrectionZ",
         .Caption = QStringLiteral("Корр. Z"),
         .Category = InfoCategory,
         .Valid = tieSelected,
         .Value = tieValue(2),
         .Click = [this] { EditCorrection(2); },
         .Slot = &CorrectionZ},
    };
    MakeInfoLinesFromRows(this, rows);
}

// ---- Overlays

void TVideoPlanControls2::DrawCar(const TDxDrawParams &params) {
    TVideoPlanDrawer2 *d = VideoDrawer();
    // The car marker is drawn only over the plan, at the current frame.
    if (!d || !d->CurrentFile() || !(host_.PlanShown && host_.PlanShown()))
        return;
    d->DrawCarMarker(params, d->FrameIndex());
}

void TVideoPlanControls2::DrawRuler(const TDxDrawParams &params) {
    TVideoPlanDrawer2 *d = VideoDrawer();
    if (!d || !d->CurrentFile() || !params.Renderer || !rulerSet_ ||
        !(host_.VideoShown && host_.VideoShown()))
        return;
    TdxRenderer &r = *params.Renderer;
    r.PushMatrices();
    // Local coordinates: x along the vehicle's heading, the origin at the ruler's point.
    r.View().Translate(false, rulerPoint_.x, rulerPoint_.y, rulerPoint_.z);
    r.View().RotateZ(false, float(-d->CarHeading()));
    const D3DCOLOR pink = MakeD3DColor(255, 0, 128, 255), magenta = MakeD3DColor(255, 0, 255, 128);
    std::vector<TXYZ> pinkLines = {{0, 0, -10}, {0, 0, 0}}, magentaLines = {{0, 0, 0}, {0, 0, 5}};
    for (int k = 0; k <= 10; ++k) {
        const float z = float(-k);
        pinkLines.insert(pinkLines.end(), {{-1, 0, z}, {1, 0, z}, {0, -1, z}, {0, 1, z}});
    }
    for (int k = 1; k <= 4; ++k) {
        const float z = float(k);
        magentaLines.insert(magentaLines.end(), {{-1, 0, z}, {1, 0, z}, {0, -1, z}, {0, 1, z}});
    }
    // The road rulers: across (along y) with metre and decimetre ticks, and along (x).
    pinkLines.insert(pinkLines.end(), {{0, -10, 0}, {0, 10, 0}, {-10, 0, 0}, {10, 0, 0}});
    for (int k = -100; k <= 100; ++k) {
        const float y = float(k) / 10;
        const float half = k % 10 == 0 ? 1.0f : 0.2f;
        pinkLines.insert(pinkLines.end(), {{-half, y, 0}, {half, y, 0}});
    }
    r.DrawLines(pinkLines, pink);
    r.DrawLines(magentaLines, magenta);
    r.PopMatrices();
}

// With trajectory drawing on, every open file's track is drawn, file 0 in its own colour. With
// slope drawing on, the current file's track gets 24 side polylines, offsets 2k along each miter
// vector for k from 1 to 12 on both sides, with one colour below k = 6 and another from 6 up. A
// band uses only interior points, so n track points give n - 2 band points. The slope triangles
// are drawn even when the track is shorter than three points.
void TVideoPlanControls2::DrawTracks(const TDxDrawParams &params) {
    TVideoPlanDrawer2 *d = VideoDrawer();
    if (!d || !d->CurrentFile() || !params.Renderer)
        return;
    TdxRenderer &r = *params.Renderer;
    TXYZArray track;
    if (TraectoryDraw->GetDown())
        for (int32_t i = 0; i < d->FileCount(); ++i) {
            d->Files(i)->GetTrajectory(track);
            r.DrawPolyline(track, i == 0 ? MakeD3DColor(128, 0, 160, 255) : MakeD3DColor(128, 0, 40, 160));
        }
    if (!SlopeDraw->GetDown())
        return;
    d->CurrentFile()->GetTrajectory(track);
    if (track.size() >= 3) {
        std::vector<TXYZ> miters;
        for (std::size_t i = 1; i + 1 < track.size(); ++i)
            miters.push_back(MiterVector(track[i - 1], track[i], track[i + 1]));
        TXYZArray band(miters.size());
        for (int k = 1; k <= 12; ++k) {
            const D3DCOLOR colour =
                k < 6 ? MakeD3DColor(128, 128, 128, 255) : MakeD3DColor(255, 128, 128, 255);
            for (int sign : {1, -1}) {
                for (std::size_t i = 0; i < miters.size(); ++i) {
                    const float f = float(sign * 2 * k);
                    band[i] = {track[i + 1].x + miters[i].x * f, track[i + 1].y + miters[i].y * f, 0};
                }
                r.DrawPolyline(band, colour);
            }
        }
    }
    TXYZArray slopes;
    d->CurrentFile()->GetSlopeTrack(slopes);
    r.DrawTriangles(slopes, MakeD3DColor(128, 0, 255, 255));
}

void TVideoPlanControls2::DrawTies(const TDxDrawParams &params) {
    TFVideoFile *f = File();
    // Ties are drawn only for writable files, and only while trajectory drawing is on.
    if (!f || !f->Writable() || !params.Renderer || !TraectoryDraw->GetDown())
        return;
    const TVideoTieRec *selected = SelectedTie();
    params.Renderer->PushMatrices();
    DxOverlayBeginScreen(params);
    for (int32_t i = 0; i < f->TieCount(); ++i) {
        const TVideoTieRec &t = f->Ties(i);
        DxOverlayColor = &t == selected ? MakeD3DColor(255, 0, 0, 255) : MakeD3DColor(0, 0, 150, 255);
        // Each tie is a screen-space square at its X and Y. The selected tie gets its own colour,
        // and the flag passed says whether the tie is bound to a frame.
        DxOverlayDrawSquare(params, {t.X, t.Y, 0}, t.Frame != -1, 3);
        DxOverlayFlush(params);
    }
    params.Renderer->PopMatrices();
}

// ---- The windows around the video view

TVideoWindowHost VideoWindowHostOfMainForm() {
    // Captures the main form by pointer and returns an empty host when there is none. Callbacks
    // that reach the module look it up through Instance() at call time, so they do nothing, or
    // give nullopt, while no module exists.
    TVideoWindowHost host;
    TMainForm *main = MainForm();
    if (!main)
        return host;
    host.Drawer = [main] { return dynamic_cast<TVideoPlanDrawer2 *>(&main->VideoDrawer()); };
    host.Refresh = [main] { main->RefreshAll(); };
    host.VideoShown = [main] { return main->ActiveDrawer() == &main->VideoDrawer(); };
    host.ShowMainWindow = [main] {
        main->show();
        main->raise();
        main->activateWindow();
    };
    host.RefreshCameraWindow = [] {
        if (TVideoPlanControls2 *c = TVideoPlanControls2::Instance())
            c->RefreshCameraWindow();
    };
    host.PathText = []() -> std::optional<QString> {
        TVideoPlanControls2 *c = TVideoPlanControls2::Instance();
        // No path text is given when there is no module or the path line is not valid, which means
        // no file or no video view.
        if (!c || !c->VideoPathInfo->IsValid())
            return std::nullopt;
        return c->VideoPathInfo->GetInfo();
    };
    host.PathClick = [] {
        if (TVideoPlanControls2 *c = TVideoPlanControls2::Instance())
            c->VideoPathInfo->DoClick();
    };
    host.UpdateListeners = &main->UpdateListeners;
    return host;
}

// ---- Start-up

void RegisterVideoControls() {
    // The static initialiser makes the registration happen once, however often this is called. The
    // start-up slot installs a TVideoPlanDrawer2 before creating the module, because the module's
    // Drawer callback casts to that type and the locator is installed only when a drawer exists.
    static const bool done = [] {
        RegisterStartUpObject(TStartUpSlot::VideoControls, [](TMainForm &form) -> std::unique_ptr<QObject> {
            form.SetVideoDrawer(std::make_unique<TVideoPlanDrawer2>([&form] { return form.Renderer(); },
                                                                    [&form]() -> TStreetStructure * {
                                                                        return form.Holder().Count() > 0
                                                                                   ? &form.CurrentStreet()
                                                                                   : nullptr;
                                                                    }));
            return std::make_unique<TVideoPlanControls2>(form);
        });
        // A command-line .FVideo file is opened writable unless the form is read-only, the video
        // view is shown, and stream 2 is selected before the refresh.
        RegisterCommandLineOpener(QStringLiteral(".FVideo"), [](TMainForm &form, const QString &fileName) {
            auto *drawer = dynamic_cast<TVideoPlanDrawer2 *>(&form.VideoDrawer());
            if (!drawer)
                return;
            drawer->OpenVideo(fileName.toStdString(), !form.VideoReadOnly());
            form.ShowVideo();
            drawer->SetStreamIndex(2);
            form.RefreshAll();
        });
        return true;
    }();
    (void)done;
}

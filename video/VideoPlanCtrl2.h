#pragma once
// The video controls: the floating actions that open, choose and close survey files, step through frames,
// switch cameras, zoom the picture, jump between the plan and the video, hold a ruler to the road and edit
// the track's tie points on the plan or on the picture; the overlays of the car, the ruler, the tracks and
// the ties; the info lines of the current frame; the trajectories turned into design lines.
//
// The module knows the window only through TVideoControlsHost, so that it runs without a display in tests.
// Ties and camera parameters are edited only in a file that is open for writing: an edit of a file opened
// for reading would vanish when it closes.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "engine/DX_Shell.h"
#include "shell/ListenerList.h"
#include "video/VideoPlan2.h"
#endif
#include "shell/FloatingActions.h"
#include "shell/InfoStringActions.h"
#include "shell/MouseEvents.h"
#include "shell/Qk2Root.h"

#include <QPoint>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <string_view>
#include <vector>

class QAction;
class QMenu;
class TMainForm;
class TMainPlanDrawer;
class TStreetStructure;

// What the video controls need of the window around them.
struct TVideoControlsHost {
    std::function<TVideoPlanDrawer2 *()> Drawer;
    std::function<TMainPlanDrawer *()> PlanDrawer;
    // The video drawer is the active drawer; the plan drawer is.
    std::function<bool()> VideoShown, PlanShown;
    std::function<void()> ShowPlan, ShowVideo;
    std::function<void()> Refresh;
    std::function<TMouseEvents *()> MouseMode;
    std::function<void(TMouseEvents *)> SetMouseMode;
    // The ground point under a view pixel in the active view (on the video view, the road in the picture).
    std::function<TXYZ(int x, int y)> Ground;
    // The video read-only option: files open without write access and nothing is edited.
    std::function<bool()> ReadOnly;
    // The active street (nullptr: none) and its file name (empty: none).
    std::function<TStreetStructure *()> Street;
    std::function<QString()> StreetFileName;
    // Where windows and value boxes open (the mouse pointer on the screen).
    std::function<QPoint()> PopupPosition;
    TListenerList<const TDxDrawParams &> *DrawListeners = nullptr;
};
TVideoControlsHost VideoControlsHostOf(TMainForm &form);

// ---- The rules, apart from the module

// What the availability of the actions depends on.
struct TVideoState {
    bool VideoShown = false;
    bool FileOpen = false;
    bool ReadOnly = false;   // the option
    bool Writable = false;   // the current file is open for writing
    int32_t StreamCount = 0; // of the current file
    int32_t StreamIndex = 0;
    bool TieSelected = false; // and still one of the current file's
    // Cam1 .. Cam8: the stream exists, the frame shown has a time and the stream has a frame within 10 s
    // of it.
    std::array<bool, 8> CamReachable{};
};
struct TAvailability {
    bool Visible = false, Enabled = false;
    friend bool operator==(const TAvailability &, const TAvailability &) = default;
};
// The action's availability in that state (every action of the module, by name; unknown names: neither).
TAvailability VideoActionAvailability(std::string_view action, const TVideoState &state);

enum class TFrameStep { FastRev, PlayRev, PlayForw, FastForw };
// The frame a step goes to (the drawer then holds it within the stream).
int32_t StepFrame(int32_t frame, TFrameStep step);
// The zoom after a step up (x 1.1, at most 2) or down (/ 1.1, at least 0.5).
float ZoomStep(float zoom, bool up);
// Walks the streams from the current one down (step -1) or up (+1) for the first whose frame nearest in
// time lies within 10 s of time (any frame when time is 0); the stream, with its frame in frame, or -1.
int32_t CameraWalk(TFVideoFile &file, int32_t from, int step, int64_t time, int32_t &frame);

// Tie edits. A pixel step of the picture as a ground step: (dx, -dy) scaled by the factors and turned by
// pi/2 + heading.
TXYZ PictureStepOnGround(int dx, int dy, double scaleAcross, double scaleAlong, double heading);
// Every tie T becomes C + s R (T - C), R turning the direction of O - C onto that of N - C and s the ratio
// of their lengths; nothing (false) when either lies within 1 mm of C.
bool RotateScaleTies(const std::vector<TVideoTieRec *> &ties, const TXYZ &c, const TXYZ &o, const TXYZ &n);

// The info lines' texts.
QString VideoPathText(double path);                       // "%5.1f"
QString HeadingText(double radians);                      // "%3.1f."
QString AngleText(double radians);                        // "%3.1f°(%3.0f‰)"
QString CorrectionText(double value);                     // "%5.2f"
QString SurveyDateText(double baseTime, int64_t frameMs); // the short Russian date of the moment
QString SurveyTimeText(double baseTime, int64_t frameMs); // its time of day

class TVideoPlanControls2 : public TQk2RootDatamodule {
    Q_OBJECT
public:
    static constexpr int64_t CameraReachMs = 10000;
    static constexpr float JumpReach = 100;
    static constexpr int PickPixels = 32;

    explicit TVideoPlanControls2(TMainForm &form, QObject *parent = nullptr);
    explicit TVideoPlanControls2(TVideoControlsHost host, QObject *parent = nullptr);
    ~TVideoPlanControls2() override;

    // The module made at start-up, while it lives.
    static TVideoPlanControls2 *Instance();

    TVideoPlanDrawer2 *VideoDrawer() const;
    TVideoState State() const;

    // ---- Floating actions (category "Управление видом")
    TFloatingAction *OpenVideo, *SelectVideo, *CloseVideo, *CamLeft, *CamRight, *ZoomUp, *ZoomDown, *FastRev,
        *PlayRev, *PlayForw, *FastForw, *FrameSearch, *MoveVertSize, *CarPosition, *NoDrawOver, *VideoOptions,
        *CamControl, *TraectoryDraw, *SlopeDraw, *AddCorrection, *MoveCorrection, *TranslateCorrection,
        *RotScCorrection, *DeleteCorrection, *LoadCorrections, *SaveCorrections;
    std::array<TFloatingAction *, 8> Cams{};
    // ---- Mouse modes
    TMouseEvents *CarPosMode, *VertSizeMode, *MoveCorrectionMode, *TranslateCorrectionsMode,
        *RotScCorrectionsMode;
    // ---- Info lines
    TInfoStringAction *FileNameInfo, *DateInfo, *TimeInfo, *VideoPathInfo, *BetaInfo, *AlphaInfo, *SigmaInfo,
        *CorrectionX, *CorrectionY, *CorrectionZ;
    // ---- Menu entries: "Импортировать траекторию", "Импортировать все тректории" (for the laboratory
    // menu), "Видео панорама" and "Путь крупно" (for the window menu).
    QAction *ImportTrackMI, *ImportAllTracksMI, *VideoPanMI, *LargePathMI;

    // The selected tie, looked up in the current file's list (nullptr when it is gone or none is).
    TVideoTieRec *SelectedTie() const;
    void SelectTie(TVideoTieRec *tie);
    // The ruler's ground point.
    const TXYZ &RulerPoint() const { return rulerPoint_; }

    // The steps and switches the actions run.
    void OpenFiles(const QStringList &files);
    void StepFrames(TFrameStep step);
    void SwitchCamera(int step);
    void ChooseCamera(int index);
    void ChooseFile(int index);
    // The trajectory of the current file (or of every open file) as a design line of the active street.
    void ImportTracks(bool all);
    // Where a click on "Путь" opens its dialog.
    void EditVideoPath();
    // Refreshes the camera window when it exists or a file is open.
    void RefreshCameraWindow();

private:
    struct TTieRef {
        uint64_t Files = 0;
        const TVideoTieRec *Tie = nullptr;
    };

    void MakeActions();
    void MakeModes();
    void MakeInfoLines();
    TFVideoFile *File() const;
    bool Editable() const;
    void Refresh() const;
    void RememberMode(TMouseEvents *mode);
    void RestoreMode();
    void TieChanged();

    void OpenVideoExecute();
    void SelectVideoExecute();
    void CarPositionExecute();
    void AddCorrectionExecute();
    void DeleteCorrectionExecute();
    void LoadCorrectionsExecute();
    void SaveCorrectionsExecute();
    void EditCorrection(int axis);
    void FrameSearchExecute();

    void CarPosUp(const TMouseEventArgs &e);
    void RulerEvent(const TMouseEventArgs &e, bool press);
    void TieDown(const TMouseEventArgs &e);
    void MoveTieMove(const TMouseEventArgs &e);
    void TranslateTiesMove(const TMouseEventArgs &e);
    void RotScTiesMove(const TMouseEventArgs &e);
    // The picture's pixel step as a ground step for the current frame and camera (scales per axis).
    TXYZ PictureStep(int dx, int dy, double across, double along);

    void DrawCar(const TDxDrawParams &params);
    void DrawRuler(const TDxDrawParams &params);
    void DrawTracks(const TDxDrawParams &params);
    void DrawTies(const TDxDrawParams &params);

    TVideoControlsHost host_;
    TTieRef selected_;
    QPoint lastPixel_;
    QPointer<TMouseEvents> savedMode_;
    TXYZ rulerPoint_{};
    bool rulerSet_ = false;
    std::vector<TListenerList<const TDxDrawParams &>::TToken> listeners_;
};

// Makes the module at its place in the start-up, opens ".FVideo" files named on the command line and
// installs the video drawer in the main window.
void RegisterVideoControls();

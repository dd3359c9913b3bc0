// The video controls without a display: frame steps, zoom, camera walks, which actions a state offers, tie
// edits on the plan and on the picture, the info lines and trajectories turned into design lines.
#include "SurveyBuilder.h"

#include "engine/Cp1251Qt.h"
#include "engine/DxCalc_0.h"
#include "engine/DxRenderer.h"
#include "engine/StreetError.h"
#include "model/ItemList.h"
#include "model/StreetStructure.h"
#include "objects/DesignLine.h"
#include "objects/RegisterObjects.h"
#include "platform/d3d9/RecordingDevice.h"
#include "shell/MainPlan.h"
#include "shell/ScriptedPrompts.h"
#include "shell/StreetsHolder.h"
#include "tools/make-survey/MakeSurvey.h"
#include "video/VideoPlanCtrl2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <map>
#include <numbers>
#include <set>

using namespace surveytest;

namespace {

constexpr double Pi = std::numbers::pi;

TStreamSpec StreamOf(std::vector<TFrame> frames) {
    TStreamSpec s;
    s.Frames = std::move(frames);
    return s;
}

class VideoControls : public ::testing::Test {
protected:
    VideoControls() {
        RegisterObjects();
        street_ = std::make_unique<TStreetStructure>();
        TVideoControlsHost host;
        host.Drawer = [this] { return &drawer_; };
        host.VideoShown = [this] { return videoShown_; };
        host.PlanShown = [this] { return !videoShown_; };
        host.ShowPlan = [this] { videoShown_ = false; };
        host.ShowVideo = [this] { videoShown_ = true; };
        host.Refresh = [this] { ++refreshes_; };
        host.MouseMode = [this] { return mode_; };
        host.SetMouseMode = [this](TMouseEvents *m) { mode_ = m; };
        // A pixel is metresPerPixel_ (a metre unless a test says otherwise), y up.
        host.Ground = [this](int x, int y) {
            return TXYZ{float(x * metresPerPixel_), float(-y * metresPerPixel_), 0};
        };
        host.PlanDrawer = [this] { return withPlan_ ? plan_.get() : nullptr; };
        host.ReadOnly = [this] { return readOnly_; };
        host.Street = [this] { return street_.get(); };
        host.PopupPosition = [] { return QPoint(10, 10); };
        host.StreetFileName = [this] { return streetFile_; };
        host.DrawListeners = &draws_;
        controls_ = std::make_unique<TVideoPlanControls2>(host);
    }

    std::string Write(const std::string &name, const TFileSpec &spec) {
        const std::string f = dir_.File(name);
        sptest::WriteFileBytes(f, Build(spec).Bytes);
        return f;
    }
    // A survey of a straight drive east, 30 frames in each of two streams.
    std::string Drive(const std::string &name = "drive.FVideo", double y = 0) {
        TFileSpec spec;
        spec.Streams = {StreamOf(Straight(30, 0, y, 0)), StreamOf(Straight(30, 0, y, 0, 30))};
        return Write(name, spec);
    }
    TMouseEventArgs Left(int x, int y, bool press) {
        TMouseEventArgs e;
        e.Button = press ? Qt::LeftButton : Qt::NoButton;
        e.Buttons = Qt::LeftButton;
        e.X = x;
        e.Y = y;
        return e;
    }

    sptest::TempDir dir_;
    TScriptedPrompts prompts_;
    TUserPromptsGuard guard_{prompts_};
    TVideoPlanDrawer2 drawer_{[] { return nullptr; }, [] { return nullptr; }};
    TListenerList<const TDxDrawParams &> draws_;
    std::unique_ptr<TStreetStructure> street_;
    QString streetFile_;
    bool videoShown_ = true, readOnly_ = false;
    int refreshes_ = 0;
    double metresPerPixel_ = 1;
    TMouseEvents *mode_ = nullptr;
    // The plan view, for the tests that click on the plan: none unless a test makes one.
    std::unique_ptr<TStreetsHolderModule> holder_;
    std::unique_ptr<TMainPlanDrawer> plan_;
    bool withPlan_ = true;
    std::unique_ptr<TVideoPlanControls2> controls_;
};

} // namespace

TEST(VideoSteps, FramesAndZoom) {
    struct TCase {
        int32_t Frame;
        TFrameStep Step;
        int32_t Got;
    };
    const TCase cases[] = {
        {10, TFrameStep::FastRev, 0}, {11, TFrameStep::FastRev, 1},  {0, TFrameStep::FastRev, 0},
        {1, TFrameStep::PlayRev, 0},  {0, TFrameStep::PlayRev, 0},   {-1, TFrameStep::PlayRev, 0},
        {5, TFrameStep::PlayForw, 6}, {5, TFrameStep::FastForw, 15},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(StepFrame(c.Frame, c.Step), c.Got) << c.Frame;
    EXPECT_FLOAT_EQ(ZoomStep(1.9f, true), 2.0f);
    EXPECT_FLOAT_EQ(ZoomStep(1.0f, true), 1.1f);
    EXPECT_FLOAT_EQ(ZoomStep(0.52f, false), 0.5f);
    EXPECT_FLOAT_EQ(ZoomStep(1.1f, false), 1.0f);
}

TEST_F(VideoControls, DownOnTheLastFrameStaysAndTheTimeFollows) {
    controls_->OpenFiles({QString::fromStdString(Drive())});
    ASSERT_NE(drawer_.CurrentFile(), nullptr);
    drawer_.SetFrameIndex(28);
    controls_->PlayForw->Click();
    EXPECT_EQ(drawer_.FrameIndex(), 29);
    controls_->PlayForw->Click();
    EXPECT_EQ(drawer_.FrameIndex(), 29);
    EXPECT_EQ(drawer_.FrameTime(), 2900);
    controls_->FastRev->Click();
    EXPECT_EQ(drawer_.FrameIndex(), 19);
    // The steps and the wheel repeat while the key is held; the others do not.
    EXPECT_TRUE(controls_->PlayForw->AutoRep);
    EXPECT_TRUE(controls_->FastRev->AutoRep);
    EXPECT_FALSE(controls_->OpenVideo->AutoRep);
    // Three actions stay pressed while on; the others act once.
    for (const TFloatingAction *a : {controls_->NoDrawOver, controls_->TraectoryDraw, controls_->SlopeDraw})
        EXPECT_TRUE(a->Toggle) << a->objectName().toStdString();
    for (const TFloatingAction *a : {controls_->PlayForw, controls_->OpenVideo, controls_->AddCorrection})
        EXPECT_FALSE(a->Toggle) << a->objectName().toStdString();
    controls_->ZoomUp->Click();
    EXPECT_FLOAT_EQ(drawer_.Zoom, 1.1f);
}

// In car-position mode a left click on the plan shows the frame whose stretch of the drive passes nearest
// on the click's left (the click lies to the right of the drive) within 32 pixels of the plan; any other
// click leaves the frame and the mode as they were.
TEST_F(VideoControls, CarPositionClickPicksTheFrameNearItOnThePlan) {
    controls_->OpenFiles({QString::fromStdString(Drive())}); // frames 1 m apart along y = 0, driving east
    ASSERT_NE(drawer_.CurrentStream(), nullptr);
    // The plan at 32 pixels a metre (scale 1/16 in a view 1024 wide): the pick reaches a metre.
    holder_ = std::make_unique<TStreetsHolderModule>();
    plan_ = std::make_unique<TMainPlanDrawer>(*holder_, [] { return nullptr; });
    plan_->SizeFallback = [](int &w, int &h) {
        w = 1024;
        h = 768;
        return true;
    };
    ASSERT_TRUE(plan_->SetScale(0.0625));
    ASSERT_DOUBLE_EQ(plan_->PixelsPerUnit(), 32);
    metresPerPixel_ = 1.0 / 32;
    struct TCase {
        const char *Name;
        Qt::MouseButton Button;
        bool OnPlan, WithPlan;
        int X, Y;      // pixels, y down
        int32_t Frame; // -1: nothing picked
    };
    const TCase cases[] = {
        {"0.6 m right of frame 7's stretch", Qt::LeftButton, true, true, 237, 19, 7},
        {"31 pixels right of frame 20's stretch", Qt::LeftButton, true, true, 656, 31, 20},
        {"33 pixels right: beyond the reach", Qt::LeftButton, true, true, 237, 33, -1},
        {"0.6 m left of the drive", Qt::LeftButton, true, true, 237, -19, -1},
        {"the right button", Qt::RightButton, true, true, 237, 19, -1},
        {"the video shown, not the plan", Qt::LeftButton, false, true, 237, 19, -1},
        {"no plan view to measure the reach by", Qt::LeftButton, true, false, 237, 19, -1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        drawer_.SetFrameIndex(0);
        mode_ = nullptr;
        videoShown_ = false;
        controls_->CarPosition->Click();
        ASSERT_EQ(mode_, controls_->CarPosMode);
        videoShown_ = !c.OnPlan;
        withPlan_ = c.WithPlan;
        TMouseEventArgs e;
        e.Button = c.Button;
        e.X = c.X;
        e.Y = c.Y;
        mode_->MouseDown(e);
        mode_->MouseUp(e);
        if (c.Frame >= 0) {
            EXPECT_EQ(drawer_.FrameIndex(), c.Frame);
            EXPECT_EQ(drawer_.FrameTime(), 100 * c.Frame);
            EXPECT_TRUE(videoShown_);
            EXPECT_EQ(mode_, nullptr) << "the mode before it comes back";
        } else {
            EXPECT_EQ(drawer_.FrameIndex(), 0);
            EXPECT_EQ(videoShown_, !c.OnPlan);
            EXPECT_EQ(mode_, controls_->CarPosMode);
        }
    }
}

TEST_F(VideoControls, CamerasAreWalkedToTheFirstWithAFrameWithinTenSeconds) {
    // Stream 1 starts 12 s after the time shown, stream 2 8 s after it, stream 3 has no frames.
    TFileSpec spec;
    spec.Streams = {StreamOf(Straight(10, 0, 0, 0, 1000)), StreamOf(Straight(10, 0, 0, 0, 13000)),
                    StreamOf(Straight(10, 0, 0, 0, 9000)), StreamOf({})};
    TFVideoFile file(Write("walk.FVideo", spec), false);
    int32_t frame = -1;
    EXPECT_EQ(CameraWalk(file, 0, 1, 1000, frame), 2) << "12 s skipped, 8 s taken";
    EXPECT_EQ(frame, 0);
    EXPECT_EQ(CameraWalk(file, 2, -1, 10000, frame), 1) << "3 s";
    EXPECT_EQ(CameraWalk(file, 0, 1, 0, frame), 1) << "at time 0 any frame";
    EXPECT_EQ(CameraWalk(file, 0, -1, 1000, frame), -1) << "off the end";
    EXPECT_EQ(CameraWalk(file, 2, 1, 1000, frame), -1) << "the last stream has no frame";

    // Through the actions: Right from stream 0 at 1 s lands on stream 2, Left goes back to 0.
    controls_->OpenFiles({QString::fromStdString(Write("walk2.FVideo", spec))});
    drawer_.SetFrameIndex(0);
    drawer_.UpdateFrameTime();
    EXPECT_TRUE(controls_->State().CamReachable[2]);
    EXPECT_FALSE(controls_->State().CamReachable[1]);
    controls_->CamRight->Click();
    EXPECT_EQ(drawer_.StreamIndex(), 2);
    EXPECT_EQ(drawer_.FrameTime(), 9000);
    controls_->CamLeft->Click();
    EXPECT_EQ(drawer_.StreamIndex(), 1) << "9 s to 13 s";
    // Ctrl+1 is not offered: stream 0 has nothing within 10 s of 13 s; chosen directly, it is taken.
    controls_->Cams[0]->Click();
    EXPECT_EQ(drawer_.StreamIndex(), 1);
    controls_->ChooseCamera(0);
    EXPECT_EQ(drawer_.StreamIndex(), 0);
    EXPECT_EQ(drawer_.FrameTime(), 1900);
}

TEST(VideoAvailability, FollowsTheState) {
    TVideoState plan, video, file, editable, readOnly, twoStreams;
    video.VideoShown = true;
    file = video;
    file.FileOpen = true;
    file.StreamCount = 1;
    editable = file;
    editable.Writable = true;
    readOnly = editable;
    readOnly.ReadOnly = true;
    twoStreams = editable;
    twoStreams.StreamCount = 2;
    twoStreams.TieSelected = true;
    twoStreams.CamReachable[1] = true;
    struct TCase {
        const char *Action;
        const TVideoState *State;
        TAvailability Got;
    };
    const TCase cases[] = {
        {"OpenVideo", &plan, {false, false}},
        {"OpenVideo", &video, {true, true}},
        {"CloseVideo", &video, {true, false}},
        {"CloseVideo", &file, {true, true}},
        {"PlayForw", &plan, {false, false}},
        {"CamLeft", &twoStreams, {true, false}},
        {"CamRight", &twoStreams, {true, true}},
        {"CamRight", &file, {true, false}},
        {"Cam2", &twoStreams, {false, true}},
        {"Cam1", &twoStreams, {false, false}},
        {"CarPosition", &plan, {true, false}},
        {"TraectoryDraw", &file, {true, true}},
        // Ties and cameras are edited only in a file open for writing with the option off.
        {"AddCorrection", &file, {false, false}},
        {"AddCorrection", &editable, {true, true}},
        {"AddCorrection", &readOnly, {false, false}},
        {"DeleteCorrection", &editable, {true, false}},
        {"DeleteCorrection", &twoStreams, {true, true}},
        {"MoveCorrection", &editable, {true, true}},
        {"CamControl", &file, {true, false}},
        {"CamControl", &editable, {true, true}},
        {"CamControl", &readOnly, {false, false}},
        {"LoadCorrections", &file, {true, false}},
        {"SaveCorrections", &file, {true, true}},
        {"SaveCorrections", &readOnly, {false, false}},
        {"NoSuchAction", &editable, {false, false}},
    };
    for (const TCase &c : cases) {
        const TAvailability a = VideoActionAvailability(c.Action, *c.State);
        EXPECT_EQ(a, c.Got) << c.Action << ": " << a.Visible << a.Enabled;
    }
}

TEST(VideoTies, RotateScaleAsComplexNumbers) {
    TVideoTieRec a, b, c;
    a.X = 10, a.Y = 0;
    b.X = 3, b.Y = 4;
    c.X = -2, c.Y = 7;
    const TXYZ centre{1, 1, 0}, o{4, 1, 0}, n{1, 7, 0};
    ASSERT_TRUE(RotateScaleTies({&a, &b, &c}, centre, o, n));
    // (T - C) times (N - C) / (O - C): a quarter turn left, doubled.
    const std::complex<double> k = std::complex<double>(0, 6) / std::complex<double>(3, 0);
    auto expect = [&](const TVideoTieRec &t, double x, double y) {
        const std::complex<double> p =
            std::complex<double>(1, 1) + k * (std::complex<double>(x, y) - std::complex<double>(1, 1));
        EXPECT_NEAR(t.X, p.real(), 1e-5);
        EXPECT_NEAR(t.Y, p.imag(), 1e-5);
    };
    expect(a, 10, 0);
    expect(b, 3, 4);
    expect(c, -2, 7);
    // Steps from or onto the centre change nothing.
    const TVideoTieRec before = a;
    EXPECT_FALSE(RotateScaleTies({&a}, centre, {1.0005f, 1, 0}, n));
    EXPECT_FALSE(RotateScaleTies({&a}, centre, o, {1, 1.0005f, 0}));
    EXPECT_EQ(a, before);
    // A picture step across is turned with the heading.
    const TXYZ step = PictureStepOnGround(100, 0, 0.01, 0.02, 0);
    EXPECT_NEAR(step.x, 0, 1e-6);
    EXPECT_NEAR(step.y, 1, 1e-6);
    const TXYZ along = PictureStepOnGround(0, -50, 0.01, 0.02, Pi / 2);
    EXPECT_NEAR(along.x, 0, 1e-6);
    EXPECT_NEAR(along.y, -1, 1e-6);
}

TEST_F(VideoControls, TiesAreEditedInWritableFilesAndTheSelectionNeverOutlivesItsList) {
    // Opened for reading: nothing is offered, nothing is taken.
    readOnly_ = true;
    controls_->OpenFiles({QString::fromStdString(Drive())});
    ASSERT_NE(drawer_.CurrentFile(), nullptr);
    EXPECT_FALSE(drawer_.CurrentFile()->Writable());
    readOnly_ = false;
    controls_->AddCorrection->Click();
    EXPECT_EQ(drawer_.CurrentFile()->TieCount(), 0) << "the file was opened for reading";
    controls_->CloseVideo->Click();

    controls_->OpenFiles({QString::fromStdString(Drive())});
    TFVideoFile *f = drawer_.CurrentFile();
    ASSERT_TRUE(f && f->Writable());
    drawer_.SetFrameIndex(5);
    controls_->AddCorrection->Click();
    ASSERT_EQ(f->TieCount(), 1);
    EXPECT_EQ(controls_->SelectedTie(), &f->Ties(0));
    EXPECT_EQ(mode_, controls_->MoveCorrectionMode);
    EXPECT_EQ(f->Ties(0).Frame, 5);
    EXPECT_FLOAT_EQ(f->Ties(0).X, 5);
    EXPECT_EQ(controls_->CorrectionX->GetInfo(), QStringLiteral(" 5.00"));

    // On the picture: a drag of 100 pixels right moves the tie 1 m left of the heading (east: north).
    mode_->MouseDown(Left(200, 200, true));
    mode_->MouseMove(Left(300, 200, false));
    EXPECT_NEAR(f->Ties(0).X, 5, 1e-5);
    EXPECT_NEAR(f->Ties(0).Y, 1, 1e-5);
    EXPECT_EQ(controls_->CorrectionY->GetInfo(), QStringLiteral(" 1.00"));
    f->Ties(0).Z = -2.5f;
    EXPECT_EQ(controls_->CorrectionZ->GetInfo(), QStringLiteral("-2.50"));
    // On the plan it goes where the pointer is.
    videoShown_ = false;
    mode_->MouseMove(Left(7, -3, false));
    mode_->MouseUp(Left(7, -3, false));
    EXPECT_FLOAT_EQ(f->Ties(0).X, 7);
    EXPECT_FLOAT_EQ(f->Ties(0).Y, 3);

    // Every change of the list or of the current file forgets the selection.
    f->ClearTies();
    EXPECT_EQ(controls_->SelectedTie(), nullptr) << "the tie is gone";
    videoShown_ = true;
    controls_->AddCorrection->Click();
    ASSERT_NE(controls_->SelectedTie(), nullptr);
    controls_->OpenFiles({QString::fromStdString(Drive("other.FVideo", 50))});
    EXPECT_EQ(controls_->SelectedTie(), nullptr) << "another file opened";
    controls_->ChooseFile(1);
    EXPECT_EQ(drawer_.CurrentFile(), f);
    EXPECT_EQ(controls_->SelectedTie(), nullptr) << "the tie's file came back";
    EXPECT_EQ(controls_->CorrectionX->IsValid(), false);

    // Moving without a tie says so.
    controls_->MoveCorrection->Click();
    mode_->MouseDown(Left(0, 0, true));
    mode_->MouseMove(Left(5, 0, false));
    ASSERT_FALSE(prompts_.Messages().isEmpty());
    EXPECT_EQ(prompts_.Messages().back(), QStringLiteral("Нет выбранной точки коррекции."));
}

TEST_F(VideoControls, RotatingAndScalingTiesOnThePlan) {
    controls_->OpenFiles({QString::fromStdString(Drive())});
    TFVideoFile *f = drawer_.CurrentFile();
    for (int k = 0; k < 2; ++k) {
        TVideoTieRec &t = f->AddTie();
        t.X = float(10 * k);
        t.Y = 0;
    }
    controls_->SelectTie(&f->Ties(0));
    videoShown_ = false;
    controls_->RotScCorrection->Click();
    ASSERT_EQ(mode_, controls_->RotScCorrectionsMode);
    // About tie 0 at the origin: from (10, 0) to (0, 20).
    mode_->MouseDown(Left(10, 0, true));
    mode_->MouseMove(Left(0, -20, false));
    EXPECT_NEAR(f->Ties(1).X, 0, 1e-4);
    EXPECT_NEAR(f->Ties(1).Y, 20, 1e-4);
    // A step onto the centre is ignored: no infinite or NaN tie.
    mode_->MouseMove(Left(0, 0, false));
    EXPECT_TRUE(std::isfinite(f->Ties(1).X) && std::isfinite(f->Ties(1).Y));
    mode_->MouseMove(Left(0, -10, false));
    EXPECT_NEAR(f->Ties(1).Y, 20, 1e-4) << "measured from the centre, not the step refused";
    mode_->MouseUp(Left(0, -10, false));

    // Moving all ties by the pointer's step.
    controls_->TranslateCorrection->Click();
    mode_->MouseDown(Left(0, 0, true));
    mode_->MouseMove(Left(3, -4, false));
    EXPECT_NEAR(f->Ties(0).X, 3, 1e-5);
    EXPECT_NEAR(f->Ties(0).Y, 4, 1e-5);
    // A right press on the plan selects the nearest tie.
    TMouseEventArgs right;
    right.Button = Qt::RightButton;
    right.Buttons = Qt::RightButton;
    right.X = 1;
    right.Y = -25;
    mode_->MouseDown(right);
    EXPECT_EQ(controls_->SelectedTie(), &f->Ties(1));
    // On the picture every tie moves by the drag's step: 100 pixels right is 1 m left of the heading.
    videoShown_ = true;
    mode_->MouseDown(Left(200, 200, true));
    mode_->MouseMove(Left(300, 200, false));
    EXPECT_NEAR(f->Ties(0).X, 3, 1e-4);
    EXPECT_NEAR(f->Ties(0).Y, 5, 1e-4);
    EXPECT_NEAR(f->Ties(1).Y, 25, 1e-4);
}

TEST_F(VideoControls, ARightPressOnThePlanSelectsTheNearestTie) {
    controls_->OpenFiles({QString::fromStdString(Drive())});
    TFVideoFile *f = drawer_.CurrentFile();
    for (const TXYZ &p : {TXYZ{-10, 0, 0}, TXYZ{10, 0, 0}, TXYZ{0, 10, 0}}) {
        TVideoTieRec &t = f->AddTie();
        t.X = p.x;
        t.Y = p.y;
    }
    videoShown_ = false;
    controls_->TranslateCorrection->Click();
    ASSERT_EQ(mode_, controls_->TranslateCorrectionsMode);
    struct TCase {
        int X, Y; // pixels: the ground point is (X, -Y)
        int Tie;
    };
    for (const TCase c : {TCase{9, 0, 1}, TCase{-9, 0, 0}, TCase{1, -9, 2}, TCase{-4, -6, 2}}) {
        TMouseEventArgs right;
        right.Button = Qt::RightButton;
        right.Buttons = Qt::RightButton;
        right.X = c.X;
        right.Y = c.Y;
        mode_->MouseDown(right);
        EXPECT_EQ(controls_->SelectedTie(), &f->Ties(c.Tie)) << c.X << "," << c.Y;
    }
}

TEST_F(VideoControls, ChoosingAnotherOpenSurveyShowsItsFrameNearestTheCar) {
    // The car stands at the origin, halfway along both drives.
    TFileSpec spec;
    spec.Streams = {StreamOf(Straight(30, -15.5, 0, 0))};
    const std::string a = Write("a.FVideo", spec);
    spec.Streams = {StreamOf(Straight(30, -15.5, 2, 0))};
    controls_->OpenFiles({QString::fromStdString(a), QString::fromStdString(Write("b.FVideo", spec))});
    ASSERT_EQ(drawer_.FileCount(), 2);
    ASSERT_EQ(drawer_.CurrentFileName(), dir_.File("b.FVideo"));
    controls_->ChooseFile(1);
    EXPECT_EQ(drawer_.CurrentFileName(), a);
    EXPECT_EQ(drawer_.FrameIndex(), 15);
}

TEST_F(VideoControls, TheRulerWorksOnThePictureOfAnOpenSurveyOnly) {
    bool valid = true;
    controls_->VertSizeMode->OnCheckContext(controls_->VertSizeMode, valid);
    EXPECT_FALSE(valid) << "no survey open";
    controls_->OpenFiles({QString::fromStdString(Drive())});
    controls_->VertSizeMode->OnCheckContext(controls_->VertSizeMode, valid);
    EXPECT_TRUE(valid);
    videoShown_ = false;
    controls_->VertSizeMode->OnCheckContext(controls_->VertSizeMode, valid);
    EXPECT_FALSE(valid) << "the plan is shown";
}

TEST_F(VideoControls, InfoLinesOfTheFrameShown) {
    EXPECT_EQ(VideoPathText(12.345), QStringLiteral(" 12.3"));
    EXPECT_EQ(VideoPathText(-1234.56), QStringLiteral("-1234.6"));
    EXPECT_EQ(HeadingText(Pi / 2), QStringLiteral("90.0."));
    EXPECT_EQ(AngleText(std::atan(0.02)), QStringLiteral("1.1°( 20‰)"));
    EXPECT_EQ(CorrectionText(-0.126), QStringLiteral("-0.13"));
    // 2024-06-14 10:30 plus 90 minutes and a half second.
    EXPECT_EQ(SurveyDateText(45457.4375, 5400500), QStringLiteral("14.06.2024"));
    EXPECT_EQ(SurveyTimeText(45457.4375, 5400500), QStringLiteral("12:00:00"));
    EXPECT_EQ(SurveyTimeText(45457.4375, 48600000), QStringLiteral("0:00:00"));
    EXPECT_EQ(SurveyDateText(45457.4375, 48600000), QStringLiteral("15.06.2024"));

    EXPECT_FALSE(controls_->FileNameInfo->IsValid());
    controls_->OpenFiles({QString::fromStdString(Drive())});
    drawer_.SetFrameIndex(12);
    EXPECT_EQ(controls_->FileNameInfo->GetInfo(), QStringLiteral("drive.FVideo"));
    EXPECT_EQ(controls_->VideoPathInfo->GetInfo(), QStringLiteral(" 12.0"));
    videoShown_ = false;
    EXPECT_FALSE(controls_->VideoPathInfo->IsValid());
    EXPECT_TRUE(controls_->DateInfo->IsValid());

    // Setting the path opens with the path shown and moves the offset.
    videoShown_ = true;
    prompts_.EnterText(QStringLiteral("100"));
    controls_->VideoPathInfo->DoClick();
    EXPECT_EQ(prompts_.LastEditDefault(), QStringLiteral("12.00"));
    EXPECT_EQ(controls_->VideoPathInfo->GetInfo(), QStringLiteral("100.0"));
    EXPECT_FLOAT_EQ(drawer_.CurrentFile()->GetPathOffset(), -88);
    prompts_.EnterText(QStringLiteral("50"));
    controls_->VideoPathInfo->DoClick();
    EXPECT_EQ(prompts_.LastEditDefault(), QStringLiteral("100.00")) << "the path as now shown";
}

TEST_F(VideoControls, TrajectoriesBecomeDesignLines) {
    EXPECT_THROW(controls_->ImportTracks(false), EStreetError);
    controls_->OpenFiles({QString::fromStdString(Drive("a.FVideo", 0))});
    controls_->OpenFiles({QString::fromStdString(Drive("b.FVideo", 30))});
    controls_->ImportTracks(true);
    TItemList &lines = street_->Lists(DesignLineTypeCode);
    ASSERT_EQ(lines.Count(), 2);
    auto *b = dynamic_cast<TDesignLineItem *>(lines.Items(0));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Comment().ToUtf8(), "b.FVideo");
    EXPECT_EQ(b->Color(), MakeD3DColor(255, 0, 255, 255));
    EXPECT_GE(b->Points.Count(), 2);
    EXPECT_FLOAT_EQ(b->Points.GetPoint(0).y, 30);
    ASSERT_EQ(street_->Selection().Count(), 1);
    EXPECT_EQ(street_->Selection().Items(0), lines.Items(1));
    EXPECT_EQ(dynamic_cast<TDesignLineItem *>(lines.Items(1))->Comment().ToUtf8(), "a.FVideo");
}

TEST_F(VideoControls, ALostFrameFileIsAskedForFromTheSurveysFolder) {
    // The recorder's path is gone; the frames lie in a folder beside the survey. The dialog starts in the
    // survey's folder, not in the folder the program runs in, with the referenced file's bare name.
    makesurvey::TSurveyOptions o;
    o.Width = o.Height = 32;
    o.Seconds = 1.0;
    o.Supersample = 1;
    o.FrameFile = dir_.File("moved/lost.LVideo");
    std::filesystem::create_directories(std::filesystem::path(o.FrameFile).parent_path());
    o.FrameReference = "D:\\Recorder\\lost.LVideo";
    const std::string survey = dir_.File("surveys/run.FVideo");
    std::filesystem::create_directories(std::filesystem::path(survey).parent_path());
    makesurvey::WriteSurvey(survey, o);
    ASSERT_NE(std::filesystem::current_path(), std::filesystem::path(survey).parent_path());

    prompts_.Files({QString::fromStdString(o.FrameFile)});
    controls_->OpenFiles({QString::fromStdString(survey)});
    ASSERT_TRUE(prompts_.LastFileRequest().has_value());
    const TFileDialogRequest &r = *prompts_.LastFileRequest();
    EXPECT_EQ(r.Title, QStringLiteral("Потеряна ссылка на файл LVideo"));
    EXPECT_EQ(r.Filter, QStringLiteral("*.LVideo|*.LVideo"));
    EXPECT_EQ(r.FileName, QString::fromStdString(dir_.File("surveys") + "/lost.LVideo"));
    ASSERT_NE(drawer_.CurrentFile(), nullptr) << "the frames picked are taken";
    EXPECT_EQ(drawer_.CurrentFile()->FrameFileName(), o.FrameFile);
}

TEST_F(VideoControls, OverlaysDrawWhatIsSwitchedOnAndNothingWithoutASurvey) {
    auto device = std::make_shared<TRecordingDevice>(200, 100);
    TDisplayRenderer renderer(device);
    TDxDrawParams params;
    params.Renderer = &renderer;
    renderer.BeginDraw();
    // The line vertices drawn by one round of the listeners, by colour.
    auto lines = [&] {
        device->ClearRecord();
        draws_.Call(params);
        std::map<D3DCOLOR, std::vector<TRecordedVertex>> byColour;
        for (const TRecordedDraw &d : device->Draws())
            for (const TRecordedVertex &v : d.Vertices())
                byColour[v.Color].push_back(v);
        return byColour;
    };
    EXPECT_TRUE(lines().empty()) << "no survey open";

    controls_->OpenFiles({QString::fromStdString(Drive())});
    TVideoTieRec &tie = drawer_.CurrentFile()->AddTie();
    tie.X = 3;
    EXPECT_TRUE(lines().empty()) << "tracks, ties and the ruler are off";
    controls_->TraectoryDraw->Click();
    EXPECT_FALSE(lines().empty()) << "the track and the tie";
    controls_->TraectoryDraw->Click();

    // The ruler held to the road: a pole of 10 m above the point and 5 m below it with a cross every metre,
    // and across the road long ticks every metre and short ones every decimetre.
    controls_->MoveVertSize->Click();
    ASSERT_EQ(mode_, controls_->VertSizeMode);
    mode_->MouseDown(Left(0, 0, true));
    const auto ruler = lines();
    const auto pink = ruler.find(MakeD3DColor(255, 0, 128, 255)),
               magenta = ruler.find(MakeD3DColor(255, 0, 255, 128));
    ASSERT_TRUE(pink != ruler.end() && magenta != ruler.end());
    float top = 0, bottom = 0;
    for (const TRecordedVertex &v : pink->second)
        top = std::min(top, v.Z);
    for (const TRecordedVertex &v : magenta->second)
        bottom = std::max(bottom, v.Z);
    EXPECT_FLOAT_EQ(top, -10);
    EXPECT_FLOAT_EQ(bottom, 5);
    std::map<int, float> ticks; // decimetres across: half length
    const std::vector<TRecordedVertex> &p = pink->second;
    for (std::size_t i = 0; i + 1 < p.size(); i += 2)
        if (p[i].Z == 0 && p[i].Y == p[i + 1].Y && p[i].Y != 0 && p[i].X == -p[i + 1].X)
            ticks[int(std::lround(p[i].Y * 10))] = std::fabs(p[i].X);
    ASSERT_EQ(ticks.size(), 200u);
    for (const auto &[dm, half] : ticks)
        EXPECT_FLOAT_EQ(half, dm % 10 == 0 ? 1.0f : 0.2f) << dm << " dm";
}

TEST_F(VideoControls, SlopeBandsAreGreyUpToTenMetresFromTheTrackAndPinkBeyond) {
    // Ten metres east, ten north, ten east: a track with two corners, so each band has two points.
    std::vector<TFrame> frames;
    const double legs[][3] = {{0, 0, 0}, {10, 0, Pi / 2}, {10, 10, 0}}; // start x, y, heading
    for (int leg = 0; leg < 3; ++leg)
        for (int k = 0; k < 10; ++k) {
            TFrame f;
            f.Time = 100 * (leg * 10 + k);
            f.Path = leg * 10 + k;
            f.Heading = legs[leg][2];
            f.X = legs[leg][0] + k * std::cos(f.Heading);
            f.Y = legs[leg][1] + k * std::sin(f.Heading);
            f.Z = 10;
            frames.push_back(f);
        }
    TFileSpec spec;
    spec.Streams = {StreamOf(frames)};
    controls_->OpenFiles({QString::fromStdString(Write("zigzag.FVideo", spec))});
    ASSERT_NE(drawer_.CurrentFile(), nullptr);
    TXYZArray track;
    drawer_.CurrentFile()->GetTrajectory(track);
    ASSERT_GE(track.size(), 4u);
    const TXYZ corner = track[1], miter = MiterVector(track[0], track[1], track[2]);

    auto device = std::make_shared<TRecordingDevice>(200, 100);
    TDisplayRenderer renderer(device);
    TDxDrawParams params;
    params.Renderer = &renderer;
    renderer.BeginDraw();
    controls_->SlopeDraw->Click();
    ASSERT_TRUE(controls_->SlopeDraw->GetDown());
    draws_.Call(params);
    // Each band by its offset from the track in metres along the miter of the first corner, left positive.
    std::map<long, std::set<D3DCOLOR>> bands;
    for (const TRecordedDraw &d : device->Draws()) {
        if (d.Type != D3DPT_LINESTRIP)
            continue;
        const std::vector<TRecordedVertex> v = d.Vertices();
        ASSERT_FALSE(v.empty());
        const double along = ((v[0].X - corner.x) * miter.x + (v[0].Y - corner.y) * miter.y) /
                             (miter.x * miter.x + miter.y * miter.y);
        for (const TRecordedVertex &p : v)
            bands[std::lround(along)].insert(p.Color);
    }
    const D3DCOLOR grey = MakeD3DColor(128, 128, 128, 255), pink = MakeD3DColor(255, 128, 128, 255);
    EXPECT_EQ(bands.size(), 24u);
    for (long metres = 2; metres <= 24; metres += 2)
        for (long offset : {metres, -metres})
            EXPECT_EQ(bands[offset], std::set<D3DCOLOR>{metres <= 10 ? grey : pink}) << offset << " m";
}

TEST_F(VideoControls, TheLastSurveyIsOfferedAgainPerStreetAndNotStoredWhenTheStreetNameCannotBe) {
    TOwnSettings settings;
    const QString survey = QString::fromStdString(Drive());
    const Cp1251String lastAvi("LastAVI");

    streetFile_ = QStringLiteral("/streets/Главная.zrv");
    prompts_.Files({survey});
    controls_->OpenVideo->Click();
    ASSERT_NE(drawer_.CurrentFile(), nullptr);
    EXPECT_EQ(
        ToQString(RegReadString(FromQString(QStringLiteral("Главная.zrv\\VideoPlanControls2")), lastAvi)),
        survey);
    prompts_.CancelFiles();
    controls_->OpenVideo->Click();
    ASSERT_TRUE(prompts_.LastFileRequest().has_value());
    EXPECT_EQ(prompts_.LastFileRequest()->FileName, survey);

    // A street whose name has no stored form has no section: nothing is offered and nothing is written,
    // neither under the plain module section nor at the top of the settings.
    streetFile_ = QStringLiteral("/streets/街道.zrv");
    prompts_.Files({survey});
    controls_->OpenVideo->Click();
    EXPECT_TRUE(prompts_.LastFileRequest()->FileName.isEmpty());
    EXPECT_TRUE(RegReadString(Cp1251String("VideoPlanControls2"), lastAvi).Empty());
    EXPECT_TRUE(RegReadString(Cp1251String(), lastAvi).Empty());
}

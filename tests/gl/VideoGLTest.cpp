// The video view on a real device: the frame in its rectangle through its lens grid, zoom, the street over
// it on every other pixel, the car marker, the ruler and the tracks, and the closed loop: surveys rendered
// from the known road scene, the scene's street laid over them, the road's edge drawn where the picture
// shows it for every camera, on the straight, on the arc and at the stop, through a distorting lens and
// tilted cameras too; and two rays from two frames meeting at a painted point.
#include "engine/DxOverlay.h"
#include "engine/DxRenderer.h"
#include "model/ItemLayers.h"
#include "model/StreetStructure.h"
#include "platform/d3d9/GLDevice.h"
#include "platform/gdi/Bitmap.h"
#include "shell/PointEditOps.h"
#include "shell/ScriptedPrompts.h"
#include "support/RoadEdge.h"
#include "support/TestSupport.h"
#include "tools/make-survey/MakeSurvey.h"
#include "tools/make-survey/SceneStreet.h"
#include "video/SurveyBuilder.h"
#include "video/VideoPlanCtrl2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace {

constexpr int W = 1280, H = 720;

using roadedge::Lum;

// The video view drawn off-screen, with the stencil the screen door needs.
struct TVideoView {
    TSurfaceRenderer R{CreateOffscreenDevice(W, H, true)};
    std::unique_ptr<TStreetStructure> Street;
    TVideoPlanDrawer2 Drawer{[this] { return &R; }, [this] { return Street.get(); }};
    TListenerList<const TDxDrawParams &> Listeners;
    TBitmap Image;

    void Draw() {
        R.BeginDraw();
        Drawer.Draw(FullTypeSet());
        Listeners.Call(Drawer.DrawParams);
        R.EndDraw();
        R.CopyToBitmap(Image);
    }
    uint32_t At(int x, int y) const { return Image.Pixel(x, y) & 0xFFFFFF; }
    // The brightness between pixel centres, interpolated.
    double LumAt(double x, double y) const {
        return roadedge::Interpolated([this](int px, int py) { return At(px, py); }, x, y);
    }
    // Where a plan point lands, in view pixels (pixel centres at whole coordinates); nothing behind it.
    std::optional<std::pair<double, double>> Pixel(const TXYZ &p) const {
        bool behind = false;
        const TXYZ q = R.ProjectPointClip(p, behind);
        if (behind || !(q.z >= 0 && q.z <= 1))
            return std::nullopt;
        return std::make_pair((q.x + 1) / 2 * W, (1 - q.y) / 2 * H);
    }
};

// Surveys of the scene, each made once per run: frames are rendered only at the moments the tests look at.
struct TSurveys {
    sptest::TempDir Dir;
    std::map<std::string, makesurvey::TSurveyInfo> Info;

    static TSurveys &Get() {
        static TSurveys s;
        return s;
    }
    // The moments looked at: on the first straight, on the arc, at the stop (in seconds).
    static std::vector<double> Moments(const makesurvey::TRoadScene &scene) {
        double stop = 0;
        for (double t = 1; t < scene.DriveSeconds(); t += 0.05)
            if (scene.TruePose(t).Path == scene.TruePose(t + 0.5).Path) {
                stop = t + 0.25;
                break;
            }
        return {1.0, 4.5, stop, 0.5};
    }
    const std::string &Make(const std::string &name, double distortion, bool tilted) {
        static std::map<std::string, std::string> files;
        auto &f = files[name];
        if (!f.empty())
            return f;
        f = Dir.File(name + ".FVideo");
        makesurvey::TSurveyOptions o;
        o.Width = 640;
        o.Height = 480;
        o.Supersample = 1;
        o.Distortion = distortion;
        o.Tilted = tilted;
        const std::vector<double> moments = Moments(makesurvey::TRoadScene());
        o.Render = [moments](int stream, int64_t ms) {
            if (stream == 3)
                return false;
            return std::any_of(moments.begin(), moments.end(),
                               [ms](double t) { return std::llabs(ms - int64_t(t * 1000)) <= 60; });
        };
        Info[name] = makesurvey::WriteSurvey(f, o);
        return f;
    }
};

// The frame of the stream nearest to the moment.
int32_t FrameAt(TFVideoStream &s, double seconds) {
    return s.FindFrameByTime(int64_t(seconds * 1000));
}

// How the view looks for the closed loop.
roadedge::TViewLook Look(const TVideoView &v) {
    roadedge::TViewLook look;
    look.Pixel = [&v](const TXYZ &p) { return v.Pixel(p); };
    look.Brightness = [&v](double x, double y) { return v.LumAt(x, y); };
    const TFrameRect r = v.Drawer.FrameRect();
    look.Left = r.Left;
    look.Top = r.Top;
    look.Right = r.Right;
    look.Bottom = r.Bottom;
    return look;
}

class VideoGL : public ::testing::Test {
protected:
    TScriptedPrompts prompts_;
    TUserPromptsGuard guard_{prompts_};
};

} // namespace

TEST_F(VideoGL, AFrameFillsItsRectangleAndBlackShowsTheClear) {
    sptest::TempDir dir;
    surveytest::TFileSpec spec;
    spec.Width = 640;
    spec.Height = 480;
    surveytest::TStreamSpec s;
    s.Frames = surveytest::Straight(3, 0, 0, 0);
    spec.Streams = {s};
    const std::string f = dir.File("flat.FVideo");
    sptest::WriteFileBytes(f, surveytest::Build(spec).Bytes);
    TVideoView v;
    ASSERT_TRUE(v.Drawer.OpenVideo(f, false));
    v.Drawer.SetFrameIndex(1);
    v.Draw();
    EXPECT_EQ(v.Drawer.DecodedFrameIndex(), 1);
    EXPECT_EQ(v.Drawer.FrameRect(), (TFrameRect{160, 0, 1120, 720}));
    EXPECT_EQ(v.At(159, 360), 0u);
    EXPECT_NE(v.At(162, 360), 0u);
    EXPECT_NE(v.At(1117, 2), 0u);
    EXPECT_EQ(v.At(1121, 360), 0u);
    // An unchanged frame is not decoded or uploaded again.
    const uint64_t uploads = v.Drawer.Corrector().Uploads();
    v.Draw();
    EXPECT_EQ(v.Drawer.Corrector().Uploads(), uploads);

    // Zoomed out, the picture shrinks about the centre.
    v.Drawer.Zoom = 0.5f;
    v.Draw();
    EXPECT_EQ(v.Drawer.FrameRect(), (TFrameRect{400, 180, 880, 540}));
    EXPECT_EQ(v.At(398, 360), 0u);
    EXPECT_NE(v.At(403, 360), 0u);
    EXPECT_EQ(v.At(640, 178), 0u);

    // Exactly black pixels of a picture let what lies below show.
    TTexSphereCorrector3 &c = v.Drawer.Corrector();
    TSurfaceRenderer r(CreateOffscreenDevice(64, 48, true));
    c.SetGrid(TTexSphereCorrector3::IdentityGrid(64, 48));
    c.Picture().SetSize(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 32; x < 64; ++x)
            c.Picture().ScanLine(y)[4 * x + 1] = 200;
    c.PictureChanged();
    r.BeginDraw();
    r.Clear(0xFFFF0000, true, true, true);
    r.LoadIdentityAll();
    r.Projection().Scale(true, 1, 64.0f / 48, 1);
    c.Draw(r);
    r.EndDraw();
    TBitmap img;
    r.CopyToBitmap(img);
    EXPECT_EQ(img.Pixel(10, 24) & 0xFFFFFF, 0xFF0000u) << "black is transparent";
    EXPECT_EQ(img.Pixel(50, 24) & 0xFFFFFF, 0x00C800u);
}

TEST_F(VideoGL, TheStreetIsDrawnOverTheFrameOnEveryOtherPixel) {
    TSurveys &s = TSurveys::Get();
    const std::string &f = s.Make("plain", 0, false);
    TVideoView v;
    v.Street = makesurvey::MakeSceneStreet(s.Info["plain"].Scene);
    ASSERT_TRUE(v.Drawer.OpenVideo(f, false));
    v.Drawer.SetFrameIndex(FrameAt(*v.Drawer.CurrentStream(), 1.0));
    v.Drawer.NoDrawOver = true;
    v.Draw();
    const TBitmap plain = v.Image;
    v.Drawer.NoDrawOver = false;
    v.Draw();
    int changed = 0, offParity = 0;
    for (int y = 0; y < H; y += 3)
        for (int x = 0; x < W; ++x)
            if ((plain.Pixel(x, y) & 0xFFFFFF) != v.At(x, y)) {
                ++changed;
                if ((x - W / 2 + y - H / 2) % 2 != 0)
                    ++offParity;
            }
    EXPECT_GT(changed, 1000) << "the street shows";
    EXPECT_EQ(offParity, 0) << "only every other pixel of a row, alternating between rows";
}

TEST_F(VideoGL, TheRoadEdgeIsDrawnWhereThePictureShowsIt) {
    struct TCase {
        const char *Survey;
        double Distortion;
        bool Tilted;
    };
    const TCase surveys[] = {{"plain", 0, false}, {"distorted", -0.05, false}, {"tilted", 0, true}};
    for (const TCase &sc : surveys) {
        TSurveys &s = TSurveys::Get();
        const std::string &f = s.Make(sc.Survey, sc.Distortion, sc.Tilted);
        const makesurvey::TRoadScene &scene = s.Info[sc.Survey].Scene;
        TVideoView v;
        ASSERT_TRUE(v.Drawer.OpenVideo(f, false));
        v.Drawer.NoDrawOver = true;
        const std::vector<double> moments = TSurveys::Moments(scene);
        const char *where[] = {"straight", "arc", "stop"};
        for (int m = 0; m < 3; ++m)
            for (int camera = 0; camera < 3; ++camera) {
                v.Drawer.SetStreamIndex(camera);
                TFVideoStream &stream = *v.Drawer.CurrentStream();
                v.Drawer.SetFrameIndex(FrameAt(stream, moments[std::size_t(m)]));
                v.Draw();
                TFVideoFrameRec r;
                stream.GetRawFrameInfo(v.Drawer.FrameIndex(), r);
                const double station = scene.ToStationOffset(r.X, r.Y).Station;
                const roadedge::TEdgeCheck c = roadedge::CheckEdges(Look(v), scene, station);
                SCOPED_TRACE(std::string(sc.Survey) + ", " + where[m] + ", camera " + std::to_string(camera));
                EXPECT_GE(c.Measured, 3);
                EXPECT_LE(c.Worst, 3.0);
            }
    }
}

TEST_F(VideoGL, ADistortedFrameWithItsGridDrawsStraightEdgesStraight) {
    TSurveys &s = TSurveys::Get();
    const std::string &f = s.Make("bent", -0.15, true);
    TVideoView v;
    ASSERT_TRUE(v.Drawer.OpenVideo(f, false));
    v.Drawer.NoDrawOver = true;
    v.Drawer.SetFrameIndex(
        FrameAt(*v.Drawer.CurrentStream(), TSurveys::Moments(makesurvey::TRoadScene())[2]));
    // At the stop on the last straight, the cameras tilted down: the right edge of the road is a line in the
    // picture that misses its centre. Found row by row from the bottom up, while it runs on from row to row
    // (far away it fades into the road), its points lie on one line with the grid, and bend without it.
    auto straightness = [&] {
        v.Draw();
        std::vector<std::pair<double, double>> points; // y, x
        for (int y = 712; y > 300; y -= 4) {
            // From the frame's right side inwards: the outer end of the right edge line (the grass and the
            // shoulder beyond it are darker).
            int found = -1;
            for (int x = 1115; x > 640 && found < 0; --x)
                if (Lum(v.At(x, y)) > 185)
                    found = x;
            if (found < 0 && points.empty())
                continue; // below the lens's rim
            if (found < 0 || (!points.empty() && std::fabs(points.back().second - found) > 12))
                break;
            points.push_back({double(y), double(found)});
        }
        EXPECT_GE(points.size(), 30u);
        // The largest distance from the chord of the first and last points.
        const auto [y0, x0] = points.front();
        const auto [y1, x1] = points.back();
        double worst = 0;
        for (const auto &[y, x] : points) {
            const double t = (y - y0) / (y1 - y0);
            worst = std::max(worst, std::fabs(x - (x0 + t * (x1 - x0))));
        }
        return worst;
    };
    EXPECT_LE(straightness(), 1.5);
    v.Drawer.Corrector().SetGrid(TTexSphereCorrector3::IdentityGrid(640, 480));
    EXPECT_GT(straightness(), 2.5) << "the lens bends the edge";
}

TEST_F(VideoGL, MarkerRulerAndTracks) {
    TSurveys &s = TSurveys::Get();
    const std::string &f = s.Make("plain", 0, false);
    TVideoView v;
    ASSERT_TRUE(v.Drawer.OpenVideo(f, true));
    v.Drawer.SetFrameIndex(FrameAt(*v.Drawer.CurrentStream(), 1.0));
    TVideoControlsHost host;
    bool videoShown = true;
    host.Drawer = [&v] { return &v.Drawer; };
    host.VideoShown = [&videoShown] { return videoShown; };
    host.PlanShown = [&videoShown] { return !videoShown; };
    TMouseEvents *mode = nullptr;
    host.MouseMode = [&mode] { return mode; };
    host.SetMouseMode = [&mode](TMouseEvents *m) { mode = m; };
    host.Ground = [&v](int x, int y) { return v.R.ScreenToGround(x, y); };
    host.DrawListeners = &v.Listeners;
    TVideoPlanControls2 controls(host);
    v.Draw();

    // The ruler stands on the road where the pointer is: its pole rises from that point.
    controls.MoveVertSize->Click();
    ASSERT_EQ(mode, controls.VertSizeMode);
    TMouseEventArgs e;
    e.Button = Qt::LeftButton;
    e.Buttons = Qt::LeftButton;
    e.X = 640;
    e.Y = 600;
    mode->MouseDown(e);
    const TXYZ foot = controls.RulerPoint();
    v.Draw();
    const auto top = v.Pixel({foot.x, foot.y, -2});
    ASSERT_TRUE(top);
    EXPECT_NEAR(top->first, 640, 1);
    EXPECT_LT(top->second, 600);
    const uint32_t pink = 0xFF0080;
    int pole = 0;
    for (int y = int(top->second) + 2; y < 598; ++y)
        pole += v.At(int(std::lround(top->first)), y) == pink ? 1 : 0;
    EXPECT_GT(pole, 0) << "the pole";
    e.Button = Qt::LeftButton;
    e.Buttons = Qt::NoButton;
    mode->MouseUp(e);
    EXPECT_EQ(mode, nullptr) << "the release ends the ruler's mode";

    // The track over the picture in the camera's perspective.
    controls.TraectoryDraw->Click();
    v.Draw();
    int track = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            track += v.At(x, y) == 0x8000A0 ? 1 : 0;
    EXPECT_GT(track, 20);

    // On the plan: the car's marker, a blue square in red squares and a cross.
    videoShown = false;
    TSurfaceRenderer plan(CreateOffscreenDevice(200, 200, true));
    plan.BeginDraw();
    plan.Clear(0xFFFFFFFF, true, true, true);
    const TXYZ car = v.Drawer.CarPosition();
    plan.View().Translate(true, -car.x, -car.y, 0);
    plan.Projection().Scale(true, 0.02f, 0.02f, 1);
    plan.Projection().Translate(true, 0, 0, 0.5f);
    v.Drawer.DrawCarMarker({&plan, car, 100}, v.Drawer.FrameIndex());
    plan.EndDraw();
    TBitmap img;
    plan.CopyToBitmap(img);
    EXPECT_EQ(img.Pixel(101, 101) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(img.Pixel(103, 102) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(img.Pixel(106, 103) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(img.Pixel(100, 91) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(img.Pixel(104, 104) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(VideoGL, StereoRaysFromTwoFramesMeetAtAPaintedPoint) {
    TSurveys &s = TSurveys::Get();
    const std::string &f = s.Make("plain", 0, false);
    const makesurvey::TRoadScene &scene = s.Info["plain"].Scene;
    TVideoView v;
    ASSERT_TRUE(v.Drawer.OpenVideo(f, false));
    v.Drawer.NoDrawOver = true;
    // The start of the second dash of the centre line, seen by the front camera from two places.
    const double station = 2 * (scene.DashLength + scene.DashGap);
    std::vector<std::pair<TXYZ, TXYZ>> rays;
    for (double t : {0.5, 1.0}) {
        v.Drawer.SetFrameIndex(FrameAt(*v.Drawer.CurrentStream(), t));
        v.Draw();
        // Along the centre line in the picture, the first paint after the gap.
        double x, y;
        scene.PointAt(station - 2, 0, x, y);
        const auto a = v.Pixel({float(x), float(y), 0});
        scene.PointAt(station + 1, 0, x, y);
        const auto b = v.Pixel({float(x), float(y), 0});
        ASSERT_TRUE(a && b);
        std::optional<std::pair<int, int>> found;
        const double length = std::hypot(b->first - a->first, b->second - a->second);
        for (double k = 0; k <= 1 && !found; k += 0.25 / length) {
            const int px = int(std::lround(a->first + (b->first - a->first) * k));
            const int py = int(std::lround(a->second + (b->second - a->second) * k));
            if (Lum(v.At(px, py)) > 185)
                found = {px, py};
        }
        ASSERT_TRUE(found) << "the dash at " << t << " s";
        rays.push_back(
            {v.R.ScreenToNear(found->first, found->second), v.R.ScreenToFar(found->first, found->second)});
    }
    TXYZ onFirst, onSecond;
    ASSERT_TRUE(ClosestPointsOfLines(rays[0].first, rays[0].second, rays[1].first, rays[1].second, onFirst,
                                     onSecond));
    double x, y;
    scene.PointAt(station, 0, x, y);
    EXPECT_NEAR(onFirst.x, x, 0.2);
    EXPECT_NEAR(onFirst.y, y, 0.2);
}

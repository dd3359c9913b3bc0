// The video drawer without a display: where frames are drawn, how files, streams and frames are chosen,
// which lens grid a stream gets, and the camera chain against a model of the mounting worked out here.
#include "SurveyBuilder.h"

#include "engine/DxRenderer.h"
#include "engine/StreetError.h"
#include "model/ItemTypes.h"
#include "objects/SurveyHeights.h"
#include "platform/d3d9/RecordingDevice.h"
#include "shell/ScriptedPrompts.h"
#include "video/VideoPlan2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>

using namespace surveytest;

namespace {

constexpr double Pi = std::numbers::pi;

class VideoDrawer : public ::testing::Test {
protected:
    // A survey file of the given layout in the test's folder.
    std::string Write(const std::string &name, const TFileSpec &spec) {
        const std::string f = dir_.File(name);
        sptest::WriteFileBytes(f, Build(spec).Bytes);
        return f;
    }
    TStreamSpec Stream(std::vector<TFrame> frames, TBlobs blobs = {}) {
        TStreamSpec s;
        s.Frames = std::move(frames);
        s.Blobs = std::move(blobs);
        return s;
    }

    sptest::TempDir dir_;
    TScriptedPrompts prompts_;
    TUserPromptsGuard guard_{prompts_};
    TVideoPlanDrawer2 drawer_{[] { return nullptr; }, [] { return nullptr; }};
};

std::vector<uint8_t> GridBytes(const TTexSphereCorrector3::TGrid &grid) {
    std::vector<uint8_t> b(sizeof grid);
    std::memcpy(b.data(), grid.data(), b.size());
    return b;
}

} // namespace

TEST(FrameRect, FitsTheFrameCentredAndZoomed) {
    struct TCase {
        int32_t W, H, VW, VH;
        float Zoom;
        TFrameRect Rect;
    };
    const TCase cases[] = {
        {640, 480, 1280, 720, 1.0f, {160, 0, 1120, 720}},
        {640, 480, 1280, 720, 0.5f, {400, 180, 880, 540}},
        {1920, 1088, 1280, 720, 1.0f, {5, 0, 1275, 720}},
        // Half a pixel each side goes to the even neighbour: 7 / 2 = 3.5 -> 4, 5 / 2 = 2.5 -> 2.
        {7, 5, 7, 5, 1.0f, {-1, 0, 7, 4}},
        // A side of nothing, of the frame or of the view, leaves no rectangle.
        {640, 480, 0, 720, 1.0f, {}},
        {640, 480, 1280, 0, 1.0f, {}},
        {0, 480, 1280, 720, 1.0f, {}},
        {640, 0, 1280, 720, 1.0f, {}},
    };
    for (const TCase &c : cases) {
        const TFrameRect r = FitFrameRect(c.W, c.H, c.VW, c.VH, c.Zoom);
        EXPECT_EQ(r, c.Rect) << c.W << "x" << c.H << " in " << c.VW << "x" << c.VH << " at " << c.Zoom << ": "
                             << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom;
    }
}

TEST_F(VideoDrawer, SlopeMeasuresReadTheNearestFramesRawRecordWhileTheDrawerLives) {
    TFileSpec spec;
    spec.Streams = {Stream(Straight(30, 0, 0, 0))};
    const std::string f = Write("heights.FVideo", spec);
    {
        TVideoPlanDrawer2 drawer{[] { return nullptr; }, [] { return nullptr; }};
        ISurveyHeights *heights = SurveyHeights();
        ASSERT_NE(heights, nullptr);
        EXPECT_FALSE(heights->NearestFrame({12.3f, 0.5f, 0}).has_value()) << "no survey open";
        ASSERT_TRUE(drawer.OpenVideo(f, false));
        const std::optional<TSurveyFramePlace> place = heights->NearestFrame({12.3f, 0.5f, 0});
        ASSERT_TRUE(place.has_value()) << "frame 12 of the only stream";
        EXPECT_DOUBLE_EQ(place->Path, 12);
        EXPECT_NEAR(place->Z, 11.2, 1e-5);
    }
    EXPECT_EQ(SurveyHeights(), nullptr) << "a drawer gone leaves no dangling source behind";
}

TEST_F(VideoDrawer, ClosingShowsTheNextSurveyBesideWhereTheCarWas) {
    auto device = std::make_shared<TRecordingDevice>(320, 240);
    TDisplayRenderer renderer(device);
    TVideoPlanDrawer2 drawer{[&renderer] { return &renderer; }, [] { return nullptr; }};
    TFileSpec spec;
    spec.Streams = {Stream(Straight(30, 0.5, -3, 0))};
    ASSERT_TRUE(drawer.OpenVideo(Write("south.FVideo", spec), false));
    spec.Streams = {Stream(Straight(30, 0, 0, 0))};
    ASSERT_TRUE(drawer.OpenVideo(Write("here.FVideo", spec), false));
    drawer.SetFrameIndex(12);
    renderer.BeginDraw();
    drawer.Draw(FullTypeSet());
    renderer.EndDraw();
    // The car at (12, 0) stands left of the drive that remains, and it is shown from beside the car all the
    // same, not from its start.
    drawer.CloseVideo();
    ASSERT_EQ(drawer.FileCount(), 1);
    EXPECT_EQ(drawer.FrameIndex(), 11);
}

TEST_F(VideoDrawer, AFrameThatFailsToDecodeIsToldOnceAndTheOthersShow) {
    auto device = std::make_shared<TRecordingDevice>(320, 240);
    TDisplayRenderer renderer(device);
    TVideoPlanDrawer2 drawer{[&renderer] { return &renderer; }, [] { return nullptr; }};
    std::vector<std::string> told;
    drawer.OnFrameError = [&told](const std::string &message) { told.push_back(message); };
    TFileSpec spec;
    spec.Streams = {Stream(Straight(10, 0, 0, 0)), Stream(Straight(10, 0, 0, 0))};
    TBuilt built = Build(spec);
    built.Bytes[std::size_t(built.FramePos[0][2]) + 4] = 0x77; // the Y plane's start byte
    const std::string f = dir_.File("damaged.FVideo");
    sptest::WriteFileBytes(f, built.Bytes);
    ASSERT_TRUE(drawer.OpenVideo(f, false));
    auto shows = [&](int32_t frame) {
        drawer.SetFrameIndex(frame);
        renderer.BeginDraw();
        drawer.Draw(FullTypeSet());
        renderer.EndDraw();
        return drawer.Corrector().HasPicture();
    };
    EXPECT_TRUE(shows(1));
    // A draw starts from black with fresh depth and stencil.
    const std::vector<TRecordedCall> &calls = device->Calls();
    const auto clear = std::find_if(calls.begin(), calls.end(),
                                    [](const TRecordedCall &c) { return c.Call == TDeviceCall::Clear; });
    ASSERT_NE(clear, calls.end());
    EXPECT_EQ(clear->Type, DWORD(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL));
    EXPECT_EQ(clear->Value, 0xFF000000u);
    EXPECT_FALSE(shows(2)) << "the view is cleared";
    EXPECT_FALSE(shows(2));
    EXPECT_EQ(told.size(), 1u) << "told once, not again on every tick";
    EXPECT_TRUE(shows(3)) << "the next frame of the stream";
    drawer.SetStreamIndex(1);
    EXPECT_TRUE(shows(2)) << "the same frame of another camera";
    EXPECT_EQ(told.size(), 1u);
}

TEST_F(VideoDrawer, FramesAreChosenWithinTheCurrentStream) {
    TFileSpec spec;
    spec.Streams = {Stream(Straight(500, 0, 0, 0)), Stream(Straight(20, 0, 0, 0))};
    EXPECT_EQ(drawer_.CurrentStream(), nullptr);
    drawer_.SetFrameIndex(7);
    EXPECT_EQ(drawer_.FrameIndex(), -1) << "no file: nothing changes";
    ASSERT_TRUE(drawer_.OpenVideo(Write("a.FVideo", spec), false));
    EXPECT_EQ(drawer_.FrameIndex(), 0);
    struct TCase {
        int32_t Stream, Asked, Got;
    };
    const TCase cases[] = {{0, 1000000, 499}, {0, -5, -1}, {0, 250, 250}, {1, 250, 19}, {1, -1, -1}};
    for (const TCase &c : cases) {
        drawer_.SetStreamIndex(c.Stream);
        drawer_.SetFrameIndex(c.Asked);
        EXPECT_EQ(drawer_.FrameIndex(), c.Got) << c.Asked << " in stream " << c.Stream;
    }
    // A stream index beyond the file's streams is stream 0.
    drawer_.SetStreamIndex(5);
    EXPECT_EQ(drawer_.CurrentStream(), &drawer_.CurrentFile()->Streams(0));
    EXPECT_EQ(drawer_.StreamIndex(), 0);
}

TEST_F(VideoDrawer, FilesOpenInFrontAndCloseToTheTrackNearest) {
    // Three drives east, along y = 0, 10 and 20.
    std::vector<std::string> names;
    for (int k = 0; k < 3; ++k) {
        TFileSpec spec;
        spec.Streams = {Stream(Straight(30, 0, 10.0 * k, 0)), Stream(Straight(30, 0, 10.0 * k, 0))};
        names.push_back(Write("drive" + std::to_string(k) + ".FVideo", spec));
        ASSERT_TRUE(drawer_.OpenVideo(names.back(), false));
    }
    ASSERT_EQ(drawer_.FileCount(), 3);
    EXPECT_EQ(drawer_.CurrentFileName(), names[2]);
    EXPECT_EQ(drawer_.Files(2)->FileName(), names[0]);
    EXPECT_EQ(drawer_.Files(3), nullptr);

    // On the right of a drive east is below it: a point at y = 7 belongs to the drive along y = 10, a
    // point at y = 13 to the one along y = 20; beyond the ends the tracks go on.
    struct TCase {
        TXYZ Point;
        std::string File;
    };
    const TCase cases[] = {
        {{5, 7, 0}, names[1]}, {{5, 13, 0}, names[2]}, {{-40, 17, 0}, names[2]}, {{90, -3, 0}, names[0]}};
    for (const TCase &c : cases) {
        const int32_t i = drawer_.FindFileNearPoint(c.Point);
        ASSERT_GE(i, 0);
        EXPECT_EQ(drawer_.Files(i)->FileName(), c.File) << c.Point.x << "," << c.Point.y;
    }
    EXPECT_EQ(drawer_.FindFileNearPoint({5, 25, 0}), -1) << "left of every track";

    // Making a file current swaps it with the first, starts at frame 0 and keeps the stream.
    drawer_.SetStreamIndex(1);
    drawer_.SetFrameIndex(12);
    const uint64_t serial = drawer_.FilesSerial();
    drawer_.MakeFileCurrent(2);
    EXPECT_EQ(drawer_.CurrentFileName(), names[0]);
    EXPECT_EQ(drawer_.Files(2)->FileName(), names[2]);
    EXPECT_EQ(drawer_.FrameIndex(), 0);
    EXPECT_EQ(drawer_.StreamIndex(), 1);
    EXPECT_NE(drawer_.FilesSerial(), serial);
    drawer_.MakeFileCurrent(3);
    drawer_.MakeFileCurrent(-1);
    EXPECT_EQ(drawer_.CurrentFileName(), names[0]);

    // Closing the last one but one leaves the rest in order; the last close leaves none.
    drawer_.CloseVideo();
    EXPECT_EQ(drawer_.FileCount(), 2);
    drawer_.CloseVideo();
    drawer_.CloseVideo();
    EXPECT_EQ(drawer_.FileCount(), 0);
    EXPECT_EQ(drawer_.CurrentFile(), nullptr);
    drawer_.CloseVideo();
    EXPECT_TRUE(prompts_.Messages().empty());
}

TEST_F(VideoDrawer, AFileThatFailsToOpenIsToldWithItsReasonAndChangesNothing) {
    TFileSpec spec;
    spec.Streams = {Stream(Straight(5, 0, 0, 0))};
    ASSERT_TRUE(drawer_.OpenVideo(Write("good.FVideo", spec), false));
    std::vector<uint8_t> bad = Build(spec).Bytes;
    bad.resize(30);
    const std::string badName = dir_.File("bad.FVideo");
    sptest::WriteFileBytes(badName, bad);
    EXPECT_FALSE(drawer_.OpenVideo(badName, false));
    EXPECT_EQ(drawer_.FileCount(), 1);
    ASSERT_EQ(prompts_.Messages().size(), 1u);
    const QString text = prompts_.Messages()[0];
    EXPECT_TRUE(text.startsWith(QStringLiteral("     Проблема с открытием файла:\n") +
                                QString::fromStdString(badName)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("попытайтесь снять атрибут \"только чтение\"\nили поставить в "
                                             "программе опцию \"Видео без настроек\"\n")));
    // The reason follows, as the reader gave it.
    EXPECT_GT(text.size(), text.indexOf(QStringLiteral("Видео без настроек\"\n")) + 20);
}

TEST_F(VideoDrawer, EachStreamDrawsWithItsOwnGridOrThePlainOne) {
    TTexSphereCorrector3::TGrid bent = TTexSphereCorrector3::IdentityGrid(16, 16);
    bent[100].X = 0.25f;
    TTexSphereCorrector3::TGrid nan = bent;
    nan[7].V = std::nanf("");
    std::vector<uint8_t> shortGrid = GridBytes(bent);
    shortGrid.pop_back();
    std::vector<uint8_t> longGrid = GridBytes(bent);
    longGrid.push_back(0);
    TFileSpec spec;
    spec.Width = 32;
    spec.Height = 16;
    spec.Streams = {Stream(Straight(5, 0, 0, 0), {{"TextureGrid", GridBytes(bent)}}),
                    Stream(Straight(5, 0, 0, 0)), Stream(Straight(5, 0, 0, 0), {{"TextureGrid", shortGrid}}),
                    Stream(Straight(5, 0, 0, 0), {{"TextureGrid", GridBytes(nan)}}),
                    Stream(Straight(5, 0, 0, 0), {{"TextureGrid", longGrid}})};
    ASSERT_TRUE(drawer_.OpenVideo(Write("grids.FVideo", spec), false));
    const TTexSphereCorrector3::TGrid plain = TTexSphereCorrector3::IdentityGrid(32, 16);
    struct TCase {
        int32_t Stream;
        const TTexSphereCorrector3::TGrid *Grid;
        const char *Name;
    };
    const TCase cases[] = {{0, &bent, "exact"},         {1, &plain, "missing"}, {0, &bent, "exact again"},
                           {2, &plain, "a byte short"}, {3, &plain, "NaN"},     {4, &plain, "a byte long"}};
    for (const TCase &c : cases) {
        drawer_.SetStreamIndex(c.Stream);
        EXPECT_EQ(std::memcmp(drawer_.Corrector().GridData(), c.Grid->data(), TTexSphereCorrector3::GridSize),
                  0)
            << c.Name;
    }
}

TEST(LensGrid, PlainGridSpansTheFrameAndItsTexels) {
    const auto g = TTexSphereCorrector3::IdentityGrid(640, 480);
    TTexSphereCorrector3 c;
    c.SetGrid(g);
    struct TCase {
        int I, J;
        TTexSphereCorrector3::TNode Node;
    };
    const TCase cases[] = {
        {-16, -12, {0, 480.0f / 512, -1, -0.75f}},
        {16, 12, {640.0f / 1024, 0, 1, 0.75f}},
        {0, 0, {320.0f / 1024, 240.0f / 512, 0, 0}},
        {8, -6, {480.0f / 1024, 360.0f / 512, 0.5f, -0.375f}},
    };
    for (const TCase &k : cases) {
        const TTexSphereCorrector3::TNode &n = c.Node(k.I, k.J);
        EXPECT_FLOAT_EQ(n.U, k.Node.U) << k.I << "," << k.J;
        EXPECT_FLOAT_EQ(n.V, k.Node.V) << k.I << "," << k.J;
        EXPECT_FLOAT_EQ(n.X, k.Node.X) << k.I << "," << k.J;
        EXPECT_FLOAT_EQ(n.Y, k.Node.Y) << k.I << "," << k.J;
    }
    // Stored column by column.
    EXPECT_EQ(&c.Node(-15, -12), &c.Grid()[25]);
    EXPECT_EQ(&c.Node(-16, -11), &c.Grid()[1]);

    // The triangles, two per cell; a frame above 1024 x 512 gets a texture as large and its coordinates
    // reach the same texels.
    std::vector<TDxVertex> v(TTexSphereCorrector3::VertexCount);
    c.MakeVertices(v);
    EXPECT_FLOAT_EQ(v[0].x, -1);
    EXPECT_FLOAT_EQ(v[0].y, -0.75f);
    EXPECT_FLOAT_EQ(v[1].y, -0.75f + 1.5f / 24);
    EXPECT_FLOAT_EQ(v[2].x, -1 + 1.0f / 16);
    EXPECT_FLOAT_EQ(v.back().x, v[v.size() - 6].x);
    c.Picture().SetSize(2048, 600);
    EXPECT_EQ(c.TextureWidth(), 2048);
    EXPECT_EQ(c.TextureHeight(), 600);
    c.SetGrid(TTexSphereCorrector3::IdentityGrid(2048, 600));
    c.MakeVertices(v);
    EXPECT_FLOAT_EQ(v[0].u, 0);
    EXPECT_FLOAT_EQ(v[0].v, 1);
    const TDxVertex &topRight = v[v.size() - 4]; // (16, 12)
    EXPECT_FLOAT_EQ(topRight.u, 1);
    EXPECT_FLOAT_EQ(topRight.v, 0);
}

// ---- The camera chain

namespace {

struct TVec {
    double X = 0, Y = 0, Z = 0;
};
TVec operator+(TVec a, TVec b) {
    return {a.X + b.X, a.Y + b.Y, a.Z + b.Z};
}
TVec operator*(double k, TVec a) {
    return {k * a.X, k * a.Y, k * a.Z};
}
double Dot(TVec a, TVec b) {
    return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}

// A mounting frame in the world (z up): a position and its forward, left and up axes.
struct TMount {
    TVec At, F, L, U;
    // Turned about its own forward axis so that its left side rises (the right side goes down).
    void Roll(double a) {
        const TVec l = std::cos(a) * L + std::sin(a) * U, u = std::cos(a) * U + -std::sin(a) * L;
        L = l, U = u;
    }
    // Turned about its own left axis so that its forward axis dips.
    void Dip(double a) {
        const TVec f = std::cos(a) * F + -std::sin(a) * U, u = std::cos(a) * U + std::sin(a) * F;
        F = f, U = u;
    }
    // Turned about its own up axis to the left.
    void Turn(double a) {
        const TVec f = std::cos(a) * F + std::sin(a) * L, l = std::cos(a) * L + -std::sin(a) * F;
        F = f, L = l;
    }
    void Move(double forward, double left, double up) { At = At + forward * F + left * L + up * U; }
};

// Where a plan point (z downward) shows in the view: the pixel, or nothing behind the camera.
struct TSeen {
    double X = 0, Y = 0, Depth = 0;
};
TSeen ModelPixel(const TFVideoFrameRec &r, const TPlatformParams &p, const TCameraParams &c,
                 const TFrameRect &rect, int vw, int vh, const TXYZ &point) {
    TMount m{{r.X, r.Y, 0},
             {std::cos(r.Heading), std::sin(r.Heading), 0},
             {-std::sin(r.Heading), std::cos(r.Heading), 0},
             {0, 0, 1}};
    m.Roll(r.Roll);
    m.Dip(-r.Pitch);
    m.Move(p[0], p[1], p[2]);
    m.Roll(p[5]);
    m.Dip(p[4]);
    m.Turn(p[3]);
    m.Move(c[0], c[1], c[2]);
    m.Turn(c[3]);
    m.Roll(c[5]);
    m.Dip(c[4]);
    const TVec d = TVec{point.x, point.y, -double(point.z)} + -1 * m.At;
    const double depth = Dot(d, m.F), right = -Dot(d, m.L), up = Dot(d, m.U);
    const double focal = (rect.Right - rect.Left) / 2.0 / std::tan(c[6] / 2.0);
    return {vw / 2.0 + focal * right / depth, vh / 2.0 - focal * up / depth, depth};
}

// Through the matrices, as the device maps clip space to pixels.
struct TClip {
    double X = 0, Y = 0, Z = 0, W = 0;
};
TClip Through(const TCameraPlacement &m, const TXYZ &p) {
    double v[4] = {p.x, p.y, p.z, 1}, a[4] = {}, b[4] = {};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            a[j] += v[i] * m.View.m[i][j];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            b[j] += a[i] * m.Projection.m[i][j];
    return {b[0], b[1], b[2], b[3]};
}

} // namespace

TEST(PlaceCamera, PutsPointsWhereTheMountingSeesThem) {
    const int vw = 1280, vh = 720;
    const TFrameRect rect = FitFrameRect(640, 480, vw, vh, 1);
    TFVideoFrameRec r;
    r.X = 100;
    r.Y = 50;
    r.Heading = Pi / 6;
    const TPlatformParams level{1.2f, 0, 1.6f, 0, 0, 0};
    const TCameraParams front{0.6f, 0, 0.4f, 0, 0, 0, float(70 * Pi / 180)};
    auto ahead = [&](double forward, double left, double z = 0) {
        return TXYZ{float(r.X + forward * std::cos(r.Heading) - left * std::sin(r.Heading)),
                    float(r.Y + forward * std::sin(r.Heading) + left * std::cos(r.Heading)), float(z)};
    };
    struct TCase {
        const char *Name;
        TFVideoFrameRec Frame;
        TPlatformParams Platform;
        TCameraParams Camera;
        TXYZ Point;
        // What must show: the pixel's side of the centre (-1 left / above, 1 right / below, 0 on it, 2 any).
        int SideX, SideY;
    };
    TFVideoFrameRec pitched = r, rolled = r;
    pitched.Pitch = 0.05;
    rolled.Roll = 0.05;
    TPlatformParams platformDown = level, platformRolled = level;
    platformDown[4] = 0.1f;
    platformRolled[5] = 0.1f;
    TCameraParams cameraDown = front, cameraLeft = front, cameraRolled = front;
    cameraDown[4] = 0.1f;
    cameraLeft[3] = float(Pi / 3);
    cameraRolled[5] = 0.2f;
    const TCase cases[] = {
        // Straight ahead at the camera's height lies on the centre; on the ground below it.
        {"ahead at eye height", r, level, front, ahead(20, 0, -2.0), 0, 0},
        {"ahead on the road", r, level, front, ahead(20, 0), 0, 1},
        {"left is left", r, level, front, ahead(20, 3), -1, 1},
        {"a left camera sees the left side ahead of it", r, level, cameraLeft, ahead(1.8 + 10, 17.3205), 0,
         1},
        {"a camera pitched down sees eye height above the centre", r, level, cameraDown, ahead(20, 0, -2.0),
         0, -1},
        {"a platform pitched down as well", r, platformDown, front, ahead(20, 0, -2.0), 0, -1},
        {"a vehicle pitched up sees it below", pitched, level, front, ahead(20, 0, -2.0), 0, 1},
        {"a rolled camera lifts the right", r, level, cameraRolled, ahead(20, -5, -2.0), 1, -1},
        {"a rolled platform lifts the right", r, platformRolled, front, ahead(20, -5, -2.0), 1, -1},
        {"a rolled vehicle lifts the right", rolled, level, front, ahead(20, -5, -2.0), 1, -1},
        {"everything at once", pitched, platformDown, cameraRolled, ahead(15, -2), 2, 2},
    };
    for (const TCase &c : cases) {
        const TCameraPlacement m = PlaceCamera(c.Frame, c.Platform, c.Camera, rect, vw, vh);
        const TClip clip = Through(m, c.Point);
        ASSERT_GT(clip.W, 0) << c.Name;
        const double px = vw / 2.0 * (1 + clip.X / clip.W), py = vh / 2.0 * (1 - clip.Y / clip.W);
        const TSeen seen = ModelPixel(c.Frame, c.Platform, c.Camera, rect, vw, vh, c.Point);
        EXPECT_NEAR(px, seen.X, 0.01) << c.Name;
        EXPECT_NEAR(py, seen.Y, 0.01) << c.Name;
        EXPECT_NEAR(clip.W, seen.Depth, 1e-3) << c.Name;
        auto side = [](double v, double centre) {
            return std::fabs(v - centre) < 0.5 ? 0 : (v < centre ? -1 : 1);
        };
        if (c.SideX != 2) {
            EXPECT_EQ(side(px, vw / 2.0), c.SideX) << c.Name << ": " << px;
        }
        if (c.SideY != 2) {
            EXPECT_EQ(side(py, vh / 2.0), c.SideY) << c.Name << ": " << py;
        }
        // Depth runs from 0 at the near plane to 1 at the far one.
        EXPECT_NEAR(clip.Z / clip.W, 40.0 / 39 * (1 - 1 / seen.Depth), 1e-5) << c.Name;
    }

    // Behind the camera w is negative; 41 m from the camera lies beyond the far plane.
    const TCameraPlacement m = PlaceCamera(r, level, front, rect, vw, vh);
    EXPECT_LT(Through(m, ahead(-10, 0)).W, 0);
    const TClip far = Through(m, ahead(1.8 + 41, 0, -2.0));
    EXPECT_GT(far.Z / far.W, 1);
    const TClip near = Through(m, ahead(1.8 + 39, 0, -2.0));
    EXPECT_LT(near.Z / near.W, 1);
    // The frame's scale: the edge of the field of view is the frame's edge.
    const double half = std::tan(35 * Pi / 180) * 20;
    const TClip edge = Through(m, ahead(1.8 + 20, -half, -2.0));
    EXPECT_NEAR(vw / 2.0 * (1 + edge.X / edge.W), rect.Right, 0.01);
}

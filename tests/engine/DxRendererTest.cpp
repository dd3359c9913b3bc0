// The renderer above a recording device: projection helpers, immediate drawing (minimum counts, texture u
// along a line, the vertex order of wide lines), frame states, the stencil screen-door's states, clears,
// failures of the device and the textures a renderer gives back when it goes.
#include "engine/DxRenderer.h"
#include "engine/DxTexture.h"
#include "platform/d3d9/D3DError.h"
#include "platform/d3d9/RecordingDevice.h"
#include "platform/gdi/Bitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Pairs a recording device with a display renderer that draws through it. Device is declared
// first, so it is built before Renderer(Device) reads it; members are initialised in declaration
// order, not in the order the initialiser list gives.
struct TRig {
    std::shared_ptr<TRecordingDevice> Device;
    TDisplayRenderer Renderer;

    // The default 256 x 128 target is what the tests below assume when they name pixels such as
    // the centre (128, 64).
    explicit TRig(int w = 256, int h = 128)
        : Device(std::make_shared<TRecordingDevice>(w, h)), Renderer(Device) {}

    // The last draw's vertices.
    std::vector<TRecordedVertex> Last() const { return Device->Draws().back().Vertices(); }
};

// One plan unit a pixel at the view's centre, y up: the orthographic plan camera.
void PixelOrtho(TdxRenderer &r, float pixelsPerUnit = 1) {
    // With 256 pixels across and one pixel a unit, the x scale is 2 / 256, so 128 units reach clip
    // x = 1, the right edge 128 pixels from the centre; pixelsPerUnit = 4 gives 8 / 256, and that
    // edge is then 32 units away.
    r.Projection().Scale(true, 2 * pixelsPerUnit / float(r.Width()), 2 * pixelsPerUnit / float(r.Height()),
                         1);
}

// A camera at the height looking straight down (view z = height - world z), with a perspective.
void LookDown(TdxRenderer &r, float height) {
    // Row-vector layout: a point is a row multiplied by the matrix, so row 3 holds the translation
    // and column 2 gives view z. m[2][2] = -1 with m[3][2] = height makes view z grow with depth
    // below the eye: the ground, z 0, is at view z 50 for a height of 50. Every entry not set is
    // 0.
    TDxMatrix v{};
    v.m[0][0] = 1;
    v.m[1][1] = 1;
    v.m[2][2] = -1;
    v.m[3][2] = height;
    v.m[3][3] = 1;
    r.View().SetMatrix(v);
    // Near plane at 1, far at 1000, a 90-degree angle and the target's own aspect, so pixels have
    // the same ground scale across and down.
    r.Projection().Perspective(true, 1, 1000, float(std::numbers::pi / 2),
                               float(r.Width()) / float(r.Height()));
}

TEST(DxRenderer, WorldToScreenRoundsHalfToEvenAroundTheViewportCentre) {
    TRig rig(256, 128);
    PixelOrtho(rig.Renderer);
    // Moves the world by (-10, -20) so world (10, 20) sits at the view's centre. World (-118, 84)
    // becomes view (-128, 64): 128 pixels left of and 64 above the centre, which is pixel (0, 0).
    rig.Renderer.View().Translate(true, -10, -20, 0);
    struct TCase {
        TXYZ World;
        float X, Y;
    } const cases[] = {
        {{10, 20, 0}, 128, 64},    // the view centre is the viewport's centre
        {{10.5f, 20, 0}, 128, 64}, // 128.5 rounds to the even 128 ...
        {{11.5f, 20, 0}, 130, 64}, // ... and 129.5 to 130
        {{10, 20.5f, 0}, 128, 64}, // 63.5 to 64 (y grows downwards)
        {{10, 21.5f, 0}, 128, 62}, // 62.5 to 62
        {{-118, 84, 0}, 0, 0},     // the top-left pixel
    };
    // Each case checks x and y separately and prints the world point, so a broken rounding shows
    // which input caused it.
    for (const TCase &c : cases) {
        const TXYZ p = rig.Renderer.WorldToScreen(c.World);
        EXPECT_EQ(p.x, c.X) << c.World.x << ", " << c.World.y;
        EXPECT_EQ(p.y, c.Y) << c.World.x << ", " << c.World.y;
    }
}

TEST(DxRenderer, PixelHelpersFollowAViewportPlacedAnywhereOnTheTarget) {
    // A tile of a larger picture: the 256 x 128 view's viewport starts left of and above the 64 x 64 target,
    // or inside it; every pixel moves by the viewport's corner.
    for (const auto &[vx, vy] : {std::pair{0, 0}, {-64, -32}, {30, 7}}) {
        // The target is 64 x 64 but the viewport is 256 x 128. The expected pixels hold only if
        // PixelOrtho's r.Width() and r.Height() give the viewport's 256 and 128.
        TRig rig(64, 64);
        TdxRenderer &r = rig.Renderer;
        // The fields follow D3DVIEWPORT9: corner x, y, width, height, then the depth range 0 to 1.
        // A negative corner puts the viewport's origin off the target.
        r.SetViewport({vx, vy, 256, 128, 0, 1});
        PixelOrtho(r);
        r.View().Translate(true, -10, -20, 0);
        // Pixels before the viewport shift: world (15, 23) is view (5, 3), so pixel (128 + 5, 64 -
        // 3) = (133, 61). World (-100, -40) is view (-110, -60), so pixel (18, 124).
        struct TCase {
            TXYZ World;
            int X, Y;
        } const cases[] = {{{10, 20, 0}, 128, 64}, {{15, 23, 0}, 133, 61}, {{-100, -40, 0}, 18, 124}};
        for (const TCase &c : cases) {
            const TXYZ p = r.WorldToScreen(c.World);
            EXPECT_EQ(p.x, float(c.X + vx)) << vx << ", " << vy;
            EXPECT_EQ(p.y, float(c.Y + vy)) << vx << ", " << vy;
            // Orthographic rays run along view z, so the ground point and the near-plane point
            // both fall back on the world x and y the pixel came from. The tolerance absorbs float
            // error from inverting the matrices.
            const TXYZ g = r.ScreenToGround(c.X + vx, c.Y + vy);
            EXPECT_NEAR(g.x, c.World.x, 1e-3) << vx << ", " << vy;
            EXPECT_NEAR(g.y, c.World.y, 1e-3) << vx << ", " << vy;
            const TXYZ n = r.ScreenToNear(c.X + vx, c.Y + vy);
            EXPECT_NEAR(n.x, c.World.x, 1e-3) << vx << ", " << vy;
            EXPECT_NEAR(n.y, c.World.y, 1e-3) << vx << ", " << vy;
        }
    }
}

TEST(DxRenderer, ScreenToGroundFindsWhereThePixelRayMeetsTheGround) {
    TRig rig(200, 100);
    TdxRenderer &r = rig.Renderer;
    // The camera is 50 above the origin looking down. The centre pixel (100, 50) must see the
    // origin, and ground points have z exactly 0, not merely near it.
    LookDown(r, 50);
    const TXYZ centre = r.ScreenToGround(100, 50);
    EXPECT_NEAR(centre.x, 0, 1e-4);
    EXPECT_NEAR(centre.y, 0, 1e-4);
    EXPECT_EQ(centre.z, 0);
    // Back to the same pixels.
    for (const auto &[x, y] : {std::pair{0, 0}, {199, 99}, {37, 81}, {150, 10}}) {
        // Exact equality on the way back works because WorldToScreen rounds to whole pixels, which
        // hides small float error from the inversion.
        const TXYZ g = r.ScreenToGround(x, y);
        EXPECT_EQ(g.z, 0);
        const TXYZ p = r.WorldToScreen(g);
        EXPECT_EQ(p.x, float(x));
        EXPECT_EQ(p.y, float(y));
    }
    // The near and far ends of a ray lie on the same pixel, the near one above the far one.
    const TXYZ n = r.ScreenToNear(37, 81), f = r.ScreenToFar(37, 81);
    EXPECT_GT(n.z, f.z);
    EXPECT_EQ(r.WorldToScreen(n).x, 37.0f);
    EXPECT_EQ(r.WorldToScreen(f).y, 81.0f);
}

TEST(DxRenderer, ARayParallelToTheGroundGivesItsNearPointOnTheGround) {
    TRig rig(200, 100);
    TdxRenderer &r = rig.Renderer;
    // The camera looks along world x from the height 5: view x = world y, view y = world z - 5, view z =
    // world x.
    TDxMatrix v{};
    // Reading the rows: row 0 sends world x to view z, row 1 world y to view x, and row 2 world z
    // to view y. Row 3 subtracts 5 from view y, which matches the comment above.
    v.m[0][2] = 1;
    v.m[1][0] = 1;
    v.m[2][1] = 1;
    v.m[3][1] = -5;
    v.m[3][3] = 1;
    r.View().SetMatrix(v);
    r.Projection().Perspective(true, 1, 1000, float(std::numbers::pi / 2), 2);
    // The middle row looks at the horizon.
    const TXYZ g = r.ScreenToGround(40, 50);
    const TXYZ n = r.ScreenToNear(40, 50);
    EXPECT_EQ(g.x, n.x);
    EXPECT_EQ(g.y, n.y);
    EXPECT_EQ(g.z, 0);
    EXPECT_NEAR(n.z, 5, 1e-5);
    // A row below it meets the ground in front of the camera.
    const TXYZ h = r.ScreenToGround(40, 75);
    EXPECT_EQ(h.z, 0);
    EXPECT_GT(h.x, 1);
    EXPECT_EQ(r.WorldToScreen(h).y, 75.0f);
}

TEST(DxRenderer, PixelSizeIsTheGroundSizeOfOnePixel) {
    // At 1, 4 and 0.5 pixels a unit, a pixel is 1, 0.25 and 2 units wide.
    for (const float ppu : {1.0f, 4.0f, 0.5f}) {
        TRig rig(256, 128);
        PixelOrtho(rig.Renderer, ppu);
        // 0.707 x the diagonal of one pixel.
        EXPECT_NEAR(rig.Renderer.PixelSizeAt(10, 10), 0.707 * std::sqrt(2.0) / ppu, 1e-5) << ppu;
        EXPECT_NEAR(rig.Renderer.PixelSize(), 0.707 * std::sqrt(2.0) / ppu, 1e-5) << ppu;
    }
    // Looking down from 50 m with a 90-degree view 200 pixels wide: 100 m across, half a metre a pixel.
    TRig rig(200, 100);
    // tan(45 degrees) x 50 x 2 = 100 m across 200 pixels, so a pixel is 0.5 m. Its diagonal is
    // 0.707 m, and 0.707 of that is about 0.5.
    LookDown(rig.Renderer, 50);
    EXPECT_NEAR(rig.Renderer.PixelSizeAt(100, 50), 0.707 * std::sqrt(2.0) * 0.5, 1e-4);

    // A camera 2 m up, pitched 30 degrees down, as the video view's: the ground a pixel covers grows
    // towards the horizon and towards the sides, against a pinhole model of the same camera.
    constexpr int W = 400, H = 300;
    constexpr double Height = 2, Pitch = std::numbers::pi / 6;
    TRig tilted(W, H);
    TdxRenderer &r = tilted.Renderer;
    const double c = std::cos(Pitch), s = std::sin(Pitch);
    // Right (1, 0, 0), up (0, s, c), forward (0, c, -s); the eye at (0, 0, Height).
    TDxMatrix v{};
    v.m[0][0] = 1;
    v.m[1][1] = float(s);
    v.m[1][2] = float(c);
    v.m[2][1] = float(c);
    v.m[2][2] = float(-s);
    v.m[3][1] = float(-Height * c);
    v.m[3][2] = float(Height * s);
    v.m[3][3] = 1;
    r.View().SetMatrix(v);
    r.Projection().Perspective(true, 0.1f, 1000, float(std::numbers::pi / 2), float(W) / H);
    // With a 90-degree horizontal view, the ray through a pixel is right x nx + up x ny / aspect + forward.
    const auto ground = [&](double px, double py) {
        // nx runs from -1 at the left edge to 1 at the right. ny is scaled by H / W = 0.75,
        // because with a 90-degree horizontal view the vertical half-extent is 0.75 of the
        // horizontal one. The bottom edge, py = 300, gives ny = -0.75.
        const double nx = (px - W / 2.0) / (W / 2.0), ny = (H / 2.0 - py) / (H / 2.0) * H / W;
        const double dx = nx, dy = ny * s + c, dz = ny * c - s;
        // Scales the ray until the eye's height of 2 is used up: z = 2 + dz t = 0. Only rays with
        // dz < 0 reach the ground. At py = 200, ny = -0.25 and dz = -0.25 c - s < 0. Top rows,
        // with ny near 0.75, give dz > 0 and are not tested.
        const double t = Height / -dz;
        return std::pair{dx * t, dy * t};
    };
    const auto expected = [&](int x, int y) {
        const auto [x0, y0] = ground(x, y);
        const auto [x1, y1] = ground(x + 1, y + 1);
        // The ground distance between the pixel's corner (x, y) and the opposite corner (x + 1, y
        // + 1), scaled by 0.707 like the renderer's result.
        return 0.707 * std::hypot(x1 - x0, y1 - y0);
    };
    // The points are the bottom centre, a row nearer the horizon, the bottom-left corner and a
    // point to the right. The tolerance is relative (0.1 percent) because these pixel sizes differ
    // several times over.
    for (const auto &[x, y] : {std::pair{200, 300}, {200, 200}, {20, 299}, {380, 250}}) {
        EXPECT_NEAR(r.PixelSizeAt(x, y), expected(x, y), expected(x, y) * 1e-3) << x << ", " << y;
    }
    // PixelSize() agrees with the model at (W / 2, H), the centre of the bottom edge, the ground
    // nearest the tilted camera.
    EXPECT_NEAR(r.PixelSize(), expected(W / 2, H), expected(W / 2, H) * 1e-3);
}

TEST(DxRenderer, ViewPlaneFacesAlongTheCentreRay) {
    TRig rig(200, 100);
    LookDown(rig.Renderer, 50);
    // The plane is computed on request here, then read.
    rig.Renderer.ComputeViewPlane();
    const TDxPlane &pl = rig.Renderer.ViewPlane();
    // Points further from the eye are on the positive side; the eye itself is behind.
    EXPECT_GT(PlaneDistance(pl, {0, 0, 0}), 0);
    EXPECT_LT(PlaneDistance(pl, {0, 0, 50}), 0);
}

TEST(DxRenderer, ImmediateDrawingDrawsNothingBelowItsMinimumAndCountsPrimitives) {
    using TDraw = std::function<void(TdxRenderer &, const TXYZArray &)>;
    // Each case feeds Points generated points to one draw call; Primitives -1 means the count is
    // below the minimum. A polyline of n points gives n - 1 lines, and a line list drops an odd
    // last point (5 gives 2). A triangle list drops a remainder (7 gives 2). A wide polyline gives
    // 2n vertices and 2n - 2 strip triangles (3 points give 4).
    struct TCase {
        const char *Name;
        TDraw Draw;
        int Points;
        int Primitives; // -1: nothing drawn
        D3DPRIMITIVETYPE Type;
    };
    // Fills vertices from the renderer's per-frame scratch store with opaque black and zero
    // texture coordinates, for the calls that take vertices rather than points.
    const auto vertices = [](TdxRenderer &r, const TXYZArray &p) {
        std::span<TDxVertex> v = r.AllocVertices(p.size());
        for (std::size_t i = 0; i < p.size(); ++i)
            v[i] = {p[i].x, p[i].y, p[i].z, 0xFF000000, 0, 0};
        return v;
    };
    const TCase cases[] = {
        {"points 0", [](TdxRenderer &r, const TXYZArray &p) { r.DrawPoints(p, 1); }, 0, -1, D3DPT_POINTLIST},
        {"points 1", [](TdxRenderer &r, const TXYZArray &p) { r.DrawPoints(p, 1); }, 1, 1, D3DPT_POINTLIST},
        {"polyline 1", [](TdxRenderer &r, const TXYZArray &p) { r.DrawPolyline(p, 1); }, 1, -1,
         D3DPT_LINESTRIP},
        {"polyline 2", [](TdxRenderer &r, const TXYZArray &p) { r.DrawPolyline(p, 1); }, 2, 1,
         D3DPT_LINESTRIP},
        {"polyline 4", [](TdxRenderer &r, const TXYZArray &p) { r.DrawPolyline(p, 1); }, 4, 3,
         D3DPT_LINESTRIP},
        {"lines 1", [](TdxRenderer &r, const TXYZArray &p) { r.DrawLines(p, 1); }, 1, -1, D3DPT_LINELIST},
        {"lines 2", [](TdxRenderer &r, const TXYZArray &p) { r.DrawLines(p, 1); }, 2, 1, D3DPT_LINELIST},
        {"lines 5", [](TdxRenderer &r, const TXYZArray &p) { r.DrawLines(p, 1); }, 5, 2, D3DPT_LINELIST},
        {"triangles 2", [](TdxRenderer &r, const TXYZArray &p) { r.DrawTriangles(p, 1); }, 2, -1,
         D3DPT_TRIANGLELIST},
        {"triangles 3", [](TdxRenderer &r, const TXYZArray &p) { r.DrawTriangles(p, 1); }, 3, 1,
         D3DPT_TRIANGLELIST},
        {"triangles 7", [](TdxRenderer &r, const TXYZArray &p) { r.DrawTriangles(p, 1); }, 7, 2,
         D3DPT_TRIANGLELIST},
        {"textured polyline 1",
         [](TdxRenderer &r, const TXYZArray &p) { r.DrawTexturedPolyline(p, 1, 1, false, 0); }, 1, -1,
         D3DPT_LINESTRIP},
        {"textured polyline 2",
         [](TdxRenderer &r, const TXYZArray &p) { r.DrawTexturedPolyline(p, 1, 1, false, 0); }, 2, 1,
         D3DPT_LINESTRIP},
        {"wide polyline 1", [](TdxRenderer &r, const TXYZArray &p) { r.DrawWidePolyline(p, 1, 1, -1); }, 1,
         -1, D3DPT_TRIANGLESTRIP},
        {"wide polyline 2", [](TdxRenderer &r, const TXYZArray &p) { r.DrawWidePolyline(p, 1, 1, -1); }, 2, 2,
         D3DPT_TRIANGLESTRIP},
        {"wide polyline 3", [](TdxRenderer &r, const TXYZArray &p) { r.DrawWidePolyline(p, 1, 1, -1); }, 3, 4,
         D3DPT_TRIANGLESTRIP},
        {"wide textured polyline 2",
         [](TdxRenderer &r, const TXYZArray &p) { r.DrawWideTexturedPolyline(p, 1, 1, true, 1, 0, -1, 1); },
         2, 2, D3DPT_TRIANGLESTRIP},
        {"line list V 1", [&](TdxRenderer &r, const TXYZArray &p) { r.DrawLineListV(vertices(r, p)); }, 1, -1,
         D3DPT_LINELIST},
        {"line list V 2", [&](TdxRenderer &r, const TXYZArray &p) { r.DrawLineListV(vertices(r, p)); }, 2, 1,
         D3DPT_LINELIST},
        {"line list V 3", [&](TdxRenderer &r, const TXYZArray &p) { r.DrawLineListV(vertices(r, p)); }, 3, 1,
         D3DPT_LINELIST},
        {"triangle list V 2",
         [&](TdxRenderer &r, const TXYZArray &p) { r.DrawTriangleListV(vertices(r, p)); }, 2, -1,
         D3DPT_TRIANGLELIST},
        {"triangle list V 3",
         [&](TdxRenderer &r, const TXYZArray &p) { r.DrawTriangleListV(vertices(r, p)); }, 3, 1,
         D3DPT_TRIANGLELIST},
        {"triangle strip V 2",
         [&](TdxRenderer &r, const TXYZArray &p) { r.DrawTriangleStripV(vertices(r, p)); }, 2, -1,
         D3DPT_TRIANGLESTRIP},
        {"triangle strip V 3",
         [&](TdxRenderer &r, const TXYZArray &p) { r.DrawTriangleStripV(vertices(r, p)); }, 3, 1,
         D3DPT_TRIANGLESTRIP},
        {"triangle strip V 5",
         [&](TdxRenderer &r, const TXYZArray &p) { r.DrawTriangleStripV(vertices(r, p)); }, 5, 3,
         D3DPT_TRIANGLESTRIP},
        {"triangle fan V 3", [&](TdxRenderer &r, const TXYZArray &p) { r.DrawTriangleFanV(vertices(r, p)); },
         3, 1, D3DPT_TRIANGLEFAN},
        {"triangle fan V 5", [&](TdxRenderer &r, const TXYZArray &p) { r.DrawTriangleFanV(vertices(r, p)); },
         5, 3, D3DPT_TRIANGLEFAN},
        {"primitive V 0",
         [&](TdxRenderer &r, const TXYZArray &p) {
             // A primitive count of 0 draws nothing, even with four vertices present.
             r.DrawPrimitiveV(D3DPT_LINELIST, 0, vertices(r, p).data(), sizeof(TDxVertex));
         },
         4, -1, D3DPT_LINELIST},
        {"primitive V 1",
         [&](TdxRenderer &r, const TXYZArray &p) {
             r.DrawPrimitiveV(D3DPT_LINELIST, 1, vertices(r, p).data(), sizeof(TDxVertex));
         },
         4, 1, D3DPT_LINELIST},
        {"primitive runs V 1",
         [&](TdxRenderer &r, const TXYZArray &p) {
             const D3DPRIMITIVERUN run{0, 1, 0, 0, 0, 3, 3, 0};
             // One run over the vertices, passed as a span of one; its fields are passed as they
             // stand.
             r.DrawPrimitiveRunsV(D3DPT_LINELIST, 1, vertices(r, p).data(), sizeof(TDxVertex), {&run, 1});
         },
         4, 1, D3DPT_LINELIST},
    };
    for (const TCase &c : cases) {
        TRig rig;
        // BeginDraw opens the frame, and AllocVertices in the V cases hands out this frame's
        // scratch store.
        rig.Renderer.BeginDraw();
        TXYZArray points;
        for (int i = 0; i < c.Points; ++i)
            points.push_back({float(i), float(i * i % 5), 0});
        c.Draw(rig.Renderer, points);
        if (c.Primitives < 0) {
            // Below the minimum nothing reaches the device, not even an empty draw.
            EXPECT_TRUE(rig.Device->Draws().empty()) << c.Name;
            continue;
        }
        ASSERT_EQ(rig.Device->Draws().size(), 1u) << c.Name;
        const TRecordedDraw &d = rig.Device->Draws()[0];
        EXPECT_EQ(d.Type, c.Type) << c.Name;
        EXPECT_EQ(d.PrimitiveCount, UINT(c.Primitives)) << c.Name;
        // Every path sends the same vertex layout, stride 24 and DxVertexFVF, whichever primitive
        // is drawn.
        EXPECT_EQ(d.Stride, 24u) << c.Name;
        EXPECT_EQ(d.State.FVF, DxVertexFVF) << c.Name;
    }
}

TEST(DxRenderer, PointDrawingGivesEveryVertexThePositionAndColour) {
    TRig rig;
    rig.Renderer.BeginDraw();
    // The colour keeps its 0x80 alpha, the position comes straight from the point, and the texture
    // coordinates are 0.
    rig.Renderer.DrawTriangles(TXYZArray{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 0x80112233);
    const auto v = rig.Last();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[1].X, 4);
    EXPECT_EQ(v[1].Y, 5);
    EXPECT_EQ(v[1].Z, 6);
    for (const TRecordedVertex &x : v) {
        EXPECT_EQ(x.Color, 0x80112233u);
        EXPECT_EQ(x.U, 0);
        EXPECT_EQ(x.V, 0);
    }
}

TEST(DxRenderer, TexturedPolylineSpreadsUAlongTheLength) {
    struct TCase {
        const char *Name;
        TXYZArray Points;
        float Period;
        bool Whole;
        std::vector<float> U;
    };
    // Segments of 3 and 4 give running lengths 0, 3 and 7, and a period of 2 turns these into 0,
    // 1.5 and 3.5. With whole periods, 7 / 2 = 3.5 rounds to 4, so u = length x 4 / 7: 3 gives 12
    // / 7 and 7 gives 4. A line of 0.5 is 0.25 periods, which rounds to 0 and is raised to 1. A
    // line of no length stays at u 0 at both ends.
    const TCase cases[] = {
        {"u is the length over the period", {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}, 2, false, {0, 1.5f, 3.5f}},
        {"a period of 0 counts as 1", {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}, 0, false, {0, 3, 7}},
        // 7 / 2 = 3.5 periods round to the even 4 ...
        {"whole periods, 3.5 rounds to 4", {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}, 2, true, {0, 12.0f / 7, 4}},
        // ... and 5 / 2 = 2.5 to 2.
        {"whole periods, 2.5 rounds to 2", {{0, 0, 0}, {5, 0, 0}}, 2, true, {0, 2}},
        {"a line shorter than half a period carries one", {{0, 0, 0}, {0.5f, 0, 0}}, 2, true, {0, 1}},
        {"the length counts in three dimensions", {{0, 0, 0}, {0, 3, 4}}, 1, false, {0, 5}},
        {"a line of no length", {{1, 1, 0}, {1, 1, 0}}, 2, true, {0, 0}},
    };
    for (const TCase &c : cases) {
        TRig rig;
        rig.Renderer.BeginDraw();
        // The last argument, 0.25, becomes every vertex's V.
        rig.Renderer.DrawTexturedPolyline(c.Points, 0xFF00FF00, c.Period, c.Whole, 0.25f);
        const auto v = rig.Last();
        ASSERT_EQ(v.size(), c.U.size()) << c.Name;
        for (std::size_t i = 0; i < v.size(); ++i) {
            EXPECT_FLOAT_EQ(v[i].U, c.U[i]) << c.Name << " vertex " << i;
            EXPECT_EQ(v[i].V, 0.25f) << c.Name;
        }
    }
}

TEST(DxRenderer, WidePolylineGivesSideAThenSideBAtEveryPointMitredInside) {
    TRig rig;
    rig.Renderer.BeginDraw();
    // Along x, then a left turn up y: side A 2 to the left, side B 0.5 to the right.
    rig.Renderer.DrawWideTexturedPolyline(TXYZArray{{0, 0, 2}, {10, 0, 2}, {10, 10, 2}}, 0xFF0000FF, 4, false,
                                          2, 0.0f, -0.5f, 1.0f);
    // Each point gives two vertices, A then B, so 3 points give 6 vertices and 4 strip triangles.
    const TRecordedDraw &d = rig.Device->Draws().back();
    EXPECT_EQ(d.Type, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(d.PrimitiveCount, 4u);
    const auto v = d.Vertices();
    ASSERT_EQ(v.size(), 6u);
    // At the start, A is 2 left of +x at (0, 2) and B is 0.5 right at (0, -0.5). At the corner
    // (10, 0), each side sits where its offset lines from both segments cross: A at (8, 2), B at
    // (10.5, -0.5). The end uses the second segment alone: (8, 10) and (10.5, 10). U is the
    // centre-line length over the period of 4, so 10 / 4 = 2.5 and 20 / 4 = 5. V is 0 on side A
    // and 1 on side B.
    struct TExpected {
        float X, Y, U, V;
    } const expected[] = {
        {0, 2, 0, 0},  {0, -0.5f, 0, 1},  {8, 2, 2.5f, 0}, {10.5f, -0.5f, 2.5f, 1},
        {8, 10, 5, 0}, {10.5f, 10, 5, 1},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].X, expected[i].X) << i;
        EXPECT_FLOAT_EQ(v[i].Y, expected[i].Y) << i;
        // z is copied from the points, not offset.
        EXPECT_EQ(v[i].Z, 2) << i;
        EXPECT_FLOAT_EQ(v[i].U, expected[i].U) << i;
        EXPECT_EQ(v[i].V, expected[i].V) << i;
        EXPECT_EQ(v[i].Color, 0xFF0000FFu);
    }
}

TEST(DxRenderer, WidePolylineOfRepeatedPointsHasNoNaN) {
    // The cases are a line of one repeated point, a repeated first point and a repeated last
    // point. Each has a segment of zero length, with no direction of its own.
    for (const TXYZArray &points :
         {TXYZArray{{1, 1, 0}, {1, 1, 0}}, TXYZArray{{1, 1, 0}, {1, 1, 0}, {5, 1, 0}},
          TXYZArray{{0, 0, 0}, {4, 0, 0}, {4, 0, 0}}}) {
        TRig rig;
        rig.Renderer.BeginDraw();
        rig.Renderer.DrawWidePolyline(points, 1, 0.5f, -0.5f);
        for (const TRecordedVertex &v : rig.Last()) {
            EXPECT_TRUE(std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z));
        }
    }
    // The end on a repeated point takes the direction of the segment next to it.
    TRig rig;
    rig.Renderer.BeginDraw();
    // The first segment has no length, so the start takes the +x direction of (1, 1) to (5, 1).
    // Side A lies 0.5 to the left at y = 1.5 and side B 0.5 to the right at y = 0.5.
    rig.Renderer.DrawWidePolyline(TXYZArray{{1, 1, 0}, {1, 1, 0}, {5, 1, 0}}, 1, 0.5f, -0.5f);
    const auto v = rig.Last();
    EXPECT_FLOAT_EQ(v[0].Y, 1.5f);
    EXPECT_FLOAT_EQ(v[1].Y, 0.5f);
}

TEST(DxRenderer, BeginDrawSetsTheFrameStatesAndAmbientLastsUntilTheNextFrame) {
    TRig rig;
    TdxRenderer &r = rig.Renderer;
    r.BeginDraw();
    // SetAmbient after BeginDraw holds for both draws of this frame.
    r.SetAmbient(0xFF808080);
    r.DrawPoints(TXYZArray{{0, 0, 0}}, 1);
    r.DrawPoints(TXYZArray{{0, 0, 0}}, 1);
    r.EndDraw();
    // The second BeginDraw puts ambient back to white, 0xFFFFFFFF, along with the frame states
    // checked below: no culling, no depth test, and ambient taken from the vertex colour.
    r.BeginDraw();
    r.DrawPoints(TXYZArray{{0, 0, 0}}, 1);
    r.EndDraw();
    const auto &d = rig.Device->Draws();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].State.Ambient, 0xFF808080u);
    EXPECT_EQ(d[1].State.Ambient, 0xFF808080u);
    EXPECT_EQ(d[2].State.Ambient, 0xFFFFFFFFu);
    EXPECT_EQ(d[2].State.CullMode, D3DCULL_NONE);
    EXPECT_EQ(d[2].State.ZEnable, D3DZB_FALSE);
    EXPECT_EQ(d[2].State.AmbientMaterialSource, D3DMCS_COLOR1);
    // EndDraw closes the scene that BeginDraw opened.
    EXPECT_FALSE(rig.Device->InScene());
}

TEST(DxRenderer, ScratchVerticesAreZeroedAndLastUntilTheNextFrame) {
    TRig rig;
    TdxRenderer &r = rig.Renderer;
    r.BeginDraw();
    std::span<TDxVertex> a = r.AllocVertices(3);
    a[0].x = 7;
    // A request larger than a block gets a block of its own; the first array is untouched.
    std::span<TDxVertex> big = r.AllocVertices(100000);
    std::span<TDxVertex> b = r.AllocVertices(2);
    EXPECT_EQ(a[0].x, 7);
    EXPECT_NE(a.data(), b.data());
    // ASSERT stops at the first nonzero vertex instead of reporting up to 100000 failures.
    for (const TDxVertex &v : big)
        ASSERT_EQ(v.color, 0u);
    // A mark that a reused block would still show next frame; the next frame's vertices must all
    // be zero.
    b[1].color = 5;
    r.EndDraw();
    r.BeginDraw();
    std::span<TDxVertex> c = r.AllocVertices(4);
    for (const TDxVertex &v : c) {
        EXPECT_EQ(v.x, 0);
        EXPECT_EQ(v.color, 0u);
    }
    // A request for 0 gives an empty span.
    EXPECT_TRUE(r.AllocVertices(0).empty());
}

TEST(DxRenderer, StippleMaskInvertsTheStencilWithLinesThenPassesWhereItIsZero) {
    TRig rig(8, 6);
    TdxRenderer &r = rig.Renderer;
    r.BeginDraw();
    // A translation is set beforehand to show that the mask's own draw ignores it and that the
    // renderer puts it back.
    r.Projection().Translate(true, 3, 0, 0);
    const TDxMatrix before = r.Projection().GetMatrix();
    r.BeginStippleMask();
    ASSERT_EQ(rig.Device->Draws().size(), 1u);
    const TRecordedDraw &lines = rig.Device->Draws()[0];
    EXPECT_EQ(lines.Type, D3DPT_LINELIST);
    // Vertical lines x = 2i for i = -4 .. 4 and horizontal ones y = 2j for j = -3 .. 3.
    EXPECT_EQ(lines.PrimitiveCount, 9u + 7u);
    // The lines write only the stencil: colour writes are off, and every stencil test passes and
    // inverts the value. A pixel under both a vertical and a horizontal line is inverted twice and
    // goes back to 0.
    EXPECT_EQ(lines.State.ColorWriteEnable, 0u);
    EXPECT_EQ(lines.State.StencilEnable, 1u);
    EXPECT_EQ(lines.State.StencilFunc, D3DCMP_ALWAYS);
    EXPECT_EQ(lines.State.StencilPass, D3DSTENCILOP_INVERT);
    EXPECT_EQ(lines.State.StencilWriteMask, 0xFFFFFFFFu);
    // During the mask draw the projection is a pixel orthographic one for the 8 x 6 target, 2 / 8
    // and 2 / 6, with the translation of 3 gone.
    EXPECT_FLOAT_EQ(lines.State.Projection.m[0][0], 2.0f / 8);
    EXPECT_FLOAT_EQ(lines.State.Projection.m[1][1], 2.0f / 6);
    EXPECT_EQ(lines.State.Projection.m[3][0], 0.0f);
    // After BeginStippleMask, stencil writes are off, the test is EQUAL to 0, and colour writes
    // are on for all four channels (0xF). Later draws therefore land only where the stencil is
    // still 0.
    const TDeviceState &s = rig.Device->State();
    EXPECT_EQ(s.StencilWriteMask, 0u);
    EXPECT_EQ(s.StencilFunc, D3DCMP_EQUAL);
    EXPECT_EQ(s.StencilRef, 0u);
    EXPECT_EQ(s.StencilPass, D3DSTENCILOP_KEEP);
    EXPECT_EQ(s.ColorWriteEnable, 0xFu);
    // The projection is the translated matrix again and its stack is empty (StackTop -1), so the
    // mask's save and restore are balanced.
    EXPECT_EQ(r.Projection().GetMatrix(), before);
    EXPECT_EQ(r.Projection().StackTop(), -1);
    r.EndStippleMask();
    // EndStippleMask turns stencil testing off.
    EXPECT_EQ(rig.Device->State().StencilEnable, 0u);
}

TEST(DxRenderer, ClearAsksForTheChosenBuffersOnly) {
    struct TCase {
        bool Target, Stencil, Z;
        DWORD Flags; // 0: no call
    } const cases[] = {
        {true, false, false, D3DCLEAR_TARGET},
        {true, true, true, D3DCLEAR_TARGET | D3DCLEAR_STENCIL | D3DCLEAR_ZBUFFER},
        {false, true, false, D3DCLEAR_STENCIL},
        {false, false, false, 0},
    };
    for (const TCase &c : cases) {
        TRig rig;
        rig.Renderer.BeginDraw();
        // ClearRecord drops what BeginDraw recorded, so only Clear's call remains.
        rig.Device->ClearRecord();
        rig.Renderer.Clear(0xFF102030, c.Target, c.Stencil, c.Z);
        // With no buffer chosen, Clear makes no device call at all.
        if (c.Flags == 0) {
            EXPECT_TRUE(rig.Device->Calls().empty());
            continue;
        }
        ASSERT_EQ(rig.Device->Calls().size(), 1u);
        const TRecordedCall &call = rig.Device->Calls()[0];
        EXPECT_EQ(call.Type, c.Flags);
        EXPECT_EQ(call.Value, 0xFF102030u);
        // Depth is cleared to 1.0 and stencil to 0.
        EXPECT_EQ(call.Z, 1.0f);
        EXPECT_EQ(call.Extra, 0u);
    }
}

TEST(DxRenderer, DeviceFailuresReachTheCallerNamingTheCall) {
    struct TCase {
        TDeviceCall Call;
        std::function<void(TdxRenderer &)> Do;
        const char *Name;
    };
    const TCase cases[] = {
        {TDeviceCall::BeginScene, [](TdxRenderer &r) { r.BeginDraw(); }, "IDirect3DDevice9.BeginScene"},
        {TDeviceCall::Clear, [](TdxRenderer &r) { r.Clear(0, true, false, false); },
         "IDirect3DDevice9.Clear"},
        {TDeviceCall::EndScene,
         [](TdxRenderer &r) {
             r.BeginDraw();
             r.EndDraw();
         },
         "IDirect3DDevice9.EndScene"},
    };
    for (const TCase &c : cases) {
        TRig rig;
        // FailNext makes only the next call of that kind return the error. The renderer turns it
        // into an ED3DError that names the interface method.
        rig.Device->FailNext(c.Call, D3DERR_DEVICELOST);
        try {
            c.Do(rig.Renderer);
            // Reached only when no exception was thrown.
            ADD_FAILURE() << c.Name << " did not fail";
        } catch (const ED3DError &e) {
            EXPECT_EQ(e.Call(), c.Name);
            EXPECT_EQ(e.Result(), D3DERR_DEVICELOST);
        }
    }
    TRig rig;
    rig.Device->FailNext(TDeviceCall::Present, D3DERR_DEVICELOST);
    // Present returns the HRESULT instead of throwing. The first call uses up the failure, so the
    // second gives D3D_OK.
    EXPECT_EQ(rig.Renderer.Present(), D3DERR_DEVICELOST);
    EXPECT_EQ(rig.Renderer.Present(), D3D_OK);
    // The text shows the HRESULT as a signed decimal.
    EXPECT_EQ(DeviceCreateFailedText(D3DERR_NOTAVAILABLE), "dx9_dev create failed: -2005530518");
}

TEST(DxRenderer, SetTextureNoneEmptiesTheStageAndStopsBlending) {
    TRig rig;
    TTextureSurface surface;
    surface.Assign(TBitmap(2, 2, TPixelFormat::pf24bit));
    // Binding a texture also switches alpha blending on; this works outside BeginDraw.
    rig.Renderer.SetTexture(&surface);
    EXPECT_NE(rig.Device->State().Texture, nullptr);
    EXPECT_EQ(rig.Device->State().AlphaBlendEnable, 1u);
    // nullptr empties the stage and switches blending off.
    rig.Renderer.SetTexture(nullptr);
    EXPECT_EQ(rig.Device->State().Texture, nullptr);
    EXPECT_EQ(rig.Device->State().AlphaBlendEnable, 0u);
}

TEST(DxRenderer, ARendererThatGoesTakesOnlyItsOwnDevicesTexturesWithIt) {
    TTextureSurface surface;
    surface.Assign(TBitmap(2, 2, TPixelFormat::pf24bit));
    auto first = std::make_unique<TRig>();
    TRig second;
    // Each Apply gives the surface one texture for that renderer's device.
    surface.Apply(first->Renderer);
    surface.Apply(second.Renderer);
    EXPECT_EQ(surface.DeviceTextureCount(), 2);
    // Kept only as a key for the lookup after the rig is gone; it is never dereferenced.
    const IDirect3DDevice9 *firstDevice = first->Device.get();
    // Destroys the first rig's renderer and device. The surface drops that device's texture and
    // keeps the second's.
    first.reset();
    EXPECT_EQ(surface.DeviceTextureCount(), 1);
    EXPECT_EQ(surface.DeviceTexture(firstDevice), nullptr);
    EXPECT_NE(surface.DeviceTexture(second.Device.get()), nullptr);
}

TEST(DxRenderer, SurfaceRendererCopiesTheImageInto24BitsWhateverBitmapItIsGiven) {
    // A bitmap of another size or format is made over; one of the target's shape is filled in place.
    struct TCase {
        const char *Name;
        int W, H;
        TPixelFormat Format;
    } const cases[] = {
        {"smaller, 8 bits", 1, 1, TPixelFormat::pf8bit},
        {"same size, 8 bits", 5, 3, TPixelFormat::pf8bit},
        {"same size, 32 bits", 5, 3, TPixelFormat::pf32bit},
        {"wider", 6, 3, TPixelFormat::pf24bit},
        {"taller", 5, 4, TPixelFormat::pf24bit},
        {"the target's shape", 5, 3, TPixelFormat::pf24bit},
    };
    for (const TCase &c : cases) {
        // Each case gets a fresh 5 x 3 device and a renderer that draws to a surface rather than
        // the screen.
        auto device = std::make_shared<TRecordingDevice>(5, 3);
        TSurfaceRenderer r(device);
        r.BeginDraw();
        // The whole surface is cleared to 0xFF123456, so every copied pixel must read that value.
        r.Clear(0xFF123456, true, false, false);
        r.EndDraw();
        TBitmap bitmap(c.W, c.H, c.Format);
        // Whatever size or format the bitmap had, it comes back 5 x 3 at 24 bits.
        r.CopyToBitmap(bitmap);
        EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit) << c.Name;
        ASSERT_EQ(bitmap.Width(), 5) << c.Name;
        ASSERT_EQ(bitmap.Height(), 3) << c.Name;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(bitmap.Pixel(x, y), 0xFF123456u) << c.Name << " at " << x << ", " << y;
        // Copying leaves no scene open.
        EXPECT_FALSE(device->InScene());
    }
}

TEST(DxRenderer, ColourHelpers) {
    // The arguments are red, green, blue and alpha; the result is ARGB, with alpha in the top
    // byte.
    EXPECT_EQ(MakeD3DColor(0x12, 0x34, 0x56, 0x78), 0x78123456u);
    // Red, green and blue each appear in upper-case hex, two characters padded with a space, and
    // alpha is left out: 0x0A becomes " A" and 0x05 becomes " 5".
    EXPECT_EQ(D3DColorToStr(0x00FF0A05), "rFFg Ab 5");
    EXPECT_EQ(D3DColorToStr(0xFF000000), "r 0g 0b 0");
    std::vector<TDxVertex> v(4);
    // Only the first 3 of 4 vertices take the colour; the fourth stays 0.
    SetVerticesColor(v, 0xFF00FF00, 3);
    EXPECT_EQ(v[2].color, 0xFF00FF00u);
    EXPECT_EQ(v[3].color, 0u);
    // A count past the end colours all four vertices and stops there.
    SetVerticesColor(v, 1, 99);
    EXPECT_EQ(v[3].color, 1u);
}

} // namespace

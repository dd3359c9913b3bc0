// What the georeferencing tools draw over the plan, off-screen: the measuring axis in (190, 0, 0) with its
// zero tick and, while the zero is being set, the origin's marks; the transform's markers in both colours
// with the segment between the targets; and a road way drawn where the transform's preview puts it.
#include "engine/DxRenderer.h"
#include "model/ItemLayers.h"
#include "model/ItemTypeCodes.h"
#include "model/StreetStructure.h"
#include "platform/gdi/Bitmap.h"
#include "shell/ContourCoordsForm.h"
#include "support/StreetBuild.h"
#include "tools/make-street/ObjectFillers.h"
#include "video/StreetTransformForm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// 1000 x 1000 pixels, 50 a metre, plan (0, 0) at the bottom-left: the axis's unit of 400 pixels is 8 m.
constexpr int W = 1000, H = 1000;
constexpr float PixelsPerMetre = 50, Top = 20;

TDxMatrix PlanToClip() {
    TDxMatrix m{};
    m.m[0][0] = 2.0f * PixelsPerMetre / W;
    m.m[1][1] = 2.0f * PixelsPerMetre / H;
    m.m[2][2] = 1;
    m.m[3][0] = -1;
    m.m[3][1] = 1 - 2.0f * PixelsPerMetre * Top / H;
    m.m[3][2] = 0.5f;
    m.m[3][3] = 1;
    return m;
}

struct TPicture {
    TBitmap Bitmap;
    uint32_t At(int x, int y) const {
        return x < 0 || y < 0 || x >= W || y >= H ? 0xFFFFFF : Bitmap.Pixel(x, y) & 0xFFFFFF;
    }
    // The colour at a plan point, or within reach pixels of it (thin strokes).
    bool Near(float x, float y, uint32_t rgb, int reach = 1) const {
        const int cx = int(std::lround(x * PixelsPerMetre)),
                  cy = int(std::lround((Top - y) * PixelsPerMetre));
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (At(cx + dx, cy + dy) == rgb)
                    return true;
        return false;
    }
    uint32_t AtPlan(float x, float y, int dx = 0, int dy = 0) const {
        return At(int(std::lround(x * PixelsPerMetre)) + dx,
                  int(std::lround((Top - y) * PixelsPerMetre)) + dy);
    }
};

TPicture Draw(const std::function<void(const TDxDrawParams &)> &draw) {
    TSurfaceRenderer r(W, H);
    r.BeginDraw();
    r.Clear(0xFFFFFFFF, true, false, false);
    r.Projection().SetMatrix(PlanToClip());
    const TDxDrawParams params{&r, {10, 10, 0}, 15};
    draw(params);
    r.EndDraw();
    TPicture p;
    r.CopyToBitmap(p.Bitmap);
    return p;
}

constexpr uint32_t White = 0xFFFFFF, AxisRed = 0xBE0000;

TEST(GeorefGL, AxisZeroTickAndOriginMarks) {
    TStreetStructure street;
    street.SetContour({{-100, 2, 0}, {100, 2, 0}});
    street.GetContour().SetOrigin({10, 2, 0});
    TMouseEvents *mode = nullptr;
    TContourCoordsHost host;
    host.Street = [&] { return &street; };
    host.MouseMode = [&] { return mode; };
    TContourCoordsForm panel(host);
    auto draw = [&] { return Draw([&](const TDxDrawParams &p) { panel.DrawAxis(p); }); };

    EXPECT_EQ(draw().AtPlan(15, 2), White) << "hidden, the panel draws nothing";
    panel.ShowPanel(true);
    const TPicture shown = draw();
    EXPECT_EQ(shown.AtPlan(15, 2), AxisRed) << "the axis, two pixels wide";
    EXPECT_EQ(shown.AtPlan(3, 2), AxisRed);
    EXPECT_EQ(shown.AtPlan(15, 2.2f), White);
    // The zero tick: across the axis at station 0, from 8 m right to 8 m left, a filled square at its left
    // end.
    EXPECT_TRUE(shown.Near(10, 6, AxisRed));
    EXPECT_TRUE(shown.Near(10, 0.5f, AxisRed));
    EXPECT_FALSE(shown.Near(9.5f, 6, AxisRed));
    EXPECT_EQ(shown.AtPlan(10, 10), AxisRed);
    EXPECT_EQ(shown.AtPlan(10, 10, 2, 2), AxisRed);
    EXPECT_EQ(shown.AtPlan(10, 10, 5, 0), White);
    EXPECT_EQ(shown.AtPlan(10, 2, 8, -5), White) << "no origin marks outside the zero's mode";

    mode = panel.RefSelectMode;
    const TPicture marked = draw();
    EXPECT_EQ(marked.AtPlan(10, 2, 8, -5), AxisRed) << "the square of half-size 8 about the origin";
    EXPECT_EQ(marked.AtPlan(10, 2, -8, 5), AxisRed);
    EXPECT_EQ(marked.AtPlan(10, 2, 4, -4), White);
}

TEST(GeorefGL, TransformMarkersAndPreview) {
    UseObjectClasses();
    TStreetStructure street;
    sptest::MakeItem(street, RoadWayTypeCode, {{2, 2, 0}, {6, 2, 0}, {6, 4, 0}, {2, 4, 0}});
    TMouseEvents *mode = nullptr;
    TStreetTransformHost host;
    host.Street = &street;
    // A pixel of the mouse is a tenth of a metre.
    host.Ground = [](int x, int y) { return TXYZ{x * 0.1f, y * 0.1f, 0}; };
    host.MouseMode = [&] { return mode; };
    host.SetMouseMode = [&](TMouseEvents *m) {
        mode = m;
        if (m)
            m->Activate();
    };
    TStreetTransformForm window(host);
    window.DefPointsSBClick();
    mode->MouseDown({Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, 20, 20});
    mode->MouseDown({Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, 60, 20});
    window.MovPointsSBClick();
    // Both targets 10 m right and 10 m up: the first selected, the second not.
    mode->MouseDown({Qt::RightButton, Qt::RightButton, Qt::NoModifier, 60, 20});
    mode->MouseMove({Qt::NoButton, Qt::LeftButton, Qt::NoModifier, 160, 120});
    mode->MouseDown({Qt::RightButton, Qt::RightButton, Qt::NoModifier, 20, 20});
    mode->MouseMove({Qt::NoButton, Qt::LeftButton, Qt::NoModifier, 120, 120});
    ASSERT_EQ(window.Selected, 0);

    const TPicture markers = Draw([&](const TDxDrawParams &p) { window.DrawMarkers(p); });
    EXPECT_EQ(markers.AtPlan(12, 12), 0xFF0000u) << "the selected target, filled";
    EXPECT_EQ(markers.AtPlan(12, 12, 5, -3), 0xFF0000u) << "and its outline";
    EXPECT_EQ(markers.AtPlan(16, 12), 0x050505u) << "the other target";
    EXPECT_EQ(markers.AtPlan(16, 12, -5, 3), 0x050505u);
    EXPECT_TRUE(markers.Near(14, 12, 0xC40505u)) << "the segment between the targets";
    EXPECT_EQ(markers.AtPlan(14, 13), White);

    const TPicture street1 =
        Draw([&](const TDxDrawParams &p) { street.Draw(p, FullTypeSet(), PlanLayerMask); });
    EXPECT_EQ(street1.AtPlan(14, 13), 0xEBEBEBu) << "the road way where the preview puts it";
    EXPECT_EQ(street1.AtPlan(4, 3), White) << "and not where it is stored";
    window.CancelSBClick();
    const TPicture street2 =
        Draw([&](const TDxDrawParams &p) { street.Draw(p, FullTypeSet(), PlanLayerMask); });
    EXPECT_EQ(street2.AtPlan(4, 3), 0xEBEBEBu);
    EXPECT_EQ(street2.AtPlan(14, 13), White);
}

} // namespace

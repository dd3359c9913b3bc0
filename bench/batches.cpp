// Retained batches: drawing a batch of 10^6 triangles through the GL device on an off-screen target, the
// whole batch in view at a scale where each triangle lights pixels, against the floor of copying the same
// vertex bytes once; the same at a scale where each lies within a pixel (the device leaves out what lights
// nothing, so that draw costs far less); a view that sees 1 % of the batch, steady and moving, against the
// full draw at the same scale; and one item's rebuild in the big batch (mark its old groups, add 100 new
// lines, take their ids) against appending the same vertices to a plain array. Every frame is finished by
// reading its image back, so the GL's work is in the figure.
#include "BenchSupport.h"

#include "engine/DxDraw.h"
#include "engine/DxRenderer.h"
#include "platform/d3d9/GLDevice.h"
#include "platform/d3d9/RecordingDevice.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <vector>

namespace {

constexpr int Triangles = 1000000;
constexpr float Side = 2000; // the records lie in a square of this side, centred on the origin
constexpr int Target = 1024; // the square fills a target of this many pixels a side: 1.95 m a pixel
constexpr D3DCOLOR Paper = 0xFFFFFFFF;

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "batches";
    static char *argv[] = {name, nullptr};
    // Kept to the end of the process: GL contexts cannot be torn down from static destructors.
    alignas(QGuiApplication) static unsigned char storage[sizeof(QGuiApplication)];
    static QGuiApplication *app = new (storage) QGuiApplication(argc, argv);
    (void)app;
}

// Triangles whose vertices lie within spread metres of their centre either way: at 1.95 m a pixel those of
// 6 m cover a few pixels each (11 m^2 on average), those of 1.5 m a fifth of one.
struct TBatch {
    TDxTriangleCollection Batch;

    explicit TBatch(float spread) {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> pos(-Side / 2, Side / 2), d(-spread, spread);
        Batch.SetLayerMask(1);
        Batch.SetColor(0xFF808080);
        for (int i = 0; i < Triangles; ++i) {
            const float x = pos(rng), y = pos(rng);
            const TDxVertex v[3] = {{x + d(rng), y + d(rng), 0, 0xFF808080, 0, 0},
                                    {x + d(rng), y + d(rng), 0, 0xFF808080, 0, 0},
                                    {x + d(rng), y + d(rng), 0, 0xFF808080, 0, 0}};
            Batch.AddPrimitive(TDxOwnerKey(i / 100 + 1), v);
        }
    }
};

struct TScene {
    std::shared_ptr<IDirect3DDevice9> Device;
    std::unique_ptr<TDisplayRenderer> Renderer;
    std::vector<uint8_t> Image;
    TBatch Lit{6}, SubPixel{1.5f};

    TScene() {
        EnsureApplication();
        Device = CreateOffscreenDevice(Target, Target);
        Renderer = std::make_unique<TDisplayRenderer>(Device);
        Image.resize(std::size_t(Target) * Target * 4);
    }

    void Draw(TBatch &batch, const TXYZ &centre, float radius) {
        Renderer->BeginDraw();
        Renderer->Clear(Paper, true, false, false);
        Renderer->LoadIdentityAll();
        Renderer->Projection().Scale(true, 2 / Side, 2 / Side, 1);
        batch.Batch.Draw({Renderer.get(), centre, radius});
        Renderer->EndDraw();
        Device->GetRenderTargetData(Image.data(), Target * 4); // waits for the frame to be finished
    }

    // The share of the target's pixels the last frame painted.
    double PaintedShare() const {
        std::size_t painted = 0;
        for (std::size_t i = 0; i < Image.size(); i += 4)
            painted += Image[i] != 0xFF || Image[i + 1] != 0xFF || Image[i + 2] != 0xFF;
        return double(painted) / (double(Image.size()) / 4);
    }
};

TScene &Scene() {
    static TScene *scene = new TScene; // its device outlives no static destructor
    return *scene;
}

// The whole square in view.
constexpr float FullRadius = Side;
// A view whose visible list (view radius plus the margin of 20) holds about 1 % of the records:
// pi (R + 20)^2 = Side^2 / 100.
constexpr float SmallRadius = 92.8f;

void FullDraw(benchmark::State &state, TBatch &batch) {
    TScene &s = Scene();
    s.Draw(batch, {0, 0, 0}, FullRadius);
    for (auto _ : state)
        s.Draw(batch, {0, 0, 0}, FullRadius);
    state.counters["visible"] = double(batch.Batch.VisibleCount());
    state.counters["painted"] = s.PaintedShare();
}

void BM_FullDraw(benchmark::State &state) {
    FullDraw(state, Scene().Lit);
}
BENCHMARK(BM_FullDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullDrawSubPixel(benchmark::State &state) {
    FullDraw(state, Scene().SubPixel);
}
BENCHMARK(BM_FullDrawSubPixel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyFloor(benchmark::State &state) {
    const std::size_t bytes = std::size_t(Triangles) * 3 * sizeof(TDxVertex);
    std::vector<unsigned char> from(bytes, 1), to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The view stays: what every frame costs while the user looks at one place (at the full draw's scale).
void BM_ViewOnePercent(benchmark::State &state) {
    TScene &s = Scene();
    s.Draw(s.Lit, {300, 200, 0}, SmallRadius);
    for (auto _ : state)
        s.Draw(s.Lit, {300, 200, 0}, SmallRadius);
    state.counters["visible"] = double(s.Lit.Batch.VisibleCount());
}
BENCHMARK(BM_ViewOnePercent)->Unit(benchmark::kMillisecond)->UseRealTime();

// The view moves by the margin every frame, so every frame culls the whole batch again.
void BM_ViewOnePercentMoving(benchmark::State &state) {
    TScene &s = Scene();
    float x = -500;
    for (auto _ : state) {
        s.Draw(s.Lit, {x, 200, 0}, SmallRadius);
        x = x > 500 ? -500 : x + 20;
    }
    state.counters["visible"] = double(s.Lit.Batch.VisibleCount());
}
BENCHMARK(BM_ViewOnePercentMoving)->Unit(benchmark::kMillisecond)->UseRealTime();

// One item of 101 points changes: its 100 old lines are marked, 100 new ones added and their ids taken; the
// frame that follows draws a steady view elsewhere (and packs the batch when a tenth is deleted).
void BM_ItemRebuild(benchmark::State &state) {
    std::shared_ptr<TRecordingDevice> device = std::make_shared<TRecordingDevice>();
    device->SetKeepVertices(false);
    TDisplayRenderer renderer(device);
    renderer.BeginDraw();
    TDxLineCollection batch;
    TXYZArray points(101);
    std::vector<TDxGroupId> groups;
    for (int item = 0; item < 10000; ++item) {
        for (int i = 0; i <= 100; ++i)
            points[i] = {float(item % 100) * 10 + float(i) * 0.1f, float(item / 100) * 10, 0};
        DxAddPolyline(batch, TDxOwnerKey(item + 1), points);
    }
    batch.ClearNew();
    DxAddPolyline(batch, 1, points);
    batch.GetNewGroups(groups);
    float shift = 0;
    const auto rebuild = [&] {
        shift = shift > 5 ? 0 : shift + 0.01f;
        for (int i = 0; i <= 100; ++i)
            points[i].y = shift + float(i % 3);
        batch.MarkDeleted(groups);
        batch.ClearNew();
        DxAddPolyline(batch, 1, points);
        batch.GetNewGroups(groups);
        device->ClearRecord();
        batch.Draw({&renderer, {5000, 5000, 0}, 10});
    };
    // Through a few compactions first, so that the arrays have reached the size they keep.
    for (int i = 0; i < 3000; ++i)
        rebuild();
    for (auto _ : state)
        rebuild();
    state.counters["groups"] = double(batch.Count());
}
BENCHMARK(BM_ItemRebuild)->Unit(benchmark::kMicrosecond);

// The floor of the rebuild: the same 200 vertices written into a reused array.
void BM_AppendFloor(benchmark::State &state) {
    TXYZArray points(101);
    std::vector<TDxVertex> out;
    out.reserve(200);
    float shift = 0;
    for (auto _ : state) {
        shift = shift > 5 ? 0 : shift + 0.01f;
        for (int i = 0; i <= 100; ++i)
            points[i] = {float(i) * 0.1f, shift + float(i % 3), 0};
        out.clear();
        for (int i = 0; i < 100; ++i) {
            out.push_back({points[i].x, points[i].y, points[i].z, 0xFF808080, 0, 0});
            out.push_back({points[i + 1].x, points[i + 1].y, points[i + 1].z, 0xFF808080, 0, 0});
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AppendFloor)->Unit(benchmark::kMicrosecond);

const int registered = [] {
    using spbench::ResultPair;
    using spbench::TFigure;
    ResultPair("draw_1M_triangles_vs_memcpy", "BM_FullDraw/real_time", "BM_MemcpyFloor/real_time",
               TFigure::TimeMs);
    ResultPair("draw_1M_subpixel_triangles_vs_memcpy", "BM_FullDrawSubPixel/real_time",
               "BM_MemcpyFloor/real_time", TFigure::TimeMs);
    ResultPair("view_1pct_vs_full_draw", "BM_ViewOnePercent/real_time", "BM_FullDraw/real_time",
               TFigure::TimeMs);
    ResultPair("moving_view_1pct_vs_full_draw", "BM_ViewOnePercentMoving/real_time", "BM_FullDraw/real_time",
               TFigure::TimeMs);
    ResultPair("item_rebuild_100_lines_vs_append", "BM_ItemRebuild", "BM_AppendFloor", TFigure::TimeUs);
    return 0;
}();

} // namespace

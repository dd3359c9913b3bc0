// A raster sub-layer browsed along a path of 300 views: a pan at the zoom where level-2 tiles show, then a
// zoom in until level-1 tiles show and out again. The raster is 128 x 128 finest tiles over 2 km (written by
// make-sublayer, its tiles sharing a few distinct pictures so that the file stays small). Ours: the whole
// path as the plan draws it through the recording device (the keep, drop, load decisions, the tile reads
// and decodes, the textures made). Baseline: decoding each distinct tile the path shows, once. Also the
// decodes per view (against the distinct tiles spread over the views) and the most textures held at once
// (against twice the tiles that fit the view circle at that view's level), and, on a real GL device, a
// frame of the pan against a redraw with every texture of the view already there.
#include "BenchSupport.h"

#include "engine/DxRenderer.h"
#include "model/ItemList.h"
#include "model/StreetStructure.h"
#include "objects/RegisterObjects.h"
#include "objects/SubLayerItem.h"
#include "platform/d3d9/RecordingDevice.h"
#include "tools/make-sublayer/MakeSubLayer.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <numbers>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int Width = 1000, Height = 800;
constexpr int Tiles = 128;
constexpr double Side = 2000;                   // metres
constexpr double Level2Tile = 2 * Side / Tiles; // 31.25 m
constexpr double PanPixel = Level2Tile / 190;   // level-2 tiles 190 pixels high
constexpr int PanViews = 200, ZoomViews = 100;

struct TView {
    TXYZ Centre;
    double PixelSize;
};

// The pan: 20 pixels a view across the raster; the zoom: from the pan's scale down to 0.4 of it (level-1
// tiles 240 pixels) and back, about the same spot.
std::vector<TView> PanPath() {
    std::vector<TView> v;
    for (int i = 0; i < PanViews; ++i)
        v.push_back({{float(400 + i * 20 * PanPixel), float(700 + i * 6 * PanPixel), 0}, PanPixel});
    return v;
}

std::vector<TView> ZoomPath() {
    std::vector<TView> v;
    for (int i = 0; i < ZoomViews; ++i) {
        const double t =
            i < ZoomViews / 2 ? double(i) / (ZoomViews / 2) : double(ZoomViews - i) / (ZoomViews / 2);
        v.push_back({{1000, 1000, 0}, PanPixel * std::pow(0.4, t)});
    }
    return v;
}

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "sublayer_pan";
    static char *argv[] = {name, nullptr};
    alignas(QGuiApplication) static unsigned char storage[sizeof(QGuiApplication)];
    static QGuiApplication *app = new (storage) QGuiApplication(argc, argv);
    (void)app;
}

// The classes before the street: a street takes its lists' classes when it is made.
struct TClassesFirst {
    TClassesFirst() { RegisterObjects(); }
};

struct TFixture : TClassesFirst {
    fs::path Dir;
    std::string File;
    TStreetStructure Street;
    TSubLayerItem *Layer = nullptr;

    TFixture() {
        Dir = spbench::ScratchFolder("sublayer");
        File = (Dir / "pan.ZSub").string();
        makesublayer::TSubLayerSpec spec;
        spec.Columns = spec.Rows = Tiles;
        spec.Distinct = 48;
        makesublayer::WriteSubLayer(File, spec);
        TAbstractItem *item = Street.Lists(SubLayerTypeCode).AddNew();
        for (const TXYZ &p : {TXYZ{0, 0, 0}, TXYZ{0, float(Side), 0}, TXYZ{float(Side), float(Side), 0},
                              TXYZ{float(Side), 0, 0}})
            item->Points.InsertNewPoint(item->Points.Count(), p);
        Layer = dynamic_cast<TSubLayerItem *>(item);
        Layer->SetFileName(Cp1251String(File));
        std::fprintf(stderr, "raster: %lld tiles, %lld bytes\n",
                     static_cast<long long>(Layer->SubLayerFile()->TileCount()),
                     static_cast<long long>(fs::file_size(File)));
    }
};

TFixture &Fixture() {
    static TFixture f;
    return f;
}

// Draws the view: the projection for its centre and pixel size, the view circle about the screen.
void DrawView(TdxRenderer &r, TSubLayerItem &layer, const TView &v) {
    r.BeginDraw();
    r.Projection().LoadIdentity();
    r.Projection().Translate(true, -v.Centre.x, -v.Centre.y, 0);
    r.Projection().Scale(true, float(2 / (Width * v.PixelSize)), float(2 / (Height * v.PixelSize)), 1);
    TDxDrawParams params;
    params.Renderer = &r;
    params.ViewCenter = v.Centre;
    params.ViewRadius = float(std::hypot(Width, Height) / 2 * v.PixelSize);
    layer.Draw(params, 1);
    r.EndDraw();
}

// The size on the plan of the tiles shown at a pixel size (the level whose tiles are 128 to 256 pixels,
// else level 1).
double ShownTileSize(double pixelSize) {
    for (const int level : {8, 4, 2}) {
        const double size = Side / Tiles * level;
        if (pixelSize * 128 < size && pixelSize * 256 > size)
            return size;
    }
    return Side / Tiles;
}

struct TPathFigures {
    std::set<std::tuple<int, int, int>> Shown;
    double MeanDecodes = 0, MaxDecodes = 0, WorstHeldShare = 0, HeldAtWorst = 0, FitAtWorst = 0;
};

// Walks the path once, untimed, noting what it shows and holds.
TPathFigures Walk(const std::vector<TView> &path) {
    TFixture &f = Fixture();
    f.Layer->ReopenFile();
    auto device = std::make_shared<TRecordingDevice>(Width, Height);
    TDisplayRenderer r(device);
    TPathFigures out;
    int64_t last = 0;
    for (const TView &v : path) {
        device->ClearRecord();
        DrawView(r, *f.Layer, v);
        const int64_t decodes = f.Layer->SubLayerFile()->Decodes();
        out.MeanDecodes += double(decodes - last) / double(path.size());
        out.MaxDecodes = std::max(out.MaxDecodes, double(decodes - last));
        last = decodes;
        int held = 0;
        for (const TTexShell &t : f.Layer->Tiles())
            if (t.Texture) {
                out.Shown.insert({t.Level, t.Column, t.Row});
                ++held;
            }
        const double radius = std::hypot(Width, Height) / 2 * v.PixelSize, tile = ShownTileSize(v.PixelSize);
        const double fit = 2 * std::numbers::pi * radius * radius / (tile * tile);
        if (held / fit > out.WorstHeldShare) {
            out.WorstHeldShare = held / fit;
            out.HeldAtWorst = held;
            out.FitAtWorst = fit;
        }
    }
    return out;
}

constexpr int PathRuns = 10;

void RunPath(benchmark::State &state, const std::vector<TView> &path) {
    TFixture &f = Fixture();
    auto device = std::make_shared<TRecordingDevice>(Width, Height);
    TDisplayRenderer r(device);
    const auto walk = [&] {
        for (const TView &v : path) {
            device->ClearRecord();
            DrawView(r, *f.Layer, v);
        }
    };
    f.Layer->ReopenFile();
    walk();
    for (auto _ : state) {
        state.PauseTiming();
        f.Layer->ReopenFile();
        state.ResumeTiming();
        walk();
    }
}

void DecodeShown(benchmark::State &state, const std::vector<TView> &path) {
    const std::set<std::tuple<int, int, int>> shown = Walk(path).Shown;
    TSubLayerFile file(Fixture().File);
    TFrameBitmap bitmap;
    const auto decode = [&] {
        for (const auto &[level, column, row] : shown) {
            file.ReadTile(level, column, bitmap, row);
            benchmark::DoNotOptimize(bitmap.Bits.data());
        }
    };
    decode();
    for (auto _ : state)
        decode();
}

void BM_Pan(benchmark::State &state) {
    RunPath(state, PanPath());
}
void BM_PanDecodeOnce(benchmark::State &state) {
    DecodeShown(state, PanPath());
}
void BM_PanAndZoom(benchmark::State &state) {
    std::vector<TView> path = PanPath();
    const std::vector<TView> zoom = ZoomPath();
    path.insert(path.end(), zoom.begin(), zoom.end());
    RunPath(state, path);
}
void BM_PanAndZoomDecodeOnce(benchmark::State &state) {
    std::vector<TView> path = PanPath();
    const std::vector<TView> zoom = ZoomPath();
    path.insert(path.end(), zoom.begin(), zoom.end());
    DecodeShown(state, path);
}

// On a real GL device: the pan's frames one after another, against one view of it redrawn with every
// texture it needs already made.
void BM_GLPanFrame(benchmark::State &state) {
    EnsureApplication();
    TFixture &f = Fixture();
    TSurfaceRenderer r(Width, Height);
    const std::vector<TView> path = PanPath();
    std::size_t k = 0;
    for (auto _ : state) {
        if (k % path.size() == 0) {
            state.PauseTiming();
            f.Layer->ReopenFile();
            state.ResumeTiming();
        }
        DrawView(r, *f.Layer, path[k % path.size()]);
        ++k;
    }
}

void BM_GLResidentFrame(benchmark::State &state) {
    EnsureApplication();
    TFixture &f = Fixture();
    TSurfaceRenderer r(Width, Height);
    const TView view = PanPath()[PanViews / 2];
    f.Layer->ReopenFile();
    DrawView(r, *f.Layer, view);
    for (auto _ : state)
        DrawView(r, *f.Layer, view);
}

// Ours and the baseline the same number of times, each after one pass left out: left to itself, a path
// that takes long on a busy machine runs once, and that one pass, in which the program touches its memory
// for the first time, stands against a baseline averaged over many passes. Each measured pass still starts
// with the raster opened afresh, no tile held.
BENCHMARK(BM_Pan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(PathRuns);
BENCHMARK(BM_PanDecodeOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(PathRuns);
BENCHMARK(BM_PanAndZoom)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(PathRuns);
BENCHMARK(BM_PanAndZoomDecodeOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(PathRuns);
// The whole pan, a frame an iteration, against as many resident frames.
BENCHMARK(BM_GLPanFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(PanViews);
BENCHMARK(BM_GLResidentFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(PanViews);

const bool registered = [] {
    using spbench::TFigure;
    const auto name = [](const char *benchmark, int runs) {
        return std::string(benchmark) + "/iterations:" + std::to_string(runs) + "/real_time";
    };
    spbench::ResultPair("pan", name("BM_Pan", PathRuns), name("BM_PanDecodeOnce", PathRuns));
    spbench::ResultPair("pan_and_zoom", name("BM_PanAndZoom", PathRuns),
                        name("BM_PanAndZoomDecodeOnce", PathRuns));
    spbench::ResultPair("gl_frame", name("BM_GLPanFrame", PanViews), name("BM_GLResidentFrame", PanViews));
    return true;
}();

// The counted figures, once, after the fixture is made (benchmark filters leave them out only with it).
struct TCounted {
    TCounted() {
        struct TCase {
            const char *Name;
            std::vector<TView> Path;
        };
        std::vector<TView> both = PanPath();
        const std::vector<TView> zoom = ZoomPath();
        both.insert(both.end(), zoom.begin(), zoom.end());
        for (const TCase &c : {TCase{"pan", PanPath()}, TCase{"pan_and_zoom", both}}) {
            const TPathFigures f = Walk(c.Path);
            const double floor = double(f.Shown.size()) / double(c.Path.size());
            spbench::ComputedResult(std::string(c.Name) + "_decodes_per_view", f.MeanDecodes, floor,
                                    "decodes");
            spbench::ComputedResult(std::string(c.Name) + "_most_decodes_in_a_view", f.MaxDecodes, floor,
                                    "decodes");
            spbench::ComputedResult(std::string(c.Name) + "_textures_held", f.HeldAtWorst, f.FitAtWorst,
                                    "textures");
        }
    }
};

void BM_CountedFigures(benchmark::State &state) {
    static TCounted counted;
    for (auto _ : state)
        benchmark::DoNotOptimize(&counted);
}
BENCHMARK(BM_CountedFigures)->Iterations(1);

} // namespace

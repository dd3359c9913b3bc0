// The street utilities on the generated street of 10^6 vertices. (a) Merging equal points, with 1 % of the
// vertices given a near-duplicate 1 cm away on an item of its own, against sorting the same x values in a
// raw array (the sort the merge starts with is its floor). (b) Straightening along a main axis of 10^4
// points with two guide axes marking stretches, against projecting the same vertices onto one fixed
// segment; the stations of sampled vertices are checked against a full nearest-segment scan first.
#include "BenchSupport.h"
#include "engine/NearestSegment.h"
#include "model/AbstractItem.h"
#include "model/ItemList.h"
#include "model/ItemTypeCodes.h"
#include "model/MergePoints.h"
#include "model/PointStructure.h"
#include "model/StreetStructure.h"
#include "shell/StreetUtils.h"
#include "tools/make-street/ObjectFillers.h"
#include "tools/make-street/StreetGen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int StreetVertices = 1000000;
constexpr int AxisPoints = 10000;

std::vector<uint8_t> Bytes(TStreetStructure &street) {
    TMemoryStream m;
    street.SaveToStream(m);
    return m.Bytes();
}

std::unique_ptr<TStreetStructure> Read(const std::vector<uint8_t> &bytes) {
    TMemoryStream m(bytes);
    return LoadStreetStream(m);
}

// The generated street, saved: each iteration reads a fresh one (merging changes it).
struct TScene {
    bool Classes = (UseObjectClasses(), true);
    std::vector<uint8_t> MergeStreet, StraightStreet;
    std::vector<float> UsedX;

    TScene() {
        TStreetStructure street;
        GenerateStreet(street, {.Vertices = StreetVertices});
        TPointStructure &pool = street.Pool();
        float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
        std::vector<TXYZ> used;
        for (int i = 0; i < pool.Count(); ++i) {
            const TStreetPointRec *r = pool.Points(i);
            if (r->Owners.empty())
                continue;
            used.push_back(r->Position());
            x0 = std::min(x0, r->X());
            x1 = std::max(x1, r->X());
            y0 = std::min(y0, r->Y());
            y1 = std::max(y1, r->Y());
        }
        // The main axis along the middle, two guide axes across it marking stretches.
        TAbstractItem *axis = street.Lists(AxisTypeCode).AddNew();
        const float mid = (y0 + y1) / 2;
        for (int k = 0; k < AxisPoints; ++k)
            axis->Points.InsertNewPoint(
                k, {x0 + (x1 - x0) * float(k) / (AxisPoints - 1), mid + float(k % 3), 0});
        street.SetMainAxis(axis);
        for (const auto &[at, coefficient] : {std::pair{0.3f, "2"}, {0.6f, "0.5"}}) {
            TAbstractItem *guide = street.Lists(AxisTypeCode).AddNew();
            guide->Points.InsertNewPoint(0, {x0 + (x1 - x0) * at, y0, 0});
            guide->Points.InsertNewPoint(1, {x0 + (x1 - x0) * at, y1, 0});
            guide->SetGroupName(Cp("Tech_LinearScMode"));
            guide->SetComment2(Cp(coefficient));
        }
        StraightStreet = Bytes(street);
        // 1 % of the vertices get a near-duplicate.
        for (std::size_t i = 0; i < used.size(); i += 100) {
            TAbstractItem *twin = street.Lists(KolodTypeCode).AddNew();
            twin->Points.InsertNewPoint(0, {used[i].x + 0.01f, used[i].y, used[i].z});
            used.push_back(twin->Points.GetPoint(0));
        }
        MergeStreet = Bytes(street);
        for (const TXYZ &p : used)
            UsedX.push_back(p.x);
        CheckStations(street);
    }

    // The grid's nearest segments are the full scan's on sampled vertices: what the straightening places
    // follows the rule exactly.
    static void CheckStations(TStreetStructure &street) {
        TAbstractItem *axis = street.GetMainAxis();
        axis->Points.EnsureGeometry();
        const TNearestSegmentGrid grid(axis->Points.Dense());
        TPointStructure &pool = street.Pool();
        for (int i = 0; i < pool.Count(); i += 997) {
            const TXYZ p = pool.Points(i)->Position();
            if (grid.Nearest(p) != NearestSegmentIndex(axis->Points.Dense(), p)) {
                std::fprintf(stderr, "the segment grid disagrees with the full scan at vertex %d\n", i);
                std::abort();
            }
        }
    }
};

TScene &Scene() {
    static TScene scene;
    return scene;
}

void BM_SortX(benchmark::State &state) {
    const TScene &scene = Scene();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<float> x = scene.UsedX;
        state.ResumeTiming();
        std::sort(x.begin(), x.end());
        benchmark::DoNotOptimize(x.data());
    }
}

void BM_MergeEqualPoints(benchmark::State &state) {
    const TScene &scene = Scene();
    int merges = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TStreetStructure> street = Read(scene.MergeStreet);
        state.ResumeTiming();
        merges = MergeEqualPoints(*street);
        state.PauseTiming();
        street.reset();
        state.ResumeTiming();
    }
    state.counters["merges"] = merges;
}

void BM_ProjectOnOneSegment(benchmark::State &state) {
    const TScene &scene = Scene();
    std::unique_ptr<TStreetStructure> street = Read(scene.StraightStreet);
    const TAbstractItem *axis = street->GetMainAxis();
    const TXYZ a = axis->Points.GetPoint(0), b = axis->Points.GetPoint(axis->Points.Count() - 1);
    TPointStructure &pool = street->Pool();
    std::vector<TXYZ> placed(static_cast<std::size_t>(pool.Count()));
    for (auto _ : state) {
        for (int i = 0; i < pool.Count(); ++i) {
            const TXYZ p = pool.Points(i)->Position();
            float t = 0, d = 0;
            ProjectPointOnSegment(p, a, b, t, d);
            placed[static_cast<std::size_t>(i)] = {t, d, p.z};
        }
        benchmark::DoNotOptimize(placed.data());
    }
}

void BM_Straighten(benchmark::State &state) {
    const TScene &scene = Scene();
    std::unique_ptr<TStreetStructure> source = Read(scene.StraightStreet);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TStreetStructure> copy = Read(scene.StraightStreet);
        state.ResumeTiming();
        if (!StraightenCopy(*source, *copy))
            state.SkipWithError("no main axis");
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_SortX)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MergeEqualPoints)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProjectOnOneSegment)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Straighten)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

const bool Registered = [] {
    spbench::ResultPair("merge_equal_points", "BM_MergeEqualPoints/iterations:3/real_time",
                        "BM_SortX/iterations:5/real_time");
    spbench::ResultPair("straighten", "BM_Straighten/iterations:3/real_time",
                        "BM_ProjectOnOneSegment/iterations:5/real_time");
    return true;
}();

} // namespace

// The axis panel's info lines and the street transform's Ok on a generated street of 10^6 vertices.
//
// stations: the first and last station of every vertex of every item (all selected) on an axis of 10^4
// points along the street, what the info lines show after a change; the floor is one pass over the same
// vertices projecting each onto one fixed segment. The counter mismatches compares the stations of sampled
// vertices with those found by scanning every segment of the axis for the nearest (must be 0).
//
// transform_ok: every vertex of the street moved by a similarity with the checks that refuse a result that
// is not finite or an item that would lose vertices, and every item marked; the floor is the same similarity
// over a plain array of 10^6 float triples.
#include "BenchSupport.h"

#include "engine/ContourCoords.h"
#include "model/AbstractItem.h"
#include "model/ItemList.h"
#include "model/PointStructure.h"
#include "model/StreetStructure.h"
#include "shell/AxisEditOps.h"
#include "tools/make-street/ObjectFillers.h"
#include "tools/make-street/StreetGen.h"
#include "video/StreetTransform.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr int StreetVertices = 1000000;
constexpr int AxisPoints = 10000;

struct TScene {
    bool Classes = (UseObjectClasses(), true);
    TStreetStructure Street;
    std::unique_ptr<TContourCoords> Axis;
    std::vector<TAbstractItem *> Items;
    std::vector<TXYZ> Triples;

    TScene() {
        GenerateStreet(Street, {StreetVertices, 1});
        float x0, y0, x1, y1;
        Street.Pool().GetBounds(x0, y0, x1, y1);
        // Along the street's middle with a gentle wave, as an axis picked from a curb would run.
        TXYZArray axis;
        for (int i = 0; i < AxisPoints; ++i) {
            const double t = double(i) / (AxisPoints - 1);
            axis.push_back({float(x0 + (x1 - x0) * t), float((y0 + y1) / 2 + 2 * std::sin(t * 40)), 0});
        }
        Axis = std::make_unique<TContourCoords>(axis);
        for (int code = 0; code < ItemTypeCount; ++code)
            for (const auto &item : Street.Lists(code))
                Items.push_back(item.get());
        for (int i = 0; i < Street.Pool().Count(); ++i)
            Triples.push_back(Street.Pool().Points(i)->Position());
    }
};

TScene &Scene() {
    static TScene scene;
    return scene;
}

void BM_StationsIndexed(benchmark::State &state) {
    TScene &s = Scene();
    float first = 0, last = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(AxisStationRange(s.Items, *s.Axis, first, last));
        benchmark::DoNotOptimize(first);
        benchmark::DoNotOptimize(last);
    }
    // Sampled vertices against the scan of every segment.
    int mismatches = 0, sampled = 0, k = 0;
    for (const TAbstractItem *item : s.Items)
        for (const TStreetPointRec *rec : item->Points.Refs()) {
            if (k++ % 997 != 0)
                continue;
            ++sampled;
            const TXYZ p = rec->Position();
            float i1 = 0, o1 = 0, s1 = 0, i2 = 0, o2 = 0, s2 = 0;
            const bool a = s.Axis->Locate(p, i1, o1, s1);
            const bool b = s.Axis->LocateFrom(NearestSegmentIndex(s.Axis->Points(), p), p, i2, o2, s2);
            mismatches += a != b || s1 != s2 || o1 != o2 || i1 != i2;
        }
    state.counters["mismatches"] = mismatches;
    state.counters["sampled"] = sampled;
    state.counters["first_station"] = first;
    state.counters["last_station"] = last;
    if (mismatches > 0)
        state.SkipWithError("the indexed stations differ from the scan's");
}

void BM_StationsOneSegment(benchmark::State &state) {
    TScene &s = Scene();
    const TXYZ a = s.Axis->Points()[0], b = s.Axis->Points()[AxisPoints - 1];
    for (auto _ : state) {
        float lo = std::numeric_limits<float>::infinity(), hi = -lo;
        for (const TAbstractItem *item : s.Items)
            for (const TStreetPointRec *rec : item->Points.Refs()) {
                float t = 0, d = 0;
                ProjectPointOnSegment(rec->Position(), a, b, t, d);
                lo = std::min(lo, t);
                hi = std::max(hi, t);
            }
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
    }
}

// A similarity that turns by 30 degrees, scales by 1.25 and shifts, and its inverse: applied in turn, the
// street stays where it was generated.
std::pair<TTwoPointSimilarity, TTwoPointSimilarity> Similarities() {
    const TXYZ r1{100, 20, 0}, r2{900, -30, 0};
    const double c = 1.25 * std::cos(0.5236), sn = 1.25 * std::sin(0.5236);
    const TXYZ t1{150, 60, 0};
    const TXYZ t2{float(t1.x + c * (r2.x - r1.x) - sn * (r2.y - r1.y)),
                  float(t1.y + sn * (r2.x - r1.x) + c * (r2.y - r1.y)), 0};
    return {*TwoPointSimilarity(r1, r2, t1, t2), *TwoPointSimilarity(t1, t2, r1, r2)};
}

void BM_TransformOk(benchmark::State &state) {
    TScene &s = Scene();
    const auto [forth, back] = Similarities();
    bool there = false;
    int refused = 0;
    for (auto _ : state) {
        refused += TransformStreetPoints(s.Street, there ? back : forth).Kind == TEditResult::Refused;
        there = !there;
    }
    if (there)
        TransformStreetPoints(s.Street, back);
    state.counters["refused"] = refused;
    state.counters["vertices"] = s.Street.Pool().Count();
}

void BM_TransformRawArray(benchmark::State &state) {
    TScene &s = Scene();
    const TTwoPointSimilarity forth = Similarities().first;
    std::vector<TXYZ> out(s.Triples.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < s.Triples.size(); ++i)
            out[i] = forth.Apply(s.Triples[i]);
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(BM_StationsIndexed)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StationsOneSegment)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransformOk)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransformRawArray)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

const bool Registered = [] {
    spbench::ResultPair("stations", "BM_StationsIndexed/iterations:5/real_time",
                        "BM_StationsOneSegment/iterations:5/real_time");
    spbench::ResultPair("transform_ok", "BM_TransformOk/iterations:4/real_time",
                        "BM_TransformRawArray/iterations:5/real_time");
    return true;
}();

} // namespace

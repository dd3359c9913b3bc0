// The six passport checks and the passport report on a generated street of 10^6 vertices with faults
// planted every 10 blocks (dense lines and triangulations made beforehand), without a message limit. The
// baseline is the floor of any check that looks at every item: one pass over all items reading every
// vertex through the pool and walking every dense line once (its box and length). The counter `findings`
// is each check's count of rows and must equal the faults planted for it.
#include "BenchSupport.h"

#include "exchange/PasspChecks.h"
#include "exchange/PasspObject.h"
#include "exchange/RegisterExchange.h"
#include "model/AbstractItem.h"
#include "model/ItemList.h"
#include "model/PolygonItem.h"
#include "model/StreetStructure.h"
#include "tools/make-street/ObjectFillers.h"
#include "tools/make-street/PlantedFaults.h"
#include "tools/make-street/StreetGen.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int StreetVertices = 1000000;

struct TScene {
    // Declared first, so classes are registered before Street is constructed.
    bool Classes = (UseObjectClasses(), RegisterExchangeObjects(), true);
    TStreetStructure Street;
    TPlantedFaults Planted;

    TScene() {
        TStreetGenOptions options{StreetVertices, 1};
        GenerateStreet(Street, options);
        // Plants faults every 10 blocks and keeps the count for each check, which BM_Check
        // compares against.
        Planted = PlantPasspFaults(Street, StreetGenBlocks(options), 10);
        // Dense lines and, for polygon items, triangulations are built here, before any timing, so
        // the timed checks do not pay for them.
        for (int code = 0; code < ItemTypeCount; ++code)
            for (const auto &item : Street.Lists(code)) {
                item->Points.EnsureGeometry();
                if (auto *p = dynamic_cast<TPolygonItem *>(item.get()))
                    p->Triangles();
            }
    }
};

TScene &Scene() {
    static TScene scene;
    return scene;
}

void BM_Pass(benchmark::State &state) {
    TStreetStructure &s = Scene().Street;
    for (auto _ : state) {
        double sum = 0;
        for (int code = 0; code < ItemTypeCount; ++code)
            for (const auto &item : s.Lists(code)) {
                for (int i = 0; i < item->Points.Count(); ++i) {
                    // Each vertex is read through its point record in the pool.
                    const TXYZ p = item->Points.PointRec(i)->Position();
                    sum += p.x + p.y;
                }
                const TXYZArray &d = item->Points.Dense();
                float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
                double length = 0;
                for (std::size_t k = 0; k < d.size(); ++k) {
                    // At k = 0 the bounds take the first point; after that they are widened.
                    x0 = k ? std::min(x0, d[k].x) : d[k].x;
                    x1 = k ? std::max(x1, d[k].x) : d[k].x;
                    y0 = k ? std::min(y0, d[k].y) : d[k].y;
                    y1 = k ? std::max(y1, d[k].y) : d[k].y;
                    if (k)
                        length += std::hypot(double(d[k].x) - d[k - 1].x, double(d[k].y) - d[k - 1].y);
                }
                // Everything computed is folded into sum, which DoNotOptimize keeps alive.
                sum += length + x0 + x1 + y0 + y1;
            }
        benchmark::DoNotOptimize(sum);
    }
}

// Maps a check to the number of faults planted for it. A value outside the six cases gives -1,
// which can never match a row count.
int Planted(TPasspCheck check) {
    const TPlantedFaults &n = Scene().Planted;
    switch (check) {
    case TPasspCheck::UnattachedCurbs:
        return n.UnattachedCurbs;
    case TPasspCheck::PointsNearOutline:
        return n.PointsNearOutline;
    case TPasspCheck::CurbSplit:
        return n.CurbSplits;
    case TPasspCheck::AtypicalJoins:
        return n.AtypicalJoins;
    case TPasspCheck::DuplicateEdges:
        return n.DuplicateEdges;
    case TPasspCheck::AreaOverlaps:
        return n.AreaOverlaps;
    }
    return -1;
}

void BM_Check(benchmark::State &state) {
    // The benchmark argument, 0 to 5, is cast straight to TPasspCheck.
    const auto check = static_cast<TPasspCheck>(state.range(0));
    int findings = 0;
    for (auto _ : state)
        findings = RunPasspCheck(check, Scene().Street).RowCount();
    state.counters["findings"] = findings;
    state.counters["planted"] = Planted(check);
    // A mismatch marks the run as an error, so a wrong count is reported instead of a timing.
    if (findings != Planted(check))
        state.SkipWithError("the findings differ from the planted faults");
}

void BM_Report(benchmark::State &state) {
    for (auto _ : state) {
        // A new report object is built each iteration, so every run of MakeReport starts from
        // scratch.
        TPasspObject report(Scene().Street);
        report.MakeReport();
        benchmark::DoNotOptimize(report.Lines);
    }
}

BENCHMARK(BM_Pass)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
// DenseRange(0, 5) runs the six checks, one per argument.
BENCHMARK(BM_Check)->DenseRange(0, 5)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Report)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

const char *const CaseNames[] = {"unattached_curbs", "points_near_outline", "curb_split",
                                 "atypical_joins",   "duplicate_edges",     "area_overlaps"};

const bool Registered = [] {
    // CaseNames[i] labels the run with argument i, and each check is compared with the single
    // pass.
    for (int i = 0; i < 6; ++i)
        spbench::ResultPair(CaseNames[i], "BM_Check/" + std::to_string(i) + "/iterations:3/real_time",
                            "BM_Pass/iterations:3/real_time");
    spbench::ResultPair("report", "BM_Report/iterations:3/real_time", "BM_Pass/iterations:3/real_time");
    return true;
}();

} // namespace

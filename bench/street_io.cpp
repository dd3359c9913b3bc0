// Street files: loading and saving generated streets of 10^4, 10^5 and 10^6 vertices (about a tenth as
// many items), against the floor of moving the same bytes between the file and memory; and, on the
// 10^6-vertex street, freeing a tenth of its items and closing it, against the same reading floor.
// Growth is to stay near linear: no quadratic step in reading, reference binding, id lookup or freeing.
#include "BenchSupport.h"

#include "engine/Streams.h"
#include "model/AbstractItem.h"
#include "model/StreetStructure.h"
#include "tools/make-street/ObjectFillers.h"
#include "tools/make-street/StreetGen.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One generated street per vertex count: the path of its saved file and that file's bytes, whose
// size is the throughput figure for every benchmark run at that count.
struct TSample {
    std::string File;
    std::vector<uint8_t> Bytes;
};

// The generated streets (tens of megabytes each).
fs::path Folder() {
    // Function-local static, so the scratch folder is asked for once and every later call returns
    // the same path.
    static const fs::path dir = spbench::ScratchFolder("street_io");
    return dir;
}

// Builds, saves and reads back the street for a vertex count on the first request, then serves the
// cached sample. For example, a second Sample(100000) returns at once. The static std::map never
// moves its nodes, so the returned references stay valid while other sizes are added.
const TSample &Sample(int vertices) {
    static std::map<int, TSample> samples;
    auto it = samples.find(vertices);
    if (it != samples.end())
        return it->second;
    // Runs before the street is constructed and generated, each time a new size is built.
    UseObjectClasses();
    TStreetStructure street;
    GenerateStreet(street, TStreetGenOptions{vertices, 1});
    TSample s;
    // For example, 10000 vertices gives street_10000.zrv in the scratch folder.
    s.File = (Folder() / ("street_" + std::to_string(vertices) + ".zrv")).string();
    street.SaveToFile(s.File);
    TMemoryStream m;
    // The bytes come back from the saved file rather than from the street in memory, so the sample
    // holds exactly what the load benchmarks read.
    m.LoadFromFile(s.File);
    s.Bytes = m.Bytes();
    return samples.emplace(vertices, std::move(s)).first->second;
}

// kIsIterationInvariantRate multiplies the counter by the iteration count and divides by the
// elapsed time. A 40 MB file loaded 10 times in 2 s therefore reports 200 MB/s. "bytes" keeps the
// plain size.
void SetThroughput(benchmark::State &state, std::size_t bytes) {
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = static_cast<double>(bytes);
}

// Only LoadStreetFile is timed. Freeing the street is paused out, because BM_Close times that on
// its own.
void BM_Load(benchmark::State &state) {
    const TSample &s = Sample(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<TStreetStructure> street = LoadStreetFile(s.File);
        benchmark::DoNotOptimize(street.get());
        state.PauseTiming();
        street.reset();
        state.ResumeTiming();
    }
    SetThroughput(state, s.Bytes.size());
}

// The stream is made and destroyed inside each iteration, so its freeing falls inside the timing.
void BM_ReadFloor(benchmark::State &state) {
    const TSample &s = Sample(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TMemoryStream m;
        m.LoadFromFile(s.File);
        benchmark::DoNotOptimize(m.Bytes().data());
    }
    SetThroughput(state, s.Bytes.size());
}

// The street is loaded once, outside the loop, and every iteration overwrites saved.zrv.
// Throughput is figured on the sample's byte count, not on the size of what was written.
void BM_Save(benchmark::State &state) {
    const TSample &s = Sample(static_cast<int>(state.range(0)));
    std::unique_ptr<TStreetStructure> street = LoadStreetFile(s.File);
    const std::string out = (Folder() / "saved.zrv").string();
    for (auto _ : state)
        street->SaveToFile(out);
    SetThroughput(state, s.Bytes.size());
}

// Writes the sample's bytes to written.zrv, a different file from the one BM_Save overwrites.
void BM_WriteFloor(benchmark::State &state) {
    const TSample &s = Sample(static_cast<int>(state.range(0)));
    const std::string out = (Folder() / "written.zrv").string();
    for (auto _ : state)
        SaveBytesToFile(out, s.Bytes.data(), s.Bytes.size());
    SetThroughput(state, s.Bytes.size());
}

// Every tenth item of every type, in one batch.
void BM_DeleteTenth(benchmark::State &state) {
    // Loading the street and picking the items are untimed, and so is freeing the street
    // afterwards. Only the one DeleteItems batch is measured.
    const TSample &s = Sample(static_cast<int>(state.range(0)));
    std::size_t deleted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TStreetStructure> street = LoadStreetFile(s.File);
        std::vector<TAbstractItem *> items;
        // Takes indices 0, 10, 20 and so on in each list. A list of 25 items gives items 0, 10 and
        // 20, which is three of them.
        for (int code = 0; code < ItemTypeCount; ++code)
            for (int i = 0; i < street->Lists(code).Count(); i += 10)
                items.push_back(street->Lists(code).Items(i));
        // Overwritten each iteration, so the counter reports the count from the last one.
        deleted = items.size();
        state.ResumeTiming();
        street->DeleteItems(items);
        state.PauseTiming();
        street.reset();
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(deleted);
}

// Only the destruction of a freshly loaded street is timed.
void BM_Close(benchmark::State &state) {
    const TSample &s = Sample(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TStreetStructure> street = LoadStreetFile(s.File);
        state.ResumeTiming();
        street.reset();
    }
}

// Arg sets the vertex count, which reaches the code through state.range(0). UseRealTime adds
// "/real_time" to the names paired below.
BENCHMARK(BM_Load)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFloor)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Save)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteFloor)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
// The iteration count is fixed at 5, which adds "iterations:5" to the name that the pairing below
// must match.
BENCHMARK(BM_DeleteTenth)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Close)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Runs at static initialisation and pairs each measured benchmark with its floor by Google
// Benchmark's generated names. For example, Arg(10000) with real time gives
// "BM_Load/10000/real_time". The throughput pairs compare the MB/s counters instead of times.
const bool Registered = [] {
    for (const char *n : {"10000", "100000", "1000000"}) {
        const std::string size = n;
        spbench::ResultPair("load_" + size, "BM_Load/" + size + "/real_time",
                            "BM_ReadFloor/" + size + "/real_time");
        spbench::ResultPair("load_" + size + "_throughput", "BM_Load/" + size + "/real_time",
                            "BM_ReadFloor/" + size + "/real_time", spbench::TFigure::Counter, "MB/s");
        spbench::ResultPair("save_" + size, "BM_Save/" + size + "/real_time",
                            "BM_WriteFloor/" + size + "/real_time");
        spbench::ResultPair("save_" + size + "_throughput", "BM_Save/" + size + "/real_time",
                            "BM_WriteFloor/" + size + "/real_time", spbench::TFigure::Counter, "MB/s");
    }
    // Deleting and closing are both set against reading the same 10^6-vertex file.
    spbench::ResultPair("delete_tenth_1000000", "BM_DeleteTenth/1000000/iterations:5/real_time",
                        "BM_ReadFloor/1000000/real_time");
    spbench::ResultPair("close_1000000", "BM_Close/1000000/iterations:5/real_time",
                        "BM_ReadFloor/1000000/real_time");
    return true;
}();

} // namespace

#include "BenchSupport.h"

#include "engine/ProcessMemory.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

namespace spbench {
namespace {

struct TPair {
    std::string caseName, ours, baseline, counter, unit;
    TFigure figure;
    // When not empty, the baseline is the sum of these.
    std::vector<std::string> parts;
};

std::vector<TPair> &Pairs() {
    static std::vector<TPair> pairs;
    return pairs;
}

struct TComputed {
    double Ours = 0, Baseline = 0;
    std::string Unit;
};

std::map<std::string, TComputed> &Computed() {
    static std::map<std::string, TComputed> figures;
    return figures;
}

std::string &ProgramName() {
    static std::string name;
    return name;
}

// Keeps each run's figures so the RESULT lines can be printed after the console output.
class TCollectingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, Run> runs;

    void ReportRuns(const std::vector<Run> &reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run &r : reports) {
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                runs[r.benchmark_name()] = r;
        }
    }
};

bool Figure(const TPair &p, const benchmark::BenchmarkReporter::Run &r, double &value, std::string &unit) {
    const double secs = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    switch (p.figure) {
    case TFigure::TimeMs:
        value = secs * 1e3;
        unit = "ms";
        return true;
    case TFigure::TimeUs:
        value = secs * 1e6;
        unit = "us";
        return true;
    case TFigure::TimeNs:
        value = secs * 1e9;
        unit = "ns";
        return true;
    case TFigure::Counter: {
        auto it = r.counters.find(p.counter);
        if (it == r.counters.end())
            return false;
        value = it->second.value;
        unit = p.unit.empty() ? p.counter : p.unit;
        return true;
    }
    }
    return false;
}

} // namespace

void ResultPair(const std::string &caseName, const std::string &ours, const std::string &baseline,
                TFigure figure, const std::string &counter, const std::string &unit) {
    Pairs().push_back({caseName, ours, baseline, counter, unit, figure, {}});
}

void ResultSum(const std::string &caseName, const std::string &ours, const std::vector<std::string> &parts,
               TFigure figure) {
    Pairs().push_back({caseName, ours, {}, {}, {}, figure, parts});
}

void ComputedResult(const std::string &caseName, double ours, double baseline, const std::string &unit) {
    Computed()[caseName] = {ours, baseline, unit};
}

void SetProgramName(const std::string &name) {
    ProgramName() = name;
}

std::string NumberText(double v, int digits) {
    char buf[64];
    const std::to_chars_result r =
        std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
    return std::string(buf, r.ptr);
}

std::filesystem::path ScratchFolder(const std::string &name) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(dir);
    return dir;
}

// A fresh folder under the system's temporary one, made the temporary folder of the process (TMPDIR
// is what both Qt and std::filesystem read); empty when it cannot be made, leaving TMPDIR alone.
static std::filesystem::path RunTempFolder() {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        return {};
    std::string pattern = (base / "spbench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return {};
    setenv("TMPDIR", pattern.c_str(), 1);
    return pattern;
}

} // namespace spbench

int main(int argc, char **argv) {
    using namespace spbench;
    // As the program starts.
    KeepFreedMemoryForReuse();
    if (ProgramName().empty())
        ProgramName() = std::filesystem::path(argv[0]).filename().string();
    // Pictures, tables and libraries are looked up beside the executable, and the programs are not there:
    // without this the benches would measure the fallbacks of missing data files.
    setenv("STREETPLAN_DATAFILES", SP_BENCH_BUILD_DATAFILES, 0);
    // The scenes write streets, sheets and CAD files of hundreds of megabytes into temporary folders, and
    // several keep their scene alive to the end on purpose (GL contexts do not survive static teardown):
    // they all write under one folder of this run, removed when the run ends.
    const std::filesystem::path runFolder = RunTempFolder();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TCollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const TPair &p : Pairs()) {
        auto a = reporter.runs.find(p.ours);
        if (a == reporter.runs.end())
            continue; // filtered out on the command line
        double va = 0, vb = 0;
        std::string ua, ub;
        if (!Figure(p, a->second, va, ua))
            continue;
        bool complete = true;
        for (const std::string &name : p.parts.empty() ? std::vector<std::string>{p.baseline} : p.parts) {
            auto b = reporter.runs.find(name);
            double v = 0;
            if (b == reporter.runs.end() || !Figure(p, b->second, v, ub)) {
                complete = false;
                break;
            }
            vb += v;
        }
        if (!complete)
            continue;
        std::printf("RESULT %s/%s: ours %s %s, baseline %s %s, ratio %s\n", ProgramName().c_str(),
                    p.caseName.c_str(), NumberText(va).c_str(), ua.c_str(), NumberText(vb).c_str(),
                    ub.c_str(), NumberText(vb != 0 ? va / vb : 0.0, 4).c_str());
    }
    for (const auto &[name, f] : Computed())
        std::printf("RESULT %s/%s: ours %s %s, baseline %s %s, ratio %s\n", ProgramName().c_str(),
                    name.c_str(), NumberText(f.Ours).c_str(), f.Unit.c_str(), NumberText(f.Baseline).c_str(),
                    f.Unit.c_str(), NumberText(f.Baseline != 0 ? f.Ours / f.Baseline : 0.0, 4).c_str());
    benchmark::Shutdown();
    std::error_code ignored;
    if (!runFolder.empty())
        std::filesystem::remove_all(runFolder, ignored);
    return 0;
}

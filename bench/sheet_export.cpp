// Plan sheet outputs of the editor.
//   bmp_stream: an A1 sheet at 300 DPI (7016 x 9933 pixels, 209 MB of bitmap) over the generated street of
//     10^5 vertices at 1:200 exported as a BMP file, rows streamed a row of tiles at a time. Baseline: the
//     floor of that job, as many blank tiles of the same surface cleared and read back and the same bytes
//     written to a file. The peak memory the export adds is set against a quarter of the bitmap.
//   packed_progress: the same sheet's packed print file with the editor's progress callback (bars and the
//     window's messages before every tile) against the job without a callback; and, measured inside the
//     same jobs, a job with the callback against that job less the callback's own time.
//   select_referenced: "select the items referring to an axis" on generated streets of 10^4 and 10^5
//     vertices whose every item refers to one axis, against a raw pass over the items' reference axes.
#include "A1SheetScene.h"
#include "BenchSupport.h"

#include "editors/CustomEditors.h"
#include "engine/DxRenderer.h"
#include "engine/Streams.h"
#include "exchange/PlanDefineEditorForm.h"
#include "exchange/PlanDefineItem.h"
#include "exchange/RegisterExchange.h"
#include "exchange/SheetBmpWriter.h"
#include "model/AbstractItem.h"
#include "model/ItemList.h"
#include "model/StreetStructure.h"
#include "platform/gdi/Bitmap.h"
#include "tools/make-street/ObjectFillers.h"
#include "tools/make-street/StreetGen.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>

#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <string>

namespace {

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "sheet_export";
    static char *argv[] = {name, nullptr};
    // Kept to the end of the process: GL contexts cannot be torn down from static destructors.
    alignas(QApplication) static unsigned char storage[sizeof(QApplication)];
    static QApplication *app = new (storage) QApplication(argc, argv);
    (void)app;
}

// A figure of /proc/self/status in megabytes ("VmHWM", "VmRSS").
double StatusMB(const std::string &field) {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        double kb = 0;
        if (key == field + ":" && in >> kb)
            return kb / 1024;
        in.ignore(1 << 12, '\n');
    }
    return 0;
}

// The peak resident size starts again from the present one.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The A1 sheet, and a folder for the files.
struct TScene : spbench::TA1SheetScene {
    QTemporaryDir Dir;
    std::string File(const char *name) const { return QDir(Dir.path()).filePath(name).toStdString(); }
    double BitmapMB() const {
        return double(TSheetBmpWriter::FileSize(Sheet->BmpWidthPx(), Sheet->BmpHeightPx())) / (1 << 20);
    }
};

TScene &Scene() {
    EnsureApplication();
    // Kept to the end of the process; its folder of bitmaps (some 400 MB) goes with the run's folder.
    static TScene *scene = new TScene;
    return *scene;
}

void BM_BmpExport(benchmark::State &state) {
    TScene &s = Scene();
    // The first output of the process also brings up the renderer and its surfaces, which every later
    // output shares: that is not what a bitmap adds, so a packed file (written to disk, no bitmap rows)
    // is made before anything is measured.
    static const bool warm = (s.Sheet->RenderPrintFileTo(s.File("warm.ZPrint"), true), true);
    (void)warm;
    double grown = 0;
    for (auto _ : state) {
        const double before = StatusMB("VmRSS");
        ResetPeak();
        s.Sheet->RenderBmpFile(s.File("sheet.bmp"), true);
        grown = std::max(grown, StatusMB("VmHWM") - before);
    }
    state.counters["MB"] = grown;
}

// As many blank tiles of the surface of the export cleared and read back, and the file's bytes written.
void BM_BmpFloor(benchmark::State &state) {
    TScene &s = Scene();
    const int tiles = s.Tiles(TPlanDefineItem::DCTileSize);
    const int64_t size = TSheetBmpWriter::FileSize(s.Sheet->BmpWidthPx(), s.Sheet->BmpHeightPx());
    TSurfaceRenderer r(TPlanDefineItem::DCTileSize + 4, TPlanDefineItem::DCTileSize + 4);
    TBitmap bitmap;
    const std::vector<uint8_t> chunk(std::size_t(4) << 20, 0xFF);
    for (auto _ : state) {
        for (int i = 0; i < tiles; ++i) {
            r.BeginDraw();
            r.Clear(0xFFFFFFFF, true, false, false);
            r.EndDraw();
            r.CopyToBitmap(bitmap);
        }
        TSaveFileStream file(s.File("floor.bmp"));
        for (int64_t left = size; left > 0; left -= int64_t(chunk.size()))
            file.WriteBuffer(chunk.data(), std::min<int64_t>(left, int64_t(chunk.size())));
        file.Commit();
    }
    state.counters["MB"] = s.BitmapMB() / 4;
}

// One job before the measured ones, in both of the pair: whichever of them runs first after the bitmap
// benchmarks otherwise pays for the allocator handing out fresh pages (page faults and zeroing where the
// GL device of the job is made), a cost of running order, not of the progress window.
void WarmUpJob(TScene &s, const TPlanTileCallback &progress) {
    TMemoryStream m;
    s.Sheet->RenderPrintFile(m, true, progress);
}

void BM_PackedWithProgress(benchmark::State &state) {
    TScene &s = Scene();
    TPlanDefineEditorForm form;
    form.BindItem(*s.Sheet);
    // The callback's own time, summed over the measured jobs: what the window adds to a job, measured
    // inside it, beside the pair's difference (which jobs' spread from run to run can hide or exceed).
    std::chrono::steady_clock::duration inCallback{};
    const TPlanTileCallback progress = [&form, &inCallback](int column, int row, int lastColumn, int lastRow,
                                                            bool &stop) {
        const auto start = std::chrono::steady_clock::now();
        form.Progress(column, row, lastColumn, lastRow, stop);
        stop = false;
        inCallback += std::chrono::steady_clock::now() - start;
    };
    WarmUpJob(s, progress);
    inCallback = {};
    std::chrono::steady_clock::duration inJobs{};
    for (auto _ : state) {
        TMemoryStream m;
        const auto start = std::chrono::steady_clock::now();
        s.Sheet->RenderPrintFile(m, true, progress);
        inJobs += std::chrono::steady_clock::now() - start;
    }
    const double jobs =
        std::chrono::duration<double, std::milli>(inJobs).count() / double(state.iterations());
    const double callback =
        std::chrono::duration<double, std::milli>(inCallback).count() / double(state.iterations());
    spbench::ComputedResult("packed_progress_job_vs_job_less_callback", jobs, jobs - callback, "ms");
}

void BM_PackedAlone(benchmark::State &state) {
    TScene &s = Scene();
    WarmUpJob(s, {});
    for (auto _ : state) {
        TMemoryStream m;
        s.Sheet->RenderPrintFile(m, true);
    }
}

// A generated street whose every item refers to its first axis, that axis selected.
struct TReferScene {
    TStreetStructure Street;
    TAbstractItem *Axis = nullptr;
    explicit TReferScene(int vertices) {
        GenerateStreet(Street, {.Vertices = vertices, .Seed = 11});
        Axis = Street.Lists(AxisTypeCode).Items(0);
        for (int code = 0; code < ItemTypeCount; ++code)
            for (int i = 0; i < Street.Lists(code).Count(); ++i)
                if (TAbstractItem *item = Street.Lists(code).Items(i); item != Axis)
                    item->SetReferAxis(Axis);
    }
};

TReferScene &ReferScene(int vertices) {
    EnsureApplication();
    static std::map<int, std::unique_ptr<TReferScene>> scenes;
    auto &s = scenes[vertices];
    if (!s) {
        UseObjectClasses();
        s = std::make_unique<TReferScene>(vertices);
    }
    return *s;
}

void BM_SelectReferenced(benchmark::State &state) {
    TReferScene &s = ReferScene(int(state.range(0)));
    TEditorHost host;
    host.Street = [&s] { return &s.Street; };
    SetEditorHost(host);
    for (auto _ : state) {
        s.Street.Selection().Clear();
        s.Street.Selection().AddItem(s.Axis);
        TCustomEditorsDataModule::SelectReferenced();
        benchmark::DoNotOptimize(s.Street.Selection().Count());
    }
    SetEditorHost({});
    state.counters["selected"] = double(s.Street.Selection().Count());
}

void BM_RawReferPass(benchmark::State &state) {
    TReferScene &s = ReferScene(int(state.range(0)));
    for (auto _ : state) {
        int n = 0;
        for (int code = 0; code < ItemTypeCount; ++code) {
            const TItemList &list = s.Street.Lists(code);
            for (int i = 0; i < list.Count(); ++i)
                n += list.Items(i)->GetReferAxis() == s.Axis;
        }
        benchmark::DoNotOptimize(n);
    }
}

BENCHMARK(BM_BmpExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_BmpFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PackedWithProgress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_PackedAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_SelectReferenced)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawReferPass)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

[[maybe_unused]] const bool registered = [] {
    spbench::ResultPair("bmp_stream", "BM_BmpExport/iterations:2/real_time",
                        "BM_BmpFloor/iterations:2/real_time");
    spbench::ResultPair("bmp_stream_peak_memory_vs_quarter_bitmap", "BM_BmpExport/iterations:2/real_time",
                        "BM_BmpFloor/iterations:2/real_time", spbench::TFigure::Counter, "MB", "MB");
    spbench::ResultPair("packed_progress", "BM_PackedWithProgress/iterations:8/real_time",
                        "BM_PackedAlone/iterations:8/real_time");
    for (const char *n : {"10000", "100000"})
        spbench::ResultPair(std::string("select_referenced_") + n,
                            std::string("BM_SelectReferenced/") + n + "/real_time",
                            std::string("BM_RawReferPass/") + n + "/real_time");
    return true;
}();

} // namespace

// CAD exchange. (a) import: a ".pll" of 10^5 polylines and arcs (2 to 20 vertices) and a ".pnt" of 10^5
// block insertions, read from their files and imported into an empty street, against reading the same
// bytes into memory. (b) export: every item of the generated street of 10^6 vertices into a DXF drawing
// (mapped, formatted by dxflib's writer, spliced into the template, written through a temporary file) with
// its selection script, against writing the same mapped coordinates as plain text lines with the same
// digits through a temporary file.
#include "BenchSupport.h"

#include "engine/Cp1251.h"
#include "exchange/AcadExport.h"
#include "exchange/CadTextImport.h"
#include "exchange/RegisterExchange.h"
#include "model/AbstractItem.h"
#include "model/ItemList.h"
#include "model/StreetStructure.h"
#include "platform/cad/DxfDocument.h"
#include "tools/make-street/ObjectFillers.h"
#include "tools/make-street/StreetGen.h"

#include <QSaveFile>
#include <QTemporaryDir>

#include <charconv>
#include <fstream>
#include <memory>
#include <random>

namespace {

// Count used for both files: the .pll gets this many records (every tenth an arc, the rest
// polylines) and the .pnt gets this many block insertions.
constexpr int Records = 100000;
constexpr int StreetVertices = 1000000;

// Calling std::to_chars with no format or precision gives the shortest text that reads back to the
// same double. The returned ptr marks where the text ends, and the string is built from buf up to
// it, so no terminating NUL is needed.
std::string Number(double v) {
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// A point line with "," as the separator half the time.
std::string PointLine(double x, double y, bool comma) {
    // The z field is always written as 0, and the line ends with a trailing ";".
    std::string s = Number(x) + ";" + Number(y) + ";0;";
    // Every '.' becomes ','. For example, 12.5 and -3.25 give "12,5;-3,25;0;".
    if (comma)
        for (char &c : s)
            if (c == '.')
                c = ',';
    return s;
}

// Generates both files once into a temporary directory owned by this object, so the files last as
// long as the object does.
struct TImportFiles {
    QTemporaryDir Dir;
    std::string Pll, Pnt;
    TImportFiles() {
        // The fixed seed gives the same file bytes on every run.
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> coord(-5000, 5000), angle(0, 6.28);
        std::uniform_int_distribution<int> count(2, 20);
        std::string pll, pnt;
        for (int r = 0; r < Records; ++r) {
            // The separator alternates by record: even records use '.', odd records use ','.
            const bool comma = r % 2 == 1;
            // Records 9, 19, 29 and so on are arcs, which gives 10^4 arcs and 9*10^4 polylines.
            // The radius is 1 + r % 17, within 1 to 17; for r = 9 it is 10.
            if (r % 10 == 9) {
                pll += "Arc\r\n" + PointLine(coord(rng), coord(rng), comma) + "\r\n" + Number(1 + r % 17) +
                       "\r\n" + Number(angle(rng)) + "\r\n" + Number(angle(rng)) + "\r\n";
            } else {
                // A polyline record gives its vertex count (2 to 20) on the line before its
                // vertices.
                const int n = count(rng);
                pll += "LWPolyLine\r\n" + std::to_string(n) + "\r\n";
                double x = coord(rng), y = coord(rng);
                // Each vertex steps by (1.5, 0.25) from a random start, so neighbouring vertices
                // never coincide.
                for (int k = 0; k < n; ++k, x += 1.5, y += 0.25)
                    pll += PointLine(x, y, comma) + "\r\n";
            }
            pnt += "BlockRef\r\nB\r\n" + Number(angle(rng)) + "\r\n" +
                   PointLine(coord(rng), coord(rng), comma) + "\r\n";
        }
        Pll = (Dir.path() + "/lines.pll").toStdString();
        Pnt = (Dir.path() + "/blocks.pnt").toStdString();
        // Binary mode writes the "\r\n" endings unchanged. Each temporary stream is flushed and
        // closed at the end of its statement.
        std::ofstream(Pll, std::ios::binary) << pll;
        std::ofstream(Pnt, std::ios::binary) << pnt;
    }
};

// The function-local static builds the files on the first call, which comes before any timed loop,
// and both import benchmarks share them.
TImportFiles &ImportFiles() {
    static TImportFiles files;
    return files;
}

void BM_ReadBytes(benchmark::State &state) {
    const TImportFiles &f = ImportFiles();
    for (auto _ : state) {
        for (const std::string &file : {f.Pll, f.Pnt}) {
            // Opening with ios::ate puts the position at the end, so tellg() gives the file size
            // before seekg(0) rewinds.
            std::ifstream in(file, std::ios::binary | std::ios::ate);
            std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
            in.seekg(0);
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            benchmark::DoNotOptimize(bytes.data());
        }
    }
}

void BM_Import(benchmark::State &state) {
    // The comma expression registers the classes once, on the first run of this benchmark, before
    // any street is made or imported into.
    static const bool classes = (UseObjectClasses(), RegisterExchangeObjects(), true);
    (void)classes;
    const TImportFiles &f = ImportFiles();
    int items = 0;
    for (auto _ : state) {
        // A fresh empty street each iteration keeps imports from piling up on earlier ones.
        auto street = std::make_unique<TStreetStructure>();
        const TCadImportResult lines = ImportPolylines(*street, SplitCadTextLines(ReadCadTextFile(f.Pll)),
                                                       DesignLineTypeCode, "lines.pll");
        const TCadImportResult blocks =
            ImportBlockRefs(*street, SplitCadTextLines(ReadCadTextFile(f.Pnt)), KolodTypeCode, "blocks.pnt");
        // Holds the item count from the last iteration only.
        items = int(lines.Items.size() + blocks.Items.size());
        // Destroying the street is left out of the timing.
        state.PauseTiming();
        street.reset();
        state.ResumeTiming();
    }
    state.counters["items"] = items;
}

// ---- Export

const char *const Template =
    "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  9\n$DWGCODEPAGE\n  3\n"
    "ANSI_1251\n  9\n$HANDSEED\n  5\n30\n  0\nENDSEC\n  0\nSECTION\n  2\nTABLES\n  0\n"
    "TABLE\n  2\nLAYER\n  5\n2\n 70\n1\n  0\nLAYER\n  5\n10\n  2\n0\n 70\n0\n 62\n7\n  6\n"
    "Continuous\n  0\nENDTAB\n  0\nTABLE\n  2\nBLOCK_RECORD\n  5\n1\n 70\n1\n  0\n"
    "BLOCK_RECORD\n  5\n1F\n  2\n*Model_Space\n  0\nENDTAB\n  0\nENDSEC\n  0\nSECTION\n  2\n"
    "BLOCKS\n  0\nBLOCK\n  5\n20\n  8\n0\n  2\nB\n 70\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n  3\n"
    "B\n  0\nENDBLK\n  5\n21\n  8\n0\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\n"
    "ENDSEC\n  0\nEOF\n";

// Members are initialised in declaration order, so Classes runs the registration before Street is
// constructed.
struct TExportScene {
    bool Classes = (UseObjectClasses(), RegisterExchangeObjects(), true);
    TStreetStructure Street;
    std::vector<TAbstractItem *> Items;
    QTemporaryDir Dir;
    QString TemplatePath;
    // The mapped points of every item, as the export sends them.
    std::vector<TXYZArray_Dbl> Mapped;
    std::size_t Vertices = 0;

    TExportScene() {
        GenerateStreet(Street, TStreetGenOptions{StreetVertices, 1});
        const TBilinearMapRec map = DefaultBilinearMap();
        for (int code = 0; code < ItemTypeCount; ++code)
            for (const auto &item : Street.Lists(code)) {
                // Geometry is ensured before Dense() is read.
                item->Points.EnsureGeometry();
                Items.push_back(item.get());
                const TXYZArray &d = item->Points.Dense();
                // The dense line is used when it has at least two points; otherwise the item's own
                // points are used. Either way a copy is taken.
                const TXYZArray source = d.size() < 2 ? item->Points.GetPoints() : d;
                TXYZArray_Dbl points;
                for (const TXYZ &p : source) {
                    TXYZ_Dbl m;
                    MapBilinear(map, p.x, p.y, m.x, m.y);
                    points.push_back(m);
                }
                Vertices += points.size();
                Mapped.push_back(std::move(points));
            }
        // The template goes into the temporary directory so that each export iteration opens it
        // from a file.
        TemplatePath = Dir.path() + "/template.dxf";
        std::ofstream(TemplatePath.toStdString(), std::ios::binary) << Template;
    }
};

// Built on the first call, outside the timed loops, and shared by BM_Export and BM_WriteLines.
TExportScene &ExportScene() {
    static TExportScene scene;
    return scene;
}

void BM_Export(benchmark::State &state) {
    TExportScene &scene = ExportScene();
    for (auto _ : state) {
        // The template is reopened each iteration, so no iteration adds to the previous one's
        // output. The codec pair converts CP1251 in both directions.
        const auto doc = TDxfDocument::Open(scene.TemplatePath, {Cp1251ToUnicode, UnicodeToCp1251});
        // Layer "0" and block "B" are both defined in Template: "0" in its LAYER table and "B" in
        // its BLOCKS section.
        const QStringList handles = AcadExportItems(doc->Document(), scene.Items, "0", "B");
        AcadSelectByHandles(doc->Document(), handles);
        doc->WriteOutput();
    }
    state.counters["items"] = double(scene.Items.size());
    state.counters["vertices"] = double(scene.Vertices);
}

void BM_WriteLines(benchmark::State &state) {
    TExportScene &scene = ExportScene();
    for (auto _ : state) {
        // Each point becomes one line, "x y".
        std::string text;
        for (const TXYZArray_Dbl &points : scene.Mapped)
            for (const TXYZ_Dbl &p : points) {
                text += Number(p.x);
                text += ' ';
                text += Number(p.y);
                text += '\n';
            }
        // QSaveFile writes to a temporary file and only replaces lines.txt when commit() succeeds.
        QSaveFile file(scene.Dir.path() + "/lines.txt");
        // A failed open, a short write or a failed commit marks the benchmark as an error, but the
        // loop still goes on.
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit())
            state.SkipWithError("the lines were not written");
    }
}

BENCHMARK(BM_ReadBytes)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Import)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteLines)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Export)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs during static initialisation. The names must match the ones the benchmark library builds
// from the function name, "/iterations:N" and "/real_time".
const bool Registered = [] {
    spbench::ResultPair("import", "BM_Import/iterations:3/real_time", "BM_ReadBytes/iterations:5/real_time");
    spbench::ResultPair("export", "BM_Export/iterations:3/real_time", "BM_WriteLines/iterations:3/real_time");
    return true;
}();

} // namespace

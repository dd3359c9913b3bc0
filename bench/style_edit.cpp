// Style editing. One live width change of a line style on a street of 10^4 design lines in 8 library
// styles, typed into the line-style dialog's width field (the street marked, the lines of that style
// rebuilt), against rebuilding only that style's lines, found beforehand (goal: ratio <= 2 and under 50 ms).
// The street summary of the generated 10^5-vertex street against summing the polygons' areas in a plain loop
// (goal: ratio <= 1.5).
#include "BenchSupport.h"

#include "editors/StreetInfoForm.h"
#include "editors/StyleLibraryForms.h"
#include "model/DesignLibs.h"
#include "model/ItemList.h"
#include "model/ItemTypes.h"
#include "model/PolygonItem.h"
#include "model/StreetStructure.h"
#include "objects/DesignLine.h"
#include "shell/FloatSpinEdit.h"
#include "tools/make-street/ObjectFillers.h"
#include "tools/make-street/StreetGen.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// 10000 lines in 100 columns fill 100 rows, and line i takes style i % 8.
constexpr int Lines = 10000, Styles = 8, Columns = 100;

// One QApplication for the process, built lazily. The offscreen platform is set before
// construction, so no display is needed. argc and argv are static because Qt requires them to
// outlive the application object.
QApplication &App() {
    static int argc = 1;
    static char name[] = "style_edit";
    static char *argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}

// Registered is declared before Street, so UseObjectClasses runs before the street is constructed,
// since members are initialised in declaration order.
struct TLineStreet {
    bool Registered = (UseObjectClasses(), true);
    TStreetStructure Street;
    TDsnLineDef *Changed = nullptr;
    std::vector<TAbstractItem *> Users;

    // Clones style 0 until there are 8 styles, publishes them, lays out the lines, and records
    // style 3 and its lines. Graphics are built once, so the benchmarks time only rebuilds.
    TLineStreet() {
        AddDesignLibraries(Street);
        TDsnLineDefList &defs = Street.LineDefs();
        const TDsnLineDef &model = *defs.Items(0);
        // Adds nothing if the libraries already give 8 styles. Each clone is named after the count
        // just reached: growing from 1 to 2 names it "Стиль 2".
        while (defs.Count() < Styles) {
            TDsnLineDef *def = defs.Add();
            CopyDefinition(model, *def);
            def->Name = Cp1251String("Стиль " + std::to_string(defs.Count()));
        }
        defs.PublishBatches(Street);
        const std::vector<Cp1251String> names = defs.GetNames();
        for (int i = 0; i < Lines; ++i) {
            auto *l = dynamic_cast<TDesignLineItem *>(Street.Lists(DesignLineTypeCode).AddNew());
            const float cx = float(i % Columns) * 10, cy = float(i / Columns) * 10;
            for (int k = 0; k < 6; ++k)
                l->Points.InsertNewPoint(k, {cx + 1.6f * float(k), cy + float(k % 2) * 0.7f, 0});
            l->SetWidth(0.3f);
            l->SetExtDef(names[std::size_t(i % Styles)]);
        }
        // With 10000 lines, i % 8 == 3 picks 1250 of them when the style names differ.
        Changed = defs.Items(3);
        for (const auto &item : Street.Lists(DesignLineTypeCode))
            if (dynamic_cast<TDesignLineItem &>(*item).ExtDef() == Changed->Name)
                Users.push_back(item.get());
        Street.UpdateGraphics(TItemTypeSet{DesignLineTypeCode});
    }
};

TLineStreet &LineStreet() {
    static TLineStreet street;
    return street;
}

// The typed width alternates between 0.25 and 0.2, so each iteration is a real change that goes
// through the dialog's field.
void BM_LineStyleChange(benchmark::State &state) {
    App();
    TLineStreet &s = LineStreet();
    TLineDefsEditorForm dialog(s.Street.LineDefs(), s.Street);
    dialog.Select(3);
    auto *width = dialog.findChild<TFloatSpinEdit *>(QStringLiteral("WidthEdit"));
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        width->setText(wide ? QStringLiteral("0.25") : QStringLiteral("0.2"));
        s.Street.UpdateGraphics(TItemTypeSet{DesignLineTypeCode});
    }
    // A field that took nothing would time an idle loop.
    if (s.Changed->Width != (wide ? 0.25f : 0.2f) || !s.Street.Modified()) {
        // The check compares the width with that of the last iteration. wide flips every time, so
        // after an odd number of iterations it is 0.25. The street must also be marked modified.
        std::fprintf(stderr, "the width typed into the dialog did not reach the style\n");
        std::exit(1);
    }
}

// Writes the width straight into the style, invalidates only the lines found beforehand and
// rebuilds, alternating the same two values.
void BM_RebuildStyleLines(benchmark::State &state) {
    TLineStreet &s = LineStreet();
    float width = 0.2f;
    for (auto _ : state) {
        width = width == 0.2f ? 0.25f : 0.2f;
        s.Changed->Width = width;
        for (TAbstractItem *item : s.Users)
            item->Points.InvalidateGraphics();
        s.Street.UpdateGraphics(TItemTypeSet{DesignLineTypeCode});
    }
}

// Registered comes first here for the same reason as in TLineStreet.
struct TGenerated {
    bool Registered = (UseObjectClasses(), true);
    TStreetStructure Street;
    TGenerated() {
        GenerateStreet(Street, {100000, 1});
        // Areas are computed once and kept: both sides then read the kept ones.
        for (int code = 0; code < ItemTypeCount; ++code)
            for (const auto &item : Street.Lists(code))
                if (auto *p = dynamic_cast<TPolygonItem *>(item.get()))
                    benchmark::DoNotOptimize(p->Area());
    }
};

TGenerated &Generated() {
    static TGenerated street;
    return street;
}

void BM_StreetInfo(benchmark::State &state) {
    TGenerated &g = Generated();
    for (auto _ : state)
        benchmark::DoNotOptimize(StreetSummaryLines(g.Street));
}

// Sums only the road, pavement and lawn lists. The sum is reset each iteration.
void BM_SumAreas(benchmark::State &state) {
    TGenerated &g = Generated();
    for (auto _ : state) {
        double sum = 0;
        for (int code : {RoadWayTypeCode, TrotuarTypeCode, GazonTypeCode})
            for (const auto &item : g.Street.Lists(code))
                if (auto *p = dynamic_cast<TPolygonItem *>(item.get()))
                    sum += p->Area();
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_LineStyleChange)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RebuildStyleLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreetInfo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SumAreas)->Unit(benchmark::kMillisecond)->UseRealTime();

// Pairs each dialog or summary benchmark with its plain baseline by their real-time names.
const bool registered = [] {
    spbench::ResultPair("line_style_change", "BM_LineStyleChange/real_time",
                        "BM_RebuildStyleLines/real_time");
    spbench::ResultPair("street_info", "BM_StreetInfo/real_time", "BM_SumAreas/real_time");
    return true;
}();

} // namespace

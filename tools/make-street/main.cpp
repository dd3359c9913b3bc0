// make-street: writes a synthetic street file of a chosen size, for benchmarks, fuzz seeds and tests.
//   make-street [--vertices N] [--seed S] [--faults K] [--fragment] OUTPUT
//   make-street --sample OUTPUT
// With --fragment the output is an item fragment (the copy buffer) of every third item instead. With
// --sample it is the small sample street that `make run` opens (examples/Street.zrv), with the raster it lays
// under itself beside it ("Street.ZSub"). --faults K plants the
// passport checks' faults every K blocks and prints how many of each.
#include "ObjectFillers.h"
#include "PlantedFaults.h"
#include "SampleStreet.h"
#include "StreetGen.h"

#include "engine/NumText.h"
#include "exchange/RegisterExchange.h"
#include "model/AbstractItem.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: make-street [--vertices N] [--seed S] [--faults K] [--fragment] OUTPUT\n       "
                 "make-street --sample OUTPUT\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    TStreetGenOptions options;
    std::string output;
    bool fragment = false, sample = false;
    int faults = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        int32_t v = 0;
        if ((arg == "--vertices" || arg == "--seed" || arg == "--faults") && i + 1 < argc) {
            if (!TryStrToInt(argv[++i], v) || v < 0)
                return Usage();
            if (arg == "--vertices")
                options.Vertices = v;
            else if (arg == "--faults")
                faults = v;
            else
                options.Seed = static_cast<uint32_t>(v);
        } else if (arg == "--fragment") {
            fragment = true;
        } else if (arg == "--sample") {
            sample = true;
        } else if (!arg.empty() && arg[0] != '-' && output.empty()) {
            output = arg;
        } else {
            return Usage();
        }
    }
    if (output.empty())
        return Usage();
    try {
        UseObjectClasses();
        RegisterExchangeObjects();
        TStreetStructure street;
        if (sample) {
            MakeSampleStreet(street);
            // The raster goes beside the street, under the name the street stores.
            const std::filesystem::path raster =
                std::filesystem::path(output).parent_path() / SampleRasterName;
            WriteSampleRaster(raster.string());
        } else
            GenerateStreet(street, options);
        if (faults > 0 && !sample) {
            const TPlantedFaults n = PlantPasspFaults(street, StreetGenBlocks(options), faults);
            std::printf(
                "planted: %d unattached curbs, %d points near an outline, %d curbs to split, %d odd joins, "
                "%d doubled edges, %d overlaps\n",
                n.UnattachedCurbs, n.PointsNearOutline, n.CurbSplits, n.AtypicalJoins, n.DuplicateEdges,
                n.AreaOverlaps);
        }
        if (fragment) {
            TConnectedItems copy(false);
            int n = 0;
            for (int code = 0; code < ItemTypeCount; ++code)
                for (int i = 0; i < street.Lists(code).Count(); ++i)
                    if (n++ % 3 == 0)
                        copy.AddItem(street.Lists(code).Items(i));
            TMemoryStream bytes;
            copy.SaveIndependent(bytes);
            bytes.SaveToFile(output);
        } else {
            street.SaveToFile(output);
        }
        std::printf("%s: %d vertices\n", output.c_str(), street.Pool().Count());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make-street: %s\n", e.what());
        return 1;
    }
    return 0;
}

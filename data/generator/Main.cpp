// sp_datagen SOURCE_DIR OUTPUT_DIR: writes every data file of the program from the tables of data/.
#include "Generators.h"

#include "engine/Streams.h"

#include <cstdio>
#include <exception>

namespace datagen {

void WriteDataFile(const TContext &ctx, const std::string &relName, const std::string &bytes) {
    // Building the path from a u8string makes the relative name be read as UTF-8, whatever the
    // narrow code page is; its folders are created before the bytes are saved.
    const std::filesystem::path file =
        ctx.out / std::filesystem::path(std::u8string(relName.begin(), relName.end()));
    std::filesystem::create_directories(file.parent_path());
    SaveBytesToFile(file.string(), bytes.data(), bytes.size());
}

} // namespace datagen

namespace {

// Generators run in this order, and the first one that throws stops the run, so the ones after it
// write nothing.
const struct {
    const char *name;
    void (*run)(const datagen::TContext &);
} Generators[] = {
    {"line markings", datagen::GenerateLineMarkings},
    {"curb widths", datagen::GenerateCurbWidths},
    {"pictures", datagen::GeneratePictures},
    {"traffic lights", datagen::GenerateTrafficLights},
    {"signs", datagen::GenerateSigns},
    {"arrow symbols", datagen::GenerateArrowSymbols},
    {"road glyphs", datagen::GenerateRoadGlyphs},
};

} // namespace

int main(int argc, char **argv) {
    // The exit code is 2 for a wrong argument count, 1 when a generator throws (its name and
    // message go to stderr), and 0 when all of them finish.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE_DIR OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const datagen::TContext ctx{argv[1], argv[2]};
    for (const auto &g : Generators) {
        try {
            g.run(ctx);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "sp_datagen: %s: %s\n", g.name, e.what());
            return 1;
        }
    }
    return 0;
}

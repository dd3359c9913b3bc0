// make-sublayer OUT.ZSub [options]: writes a raster sub-layer file.
#include "tools/make-sublayer/MakeSubLayer.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

int Usage(const char *self) {
    std::fprintf(stderr,
                 "usage: %s OUT.ZSub [--tiles CxR] [--picture photo|checker] [--seed N] [--square N]\n"
                 "       [--distinct N]\n"
                 "  --tiles     level-1 tiles across and down (default 2x2)\n"
                 "  --picture   photo-like (default) or a black and white checker\n"
                 "  --seed      of the photo-like picture (default 1)\n"
                 "  --square    checker squares in pixels (default 32)\n"
                 "  --distinct  only N distinct tiles per level, shared by the others (large rasters)\n",
                 self);
    return 2;
}

} // namespace

// Options may come in any order; a later non-option argument replaces an earlier output name.
int main(int argc, char **argv) {
    if (argc < 2)
        return Usage(argv[0]);
    makesublayer::TSubLayerSpec spec;
    // The default is 2 x 2, overriding the spec's own 1 x 1 default.
    spec.Columns = spec.Rows = 2;
    std::string out, picture = "photo";
    int seed = 1, square = 32;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            // Consumes the next argument and advances i so the loop skips it; a missing value
            // throws and exits with 1.
            auto value = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::runtime_error("missing value after " + a);
                return argv[++i];
            };
            if (a == "--tiles") {
                const std::string v = value();
                const auto x = v.find('x');
                if (x == std::string::npos)
                    throw std::runtime_error("--tiles wants CxR");
                // std::stoi throws on text with no leading number, and that failure also exits
                // with 1. Counts below 1 are rejected later, inside MakeSubLayer.
                spec.Columns = std::stoi(v.substr(0, x));
                spec.Rows = std::stoi(v.substr(x + 1));
            } else if (a == "--picture")
                picture = value();
            else if (a == "--seed")
                seed = std::stoi(value());
            else if (a == "--square")
                square = std::stoi(value());
            else if (a == "--distinct")
                spec.Distinct = std::stoi(value());
            else if (!a.empty() && a[0] == '-')
                return Usage(argv[0]);
            else
                out = a;
        }
        // Usage errors return 2, and failures while parsing or writing return 1.
        if (out.empty())
            return Usage(argv[0]);
        // An unknown picture name, or a checker square that is not positive, falls through to the
        // usage message; CheckerPicture divides by the square size.
        if (picture == "photo")
            spec.Pixel = makesublayer::PhotoPicture(uint32_t(seed));
        else if (picture == "checker" && square > 0)
            spec.Pixel = makesublayer::CheckerPicture(square);
        else
            return Usage(argv[0]);
        makesublayer::WriteSubLayer(out, spec);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make-sublayer: %s\n", e.what());
        return 1;
    }
    return 0;
}

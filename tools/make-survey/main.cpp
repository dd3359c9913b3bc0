// make-survey OUT.FVideo [options]: writes the synthetic survey of the known road scene.
#include "engine/NumText.h"
#include "model/StreetStructure.h"
#include "tools/make-survey/MakeSurvey.h"
#include "tools/make-survey/SceneStreet.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

// Prints the options to stderr and returns 2, which main passes on as the exit status; errors
// caught in main give 1 instead.
int Usage(const char *self) {
    std::fprintf(
        stderr,
        "usage: %s OUT.FVideo [--size WxH] [--quality Q] [--supersample N] [--seconds S]\n"
        "       [--ties N] [--lvideo FILE.LVideo] [--reference NAME] [--seed N] [--street FILE.zrv]\n"
        "       [--distortion K1] [--tilt]\n"
        "  --size         frame size, multiples of 16 (default 320x240)\n"
        "  --quality      codec quality (default 3)\n"
        "  --supersample  rays per pixel along each axis (default 2)\n"
        "  --seconds      only the first seconds of the drive (default: all of it)\n"
        "  --ties         0 to 3 tie points (default 3)\n"
        "  --lvideo       put the frames into this frame file\n"
        "  --reference    the frame file's name as the survey stores it (default: its bare name)\n"
        "  --street       also write the scene's road way and shoulders as a street file (at z = 0)\n"
        "  --distortion   the lenses' radial distortion K1, -0.2 .. 0.2 (negative: barrel); every\n"
        "                 stream's lens grid undoes it\n"
        "  --tilt         cameras pitched 6 degrees down and rolled 3, the platform 2 and -1\n",
        self);
    return 2;
}

} // namespace

// Options may come in any order, and a later one overrides an earlier one; the last bare argument
// is the output, and an unknown dash option ends parsing with the usage text. main checks no
// ranges itself; WriteSurvey throws on unusable options.
int main(int argc, char **argv) {
    if (argc < 2)
        return Usage(argv[0]);
    makesurvey::TSurveyOptions o;
    std::string out, streetFile;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            // Advances i past the value it returns, so the loop never reads a value as an option;
            // an option given last throws instead.
            auto value = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::runtime_error("missing value after " + a);
                return argv[++i];
            };
            if (a == "--size") {
                const std::string v = value();
                // Splits at the first 'x': "320x240" gives 320 and 240; std::stoi throws on a side
                // without leading digits, and that is caught below.
                const auto x = v.find('x');
                if (x == std::string::npos)
                    throw std::runtime_error("--size wants WxH");
                o.Width = std::stoi(v.substr(0, x));
                o.Height = std::stoi(v.substr(x + 1));
            } else if (a == "--quality")
                o.Quality = std::stoi(value());
            else if (a == "--supersample")
                o.Supersample = std::stoi(value());
            else if (a == "--seconds") {
                const std::string v = value();
                // Accepts a finite value only: infinities and NaN are refused along with
                // unparsable text.
                if (!TryStrToFloat(v, o.Seconds) || !std::isfinite(o.Seconds))
                    throw std::runtime_error("--seconds wants a number, not \"" + v + "\"");
            } else if (a == "--distortion") {
                const std::string v = value();
                if (!TryStrToFloat(v, o.Distortion) || !std::isfinite(o.Distortion))
                    throw std::runtime_error("--distortion wants a number, not \"" + v + "\"");
            } else if (a == "--tilt")
                o.Tilted = true;
            else if (a == "--ties")
                o.TieCount = std::stoi(value());
            else if (a == "--lvideo")
                o.FrameFile = value();
            else if (a == "--reference")
                o.FrameReference = value();
            else if (a == "--street")
                streetFile = value();
            else if (a == "--seed")
                o.Seed = static_cast<uint32_t>(std::stoul(value()));
            else if (!a.empty() && a[0] == '-')
                return Usage(argv[0]);
            else
                out = a;
        }
        if (out.empty())
            return Usage(argv[0]);
        // The survey is written before anything is printed, so a failure prints only the error
        // message.
        const makesurvey::TSurveyInfo info = makesurvey::WriteSurvey(out, o);
        std::size_t frames = 0;
        for (const auto &s : info.Streams)
            frames += s.size();
        // The frame count sums every stream; the file size is cast for %lld.
        std::printf("%s: %zu streams, %zu frames, %zu ties, %lld bytes", out.c_str(), info.Streams.size(),
                    frames, info.Ties.size(), static_cast<long long>(info.FileSize));
        if (!o.FrameFile.empty())
            std::printf("; frames in %s (%lld bytes)", o.FrameFile.c_str(),
                        static_cast<long long>(info.FrameFileSize));
        std::printf("\n");
        if (!streetFile.empty()) {
            // The street comes from the scene that WriteSurvey returns and is written only after
            // the survey has succeeded; if it throws, the survey file already exists but main
            // still returns 1.
            makesurvey::MakeSceneStreet(info.Scene)->SaveToFile(streetFile);
            std::printf("%s: the scene's street\n", streetFile.c_str());
        }
        return 0;
    } catch (const std::exception &e) {
        // Catches the exceptions of std::stoi and std::stoul as well as those of WriteSurvey, so
        // bad numbers and write failures alike exit with 1.
        std::fprintf(stderr, "make-survey: %s\n", e.what());
        return 1;
    }
}

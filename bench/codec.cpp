// The frame chain (unpack, dequantise and transform, colour conversion to 32-bit pixels) against
// libjpeg-turbo decoding a 4:2:0 JPEG of the same picture with the same quantisation steps to BGRX, one
// core; and the sharpening step against its scalar reference.
#include "BenchSupport.h"
#include "JpegFixture.h"

#include "engine/MyJpegColorSpace.h"
#include "engine/OrsekPeg.h"
#include "tools/codec-fixture/CodecFixture.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>
#include <turbojpeg.h>

namespace {

using Bytes = std::vector<uint8_t>;
// The same value goes to the coder, the frame encoder and the JPEG, so both decoders work with the
// same quantisation steps.
constexpr int Quality = 2;

struct TFixture {
    int W, H;
    Bytes Yuv, Frame, Jpeg;
};

// Looks up the cache by size. Each fixture lives in a unique_ptr, so references already handed out
// stay valid when the vector grows.
const TFixture &Fixture(int w, int h) {
    static std::vector<std::unique_ptr<TFixture>> cache;
    for (const auto &f : cache)
        if (f->W == w && f->H == h)
            return *f;
    auto f = std::make_unique<TFixture>();
    f->W = w;
    f->H = h;
    // Rows are 4*w bytes of BGRX; the multiplication is done in ptrdiff_t.
    const Bytes bgrx = codecfixture::TestPicture(w, h, 1);
    f->Yuv = codecfixture::BgrxToYuv420(bgrx.data(), w, h, 4 * static_cast<std::ptrdiff_t>(w));
    f->Frame = codecfixture::EncodeFrame(f->Yuv.data(), w, h, Quality);
    f->Jpeg = JpegWithOurSteps(bgrx, w, h, Quality);
    // Printed once per size, when its fixture is first built.
    std::fprintf(stderr, "%dx%d: packed frame %zu bytes, JPEG %zu bytes\n", w, h, f->Frame.size(),
                 f->Jpeg.size());
    cache.push_back(std::move(f));
    return *cache.back();
}

// kIsRate divides the value by elapsed time, so pixels × iterations / 1e6 becomes megapixels per
// second. A 1920x1088 frame counts as about 2.09 MP.
void SetRate(benchmark::State &state, int w, int h) {
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(w) * h * state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_OursChain(benchmark::State &state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const TFixture &f = Fixture(w, h);
    // The coder, the YUV buffer and the bitmap are set up before the loop, so only unpacking and
    // conversion are timed.
    TOrsekPegCoder coder(w, h, Quality);
    Bytes yuv(coder.ImageSize());
    TFrameBitmap bmp;
    bmp.SetSize(w, h);
    for (auto _ : state) {
        coder.UnPackImage(yuv.data(), coder.ImageSize(), f.Frame.data(),
                          static_cast<int32_t>(f.Frame.size()));
        YuvToBitmap(bmp, yuv.data(), w, h);
        benchmark::DoNotOptimize(bmp.Bits.data());
    }
    SetRate(state, w, h);
}

void TurboDecode(benchmark::State &state, int flags) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const TFixture &f = Fixture(w, h);
    // One decompressor handle serves every iteration and is destroyed after the loop.
    tjhandle tj = tjInitDecompress();
    Bytes out(static_cast<std::size_t>(w) * h * 4);
    for (auto _ : state) {
        if (tjDecompress2(tj, f.Jpeg.data(), static_cast<unsigned long>(f.Jpeg.size()), out.data(), w, w * 4,
                          h, TJPF_BGRX, flags) != 0) {
            // On a decode failure, the library's message is reported and the loop stops.
            state.SkipWithError(tjGetErrorStr2(tj));
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(tj);
    SetRate(state, w, h);
}

// Chroma replicated as ours does (no interpolating upsampler), accurate integer transform.
void BM_LibjpegTurbo(benchmark::State &state) {
    TurboDecode(state, TJFLAG_FASTUPSAMPLE);
}
// libjpeg-turbo's default decode (interpolating chroma upsampling), for reference.
void BM_LibjpegTurboDefault(benchmark::State &state) {
    TurboDecode(state, 0);
}

// The sharpen function is a template argument, so the SSE2 and reference versions run the same
// body.
template <void (*Sharpen)(uint8_t *, int32_t, int32_t, uint16_t)> void BM_Sharpen(benchmark::State &state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const TFixture &f = Fixture(w, h);
    // Copies the first w*h bytes of Yuv. The copy is sharpened in place, so each iteration works
    // on the previous iteration's output.
    Bytes plane(f.Yuv.begin(), f.Yuv.begin() + static_cast<std::ptrdiff_t>(w) * h);
    for (auto _ : state) {
        Sharpen(plane.data(), w, h, SharpenFactorFromPercent(30));
        benchmark::DoNotOptimize(plane.data());
    }
    SetRate(state, w, h);
}

void Sizes(benchmark::internal::Benchmark *b) {
    // Each benchmark runs at 1920x1088 and at 640x480.
    b->Args({1920, 1088})->Args({640, 480})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_OursChain)->Apply(Sizes);
BENCHMARK(BM_LibjpegTurbo)->Apply(Sizes);
BENCHMARK(BM_LibjpegTurboDefault)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Sharpen, SharpenYuvPlaneSse2)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Sharpen, SharpenYuvPlaneRef)->Apply(Sizes);

const bool registered = [] {
    using spbench::TFigure;
    // These strings match the "/1920/1088" argument suffixes the library adds to benchmark names.
    for (const char *size : {"1920/1088", "640/480"}) {
        const std::string s = size;
        spbench::ResultPair("chain_" + s, "BM_OursChain/" + s + "/real_time",
                            "BM_LibjpegTurbo/" + s + "/real_time", TFigure::Counter, "MP/s", "MP/s");
        spbench::ResultPair("chain_vs_default_" + s, "BM_OursChain/" + s + "/real_time",
                            "BM_LibjpegTurboDefault/" + s + "/real_time", TFigure::Counter, "MP/s", "MP/s");
        // Template benchmarks are named with their template argument in angle brackets.
        spbench::ResultPair("sharpen_" + s, "BM_Sharpen<SharpenYuvPlaneSse2>/" + s + "/real_time",
                            "BM_Sharpen<SharpenYuvPlaneRef>/" + s + "/real_time", TFigure::Counter, "MP/s",
                            "MP/s");
    }
    return true;
}();

} // namespace

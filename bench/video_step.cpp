// A step of the video view: the next frame read, decoded with 20 % sharpening, uploaded and drawn through
// its lens grid with the scene's street over it, on an off-screen 1280 x 720 target, finished by reading
// the image back. Alone, in the same run: decoding, uploading, and a redraw of an unchanged frame (the
// step's three parts), and libjpeg-turbo decoding a JPEG of the same picture and size. Surveys of the
// synthetic scene at 1920 x 1088 and 640 x 480.
#include "BenchSupport.h"
#include "JpegFixture.h"

#include "engine/DxRenderer.h"
#include "model/ItemTypes.h"
#include "model/StreetStructure.h"
#include "platform/d3d9/GLDevice.h"
#include "tools/make-survey/MakeSurvey.h"
#include "tools/make-survey/SceneStreet.h"
#include "video/VideoPlan2.h"

#include <QGuiApplication>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <turbojpeg.h>

namespace {

constexpr int ViewWidth = 1280, ViewHeight = 720;
// Frames of the front camera stepped through (the others are not rendered).
constexpr double Seconds = 3;

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "video_step";
    static char *argv[] = {name, nullptr};
    // Kept to the end of the process: GL contexts cannot be torn down from static destructors.
    alignas(QGuiApplication) static unsigned char storage[sizeof(QGuiApplication)];
    static QGuiApplication *app = new (storage) QGuiApplication(argc, argv);
    (void)app;
}

struct TView {
    std::string Folder, File;
    std::unique_ptr<TSurfaceRenderer> Renderer;
    std::unique_ptr<TStreetStructure> Street;
    std::unique_ptr<TVideoPlanDrawer2> Drawer;
    std::vector<uint8_t> Image;
    std::vector<uint8_t> Jpeg;
    int32_t Frames = 0;

    TView(int w, int h) {
        EnsureApplication();
        Folder = spbench::ScratchFolder("video_step").string();
        File = Folder + "/survey" + std::to_string(w) + ".FVideo";
        makesurvey::TSurveyOptions o;
        o.Width = w;
        o.Height = h;
        o.Supersample = 1;
        o.Seconds = Seconds;
        o.Render = [](int stream, int64_t) { return stream == 0; };
        const makesurvey::TSurveyInfo info = makesurvey::WriteSurvey(File, o);
        Street = makesurvey::MakeSceneStreet(info.Scene);
        Renderer = std::make_unique<TSurfaceRenderer>(CreateOffscreenDevice(ViewWidth, ViewHeight, true));
        Drawer = std::make_unique<TVideoPlanDrawer2>([this] { return Renderer.get(); },
                                                     [this] { return Street.get(); });
        if (!Drawer->OpenVideo(File, false))
            throw std::runtime_error("the survey did not open");
        Frames = Drawer->CurrentStream()->FrameCount();
        Image.resize(std::size_t(ViewWidth) * ViewHeight * 4);
        // The baseline's JPEG holds a picture of the survey at the same size.
        TFrameBitmap picture;
        Drawer->CurrentStream()->GetFrame(Frames / 2, picture);
        Jpeg = JpegWithOurSteps(picture.Bits, w, h, 3);
        std::fprintf(stderr, "%dx%d: %d frames, JPEG %zu bytes\n", w, h, Frames, Jpeg.size());
    }
    void Draw() {
        Renderer->BeginDraw();
        Drawer->Draw(FullTypeSet());
        Renderer->EndDraw();
        Renderer->Device().GetRenderTargetData(Image.data(), ViewWidth * 4);
    }
};

TView &View(int w, int h) {
    // Kept to the end of the process like the application: their devices cannot be torn down from static
    // destructors, after the GL driver has gone.
    static auto *views = new std::map<int, std::unique_ptr<TView>>;
    auto &v = (*views)[w];
    if (!v)
        v = std::make_unique<TView>(w, h);
    return *v;
}

void SetRate(benchmark::State &state) {
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Step(benchmark::State &state) {
    TView &v = View(int(state.range(0)), int(state.range(1)));
    int32_t frame = 0;
    for (auto _ : state) {
        frame = (frame + 1) % v.Frames;
        v.Drawer->SetFrameIndex(frame);
        v.Draw();
        benchmark::DoNotOptimize(v.Image.data());
    }
    SetRate(state);
}

void BM_Decode(benchmark::State &state) {
    TView &v = View(int(state.range(0)), int(state.range(1)));
    TFVideoStream &s = *v.Drawer->CurrentStream();
    TFrameBitmap bitmap;
    int32_t frame = 0;
    for (auto _ : state) {
        frame = (frame + 1) % v.Frames;
        s.GetFrame(frame, bitmap, true); // keyed on black, as the view decodes
        benchmark::DoNotOptimize(bitmap.Bits.data());
    }
    SetRate(state);
}

void BM_Upload(benchmark::State &state) {
    TView &v = View(int(state.range(0)), int(state.range(1)));
    v.Drawer->SetFrameIndex(1);
    v.Draw();
    TTexSphereCorrector3 &c = v.Drawer->Corrector();
    for (auto _ : state) {
        c.PictureChanged(true); // as the view's decode leaves it
        c.UploadPicture(*v.Renderer);
    }
    SetRate(state);
}

void BM_Redraw(benchmark::State &state) {
    TView &v = View(int(state.range(0)), int(state.range(1)));
    v.Drawer->SetFrameIndex(2);
    v.Draw();
    for (auto _ : state) {
        v.Draw();
        benchmark::DoNotOptimize(v.Image.data());
    }
    SetRate(state);
}

void BM_LibjpegTurbo(benchmark::State &state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    TView &v = View(w, h);
    tjhandle tj = tjInitDecompress();
    std::vector<uint8_t> out(std::size_t(w) * h * 4);
    for (auto _ : state) {
        if (tjDecompress2(tj, v.Jpeg.data(), static_cast<unsigned long>(v.Jpeg.size()), out.data(), w, w * 4,
                          h, TJPF_BGRX, TJFLAG_FASTUPSAMPLE) != 0) {
            state.SkipWithError(tjGetErrorStr2(tj));
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(tj);
    SetRate(state);
}

void Sizes(benchmark::internal::Benchmark *b) {
    b->Args({1920, 1088})->Args({640, 480})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Step)->Apply(Sizes);
BENCHMARK(BM_Decode)->Apply(Sizes);
BENCHMARK(BM_Upload)->Apply(Sizes);
BENCHMARK(BM_Redraw)->Apply(Sizes);
BENCHMARK(BM_LibjpegTurbo)->Apply(Sizes);

const bool registered = [] {
    using spbench::TFigure;
    for (const char *size : {"1920/1088", "640/480"}) {
        const std::string s = size;
        auto name = [&s](const char *bm) { return std::string(bm) + "/" + s + "/real_time"; };
        std::string label = s;
        label[label.find('/')] = 'x';
        spbench::ResultPair("step_vs_decoding_" + label, name("BM_Step"), name("BM_Decode"), TFigure::Counter,
                            "fps", "fps");
        spbench::ResultPair("step_vs_libjpeg_turbo_" + label, name("BM_Step"), name("BM_LibjpegTurbo"),
                            TFigure::Counter, "fps", "fps");
        spbench::ResultSum("step_vs_its_parts_" + label, name("BM_Step"),
                           {name("BM_Decode"), name("BM_Upload"), name("BM_Redraw")});
    }
    return true;
}();

} // namespace

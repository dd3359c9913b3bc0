// Frames of the plan view drawn by the plan drawer on an off-screen target of 1024 x 768 (Mesa here), on
// generated streets of 10^5 and 10^6 vertices that repeat one cross-section every few hundred blocks:
// - the whole street fitted into the view (10^5 and 10^6 vertices);
// - one view 100 m wide at the start of the period nearest the street's middle, on both streets: the two
//   views hold the same items, so their frames should cost the same however long the street;
// - the 10^5-vertex street zoomed in so that the view spans 1 % of its length;
// - an empty street (what a frame costs at all);
// - the floor of the zoomed frame on this GL: the primitives the plan drawer hands the device for that
//   view, taken at the device's door and already in clip space, drawn by the GL straight in one draw per
//   kind (triangles, lines, points) with one plain shader: no texture, blending, stencil or state change,
//   none of the points that light lines' last pixels; and the same primitives through our device in one
//   draw per kind (its filter leaves out those that light nothing; the GL's cost hardly changes). Drawing
//   the same picture on the same GL takes at least about as long, so these say what the zoomed frame can
//   cost at best.
// Every frame ends by reading the picture back, so it is finished when it is counted.
#include "BenchSupport.h"

#include "engine/DX_Shell.h"
#include "platform/d3d9/GLDevice.h"
#include "platform/d3d9/RecordingDevice.h"
#include "platform/settings/SettingsStore.h"
#include "shell/MainPlan.h"
#include "shell/StreetsHolder.h"
#include "tools/make-street/ObjectFillers.h"
#include "tools/make-street/StreetGen.h"

#include <QDir>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QTemporaryDir>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

constexpr int Width = 1024, Height = 768;
constexpr int SmallVertices = 100000, LargeVertices = 1000000;
// The generator's block pattern (every 3rd, 4th, 10th and 100th block) comes round every 300 blocks.
constexpr int RepeatBlocks = 300;
constexpr double FixedViewWidth = 100; // metres

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "plan_frame";
    static char *argv[] = {name, nullptr};
    // Kept to the end of the process: GL contexts cannot be torn down from static destructors.
    alignas(QGuiApplication) static unsigned char storage[sizeof(QGuiApplication)];
    static QGuiApplication *app = new (storage) QGuiApplication(argc, argv);
    (void)app;
}

enum class TCase { Full, Zoomed, Fixed, Empty };

// A vertex of the floor: clip-space position (z from 0 to w) and the colour's bytes B, G, R, A.
struct TClipVertex {
    float X, Y, Z, W;
    D3DCOLOR Color;
};

// The primitives of one recorded frame, in clip space, one list per kind.
struct TClipPrimitives {
    std::vector<TClipVertex> Triangles, Lines, Points;
};

TClipPrimitives ToClipSpace(const std::vector<TRecordedDraw> &draws) {
    TClipPrimitives out;
    for (const TRecordedDraw &d : draws) {
        const D3DMATRIX &w = d.State.World, &v = d.State.View, &p = d.State.Projection;
        // v x World x View x Projection, row vectors.
        const auto mul = [](const D3DMATRIX &a, const D3DMATRIX &b) {
            D3DMATRIX r{};
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    for (int k = 0; k < 4; ++k)
                        r.m[i][j] += a.m[i][k] * b.m[k][j];
            return r;
        };
        const D3DMATRIX m = mul(mul(w, v), p);
        std::vector<TClipVertex> c;
        for (const TRecordedVertex &x : d.Vertices()) {
            float r[4];
            for (int j = 0; j < 4; ++j)
                r[j] = x.X * m.m[0][j] + x.Y * m.m[1][j] + x.Z * m.m[2][j] + m.m[3][j];
            c.push_back({r[0], r[1], r[2], r[3], x.Color});
        }
        switch (d.Type) {
        case D3DPT_POINTLIST:
            out.Points.insert(out.Points.end(), c.begin(), c.end());
            break;
        case D3DPT_LINELIST:
            out.Lines.insert(out.Lines.end(), c.begin(), c.end());
            break;
        case D3DPT_LINESTRIP:
            for (std::size_t i = 1; i < c.size(); ++i)
                out.Lines.insert(out.Lines.end(), {c[i - 1], c[i]});
            break;
        case D3DPT_TRIANGLELIST:
            out.Triangles.insert(out.Triangles.end(), c.begin(), c.end());
            break;
        case D3DPT_TRIANGLESTRIP:
            for (std::size_t i = 2; i < c.size(); ++i)
                out.Triangles.insert(out.Triangles.end(), {c[i - 2], c[i - 1], c[i]});
            break;
        case D3DPT_TRIANGLEFAN:
            for (std::size_t i = 2; i < c.size(); ++i)
                out.Triangles.insert(out.Triangles.end(), {c[0], c[i - 1], c[i]});
            break;
        }
    }
    return out;
}

// The GL drawn straight: a context of its own, a target of the benchmark's size with depth and stencil as
// the device's, one vertex buffer and one shader that passes positions and colours through.
class TRawGL {
public:
    TRawGL() {
        QSurfaceFormat f = DeviceSurfaceFormat();
        f.setDepthBufferSize(0);
        f.setStencilBufferSize(0);
        context_.setFormat(f);
        if (!context_.create())
            throw std::runtime_error("plan_frame: no OpenGL context for the floor");
        surface_.setFormat(context_.format());
        surface_.create();
        MakeCurrent();
        gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(&context_);
        if (!gl_ || !gl_->initializeOpenGLFunctions())
            throw std::runtime_error("plan_frame: no OpenGL 3.3 functions for the floor");
        auto &gl = *gl_;
        gl.glGenFramebuffers(1, &fbo_);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        gl.glGenRenderbuffers(2, rb_);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, rb_[0]);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, Width, Height);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb_[0]);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, rb_[1]);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, Width, Height);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb_[1]);
        if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw std::runtime_error("plan_frame: the floor's target is incomplete");
        program_ = gl.glCreateProgram();
        Attach(GL_VERTEX_SHADER, R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aColor;
out vec4 vColor;
void main() { gl_Position = vec4(aPos.xy, 2.0 * aPos.z - aPos.w, aPos.w); vColor = aColor; }
)");
        Attach(GL_FRAGMENT_SHADER, R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)");
        gl.glLinkProgram(program_);
        GLint linked = 0;
        gl.glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        if (!linked)
            throw std::runtime_error("plan_frame: the floor's shader does not link");
        gl.glGenVertexArrays(1, &vao_);
        gl.glBindVertexArray(vao_);
        gl.glGenBuffers(1, &vbo_);
        gl.glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        gl.glEnableVertexAttribArray(0);
        gl.glEnableVertexAttribArray(1);
        gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(TClipVertex), nullptr);
        gl.glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(TClipVertex),
                                 reinterpret_cast<const void *>(offsetof(TClipVertex, Color)));
        DoneCurrent();
    }

    // Clears, draws the primitives (handed over afresh, as every frame hands over its vertices) and reads
    // the picture back into image (top row first, B, G, R, 255) as the device does.
    void Frame(const TClipPrimitives &p, std::vector<uint8_t> &image) {
        MakeCurrent();
        auto &gl = *gl_;
        gl.glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        gl.glViewport(0, 0, Width, Height);
        gl.glClearColor(1, 1, 1, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        const std::size_t n = p.Triangles.size() + p.Lines.size() + p.Points.size();
        if (n > 0) {
            gl.glUseProgram(program_);
            gl.glBindVertexArray(vao_);
            gl.glBindBuffer(GL_ARRAY_BUFFER, vbo_);
            gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(TClipVertex)), nullptr,
                            GL_STREAM_DRAW);
            GLint first = 0;
            for (const auto &[mode, list] :
                 {std::pair{GLenum(GL_TRIANGLES), &p.Triangles}, std::pair{GLenum(GL_LINES), &p.Lines},
                  std::pair{GLenum(GL_POINTS), &p.Points}}) {
                if (list->empty())
                    continue;
                gl.glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(first * sizeof(TClipVertex)),
                                   static_cast<GLsizeiptr>(list->size() * sizeof(TClipVertex)), list->data());
                gl.glDrawArrays(mode, first, static_cast<GLsizei>(list->size()));
                first += static_cast<GLint>(list->size());
            }
        }
        read_.resize(static_cast<std::size_t>(Width) * Height);
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.glReadPixels(0, 0, Width, Height, GL_BGRA, GL_UNSIGNED_BYTE, read_.data());
        static_assert(std::endian::native == std::endian::little);
        image.resize(static_cast<std::size_t>(Width) * Height * 4);
        for (int y = 0; y < Height; ++y) {
            const uint32_t *from = read_.data() + static_cast<std::size_t>(Height - 1 - y) * Width;
            uint8_t *to = image.data() + static_cast<std::size_t>(y) * Width * 4;
            for (int x = 0; x < Width; ++x) {
                const uint32_t pixel = from[x] | 0xFF000000u;
                std::memcpy(to + static_cast<std::size_t>(x) * 4, &pixel, 4);
            }
        }
        DoneCurrent();
    }

private:
    // A device gives back whatever context was current before each of its calls: left current, this one
    // would cost the device two switches a call.
    void DoneCurrent() { context_.doneCurrent(); }
    void MakeCurrent() {
        if (QOpenGLContext::currentContext() != &context_ && !context_.makeCurrent(&surface_))
            throw std::runtime_error("plan_frame: the floor's context cannot be made current");
    }
    void Attach(GLenum kind, const char *source) {
        auto &gl = *gl_;
        const GLuint s = gl.glCreateShader(kind);
        gl.glShaderSource(s, 1, &source, nullptr);
        gl.glCompileShader(s);
        GLint ok = 0;
        gl.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok)
            throw std::runtime_error("plan_frame: the floor's shader does not compile");
        gl.glAttachShader(program_, s);
        gl.glDeleteShader(s);
    }

    QOpenGLContext context_;
    QOffscreenSurface surface_;
    QOpenGLFunctions_3_3_Core *gl_ = nullptr;
    GLuint fbo_ = 0, rb_[2] = {}, program_ = 0, vao_ = 0, vbo_ = 0;
    std::vector<uint32_t> read_;
};

struct TScene {
    QTemporaryDir Dir;
    std::unique_ptr<TStreetsHolderModule> Holder;
    std::unique_ptr<TdxRenderer> Renderer;
    std::unique_ptr<TMainPlanDrawer> Drawer;
    std::vector<uint8_t> Image;
    struct TStreet {
        int Index = -1;
        TStreetView Full, Zoomed, Fixed;
    } Small, Large;
    int EmptyIndex = -1;
    std::unique_ptr<TRawGL> Raw;
    TClipPrimitives ZoomedPrimitives;
    struct TDeviceVertex {
        float X, Y, Z;
        D3DCOLOR Color;
    };
    struct {
        std::vector<TDeviceVertex> Triangles, Lines, Points;
    } ZoomedOnDevice;

    TScene() {
        EnsureApplication();
        // The holder keeps its settings in a folder of the benchmark's own.
        SetSettingsDir(Dir.path());
        UseObjectClasses();
        Holder = std::make_unique<TStreetsHolderModule>();
        Renderer = std::make_unique<TSurfaceRenderer>(CreateOffscreenDevice(Width, Height, true));
        Drawer = std::make_unique<TMainPlanDrawer>(*Holder, [this] { return Renderer.get(); });
        Image.resize(static_cast<std::size_t>(Width) * Height * 4);
        Open(Small, SmallVertices);
        Open(Large, LargeVertices);
        // The same spot of the pattern on both streets, seen from the same height across the street.
        Large.Fixed.Y = Small.Fixed.Y;
        EmptyIndex = Holder->NewStreet();
        CompareFixedViews();
        RecordZoomed();
    }

    // The zoomed frame's primitives as the drawer hands them to a device.
    void RecordZoomed() {
        auto device = std::make_shared<TRecordingDevice>(Width, Height);
        TSurfaceRenderer renderer(device);
        TMainPlanDrawer drawer(*Holder, [&renderer] { return &renderer; });
        Show(Small.Index, &Small.Zoomed);
        renderer.BeginDraw();
        drawer.Draw(FullTypeSet());
        renderer.EndDraw();
        ZoomedPrimitives = ToClipSpace(device->Draws());
        const auto toDevice = [](const std::vector<TClipVertex> &from, std::vector<TDeviceVertex> &to) {
            for (const TClipVertex &v : from)
                to.push_back({v.X / v.W, v.Y / v.W, v.Z / v.W, v.Color});
        };
        toDevice(ZoomedPrimitives.Triangles, ZoomedOnDevice.Triangles);
        toDevice(ZoomedPrimitives.Lines, ZoomedOnDevice.Lines);
        toDevice(ZoomedPrimitives.Points, ZoomedOnDevice.Points);
        std::printf(
            "plan_frame: the zoomed frame hands over %zu draws: %zu triangles, %zu lines, %zu points\n",
            device->Draws().size(), ZoomedPrimitives.Triangles.size() / 3, ZoomedPrimitives.Lines.size() / 2,
            ZoomedPrimitives.Points.size());
        Raw = std::make_unique<TRawGL>();
        // The floors draw the same things in another order, without textures or blending: most pixels agree.
        Frame();
        const std::vector<uint8_t> zoomed = Image;
        const auto differing = [&] {
            std::size_t n = 0;
            for (std::size_t i = 0; i < Image.size(); i += 4)
                n += std::memcmp(&Image[i], &zoomed[i], 3) != 0;
            return n;
        };
        DeviceFrame();
        const std::size_t inThreeDraws = differing();
        Raw->Frame(ZoomedPrimitives, Image);
        std::printf(
            "plan_frame: of %d pixels of the zoomed frame, %zu differ in its three device draws and %zu "
            "on the plain GL\n",
            Width * Height, inThreeDraws, differing());
    }

    void Open(TStreet &s, int vertices) {
        const TStreetGenOptions options{.Vertices = vertices, .Seed = 1, .RepeatBlocks = RepeatBlocks};
        const std::string file =
            QDir(Dir.path()).filePath(QStringLiteral("bench%1.zrv").arg(vertices)).toStdString();
        {
            TStreetStructure street;
            GenerateStreet(street, options);
            street.SaveToFile(file);
        }
        s.Index = Holder->OpenFile(QString::fromStdString(file));
        Holder->SetActiveIndex(s.Index);
        Drawer->ShowAll();
        s.Full = Holder->ActiveStreet().View();
        // The fit leaves a margin around the street; the zoomed view's width is 1 % of the street's longer
        // side (a view shows 2 / Scale across).
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        Holder->ActiveStreet().Pool().GetBounds(x0, y0, x1, y1);
        s.Zoomed = s.Full;
        s.Zoomed.Scale = static_cast<float>(2 / (0.01 * std::max(double(x1) - x0, double(y1) - y0)));
        s.Fixed = s.Full;
        s.Fixed.X = static_cast<float>(StreetGenMiddlePeriodStart(options));
        s.Fixed.Scale = static_cast<float>(2 / FixedViewWidth);
        std::printf("plan_frame: %d vertices, fitted scale %s, zoomed scale %s, fixed view at x %s\n",
                    Holder->ActiveStreet().Pool().Count(), spbench::NumberText(s.Full.Scale).c_str(),
                    spbench::NumberText(s.Zoomed.Scale).c_str(), spbench::NumberText(s.Fixed.X).c_str());
        Frame(); // the first draw builds every item's geometry
    }

    // The fixed views are meant to show the same picture; coordinates ten times larger round differently
    // in single precision, so a few edge pixels may differ.
    void CompareFixedViews() {
        Show(Small.Index, &Small.Fixed);
        Frame();
        const std::vector<uint8_t> small = Image;
        Show(Large.Index, &Large.Fixed);
        Frame();
        std::size_t differ = 0;
        for (std::size_t i = 0; i < Image.size(); i += 4)
            differ += std::memcmp(&Image[i], &small[i], 3) != 0;
        std::printf("plan_frame: the fixed views differ in %zu of %d pixels\n", differ, Width * Height);
    }

    // The zoomed frame's primitives through our device in one draw per kind, from clip space: the same
    // filter of what cannot change a pixel, the same last pixels of lines, none of the state changes,
    // textures and draws of the frame itself.
    void DeviceFrame() {
        IDirect3DDevice9 &d = Renderer->Device();
        d.BeginScene();
        d.Clear(D3DCLEAR_TARGET, 0xFFFFFFFF, 1, 0);
        const D3DMATRIX identity = IdentityD3DMatrix();
        d.SetTransform(D3DTS_WORLD, identity);
        d.SetTransform(D3DTS_VIEW, identity);
        d.SetTransform(D3DTS_PROJECTION, identity);
        d.SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
        d.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        d.SetRenderState(D3DRS_STENCILENABLE, 0);
        d.SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
        d.SetTexture(0, nullptr);
        d.SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        const auto draw = [&](D3DPRIMITIVETYPE type, const std::vector<TDeviceVertex> &v, UINT perPrimitive) {
            if (!v.empty())
                d.DrawPrimitiveUP(type, static_cast<UINT>(v.size() / perPrimitive), v.data(),
                                  sizeof(TDeviceVertex));
        };
        draw(D3DPT_TRIANGLELIST, ZoomedOnDevice.Triangles, 3);
        draw(D3DPT_LINELIST, ZoomedOnDevice.Lines, 2);
        draw(D3DPT_POINTLIST, ZoomedOnDevice.Points, 1);
        d.EndScene();
        d.GetRenderTargetData(Image.data(), Width * 4);
    }

    void Show(int index, const TStreetView *view) {
        Holder->SetActiveIndex(index);
        if (view != nullptr)
            Drawer->SetView(*view);
    }

    void Frame() {
        Renderer->BeginDraw();
        Drawer->Draw(FullTypeSet());
        Renderer->EndDraw();
        Renderer->Device().GetRenderTargetData(Image.data(), Width * 4);
    }
};

TScene &Scene() {
    static TScene *scene = new TScene; // never torn down: GL contexts outlive static destructors badly
    return *scene;
}

void Run(benchmark::State &state, TCase which, bool large) {
    TScene &s = Scene();
    TScene::TStreet &street = large ? s.Large : s.Small;
    switch (which) {
    case TCase::Full:
        s.Show(street.Index, &street.Full);
        break;
    case TCase::Zoomed:
        s.Show(street.Index, &street.Zoomed);
        break;
    case TCase::Fixed:
        s.Show(street.Index, &street.Fixed);
        break;
    case TCase::Empty:
        s.Show(s.EmptyIndex, nullptr);
        break;
    }
    s.Frame();
    for (auto _ : state)
        s.Frame();
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PlanFrameFull(benchmark::State &state) {
    Run(state, TCase::Full, false);
}
void BM_PlanFrameFullLarge(benchmark::State &state) {
    Run(state, TCase::Full, true);
}
void BM_PlanFrameZoomed(benchmark::State &state) {
    Run(state, TCase::Zoomed, false);
}
void BM_PlanFrameFixed(benchmark::State &state) {
    Run(state, TCase::Fixed, false);
}
void BM_PlanFrameFixedLarge(benchmark::State &state) {
    Run(state, TCase::Fixed, true);
}
void BM_PlanFrameEmpty(benchmark::State &state) {
    Run(state, TCase::Empty, false);
}
void RunRaw(benchmark::State &state, bool withPrimitives) {
    TScene &s = Scene();
    const TClipPrimitives none;
    const TClipPrimitives &p = withPrimitives ? s.ZoomedPrimitives : none;
    s.Raw->Frame(p, s.Image);
    for (auto _ : state)
        s.Raw->Frame(p, s.Image);
}
void BM_DeviceZoomedPrimitives(benchmark::State &state) {
    TScene &s = Scene();
    s.DeviceFrame();
    for (auto _ : state)
        s.DeviceFrame();
}
void BM_RawGLZoomedPrimitives(benchmark::State &state) {
    RunRaw(state, true);
}
void BM_RawGLEmpty(benchmark::State &state) {
    RunRaw(state, false);
}

BENCHMARK(BM_PlanFrameFull)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlanFrameFullLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlanFrameZoomed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlanFrameFixed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlanFrameFixedLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlanFrameEmpty)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeviceZoomedPrimitives)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawGLZoomedPrimitives)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawGLEmpty)->Unit(benchmark::kMillisecond)->UseRealTime();

const bool registered = [] {
    // Goal: 20 frames/s or more for the whole 10^6-vertex street.
    spbench::ResultPair("full_view_1e6_fps_vs_empty_street", "BM_PlanFrameFullLarge/real_time",
                        "BM_PlanFrameEmpty/real_time", spbench::TFigure::Counter, "fps", "frames/s");
    spbench::ResultPair("full_view_1e5_fps_vs_empty_street", "BM_PlanFrameFull/real_time",
                        "BM_PlanFrameEmpty/real_time", spbench::TFigure::Counter, "fps", "frames/s");
    // Goal: a ratio of 1.3 or less (the view's cost follows what it shows, not the street's length).
    spbench::ResultPair("fixed_100m_view_1e6_vs_1e5_street", "BM_PlanFrameFixedLarge/real_time",
                        "BM_PlanFrameFixed/real_time", spbench::TFigure::TimeMs, {}, "ms");
    // Goal: a ratio of 2.0 or less.
    spbench::ResultPair("zoomed_1pct_frame_vs_empty_street", "BM_PlanFrameZoomed/real_time",
                        "BM_PlanFrameEmpty/real_time", spbench::TFigure::TimeMs, {}, "ms");
    // The zoomed frame against its own primitives drawn straight, and what those cost against the empty
    // frame: the least the zoomed-to-empty ratio can be on this GL.
    spbench::ResultPair("zoomed_1pct_frame_vs_its_primitives_on_plain_gl", "BM_PlanFrameZoomed/real_time",
                        "BM_RawGLZoomedPrimitives/real_time", spbench::TFigure::TimeMs, {}, "ms");
    spbench::ResultPair("zoomed_primitives_on_plain_gl_vs_empty_street", "BM_RawGLZoomedPrimitives/real_time",
                        "BM_PlanFrameEmpty/real_time", spbench::TFigure::TimeMs, {}, "ms");
    // The same through our device in three draws: what the frame's own draws and state changes add, and
    // what the primitives that reach the GL once the device has left out what cannot change a pixel cost.
    spbench::ResultPair("zoomed_1pct_frame_vs_its_primitives_in_three_device_draws",
                        "BM_PlanFrameZoomed/real_time", "BM_DeviceZoomedPrimitives/real_time",
                        spbench::TFigure::TimeMs, {}, "ms");
    spbench::ResultPair("zoomed_primitives_in_three_device_draws_vs_empty_street",
                        "BM_DeviceZoomedPrimitives/real_time", "BM_PlanFrameEmpty/real_time",
                        spbench::TFigure::TimeMs, {}, "ms");
    spbench::ResultPair("empty_street_vs_plain_gl_clear_and_read", "BM_PlanFrameEmpty/real_time",
                        "BM_RawGLEmpty/real_time", spbench::TFigure::TimeMs, {}, "ms");
    spbench::ResultPair("zoomed_1pct_fps_vs_full_view", "BM_PlanFrameZoomed/real_time",
                        "BM_PlanFrameFull/real_time", spbench::TFigure::Counter, "fps", "frames/s");
    return true;
}();

} // namespace

/*
 * Synthesises a survey recording of a drive through a road scene: camera streams of encoded
 * frames, recorded poses per frame, ties and calibration blobs, with the frames optionally in a
 * separate frame file. WriteSurvey first builds each stream's jittered frame times with true and
 * recorded poses. It then renders frames across all streams in time order with RenderView, encodes
 * them and appends them to the frame output. Per-stream indexes, pose records and the data holders
 * follow, and last it fills the header and stream records reserved at the front. RenderView places
 * the camera by composing platform and camera mountings on the pose and casts each pixel's ray
 * onto the ground plane.
 */
#include "tools/make-survey/MakeSurvey.h"

#include "engine/Cp1251.h"
#include "engine/Streams.h"
#include "tools/codec-fixture/CodecFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace makesurvey {

namespace {

// Put appends a value's raw host-order bytes. PutAt overwrites bytes that already exist, which is
// how the header reserved up front is filled in at the end.
class TBytes {
public:
    template <class T> void Put(T v) {
        uint8_t b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        bytes_.insert(bytes_.end(), b, b + sizeof v);
    }
    void Raw(const void *p, std::size_t n) {
        const auto *c = static_cast<const uint8_t *>(p);
        bytes_.insert(bytes_.end(), c, c + n);
    }
    template <class T> void PutAt(std::size_t at, T v) { std::memcpy(bytes_.data() + at, &v, sizeof v); }
    std::size_t Size() const { return bytes_.size(); }
    std::vector<uint8_t> &Bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

struct TBlob {
    std::string Name;
    std::vector<uint8_t> Data;
};

// Layout: a blob count, then for each blob a 16-byte name field whose first byte is the name's
// length, followed by the data size and the data.
void PutHolder(TBytes &out, const std::vector<TBlob> &blobs) {
    out.Put(static_cast<uint32_t>(blobs.size()));
    for (const auto &b : blobs) {
        uint8_t name[16] = {};
        name[0] = static_cast<uint8_t>(b.Name.size());
        std::memcpy(name + 1, b.Name.data(), b.Name.size());
        out.Raw(name, 16);
        out.Put(static_cast<uint32_t>(b.Data.size()));
        out.Raw(b.Data.data(), b.Data.size());
    }
}

// n counts elements, not bytes.
template <class T> std::vector<uint8_t> BytesOf(const T *p, std::size_t n) {
    std::vector<uint8_t> v(n * sizeof(T));
    std::memcpy(v.data(), p, v.size());
    return v;
}

uint64_t Mix(uint64_t x) { // splitmix64
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

TColor Haze(const TColor &c, double dist) {
    // No haze within distance 40, full haze beyond 160, and a linear blend in between; for
    // example, distance 100 gives f = 0.5.
    const double f = std::clamp((dist - 40) / 120, 0.0, 1.0);
    auto mix = [f](uint8_t a, double b) { return static_cast<uint8_t>(a + (b - a) * f + 0.5); };
    return {mix(c.B, 205), mix(c.G, 200), mix(c.R, 192)};
}

} // namespace

namespace {

struct TV3 {
    double X = 0, Y = 0, Z = 0; // east, north, up
};
TV3 operator+(const TV3 &a, const TV3 &b) {
    return {a.X + b.X, a.Y + b.Y, a.Z + b.Z};
}
TV3 operator*(double k, const TV3 &a) {
    return {k * a.X, k * a.Y, k * a.Z};
}

// A mounting: where it stands and its forward, left and up axes.
struct TMount {
    TV3 At, F, L, U;
    // Moves along the current axes, so a Move after a rotation goes along the rotated directions.
    void Move(double forward, double left, double up) { At = At + forward * F + left * L + up * U; }
    // About the forward axis: the left side rises, the right goes down.
    void Roll(double a) {
        const double c = std::cos(a), s = std::sin(a);
        const TV3 l = c * L + s * U, u = c * U + -s * L;
        L = l;
        U = u;
    }
    // About the left axis: the forward axis dips.
    void Pitch(double a) {
        const double c = std::cos(a), s = std::sin(a);
        const TV3 f = c * F + -s * U, u = c * U + s * F;
        F = f;
        U = u;
    }
    // About the up axis: the forward axis turns left.
    void Turn(double a) {
        const double c = std::cos(a), s = std::sin(a);
        const TV3 f = c * F + s * L, l = c * L + -s * F;
        F = f;
        L = l;
    }
};

// The ideal radius whose picture the lens shows at rd (r (1 + k r^2) = rd); negative where the lens folds
// back before reaching rd.
double UndistortedRadius(double rd, double k) {
    // Newton iteration on r(1 + k r^2) - rd, whose slope is 1 + 3 k r^2, starting from rd and
    // running 12 fixed steps. When k is 0 the first step already gives rd. A slope near zero or
    // below it, which happens at large r when k is negative, means the fold and returns -1.
    double r = rd;
    for (int i = 0; i < 12; ++i) {
        const double slope = 1 + 3 * k * r * r;
        if (slope <= 0.05)
            return -1;
        r -= (r * (1 + k * r * r) - rd) / slope;
    }
    return r;
}

} // namespace

std::vector<uint8_t> RenderView(const TRoadScene &Scene, const TPose &Pose, int Camera, int Width, int Height,
                                int Supersample) {
    // at() throws std::out_of_range for a bad camera index. From the uses below, c[0..2] are
    // offsets, c[3..5] are the turn, pitch and roll angles, and c[6] is the full horizontal view
    // angle.
    const auto &c = Scene.Cameras.at(static_cast<std::size_t>(Camera)).Params;
    const auto &p = Scene.Platform;
    const double h = Pose.Heading;
    // The mounting starts on the ground at the pose, faces along the heading, has left 90 degrees
    // anticlockwise from forward, and has up vertical.
    TMount m{{Pose.X, Pose.Y, 0}, {std::cos(h), std::sin(h), 0}, {-std::sin(h), std::cos(h), 0}, {0, 0, 1}};
    // The order matters because each rotation uses axes already moved by the one before. The
    // platform rotates roll, pitch, turn, while the camera rotates turn, roll, pitch.
    m.Move(p[0], p[1], p[2]);
    m.Roll(p[5]);
    m.Pitch(p[4]);
    m.Turn(p[3]);
    m.Move(c[0], c[1], c[2]);
    m.Turn(c[3]);
    m.Roll(c[5]);
    m.Pitch(c[4]);
    const double half = Width / 2.0;
    // The focal length is in pixels. For example, width 640 and a 90-degree view give half = 320,
    // tan 45° = 1 and focal = 320.
    const double focal = half / std::tan(c[6] / 2.0);
    const TColor folded{128, 128, 128};

    // A Supersample below 1 counts as 1. Each pixel averages ss x ss samples taken at sub-pixel
    // centres.
    const int ss = std::max(1, Supersample);
    std::vector<uint8_t> out(static_cast<std::size_t>(Width) * Height * 4);
    for (int j = 0; j < Height; ++j)
        for (int i = 0; i < Width; ++i) {
            int sb = 0, sg = 0, sr = 0;
            for (int a = 0; a < ss; ++a)
                for (int b = 0; b < ss; ++b) {
                    double xs = i + (b + 0.5) / ss - half;         // right of the centre
                    double ys = j + (a + 0.5) / ss - Height / 2.0; // below the centre
                    TColor col = folded;
                    bool seen = true;
                    if (Scene.LensK1 != 0) {
                        // The radius is in units of half the frame width along both axes, so one
                        // K1 acts the same horizontally and vertically.
                        const double rd = std::hypot(xs, ys) / half;
                        const double ru = rd > 0 ? UndistortedRadius(rd, Scene.LensK1) : 0;
                        // Samples beyond the fold keep the folded grey.
                        seen = ru >= 0;
                        if (rd > 0 && seen) {
                            xs *= ru / rd;
                            ys *= ru / rd;
                        }
                    }
                    // Screen right is -L and screen down is -U, so ys > 0 tilts the ray downward.
                    const TV3 d = focal * m.F + xs * (-1 * m.L) + -ys * m.U;
                    // The ground is hit only by a ray going down from a camera above it. t scales
                    // the ray to reach z = 0, and the haze uses the horizontal distance to the
                    // hit.
                    if (seen && d.Z < 0 && m.At.Z > 0) {
                        const double t = m.At.Z / -d.Z;
                        const double gx = m.At.X + t * d.X, gy = m.At.Y + t * d.Y;
                        col = Haze(Scene.GroundColor(gx, gy), t * std::hypot(d.X, d.Y));
                    } else if (seen) {
                        // The sky colour saturates once the ray's rise reaches half the frame
                        // height in pixel units.
                        const double up = std::clamp(d.Z / (0.5 * Height), 0.0, 1.0);
                        col = {static_cast<uint8_t>(215 + 25 * up), static_cast<uint8_t>(200 - 20 * up),
                               static_cast<uint8_t>(185 - 50 * up)};
                    }
                    sb += col.B;
                    sg += col.G;
                    sr += col.R;
                }
            const int n = ss * ss;
            uint8_t *px = out.data() + (static_cast<std::size_t>(j) * Width + i) * 4;
            px[0] = static_cast<uint8_t>((sb + n / 2) / n);
            px[1] = static_cast<uint8_t>((sg + n / 2) / n);
            px[2] = static_cast<uint8_t>((sr + n / 2) / n);
            px[3] = 0;
        }
    return out;
}

// Builds a 33 x 25 grid of nodes, x from -1 to 1 and y scaled by the aspect ratio, so both are in
// half-width units. Each node stores four floats: the point pushed outward by 1 + k r^2 (the
// inverse of UndistortedRadius) in frame coordinates, divided by the fixed scales shown, and then
// the ideal x and y.
std::vector<uint8_t> LensGrid(const TRoadScene &Scene, int Width, int Height) {
    std::vector<float> grid;
    grid.reserve(33 * 25 * 4);
    const double aspect = double(Height) / Width;
    for (int i = -16; i <= 16; ++i)
        for (int j = -12; j <= 12; ++j) {
            const double x = i / 16.0, y = j / 12.0 * aspect;
            const double s = 1 + Scene.LensK1 * (x * x + y * y);
            const double xd = x * s, yd = y * s;
            grid.push_back(static_cast<float>((xd + 1) / 2 * Width / 1024));
            grid.push_back(static_cast<float>((Height / 2.0 - yd * Width / 2.0) / 512));
            grid.push_back(static_cast<float>(x));
            grid.push_back(static_cast<float>(y));
        }
    return BytesOf(grid.data(), grid.size());
}

TSurveyInfo WriteSurvey(const std::string &FileName, const TSurveyOptions &Options) {
    const int w = Options.Width, hgt = Options.Height;
    // Checks run before anything is built or written.
    if (w <= 0 || hgt <= 0 || w % 16 || hgt % 16)
        throw std::runtime_error("make-survey: the frame size must be positive multiples of 16");
    if (Options.TieCount < 0 || Options.TieCount > 3)
        throw std::runtime_error("make-survey: 0 to 3 ties");
    if (!std::isfinite(Options.Distortion) || std::fabs(Options.Distortion) > 0.2)
        throw std::runtime_error("make-survey: the lens distortion must lie within -0.2 .. 0.2");
    TSurveyInfo info;
    info.Scene.LensK1 = Options.Distortion;
    if (Options.Tilted)
        info.Scene.TiltCameras();
    const TRoadScene &scene = info.Scene;
    const bool separate = !Options.FrameFile.empty();

    // Frame times: each stream's 10 Hz clock with a little jitter, up to the end of the drive.
    double endSeconds = scene.DriveSeconds();
    // A Seconds of zero or less keeps the whole drive.
    if (Options.Seconds > 0)
        endSeconds = std::min(endSeconds, Options.Seconds);
    const auto endMs = static_cast<int64_t>(std::floor(endSeconds * 1000));
    const std::size_t streams = scene.Cameras.size();
    info.Streams.resize(streams);
    struct TJob {
        int64_t Time;
        std::size_t Stream, Frame;
    };
    std::vector<TJob> jobs;
    for (std::size_t s = 0; s < streams; ++s) {
        const TCamera &cam = scene.Cameras[s];
        for (int64_t k = 0;; ++k) {
            const int64_t nominal = cam.StartMs + cam.PhaseMs + k * scene.FramePeriodMs;
            if (nominal > endMs)
                break;
            // The jitter is fixed by the seed, stream and frame index. r % (2J + 1) - J is uniform
            // in -J..J; for example, J = 5 gives -5..5. Times are clamped at 0.
            const uint64_t r = Mix((uint64_t(Options.Seed) << 40) ^ (uint64_t(s) << 32) ^ uint64_t(k));
            const int64_t t =
                std::max<int64_t>(0, nominal + int64_t(r % (2 * scene.JitterMs + 1)) - scene.JitterMs);
            TWrittenFrame f;
            f.Time = t;
            f.True = scene.TruePose(t / 1000.0);
            f.Recorded = scene.RecordedPose(t / 1000.0);
            info.Streams[s].push_back(f);
            // A job keeps its stream and frame index so frames can be written in global time order
            // while info stays grouped by stream.
            jobs.push_back({t, s, static_cast<std::size_t>(k)});
        }
    }
    // A stable sort keeps stream order among equal times, so a given seed always gives the same
    // byte layout.
    std::stable_sort(jobs.begin(), jobs.end(), [](const TJob &a, const TJob &b) { return a.Time < b.Time; });

    // Layout: header, stream records, frames (here or in the frame file), then per stream its index and
    // records, then the file's data holder and the streams' holders.
    TBytes file, frames;
    TBytes *frameOut = separate ? &frames : &file;
    // Zero bytes reserved for the 48-byte header and one 100-byte record per stream, filled in at
    // the end.
    file.Bytes().resize(48 + 100 * streams);
    if (separate) {
        // The frame file's first 2048 bytes identify it.
        uint8_t head[2048] = {'L', 'V', 'I', 'D', 'E', 'O'};
        // Derived from the seed, so the same seed gives the same frame-file head.
        const uint64_t id = Mix(Options.Seed ^ 0x5EED);
        std::memcpy(head + 8, &id, sizeof id);
        frames.Raw(head, sizeof head);
    }
    for (const TJob &j : jobs) {
        // When the Render callback declines a frame, a flat frame with every byte 128 is encoded
        // in its place, so every frame still has a position and size.
        const bool render = !Options.Render || Options.Render(static_cast<int>(j.Stream), j.Time);
        const std::vector<uint8_t> bgrx =
            render ? RenderView(scene, info.Streams[j.Stream][j.Frame].True, static_cast<int>(j.Stream), w,
                                hgt, Options.Supersample)
                   : std::vector<uint8_t>(static_cast<std::size_t>(w) * hgt * 4, 128);
        const std::vector<uint8_t> yuv =
            codecfixture::BgrxToYuv420(bgrx.data(), w, hgt, std::ptrdiff_t(w) * 4);
        const std::vector<uint8_t> packed = codecfixture::EncodeFrame(yuv.data(), w, hgt, Options.Quality);
        TWrittenFrame &f = info.Streams[j.Stream][j.Frame];
        // This is the offset within whichever output takes the frames: the frame file after its
        // 2048-byte head, or this file after the reserved header.
        f.Position = static_cast<int64_t>(frameOut->Size());
        f.Size = static_cast<uint32_t>(packed.size());
        frameOut->Raw(packed.data(), packed.size());
    }

    struct TPlace {
        int64_t IndexPos, RecPos, HolderPos = 0;
        uint32_t IndexSize, RecSize, HolderSize = 0;
    };
    std::vector<TPlace> places(streams);
    for (std::size_t s = 0; s < streams; ++s) {
        const auto &list = info.Streams[s];
        places[s].IndexPos = static_cast<int64_t>(file.Size());
        // An index entry is 12 bytes (an int64 position and a uint32 size). A pose record below is
        // 64 bytes (an int64 time and seven doubles).
        places[s].IndexSize = static_cast<uint32_t>(12 * list.size());
        for (const auto &f : list) {
            file.Put(f.Position);
            file.Put(f.Size);
        }
        places[s].RecPos = static_cast<int64_t>(file.Size());
        places[s].RecSize = static_cast<uint32_t>(64 * list.size());
        for (const auto &f : list) {
            const TPose &p = f.Recorded;
            file.Put(f.Time);
            for (double v : {p.Path, p.X, p.Y, p.Z, p.Heading, p.Pitch, p.Roll})
                file.Put(v);
        }
    }

    // Ties on frames of the front camera: where those frames truly were.
    const auto &front = info.Streams[0];
    // Tie positions as fractions of the front stream. For example, 11 frames and 3 ties give
    // frames 1, 5 and 9. With 2 frames and 3 ties the indices are 0, 1, 1, and the repeat is
    // dropped.
    static const double spread[4][3] = {{}, {0.5}, {0.2, 0.8}, {0.1, 0.5, 0.9}};
    if (!front.empty())
        for (int i = 0; i < Options.TieCount; ++i) {
            const auto k =
                static_cast<std::size_t>(std::lround(spread[Options.TieCount][i] * double(front.size() - 1)));
            if (!info.Ties.empty() && info.Ties.back().Frame == static_cast<int32_t>(k))
                continue;
            info.Ties.push_back({0, static_cast<int32_t>(k), front[k].Time,
                                 static_cast<float>(front[k].True.X), static_cast<float>(front[k].True.Y)});
        }

    std::vector<TBlob> fileBlobs;
    // ConvParams holds 8 elements and Platform holds 6, each taken from the scene's array.
    fileBlobs.push_back({"ConvParams", BytesOf(scene.ConvParams.data(), 8)});
    fileBlobs.push_back({"Platform", BytesOf(scene.Platform.data(), 6)});
    {
        TBytes t;
        for (const auto &tie : info.Ties) {
            t.Put(tie.Stream);
            t.Put(tie.Frame);
            t.Put(tie.Time);
            t.Put(tie.X);
            t.Put(tie.Y);
            t.Put(0.0f);
        }
        fileBlobs.push_back({"Corrections", t.Bytes()});
    }
    if (separate) {
        // Defaults to the frame file's own name without its directory. It must convert to code
        // page 1251, otherwise the call throws.
        std::string ref = Options.FrameReference;
        if (ref.empty())
            ref = std::filesystem::path(Options.FrameFile).filename().string();
        Cp1251String stored; // names in the survey are code-page-1251 text
        if (!Cp1251String::TryFromUtf8(ref, stored))
            throw std::runtime_error("make-survey: the frame file's name has no code-page-1251 form: " + ref);
        fileBlobs.push_back(
            {"LVideoReference", std::vector<uint8_t>(stored.Bytes().begin(), stored.Bytes().end())});
        // A copy of the frame file's 2048-byte identifying head.
        fileBlobs.push_back(
            {"LVideoFirst2k", std::vector<uint8_t>(frames.Bytes().begin(), frames.Bytes().begin() + 2048)});
    }
    const auto fileHolderPos = static_cast<int64_t>(file.Size());
    PutHolder(file, fileBlobs);
    const auto fileHolderSize = static_cast<uint32_t>(file.Size() - fileHolderPos);
    for (std::size_t s = 0; s < streams; ++s) {
        places[s].HolderPos = static_cast<int64_t>(file.Size());
        // Every stream's holder gets its 7 camera parameters and the same lens grid, since
        // LensGrid depends only on the scene and frame size.
        PutHolder(file, {{"CamParams", BytesOf(scene.Cameras[s].Params.data(), 7)},
                         {"TextureGrid", LensGrid(scene, w, hgt)}});
        places[s].HolderSize = static_cast<uint32_t>(file.Size() - places[s].HolderPos);
    }

    // Header and stream records.
    const uint8_t tag[8] = {6, 'F', 'V', 'I', 'D', 'E', 'O', 0};
    // A length byte of 6 followed by the six tag letters and a zero.
    std::memcpy(file.Bytes().data(), tag, 8);
    // The header follows at fixed offsets: 1 at 8, the base time at 12, the stream count at 20,
    // width and height at 24 and 28, quality at 32, and the holder position and size at 36 and 44.
    file.PutAt<uint32_t>(8, 1);
    file.PutAt<double>(12, scene.BaseTime);
    file.PutAt<uint32_t>(20, static_cast<uint32_t>(streams));
    file.PutAt<int32_t>(24, w);
    file.PutAt<int32_t>(28, hgt);
    file.PutAt<int32_t>(32, Options.Quality);
    file.PutAt<int64_t>(36, fileHolderPos);
    file.PutAt<uint32_t>(44, fileHolderSize);
    // Each 100-byte record holds the index position and size, the record position and size, eight
    // doubles of camera parameters with the last set to zero, and the holder position and size at
    // 88 and 96.
    for (std::size_t s = 0; s < streams; ++s) {
        const std::size_t at = 48 + 100 * s;
        file.PutAt(at, places[s].IndexPos);
        file.PutAt(at + 8, places[s].IndexSize);
        file.PutAt(at + 12, places[s].RecPos);
        file.PutAt(at + 20, places[s].RecSize);
        for (int k = 0; k < 8; ++k)
            file.PutAt(at + 24 + 8 * k,
                       k < 7 ? double(scene.Cameras[s].Params[static_cast<std::size_t>(k)]) : 0.0);
        file.PutAt(at + 88, places[s].HolderPos);
        file.PutAt(at + 96, places[s].HolderSize);
    }

    if (separate) {
        // The frame file is saved before the survey file.
        SaveBytesToFile(Options.FrameFile, frames.Bytes().data(), frames.Size());
        info.FrameFileSize = static_cast<int64_t>(frames.Size());
    }
    SaveBytesToFile(FileName, file.Bytes().data(), file.Size());
    info.FileSize = static_cast<int64_t>(file.Size());
    return info;
}

} // namespace makesurvey

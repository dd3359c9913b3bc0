// The survey file reader on small files put together byte by byte: refusal of bad files, recoverable
// disagreements, frame search by time, pose smoothing and tie corrections, tracks, data holders, ties on
// disk and the placement of data written back.
#include "engine/GPSCalc3.h"
#include "engine/MyJpegColorSpace.h"
#include "engine/OrsekPeg.h"
#include "engine/Streams.h"
#include "engine/StreetError.h"
#include "platform/gdi/Bitmap.h"
#include "shell/ScriptedPrompts.h"
#include "support/TestSupport.h"
#include "video/FVideo.h"
#include "video/SurveyBuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>

using namespace surveytest;
using testing::HasSubstr;

namespace {

constexpr double Pi = std::numbers::pi;

// The base file most tests start from: stream 0 has five frames one metre apart along heading 0.5,
// with times 0, 100, … 400, eight camera values and a "Note" blob. Stream 1 has three frames whose
// times start at 50, so they read 50, 150 and 250. The file holder's "Platform" blob is six
// floats, 24 bytes, which GetPlatform reads back as 1 to 6.
TFileSpec TwoStreams() {
    TFileSpec s;
    s.Streams.resize(2);
    s.Streams[0].Frames = Straight(5, 0, 0, 0.5);
    // Only the first seven values reach GetCamParams (c[6] reads 1.2f). A value that does not fit
    // a float, such as 1e300 at index 6, is refused at open.
    s.Streams[0].Cam = {1, 2, 3, 0.1, 0.2, 0.3, 1.2, 99};
    s.Streams[0].Blobs = {{"Note", Text("abc")}};
    s.Streams[1].Frames = Straight(3, 10, 0, 0.5, 50);
    s.FileBlobs = {{"Platform", Bytes(std::array<float, 6>{1, 2, 3, 4, 5, 6}.data(), 24)}};
    return s;
}

// Each test gets its own temporary directory. Files are written there byte for byte, and
// TFVideoFile then opens them as a user's file would be opened.
class FVideoFileTest : public testing::Test {
protected:
    // The pictures of stream 0's frames of an undamaged file built to the description, decoded straight from
    // the bytes the builder put there by a coder of their own (no sharpening).
    static std::vector<std::vector<uint8_t>> IntactFrames(const TFileSpec &spec) {
        // The builder records where each frame's packed bytes start (FramePos) and where each
        // stream's index lies (IndexPos). The reference pictures are therefore taken from the
        // builder's own bookkeeping, not from what TFVideoFile reads.
        const TBuilt built = Build(spec);
        TOrsekPegCoder coder(spec.Width, spec.Height, spec.Quality);
        std::vector<uint8_t> yuv(static_cast<std::size_t>(coder.ImageSize()));
        std::vector<std::vector<uint8_t>> frames;
        for (std::size_t k = 0; k < built.FramePos[0].size(); ++k) {
            const auto at = static_cast<std::size_t>(built.FramePos[0][k]);
            uint32_t size = 0;
            // An index entry is 12 bytes: an 8-byte position, then the 4-byte packed size at +8.
            // memcpy reads the size without assuming alignment. For frame 2 that is IndexPos[0] +
            // 24 + 8.
            std::memcpy(&size, &built.Bytes[static_cast<std::size_t>(built.IndexPos[0]) + 12 * k + 8], 4);
            // The frame is unpacked into one YUV image of coder.ImageSize() bytes, which is reused
            // for every frame.
            coder.UnPackImage(yuv.data(), coder.ImageSize(), &built.Bytes[at], static_cast<int32_t>(size));
            TFrameBitmap bmp;
            bmp.SetSize(spec.Width, spec.Height);
            YuvToBitmap(bmp, yuv.data(), spec.Width, spec.Height);
            // Only the pixel bytes are kept, so results can be compared with TFrameBitmap::Bits.
            frames.push_back(bmp.Bits);
        }
        return frames;
    }
    // The default name is shared, so a second Write in the same test replaces the first file.
    // Tests that need two files at once pass their own names.
    std::string Write(const std::vector<uint8_t> &bytes, const std::string &name = "s.FVideo") {
        const std::string f = dir_.File(name);
        sptest::WriteFileBytes(f, bytes);
        return f;
    }
    // Builds the description and opens the result, read-only unless asked otherwise.
    std::unique_ptr<TFVideoFile> Open(const TFileSpec &spec, bool writable = false) {
        return std::make_unique<TFVideoFile>(Write(Build(spec).Bytes), writable);
    }
    sptest::TempDir dir_;
};

// ---- refused files ---------------------------------------------------------------------------------

struct TCorruption {
    const char *Name;
    // Runs on the description before Build, for faults the builder can write itself, such as
    // width, version or a NaN base time.
    std::function<void(TFileSpec &)> Spec;                             // changes before building
    // Runs on the built bytes, for faults written over a valid file. The TBuilt argument gives the
    // positions of holders, indexes and records.
    std::function<void(std::vector<uint8_t> &, const TBuilt &)> Bytes; // changes after building
    // A fragment that must appear in the exception text, not the whole message.
    const char *Error;
};

TEST_F(FVideoFileTest, BadFilesAreRefusedWithClearErrors) {
    // Appends a file-level blob under the given name, used to feed malformed converter and
    // reference blobs.
    auto blob = [](TFileSpec &s, const std::string &n, std::vector<uint8_t> d) {
        s.FileBlobs.push_back({n, d});
    };
    // Byte offsets follow the header layout the cases name. The tag's length byte sits at 0 and
    // its text follows. The stream count is at 20, height at 28 and quality at 32. The file
    // holder's int64 position is at 36 and its uint32 size at 44. Stream records start at 48, 100
    // bytes each, so stream 1's record is at 148. Within a stream record: index position +0, index
    // size +8, records position +12, records size +20, holder position +88.
    const TCorruption cases[] = {
        {"tag length", nullptr, [](auto &b, auto &) { b[0] = 5; },
         "TFVideoFile.Create: FileTag<>CurrentFileTag"},
        {"tag text", nullptr, [](auto &b, auto &) { b[6] = 'X'; },
         "TFVideoFile.Create: FileTag<>CurrentFileTag"},
        {"version", [](auto &s) { s.Version = 2; }, nullptr, "TFVideoFile.Create: Version<>CurrentVersion"},
        {"short header", nullptr, [](auto &b, auto &) { b.resize(30); },
         "TFVideoFile.Create: unexpected end"},
        {"empty", nullptr, [](auto &b, auto &) { b.clear(); }, "TFVideoFile.Create: unexpected end"},
        {"stream count", nullptr, [](auto &b, auto &) { Poke<uint32_t>(b, 20, 0x7FFFFFFF); },
         "exceeds the data"},
        {"width", [](auto &s) { s.Width = 24; }, nullptr, "bad frame format"},
        {"height", nullptr, [](auto &b, auto &) { Poke<int32_t>(b, 28, -16); }, "bad frame format"},
        {"quality", nullptr, [](auto &b, auto &) { Poke<int32_t>(b, 32, 40); }, "bad frame format"},
        {"base time", [](auto &s) { s.BaseTime = std::numeric_limits<double>::quiet_NaN(); }, nullptr,
         "base date-time"},
        {"file holder", nullptr, [](auto &b, auto &) { Poke<uint32_t>(b, 44, 100000); },
         "the file's data holder at"},
        {"file holder position", nullptr, [](auto &b, auto &) { Poke<int64_t>(b, 36, -8); },
         "the file's data holder at -8"},
        {"index", nullptr, [](auto &b, auto &) { Poke<int64_t>(b, 48, int64_t(1) << 62); },
         "stream 0: the frame index at"},
        {"index size", nullptr, [](auto &b, auto &) { Poke<uint32_t>(b, 148 + 8, 0xFFFFFFF0u); },
         "stream 1: the frame index at"},
        {"index over the header", nullptr, [](auto &b, auto &) { Poke<int64_t>(b, 148, 40); },
         "stream 1: the frame index at 40 overlaps the header and stream records"},
        {"records over the stream records", nullptr, [](auto &b, auto &) { Poke<int64_t>(b, 48 + 12, 200); },
         "stream 0: the frame records at 200 overlaps"},
        {"records", nullptr, [](auto &b, auto &) { Poke<uint32_t>(b, 48 + 20, 0xFFFFFFC0u); },
         "stream 0: the frame records at"},
        {"stream holder", nullptr, [](auto &b, auto &) { Poke<int64_t>(b, 48 + 88, -1); },
         "stream 0: the data holder at"},
        {"camera parameter", [](auto &s) { s.Streams[1].Cam[3] = std::numeric_limits<double>::infinity(); },
         nullptr, "stream 1: camera parameter 3"},
        {"camera parameter beyond single", [](auto &s) { s.Streams[0].Cam[6] = 1e300; }, nullptr,
         "camera parameter 6"},
        {"blob count", nullptr, [](auto &b, const TBuilt &t) { Poke<uint32_t>(b, t.FileHolderPos, 1000); },
         "blob count 1000 does not fit"},
        {"blob name", nullptr, [](auto &b, const TBuilt &t) { b[t.FileHolderPos + 4] = 16; },
         "blob name of 16 characters"},
        {"blob size", nullptr, [](auto &b, const TBuilt &t) { Poke<uint32_t>(b, t.FileHolderPos + 20, 25); },
         "runs past the data holder"},
        {"stream blob size", nullptr,
         [](auto &b, const TBuilt &t) { Poke<uint32_t>(b, t.HolderPos[0] + 20, 4); },
         "runs past the data holder"},
        {"ConvParams size", [&](auto &s) { blob(s, "ConvParams", std::vector<uint8_t>(63)); }, nullptr,
         "the blob ConvParams of"},
        {"ConvXYZ size", [&](auto &s) { blob(s, "ConvXYZ", std::vector<uint8_t>(12)); }, nullptr,
         "the blob ConvXYZ of"},
        {"converter scale 0",
         [&](auto &s) {
             // Eight doubles, 64 bytes, the size ConvParams must have (63 is refused). The eighth
             // value, read as the scale, is 0 here, and 0 is refused.
             const double p[8] = {4e6, 2e6, 4e6, 0, 0, 0, 0, 0};
             blob(s, "ConvParams", Bytes(p, 64));
         },
         nullptr, "bad converter parameters"},
        {"converter on the axis",
         [&](auto &s) {
             // X = 0 and Y = 0 puts the origin on the Earth's axis, which the converter refuses,
             // just like the editor's all-zero check.
             const double p[3] = {0, 0, 6.3e6};
             blob(s, "ConvXYZ", Bytes(p, 24));
         },
         nullptr, "bad converter parameters"},
        {"lost frame file", [&](auto &s) { blob(s, "LVideoReference", Text("nowhere/x.LVideo")); }, nullptr,
         "Указанный файл LVideo не найден: nowhere/x.LVideo"},
    };
    // Every case starts from the same two-stream file, so each refusal comes from its one change
    // alone.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TFileSpec spec = TwoStreams();
        if (c.Spec)
            c.Spec(spec);
        TBuilt built = Build(spec);
        if (c.Bytes)
            c.Bytes(built.Bytes, built);
        const std::string f = Write(built.Bytes);
        // Opening must throw. Reaching the next line means the damaged file was accepted.
        try {
            TFVideoFile v(f, false);
            ADD_FAILURE() << "opened";
        } catch (const EStreetError &e) {
            EXPECT_THAT(e.what(), HasSubstr(c.Error));
        }
        // A refused file must not stay in the list of open files. Otherwise it would keep its
        // indexes loaded or push another file's out.
        EXPECT_TRUE(OpenVideoFiles().empty());
    }
}

// The eighth tag byte is not checked: a file with any value there opens without warnings and reads
// as built.
TEST_F(FVideoFileTest, AnyEighthTagByteOpensAndTheFileReadsAsBuilt) {
    TFileSpec spec = TwoStreams();
    spec.TagByte8 = 0xA7;
    const auto v = Open(spec);
    EXPECT_EQ(v->Header().Tag[7], 0xA7);
    EXPECT_EQ(v->StreamCount(), 2);
    EXPECT_EQ(v->Width(), 16);
    // No converter and no frame file name are expected because TwoStreams adds neither
    // ConvParams/ConvXYZ nor an LVideoReference blob.
    EXPECT_EQ(v->BaseTime(), 45000.5);
    EXPECT_TRUE(v->Warnings().empty());
    EXPECT_EQ(v->Converter(), nullptr);
    EXPECT_TRUE(v->FrameFileName().empty());
    ASSERT_EQ(v->Streams(0).FrameCount(), 5);
    TFVideoFrameRec r;
    v->Streams(0).GetRawFrameInfo(3, r);
    EXPECT_EQ(r.Time, 300);
    // Exact equality holds because the raw record returns the stored double unchanged: frame 3 is
    // three metres along heading 0.5.
    EXPECT_EQ(r.X, 3 * std::cos(0.5));
    EXPECT_DOUBLE_EQ(r.Z, 10.3);
    // Index 5 is one past the last frame. The raw record comes back zeroed rather than throwing,
    // unlike GetFrame.
    v->Streams(0).GetRawFrameInfo(5, r);
    EXPECT_EQ(r, TFVideoFrameRec{});
    EXPECT_EQ(v->Streams(1).FrameTime(2), 250);
    // A negative frame number gives time 0, not an exception.
    EXPECT_EQ(v->Streams(1).FrameTime(-1), 0);
    // Only streams 0 and 1 exist, so asking for stream 2 throws.
    EXPECT_THROW(v->Streams(2), EStreetError);
    EXPECT_EQ(OpenVideoFiles().size(), 1u);
}

// ---- recoverable disagreements ---------------------------------------------------------------------

// A frame whose picture cannot be read (placed outside the frame file, at a negative position, over the
// stream records, or with an impossible packed size) stays in its stream with its pose and time: only its
// decoding fails, with the reason, and every frame after it is shown.
TEST_F(FVideoFileTest, DamagedFramesFailAloneAndSaySo) {
    using TPoke = std::function<void(std::vector<uint8_t> &, const TBuilt &, int32_t)>;
    // Moves the frame's start to 10 bytes before the end of the file, so its packed bytes would
    // run past it.
    const auto outside = [](auto &b, const TBuilt &t, int32_t k) {
        Poke<int64_t>(b, t.IndexPos[0] + 12 * k, int64_t(b.size()) - 10);
    };
    const auto negative = [](auto &b, const TBuilt &t, int32_t k) {
        Poke<int64_t>(b, t.IndexPos[0] + 12 * k, -5);
    };
    // Offset 100 lies inside the stream records, which run from 48 to 248 for two streams. Frame
    // bytes cannot be there.
    const auto inRecords = [](auto &b, const TBuilt &t, int32_t k) {
        Poke<int64_t>(b, t.IndexPos[0] + 12 * k, 100);
    };
    // Only the packed-size field at +8 of the index entry changes. The position stays valid, so
    // only the size is at fault.
    const auto tooSmall = [](auto &b, const TBuilt &t, int32_t k) {
        Poke<uint32_t>(b, t.IndexPos[0] + 12 * k + 8, 11);
    };
    const auto tooLarge = [](auto &b, const TBuilt &t, int32_t k) {
        Poke<uint32_t>(b, t.IndexPos[0] + 12 * k + 8, 0xFFFFFFFFu);
    };
    struct TCase {
        const char *Name;
        TPoke Change;
        std::vector<int32_t> Bad;
        const char *Reason;
        const char *Warning;
    };
    // The Warning column must appear inside the stream's single warning. When several frames are
    // bad, one warning counts them and names the first.
    const TCase cases[] = {
        {"first frame past the end of the file",
         outside,
         {0},
         "lies outside the frame file",
         "frame 0 lies outside the frame file; it cannot be shown"},
        {"middle frame at a negative position",
         negative,
         {2},
         "lies outside the frame file",
         "frame 2 lies outside the frame file; it cannot be shown"},
        {"last frame over the stream records",
         inRecords,
         {4},
         "lies outside the frame file",
         "frame 4 lies outside the frame file; it cannot be shown"},
        {"a frame too small", tooSmall, {1}, "has a packed size of 11 bytes", "frame 1 has a packed size"},
        {"a frame too large", tooLarge, {3}, "has a packed size of 4294967295 bytes", "frame 3 has a packed"},
        {"first, middle and last",
         outside,
         {0, 2, 4},
         "lies outside the frame file",
         "3 frames cannot be shown, the first: frame 0 lies outside the frame file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TBuilt built = Build(TwoStreams());
        // The good records are read from an undamaged copy under another name. That copy is closed
        // before the damaged file is opened.
        TFVideoFrameRec want[5];
        {
            TFVideoFile good(Write(built.Bytes, "good.FVideo"), false);
            for (int32_t k = 0; k < 5; ++k)
                good.Streams(0).GetRawFrameInfo(k, want[k]);
        }
        // Several bad frames get the same change each, here frames 0, 2 and 4 in the last case.
        for (int32_t k : c.Bad)
            c.Change(built.Bytes, built, k);
        TFVideoFile v(Write(built.Bytes), false);
        EXPECT_EQ(v.Streams(0).FrameCount(), 5);
        EXPECT_EQ(v.Streams(1).FrameCount(), 3);
        // One warning per stream, however many frames are damaged; stream 1 adds none.
        ASSERT_EQ(v.Warnings().size(), 1u);
        EXPECT_THAT(v.Warnings()[0], HasSubstr("stream 0 of"));
        EXPECT_THAT(v.Warnings()[0], HasSubstr(c.Warning));
        // The damaged frames fail with the reason; every other frame decodes; all keep their records.
        TFrameBitmap bmp;
        TBitmap icon;
        for (int32_t k = 0; k < 5; ++k) {
            const bool bad = std::find(c.Bad.begin(), c.Bad.end(), k) != c.Bad.end();
            if (bad) {
                try {
                    v.Streams(0).GetFrame(k, bmp);
                    ADD_FAILURE() << "frame " << k << " decoded";
                } catch (const EStreetError &e) {
                    EXPECT_THAT(e.what(), HasSubstr("TFVideoStream.GetFrame: frame " + std::to_string(k)));
                    EXPECT_THAT(e.what(), HasSubstr(c.Reason));
                }
                // The thumbnail of a damaged frame fails too, since it comes from the same packed
                // bytes.
                EXPECT_THROW(v.Streams(0).GetIcon(k, icon), EStreetError);
            } else {
                EXPECT_NO_THROW(v.Streams(0).GetFrame(k, bmp)) << k;
            }
            TFVideoFrameRec r;
            v.Streams(0).GetRawFrameInfo(k, r);
            // Damage to a picture never touches its record: time and pose equal the undamaged
            // file's.
            EXPECT_EQ(r, want[k]) << k;
        }
        // Time search works from the records alone, so even a damaged last frame is found by its
        // time.
        EXPECT_EQ(v.Streams(0).FindFrameByTime(want[4].Time), 4);
        // Reloading after another file took the memory: the same frames, no second warning.
        v.UnloadIndexes();
        EXPECT_EQ(v.Streams(0).FrameCount(), 5);
        EXPECT_THROW(v.Streams(0).GetFrame(c.Bad.front(), bmp), EStreetError);
        EXPECT_EQ(v.Warnings().size(), 1u);
    }
}

// A record the stream's positions and times cannot rest on, or an index and records that disagree, cut
// the stream there.
TEST_F(FVideoFileTest, StreamsAreCutAtTheFirstUnusableRecordAndSaySo) {
    struct TCase {
        const char *Name;
        std::function<void(std::vector<uint8_t> &, const TBuilt &)> Change;
        int32_t Frames;
        const char *Warning;
    };
    // Each case writes over a field of stream 0's record or of its frame records. The index size
    // of 12 * 2 + 5 = 29 bytes holds two whole entries and 5 spare bytes. Frame records are 64
    // bytes: the time is at +0 and a pose double at +16.
    const TCase cases[] = {
        {"fewer records than index entries", [](auto &b, auto &) { Poke<uint32_t>(b, 48 + 20, 64 * 3); }, 3,
         "the frame index holds 5 frames and the frame records 3; 3 are used"},
        {"fewer index entries", [](auto &b, auto &) { Poke<uint32_t>(b, 48 + 8, 12 * 2 + 5); }, 2,
         "is not a multiple of 12"},
        {"pose not a number",
         [](auto &b, const TBuilt &t) {
             // Frame 3 gets a NaN pose, so frames 0, 1 and 2 survive, which is why the expected
             // count is 3.
             Poke(b, t.RecPos[0] + 64 * 3 + 16, std::numeric_limits<double>::quiet_NaN());
         },
         3, "frame 3 has a pose that is not a finite number; the stream is cut to 3 frames"},
        {"time going back", [](auto &b, const TBuilt &t) { Poke<int64_t>(b, t.RecPos[0] + 64 * 2, 50); }, 2,
         "frame 2 goes back in time"},
    };
    // Built once; every case leaves the picture bytes alone, so the intact pictures serve as
    // reference for all of them.
    const std::vector<std::vector<uint8_t>> intact = IntactFrames(TwoStreams());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TBuilt built = Build(TwoStreams());
        c.Change(built.Bytes, built);
        TFVideoFile v(Write(built.Bytes), false);
        EXPECT_EQ(v.Streams(0).FrameCount(), c.Frames);
        EXPECT_EQ(v.Streams(1).FrameCount(), 3);
        std::string all;
        for (const auto &w : v.Warnings())
            all += w + "\n";
        EXPECT_THAT(all, HasSubstr(c.Warning));
        EXPECT_THAT(all, HasSubstr("stream 0 of"));
        // The damage is confined to stream 0, so no warning may name stream 1.
        EXPECT_THAT(all, testing::Not(HasSubstr("stream 1 of")));
        // The usable frames decode to the intact file's pictures; the cut ones are out of range.
        TFrameBitmap bmp;
        for (int32_t k = 0; k < c.Frames; ++k) {
            v.Streams(0).GetFrame(k, bmp);
            EXPECT_EQ(bmp.Bits, intact[static_cast<std::size_t>(k)]) << "frame " << k;
        }
        // The first cut frame is out of range for GetFrame, which throws. GetFrameInfo instead
        // hands back an empty record.
        EXPECT_THROW(v.Streams(0).GetFrame(c.Frames, bmp), EStreetError);
        TFVideoFrameRec r;
        v.Streams(0).GetFrameInfo(c.Frames, r);
        EXPECT_EQ(r, TFVideoFrameRec{});
        // Reloading after another file took the memory gives the same frames and no second warning.
        const std::size_t warnings = v.Warnings().size();
        v.UnloadIndexes();
        // After the reload the entry past the cut is empty, and the first entry still points at
        // the builder's first frame.
        EXPECT_EQ(v.Streams(0).FrameEntry(c.Frames).Size, 0u);
        EXPECT_EQ(v.Streams(0).FrameEntry(0).Position, built.FramePos[0][0]);
        EXPECT_EQ(v.Streams(0).FrameCount(), c.Frames);
        EXPECT_EQ(v.Warnings().size(), warnings);
    }
}

// ---- frames ----------------------------------------------------------------------------------------

TEST_F(FVideoFileTest, FramesAndThumbnailsDecodeIntoBothBitmapKinds) {
    const auto v = Open(TwoStreams());
    TFVideoStream &s = v->Streams(0);
    // The same TFrameBitmap type serves for full frames (16 × 16) and thumbnails (2 × 2).
    TFrameBitmap frame, icon;
    s.GetFrame(1, frame);
    s.GetIcon(1, icon);
    EXPECT_EQ(frame.Width, 16);
    EXPECT_EQ(frame.Height, 16);
    EXPECT_EQ(icon.Width, 2);
    EXPECT_EQ(icon.Height, 2);
    // A 3 × 3 8-bit TBitmap must be resized and reformatted to 32 bits. Its rows, 16 pixels × 4
    // bytes = 64, then match the TFrameBitmap's; thumbnail rows are 2 × 4 = 8 bytes.
    TBitmap bmp(3, 3, TPixelFormat::pf8bit), bicon;
    s.GetFrame(1, bmp);
    s.GetIcon(1, bicon);
    ASSERT_EQ(bmp.PixelFormat(), TPixelFormat::pf32bit);
    ASSERT_EQ(bmp.Width(), 16);
    for (int y = 0; y < 16; ++y)
        EXPECT_EQ(std::memcmp(bmp.ScanLine(y), frame.ScanLine(y), 64), 0) << y;
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(std::memcmp(bicon.ScanLine(y), icon.ScanLine(y), 8), 0) << y;
    // A picture of the same size kept from before is written over whole, its unused fourth bytes too.
    TFrameBitmap kept;
    kept.SetSize(16, 16);
    // Filling with 0xAB first shows that a same-sized bitmap is written over completely. A byte
    // left unwritten would show up as 0xAB.
    std::fill(kept.Bits.begin(), kept.Bits.end(), uint8_t(0xAB));
    s.GetFrame(1, kept);
    EXPECT_EQ(kept.Bits, frame.Bits);
    // Sharpening changes the picture; 100 % is the strongest, not none.
    TFrameBitmap sharp50, sharp100;
    v->SetSharpenPercent(50);
    s.GetFrame(1, sharp50);
    v->SetSharpenPercent(100);
    s.GetFrame(1, sharp100);
    // Only differences are checked; at 100 the picture must differ again from 50, so 100 is not
    // "off".
    EXPECT_NE(sharp50.Bits, frame.Bits);
    EXPECT_NE(sharp100.Bits, sharp50.Bits);
    // -1, the count 5 and a large value all give the same message. GetIcon reports it under
    // GetFrame's name.
    for (int32_t bad : {-1, 5, 1 << 30}) {
        try {
            s.GetFrame(bad, frame);
            ADD_FAILURE();
        } catch (const EStreetError &e) {
            EXPECT_STREQ(e.what(), "TFVideoStream.GetFrame: FrameNum out of range");
        }
        try {
            s.GetIcon(bad, bmp);
            ADD_FAILURE();
        } catch (const EStreetError &e) {
            EXPECT_STREQ(e.what(), "TFVideoStream.GetFrame: FrameNum out of range");
        }
    }
    // A frame whose bytes are damaged fails with the codec's error; the frames before and after it decode
    // to the intact file's pictures, also right after the failure.
    const std::vector<std::vector<uint8_t>> intact = IntactFrames(TwoStreams());
    TBuilt built = Build(TwoStreams());
    built.Bytes[static_cast<std::size_t>(built.FramePos[0][2]) + 4] = 0x77; // the Y stream's start byte
    TFVideoFile damaged(Write(built.Bytes, "d.FVideo"), false);
    // Going 1, 2, 3, then back over 2 and 1 checks that a failed decode leaves nothing behind that
    // spoils the next one, in either direction.
    for (const int32_t k : {1, 2, 3, 2, 1}) {
        SCOPED_TRACE("frame " + std::to_string(k));
        if (k == 2) {
            EXPECT_THROW(damaged.Streams(0).GetFrame(k, frame), EStreetError);
            continue;
        }
        damaged.Streams(0).GetFrame(k, frame);
        EXPECT_EQ(frame.Bits, intact[static_cast<std::size_t>(k)]);
    }
    // Without this the comparisons above could pass with any frame's picture.
    EXPECT_NE(intact[1], intact[3]) << "the frames tell apart";
}

TEST_F(FVideoFileTest, OnlyOneOpenFileKeepsItsIndexes) {
    // Opening b after a unloads a's indexes, so a new file always starts with its own loaded.
    const auto a = Open(TwoStreams());
    TFVideoFile b(Write(Build(TwoStreams()).Bytes, "b.FVideo"), false);
    EXPECT_EQ(OpenVideoFiles().size(), 2u);
    EXPECT_FALSE(a->IndexesLoaded());
    EXPECT_TRUE(b.IndexesLoaded());
    // Asking a for a frame time loads a's indexes back and unloads b's.
    EXPECT_EQ(a->Streams(0).FrameTime(4), 400); // loads a's, unloads b's
    EXPECT_TRUE(a->IndexesLoaded());
    EXPECT_FALSE(b.IndexesLoaded());
    EXPECT_EQ(a->Streams(0).FrameCount(), 5); // counts stay known without the indexes
    EXPECT_EQ(b.Streams(1).FrameCount(), 3);
}

// ---- time search -----------------------------------------------------------------------------------

TEST_F(FVideoFileTest, FindFrameByTimeTakesTheNearestAndTheEarlierOnATie) {
    // Three streams: one with distinct times, one with repeated times, and one with no frames.
    TFileSpec spec;
    spec.Streams.resize(3);
    for (int64_t t : {10, 20, 30}) {
        TFrame f;
        f.Time = t;
        spec.Streams[0].Frames.push_back(f);
    }
    for (int64_t t : {10, 10, 20, 20, 20, 40}) {
        TFrame f;
        f.Time = t;
        spec.Streams[1].Frames.push_back(f);
    }
    const auto v = Open(spec);
    // With frames at 10, 20 and 30, the midpoints 15 and 25 go to the earlier frame, while 16 and
    // 26 go to the later one. The int64 extremes must clamp to the first and last frame without
    // the distance overflowing.
    const std::pair<int64_t, int32_t> plain[] = {{-5, 0},
                                                 {10, 0},
                                                 {14, 0},
                                                 {15, 0},
                                                 {16, 1},
                                                 {24, 1},
                                                 {25, 1},
                                                 {26, 2},
                                                 {1000, 2},
                                                 {std::numeric_limits<int64_t>::min(), 0},
                                                 {std::numeric_limits<int64_t>::max(), 2}};
    for (auto [t, k] : plain)
        EXPECT_EQ(v->Streams(0).FindFrameByTime(t), k) << t;
    // Among equal times the first is taken: 15 lies halfway between 10 and 20 and picks frame 0,
    // the first 10. 16 picks frame 2, the first 20. 30 lies halfway between 20 and 40 and also
    // picks frame 2. 31 picks frame 5.
    const std::pair<int64_t, int32_t> repeated[] = {{10, 0}, {15, 0}, {16, 2}, {20, 2},
                                                    {30, 2}, {31, 5}, {9, 0}};
    for (auto [t, k] : repeated)
        EXPECT_EQ(v->Streams(1).FindFrameByTime(t), k) << t;
    // A stream without frames answers -1.
    EXPECT_EQ(v->Streams(2).FindFrameByTime(0), -1);
}

// ---- pose smoothing --------------------------------------------------------------------------------

TEST_F(FVideoFileTest, PitchAndRollBecomeDeviationsFromTheirMeanAhead) {
    TFileSpec spec;
    spec.Streams.resize(1);
    auto &fr = spec.Streams[0].Frames;
    // 0..3: heading crosses 0 (6.25, 0.02, 0.05, 0.1: within pi/6 once reduced); 4: a sharp turn ends the
    // window; 5: alone (the next is more than 20 m on); 6..: a long straight run (window of 100).
    const double headings[] = {6.25, 0.02, 0.05, 0.1, 1.5, 1.5};
    const double paths[] = {0, 1, 2, 3, 4, 5};
    // Pitch rises by 0.01 and roll falls by 0.02 per frame, so each window's mean is easy to write
    // down.
    for (int k = 0; k < 6; ++k) {
        TFrame f;
        f.Time = 100 * k;
        f.Path = paths[k];
        f.Heading = headings[k];
        f.Pitch = 0.01 * (k + 1);
        f.Roll = -0.02 * (k + 1);
        fr.push_back(f);
    }
    // 150 frames 0.1 m apart starting at path 30, with pitch equal to the frame number.
    for (int k = 0; k < 150; ++k) {
        TFrame f;
        f.Time = 1000 + 100 * k;
        f.Path = 30 + 0.1 * k;
        f.Heading = 1.5;
        f.Pitch = k;
        fr.push_back(f);
    }
    const auto v = Open(spec);
    TFVideoStream &s = v->Streams(0);
    TFVideoFrameRec r;
    s.GetFrameInfo(0, r);
    // Frame 0's window holds frames 0 to 3, mean pitch 0.025, so 0.01 - 0.025 = -0.015. Roll:
    // -0.02 minus a mean of -0.05 gives 0.03.
    EXPECT_NEAR(r.Pitch, 0.01 - (0.01 + 0.02 + 0.03 + 0.04) / 4, 1e-15);
    EXPECT_NEAR(r.Roll, -0.02 + (0.02 + 0.04 + 0.06 + 0.08) / 4, 1e-15);
    // Only pitch and roll change; heading and position come out as recorded.
    EXPECT_EQ(r.Heading, 6.25);
    EXPECT_EQ(r.X, 0);
    s.GetFrameInfo(5, r); // the next frame lies 25 m on
    EXPECT_EQ(r.Pitch, 0);
    EXPECT_EQ(r.Roll, 0);
    s.GetFrameInfo(6, r); // frames 6..105 (100 frames, 9.9 m)
    // Pitch values 0 to 99 have mean 49.5, so frame 6, whose pitch is 0, reads -49.5.
    EXPECT_DOUBLE_EQ(r.Pitch, 0 - 49.5);
    s.GetFrameInfo(6 + 149, r); // the last: alone
    EXPECT_EQ(r.Pitch, 0);
    // The raw record keeps its values.
    s.GetRawFrameInfo(6, r);
    // The raw record is untouched by smoothing: frame 6 keeps pitch 0 and frame 7 keeps 1.
    EXPECT_EQ(r.Pitch, 0);
    s.GetRawFrameInfo(7, r);
    EXPECT_EQ(r.Pitch, 1);
}

// ---- ties ------------------------------------------------------------------------------------------

TEST_F(FVideoFileTest, FindTiesAroundPicksTheCoveringOrNearestPair) {
    TFileSpec spec;
    spec.Streams.resize(1);
    const auto v = Open(spec);
    // With no ties both pointers come back null.
    const TVideoTieRec *a = nullptr, *b = nullptr;
    v->FindTiesAround(a, b, 0);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    // Added out of order; the list is sorted by time when asked.
    for (int64_t t : {300, 100, 200, 400})
        v->AddTie().Time = t;
    // Before any sorting, index 3 is the last one added, the tie at 400. That leaves 300, 100 and
    // 200, and Ties(0) is still the 300 record.
    v->DeleteTie(3);
    ASSERT_EQ(v->TieCount(), 3);
    const TVideoTieRec *keep = &v->Ties(0); // time 300
    struct TCase {
        int64_t Time, A, B;
    };
    // A time before the first tie takes the first pair, one past the last takes the last pair. A
    // time equal to a tie's starts the pair at that tie, except at the last tie, which closes the
    // last pair.
    for (const TCase c :
         {TCase{50, 100, 200}, TCase{100, 100, 200}, TCase{150, 100, 200}, TCase{200, 200, 300},
          TCase{299, 200, 300}, TCase{300, 200, 300}, TCase{5000, 200, 300}}) {
        v->FindTiesAround(a, b, c.Time);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->Time, c.A) << c.Time;
        EXPECT_EQ(b->Time, c.B) << c.Time;
    }
    EXPECT_EQ(v->Ties(0).Time, 100);
    EXPECT_EQ(keep->Time, 300); // records do not move while the list is sorted
    v->DeleteTie(0);
    v->DeleteTie(0);
    v->FindTiesAround(a, b, 0);
    // With one tie left, it comes back as the first pointer and the second is null.
    EXPECT_EQ(a, keep);
    EXPECT_EQ(b, nullptr);
    // Only index 0 remains, so index 1 is out of range.
    EXPECT_THROW(v->DeleteTie(1), EStreetError);
    v->ClearTies();
    EXPECT_EQ(v->TieCount(), 0);
}

class FVideoTieTest : public FVideoFileTest {
public:
    void SetUp() override {
        TFileSpec spec;
        spec.Streams.resize(2);
        // Stream 0 has 11 frames one metre apart from (100, 50) along heading 0.3. Stream 1 runs
        // two metres to the side, from (100, 52), with times 250 to 750.
        spec.Streams[0].Frames = Straight(11, 100, 50, 0.3);     // t 0..1000
        spec.Streams[1].Frames = Straight(6, 100, 52, 0.3, 250); // t 250..750
        v_ = Open(spec);
    }
    // Every tie gets Z = 5 so the tests can show that corrected heights come out 0, not 5.
    TVideoTieRec &Tie(int32_t stream, int64_t time, float x, float y) {
        TVideoTieRec &t = v_->AddTie();
        t.Stream = stream;
        t.Time = time;
        t.X = x;
        t.Y = y;
        t.Z = 5; // ties carry no height
        return t;
    }
    TFVideoFrameRec Info(int32_t s, int32_t k) {
        TFVideoFrameRec r;
        v_->Streams(s).GetFrameInfo(k, r);
        return r;
    }
    TFVideoFrameRec Raw(int32_t s, int32_t k) {
        TFVideoFrameRec r;
        v_->Streams(s).GetRawFrameInfo(k, r);
        return r;
    }
    std::unique_ptr<TFVideoFile> v_;
};

// A single tie on stream 0 at 400 ms lands on frame 4, whose time is 400. The shift from frame 4's
// recorded position to the tie is then added to every frame of both streams.
TEST_F(FVideoTieTest, OneTieShiftsEveryFrameOfEveryStream) {
    const TFVideoFrameRec tied = Raw(0, 4);
    Tie(0, 400, 7.25f, -3.5f);
    for (int32_t s = 0; s < 2; ++s)
        for (int32_t k = 0; k < v_->Streams(s).FrameCount(); ++k) {
            const TFVideoFrameRec r = Info(s, k), raw = Raw(s, k);
            // The shift is the same for every frame: the tie minus the raw position of frame 4.
            EXPECT_NEAR(r.X - raw.X, 7.25 - tied.X, 1e-12);
            EXPECT_NEAR(r.Y - raw.Y, -3.5 - tied.Y, 1e-12);
            EXPECT_EQ(r.Z, 0);
            EXPECT_EQ(r.Heading, raw.Heading);
        }
    EXPECT_EQ(Info(0, 4).X, 7.25); // exactly on the tie
    EXPECT_EQ(Info(0, 4).Y, -3.5);
    // Ties are edited through their references; the next pose follows at once.
    v_->Ties(0).X = 8.25f;
    EXPECT_EQ(Info(0, 4).X, 8.25);
    // Moving the tie's time to 0 ties frame 0 instead. Frame 4 lies 4 m further along heading 0.3,
    // so its x becomes 8.25 + 4·cos(0.3).
    v_->Ties(0).Time = 0;
    EXPECT_NEAR(Info(0, 4).X, 8.25 + 4 * std::cos(0.3), 1e-9);
    // Unloading and reloading the indexes keeps the correction, since it is computed from the ties
    // each time a pose is asked for.
    v_->UnloadIndexes();
    EXPECT_NEAR(Info(0, 4).X, 8.25 + 4 * std::cos(0.3), 1e-9);
}

TEST_F(FVideoTieTest, TwoTiesMapTheirFramesExactlyOntoThemAndTurnTheHeading) {
    // The recorded track turned by 0.2 rad, scaled by 1.5 and moved.
    const double turn = 0.2, scale = 1.5;
    // The expected track: raw positions taken relative to (100, 50), turned by 0.2 rad, scaled by
    // 1.5 and moved to (10, 20).
    auto truth = [&](const TFVideoFrameRec &r, double &x, double &y) {
        const double dx = r.X - 100, dy = r.Y - 50;
        x = 10 + scale * (std::cos(turn) * dx - std::sin(turn) * dy);
        y = 20 + scale * (std::sin(turn) * dx + std::cos(turn) * dy);
    };
    double ax, ay, bx, by;
    truth(Raw(0, 2), ax, ay);
    truth(Raw(1, 4), bx, by);                                    // a tie on the other stream: frame at 650 ms
    // 210 ms is nearest to stream 0's frame at 200, which is frame 2.
    Tie(0, 210, static_cast<float>(ax), static_cast<float>(ay)); // nearest frame: 2
    Tie(1, 640, static_cast<float>(bx), static_cast<float>(by)); // nearest frame: 4
    const TFVideoFrameRec ra = Info(0, 2), rb = Info(1, 4);
    // The two tied frames must land exactly on the float values the ties store, not merely near
    // them.
    EXPECT_EQ(ra.X, double(static_cast<float>(ax)));
    EXPECT_EQ(ra.Y, double(static_cast<float>(ay)));
    EXPECT_EQ(rb.X, double(static_cast<float>(bx)));
    EXPECT_EQ(rb.Y, double(static_cast<float>(by)));
    for (int32_t s = 0; s < 2; ++s)
        for (int32_t k = 0; k < v_->Streams(s).FrameCount(); ++k) {
            const TFVideoFrameRec r = Info(s, k);
            double x, y;
            truth(Raw(s, k), x, y);
            EXPECT_NEAR(r.X, x, 1e-4);
            EXPECT_NEAR(r.Y, y, 1e-4);
            // std::remainder folds the heading difference into (-π, π], so a turn past 2π still
            // compares.
            EXPECT_NEAR(std::remainder(r.Heading - (0.3 + turn), 2 * Pi), 0, 1e-6);
            EXPECT_EQ(r.Z, 0);
        }
}

TEST_F(FVideoTieTest, DegenerateTiePairsActAsOneTie) {
    struct TCase {
        const char *Name;
        std::function<void(FVideoTieTest &)> Ties;
    };
    // Each case leaves one usable tie at (5, 6) on stream 0's frame 2. Either the second tie adds
    // no direction (same place, or the same frame as the first), or it names a stream that is not
    // there.
    const TCase cases[] = {
        {"two ties on one place",
         [](FVideoTieTest &t) {
             t.Tie(0, 200, 5, 6);
             t.Tie(0, 800, 5, 6);
         }},
        {"two ties on one frame",
         [](FVideoTieTest &t) {
             t.Tie(0, 200, 5, 6);
             t.Tie(0, 201, 9, 9);
         }},
        {"a tie on a stream that does not exist",
         [](FVideoTieTest &t) {
             t.Tie(0, 200, 5, 6);
             t.Tie(7, 800, 9, 9);
         }},
        {"a tie not yet bound to a stream",
         [](FVideoTieTest &t) {
             t.Tie(-1, 100, 9, 9);
             t.Tie(0, 200, 5, 6);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        v_->ClearTies();
        c.Ties(*this);
        const TFVideoFrameRec tied = Raw(0, 2);
        for (int32_t k = 0; k < 11; ++k) {
            const TFVideoFrameRec r = Info(0, k), raw = Raw(0, k);
            // A degenerate pair must not give a zero-length base to divide by. Infinite or NaN
            // positions fail here.
            ASSERT_TRUE(std::isfinite(r.X) && std::isfinite(r.Y));
            EXPECT_NEAR(r.X, 5 + (raw.X - tied.X), 1e-9) << k;
            EXPECT_NEAR(r.Y, 6 + (raw.Y - tied.Y), 1e-9) << k;
            // With one tie the track is only moved, never turned.
            EXPECT_EQ(r.Heading, raw.Heading);
        }
    }
    // No usable tie at all: no correction.
    v_->ClearTies();
    // The only tie names stream 9, which does not exist. Poses then come out raw, including Z,
    // which a correction would have set to 0.
    Tie(9, 0, 1, 1);
    EXPECT_EQ(Info(0, 3).X, Raw(0, 3).X);
    EXPECT_EQ(Info(0, 3).Z, Raw(0, 3).Z);
}

TEST_F(FVideoTieTest, TiesTravelThroughTheBlobAndTieFiles) {
    // The second tie is left with AddTie's default frame, which the expected bytes show as -1.
    Tie(0, 300, 1.5f, 2.5f).Frame = 3;
    Tie(1, 600, -4, 8);
    v_->StoreTies();
    // Two records of 28 bytes each: int32 stream, int32 frame, int64 time, then three floats.
    ASSERT_EQ(v_->DataHolder().DataSize("Corrections"), 56u);
    // The blob holds the records as stored (Z as it was), read back with Z = 0.
    sptest::ByteBuilder expect;
    expect.I32(0).I32(3).I64(300).F32(1.5f).F32(2.5f).F32(5);
    expect.I32(1).I32(-1).I64(600).F32(-4).F32(8).F32(5);
    const uint8_t *p = v_->DataHolder().DataPtr("Corrections");
    EXPECT_EQ(std::vector<uint8_t>(p, p + 56), expect.Data());
    v_->ClearTies();
    v_->LoadTies();
    ASSERT_EQ(v_->TieCount(), 2);
    // The stored Z of 5 comes back as 0 when the blob is loaded.
    EXPECT_EQ(v_->Ties(0), (TVideoTieRec{0, 3, 300, 1.5f, 2.5f, 0}));
    EXPECT_EQ(v_->Ties(1), (TVideoTieRec{1, -1, 600, -4, 8, 0}));

    const std::string zref = dir_.File("t.ZRef");
    // The tie file has the same 28-byte records as the blob, 56 bytes for two ties.
    v_->SaveTiesToFile(zref);
    auto bytes = sptest::ReadFileBytes(zref);
    ASSERT_EQ(bytes.size(), 56u);
    // A third record cut short, and a record whose position is not a number, are left out.
    sptest::ByteBuilder more;
    more.Raw(bytes.data(), bytes.size());
    more.I32(0).I32(0).I64(1).F32(std::numeric_limits<float>::quiet_NaN()).F32(0).F32(0);
    // This record has only 20 of its 28 bytes and is dropped as cut short. The 28-byte record
    // before it, with a NaN x, is dropped too.
    more.I32(0).I32(0).I64(2).F32(3);
    sptest::WriteFileBytes(zref, more.Data());
    v_->ClearTies();
    v_->LoadTiesFromFile(zref);
    ASSERT_EQ(v_->TieCount(), 2);
    EXPECT_EQ(v_->Ties(1), (TVideoTieRec{1, -1, 600, -4, 8, 0}));
    // Only the last warning is checked, and it must name the record at index 2 (the first appended
    // one).
    EXPECT_THAT(v_->Warnings().back(), HasSubstr("tie 2 of"));
    // A missing tie file throws rather than leaving the list empty.
    EXPECT_THROW(v_->LoadTiesFromFile(dir_.File("missing.ZRef")), EStreetError);
}

// ---- tracks ----------------------------------------------------------------------------------------

TEST_F(FVideoFileTest, TrajectoryKeepsFramesThatMoveSideways) {
    TFileSpec spec;
    spec.Streams.resize(2);
    // Stream 0: 20 frames heading east (the first kept, the others no sideways travel from it), then a turn
    // north.
    auto &a = spec.Streams[0].Frames;
    // Twenty frames along x = 0 to 19 at heading 0, at times 0 to 1900.
    a = Straight(20, 0, 0, 0);
    for (int k = 1; k <= 5; ++k) {
        TFrame f;
        // Five frames going north from x = 19, at times 2000 to 2400 and y = 2, 4, … 10, with path
        // going on from 21.
        f.Time = 1900 + 100 * k;
        f.Path = 19 + 2 * k;
        f.X = 19;
        f.Y = 2 * k;
        f.Heading = Pi / 2;
        a.push_back(f);
    }
    // Stream 1: frames after 2^30 ms stay out.
    spec.Streams[1].Frames = Straight(3, 500, 500, Pi / 2, int64_t(1) << 30);
    const auto v = Open(spec);
    TXYZArray t;
    v->GetTrajectory(t);
    // Kept: the start; 2000 ms (|sin(pi/2)| * 21 > 1); then none (same heading, no sideways travel); the
    // last frame ends it.
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], (TXYZ{0, 0, 0}));
    EXPECT_EQ(t[1], (TXYZ{19, 2, 0}));
    EXPECT_EQ(t[2], (TXYZ{19, 10, 0}));
    // The misspelt blob name is the one the file uses. A read-only file computes the track but
    // stores nothing.
    EXPECT_EQ(v->DataHolder().IndexOf("Traectory"), -1); // a read-only file keeps its blobs

    // A straight eastward drive keeps its ends.
    TFileSpec east;
    east.Streams.resize(1);
    east.Streams[0].Frames = Straight(50, 0, 0, 0);
    TFVideoFile e(Write(Build(east).Bytes, "east.FVideo"), true);
    e.GetTrajectory(t);
    // Fifty frames in a line keep only the first (0) and the last (49).
    EXPECT_EQ(t, (TXYZArray{{0, 0, 0}, {49, 0, 0}}));
    // Two points of three floats each, 24 bytes, stored because the file is writable.
    EXPECT_EQ(e.DataHolder().DataSize("Traectory"), 24u); // stored for a writable file
    // No frames, no track.
    TFileSpec none;
    none.Streams.resize(1);
    TFVideoFile n(Write(Build(none).Bytes, "none.FVideo"), true);
    n.GetTrajectory(t);
    EXPECT_TRUE(t.empty());
}

TEST_F(FVideoFileTest, ReadOnlyFilesReturnTheirStoredTrajectory) {
    TFileSpec spec;
    spec.Streams.resize(1);
    spec.Streams[0].Frames = Straight(30, 0, 0, 1.0);
    // The stored track has two points of three floats. It differs from the frames, so the test can
    // tell which one came back.
    const std::array<float, 6> stored = {1, 2, 0, 4, 5, 0};
    spec.FileBlobs = {{"Traectory", Bytes(stored.data(), 24)}};
    const auto ro = Open(spec);
    TXYZArray t;
    ro->GetTrajectory(t);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1], (TXYZ{4, 5, 0}));
    TVideoTieRec &tie = ro->AddTie();
    tie.Stream = 0;
    tie.X = 100;
    // A tie added to a read-only file does not change the stored track it returns.
    ro->GetTrajectory(t);
    EXPECT_EQ(t[1], (TXYZ{4, 5, 0}));

    // Opened for writing, the trajectory is merged from the frames, corrected, and replaces the blob.
    TFVideoFile w(Write(Build(spec).Bytes, "w.FVideo"), true);
    w.GetTrajectory(t);
    // Kept: the start, none after it (the same heading), the last frame.
    ASSERT_EQ(t.size(), 2u);
    // The last frame lies 29 m along heading 1.0, so its x is 29·cos(1); the float comparison
    // allows for storage as float.
    EXPECT_FLOAT_EQ(t[1].x, static_cast<float>(29 * std::cos(1.0)));
    EXPECT_EQ(w.DataHolder().DataSize("Traectory"), 2 * 12u);
    TVideoTieRec &wt = w.AddTie();
    wt.Stream = 0;
    wt.X = 100;
    wt.Y = 0;
    TXYZArray moved;
    w.GetTrajectory(moved);
    ASSERT_EQ(moved.size(), t.size());
    // Ties do move a writable file's merged track: the whole track shifts by the tie's 100 m in x.
    EXPECT_FLOAT_EQ(moved[0].x - t[0].x, 100);
}

TEST_F(FVideoFileTest, SlopeTrackDrawsTheGradeBesideTheTrack) {
    TFileSpec spec;
    spec.Streams.resize(1);
    auto &fr = spec.Streams[0].Frames;
    // North at 1 m per frame, climbing 3 %, with a stop (two frames on one place) that must not matter.
    for (int k = 0; k < 40; ++k) {
        TFrame f;
        f.Time = 100 * k;
        // Frames 24 and 25 share path 24 (a stop), after which path runs one behind k.
        f.Path = k < 25 ? k : k - 1;
        f.Y = f.Path;
        f.Z = 100 + 0.03 * f.Path;
        f.Heading = Pi / 2;
        fr.push_back(f);
    }
    const auto v = Open(spec);
    TXYZArray t;
    v->GetSlopeTrack(t);
    // Kept at path 11, 22, 33: two steps, one triangle each.
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0], (TXYZ{0, 11, 0}));
    EXPECT_EQ(t[1], (TXYZ{0, 22, 0}));
    EXPECT_NEAR(t[2].x, -6, 1e-5); // 3 % gives 6 m to the left of northward travel
    EXPECT_NEAR(t[2].y, 22, 1e-5);
    // Each step starts where the last ended: the second triangle begins at (0, 33) after the first
    // ended at (0, 22).
    EXPECT_EQ(t[4], (TXYZ{0, 33, 0}));
    // A tie moves the band with the track; the slope still comes from the recorded heights.
    TVideoTieRec &tie = v->AddTie();
    tie.Stream = 0;
    tie.X = 50;
    TXYZArray cached;
    v->GetSlopeTrack(cached);
    // The band computed before the tie is returned again on the same object.
    EXPECT_EQ(cached, t); // cached until the file is opened again
    TFVideoFile again(Write(Build(spec).Bytes, "again.FVideo"), false);
    TVideoTieRec &tie2 = again.AddTie();
    tie2.Stream = 0;
    tie2.X = 50;
    again.GetSlopeTrack(cached);
    ASSERT_EQ(cached.size(), 6u);
    // On a freshly opened file the tie moves the band 50 m in x, so the point that was at -6 lies
    // at 44.
    EXPECT_NEAR(cached[2].x, 44, 1e-5);
}

TEST_F(FVideoFileTest, FindNearestFrameProjectsOntoCorrectedSegments) {
    TFileSpec spec;
    spec.Streams.resize(3);
    spec.Streams[0].Frames = Straight(10, 0, 0, 0);       // along y = 0
    spec.Streams[1].Frames = Straight(10, 0, 3, 0, 5000); // along y = 3
    spec.Streams[2].Frames = Straight(1, 0, 0, 0);        // one frame: no segment
    const auto v = Open(spec);
    TFVideoStream &s = v->Streams(0);
    // The point projects onto the segment from frame 4 to frame 5 at 0.5 m off, so frame 4 is the
    // answer.
    EXPECT_EQ(s.FindNearestFrame(TXYZ{4.5f, 0.5f, 0}, false, 10), 4);
    // 0.4 is less than the 0.5 m distance, so nothing is found.
    EXPECT_EQ(s.FindNearestFrame(TXYZ{4.5f, 0.5f, 0}, false, 0.4f), -1);
    // Travelling east, positive y is to the left; with the right-side flag only points at negative
    // y qualify.
    EXPECT_EQ(s.FindNearestFrame(TXYZ{4.5f, 0.5f, 0}, true, 10), -1); // on the left of travel
    EXPECT_EQ(s.FindNearestFrame(TXYZ{4.5f, -0.5f, 0}, true, 10), 4);
    // x = -3 projects before the first segment, so no frame covers it.
    EXPECT_EQ(s.FindNearestFrame(TXYZ{-3, 0, 0}, false, 10), -1); // before the first frame
    EXPECT_EQ(v->Streams(2).FindNearestFrame(TXYZ{0, 0, 0}, false, 10), -1);
    int32_t si, fi;
    // Stream 1 at y = 3 is 0.8 m off against 2.2 m for stream 0, so stream 1 wins, at the segment
    // starting with frame 6.
    v->FindNearestFrame(TXYZ{6.2f, 2.2f, 10.6f}, si, fi);
    EXPECT_EQ(si, 1);
    EXPECT_EQ(fi, 6);
    v->FindNearestFrame(TXYZ{6.2f, 0.2f, 10.6f}, si, fi);
    EXPECT_EQ(si, 0);
    EXPECT_EQ(fi, 6);
    // Corrected positions count: a tie moves every stream by (0, 3) and sets the heights to 0.
    TVideoTieRec &t = v->AddTie();
    t.Stream = 0;
    t.Y = 3;
    // After the shift stream 0 lies at y = 3 and stream 1 at y = 6, so the same x and y now pick
    // stream 0.
    v->FindNearestFrame(TXYZ{6.2f, 2.2f, 0}, si, fi);
    EXPECT_EQ(si, 0);
    EXPECT_EQ(fi, 6);
    TFileSpec none;
    none.Streams.resize(1);
    none.Streams[0].Frames = Straight(1, 0, 0, 0);
    TFVideoFile n(Write(Build(none).Bytes, "n.FVideo"), false);
    // A file whose only stream has a single frame has no segment, so both outputs are -1.
    n.FindNearestFrame(TXYZ{}, si, fi);
    EXPECT_EQ(si, -1);
    EXPECT_EQ(fi, -1);
}

// ---- blobs -----------------------------------------------------------------------------------------

TEST(CustomDataHolderTest, BlobsByExactNameCutTo15Characters) {
    TCustomDataHolder h;
    EXPECT_EQ(h.IndexOf("A"), -1);
    EXPECT_EQ(h.DataPtr("A"), nullptr);
    EXPECT_EQ(h.DataSize("A"), 0u);
    uint8_t dest[4] = {9, 9, 9, 9};
    // A missing blob reports false and leaves the destination bytes as they were.
    EXPECT_FALSE(h.GetData("A", dest, 4));
    EXPECT_EQ(dest[0], 9);
    h.SetData("Alpha", "xy", 2);
    // Names keep only their first 15 characters, so "Q" is dropped. Lookups cut the asked name the
    // same way, which is why "ABCDEFGHIJKLMNOxyz" finds it.
    h.SetData("ABCDEFGHIJKLMNOPQ", "long", 4);
    // Names are compared exactly, case included, so "alpha" is a third blob beside "Alpha".
    h.SetData("alpha", "z", 1);
    EXPECT_EQ(h.Count(), 3);
    EXPECT_EQ(h.Name(1), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(h.IndexOf("ABCDEFGHIJKLMNO"), 1);
    EXPECT_EQ(h.IndexOf("ABCDEFGHIJKLMNOxyz"), 1);
    EXPECT_EQ(h.IndexOf("alpha"), 2);
    // Asked for 4 bytes of a 2-byte blob, only 2 are copied and dest[2] stays 9.
    EXPECT_TRUE(h.GetData("Alpha", dest, 4)); // a shorter blob fills only its part
    EXPECT_EQ(dest[0], 'x');
    EXPECT_EQ(dest[1], 'y');
    EXPECT_EQ(dest[2], 9);
    // Setting an existing name replaces its data at the same index rather than appending.
    h.SetData("Alpha", "12345", 5); // replaced in place
    EXPECT_EQ(h.IndexOf("Alpha"), 0);
    EXPECT_EQ(h.DataSize("Alpha"), 5u);
    // Asking for 3 bytes of the 5 copies exactly 3; dest[3] keeps the 9.
    EXPECT_TRUE(h.GetData("Alpha", dest, 3));
    EXPECT_EQ(dest[2], '3');
    EXPECT_EQ(dest[3], 9);
    // An empty blob with a null pointer is allowed and gets its own entry.
    h.SetData("Empty", nullptr, 0);
    EXPECT_EQ(h.IndexOf("Empty"), 3);

    // On disk as an independent builder writes it.
    TMemoryStream out;
    h.SaveToStream(out);
    sptest::ByteBuilder b;
    PutHolder(
        b,
        {{"Alpha", Text("12345")}, {"ABCDEFGHIJKLMNO", Text("long")}, {"alpha", Text("z")}, {"Empty", {}}});
    EXPECT_EQ(out.Bytes(), b.Data());
    EXPECT_EQ(h.StreamSize(), static_cast<int64_t>(b.Size()));
    // Read back from a larger stream: only its own bytes are read, the stream ends after them.
    b.Bytes("tail");
    TMemoryStream in(b.Data());
    TCustomDataHolder r;
    // The size passed is the holder's own size without the 4 "tail" bytes. The read must stop
    // there.
    r.LoadFromStream(in, static_cast<int64_t>(b.Size()) - 4);
    EXPECT_EQ(in.Position(), static_cast<int64_t>(b.Size()) - 4);
    ASSERT_EQ(r.Count(), 4);
    EXPECT_EQ(r.Data(0), Text("12345"));
    EXPECT_EQ(r.Name(3), "Empty");
    // A holder that claims more than its bytes fails and leaves the old blobs.
    TMemoryStream shortIn(b.Data());
    // 30 bytes cannot hold the four blobs the data describes. The load throws and the holder keeps
    // its earlier four.
    EXPECT_THROW(r.LoadFromStream(shortIn, 30), EStreetError);
    EXPECT_EQ(r.Count(), 4);
    TMemoryStream none;
    // An empty stream with size 0 throws as well.
    EXPECT_THROW(r.LoadFromStream(none, 0), EStreetError);
}

TEST_F(FVideoFileTest, CameraPlatformAndPathOffsetFromBlobsOrDefaults) {
    TFileSpec spec = TwoStreams();
    const auto v = Open(spec);
    float c[7];
    v->Streams(0).GetCamParams(c);
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(c[6], 1.2f);
    const float shortBlob[2] = {7, 8};
    // The blob holds only two floats; c[0] and c[1] take them and c[2] still reads 3.
    v->Streams(0).DataHolder().SetData("CamParams", shortBlob, 8);
    v->Streams(0).GetCamParams(c);
    EXPECT_EQ(c[0], 7);
    EXPECT_EQ(c[1], 8);
    EXPECT_EQ(c[2], 3);
    const float full[7] = {1, 1, 1, 1, 1, 1, 1};
    v->Streams(1).SetCamParams(full);
    v->Streams(1).GetCamParams(c);
    EXPECT_EQ(c[5], 1);
    float p[6];
    v->GetPlatform(p);
    EXPECT_EQ(p[5], 6);
    // With the holder cleared there is no "Platform" blob, and GetPlatform gives zeros.
    v->DataHolder().Clear();
    v->GetPlatform(p);
    EXPECT_EQ(p[0], 0);
    const float q[6] = {6, 5, 4, 3, 2, 1};
    v->SetPlatform(q);
    v->GetPlatform(p);
    EXPECT_EQ(p[0], 6);
    EXPECT_EQ(v->GetPathOffset(), 0);
    v->SetPathOffset(12.5f);
    EXPECT_EQ(v->GetPathOffset(), 12.5f);
    const float other = 3;
    // A "TEMPPATH" blob wins over the value set before.
    v->DataHolder().SetData("TEMPPATH", &other, 4);
    EXPECT_EQ(v->GetPathOffset(), 3);
    v->DataHolder().Clear();
    // Once the blob is gone, the offset set by SetPathOffset comes back, so it is kept outside the
    // holder too.
    EXPECT_EQ(v->GetPathOffset(), 12.5f);
}

TEST_F(FVideoFileTest, ConverterFromItsBlobsConvParamsFirst) {
    TFileSpec spec = TwoStreams();
    double x, y, z;
    // An ECEF point computed from geodetic input, so the converter origin is a point on a real
    // ellipsoid.
    GeodeticToEcef(x, y, z, 0.9, 0.6, 120);
    const double xyz[3] = {x, y, z};
    spec.FileBlobs.push_back({"ConvXYZ", Bytes(xyz, 24)});
    {
        const auto v = Open(spec);
        ASSERT_NE(v->Converter(), nullptr);
        // ConvXYZ alone gives the origin with the five values after it 0 and the last, 1.
        EXPECT_EQ(v->Converter()->Params(), (TLocalConverter::TParams{x, y, z, 0, 0, 0, 0, 1}));
    }
    const double params[8] = {x, y, z, 1, 2, 3, 0.5, 2};
    // With both blobs present the ConvParams values are taken whole, not the ConvXYZ ones.
    spec.FileBlobs.push_back({"ConvParams", Bytes(params, 64)});
    const auto v = Open(spec);
    ASSERT_NE(v->Converter(), nullptr);
    EXPECT_EQ(v->Converter()->Params(), (TLocalConverter::TParams{x, y, z, 1, 2, 3, 0.5, 2}));
}

// ---- writing back ----------------------------------------------------------------------------------

class FVideoSaveTest : public FVideoFileTest {
protected:
    // Everything but the data holders, the header's and stream records' holder fields.
    static void ExpectFramesAndIndexesKept(const std::vector<uint8_t> &before,
                                           const std::vector<uint8_t> &after, const TBuilt &built) {
        // Writing back may add bytes at the end but never removes any.
        ASSERT_GE(after.size(), before.size());
        EXPECT_TRUE(std::equal(before.begin() + built.FramesBegin, before.begin() + built.FramesEnd,
                               after.begin() + built.FramesBegin));
        for (std::size_t s = 0; s < built.IndexPos.size(); ++s) {
            const auto from = static_cast<std::ptrdiff_t>(built.IndexPos[s]);
            // Each stream's index and its frame records are checked as one range, from the index
            // start to the end of the last 64-byte record. That only works if the records follow
            // the index in the built file.
            const auto to = static_cast<std::ptrdiff_t>(built.RecPos[s] + 64 * (built.FramePos[s].size()));
            EXPECT_TRUE(std::equal(before.begin() + from, before.begin() + to, after.begin() + from)) << s;
        }
        // The first 36 bytes hold tag, version, counts and frame format. The holder position
        // starts at 36 and may change.
        EXPECT_TRUE(
            std::equal(before.begin(), before.begin() + 36, after.begin())); // header up to the holder
    }
};

TEST_F(FVideoSaveTest, BlocksThatFitTheEndRegionAreRewrittenInPlace) {
    TFileSpec spec = TwoStreams();
    spec.TagByte8 = 0x5A;
    // The 200-byte padding makes the old file-holder region large enough for the smaller new
    // holder.
    spec.FileBlobs.push_back({"Padding", std::vector<uint8_t>(200, 1)});
    const TBuilt built = Build(spec);
    const std::string f = Write(built.Bytes);
    {
        TFVideoFile v(f, true);
        v.DataHolder().SetData("Padding", "x", 1);
        const float q[6] = {9, 8, 7, 6, 5, 4};
        v.SetPlatform(q);
        v.SaveData();
        // The holder fits where it was, so its position stays the one the builder wrote.
        EXPECT_EQ(v.Header().HolderPosition, built.FileHolderPos);
    }
    const auto after = sptest::ReadFileBytes(f);
    EXPECT_EQ(after.size(), built.Bytes.size()); // never truncated, not grown
    ExpectFramesAndIndexesKept(built.Bytes, after, built);
    // The eighth tag byte is rewritten unchanged.
    EXPECT_EQ(after[7], 0x5A);
    TFVideoFile r(f, false);
    float p[6];
    r.GetPlatform(p);
    EXPECT_EQ(p[0], 9);
    EXPECT_EQ(r.DataHolder().DataSize("Padding"), 1u);
    // Both stream holders come back as they were: stream 0's "Note" blob, and stream 1 with none.
    EXPECT_EQ(r.Streams(0).DataHolder().DataSize("Note"), 3u);
    EXPECT_EQ(r.Streams(1).DataHolder().Count(), 0);
    EXPECT_EQ(r.Streams(0).FrameCount(), 5);
    EXPECT_TRUE(r.Warnings().empty());
}

TEST_F(FVideoSaveTest, BlocksThatDoNotFitOrLieBeforeFramesGoToTheEnd) {
    struct TCase {
        const char *Name;
        bool HoldersFirst;
        bool FileBlobs;
        std::size_t Grow; // bytes added to a blob
    };
    // A blob 501 bytes larger, holders placed before the frames, and a file without any blobs: in
    // all three the holders must go to the end.
    for (const TCase c :
         {TCase{"larger than the old region", false, true, 500},
          TCase{"holders before the frames", true, true, 0}, TCase{"no holders at all", false, false, 0}}) {
        SCOPED_TRACE(c.Name);
        TFileSpec spec = TwoStreams();
        spec.HoldersFirst = c.HoldersFirst;
        if (!c.FileBlobs) {
            spec.FileBlobs.clear();
            spec.Streams[0].Blobs.clear();
        }
        const TBuilt built = Build(spec);
        const std::string f = Write(built.Bytes);
        {
            TFVideoFile v(f, true);
            v.DataHolder().SetData("Grown", std::vector<uint8_t>(c.Grow + 1, 2).data(),
                                   static_cast<uint32_t>(c.Grow + 1));
            v.SaveData();
            // The new holder starts at the old end of the file.
            EXPECT_EQ(v.Header().HolderPosition, static_cast<int64_t>(built.Bytes.size()));
        }
        const auto after = sptest::ReadFileBytes(f);
        EXPECT_GT(after.size(), built.Bytes.size());
        // Everything before the old end stays as it was except the header's and records' holder fields.
        ExpectFramesAndIndexesKept(built.Bytes, after, built);
        // 248 = 48 + 2 × 100, the end of the two stream records. Everything from there to the old
        // end is unchanged; only the header and stream records get new holder positions.
        EXPECT_TRUE(std::equal(built.Bytes.begin() + 248, built.Bytes.end(), after.begin() + 248));
        TFVideoFile r(f, false);
        EXPECT_EQ(r.DataHolder().DataSize("Grown"), c.Grow + 1);
        EXPECT_EQ(r.Streams(0).FrameCount(), 5);
        TFrameBitmap bmp;
        EXPECT_NO_THROW(r.Streams(0).GetFrame(4, bmp));
    }
}

TEST_F(FVideoSaveTest, ReadOnlyFilesAreNeverWrittenAndSaySo) {
    const TBuilt built = Build(TwoStreams());
    const std::string f = Write(built.Bytes);
    // The modification time is read before, so any write to the file would show, even one that
    // left the bytes alone.
    const auto mtime = std::filesystem::last_write_time(f);
    TScriptedPrompts prompts;
    // While the guard lives, messages go to the scripted prompts instead of the user.
    TUserPromptsGuard guard(prompts);
    {
        TFVideoFile v(f, false);
        const float q[6] = {1, 1, 1, 1, 1, 1};
        v.SetPlatform(q);
        v.AddTie().Stream = 0;
        v.StoreTies();
        TXYZArray t;
        v.GetTrajectory(t);
        // Every call that would change the file runs on a read-only one. SaveData must not throw,
        // and it reports a single message.
        EXPECT_NO_THROW(v.SaveData());
    }
    EXPECT_EQ(prompts.Messages(), QStringList{QStringLiteral("No write access: no data saved.")});
    EXPECT_TRUE(prompts.Done());
    EXPECT_EQ(sptest::ReadFileBytes(f), built.Bytes);
    // Neither the bytes nor the modification time may change.
    EXPECT_EQ(std::filesystem::last_write_time(f), mtime);
}

TEST_F(FVideoSaveTest, LocksKeepWritersApart) {
    const std::string f = Write(Build(TwoStreams()).Bytes);
    struct TCase {
        bool First, Second, SecondOpens;
    };
    // Two readers may share the file. Once either side is a writer, the second open fails.
    for (const TCase c : {TCase{false, false, true}, TCase{false, true, false}, TCase{true, false, false},
                          TCase{true, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.First << c.Second);
        auto first = std::make_unique<TFVideoFile>(f, c.First);
        if (c.SecondOpens) {
            EXPECT_NO_THROW(TFVideoFile(f, c.Second));
        } else {
            try {
                TFVideoFile second(f, c.Second);
                ADD_FAILURE() << "opened";
            } catch (const EStreetError &e) {
                EXPECT_THAT(e.what(), HasSubstr("TFVideoFile.Create: "));
                EXPECT_THAT(e.what(), HasSubstr("is in use by another program"));
            }
        }
        first.reset();
        // Closing the first object releases its lock, so the second open now succeeds whatever the
        // modes.
        EXPECT_NO_THROW(TFVideoFile(f, c.Second)); // the lock goes with the file
    }
    EXPECT_THROW(TFVideoFile(dir_.File("missing.FVideo"), false), EStreetError);
    // A missing file and a directory both fail to open.
    EXPECT_THROW(TFVideoFile(dir_.Path().string(), false), EStreetError);
}

} // namespace

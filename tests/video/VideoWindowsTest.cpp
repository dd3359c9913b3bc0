// The windows around the video view: the camera and platform parameters with their files, the panorama
// strip, the frame slider, the picture options and the large path display.
#include "SurveyBuilder.h"

#include "engine/StreetError.h"
#include "shell/FloatSpinEdit.h"
#include "shell/ScriptedPrompts.h"
#include "video/FrameSearchForm.h"
#include "video/LargePathForm.h"
#include "video/VCamControl2.h"
#include "video/VideoOptionsForm.h"
#include "video/VideoPanForm.h"
#include "video/VideoPlan2.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numbers>

using namespace surveytest;

namespace {

// Converts the blob's radians to the degrees the edits show: 0.1 rad reads as about 5.7296.
constexpr double Pi = std::numbers::pi;

// Each test gets its own temp directory and a drawer whose two providers return null. prompts_ is
// declared before guard_, so it outlives the guard that installs it.
class VideoWindows : public ::testing::Test {
protected:
    // A writable survey of three streams of frames 80 x 60 at the same times; stream 1 has a camera blob.
    std::string Survey(int streams = 3) {
        // Every stream gets the same four frames and the same camera values, so a frame index
        // means the same moment in every stream.
        TFileSpec spec;
        spec.Width = 640;
        spec.Height = 480;
        for (int s = 0; s < streams; ++s) {
            TStreamSpec st;
            st.Frames = Straight(4, 0, 0, 0, 100);
            // The first three values are positions and the next three are angles in radians; Cam
            // reads back only the first seven of these eight.
            st.Cam = {1, 2, 3, 0.1, 0.2, 0.3, 1.2, 0};
            // streamsSpec_ is a member, so the streams are appended to whatever it already holds.
            streamsSpec_.push_back(st);
        }
        spec.Streams = streamsSpec_;
        const std::string f = dir_.File("run.FVideo");
        sptest::WriteFileBytes(f, Build(spec).Bytes);
        return f;
    }
    // Each callback bumps a counter, so tests can count refreshes, main-window shows and
    // camera-window refreshes.
    TVideoWindowHost Host() {
        TVideoWindowHost h;
        h.Drawer = [this] { return &drawer_; };
        h.Refresh = [this] { ++refreshes_; };
        h.VideoShown = [] { return true; };
        h.ShowMainWindow = [this] { ++shown_; };
        h.RefreshCameraWindow = [this] { ++cameraRefreshes_; };
        // With no survey open there is no path text; with one open it is the fixed "  1.0" that
        // the large path test expects.
        h.PathText = [this]() -> std::optional<QString> {
            if (!drawer_.CurrentFile())
                return std::nullopt;
            return QStringLiteral("  1.0");
        };
        return h;
    }
    // Reads seven floats of the given stream of the open file; a file must be open, since
    // CurrentFile() is dereferenced.
    std::array<float, 7> Cam(int stream) {
        std::array<float, 7> c{};
        drawer_.CurrentFile()->Streams(stream).GetCamParams(c.data());
        return c;
    }

    sptest::TempDir dir_;
    TScriptedPrompts prompts_;
    TUserPromptsGuard guard_{prompts_};
    TVideoPlanDrawer2 drawer_{[] { return nullptr; }, [] { return nullptr; }};
    std::vector<TStreamSpec> streamsSpec_;
    int refreshes_ = 0, shown_ = 0, cameraRefreshes_ = 0;
};

// Lays the floats out as raw bytes in host order, 4 each: seven values give the 28 bytes of a
// camera file, six give the 24 of a platform file.
std::vector<uint8_t> Singles(std::vector<float> v) {
    std::vector<uint8_t> b(v.size() * 4);
    std::memcpy(b.data(), v.data(), b.size());
    return b;
}

} // namespace

TEST_F(VideoWindows, CameraWindowAppliesEachEditAtOnceAndFillingWritesNothing) {
    ASSERT_TRUE(drawer_.OpenVideo(Survey(), true));
    TVCamControl2Form form({[this] { return &drawer_; }, [this] { ++refreshes_; }});
    // Filling the edits from the survey must neither refresh nor create the CamParams or Platform
    // blobs.
    form.LoadEdits();
    EXPECT_EQ(refreshes_, 0);
    EXPECT_EQ(drawer_.CurrentStream()->DataHolder().IndexOf("CamParams"), -1) << "filling writes nothing";
    EXPECT_EQ(drawer_.CurrentFile()->DataHolder().IndexOf("Platform"), -1);
    const std::vector<TFloatSpinEdit *> edits = form.Edits();
    // The 13 edits are the camera's seven values followed by the platform's six; edits[7] is the
    // platform's first value.
    ASSERT_EQ(edits.size(), 13u);
    EXPECT_DOUBLE_EQ(edits[0]->Value(), 1);
    EXPECT_NEAR(edits[3]->Value(), 0.1 * 180 / Pi, 1e-4) << "angles in degrees";
    EXPECT_NEAR(edits[6]->Value(), 1.2 * 180 / Pi, 1e-4);

    // Typing 90 as the heading: pi / 2 in the stream's blob, the platform written unchanged, one refresh.
    edits[3]->setText(QStringLiteral("90"));
    EXPECT_EQ(refreshes_, 1);
    const std::array<float, 7> c = Cam(0);
    EXPECT_FLOAT_EQ(c[3], float(Pi / 2));
    EXPECT_FLOAT_EQ(c[0], 1);
    EXPECT_NEAR(c[4], 0.2, 1e-6);
    // The array is preset to 9, so reading zeros proves the platform was written with zeros.
    float platform[6] = {9, 9, 9, 9, 9, 9};
    drawer_.CurrentFile()->GetPlatform(platform);
    for (float v : platform)
        EXPECT_EQ(v, 0);
    // The platform blob holds 6 singles of 4 bytes, 24 in all.
    EXPECT_EQ(drawer_.CurrentFile()->DataHolder().DataSize("Platform"), 24u);
    edits[7]->setText(QStringLiteral("2.5"));
    drawer_.CurrentFile()->GetPlatform(platform);
    EXPECT_FLOAT_EQ(platform[0], 2.5f);
}

TEST_F(VideoWindows, ParameterFilesLoadWhatTheyHoldAndSaveWhole) {
    ASSERT_TRUE(drawer_.OpenVideo(Survey(), true));
    TVCamControl2Form form({[this] { return &drawer_; }, [this] { ++refreshes_; }});
    // A name typed without an extension is saved with its kind's.
    EXPECT_EQ(form.CamSaveDialog.DefaultExt, QStringLiteral("CamParams"));
    EXPECT_EQ(form.PlatformSaveDialog.DefaultExt, QStringLiteral("PlatformParams"));
    // Stream index 2 shows up as number 3 in the proposed save name run3.
    drawer_.SetStreamIndex(2);
    struct TCase {
        const char *Name;
        std::vector<uint8_t> Bytes;
        std::array<float, 7> Got;
        int Messages;
    };
    const std::array<float, 7> before = {1, 2, 3, 0.1f, 0.2f, 0.3f, 1.2f};
    // Values after the seventh are ignored, so the 99 never shows up.
    std::vector<uint8_t> longer = Singles({7, 6, 5, 4, 3, 2, 1, 99});
    std::vector<uint8_t> shorter = Singles({7, 6, 5});
    // That makes 13 bytes: three whole values and one stray byte.
    shorter.push_back(0x11); // a part of a value is no value
    const TCase cases[] = {
        {"exact", Singles({7, 6, 5, 4, 3, 2, 1}), {7, 6, 5, 4, 3, 2, 1}, 0},
        {"longer", longer, {7, 6, 5, 4, 3, 2, 1}, 0},
        {"shorter keeps the rest and says so", shorter, {7, 6, 5, 0.1f, 0.2f, 0.3f, 1.2f}, 1},
        {"a value that is no number", Singles({7, 6, std::nanf(""), 4, 3, 2, 1}), before, 1},
    };
    for (const TCase &c : cases) {
        // Each case starts from the stream record's values.
        drawer_.CurrentStream()->DataHolder().Clear();
        ASSERT_EQ(Cam(2), before);
        const std::string f = dir_.File(std::string(c.Name) + ".CamParams");
        sptest::WriteFileBytes(f, c.Bytes);
        // Only the messages added by this load are counted.
        const int messages = int(prompts_.Messages().size());
        // Queues the file name that the next file dialog will return.
        prompts_.Files({QString::fromStdString(f)});
        form.LoadCamSBClick();
        EXPECT_EQ(Cam(2), c.Got) << c.Name;
        EXPECT_EQ(int(prompts_.Messages().size()) - messages, c.Messages) << c.Name;
    }
    // Unreadable: the error goes to the caller and nothing changes.
    drawer_.CurrentStream()->DataHolder().Clear();
    prompts_.Files({QString::fromStdString(dir_.File("missing.CamParams"))});
    EXPECT_THROW(form.LoadCamSBClick(), EStreetError);
    EXPECT_EQ(Cam(2), before);

    // Saving proposes the survey's name with the stream's number; the file holds the seven singles.
    const std::string saved = dir_.File("run3.CamParams");
    prompts_.Files({QString::fromStdString(saved)});
    // The save writes what the edits hold, so they are first filled from stream 2.
    form.LoadEdits();
    form.SaveCamSBClick();
    ASSERT_TRUE(prompts_.LastFileRequest());
    EXPECT_EQ(prompts_.LastFileRequest()->FileName, QString::fromStdString(saved));
    EXPECT_EQ(sptest::ReadFileBytes(saved), Singles({1, 2, 3, 0.1f, 0.2f, 0.3f, 1.2f}));
    // Loaded into stream 0, the blob wins over the record from then on.
    drawer_.SetStreamIndex(0);
    drawer_.CurrentStream()->DataHolder().Clear();
    sptest::WriteFileBytes(saved, Singles({5, 5, 5, 5, 5, 5, 5}));
    prompts_.Files({QString::fromStdString(saved)});
    form.LoadCamSBClick();
    EXPECT_EQ(Cam(0), (std::array<float, 7>{5, 5, 5, 5, 5, 5, 5}));
    // Loading a file also refills the edits from the new values.
    EXPECT_EQ(form.Edits()[0]->Value(), 5);

    // The platform: six singles, proposed as run.PlatformParams.
    const std::string platformFile = dir_.File("run.PlatformParams");
    prompts_.Files({QString::fromStdString(platformFile)});
    form.SavePlatformSBClick();
    EXPECT_EQ(prompts_.LastFileRequest()->FileName, QString::fromStdString(platformFile));
    // Six singles of 4 bytes each.
    EXPECT_EQ(sptest::ReadFileBytes(platformFile).size(), 24u);
    sptest::WriteFileBytes(platformFile, Singles({1, 2, 3, 4, 5, 6}));
    prompts_.Files({QString::fromStdString(platformFile)});
    form.LoadPlatformSBClick();
    float platform[6] = {};
    drawer_.CurrentFile()->GetPlatform(platform);
    EXPECT_FLOAT_EQ(platform[5], 6);

    // Without a survey the buttons do nothing.
    drawer_.CloseVideo();
    form.LoadCamSBClick();
    form.SavePlatformSBClick();
    EXPECT_TRUE(prompts_.Done());
}

TEST_F(VideoWindows, PanoramaPaintsOneThumbnailPerCameraWhenTheMomentChanges) {
    ASSERT_TRUE(drawer_.OpenVideo(Survey(), false));
    TVideoPanForm pan(Host());
    // With the timer stopped, decoding happens only in the explicit calls below.
    pan.RefreshTimer.stop();
    drawer_.SetFrameIndex(1);
    // Decoded() is cumulative: three streams give 3 per repaint.
    pan.RefreshTimerTimer();
    EXPECT_EQ(pan.Decoded(), 3) << "one thumbnail per stream";
    pan.RefreshTimerTimer();
    EXPECT_EQ(pan.Decoded(), 3) << "an unchanged moment decodes nothing";
    drawer_.SetFrameIndex(2);
    drawer_.UpdateFrameTime();
    pan.RefreshTimerTimer();
    EXPECT_EQ(pan.Decoded(), 6);
    drawer_.SetStreamIndex(1);
    drawer_.SetFrameIndex(2);
    pan.RefreshTimerTimer();
    EXPECT_EQ(pan.Decoded(), 9) << "another camera frames another slot";

    const QImage &strip = pan.Strip();
    // The strip has eight slots of 80 x 60, which is 640 wide.
    ASSERT_EQ(strip.size(), QSize(640, 60));
    // Slots 3 to 7 are white inside a black outline; the current camera's slot has a red frame.
    for (int k = 3; k < 8; ++k) {
        EXPECT_EQ(strip.pixel(80 * k + 40, 30), qRgb(255, 255, 255)) << k;
        EXPECT_EQ(strip.pixel(80 * k, 30), qRgb(0, 0, 0)) << k;
    }
    // Stream 1 is the current one, so slot 1's red frame begins at x = 81.
    EXPECT_EQ(strip.pixel(80 + 1, 30), qRgb(255, 0, 0));
    EXPECT_EQ(strip.pixel(80 + 40, 1), qRgb(255, 0, 0));
    EXPECT_NE(strip.pixel(40, 1), qRgb(255, 0, 0));
    EXPECT_NE(strip.pixel(40, 30), qRgb(255, 255, 255)) << "a thumbnail";

    // A click picks the camera of its slot; x = 500 of 640 is slot 6, beyond the three streams.
    pan.resize(640, 60);
    // 500 / 80 is 6.25, so slot 6; it has no stream, so nothing changes and nothing is refreshed.
    pan.ClickAt(500);
    EXPECT_EQ(drawer_.StreamIndex(), 1);
    EXPECT_EQ(refreshes_, 0);
    // 170 / 80 is 2.125, so slot 2; since all streams share their times, frame 2 stays.
    pan.ClickAt(170);
    EXPECT_EQ(drawer_.StreamIndex(), 2);
    EXPECT_EQ(drawer_.FrameIndex(), 2) << "the frame of the same moment";
    EXPECT_EQ(refreshes_, 1);
    EXPECT_EQ(shown_, 1);
    EXPECT_EQ(cameraRefreshes_, 1);
}

TEST_F(VideoWindows, SliderSpansTheCurrentStreamAndOptionsSetTheSharpening) {
    TFileSpec spec;
    TStreamSpec a, b;
    a.Frames = Straight(40, 0, 0, 0);
    b.Frames = Straight(9, 0, 0, 0);
    spec.Streams = {a, b};
    const std::string f = dir_.File("two.FVideo");
    sptest::WriteFileBytes(f, Build(spec).Bytes);
    ASSERT_TRUE(drawer_.OpenVideo(f, false));
    drawer_.SetStreamIndex(1);
    drawer_.SetFrameIndex(3);
    TFrameSearchForm slider(Host());
    // Stream 1 has 9 frames, so the slider runs from 0 to 8; stream 0's 40 frames play no part.
    EXPECT_EQ(slider.TrackBar()->maximum(), 8);
    EXPECT_EQ(slider.TrackBar()->value(), 3);
    // Moving the slider sets the frame index and refreshes once.
    slider.TrackBar()->setValue(8);
    EXPECT_EQ(drawer_.FrameIndex(), 8);
    EXPECT_EQ(refreshes_, 1);

    TVideoOptionsForm options(Host());
    options.FormShow();
    EXPECT_EQ(options.SharpnessEdit()->value(), TVideoPlanDrawer2::DefaultSharpening);
    EXPECT_EQ(options.SharpnessEdit()->maximum(), 100);
    // Zero is written to the file's sharpening, and the decoded frame index of -1 shows the cached
    // frame was dropped.
    options.SharpnessEdit()->setValue(0);
    EXPECT_EQ(drawer_.CurrentFile()->SharpenPercent(), 0);
    EXPECT_EQ(drawer_.DecodedFrameIndex(), -1);
}

TEST_F(VideoWindows, LargePathComesBackAtTheSizeItWasClosedAt) {
    // settings lives across both windows, so the size stored when the first is deleted is there
    // for the second to read.
    TOwnSettings settings;
    auto *form = new TLargePathForm(Host());
    // The size is offset from the default so that a restored size can be told apart from it.
    const QSize size = form->size() + QSize(123, 37);
    form->resize(size);
    delete form;
    form = new TLargePathForm(Host());
    EXPECT_EQ(form->size(), size);
    delete form;
}

TEST_F(VideoWindows, LargePathFollowsThePathLine) {
    TListenerList<> updates;
    TVideoWindowHost host = Host();
    // The form registers itself in updates and must leave it when deleted.
    host.UpdateListeners = &updates;
    int pathClicks = 0;
    host.PathClick = [&pathClicks] { ++pathClicks; };
    auto *form = new TLargePathForm(host);
    // Before any survey is open, PathText gives nothing and the label shows "---".
    EXPECT_EQ(form->BigPathLbl()->text(), QStringLiteral("---"));
    EXPECT_EQ(TLargePathForm::FontSizeFor(46), 25);
    EXPECT_EQ(TLargePathForm::FontSizeFor(73), 43);
    EXPECT_EQ(form->BigPathLbl()->font().family(), QStringLiteral("Courier New"));
    ASSERT_TRUE(drawer_.OpenVideo(Survey(), false));
    // Calling the listeners makes the form read PathText again, now from an open survey.
    updates.Call();
    EXPECT_EQ(form->BigPathLbl()->text(), QStringLiteral("  1.0"));
    // Only a click on the shown path asks to set it, not any other event of the label.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(form->BigPathLbl(), &enter);
    EXPECT_EQ(pathClicks, 0);
    // A left-button release at (5, 5) on the label counts as a click on the path.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form->BigPathLbl(), &release);
    EXPECT_EQ(pathClicks, 1);
    delete form;
    EXPECT_EQ(updates.Count(), 0) << "the window leaves the update listeners";
}

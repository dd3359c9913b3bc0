// The sample street's signs in the real window: the digits of the speed limit read as its picture shows
// them, neither upside down nor mirrored, also when the library is found again in a folder it moved to.
#include "e2e/E2ESupport.h"
#include "engine/DataFiles.h"
#include "engine/Directory.h"
#include "objects/MetafileLib.h"
#include "objects/RoadSignItem.h"
#include "platform/gdi/Metafile.h"
#include "shell/StreetsHolder.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <filesystem>

namespace {

using namespace e2etest;

class SampleSignsE2E : public WindowTest {};

bool Dark(QRgb c) {
    return qGray(c) < 128;
}

// The sample street's speed limit 3.24 from the library in use; nullptr when no plate shows it.
const TRoadSignItem *SpeedLimit(TMainForm &form) {
    for (const auto &item : form.Holder().Streets(0).Lists(RoadSignTypeCode)) {
        const auto *sign = dynamic_cast<const TRoadSignItem *>(item.get());
        if (sign && sign->LibIndex() >= 0 &&
            SignMetafileLibrary().GetName(sign->LibIndex()) == Cp1251String("3-24.emf"))
            return sign;
    }
    return nullptr;
}

// The plate's digits in the window read as its picture shows them, neither upside down nor mirrored.
void ExpectUpright(TMainForm &form, const TRoadSignItem &limit) {
    TXYZ centre, ax, ay;
    limit.GetFrame(centre, ax, ay);
    const double w = limit.Width(), h = limit.Height();
    ASSERT_TRUE(ShowAround(form, centre.x, centre.y, 3 * w * std::hypot(ax.x, ax.y)));
    const TPicture shown = Picture(form);

    // The picture as it should show, 4 pixels a picture unit.
    constexpr int Scale = 4;
    QImage expected(int(w) * Scale, int(h) * Scale, QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        QPainter p(&expected);
        limit.Metafile()->Play(p, QRectF(0, 0, expected.width(), expected.height()));
    }
    // Only where the picture and its upside-down copy differ (the digits, not the symmetric disc) does a
    // pixel tell which way the plate shows; there the window must agree with the picture.
    int telling = 0, agree = 0, agreeTurned = 0;
    for (int y = 0; y < expected.height(); y += 2)
        for (int x = 0; x < expected.width(); x += 2) {
            const bool want = Dark(expected.pixel(x, y)),
                       turned = Dark(expected.pixel(x, expected.height() - 1 - y));
            if (want == turned)
                continue;
            const double u = (x + 0.5) / Scale - w / 2, v = h / 2 - (y + 0.5) / Scale;
            const QPoint at = PlanPixel(
                form, {float(centre.x + u * ax.x + v * ay.x), float(centre.y + u * ax.y + v * ay.y), 0});
            const bool got = qGray(QRgb(shown.At(at))) < 128;
            ++telling;
            agree += got == want;
            agreeTurned += got == turned;
        }
    ASSERT_GT(telling, 200) << "the picture has no digits to tell by";
    EXPECT_GT(agree, telling * 8 / 10)
        << agree << " of " << telling << " agree, " << agreeTurned << " with the upside-down picture";
}

std::string Sample() {
    return (sptest::SourceDir() / "examples" / "Street.zrv").string();
}

TEST_F(SampleSignsE2E, TheSpeedLimitsDigitsReadUpright) {
    TStartUp startUp;
    TMainForm &form = startUp.MainForm();
    ASSERT_TRUE(OpenStreetInWindow(startUp, Sample()));
    const TRoadSignItem *limit = SpeedLimit(form);
    ASSERT_NE(limit, nullptr);
    ExpectUpright(form, *limit);
    EXPECT_TRUE(form.grab().save(BuildFile("e2e-sample-speed-limit.png")));
    EXPECT_TRUE(prompts_.Log().isEmpty()) << prompts_.Log().join("\n").toStdString();
}

// The library's folder has moved: the program asks for it before the street opens, and the plates then
// find their pictures in the folder chosen.
class MovedLibraryE2E : public SampleSignsE2E {
protected:
    void SetUp() override {
        SampleSignsE2E::SetUp();
        FreeSignMetafileLibrary();
        namespace fs = std::filesystem;
        const fs::path library = DataFilesDir() / "DefaultDirs" / u8"Каталог библиотеки метафайлов";
        // The new folder holds only the speed limit, so that what loads can only have come from there.
        moved_ = dir_.Path() / u8"Знаки на новом месте";
        fs::create_directories(moved_);
        fs::copy_file(library / "3-24.emf", moved_ / "3-24.emf");
        const std::u8string gone = (dir_.Path() / "gone").u8string();
        SetNamedDirectory(MetafileLibDirName(),
                          Cp1251String::FromUtf8(std::string(gone.begin(), gone.end())));
    }
    void TearDown() override {
        FreeSignMetafileLibrary();
        TakeSignLibraryNotices();
        SampleSignsE2E::TearDown();
    }
    QString Moved() const {
        const std::u8string s = moved_.u8string();
        return QString::fromUtf8(reinterpret_cast<const char *>(s.data()), qsizetype(s.size()));
    }

    std::filesystem::path moved_;
};

TEST_F(MovedLibraryE2E, TheFolderIsAskedForAndTheLibraryLoadsFromTheChosenOne) {
    prompts_.Directories(Moved(), true);
    TStartUp startUp;
    TMainForm &form = startUp.MainForm();
    ASSERT_TRUE(OpenStreetInWindow(startUp, Sample()));
    EXPECT_TRUE(prompts_.Done()) << prompts_.Unexpected().join("\n").toStdString();
    EXPECT_EQ(prompts_.Log(), QStringList({"directories: Каталог библиотеки метафайлов"}));
    EXPECT_EQ(GetNamedDirectory(MetafileLibDirName()), moved_);
    ASSERT_EQ(SignMetafileLibrary().Count(), 1);
    const TRoadSignItem *limit = SpeedLimit(form);
    ASSERT_NE(limit, nullptr) << "the plate found its picture in the chosen folder";
    ExpectUpright(form, *limit);
    // The other plates of the sample show the missing sign: their pictures are not in that folder.
    int missing = 0;
    for (const auto &item : form.CurrentStreet().Lists(RoadSignTypeCode))
        missing += dynamic_cast<const TRoadSignItem &>(*item).LibIndex() == TSignPicture::Missing;
    EXPECT_GT(missing, 0);
}

TEST_F(MovedLibraryE2E, ACancelledDialogLeavesTheLibraryEmptyAndSaysWhichFolderIsMissing) {
    prompts_.Directories(QString(), false);
    TStartUp startUp;
    ASSERT_TRUE(OpenStreetInWindow(startUp, Sample()));
    EXPECT_TRUE(prompts_.Done());
    EXPECT_EQ(SignMetafileLibrary().Count(), 0);
    EXPECT_EQ(SpeedLimit(startUp.MainForm()), nullptr);
    bool told = false;
    for (const TSignLibraryNotice &notice : TakeSignLibraryNotices())
        told |= notice.Text.find("Недоступен каталог") == 0 && notice.Text.find("gone") != std::string::npos;
    EXPECT_TRUE(told);
}

} // namespace

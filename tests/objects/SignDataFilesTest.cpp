// The generated sign library of DataFiles: it opens from its default folder without a notice, every
// picture plays and shows something, every sign number has its description and area, every old name
// translates to a picture that is there, and the missing-sign picture is present.
#include "ObjectsTestUtil.h"

#include "engine/DataFiles.h"
#include "engine/Directory.h"
#include "objects/EmfTexture.h"
#include "objects/MetafileLib.h"
#include "objects/SignPicture.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

// Each test starts with an empty texture cache, no loaded sign library or sign tables, and no
// pending notices. The library is then loaded fresh, and the notice check at the end sees only
// this test's notices.
class GeneratedSignLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        TEMFTexture::FreeCache();
        FreeSignMetafileLibrary();
        FreeSignTables();
        TakeSignLibraryNotices();
    }
    // Running the same frees after the test keeps cached pictures and tables from carrying over
    // into later tests.
    void TearDown() override { SetUp(); }
};

// Reads the whole file in binary mode. istreambuf_iterator keeps every byte, whitespace included,
// and a file that fails to open yields an empty string.
std::string FileText(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(GeneratedSignLibrary, EveryPicturePlaysAndEveryNumberIsDescribed) {
    const TNamedMetafileLib &lib = SignMetafileLibrary();
    EXPECT_GE(lib.Count(), 40);
    EXPECT_LE(lib.Count(), 80);
    for (std::string number : {"5.19.1", "5.19.2", "2.4", "3.24", "8.2.1", "2.5", "1.22", "6.4"}) {
        std::string file = number;
        // Library files are named by the sign number with dots turned into dashes, so "5.19.1" is
        // looked up as "5-19-1.emf".
        std::replace(file.begin(), file.end(), '.', '-');
        EXPECT_GE(lib.IndexOfName(Cp1251String(file + ".emf")), 0) << number;
    }
    for (int i = 0; i < lib.Count(); ++i) {
        const TMetafile &m = lib.GetMetafile(i);
        const Cp1251String number = SignNumberFromFileName(lib.GetName(i));
        SCOPED_TRACE(lib.GetName(i).ToUtf8());
        // 150 units a metre: every sign between 0.3 m and 1.5 m a side.
        EXPECT_GE(m.Width(), 45);
        EXPECT_LE(m.Width(), 225);
        EXPECT_GE(m.Height(), 45);
        QImage image(m.Width(), m.Height(), QImage::Format_RGB32);
        // Magenta serves as the background marker: any pixel that differs from it after playing
        // counts as painted by the sign.
        image.fill(QColor(255, 0, 255));
        {
            QPainter p(&image);
            EXPECT_NO_THROW(m.Play(p, QRectF(0, 0, m.Width(), m.Height())));
        }
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                painted += image.pixel(x, y) != qRgb(255, 0, 255);
        // More than a third of the box must be painted; for a 90 x 60 picture that is more than
        // 1800 of its 5400 pixels.
        EXPECT_GT(painted, image.width() * image.height() / 3) << "the sign covers its box";
        EXPECT_FALSE(SignDescription(number).Empty()) << number.ToUtf8();
        const Cp1251String area = SignAreaText(number);
        // The area text is parsed as a number, and text that does not parse gives 0, which fails
        // the 0.05 lower bound.
        EXPECT_GT(QString::fromStdString(area.Bytes()).toDouble(), 0.05) << number.ToUtf8();
    }
    // Taken after every picture has been played and every number looked up, so any notice from
    // loading or playing fails here.
    EXPECT_TRUE(TakeSignLibraryNotices().empty());
    EXPECT_FALSE(MissingSignMetafile().Empty());
}

TEST_F(GeneratedSignLibrary, EveryOldNameTranslatesToAPictureThatIsThere) {
    TNameValueList list;
    const auto file = FindDataFile(Cp("Знаки/OldLibTranslation.txt"));
    ASSERT_TRUE(file);
    list.SetText(Cp1251String(FileText(*file)));
    ASSERT_GT(list.Count(), 0);
    for (int i = 0; i < list.Count(); ++i) {
        // An old name must not itself be a current picture, while the name it translates to must
        // be one.
        EXPECT_EQ(SignMetafileLibrary().IndexOfName(list.Names(i)), -1) << "an old name is no picture";
        EXPECT_GE(SignMetafileLibrary().IndexOfName(list.ValueFromIndex(i)), 0) << list.Lines(i).ToUtf8();
    }
}

} // namespace

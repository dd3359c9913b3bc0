// The origin editor and its ".ECEF" files: both pages against PROJ's cartesian conversion, pages switched
// back and forth, an untouched OK giving the origin back bit for bit, every refusal on its path with the
// window open and the caller untouched, the 8 further bytes kept, and the file's bytes written and read.
#include "video/ECEFEditorForm.h"
#include "engine/GPSCalc3.h"
#include "engine/NumText.h"
#include "model/StreetStructure.h"
#include "shell/ShellTestSupport.h"
#include "support/ProjCct.h"
#include "support/TestSupport.h"
#include "video/EcefFile.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

using sptest::RunCct;

constexpr double Deg = std::numbers::pi / 180;

// What a user's typing does: the edit's text replaced key by key, so that the edit counts as edited.
void Type(QLineEdit *edit, const QString &text) {
    edit->selectAll();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &press);
    }
    if (text.isEmpty()) {
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &del);
    }
    ASSERT_EQ(edit->text(), text);
}

double Number(const QLineEdit *edit) {
    double v = 0;
    EXPECT_TRUE(TryStrToFloat(edit->text().toStdString(), v)) << edit->text().toStdString();
    return v;
}

bool SameBytes(const TEcefMapRec &a, const TEcefMapRec &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEcefMapRec Origin(double x, double y, double z) {
    TEcefMapRec r;
    r.X = x;
    r.Y = y;
    r.Z = z;
    r.Extra = {1, 2, 3, 4, 250, 251, 252, 253};
    return r;
}

std::string ReadFile(const std::string &name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteFile(const std::string &name, const std::string &bytes) {
    std::ofstream f(name, std::ios::binary);
    f << bytes;
}

class ECEFEditor : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        form = std::make_unique<TECEFEditorForm>();
        Open(DefaultEcefMap());
    }
    void Open(const TEcefMapRec &origin) {
        form->Origin = origin;
        form->ShowEcef();
        form->ShowWgs84();
        Pages()->setCurrentIndex(TECEFEditorForm::WGS84PageIndex);
    }
    QLineEdit *Edit(const char *name) const {
        return form->findChild<QLineEdit *>(QString::fromLatin1(name));
    }
    QTabWidget *Pages() const { return form->findChild<QTabWidget *>(QStringLiteral("PageControl1")); }
    void ShowPage(int index) { Pages()->setCurrentIndex(index); }
    int Page() const { return Pages()->currentIndex(); }

    std::unique_ptr<TECEFEditorForm> form;
    sptest::TempDir dir;
};

struct TGeo {
    const char *name;
    double lat, lon, h;
};

// Where the origins of the table lie, each at three heights.
std::vector<TGeo> OriginTable() {
    double lat = 0, lon = 0, h = 0;
    const TEcefMapRec d = DefaultEcefMap();
    EcefToGeodetic(lat, lon, h, d.X, d.Y, d.Z);
    const TGeo places[] = {
        {"the default origin", lat / Deg, lon / Deg, 0},
        {"equator, prime meridian", 0, 0, 0},
        {"equator, 90E", 0, 90, 0},
        {"southern hemisphere", -33.92487, 18.42406, 0},
        {"western hemisphere", 40.71273, -74.00602, 0},
        {"south and west", -34.60372, -58.38159, 0},
    };
    std::vector<TGeo> table;
    for (const TGeo &p : places)
        for (double height : {-100.0, 0.0, 10000.0})
            table.push_back({p.name, std::round(p.lat * 1e8) / 1e8, std::round(p.lon * 1e8) / 1e8, height});
    return table;
}

// Typed on the WGS84 page, the ECEF page shows PROJ's cartesian point; typed on the ECEF page, the WGS84 page
// shows PROJ's inverse of it.
TEST_F(ECEFEditor, BothPagesAgreeWithProj) {
    const std::vector<TGeo> table = OriginTable();
    std::vector<TXYZ_Dbl> geo;
    for (const TGeo &g : table)
        geo.push_back({g.lon, g.lat, g.h});
    const std::vector<TXYZ_Dbl> ecef = RunCct("+proj=cart +ellps=WGS84", geo);
    ASSERT_EQ(ecef.size(), table.size());
    // What the ECEF page is given: PROJ's point as the page would show it.
    std::vector<TXYZ_Dbl> typed;
    for (const TXYZ_Dbl &p : ecef)
        typed.push_back({StrToFloatDef(FloatToStr(p.x), 0), StrToFloatDef(FloatToStr(p.y), 0),
                         StrToFloatDef(FloatToStr(p.z), 0)});
    const std::vector<TXYZ_Dbl> back = RunCct("-I +proj=cart +ellps=WGS84", typed);
    ASSERT_EQ(back.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const TGeo &g = table[i];
        SCOPED_TRACE(std::string(g.name) + " at " + std::to_string(g.h) + " m");
        Open(Origin(1e6, 2e6, 3e6));
        Type(Edit("LatDegreeEdit"), QString::fromStdString(FormatFixed(g.lat, 8)));
        Type(Edit("LonDegreeEdit"), QString::fromStdString(FormatFixed(g.lon, 8)));
        Type(Edit("AltEdit"), QString::fromStdString(FormatFixed(g.h, 3)));
        ShowPage(TECEFEditorForm::ECEFPageIndex);
        ASSERT_EQ(Page(), TECEFEditorForm::ECEFPageIndex);
        EXPECT_NEAR(Number(Edit("XEdit")), ecef[i].x, 1e-6);
        EXPECT_NEAR(Number(Edit("YEdit")), ecef[i].y, 1e-6);
        EXPECT_NEAR(Number(Edit("ZEdit")), ecef[i].z, 1e-6);
        EXPECT_NEAR(form->Origin.X, ecef[i].x, 1e-6);

        Open(Origin(1e6, 2e6, 3e6));
        ShowPage(TECEFEditorForm::ECEFPageIndex);
        Type(Edit("XEdit"), QString::fromStdString(FloatToStr(typed[i].x)));
        Type(Edit("YEdit"), QString::fromStdString(FloatToStr(typed[i].y)));
        Type(Edit("ZEdit"), QString::fromStdString(FloatToStr(typed[i].z)));
        ShowPage(TECEFEditorForm::WGS84PageIndex);
        ASSERT_EQ(Page(), TECEFEditorForm::WGS84PageIndex);
        // Shown to 8 decimals of a degree and to millimetres; PROJ's inverse is good to a tenth of one here.
        EXPECT_NEAR(Number(Edit("LatDegreeEdit")), back[i].y, 0.6e-8);
        EXPECT_NEAR(Number(Edit("LonDegreeEdit")), back[i].x, 0.6e-8);
        EXPECT_NEAR(Number(Edit("AltEdit")), back[i].z, 0.6e-3);
        EXPECT_EQ(form->Origin.X, typed[i].x);
        EXPECT_EQ(form->Origin.Z, typed[i].z);
    }
    EXPECT_TRUE(prompts_.Log().isEmpty()) << prompts_.Log().join(u'\n').toStdString();
}

// Nothing typed, nothing recomputed: OK and any number of page switches give the origin back bit for bit,
// though its degrees are shown rounded to 8 decimals.
TEST_F(ECEFEditor, UntouchedPagesKeepTheOriginBitForBit) {
    const TEcefMapRec origins[] = {DefaultEcefMap(),
                                   Origin(2860517.8212345678, 2194813.7198765432, 5243620.5031),
                                   Origin(-1288398.123456789, -4720947.98765, 4079988.3333333333)};
    for (const TEcefMapRec &o : origins) {
        Open(o);
        ShowPage(TECEFEditorForm::ECEFPageIndex);
        ShowPage(TECEFEditorForm::WGS84PageIndex);
        ShowPage(TECEFEditorForm::ECEFPageIndex);
        EXPECT_TRUE(SameBytes(form->Origin, o));
        ShowPage(TECEFEditorForm::WGS84PageIndex);
        form->OkSBClick();
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_TRUE(SameBytes(form->Origin, o));
        form->setResult(0);
    }

    // A latitude typed once: the ECEF page shows the origin moved there, and back on the WGS84 page the
    // latitude reads as typed while longitude and height are those of the origin before.
    Open(origins[1]);
    const QString lon = Edit("LonDegreeEdit")->text(), alt = Edit("AltEdit")->text();
    Type(Edit("LatDegreeEdit"), QStringLiteral("55.5"));
    ShowPage(TECEFEditorForm::ECEFPageIndex);
    const TEcefMapRec moved = form->Origin;
    EXPECT_FALSE(SameBytes(moved, origins[1]));
    EXPECT_EQ(Edit("XEdit")->text().toStdString(), FloatToStr(moved.X));
    ShowPage(TECEFEditorForm::WGS84PageIndex);
    EXPECT_EQ(Edit("LatDegreeEdit")->text(), QStringLiteral("55.50000000"));
    EXPECT_EQ(Edit("LonDegreeEdit")->text(), lon);
    EXPECT_EQ(Edit("AltEdit")->text(), alt);
    EXPECT_TRUE(SameBytes(form->Origin, moved));
    // The 8 further bytes pass through every change.
    EXPECT_EQ(form->Origin.Extra, origins[1].Extra);
}

// Each refusal on its path: the message the user sees, the page or window kept, and the origin as it was.
TEST_F(ECEFEditor, RefusalsKeepWindowPageAndOrigin) {
    const QString badOk = QStringLiteral("Неверный формат числа");
    const QString badPage = QStringLiteral("Наверное, цифры неправильные...");
    const struct {
        const char *name;
        int page;
        const char *edit;
        const char *text;
        QString okMessage, pageMessage;
    } cases[] = {
        {"latitude no number", 0, "LatDegreeEdit", "55,5", badOk, badPage},
        {"height no number", 0, "AltEdit", "", badOk, badPage},
        {"longitude not a number", 0, "LonDegreeEdit", "nan", badOk, badPage},
        {"latitude beyond the pole", 0, "LatDegreeEdit", "90.5",
         QStringLiteral("Широта должна лежать между -90° и 90°."),
         QStringLiteral("Широта должна лежать между -90° и 90°.")},
        {"X no number", 1, "XEdit", "2860517.8.2", badOk, badPage},
        {"X infinite", 1, "XEdit", "inf", badOk, badPage},
    };
    const TEcefMapRec start = Origin(2860517.82, 2194813.71, 5243620.5);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int path = 0; path < 3; ++path) {
            Open(start);
            ShowPage(c.page);
            Type(form->findChild<QLineEdit *>(QString::fromLatin1(c.edit)), QString::fromUtf8(c.text));
            const qsizetype logged = prompts_.Log().size();
            if (path == 0) {
                form->OkSBClick();
                EXPECT_NE(form->result(), QDialog::Accepted);
            } else if (path == 1) {
                ShowPage(1 - c.page);
                EXPECT_EQ(Page(), c.page) << "the page with the refused value stays";
            } else {
                form->SaveSBClick();
            }
            ASSERT_EQ(prompts_.Log().size(), logged + 1) << "one message, and no file dialog";
            EXPECT_EQ(prompts_.Messages().back(), path == 0 ? c.okMessage : c.pageMessage);
            EXPECT_TRUE(SameBytes(form->Origin, start));
        }
    }
    // An origin on the Earth's axis: the all-zero one, which a street would read as its default.
    for (const auto &[x, y] : {std::pair{"0", "0"}, std::pair{"0.0", "-0"}}) {
        Open(start);
        ShowPage(TECEFEditorForm::ECEFPageIndex);
        Type(Edit("XEdit"), QString::fromLatin1(x));
        Type(Edit("YEdit"), QString::fromLatin1(y));
        Type(Edit("ZEdit"), QStringLiteral("0"));
        form->OkSBClick();
        EXPECT_NE(form->result(), QDialog::Accepted);
        EXPECT_EQ(prompts_.Messages().back(),
                  QStringLiteral("Начало не может лежать на оси Земли (X = 0 и Y = 0)."));
        EXPECT_TRUE(SameBytes(form->Origin, start));
    }
}

TEST(EcefFile, BytesWrittenWithAPointAndReadWithEither) {
    EXPECT_EQ(EcefFileText({2860517.82, 2194813.71, 5243620.5}),
              "X=2860517.82\r\nY=2194813.71\r\nZ=5243620.5\r\n");
    EXPECT_EQ(EcefFileText({-1288398.1234567891, 0.000012, -1.5e20}),
              "X=-1288398.12345679\r\nY=0.000012\r\nZ=-1.5E20\r\n");
    const struct {
        const char *name;
        std::string bytes;
        bool ok;
        TEcefXYZ want;
        const char *why;
    } cases[] = {
        {"as written",
         "X=2860517.82\r\nY=2194813.71\r\nZ=5243620.5\r\n",
         true,
         {2860517.82, 2194813.71, 5243620.5},
         ""},
        {"commas",
         "X=2860517,82\r\nY=2194813,71\r\nZ=5243620,5\r\n",
         true,
         {2860517.82, 2194813.71, 5243620.5},
         ""},
        {"lower case, other lines, first of each name",
         "name=street\nx = 1\ny=2\nX=9\nz=3\n\nY=8\n",
         true,
         {1, 2, 3},
         ""},
        {"missing Y", "X=1\r\nZ=3\r\n", false, {}, "В файле нет значения Y."},
        {"no number", "X=1\r\nY=two\r\nZ=3\r\n", false, {}, "Неверный формат числа Y."},
        {"not a number",
         "X=1\r\nY=nan\r\nZ=3\r\n",
         false,
         {},
         "Координаты начала должны быть конечными числами."},
        {"on the axis",
         "X=0\r\nY=0\r\nZ=6356752\r\n",
         false,
         {},
         "Начало не может лежать на оси Земли (X = 0 и Y = 0)."},
        {"empty", "", false, {}, "В файле нет значения X."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TEcefXYZ got{7, 7, 7};
        QString why;
        EXPECT_EQ(ParseEcefFile(c.bytes, got, why), c.ok);
        EXPECT_EQ(why.toStdString(), c.why);
        const TEcefXYZ want = c.ok ? c.want : TEcefXYZ{7, 7, 7};
        EXPECT_EQ(got.X, want.X);
        EXPECT_EQ(got.Y, want.Y);
        EXPECT_EQ(got.Z, want.Z);
    }
}

// Saved and loaded through the window's dialogs: the bytes as the file format says, loads that refuse
// leaving the window's origin untouched, and the caller's origin untouched by a Cancel after a load.
TEST_F(ECEFEditor, SaveAndLoadThroughTheDialogs) {
    const std::string saved = dir.File("origin.ECEF");
    Open(Origin(2860517.82, 2194813.71, 5243620.5));
    prompts_.Files({QString::fromStdString(saved)});
    form->SaveSBClick();
    ASSERT_TRUE(prompts_.LastFileRequest().has_value());
    EXPECT_EQ(prompts_.LastFileRequest()->Filter, QStringLiteral("*.ECEF|*.ECEF"));
    EXPECT_EQ(prompts_.LastFileRequest()->DefaultExt, QStringLiteral("ECEF"));
    EXPECT_EQ(ReadFile(saved), "X=2860517.82\r\nY=2194813.71\r\nZ=5243620.5\r\n");

    const std::string other = dir.File("other.ECEF"), broken = dir.File("broken.ECEF");
    WriteFile(other, "x=1288398,5\ny=-4720947,25\nComment=from the survey\nz=4079988.125\n");
    WriteFile(broken, "X=1000\nZ=2000\n");
    const TEcefMapRec start = Origin(2860517.82, 2194813.71, 5243620.5);
    Open(start);
    prompts_.Files({QString::fromStdString(broken)});
    form->LoadSBClick();
    EXPECT_TRUE(prompts_.Messages().back().contains(QStringLiteral("В файле нет значения Y.")))
        << prompts_.Messages().back().toStdString();
    EXPECT_TRUE(SameBytes(form->Origin, start)) << "X is not taken before Y is read";
    prompts_.Files({QString::fromStdString(other)});
    form->LoadSBClick();
    EXPECT_EQ(form->Origin.X, 1288398.5);
    EXPECT_EQ(form->Origin.Y, -4720947.25);
    EXPECT_EQ(form->Origin.Z, 4079988.125);
    EXPECT_EQ(form->Origin.Extra, start.Extra);
    EXPECT_EQ(Edit("XEdit")->text(), QStringLiteral("1288398.5"));
    double lat = 0, lon = 0, h = 0;
    EcefToGeodetic(lat, lon, h, 1288398.5, -4720947.25, 4079988.125);
    EXPECT_EQ(Edit("LatDegreeEdit")->text().toStdString(), FormatFixed(lat / Deg, 8));
    // A file that cannot be read says so.
    prompts_.Files({QString::fromStdString(dir.File("none.ECEF"))});
    form->LoadSBClick();
    EXPECT_TRUE(prompts_.Messages().back().startsWith(QStringLiteral("Не удалось прочитать файл")))
        << prompts_.Messages().back().toStdString();

    // Through EditECEF: loaded, then cancelled; the caller keeps its origin. Loaded and confirmed: the
    // caller takes it with its own 8 bytes.
    for (const bool ok : {false, true}) {
        TEcefMapRec caller = start;
        prompts_.Files({QString::fromStdString(other)});
        bool acted = false;
        QTimer::singleShot(0, [&] {
            auto *window = qobject_cast<TECEFEditorForm *>(QApplication::activeModalWidget());
            if (window == nullptr)
                return;
            acted = true;
            EXPECT_EQ(window->windowTitle(), QStringLiteral("Ноль локальной СК"));
            window->findChild<QPushButton *>(QStringLiteral("LoadSB"))->click();
            window->findChild<QPushButton *>(ok ? QStringLiteral("OkSB") : QStringLiteral("CancelSB"))
                ->click();
        });
        EXPECT_EQ(EditECEF(QStringLiteral("Ноль локальной СК"), caller), ok);
        ASSERT_TRUE(acted);
        EXPECT_EQ(caller.Extra, start.Extra);
        EXPECT_EQ(caller.X, ok ? 1288398.5 : start.X);
    }
    EXPECT_TRUE(prompts_.Done());
}

} // namespace

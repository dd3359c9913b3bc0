// The georeferencing tools in the real window, with screenshots in the build folder:
// (1) the axis panel: a road way's vertex made current, the CoordSystem button, U and a right click by a curb
//     for the axis, 0 and a Ctrl-click on the curb's first vertex for its zero; the captions, X with "20",
//     Shift+Y with 0 on a second curb, and the two info lines;
// (2) "Улица" → "Глобальные координаты": the fixture's origin on the WGS84 page, an untouched OK, a new
//     latitude on the ECEF page as PROJ gives it, OK, F2 and the origin read back;
// (3) "Улица" → "Преобразование координат": two reference points, one target dragged, the preview, the
//     parameters message, "Ok", F2, and every vertex of the saved street where the test's own similarity
//     puts it.
#include "e2e/E2ESupport.h"
#include "engine/GPSCalc3.h"
#include "engine/NumText.h"
#include "shell/ContourCoordsForm.h"
#include "shell/DrawBox.h"
#include "shell/FloatingActions.h"
#include "shell/StreetsHolder.h"
#include "support/ProjCct.h"
#include "video/ECEFEditorForm.h"
#include "video/GeorefModule.h"
#include "video/StreetTransformForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <numbers>

namespace {

using namespace e2etest;

constexpr double Deg = std::numbers::pi / 180;

class GeorefE2E : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        street_ = dir_.File("Georef.zrv");
        TStreetStructure street;
        TAbstractItem *road =
            MakeItem(street, RoadWayTypeCode, {{100, 50, 0}, {160, 50, 0}, {160, 62, 0}, {100, 62, 0}});
        sptest::MakeItemOn(street, BortTypeCode, {road->Points.PointRec(0), road->Points.PointRec(1)});
        MakeItem(street, BortTypeCode, {{110, 70, 0}, {150, 74, 0}});
        GeodeticToEcef(origin_.X, origin_.Y, origin_.Z, 55.7558 * Deg, 37.6173 * Deg, 156.25);
        origin_.Extra = {7, 0, 1, 2, 3, 4, 5, 255};
        street.SetEcefMap(origin_);
        street.SaveToFile(street_);
    }

    template <class T> static T *Child(const QObject &root, const char *name) {
        return root.findChild<T *>(QString::fromLatin1(name));
    }
    static QAction *Action(TMainForm &form, const char *name) {
        return form.findChild<QAction *>(QString::fromLatin1(name));
    }
    static TFloatingAction *Floating(const char *name) {
        for (TFloatingAction *a : TFloatingAction::All())
            if (a->objectName() == QLatin1String(name))
                return a;
        return nullptr;
    }
    static bool Redrawn(TMainForm &form) {
        return WaitUntil([&] { return !form.NeedRedraw(); });
    }

    std::string street_;
    TEcefMapRec origin_;
};

TEST_F(GeorefE2E, AxisPanelMeasuresTypesAndAligns) {
    TStartUp startUp;
    TMainForm &form = startUp.MainForm();
    auto *drawBox = form.findChild<TDrawBox *>(QStringLiteral("DrawBox"));
    ASSERT_TRUE(OpenStreetInWindow(startUp, street_));
    TStreetStructure &street = form.CurrentStreet();
    TAbstractItem *road = street.Lists(RoadWayTypeCode).Items(0);
    TAbstractItem *curb = street.Lists(BortTypeCode).Items(0);
    TAbstractItem *second = street.Lists(BortTypeCode).Items(1);
    TContourCoordsForm *panel = ContourCoordsForm();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());

    // The road way selected, M and a right click by its far corner: that vertex is current.
    street.Selection().AddItem(road);
    form.RefreshAll();
    QTest::keyClick(drawBox, Qt::Key_M);
    QTest::mouseClick(drawBox, Qt::RightButton, Qt::NoModifier, PlanPixel(form, {159.8f, 61.8f, 0}));
    ASSERT_EQ(road->Points.CurrentIndex, 2);

    // The CoordSystem button: the panel shows at the top right of the view.
    TFloatingAction *coords = Floating("CoordSystem");
    ASSERT_NE(coords, nullptr);
    ASSERT_NE(coords->Button(), nullptr);
    QTest::mouseClick(coords->Button(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return panel->isVisible(); }));
    QWidget *drawPanel = form.findChild<QWidget *>(QStringLiteral("DrawPanel"));
    const QRect docked = form.CoordsPanel()->geometry();
    EXPECT_EQ(docked.top(), 0);
    EXPECT_EQ(docked.right(), drawPanel->width() - 1);

    // U and a right click by the curb: its line is the axis. 0 and a Ctrl-click by its first vertex: the
    // zero.
    QTest::keyClick(drawBox, Qt::Key_U);
    ASSERT_EQ(form.MouseMode(), panel->ContourSelectMode);
    QTest::mouseClick(drawBox, Qt::RightButton, Qt::NoModifier, PlanPixel(form, {130, 50.2f, 0}));
    curb->Points.EnsureGeometry();
    ASSERT_NE(panel->Axis(), nullptr);
    EXPECT_EQ(panel->Axis()->Points(), curb->Points.Dense());
    QTest::keyClick(drawBox, Qt::Key_0);
    ASSERT_EQ(form.MouseMode(), panel->RefSelectMode);
    QTest::mouseClick(drawBox, Qt::LeftButton, Qt::ControlModifier, PlanPixel(form, {100.3f, 50.4f, 0}));
    EXPECT_EQ(panel->Axis()->Origin(), (TXYZ{100, 50, 0}));
    form.RefreshAll();
    ASSERT_TRUE(Redrawn(form));

    // The corner (160, 62) lies 60 along the curb from its first vertex and 12 to its left.
    EXPECT_EQ(Child<QToolButton>(*panel, "XSB")->text(), QStringLiteral("X= 60.00"));
    EXPECT_EQ(Child<QToolButton>(*panel, "YSB")->text(), QStringLiteral("Y= 12.00"));
    EXPECT_TRUE(form.grab().save(BuildFile("e2e-axis-panel.png")));

    // X and "20": the corner goes to station 20, its offset as it was.
    prompts_.EnterText(QStringLiteral("20"));
    QTest::keyClick(drawBox, Qt::Key_X);
    EXPECT_EQ(road->Points.GetPoint(2), (TXYZ{120, 62, 0}));
    EXPECT_EQ(Child<QToolButton>(*panel, "XSB")->text(), QStringLiteral("X= 20.00"));
    EXPECT_EQ(Child<QToolButton>(*panel, "YSB")->text(), QStringLiteral("Y= 12.00"));

    // The second curb selected, Shift+Y and 0: both its vertices on the axis, where they were along it.
    street.Selection().Clear();
    street.Selection().AddItem(second);
    form.RefreshAll();
    prompts_.EnterText(QStringLiteral("0"));
    QTest::keyClick(drawBox, Qt::Key_Y, Qt::ShiftModifier);
    EXPECT_EQ(second->Points.GetPoints(), (TXYZArray{{110, 50, 0}, {150, 50, 0}}));
    form.RefreshAll();
    ASSERT_TRUE(WaitUntil(
        [&] { return InfoValue(form, QStringLiteral("Конец по оси")) == QStringLiteral("50.00"); }));
    EXPECT_EQ(InfoValue(form, QStringLiteral("Начало по оси")), QStringLiteral("10.00"));
    EXPECT_TRUE(form.grab().save(BuildFile("e2e-axis-aligned.png")));

    // The panel's keys go with it.
    QTest::mouseClick(coords->Button(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !panel->isVisible(); }));
    QTest::keyClick(drawBox, Qt::Key_U);
    EXPECT_NE(form.MouseMode(), panel->ContourSelectMode);
    EXPECT_TRUE(prompts_.Done()) << prompts_.Unexpected().join(u'\n').toStdString();
    street.ClearModified();
}

TEST_F(GeorefE2E, OriginEditorKeepsTypesAndStoresTheOrigin) {
    TStartUp startUp;
    TMainForm &form = startUp.MainForm();
    ASSERT_TRUE(OpenStreetInWindow(startUp, street_));
    TStreetStructure &street = form.CurrentStreet();
    QAction *entry = Action(form, "ECEF_Map0_MI");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("Глобальные координаты"));
    ASSERT_EQ(entry->parent(), static_cast<QObject *>(form.MenuNamed(QStringLiteral("StreetMI"))));

    // Opened and confirmed untouched: the origin bit for bit, the street not modified.
    double lat = 0, lon = 0, h = 0;
    EcefToGeodetic(lat, lon, h, origin_.X, origin_.Y, origin_.Z);
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TECEFEditorForm *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = true;
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Ноль локальной СК"));
        EXPECT_EQ(Child<QTabWidget>(*dialog, "PageControl1")->currentWidget(),
                  Child<QWidget>(*dialog, "WGS84Page"));
        EXPECT_EQ(Child<QLineEdit>(*dialog, "LatDegreeEdit")->text().toStdString(),
                  FormatFixed(lat / Deg, 8, 3));
        EXPECT_EQ(Child<QLineEdit>(*dialog, "LonDegreeEdit")->text().toStdString(),
                  FormatFixed(lon / Deg, 8, 3));
        EXPECT_EQ(Child<QLineEdit>(*dialog, "AltEdit")->text().toStdString(), FormatFixed(h, 3, 3));
        EXPECT_TRUE(dialog->grab().save(BuildFile("e2e-origin-editor.png")));
        QTest::mouseClick(Child<QPushButton>(*dialog, "OkSB"), Qt::LeftButton);
    });
    entry->trigger();
    ASSERT_TRUE(seen);
    EXPECT_EQ(std::memcmp(&street.StoredEcefMap(), &origin_, sizeof origin_), 0);
    EXPECT_FALSE(street.Modified());

    // A new latitude typed: the ECEF page shows PROJ's point for it (longitude and height as they were).
    const std::vector<TXYZ_Dbl> proj = sptest::RunCct("+proj=cart +ellps=WGS84", {{lon / Deg, 55.8, h}});
    ASSERT_EQ(proj.size(), 1u);
    seen = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TECEFEditorForm *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = true;
        QLineEdit *latEdit = Child<QLineEdit>(*dialog, "LatDegreeEdit");
        latEdit->setFocus();
        latEdit->selectAll();
        QTest::keyClicks(latEdit, QStringLiteral("55.8"));
        QTabBar *tabs = Child<QTabWidget>(*dialog, "PageControl1")->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier,
                          tabs->tabRect(TECEFEditorForm::ECEFPageIndex).center());
        EXPECT_EQ(Child<QTabWidget>(*dialog, "PageControl1")->currentWidget(),
                  Child<QWidget>(*dialog, "ECEFPage"));
        const double x = StrToFloatDef(Child<QLineEdit>(*dialog, "XEdit")->text().toStdString(), 0);
        const double y = StrToFloatDef(Child<QLineEdit>(*dialog, "YEdit")->text().toStdString(), 0);
        const double z = StrToFloatDef(Child<QLineEdit>(*dialog, "ZEdit")->text().toStdString(), 0);
        EXPECT_NEAR(x, proj[0].x, 1e-6);
        EXPECT_NEAR(y, proj[0].y, 1e-6);
        EXPECT_NEAR(z, proj[0].z, 1e-6);
        EXPECT_TRUE(dialog->grab().save(BuildFile("e2e-origin-ecef-page.png")));
        QTest::mouseClick(Child<QPushButton>(*dialog, "OkSB"), Qt::LeftButton);
    });
    entry->trigger();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(street.Modified());
    const TEcefMapRec stored = street.StoredEcefMap();
    EXPECT_NEAR(stored.X, proj[0].x, 1e-6);
    EXPECT_EQ(stored.Extra, origin_.Extra);

    // F2, then the file read back, and the editor opened again on it.
    QTest::keyClick(form.findChild<TDrawBox *>(QStringLiteral("DrawBox")), Qt::Key_F2);
    ASSERT_FALSE(street.Modified());
    std::unique_ptr<TStreetStructure> back = sptest::LoadBytes(sptest::ReadFileBytes(street_));
    EXPECT_EQ(std::memcmp(&back->StoredEcefMap(), &stored, sizeof stored), 0);
    seen = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TECEFEditorForm *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = true;
        EXPECT_EQ(Child<QLineEdit>(*dialog, "LatDegreeEdit")->text(), QStringLiteral("55.80000000"));
        QTest::mouseClick(Child<QPushButton>(*dialog, "CancelSB"), Qt::LeftButton);
    });
    entry->trigger();
    ASSERT_TRUE(seen);
    EXPECT_FALSE(street.Modified());
    EXPECT_TRUE(prompts_.Done()) << prompts_.Unexpected().join(u'\n').toStdString();
}

TEST_F(GeorefE2E, StreetTransformPreviewsAndMovesTheStreet) {
    TStartUp startUp;
    TMainForm &form = startUp.MainForm();
    auto *drawBox = form.findChild<TDrawBox *>(QStringLiteral("DrawBox"));
    ASSERT_TRUE(OpenStreetInWindow(startUp, street_));
    TStreetStructure &street = form.CurrentStreet();
    ASSERT_TRUE(ShowAround(form, 130, 80, 140));
    std::vector<TXYZ> start;
    for (int i = 0; i < street.Pool().Count(); ++i)
        start.push_back(street.Pool().Points(i)->Position());

    QAction *entry = Action(form, "TransformStreetMI");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("Преобразование координат"));
    entry->trigger();
    auto *module = form.findChild<TStreetTransformForm *>();
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(module));
    // A second use brings the same window forward.
    entry->trigger();
    EXPECT_EQ(form.findChildren<TStreetTransformForm *>().size(), 1);

    // Reference points on the road way's lower corners, then the second target dragged up.
    QTest::mouseClick(Child<QAbstractButton>(*module, "DefPointsSB"), Qt::LeftButton);
    QTest::mouseClick(drawBox, Qt::LeftButton, Qt::NoModifier, PlanPixel(form, {100, 50, 0}));
    QTest::mouseClick(drawBox, Qt::LeftButton, Qt::NoModifier, PlanPixel(form, {160, 50, 0}));
    ASSERT_TRUE(module->Defined1 && module->Defined2);
    QTest::mouseClick(Child<QAbstractButton>(*module, "MovPointsSB"), Qt::LeftButton);
    const QPoint from = PlanPixel(form, {160, 50, 0}), to = PlanPixel(form, {100, 110, 0});
    QTest::mouseClick(drawBox, Qt::RightButton, Qt::NoModifier, from);
    ASSERT_EQ(module->Selected, 1);
    QTest::mousePress(drawBox, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(drawBox, (from + to) / 2);
    QTest::mouseMove(drawBox, to);
    QTest::mouseRelease(drawBox, Qt::LeftButton, Qt::NoModifier, to);

    // The test's own similarity from the window's points, in complex numbers.
    using C = std::complex<double>;
    const C r1(module->Ref1.x, module->Ref1.y), r2(module->Ref2.x, module->Ref2.y);
    const C t1(module->Target1.x, module->Target1.y), t2(module->Target2.x, module->Target2.y);
    const C z = (t2 - t1) / (r2 - r1);
    auto moved = [&](const TXYZ &p) {
        const C q = t1 + z * (C(p.x, p.y) - r1);
        return TXYZ{float(q.real()), float(q.imag()), float(std::abs(z) * p.z)};
    };
    // The preview: the road way turned up about its first corner, and gone from where it is stored.
    ASSERT_TRUE(Redrawn(form));
    const TXYZ centre{130, 56, 0};
    const TXYZ previewed = moved(centre);
    EXPECT_NEAR(previewed.x, 94, 0.5);
    EXPECT_NEAR(previewed.y, 80, 0.5);
    TPlanPicture picture(form);
    EXPECT_NE(picture.At(previewed.x, previewed.y), 0xFFFFFFu) << "the road way where the preview puts it";
    EXPECT_EQ(picture.At(centre.x, centre.y), 0xFFFFFFu) << "nothing where it is stored";
    EXPECT_TRUE(form.grab().save(BuildFile("e2e-transform-preview.png")));

    Child<QAbstractButton>(*module, "ShowParamsSB")->click();
    ASSERT_FALSE(prompts_.Messages().isEmpty());
    EXPECT_TRUE(prompts_.Messages().back().startsWith(QStringLiteral("Параметры преобразования:\nСдвиг X: ")))
        << prompts_.Messages().back().toStdString();

    QTest::mouseClick(Child<QAbstractButton>(*module, "OkSB"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return form.findChild<TStreetTransformForm *>() == nullptr; }));
    EXPECT_TRUE(street.Placement().IsIdentity());
    QTest::keyClick(drawBox, Qt::Key_F2);
    ASSERT_FALSE(street.Modified());
    std::unique_ptr<TStreetStructure> back = sptest::LoadBytes(sptest::ReadFileBytes(street_));
    ASSERT_EQ(back->Pool().Count(), int(start.size()));
    for (int i = 0; i < back->Pool().Count(); ++i) {
        const TXYZ want = moved(start[std::size_t(i)]), got = back->Pool().Points(i)->Position();
        EXPECT_NEAR(got.x, want.x, 2e-5) << i;
        EXPECT_NEAR(got.y, want.y, 2e-5) << i;
    }
    ASSERT_TRUE(ShowAround(form, 100, 80, 140));
    EXPECT_TRUE(form.grab().save(BuildFile("e2e-transform-done.png")));
    EXPECT_TRUE(prompts_.Done()) << prompts_.Unexpected().join(u'\n').toStdString();
}

} // namespace

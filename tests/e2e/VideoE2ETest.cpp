// The video view in the real window: the synthetic road scene's street and a survey made of it. F4 and V
// open the survey on the frame nearest the plan's centre; the frame keys step along the drive; the road's
// edge drawn over the picture lies where the picture shows it, for the front camera and, after Right, the
// left one; the panorama shows a thumbnail per camera; a tie added and dragged in the picture changes its
// correction and outlives closing the file; J centres the plan on the car; radius and slope measures laid on
// the plan read the arc's radius and the road's grade. Screenshots go to the build folder.
#include "e2e/E2ESupport.h"
#include "engine/Cp1251Qt.h"
#include "objects/MeasureItems.h"
#include "shell/DrawBox.h"
#include "shell/ItemsControl.h"
#include "support/RoadEdge.h"
#include "tools/make-survey/MakeSurvey.h"
#include "tools/make-survey/SceneStreet.h"
#include "video/VideoPanForm.h"
#include "video/VideoPlan2.h"
#include "video/VideoPlanCtrl2.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

using namespace e2etest;

class VideoE2E : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        street_ = dir_.File("Scene.zrv");
        survey_ = dir_.File("Scene.FVideo");
        makesurvey::MakeSceneStreet(scene_)->SaveToFile(street_);
        RegWriteString(Cp1251String("ItemsControl"), Cp1251String("CreateSet"),
                       TypeSetToNames({RadiusMeasureTypeCode, SlopeMeasureTypeCode}));
    }

    // The survey, its frames rendered only where the test looks: the front camera about `from` seconds and
    // 1.5 s later, the left one then too. Elsewhere they are plain grey.
    void WriteSurvey(double from) {
        makesurvey::TSurveyOptions o;
        o.Width = 640;
        o.Height = 480;
        o.Supersample = 1;
        o.Render = [from](int stream, int64_t ms) {
            auto near = [ms](double t) { return std::llabs(ms - int64_t(t * 1000)) <= 150; };
            return (stream == 0 && near(from)) || (stream < 2 && near(from + 1.5));
        };
        info_ = makesurvey::WriteSurvey(survey_, o);
    }

    makesurvey::TRoadScene scene_;
    makesurvey::TSurveyInfo info_;
    std::string street_, survey_;
};

// The road's edge against the picture in the window's view.
roadedge::TEdgeCheck EdgesInView(TMainForm &form, TVideoPlanDrawer2 &d, const makesurvey::TRoadScene &scene) {
    TdxRenderer &r = *form.Renderer();
    const TPicture picture = Picture(form);
    roadedge::TViewLook look;
    const int w = r.Width(), h = r.Height();
    look.Pixel = [&r, w, h](const TXYZ &p) -> roadedge::TPixel {
        bool behind = false;
        const TXYZ q = r.ProjectPointClip(p, behind);
        if (behind || !(q.z >= 0 && q.z <= 1))
            return std::nullopt;
        return std::make_pair((q.x + 1) / 2 * w, (1 - q.y) / 2 * h);
    };
    look.Brightness = [&picture](double x, double y) {
        return roadedge::Interpolated([&picture](int px, int py) { return picture.At(px, py); }, x, y);
    };
    const TFrameRect rect = d.FrameRect();
    look.Left = rect.Left;
    look.Top = rect.Top;
    look.Right = rect.Right;
    look.Bottom = rect.Bottom;
    TFVideoFrameRec rec;
    d.CurrentStream()->GetRawFrameInfo(d.FrameIndex(), rec);
    return roadedge::CheckEdges(look, scene, scene.ToStationOffset(rec.X, rec.Y).Station);
}

TEST_F(VideoE2E, OpenStepCheckTieMeasure) {
    TStartUp startUp;
    TMainForm &form = startUp.MainForm();
    form.SetVideoReadOnly(false);
    auto *drawBox = form.findChild<TDrawBox *>(QStringLiteral("DrawBox"));
    ASSERT_NE(drawBox, nullptr);
    ASSERT_TRUE(OpenStreetInWindow(startUp, street_));
    TVideoPlanControls2 *controls = TVideoPlanControls2::Instance();
    ASSERT_NE(controls, nullptr);
    auto *d = dynamic_cast<TVideoPlanDrawer2 *>(&form.VideoDrawer());
    ASSERT_NE(d, nullptr);

    // The plan centred on the right-hand lane of the first straight, where the car passes a second after the
    // start; the frames worth rendering begin there.
    constexpr double Passing = 1;
    const makesurvey::TPose passing = scene_.TruePose(Passing);
    ASSERT_TRUE(ShowAround(form, float(passing.X), float(passing.Y), 90));
    const TXYZ centre = form.MainPlanDrawer().GetCenter();
    WriteSurvey(Passing);

    // F4 and V: the survey's name, and the front camera's frame nearest the plan's centre.
    QTest::keyClick(drawBox, Qt::Key_F4);
    ASSERT_FALSE(form.PlanShown());
    prompts_.Files({QString::fromStdString(survey_)});
    QTest::keyClick(drawBox, Qt::Key_V);
    ASSERT_NE(d->CurrentFile(), nullptr);
    EXPECT_TRUE(WaitUntil([&] {
        return InfoValue(form, QStringLiteral("Видеофайл")) == QStringLiteral("Scene.FVideo");
    })) << InfoValue(form, QStringLiteral("Видеофайл")).toStdString();
    ASSERT_EQ(d->StreamIndex(), 0);
    TFVideoFrameRec shown;
    d->CurrentStream()->GetFrameInfo(d->FrameIndex(), shown);
    EXPECT_LT(std::hypot(shown.X - centre.x, shown.Y - centre.y), 0.6) << "10 m/s, a frame every 0.1 s";
    const double lane = scene_.ToStationOffset(shown.X, shown.Y).Offset;
    EXPECT_NEAR(lane, -scene_.LaneOffset, 0.5) << "the car rides in the right-hand lane";

    // Down five times and PgDn: fifteen frames on, and the path shown grows.
    ASSERT_TRUE(WaitUntil([&] { return !form.NeedRedraw(); }));
    const double pathBefore = InfoValue(form, QStringLiteral("Путь")).trimmed().replace(',', '.').toDouble();
    const int32_t first = d->FrameIndex();
    for (int k = 0; k < 5; ++k)
        QTest::keyClick(drawBox, Qt::Key_Down);
    QTest::keyClick(drawBox, Qt::Key_PageDown);
    EXPECT_EQ(d->FrameIndex(), first + 15);
    form.RefreshAll();
    ASSERT_TRUE(WaitUntil([&] { return !form.NeedRedraw(); }));
    const double pathAfter = InfoValue(form, QStringLiteral("Путь")).trimmed().replace(',', '.').toDouble();
    EXPECT_GT(pathAfter, pathBefore + 10) << "1.5 s at 10 m/s";

    // The road's edge where the picture shows it, under the street's own perspective (the street itself off
    // the picture so that only the survey's paint is read).
    QTest::keyClick(drawBox, Qt::Key_F10);
    ASSERT_TRUE(d->NoDrawOver);
    form.RefreshAll();
    ASSERT_TRUE(WaitUntil([&] { return !form.NeedRedraw(); }));
    const roadedge::TEdgeCheck front = EdgesInView(form, *d, scene_);
    EXPECT_GE(front.Measured, 3);
    EXPECT_LE(front.Worst, 3.0) << "front camera";
    QTest::keyClick(drawBox, Qt::Key_F10);
    ASSERT_FALSE(d->NoDrawOver);
    form.RefreshAll();
    ASSERT_TRUE(WaitUntil([&] { return !form.NeedRedraw(); }));
    EXPECT_TRUE(form.grab().save(BuildFile("e2e-video-frame.png")));

    // Right: the left camera, checked the same way.
    QTest::keyClick(drawBox, Qt::Key_Right);
    ASSERT_EQ(d->StreamIndex(), 1);
    QTest::keyClick(drawBox, Qt::Key_F10);
    form.RefreshAll();
    ASSERT_TRUE(WaitUntil([&] { return !form.NeedRedraw(); }));
    const roadedge::TEdgeCheck left = EdgesInView(form, *d, scene_);
    EXPECT_GE(left.Measured, 3);
    EXPECT_LE(left.Worst, 3.0) << "left camera";
    QTest::keyClick(drawBox, Qt::Key_F10);

    // "Видео панорама": four thumbnails, the current camera's framed in red, the other slots white.
    // Through the menu bar's one entry of that name, as a user opens it.
    QAction *panEntry = nullptr;
    for (QAction *a : form.MenuNamed(QStringLiteral("WinListMI"))->actions())
        if (a->objectName() == QStringLiteral("VideoPanMI")) {
            ASSERT_EQ(panEntry, nullptr) << "one entry in the windows menu";
            panEntry = a;
        }
    ASSERT_NE(panEntry, nullptr);
    EXPECT_TRUE(panEntry->isEnabled());
    panEntry->trigger();
    TVideoPanForm *pan = GetVideoPanForm();
    ASSERT_NE(pan, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return pan->Decoded() >= 4; }));
    const QImage &strip = pan->Strip();
    auto slotHasPicture = [&strip](int slot) {
        for (int y = 8; y < TVideoPanForm::SlotHeight - 8; ++y)
            for (int x = 8; x < TVideoPanForm::SlotWidth - 8; ++x)
                if ((strip.pixel(slot * TVideoPanForm::SlotWidth + x, y) & 0xFFFFFF) != 0xFFFFFF)
                    return true;
        return false;
    };
    for (int slot = 0; slot < TVideoPanForm::SlotCount; ++slot)
        EXPECT_EQ(slotHasPicture(slot), slot < 4) << slot;
    EXPECT_EQ(strip.pixel(TVideoPanForm::SlotWidth + 1, TVideoPanForm::SlotHeight / 2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_NE(strip.pixel(1, TVideoPanForm::SlotHeight / 2) & 0xFFFFFF, 0xFF0000u);
    pan->close();

    // "Добавить привязку", then a drag in the picture: the tie's correction moves.
    const int32_t ties = d->CurrentFile()->TieCount();
    controls->AddCorrection->Click();
    ASSERT_EQ(d->CurrentFile()->TieCount(), ties + 1);
    form.RefreshAll();
    ASSERT_TRUE(WaitUntil([&] { return !InfoValue(form, QStringLiteral("Корр. X")).isEmpty(); }));
    const QString before = InfoValue(form, QStringLiteral("Корр. X"));
    const QPoint from = drawBox->rect().center();
    QTest::mousePress(drawBox, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(drawBox, from + QPoint(30, 10));
    QTest::mouseMove(drawBox, from + QPoint(60, 20));
    QTest::mouseRelease(drawBox, Qt::LeftButton, Qt::NoModifier, from + QPoint(60, 20));
    form.RefreshAll();
    EXPECT_TRUE(WaitUntil([&] { return InfoValue(form, QStringLiteral("Корр. X")) != before; }))
        << before.toStdString();
    const TVideoTieRec tie = *controls->SelectedTie();

    // "Закрыть фильм", and open again: the tie was kept in the file.
    controls->CloseVideo->Click();
    ASSERT_EQ(d->CurrentFile(), nullptr);
    prompts_.Files({QString::fromStdString(survey_)});
    QTest::keyClick(drawBox, Qt::Key_V);
    ASSERT_NE(d->CurrentFile(), nullptr);
    ASSERT_EQ(d->CurrentFile()->TieCount(), ties + 1);
    bool kept = false;
    for (int32_t i = 0; i < d->CurrentFile()->TieCount(); ++i) {
        const TVideoTieRec &t = d->CurrentFile()->Ties(i);
        kept = kept || (t.Stream == tie.Stream && t.Frame == tie.Frame && t.X == tie.X && t.Y == tie.Y);
    }
    EXPECT_TRUE(kept);

    // J: the plan, centred on the car.
    QTest::keyClick(drawBox, Qt::Key_J);
    ASSERT_TRUE(form.PlanShown());
    const TXYZ car = d->CarPosition(), planCentre = form.MainPlanDrawer().GetCenter();
    EXPECT_LT(std::hypot(planCentre.x - car.x, planCentre.y - car.y), 0.01);
    ASSERT_TRUE(WaitUntil([&] { return !form.NeedRedraw(); }));
    EXPECT_TRUE(form.grab().save(BuildFile("e2e-video-plan.png")));

    // N, "Измеритель радиуса", three clicks on the arc's outer edge.
    TStreetStructure &street = form.CurrentStreet();
    const double arcStart = scene_.Straight1, arcEnd = scene_.Straight1 + scene_.ArcRadius * scene_.ArcAngle;
    double x, y;
    scene_.PointAt((arcStart + arcEnd) / 2, 0, x, y);
    ASSERT_TRUE(ShowAround(form, float(x), float(y), 90));
    auto pixelAt = [&](double station, double offset) {
        double px, py;
        scene_.PointAt(station, offset, px, py);
        return PlanPixel(form, {float(px), float(py), 0});
    };
    prompts_.Menu(0);
    QTest::keyClick(drawBox, Qt::Key_N);
    EXPECT_EQ(prompts_.LastMenuEntries().value(0), QStringLiteral("Измеритель радиуса"));
    ASSERT_EQ(street.Lists(RadiusMeasureTypeCode).Count(), 1);
    auto *radius = dynamic_cast<TRadiusMeasureItem *>(street.Lists(RadiusMeasureTypeCode).Items(0));
    ASSERT_NE(radius, nullptr);
    for (double s : {arcStart + 2, (arcStart + arcEnd) / 2, arcEnd - 2})
        QTest::mouseClick(drawBox, Qt::LeftButton, Qt::NoModifier, pixelAt(s, -scene_.HalfWidth));
    QTest::keyClick(drawBox, Qt::Key_Escape);
    ASSERT_EQ(radius->Points.Count(), 3);
    EXPECT_NEAR(radius->GetRadius(), 63.5, 0.5);

    // A slope measure along the lane: the road's grade.
    prompts_.Menu(1);
    QTest::keyClick(drawBox, Qt::Key_N);
    ASSERT_EQ(street.Lists(SlopeMeasureTypeCode).Count(), 1);
    auto *slope = dynamic_cast<TSlopeMeasureItem *>(street.Lists(SlopeMeasureTypeCode).Items(0));
    ASSERT_NE(slope, nullptr);
    for (double s : {arcStart + 5, arcEnd - 5})
        QTest::mouseClick(drawBox, Qt::LeftButton, Qt::NoModifier, pixelAt(s, -scene_.LaneOffset));
    QTest::keyClick(drawBox, Qt::Key_Escape);
    ASSERT_EQ(slope->Points.Count(), 2);
    EXPECT_NEAR(slope->GetSlope(), scene_.Grade * 1000, 1);
    EXPECT_TRUE(prompts_.Done()) << prompts_.Unexpected().join(QLatin1Char('\n')).toStdString();
}

} // namespace

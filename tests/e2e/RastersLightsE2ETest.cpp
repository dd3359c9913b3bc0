// Rasters, traffic lights, defects and kilometre signs in the real window: a street with a road way, a
// main axis with a kilometre sign, a raster under it all, a light support and three defects. The raster
// shows under the road; zoomed in, its finer tiles show; its file and size lines; another raster shows, a
// broken one is told and leaves the outline. The support takes "Консоль" and shows it; SubAdd and a click
// give a light, "Т.1" shows it, SubRot turns it, SubDel takes it away. The linear defects are sorted and
// tabled per 100 m; the radius measure's curve table opens; the kilometre sign takes 12; F2 saves what reads
// back the same.
#include "e2e/E2ESupport.h"
#include "editors/DefectEditors.h"
#include "editors/MeasureEditors.h"
#include "editors/SubLayerEditor.h"
#include "editors/SvetoforEditor.h"
#include "engine/Cp1251Qt.h"
#include "objects/AxisItem.h"
#include "objects/KMSignItem.h"
#include "objects/SubLayerItem.h"
#include "objects/SvetoforItem.h"
#include "shell/DrawBox.h"
#include "shell/ItemsControl.h"
#include "shell/StreetTableForm.h"
#include "tools/make-sublayer/MakeSubLayer.h"

#include <QApplication>
#include <QWheelEvent>

#include <cmath>

namespace {

using namespace e2etest;

template <class T> T *LiveModule() {
    for (TContextDataModule *m : LiveContextModules())
        if (auto *t = qobject_cast<T *>(m))
            return t;
    return nullptr;
}

int G(uint32_t c) {
    return int((c >> 8) & 0xFF);
}
int R(uint32_t c) {
    return int((c >> 16) & 0xFF);
}
int B(uint32_t c) {
    return int(c & 0xFF);
}

class RastersLightsE2E : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        street_ = dir_.File("Rasters.zrv");
        // A green raster 80 x 40 m: a fine checker of two greens, 8 x 4 level-1 tiles of 10 m.
        makesublayer::TSubLayerSpec green;
        green.Columns = 8;
        green.Rows = 4;
        green.Pixel = [](int64_t x, int64_t y) -> uint32_t { return (x + y) % 2 ? 0x309030u : 0x70E070u; };
        makesublayer::WriteSubLayer(dir_.File("Green.ZSub"), green);
        makesublayer::TSubLayerSpec red;
        red.Columns = 8;
        red.Rows = 4;
        red.Pixel = [](int64_t, int64_t) -> uint32_t { return 0xC03030u; };
        makesublayer::WriteSubLayer(dir_.File("Red.ZSub"), red);
        sptest::WriteFileBytes(dir_.File("Broken.ZSub"), {'Z', 'S', 'u', 'b'});

        TStreetStructure street;
        auto *layer = dynamic_cast<TSubLayerItem *>(
            MakeItem(street, SubLayerTypeCode, {{90, 36, 0}, {90, 76, 0}, {170, 76, 0}, {170, 36, 0}}));
        // Stored as the program of the other platform would: a drive and backslashes; found beside the
        // street.
        layer->SetFileName(Cp("D:\\Съёмка\\Green.ZSub"));
        MakeItem(street, RoadWayTypeCode, {{100, 50, 0}, {160, 50, 0}, {160, 62, 0}, {100, 62, 0}});
        auto *axis = dynamic_cast<TAxisItem *>(MakeItem(street, AxisTypeCode, {{100, 48, 0}, {400, 48, 0}}));
        axis->SetName(Cp("1"));
        street.SetMainAxis(axis);
        auto *km = dynamic_cast<TKMSignItem *>(MakeItem(street, KMSignTypeCode, {{150, 46, 0}}));
        km->SetKmA(11);
        MakeItem(street, SvetoforTypeCode, {{110, 66, 0}});
        MakeItem(street, LnDefectTypeCode, {{120, 55, 0}, {140, 55.5f, 0}});
        MakeItem(street, LnDefectTypeCode, {{145, 51, 0}, {145.3f, 60, 0}});
        MakeItem(street, SqDefectTypeCode, {{150, 56, 0}, {153, 56, 0}, {153, 58, 0}, {150, 58, 0}});
        MakeItem(street, RadiusMeasureTypeCode, {{120, 64, 0}, {130, 70, 0}, {140, 64, 0}});
        street.SaveToFile(street_);
    }

    std::string street_;
};

// The spread of the green channel over a square of pixels about a plan point.
int GreenSpread(TMainForm &form, float x, float y) {
    const TPicture p = Picture(form);
    const QPoint c = PlanPixel(form, {x, y, 0});
    int lo = 255, hi = 0;
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx) {
            const int g = G(p.At(c.x() + dx, c.y() + dy));
            lo = std::min(lo, g);
            hi = std::max(hi, g);
        }
    return hi - lo;
}

bool Greenish(uint32_t c) {
    return G(c) > R(c) + 40 && G(c) > B(c) + 40;
}

TEST_F(RastersLightsE2E, RasterLightsDefectsAndKilometresEditedAndSaved) {
    TStartUp startUp;
    TMainForm &form = startUp.MainForm();
    auto *drawBox = form.findChild<TDrawBox *>(QStringLiteral("DrawBox"));
    ASSERT_NE(drawBox, nullptr);
    ASSERT_TRUE(OpenStreetInWindow(startUp, street_));
    EXPECT_TRUE(prompts_.Messages().isEmpty()) << "the raster was found beside the street";
    TStreetStructure &street = form.CurrentStreet();
    auto *layer = dynamic_cast<TSubLayerItem *>(street.Lists(SubLayerTypeCode).Items(0));
    auto *support = dynamic_cast<TSvetoforItem *>(street.Lists(SvetoforTypeCode).Items(0));
    ASSERT_TRUE(layer && support);
    ASSERT_TRUE(layer->SubLayerFile()) << layer->FileError();
    TItemsControlModule *items = TItemsControlModule::Instance();
    ASSERT_NE(items, nullptr);

    // The raster under the road: green beside it, the road's grey fill on it.
    ASSERT_TRUE(ShowAround(form, 130, 56, 100));
    EXPECT_TRUE(Greenish(PlanColour(form, {165, 72, 0}))) << std::hex << PlanColour(form, {165, 72, 0});
    EXPECT_EQ(PlanColour(form, {115, 53, 0}), 0xEBEBEBu);
    // At 100 m across the view a level-1 tile is too small to show: the checker is seen as its mean.
    const int coarse = GreenSpread(form, 125, 42);
    // Two wheel notches in over that spot: the finest tiles show, and with them the checker.
    const QPoint spot = PlanPixel(form, {125, 42, 0});
    for (int i = 0; i < 4; ++i) {
        QWheelEvent wheel(QPointF(spot), QPointF(drawBox->mapToGlobal(spot)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(drawBox, &wheel);
    }
    form.RefreshAll();
    ASSERT_TRUE(WaitUntil([&] { return !form.NeedRedraw(); }));
    EXPECT_GT(GreenSpread(form, 125, 42), coarse + 40) << "coarse spread " << coarse;
    bool fine = false;
    for (const TTexShell &t : layer->Tiles())
        fine |= t.Level == 1 && t.Texture != nullptr;
    EXPECT_TRUE(fine);

    // The sub-layer's lines; another raster shows; a broken one is told and leaves the outline.
    ASSERT_TRUE(ShowAround(form, 130, 56, 100));
    items->SelectItem(layer);
    form.RefreshAll();
    ASSERT_TRUE(WaitUntil([&] { return !InfoValue(form, QStringLiteral("Файл")).isEmpty(); }));
    EXPECT_EQ(InfoValue(form, QStringLiteral("Файл")), QStringLiteral("D:\\Съёмка\\Green.ZSub"));
    EXPECT_EQ(InfoValue(form, QStringLiteral("Ширина,точек")), QStringLiteral("2048"));
    EXPECT_EQ(InfoValue(form, QStringLiteral("Высота,точек")), QStringLiteral("1024"));
    prompts_.Files({QString::fromStdString(dir_.File("Red.ZSub"))});
    ASSERT_TRUE(ClickInfoLine(form, QStringLiteral("Файл")));
    ASSERT_TRUE(WaitUntil([&] { return !form.NeedRedraw(); }));
    const uint32_t reddish = PlanColour(form, {165, 72, 0});
    EXPECT_TRUE(R(reddish) > G(reddish) + 60) << std::hex << reddish;
    prompts_.Files({QString::fromStdString(dir_.File("Broken.ZSub"))});
    ASSERT_TRUE(ClickInfoLine(form, QStringLiteral("Файл")));
    ASSERT_EQ(prompts_.Messages().size(), 1);
    EXPECT_TRUE(prompts_.Messages()[0].contains(QStringLiteral("Broken.ZSub")));
    form.RefreshAll();
    ASSERT_TRUE(WaitUntil([&] { return !form.NeedRedraw(); }));
    EXPECT_EQ(PlanColour(form, {165, 72, 0}), 0xFFFFFFu) << "no raster";
    TPlanPicture outline(form);
    EXPECT_TRUE(outline.Near(90, 60, 0x000000u, 2)) << "the outline stays";
    EXPECT_EQ(InfoValue(form, QStringLiteral("Ширина,точек")), QString());
    // Back to the green raster for the rest.
    layer->SetFileName(Cp1251String(dir_.File("Green.ZSub")));

    // The support: "Консоль" from its chooser shows the cantilever's grey at its point.
    ASSERT_TRUE(ShowAround(form, 112, 66, 12));
    items->SelectItem(support);
    form.RefreshAll();
    ASSERT_TRUE(WaitUntil([&] { return InfoCell(form, QStringLiteral("тип опоры")) != nullptr; }));
    prompts_.Select(0);
    ASSERT_TRUE(ClickInfoLine(form, QStringLiteral("тип опоры")));
    EXPECT_EQ(support->SupportName(), Cp("Консоль"));
    ASSERT_TRUE(WaitUntil([&] { return !form.NeedRedraw(); }));
    EXPECT_EQ(PlanColour(form, {110, 66, 0}), 0xFF0000u) << "the anchor pixel on the point";
    EXPECT_EQ(PlanColour(form, {109.85f, 66, 0}), 0x3C3C3Cu) << "the pole about it";
    EXPECT_EQ(PlanColour(form, {111.5f, 66, 0}), 0x5A5A5Au) << "its arm along +x";

    // SubAdd and a click: a light there, selected; "Т.1" shows it.
    TSvetoforEditorModule *m = LiveModule<TSvetoforEditorModule>();
    TFloatingAction::UpdateAll();
    m->SubAdd->Click();
    ASSERT_EQ(form.MouseMode(), m->AddSvMouseEvents);
    QTest::mouseClick(drawBox, Qt::LeftButton, Qt::NoModifier, PlanPixel(form, {114, 68, 0}));
    ASSERT_EQ(support->LightCount(), 1);
    EXPECT_EQ(support->SelectedLight, 0);
    const TXYZ lamp = support->GetLight(0)->GetWorldPosition();
    EXPECT_NEAR(lamp.x, 114, 0.1);
    prompts_.Select(1);
    ASSERT_TRUE(WaitUntil([&] { return InfoCell(form, QStringLiteral("Вид светофора")) != nullptr; }));
    ASSERT_TRUE(ClickInfoLine(form, QStringLiteral("Вид светофора")));
    EXPECT_EQ(support->GetLight(0)->Name(), Cp("Т.1"));
    form.RefreshAll();
    ASSERT_TRUE(WaitUntil([&] { return !form.NeedRedraw(); }));
    // Its body is dark grey beside the lamps: sampled along a line 0.3 m to the picture's left of its
    // middle, from the anchor towards the picture's top.
    const auto headPixels = [&](bool turned) {
        TPlanPicture p(form);
        int n = 0;
        for (float t = 0.3f; t <= 1.6f; t += 0.1f)
            n += (turned ? p.At(lamp.x + t, lamp.y - 0.3f) : p.At(lamp.x - 0.3f, lamp.y - t)) == 0x282828u;
        return n;
    };
    EXPECT_GT(headPixels(false), 10) << "unturned, the head lies towards -y";
    EXPECT_EQ(headPixels(true), 0);
    // SubRot: a drag due east turns the head east.
    TFloatingAction::UpdateAll();
    m->SubRot->Click();
    ASSERT_EQ(form.MouseMode(), m->RotSvMouseEvents);
    const QPoint from = PlanPixel(form, {lamp.x, lamp.y - 1, 0}),
                 to = PlanPixel(form, {lamp.x + 3, lamp.y, 0});
    QTest::mousePress(drawBox, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(drawBox, (from + to) / 2);
    QTest::mouseMove(drawBox, to);
    QTest::mouseRelease(drawBox, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_NEAR(support->GetLight(0)->Rotation(), std::acos(-1.0) / 2, 0.05);
    form.RefreshAll();
    ASSERT_TRUE(WaitUntil([&] { return !form.NeedRedraw(); }));
    EXPECT_GT(headPixels(true), 10) << "turned, towards +x";
    EXPECT_EQ(headPixels(false), 0);
    EXPECT_TRUE(form.grab().save(BuildFile("e2e-rasters-lights.png")));
    // SubDel.
    TFloatingAction::UpdateAll();
    m->SubDel->Click();
    EXPECT_EQ(support->LightCount(), 0);
    EXPECT_EQ(support->SelectedLight, -1);

    // The linear defects sorted: the one along the axis longitudinal, the other transverse.
    ASSERT_TRUE(ShowAround(form, 130, 56, 100));
    TAbstractItem *along = street.Lists(LnDefectTypeCode).Items(0),
                  *across = street.Lists(LnDefectTypeCode).Items(1);
    items->SelectItem(along);
    items->ToggleItem(across);
    form.RefreshAll();
    ASSERT_TRUE(WaitUntil([&] { return LiveModule<TLnDefectEditorModule>() != nullptr; }));
    TFloatingAction::UpdateAll();
    LiveModule<TLnDefectEditorModule>()->FloatingAction1->Click();
    EXPECT_EQ(along->Comment2(), Cp("продольная"));
    EXPECT_EQ(across->Comment2(), Cp("поперечная"));
    items->ClearSelection();
    items->SelectItem(along);
    form.RefreshAll();
    ASSERT_TRUE(WaitUntil([&] {
        return InfoValue(form, QStringLiteral("Примечание2")) == QStringLiteral("продольная");
    })) << InfoValue(form, QStringLiteral("Примечание2")).toStdString();
    // The table per 100 m of the 300 m main axis.
    items->ToggleItem(across);
    form.RefreshAll();
    TFloatingAction::UpdateAll();
    LiveModule<TLnDefectEditorModule>()->FloatingAction2->Click();
    ASSERT_FALSE(TStreetTableForm::All().empty());
    TStreetTableForm *bins = TStreetTableForm::All().back();
    EXPECT_EQ(bins->windowTitle(), QStringLiteral("Суммарная длина линейных дефектов"));
    ASSERT_EQ(bins->Table().RowCount(), 4);
    EXPECT_EQ(bins->Table().RowFields(0)[0], Cp("  0.0"));
    EXPECT_EQ(bins->Table().RowFields(0)[2], Cp(" 29.0")) << "both defects lie in the first 100 m";
    bins->show();
    QApplication::processEvents();
    EXPECT_TRUE(bins->grab().save(BuildFile("e2e-defects-tables.png")));
    delete bins;

    // The radius measure: its radius, and "Вывести таблицу" opens the curve table.
    items->SelectItem(street.Lists(RadiusMeasureTypeCode).Items(0));
    form.RefreshAll();
    ASSERT_TRUE(WaitUntil([&] { return !InfoValue(form, QStringLiteral("Радиус")).isEmpty(); }));
    EXPECT_EQ(InfoValue(form, QStringLiteral("Радиус")), QStringLiteral(" 11"))
        << "the circle through the three";
    TFloatingAction::UpdateAll();
    LiveModule<TRadiusMeasureEditorModule>()->RadiusReport->Click();
    ASSERT_FALSE(TStreetTableForm::All().empty());
    TStreetTableForm *curves = TStreetTableForm::All().back();
    EXPECT_EQ(curves->windowTitle(), QStringLiteral("Таблица кривых в плане"));
    ASSERT_EQ(curves->Table().RowCount(), 1);
    EXPECT_EQ(curves->Table().RowFields(0)[1], Cp("   20")) << "20 m along the main axis";
    delete curves;

    // The kilometre sign takes 12.
    items->SelectItem(street.Lists(KMSignTypeCode).Items(0));
    form.RefreshAll();
    ASSERT_TRUE(
        WaitUntil([&] { return InfoValue(form, QStringLiteral("Прямой КМ")) == QStringLiteral("11"); }));
    prompts_.EnterText(QStringLiteral("12"));
    ASSERT_TRUE(ClickInfoLine(form, QStringLiteral("Прямой КМ")));
    EXPECT_EQ(dynamic_cast<TKMSignItem *>(street.Lists(KMSignTypeCode).Items(0))->KmA(), 12);

    // F2, and the file reads back to the street in the window.
    QTest::keyClick(drawBox, Qt::Key_F2);
    ASSERT_FALSE(street.Modified());
    std::unique_ptr<TStreetStructure> back = sptest::LoadBytes(sptest::ReadFileBytes(street_));
    EXPECT_EQ(SaveBytes(*back), SaveBytes(street));
    EXPECT_TRUE(prompts_.Done()) << prompts_.Unexpected().join(QLatin1Char('\n')).toStdString();
}

} // namespace

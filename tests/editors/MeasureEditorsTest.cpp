// The measure editors: which modules hold for a selection; the radius, turn, slope and vertical-radius
// lines with "***" and "неопред."; the curve table along, against and without the axis; the slope table
// over the eight ways its direction can come out and both kinds of three-point measures.
#include "EditorsTestSupport.h"

#include "editors/MeasureEditors.h"
#include "engine/NumText.h"
#include "objects/AxisItem.h"
#include "objects/MeasureItems.h"
#include "objects/SurveyHeights.h"
#include "shell/FloatingActions.h"
#include "shell/InfoStringActions.h"
#include "shell/StreetTableForm.h"

#include <map>

namespace {

using namespace editortest;

// The survey's frames as the measures ask for them: the distance driven and the height of the frame at
// a plan point, by its x.
class TTableHeights : public ISurveyHeights {
public:
    std::map<float, TSurveyFramePlace> Frames;
    // Looks up by x alone, ignoring y and z. Only an x entered by Slope finds a frame; any other
    // point gets nullopt.
    std::optional<TSurveyFramePlace> NearestFrame(const TXYZ &point) override {
        const auto it = Frames.find(point.x);
        return it == Frames.end() ? std::nullopt : std::optional<TSurveyFramePlace>(it->second);
    }
};

class MeasureEditorsTest : public EditorTest {
protected:
    // Both modules under test are registered, and the measures read heights from the table for the
    // length of each test.
    void SetUp() override {
        EditorTest::SetUp();
        RegisterContextModule<TRadiusMeasureEditorModule>();
        RegisterContextModule<TSlopeEditorModule>();
        SetSurveyHeights(&heights);
    }
    void TearDown() override {
        // The teardown runs in reverse of SetUp: the height source is cleared first so nothing
        // reads the table after it goes, then each module is unregistered by its class name.
        SetSurveyHeights(nullptr);
        for (const char *name : {"TRadiusMeasureEditorModule", "TSlopeEditorModule"})
            UnregisterContextModule(QString::fromLatin1(name));
        EditorTest::TearDown();
    }
    // Returns the live module, or null when the current selection does not bring it up.
    template <class T> T *Module() const { return LiveModule<T>(); }
    TAxisItem *Axis() {
        // The axis is straight along x from the origin, so a station equals the point's x: a point
        // at x 100 is station 100.
        auto *a = dynamic_cast<TAxisItem *>(Make(AxisTypeCode, {{0, 0, 0}, {300, 0, 0}}));
        a->SetName(Cp("Ось1"));
        street.SetMainAxis(a);
        return a;
    }
    // A slope measure at the plan points, each with the frame's distance and height.
    TAbstractItem *Slope(std::initializer_list<std::tuple<float, double, double>> points) {
        // Each tuple holds the plan x, the frame's driven distance and its height. The frame is
        // stored under x and the point is placed at (x, 1, 0), with the list marked changed after
        // all inserts.
        TAbstractItem *m = street.Lists(SlopeMeasureTypeCode).AddNew();
        for (const auto &[x, path, z] : points) {
            heights.Frames[x] = {path, z};
            m->Points.InsertNewPoint(m->Points.Count(), {x, 1, 0});
        }
        m->Points.SetChanged(true);
        return m;
    }
    static std::vector<std::string> Row(const TReportTable &t, int row) {
        // Converts a row's fields to UTF-8 so the expectations compare plain literals.
        std::vector<std::string> out;
        for (const Cp1251String &f : t.RowFields(row))
            out.push_back(f.ToUtf8());
        return out;
    }
    TTableHeights heights;
};

TEST_F(MeasureEditorsTest, RadiusLinesAndTheCurveTable) {
    // The first two measures use the same three points in opposite orders; the third uses
    // collinear points, which lie on no circle.
    TAbstractItem *along = Make(RadiusMeasureTypeCode, {{100, 0, 0}, {110, 6, 0}, {120, 0, 0}});
    TAbstractItem *against = Make(RadiusMeasureTypeCode, {{120, 0, 0}, {110, 6, 0}, {100, 0, 0}});
    TAbstractItem *straight = Make(RadiusMeasureTypeCode, {{130, 0, 0}, {140, 0, 0}, {150, 0, 0}});
    along->SetComment(Cp("кривая"));
    Select({along});
    TRadiusMeasureEditorModule *m = Module<TRadiusMeasureEditorModule>();
    ASSERT_TRUE(m);
    EXPECT_EQ(Module<TSlopeEditorModule>(), nullptr);
    // The circle through (100, 0), (110, 6), (120, 0): centre (110, -5.33), radius 11.3.
    EXPECT_EQ(m->RadiusInfo->GetInfo(), QStringLiteral(" 11"));
    // The turn angle is converted from radians to degrees (acos(-1) is π) and formatted with the
    // same FormatFixed arguments the line is expected to use.
    const double turn = dynamic_cast<TRadiusMeasureItem *>(along)->GetTurnAngle() * 180 / std::acos(-1.0);
    EXPECT_EQ(m->TurnInfo->GetInfo(), QString::fromStdString(FormatFixed(turn, 1, 3)));
    Select({straight});
    // Collinear points give neither a radius nor a turn.
    EXPECT_EQ(Module<TRadiusMeasureEditorModule>()->RadiusInfo->GetInfo(), QStringLiteral("неопред."));
    EXPECT_EQ(Module<TRadiusMeasureEditorModule>()->TurnInfo->GetInfo(), QStringLiteral("неопред."));
    Select({along, against});
    // Two selected measures show "***" in place of a value; mixed with an undefined one, the line
    // still stays valid.
    EXPECT_EQ(Module<TRadiusMeasureEditorModule>()->RadiusInfo->GetInfo(), QStringLiteral("***"));
    Select({along, straight});
    EXPECT_TRUE(Module<TRadiusMeasureEditorModule>()->RadiusInfo->IsValid());

    const std::vector<TAbstractItem *> items{along, against, straight};
    // The report's row order follows the order of the items passed in, one row per measure.
    TReportTable t = MakeItemReport(TRadiusMeasureEditorModule::ReportSpec(), items);
    EXPECT_EQ(t.Columns(), (std::vector<Cp1251String>{Cp("Ось"), Cp("Начало"), Cp("Конец"), Cp("Радиус"),
                                                      Cp("Направление"), Cp("Примечание")}));
    // Without an axis: no stations; the turn decides the side (clockwise: right).
    EXPECT_EQ(Row(t, 0), (std::vector<std::string>{"nil", "", "", " 11", "Правый", "кривая"}));
    EXPECT_EQ(Row(t, 1), (std::vector<std::string>{"nil", "", "", " 11", "Левый", ""}));
    EXPECT_EQ(Row(t, 2), (std::vector<std::string>{"nil", "", "", "неопред.", "неопред.", ""}));
    // Along the axis and against it: the same stations in order, the same side.
    Axis();
    // Once a main axis exists, rows carry its name and stations. The reversed measure reports the
    // same stations, 100 to 120, and the same side, Правый, as the one along the axis.
    t = MakeItemReport(TRadiusMeasureEditorModule::ReportSpec(), items);
    EXPECT_EQ(Row(t, 0), (std::vector<std::string>{"Ось1", "  100", "  120", " 11", "Правый", "кривая"}));
    EXPECT_EQ(Row(t, 1), (std::vector<std::string>{"Ось1", "  100", "  120", " 11", "Правый", ""}));
    EXPECT_EQ(Row(t, 2), (std::vector<std::string>{"Ось1", "  130", "  150", "неопред.", "неопред.", ""}));

    // "Вывести таблицу" opens it.
    Select({along});
    // The floating actions are refreshed for the new selection before the report action is
    // clicked. The opened window is the last one in All() and is deleted here.
    TFloatingAction::UpdateAll();
    Module<TRadiusMeasureEditorModule>()->RadiusReport->Click();
    ASSERT_FALSE(TStreetTableForm::All().empty());
    TStreetTableForm *window = TStreetTableForm::All().back();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Таблица кривых в плане"));
    delete window;
}

TEST_F(MeasureEditorsTest, SlopeLines) {
    TAbstractItem *two = Slope({{10, 100, 5}, {20, 125, 5.5}});
    // Both frames are at distance 200, so there is no distance to divide by and no slope.
    TAbstractItem *flat = Slope({{30, 200, 5}, {40, 200, 6}});
    TAbstractItem *crest = Slope({{50, 0, 10}, {60, 50, 11}, {70, 100, 10}});
    // The distances run 0, 50, 40, so the third frame lies behind the second.
    TAbstractItem *bad = Slope({{80, 0, 10}, {90, 50, 11}, {95, 40, 10}});
    Select({two});
    TSlopeEditorModule *m = Module<TSlopeEditorModule>();
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->SlopeInfo->IsValid());
    // A two-point measure has a slope but no vertical radius; a three-point one has the opposite.
    EXPECT_FALSE(m->RadiusInfo->IsValid());
    EXPECT_EQ(m->SlopeInfo->GetInfo(), QStringLiteral("20")) << "0.5 m up in 25 m: 20 per mille";
    Select({flat});
    EXPECT_EQ(Module<TSlopeEditorModule>()->SlopeInfo->GetInfo(), QStringLiteral("неопред."));
    Select({crest});
    m = Module<TSlopeEditorModule>();
    EXPECT_FALSE(m->SlopeInfo->IsValid());
    ASSERT_TRUE(m->RadiusInfo->IsValid());
    // The circle through (0, 10), (50, 11), (100, 10): radius 1250.5, over a crest.
    const double r = dynamic_cast<TSlopeMeasureItem *>(crest)->GetVerticalRadius();
    // By symmetry the centre lies at distance 50 and height 11 - R, so 50² + (R - 1)² = R², which
    // gives R = 2501 / 2.
    EXPECT_NEAR(r, 1250.5, 0.01);
    EXPECT_EQ(m->RadiusInfo->GetInfo(), QString::fromStdString(FormatFixed(r, 0, 5)));
    Select({bad});
    EXPECT_EQ(Module<TSlopeEditorModule>()->RadiusInfo->GetInfo(), QStringLiteral("неопред."))
        << "stations that turn back";
    Select({two, flat});
    // With two measures selected, the slope line is not valid.
    EXPECT_FALSE(Module<TSlopeEditorModule>()->SlopeInfo->IsValid());
}

TEST_F(MeasureEditorsTest, SlopeTableOverItsParityRowsAndBothCurves) {
    Axis();
    struct TCase {
        bool Reversed, Backwards, Rising; // plan points against the axis; s2 < s0; the slope above 0
        const char *Direction;
    };
    // The word is Подъем when an even number of Reversed, Backwards and "not Rising" hold, so
    // flipping any one flag swaps it. For example, false, true, false gives two and so Подъем.
    const TCase cases[] = {
        {false, false, true, "Подъем"}, {false, false, false, "Спуск"}, {false, true, true, "Спуск"},
        {false, true, false, "Подъем"}, {true, false, true, "Спуск"},   {true, false, false, "Подъем"},
        {true, true, true, "Подъем"},   {true, true, false, "Спуск"},
    };
    std::vector<TAbstractItem *> items;
    float x = 10;
    for (const TCase &c : cases) {
        // Reversed only swaps which plan point comes first, so every row still reads stations x to
        // x + 5.
        const float a = c.Reversed ? x + 5 : x, b = c.Reversed ? x : x + 5;
        const double s0 = c.Backwards ? 100 : 50, s2 = c.Backwards ? 50 : 100;
        // 50 m between the frames, 1.5 m of height: 30 per mille, its sign as the case wants.
        const double h2 = c.Rising == !c.Backwards ? 11.5 : 8.5;
        items.push_back(Slope({{a, s0, 10}, {b, s2, h2}}));
        // The sign is checked before the table is built, so a wrong direction word cannot come
        // from a wrong setup.
        ASSERT_EQ(dynamic_cast<TSlopeMeasureItem *>(items.back())->GetSlope() > 0, c.Rising);
        x += 10;
    }
    // A crest and a sag, each symmetric over distances 0 to 100 with 1 m of rise or fall, so both
    // have the radius 1250.5. The last measure has two frames at one distance and so no slope.
    items.push_back(Slope({{100, 0, 10}, {105, 50, 11}, {110, 100, 10}}));
    items.push_back(Slope({{120, 0, 10}, {125, 50, 9}, {130, 100, 10}}));
    items.push_back(Slope({{140, 100, 10}, {145, 100, 12}}));
    const TReportTable t = MakeItemReport(TSlopeEditorModule::ReportSpec(), items);
    EXPECT_EQ(t.Columns(), (std::vector<Cp1251String>{Cp("Ось"), Cp("Начало"), Cp("Конец"), Cp("Уклон"),
                                                      Cp("Радиус"), Cp("Направление"), Cp("Примечание")}));
    // The eight cases plus three extra measures give 11 rows.
    ASSERT_EQ(t.RowCount(), 11);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::vector<std::string> row = Row(t, int(i));
        EXPECT_EQ(row[1], FormatFixed(10 + 10.0 * i, 0, 5)) << i;
        EXPECT_EQ(row[2], FormatFixed(15 + 10.0 * i, 0, 5)) << i;
        EXPECT_EQ(row[3], " 30") << i;
        // Two-point measures show "-" for the vertical radius.
        EXPECT_EQ(row[4], "-") << i;
        EXPECT_EQ(row[5], cases[i].Direction) << i << ": reversed " << cases[i].Reversed << ", backwards "
                                              << cases[i].Backwards << ", rising " << cases[i].Rising;
    }
    const std::string radius =
        FormatFixed(dynamic_cast<TSlopeMeasureItem *>(items[8])->GetVerticalRadius(), 0, 5);
    // The crest reads Выпуклый and the sag Вогнутый. Three-point rows show "-" for the slope, and
    // the end station is 105, the middle point's x, rather than 110.
    EXPECT_EQ(Row(t, 8), (std::vector<std::string>{"Ось1", "  100", "  105", "-", radius, "Выпуклый", ""}));
    EXPECT_EQ(Row(t, 9), (std::vector<std::string>{"Ось1", "  120", "  125", "-", radius, "Вогнутый", ""}));
    EXPECT_EQ(Row(t, 10),
              (std::vector<std::string>{"Ось1", "  140", "  145", "неопред.", "-", "неопред.", ""}));

    // The table's action.
    Select({items[0]});
    TFloatingAction::UpdateAll();
    Module<TSlopeEditorModule>()->SlopeReport->Click();
    ASSERT_FALSE(TStreetTableForm::All().empty());
    TStreetTableForm *window = TStreetTableForm::All().back();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Таблица уклонов"));
    delete window;
}

} // namespace

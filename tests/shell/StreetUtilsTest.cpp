// The street utilities on small streets: reference axes from the areas around items, straightening along
// the main axis (no marked guide axis, one, two, no main axis), the texts of the merge count, the drawing
// rate and an item's contour.
#include "shell/StreetUtils.h"
#include "ShellTestSupport.h"
#include "model/ItemTypeCodes.h"
#include "shell/PointEditTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using pointedit::TStreetFixture;
using sptest::MakeItem;

// Fixture that joins the shell test setup with a street made after the item classes are
// registered; its helpers build axes and road-way areas on that street.
class StreetUtils : public shelltest::ShellTest, public TStreetFixture {
protected:
    // Makes an axis item through the given points and sets its group name and second comment; the
    // straightening tests pass a group and a number as text here to mark a guide axis and its
    // coefficient.
    TAbstractItem *Axis(std::initializer_list<TXYZ> points, const char *group = "",
                        const char *comment2 = "") {
        TAbstractItem *axis = MakeItem(street, AxisTypeCode, points);
        axis->SetGroupName(Cp(group));
        axis->SetComment2(Cp(comment2));
        return axis;
    }
    TAbstractItem *Area(float x0, float x1, TAbstractItem *axis) {
        // A road-way rectangle from x0 to x1 and from y 0 to 10, referring to the given axis;
        // nullptr leaves it without an axis.
        TAbstractItem *area =
            MakeItem(street, RoadWayTypeCode, {{x0, 0, 0}, {x1, 0, 0}, {x1, 10, 0}, {x0, 10, 0}});
        area->SetReferAxis(axis);
        return area;
    }
};

TEST_F(StreetUtils, AnItemTakesTheOneAxisOfTheAreasAroundAllItsPoints) {
    // Areas along x: 0 to 10 and 20 to 30 refer to north, 10 to 20 to south, and 30 to 40 to no
    // axis.
    TAbstractItem *north = Axis({{0, 20, 0}, {100, 20, 0}}), *south = Axis({{0, -20, 0}, {100, -20, 0}});
    Area(0, 10, north);
    Area(10, 20, south);
    Area(20, 30, north);
    Area(30, 40, nullptr);
    const struct {
        const char *What;
        int Code;
        std::initializer_list<TXYZ> Points;
        TAbstractItem *Axis;
    } cases[] = {
        {"one area", BortTypeCode, {{1, 1, 0}, {9, 1, 0}}, north},
        {"two areas of one axis", KolodTypeCode, {{5, 5, 0}}, north},
        {"two areas, two axes", BortTypeCode, {{5, 1, 0}, {15, 1, 0}}, nullptr},
        {"a point outside every area", BortTypeCode, {{5, 1, 0}, {5, 50, 0}}, nullptr},
        {"an area without an axis adds nothing", DesignLineTypeCode, {{25, 1, 0}, {35, 1, 0}}, north},
        {"only areas without axes", StopTypeCode, {{35, 1, 0}}, nullptr},
        {"not a type that takes one", TrotuarTypeCode, {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}}, nullptr},
    };
    std::vector<TAbstractItem *> items;
    for (const auto &c : cases)
        items.push_back(MakeItem(street, c.Code, c.Points));
    // An item with an axis of its own keeps it.
    TAbstractItem *own = MakeItem(street, ReshetTypeCode, {{5, 5, 0}});
    own->SetReferAxis(south);
    // Three of the seven cases get an axis: one area, two areas of one axis, and the area without
    // an axis. The item that already had its own axis is not counted.
    EXPECT_EQ(AssignRefAxesByAreas(street), 3);
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i]->GetReferAxis(), cases[i].Axis) << cases[i].What;
    EXPECT_EQ(own->GetReferAxis(), south);
}

// Fixture with a main axis along x from 0 to 100 and a curb whose points lie on both sides of it.
class Straightening : public StreetUtils {
protected:
    // A main axis along x from 0 to 100, and points beside it.
    void SetUp() override {
        StreetUtils::SetUp();
        main = Axis({{0, 0, 0}, {100, 0, 0}});
        street.SetMainAxis(main);
        curb = MakeItem(street, BortTypeCode, {{5, 3, 0}, {30, -4, 0}, {70, 2, 0}});
    }
    // The x, |y| and z of the curb's points in the straightened copy.
    std::vector<TXYZ> Straightened() {
        // The copy is loaded from the source's saved bytes, so comparing the bytes afterwards
        // shows whether straightening touched the source.
        const std::vector<uint8_t> before = sptest::SaveBytes(street);
        std::unique_ptr<TStreetStructure> copy = sptest::LoadBytes(before);
        EXPECT_TRUE(StraightenCopy(street, *copy));
        EXPECT_EQ(sptest::SaveBytes(street), before) << "the source stays as it was";
        std::vector<TXYZ> points;
        const TAbstractItem *c = copy->Lists(BortTypeCode).Items(0);
        for (int i = 0; i < c->Points.Count(); ++i) {
            const TXYZ p = c->Points.GetPoint(i);
            // Only the distance from the axis is compared, so the sign of y is dropped.
            points.push_back({p.x, std::fabs(p.y), 0});
        }
        // The straightened street saves and reads back byte for byte.
        const std::vector<uint8_t> bytes = sptest::SaveBytes(*copy);
        EXPECT_EQ(sptest::SaveBytes(*sptest::LoadBytes(bytes)), bytes);
        return points;
    }
    // Checks x and y to within 1e-4; the z values given in want are never checked.
    static void ExpectPoints(const std::vector<TXYZ> &got, std::initializer_list<TXYZ> want) {
        ASSERT_EQ(got.size(), want.size());
        size_t i = 0;
        for (const TXYZ &w : want) {
            EXPECT_NEAR(got[i].x, w.x, 1e-4) << i;
            EXPECT_NEAR(got[i].y, w.y, 1e-4) << i;
            ++i;
        }
    }
    TAbstractItem *main = nullptr, *curb = nullptr;
};

TEST_F(Straightening, WithoutMarkedGuideAxesOneStretchFromStationZero) {
    // Neither axis counts as a guide: the first has another group, and the second has the right
    // group but only one point. So x stays the station from 0.
    Axis({{50, 5, 0}, {50, 9, 0}}, "Другая", "3");
    Axis({{60, 5, 0}}, "Tech_LinearScMode", "3");
    ExpectPoints(Straightened(), {{5, 3, 1}, {30, 4, 2}, {70, 2, 0}});
}

TEST_F(Straightening, OneMarkedAxisScalesFromItsStationAndPointsBeforeItGoNegative) {
    // Guide at station 10 with coefficient 2: x becomes (x - 10) * 2, so 5 maps to -10, 30 to 40
    // and 70 to 120.
    Axis({{10, 5, 0}, {10, 9, 0}}, "tech_linearscmode", "2");
    ExpectPoints(Straightened(), {{-10, 3, 1}, {40, 4, 2}, {120, 2, 0}});
}

TEST_F(Straightening, TwoMarkedAxesScalePiecewiseAndACommentThatIsNoNumberCountsAsOne) {
    // Given out of order: sorted by station.
    Axis({{50, -5, 0}, {50, -9, 0}}, "Tech_LinearScMode", "abc");
    // Up to station 50 the coefficient is 2, and beyond it the coefficient is 1 because "abc" is
    // not a number. So 70 maps to (50 - 10) * 2 + (70 - 50) * 1 = 100.
    Axis({{10, 5, 0}, {10, 9, 0}}, "Tech_LinearScMode", "2");
    ExpectPoints(Straightened(), {{-10, 3, 1}, {40, 4, 2}, {100, 2, 0}});
    const std::vector<TLinearScale> scales = LinearScales(street, *main);
    ASSERT_EQ(scales.size(), 2u);
    EXPECT_FLOAT_EQ(scales[0].Station, 10);
    EXPECT_EQ(scales[1].Coefficient, 1.0);
}

TEST_F(Straightening, WithoutAMainAxisOfTwoPointsNothingMoves) {
    // With no main axis, or one of a single point, there is no straightening axis, and the copy is
    // refused.
    TStreetStructure copy;
    street.SetMainAxis(nullptr);
    EXPECT_EQ(StraighteningAxis(street), nullptr);
    EXPECT_FALSE(StraightenCopy(street, copy));
    TAbstractItem *dot = Axis({{3, 3, 0}});
    street.SetMainAxis(dot);
    EXPECT_EQ(StraighteningAxis(street), nullptr) << "one point is no axis";
}

TEST(StreetUtilTexts, MergeCountFpsAndContourFormatsAreFixedWhateverTheLocale) {
    // The count is right-aligned in six places. The FPS value is shown with two decimals, so
    // 1234.126 rounds to 1234.13.
    EXPECT_EQ(MergeCountText(1), "Количество произведенных слияний     1");
    EXPECT_EQ(MergeCountText(123456), "Количество произведенных слияний 123456");
    EXPECT_EQ(FpsText(1.5, 1200, 600), " FPS 1.50\nОбщее количество точек1200\nИз них прорисовано 600");
    EXPECT_EQ(FpsText(1234.126, 0, 0).section(u'\n', 0, 0), " FPS 1234.13");
}

TEST_F(StreetUtils, ContourStringListsTheDensePolyline) {
    TAbstractItem *curb = MakeItem(street, BortTypeCode, {{1, 2, 0}, {-3.5f, 4.0626f, 0}});
    // Each vertex is written as x&y with three decimals and ends with #, so 4.0626 becomes 4.063.
    EXPECT_EQ(ContourString(*curb), "1.000&2.000#-3.500&4.063#");
}

} // namespace

// The dimension and reference-point editors: automatic dimension points without dimensions, the contour
// pick (an item, empty ground, the mode left), the own-texts toggle, and the reference points lined up,
// their distance edited (Ok, Cancel, a point on the first, a negative distance), square to a guide line
// (segments beyond both ends, a tie, a closed contour) and coloured.
#include "EditorsTestSupport.h"

#include "editors/RazmerEditors.h"
#include "objects/RazmerItem.h"
#include "objects/RulerItem.h"
#include "shell/FloatingActions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace editortest;

// Scans the live context modules in order and returns the first one that casts to M, or null when
// none is live; Rulers() and Dimensions() dereference this result unchecked, so the matching
// module must be live before they are used.
template <class M> M *Live() {
    for (TContextDataModule *m : LiveContextModules())
        if (auto *t = qobject_cast<M *>(m))
            return t;
    return nullptr;
}

// Button and Buttons carry the same single button, so handlers that test either field see the
// press; every other field keeps its default.
TMouseEventArgs Press(Qt::MouseButton button, int x, int y) {
    TMouseEventArgs e;
    e.Button = button;
    e.Buttons = button;
    e.X = x;
    e.Y = y;
    return e;
}

class RazmerEditors : public EditorTest {
protected:
    // Both editor modules are registered here so that selecting a dimension or a ruler makes its
    // module live; TearDown unregisters them by class name before the base teardown.
    void SetUp() override {
        EditorTest::SetUp();
        RegisterContextModule<TRazmerEditorModule>();
        RegisterContextModule<TRulerEditorModule>();
    }
    void TearDown() override {
        for (const char *name : {"TRazmerEditorModule", "TRulerEditorModule"})
            UnregisterContextModule(QString::fromLatin1(name));
        EditorTest::TearDown();
    }
    TRazmerItem *Dimension(std::initializer_list<TXYZ> points) {
        return dynamic_cast<TRazmerItem *>(Make(RazmerTypeCode, points));
    }
    // CurrentIndex chooses the point that the ruler actions edit; the tests mostly use 1, and
    // index 0 disables arranging and the distance edit.
    TRulerItem *Ruler(std::initializer_list<TXYZ> points, int current) {
        auto *r = dynamic_cast<TRulerItem *>(Make(RulerTypeCode, points));
        r->Points.CurrentIndex = current;
        return r;
    }
    // The set is captured by value, so later changes to the caller's set do not reach the host's
    // VisibleTypes callback.
    void ShowOnly(TItemTypeSet types) {
        TEditorHost h = EditorHost();
        h.VisibleTypes = [types] { return types; };
        SetEditorHost(h);
    }
    TRulerEditorModule *Rulers() { return Live<TRulerEditorModule>(); }
    TRazmerEditorModule *Dimensions() { return Live<TRazmerEditorModule>(); }
};

// Compares x and y only, within 1e-4; z is ignored.
bool Near(const TXYZ &a, const TXYZ &b) {
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f;
}

// The dimension runs from (0,0) to (10,0). The curb crosses it at x = 5, the hidden design line at
// x = 7 and the other dimension at x = 3. Only the curb adds a point, so three points result and
// the third is (5,0).
TEST_F(RazmerEditors, AutoDimensionCrossesWhatTheViewShowsButDimensions) {
    TRazmerItem *d = Dimension({{0, 0, 0}, {10, 0, 0}});
    Make(BortTypeCode, {{5, -5, 0}, {5, 5, 0}});
    Make(DesignLineTypeCode, {{7, -5, 0}, {7, 5, 0}});
    Dimension({{3, -5, 0}, {3, 5, 0}});
    TItemTypeSet shown = FullTypeSet();
    shown.Exclude(DesignLineTypeCode);
    ShowOnly(shown);
    Select({d});
    TFloatingAction::UpdateAll();
    ASSERT_TRUE(Dimensions()->RazmerAutoDimention->Enabled());
    // Clearing the flag first lets the Modified check below show that the click itself changed the
    // street.
    street.ClearModified();
    Dimensions()->RazmerAutoDimention->Click();
    ASSERT_EQ(d->Points.Count(), 3) << "only the curb: the design line is hidden, dimensions never count";
    EXPECT_TRUE(Near(d->Points.GetPoint(2), {5, 0, 0}));
    EXPECT_TRUE(street.Modified());
}

TEST_F(RazmerEditors, ContourPickKeepsTheOldLineUntilItPicks) {
    TRazmerItem *d = Dimension({{0, 0, 0}, {10, 0, 0}});
    TAbstractItem *line = Make(DesignLineTypeCode, {{0, 3, 0}, {9, 3, 0}});
    TAbstractItem *other = Make(DesignLineTypeCode, {{0, 30, 0}, {9, 30, 0}});
    d->SetContour(other);
    Select({d});
    TFloatingAction::UpdateAll();
    Dimensions()->ExtContour->Click();
    TMouseEvents *pick = Dimensions()->SetExtContourMode;
    ASSERT_EQ(mode, pick);
    EXPECT_EQ(pick->Cursor, 16);
    EXPECT_EQ(d->Contour(), other) << "entering the mode clears nothing";
    // With pixels mapped to world by dividing by 10, (50,31) lands at (5, 3.1), close to the line
    // at y = 3 and far from the one at y = 30.
    pick->MouseDown(Press(Qt::LeftButton, 50, 31));
    EXPECT_EQ(d->Contour(), other) << "the left button does not pick";
    street.ClearModified();
    pick->MouseDown(Press(Qt::RightButton, 50, 31));
    EXPECT_EQ(d->Contour(), line);
    EXPECT_TRUE(street.Modified());
    EXPECT_EQ(mode, pick) << "the mode stays";
    // (500,900) maps to (50,90), which is near neither line, so the pick sets no contour.
    pick->MouseDown(Press(Qt::RightButton, 500, 900));
    EXPECT_EQ(d->Contour(), nullptr) << "empty ground clears";
    pick->MouseDown(Press(Qt::RightButton, 50, 31));
    // Clearing the current mode stands for leaving it; the contour picked just before stays.
    mode = nullptr;
    EXPECT_EQ(d->Contour(), line) << "leaving the mode changes nothing";
    // A hidden type is not picked.
    TItemTypeSet shown = FullTypeSet();
    shown.Exclude(DesignLineTypeCode);
    ShowOnly(shown);
    // This is the same press that picked the line above, but design lines are now hidden, so
    // nothing is found and the contour clears.
    pick->MouseDown(Press(Qt::RightButton, 50, 31));
    EXPECT_EQ(d->Contour(), nullptr);
}

TEST_F(RazmerEditors, OwnTextsToggle) {
    TRazmerItem *d = Dimension({{0, 0, 0}, {10, 0, 0}, {4, 2, 0}});
    d->SetCustomTexts({Cp("4"), Cp("6")});
    Select({d});
    TFloatingAction::UpdateAll();
    EXPECT_FALSE(Dimensions()->CustomTexts->GetDown());
    street.ClearModified();
    // The offered strings are checked against the current custom texts; the queued answers replace
    // them.
    prompts_.Strings({QStringLiteral("4.5"), QStringLiteral("около 6")});
    Dimensions()->CustomTexts->Click();
    EXPECT_EQ(prompts_.LastStringsOffered(), (QStringList{QStringLiteral("4"), QStringLiteral("6")}));
    EXPECT_EQ(d->NoTexts(), 1);
    EXPECT_EQ(d->CustomTexts(), (std::vector<Cp1251String>{Cp("4.5"), Cp("около 6")}));
    EXPECT_TRUE(street.Modified());
    EXPECT_TRUE(d->Points.Changed());
    // Released: the flag clears and no editor opens.
    TFloatingAction::UpdateAll();
    EXPECT_TRUE(Dimensions()->CustomTexts->GetDown());
    Dimensions()->CustomTexts->Click();
    EXPECT_EQ(d->NoTexts(), 0);
    EXPECT_TRUE(prompts_.Done());
    // Cancel in the editor keeps the texts but the flag follows the button.
    prompts_.Strings({}, false);
    Dimensions()->CustomTexts->Click();
    EXPECT_EQ(d->NoTexts(), 1);
    EXPECT_EQ(d->CustomTexts().size(), 2u);
}

TEST_F(RazmerEditors, RulerLinesUpThroughTheCurrentPoint) {
    TRulerItem *r = Ruler({{0, 0, 0}, {3, 4, 0}, {10, 0, 0}}, 1);
    Select({r});
    TFloatingAction::UpdateAll();
    ASSERT_TRUE(Rulers()->RulerArrange->Enabled());
    Rulers()->RulerArrange->Click();
    const TXYZ p0 = r->Points.GetPoint(0), p1 = r->Points.GetPoint(1), p2 = r->Points.GetPoint(2);
    // The cross product of (p2 - p1) and (p0 - p1) is zero only when the three points lie on one
    // line; the current point 1 must itself stay at (3,4).
    EXPECT_NEAR((double(p2.x) - p1.x) * (double(p0.y) - p1.y) - (double(p2.y) - p1.y) * (double(p0.x) - p1.x),
                0, 1e-3);
    EXPECT_TRUE(Near(p1, {3, 4, 0}));
    r->Points.CurrentIndex = 0;
    TFloatingAction::UpdateAll();
    EXPECT_FALSE(Rulers()->RulerArrange->Enabled());
    EXPECT_FALSE(Rulers()->RulerEdgeLen->Enabled());
}

TEST_F(RazmerEditors, RulerDistanceOkCancelAndRefusals) {
    TRulerItem *r = Ruler({{0, 0, 0}, {3, 4, 0}}, 1);
    Select({r});
    TFloatingAction::UpdateAll();
    // The cases share one ruler and run in order, each starting from where the last left point 1.
    // From (0,0) to (3,4) the distance is 5, so 10 moves the point to (6,8). Entering 10 again
    // keeps it. A negative value or text gives a message and no move. Zero puts the point onto the
    // first, after which 5 is refused with a message.
    const struct {
        const char *Name;
        std::function<void()> Script;
        TXYZ Expected;
        bool Message;
    } cases[] = {
        {"Ok", [&] { prompts_.EnterText(QStringLiteral("10")); }, {6, 8, 0}, false},
        {"Cancel", [&] { prompts_.CancelText(); }, {6, 8, 0}, false},
        {"unchanged", [&] { prompts_.EnterText(QStringLiteral("10")); }, {6, 8, 0}, false},
        {"negative", [&] { prompts_.EnterText(QStringLiteral("-2")); }, {6, 8, 0}, true},
        {"no number", [&] { prompts_.EnterText(QStringLiteral("abc")); }, {6, 8, 0}, true},
        {"zero", [&] { prompts_.EnterText(QStringLiteral("0")); }, {0, 0, 0}, false},
        {"from a point on the first", [&] { prompts_.EnterText(QStringLiteral("5")); }, {0, 0, 0}, true},
    };
    for (const auto &c : cases) {
        // The count before the action shows whether this case added a message.
        const qsizetype messages = prompts_.Messages().size();
        c.Script();
        Rulers()->RulerEdgeLen->Click();
        EXPECT_TRUE(Near(r->Points.GetPoint(1), c.Expected)) << c.Name;
        EXPECT_TRUE(std::isfinite(r->Points.GetPoint(1).x)) << c.Name;
        EXPECT_EQ(prompts_.Messages().size() > messages, c.Message) << c.Name;
        EXPECT_TRUE(prompts_.Done()) << c.Name;
    }
    // The first prompt offered the current distance, 5.
    EXPECT_TRUE(prompts_.Log().contains(QStringLiteral("edit: Расстояние = 5")));
}

TEST_F(RazmerEditors, RulerSquareToTheNearestSegment) {
    // The curb runs horizontally from (0,10) to (10,10), then vertically up to (10,20). A ruler
    // square to the first segment is vertical, and one square to the second is horizontal.
    TAbstractItem *curb = Make(BortTypeCode, {{0, 10, 0}, {10, 10, 0}, {10, 20, 0}});
    TAbstractItem *square = Box(RoadWayTypeCode, 0, 0, 10, 10);
    // Vertical when square to the first segment, horizontal when square to the second.
    const auto vertical = [](TRulerItem &r) {
        return std::fabs(r.Points.GetPoint(0).x - r.Points.GetPoint(1).x) < 1e-4f;
    };
    const auto horizontal = [](TRulerItem &r) {
        return std::fabs(r.Points.GetPoint(0).y - r.Points.GetPoint(1).y) < 1e-4f;
    };
    // (5,12) is 2 from the first segment and 5 from the second. (8,18) is 8 and 2. (7,13) is 3
    // from each. (-5,5) projects outside both segments. In the box, (1,5) is nearest the edge at x
    // = 0, which closes the contour.
    const struct {
        const char *Name;
        TAbstractItem *Guide;
        TXYZ Mouse;
        std::function<bool(TRulerItem &)> Expected;
    } cases[] = {
        {"nearer the first segment", curb, {5, 12, 0}, vertical},
        {"nearer the second", curb, {8, 18, 0}, horizontal},
        {"a tie takes the first", curb, {7, 13, 0}, vertical},
        {"beyond both ends: nothing", curb, {-5, 5, 0}, nullptr},
        {"the closing edge of a closed contour", square, {1, 5, 0}, horizontal},
    };
    for (const auto &c : cases) {
        // Each case gets a fresh ruler whose current point is 1, so earlier cases cannot affect
        // it.
        TRulerItem *r = Ruler({{2, 2, 0}, {4, 3, 0}}, 1);
        Select({r, c.Guide});
        TFloatingAction::UpdateAll();
        ASSERT_TRUE(Rulers()->RulerOrto->Enabled()) << c.Name;
        Rulers()->RulerOrto->Click();
        ASSERT_EQ(mode, Rulers()->RulerOrtoMode) << c.Name;
        EXPECT_EQ(mode->Cursor, 34);
        EXPECT_TRUE(mode->CheckContext());
        // World coordinates are multiplied by 10 to give the pixel position of the press.
        mode->MouseDown(Press(Qt::LeftButton, int(c.Mouse.x * 10), int(c.Mouse.y * 10)));
        if (c.Expected)
            EXPECT_TRUE(c.Expected(*r)) << c.Name;
        else
            EXPECT_TRUE(Near(r->Points.GetPoint(0), {2, 2, 0}) && Near(r->Points.GetPoint(1), {4, 3, 0}))
                << c.Name;
    }
    // After the box case the guide holds its four corners plus the first corner repeated.
    EXPECT_EQ(Rulers()->Guide().size(), 5u) << "the closed contour gets its first point again";
    // A right press picks the ruler's current vertex.
    TRulerItem *r = Ruler({{2, 2, 0}, {4, 3, 0}, {8, 3, 0}}, 1);
    Select({r, curb});
    TFloatingAction::UpdateAll();
    Rulers()->RulerOrto->Click();
    // (79,31) maps to (7.9, 3.1), nearest the ruler's vertex (8,3) at index 2.
    mode->MouseDown(Press(Qt::RightButton, 79, 31));
    EXPECT_EQ(r->Points.CurrentIndex, 2);
    // Two items but the second has control points: not enabled.
    Select({r, Ruler({{0, 0, 0}, {1, 1, 0}}, 0)});
    TFloatingAction::UpdateAll();
    EXPECT_FALSE(Rulers()->RulerOrto->Enabled());
}

// The chosen colour is stored with alpha 255; cancelling the second dialog leaves it unchanged.
TEST_F(RazmerEditors, RulerColourIsOpaque) {
    TRulerItem *r = Ruler({{0, 0, 0}}, 0);
    Select({r});
    TFloatingAction::UpdateAll();
    prompts_.Colour(QColor(10, 20, 30));
    Rulers()->RulerColor->Click();
    EXPECT_EQ(r->Color(), MakeD3DColor(10, 20, 30, 255));
    prompts_.CancelColour();
    Rulers()->RulerColor->Click();
    EXPECT_EQ(r->Color(), MakeD3DColor(10, 20, 30, 255));
}

} // namespace

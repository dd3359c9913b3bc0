// The axis coordinates panel without a display (one pixel is 0.1 plan units): captions of the current
// vertex's station and offset on straight, bent and curved axes; typed values moving the current vertex or
// the whole selection by exactly what was typed; alignment, mirroring and a refused collapse; the states
// without a selection or an axis; picking an axis with the mouse; the keys; the info lines; docking in the
// window.
#include "shell/ContourCoordsForm.h"
#include "ShellTestSupport.h"
#include "engine/NumText.h"
#include "shell/MainForm.h"
#include "shell/PointEditTestUtil.h"
#include "shell/StreetsHolder.h"

#include <QMenu>
#include <QToolButton>

#include <cmath>
#include <string>
#include <vector>

using namespace pointedit;

namespace {

constexpr double Pixel = 0.1;

TXYZ V(float x, float y, float z = 0) {
    return {x, y, z};
}

void ExpectNearXY(const TXYZ &got, float x, float y) {
    EXPECT_NEAR(got.x, x, 1e-4);
    EXPECT_NEAR(got.y, y, 1e-4);
}

class ContourCoordsPanel : public shelltest::ShellTest, public TStreetFixture {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        TContourCoordsHost host;
        host.Street = [this] { return &street; };
        host.Ground = [](int x, int y) { return TXYZ{float(x * Pixel), float(y * Pixel), 0}; };
        host.PixelSize = [](int, int) { return Pixel; };
        // As the window's refresh: the update listeners run.
        host.Refresh = [this] { updates.Call(); };
        host.MouseMode = [this] { return mode; };
        host.SetMouseMode = [this](TMouseEvents *m) {
            mode = m;
            if (m != nullptr && !m->CheckContext())
                mode = nullptr;
        };
        host.VisibleTypes = [] { return FullTypeSet(); };
        host.PopupPosition = [] { return QPoint(); };
        host.DrawListeners = &draws;
        host.UpdateListeners = &updates;
        host.KeyListeners = &keys;
        host.Dock = [this] { ++docks; };
        panel = std::make_unique<TContourCoordsForm>(host);
        panel->ShowPanel(true);
    }
    void TearDown() override {
        panel.reset();
        ShellTest::TearDown();
    }

    template <class T> T *Child(const char *name) const {
        T *child = panel->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QToolButton *Button(const char *name) const { return Child<QToolButton>(name); }
    QAction *Act(const char *name) const { return Child<QAction>(name); }
    void Select(std::initializer_list<TAbstractItem *> items, int current = -1) {
        street.Selection().Clear();
        for (TAbstractItem *i : items)
            street.Selection().AddItem(i);
        if (items.size() > 0)
            (*items.begin())->Points.CurrentIndex = current;
        panel->RefreshPanel();
    }
    void Axis(const TXYZArray &points) {
        street.SetContour(points);
        panel->RefreshPanel();
    }
    // The captions as the update listener leaves them.
    std::pair<QString, QString> Captions() {
        updates.Call();
        return {Button("XSB")->text(), Button("YSB")->text()};
    }
    static TMouseEventArgs Press(Qt::MouseButton b, double x, double y,
                                 Qt::KeyboardModifiers m = Qt::NoModifier) {
        return {b, b, m, int(std::lround(x / Pixel)), int(std::lround(y / Pixel))};
    }
    void Click(Qt::MouseButton b, double x, double y, Qt::KeyboardModifiers m = Qt::NoModifier) {
        ASSERT_NE(mode, nullptr);
        mode->MouseDown(Press(b, x, y, m));
        mode->MouseUp({b, Qt::NoButton, m, int(std::lround(x / Pixel)), int(std::lround(y / Pixel))});
    }
    // Station and offset of a plan point on the street's axis.
    std::pair<float, float> AxisOf(const TXYZ &p) {
        float x = 0, y = 0;
        EXPECT_TRUE(AxisCoordinatesOf(street.GetContour(), p, x, y));
        return {x, y};
    }
    static QString Fixed(const char *head, double v) {
        return QString::fromLatin1(head) + QStringLiteral("= ") + QString::fromStdString(FormatFixed(v, 2));
    }

    TListenerList<const TDxDrawParams &> draws;
    TListenerList<> updates;
    TListenerList<QObject *, int &, Qt::KeyboardModifiers> keys;
    std::unique_ptr<TContourCoordsForm> panel;
    TMouseEvents *mode = nullptr;
    int docks = 0;
};

// Stations and offsets of points made to lie where the axis's definition puts a station and offset: on
// offset lines whose corners are mitred, a station divides each offset segment as it divides the axis
// segment.
TEST_F(ContourCoordsPanel, CaptionsShowStationAndOffsetOnStraightBentAndCurvedAxes) {
    const struct {
        const char *name;
        TXYZArray axis;
        TXYZ vertex;
        double station, offset;
    } cases[] = {
        {"straight, left", {V(0, 0), V(100, 0)}, V(30, 4), 30, 4},
        {"straight, right, before the start", {V(0, 0), V(100, 0)}, V(-5, -2.5f), -5, -2.5},
        {"straight, against x", {V(50, 10), V(10, 10)}, V(20, 13), 30, -3},
        // The offset line 2 to the left runs (0, 2)-(8, 2)-(8, 10): (4, 2) halves the first leg.
        {"L-shaped, first leg", {V(0, 0), V(10, 0), V(10, 10)}, V(4, 2), 5, 2},
        {"L-shaped, second leg", {V(0, 0), V(10, 0), V(10, 10)}, V(8, 6), 15, 2},
        {"L-shaped, outside the bend", {V(0, 0), V(10, 0), V(10, 10)}, V(5.5f, -1), 5, -1},
        {"L-shaped, beyond the end", {V(0, 0), V(10, 0), V(10, 10)}, V(10, 14), 24, 0},
    };
    TAbstractItem *line = MakeItem(street, Line, {V(0, 0), V(1, 1)});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        line->Points.SetPoint(0, c.vertex);
        Axis(c.axis);
        Select({line}, 0);
        EXPECT_EQ(Captions(), std::pair(Fixed("X", c.station), Fixed("Y", c.offset)));
        EXPECT_TRUE(Button("XSB")->isEnabled());
        EXPECT_TRUE(Button("YSB")->isEnabled());
    }

    // A curved curb taken as the axis: its dense line, along which a dense vertex's station is the length of
    // the line up to it.
    TAbstractItem *curb =
        MakeItem(street, BortTypeCode, {V(200, 0), V(230, 12), V(260, 0), V(290, -14), V(320, 0)});
    curb->Points.SetSpline(true);
    curb->Points.EnsureGeometry();
    const TXYZArray dense = curb->Points.Dense();
    ASSERT_GT(dense.size(), 10u);
    const std::size_t k = dense.size() / 3;
    panel->ExecuteContourSelect();
    Click(Qt::RightButton, dense[k].x, dense[k].y + 0.3);
    EXPECT_EQ(street.GetContour().Points(), dense);
    double along = 0;
    for (std::size_t i = 1; i <= k; ++i)
        along += std::hypot(double(dense[i].x) - dense[i - 1].x, double(dense[i].y) - dense[i - 1].y);
    line->Points.SetPoint(0, dense[k]);
    Select({line}, 0);
    EXPECT_EQ(Captions(), std::pair(Fixed("X", along), Fixed("Y", 0)));
}

TEST_F(ContourCoordsPanel, TypedValuesMoveByExactlyWhatWasTyped) {
    Axis({V(0, 0), V(100, 0)});
    // An offset with more than the two decimals the caption shows.
    TAbstractItem *a = MakeItem(street, Line, {V(30, 1.2345f), V(40, 1.5f), V(50, 2)});
    TAbstractItem *b = MakeItemOn(street, Line, {a->Points.PointRec(2)});
    b->Points.InsertNewPoint(1, V(60, -3));
    Select({a, b}, 0);
    street.ClearModified();
    ASSERT_EQ(Captions(), std::pair(QStringLiteral("X= 30.00"), QStringLiteral("Y= 1.23")));

    // The caption's rounded value confirmed unchanged moves nothing.
    const uint64_t change = street.ChangeCount();
    prompts_.EnterText(QStringLiteral("30.00")).EnterText(QStringLiteral("1.23"));
    panel->EditX();
    panel->EditY();
    EXPECT_EQ(prompts_.LastEditDefault(), QStringLiteral("1.23"));
    EXPECT_EQ(a->Points.GetPoint(0), V(30, 1.2345f));
    EXPECT_EQ(street.ChangeCount(), change);
    EXPECT_FALSE(street.Modified());

    // MovePoint: the current vertex to station 20, its offset exactly as it was.
    prompts_.EnterText(QStringLiteral("20"));
    panel->EditX();
    EXPECT_EQ(a->Points.GetPoint(0), V(20, 1.2345f));
    EXPECT_EQ(a->Points.GetPoint(1), V(40, 1.5f));
    EXPECT_TRUE(street.Modified());

    // MoveAll: every distinct vertex by what was typed; the vertex both items share moves once.
    Button("MoveAllSB")->click();
    ASSERT_TRUE(Button("MoveAllSB")->isChecked());
    ASSERT_FALSE(Button("MovePointSB")->isChecked());
    prompts_.EnterText(QStringLiteral("25"));
    panel->EditX();
    ExpectNearXY(a->Points.GetPoint(0), 25, 1.2345f);
    ExpectNearXY(a->Points.GetPoint(1), 45, 1.5f);
    ExpectNearXY(a->Points.GetPoint(2), 55, 2);
    EXPECT_EQ(b->Points.PointRec(0), a->Points.PointRec(2));
    ExpectNearXY(b->Points.GetPoint(1), 65, -3);
    prompts_.EnterText(QStringLiteral("-0.7655"));
    panel->EditY();
    EXPECT_NEAR(a->Points.GetPoint(0).y, -0.7655, 1e-6);
    EXPECT_NEAR(a->Points.GetPoint(2).y, 0, 1e-6);
    EXPECT_NEAR(b->Points.GetPoint(1).y, -5, 1e-6);
    EXPECT_NEAR(a->Points.GetPoint(2).x, 55, 1e-4);
    EXPECT_EQ(CheckItemLimits(street), "");
    EXPECT_TRUE(prompts_.Done());
}

// On a bent axis a new X keeps the offset as located, not as the caption rounds it.
TEST_F(ContourCoordsPanel, NewStationKeepsTheExactOffsetOnABentAxis) {
    Axis({V(0, 0), V(10, 0), V(10, 10), V(-5, 20)});
    TAbstractItem *a = MakeItem(street, Line, {V(3, 1.23456f), V(4, 2)});
    Select({a}, 0);
    const auto [x0, y0] = AxisOf(a->Points.GetPoint(0));
    prompts_.EnterText(QStringLiteral("17.5"));
    panel->EditX();
    const auto [x1, y1] = AxisOf(a->Points.GetPoint(0));
    EXPECT_NEAR(x1, 17.5, 2e-5);
    EXPECT_NEAR(y1, y0, 2e-6) << "the offset the caption showed was " << FormatFixed(y0, 2);
    EXPECT_NE(x1, x0);
}

TEST_F(ContourCoordsPanel, ArrangeScaleAndRefusedCollapse) {
    Axis({V(0, 0), V(100, 0)});
    TAbstractItem *a = MakeItem(street, Line, {V(3, 1), V(7, -2), V(15, 4)});
    Select({a}, 1);

    // ArrangeX offers the current vertex's station; 10.0 puts every vertex there, offsets kept.
    prompts_.EnterText(QStringLiteral("10.0"));
    panel->ExecuteArrange(TAxisCoordinate::X);
    EXPECT_EQ(prompts_.LastEditDefault(), QStringLiteral("7.00"));
    EXPECT_EQ(a->Points.GetPoints(), (TXYZArray{V(10, 1), V(10, -2), V(10, 4)}));

    // ScaleY with its default -1 mirrors across the axis.
    prompts_.EnterText(QStringLiteral("-1.00"));
    panel->ExecuteScale(TAxisCoordinate::Y);
    EXPECT_EQ(prompts_.LastEditDefault(), QStringLiteral("-1.00"));
    EXPECT_EQ(a->Points.GetPoints(), (TXYZArray{V(10, -1), V(10, 2), V(10, -4)}));

    // ArrangeY without a current vertex offers the first vertex's offset.
    a->Points.CurrentIndex = -1;
    prompts_.EnterText(QStringLiteral("0.5"));
    panel->ExecuteArrange(TAxisCoordinate::Y);
    EXPECT_EQ(prompts_.LastEditDefault(), QStringLiteral("-1.00"));
    // All three at one place: the line would lose its vertices on reading, so nothing moves.
    EXPECT_EQ(a->Points.GetPoints(), (TXYZArray{V(10, -1), V(10, 2), V(10, -4)}));
    ASSERT_EQ(prompts_.Messages().size(), 1);
    EXPECT_TRUE(prompts_.Messages()[0].contains(ItemCaption(*a))) << prompts_.Messages()[0].toStdString();

    // ScaleX 0 would collapse the line the same way.
    TAbstractItem *b = MakeItem(street, Line, {V(2, 1), V(8, 1)});
    Select({b}, 0);
    street.ClearModified();
    prompts_.EnterText(QStringLiteral("0"));
    panel->ExecuteScale(TAxisCoordinate::X);
    EXPECT_EQ(b->Points.GetPoints(), (TXYZArray{V(2, 1), V(8, 1)}));
    EXPECT_EQ(prompts_.Messages().size(), 2);
    EXPECT_FALSE(street.Modified());
    // A factor that sends the stations beyond every single: refused, naming the item.
    prompts_.EnterText(QStringLiteral("3e38"));
    panel->ExecuteScale(TAxisCoordinate::X);
    EXPECT_EQ(b->Points.GetPoints(), (TXYZArray{V(2, 1), V(8, 1)}));
    ASSERT_EQ(prompts_.Messages().size(), 3);
    EXPECT_EQ(prompts_.Messages()[2],
              QStringLiteral("Координаты объекта «%1» вышли бы за допустимые пределы.").arg(ItemCaption(*b)));
    EXPECT_FALSE(street.Modified());
    // Cancelled boxes change nothing.
    prompts_.CancelText();
    panel->ExecuteScale(TAxisCoordinate::X);
    EXPECT_EQ(b->Points.GetPoints(), (TXYZArray{V(2, 1), V(8, 1)}));
    EXPECT_TRUE(prompts_.Done());
}

// Without a selection, without an axis or on an axis of one place, nothing can be measured: plain captions,
// the value boxes, alignment, scaling and info lines off.
TEST_F(ContourCoordsPanel, NothingToMeasureWithoutSelectionOrAxis) {
    TAbstractItem *a = MakeItem(street, Line, {V(3, 1), V(7, 2)});
    const struct {
        const char *name;
        TXYZArray axis;
        bool hasAxis;
        bool selected;
        int current;
        bool measures;
    } cases[] = {
        {"axis and current vertex", {V(0, 0), V(10, 0)}, true, true, 0, true},
        {"no selection", {V(0, 0), V(10, 0)}, true, false, 0, false},
        {"no current vertex", {V(0, 0), V(10, 0)}, true, true, -1, false},
        {"no axis picked", {}, false, true, 0, false},
        {"one-point axis", {V(5, 5)}, false, true, 0, false},
        {"two points at one place", {V(5, 5), V(5, 5, 3)}, false, true, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Axis(c.axis);
        if (c.selected)
            Select({a}, c.current);
        else
            Select({});
        const auto [x, y] = Captions();
        EXPECT_EQ(x == QStringLiteral("X"), !c.measures);
        EXPECT_EQ(y == QStringLiteral("Y"), !c.measures);
        EXPECT_EQ(Button("XSB")->isEnabled(), c.measures);
        EXPECT_EQ(Button("YSB")->isEnabled(), c.measures);
        const bool arrange = c.selected && c.hasAxis;
        EXPECT_EQ(Act("ArrangeX")->isEnabled(), arrange);
        EXPECT_EQ(Act("ScaleY")->isEnabled(), arrange);
        EXPECT_EQ(Act("RefSelect")->isEnabled(), c.hasAxis);
        EXPECT_EQ(panel->AxisStartInfo->IsValid(), arrange);
        EXPECT_FALSE(Button("GridSB")->isEnabled());
        // The value boxes do not open when there is nothing to show or move.
        if (!c.measures)
            panel->EditX();
        if (!arrange) {
            panel->ExecuteScale(TAxisCoordinate::Y);
            panel->ExecuteArrange(TAxisCoordinate::X);
        }
        EXPECT_TRUE(prompts_.Log().isEmpty()) << prompts_.Log().join(u'\n').toStdString();
    }
    // The grid menu shows what it would offer, and none of it can be chosen.
    QList<QAction *> entries = panel->RecentGridsMenu->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0]->isSeparator());
    EXPECT_EQ(entries[1]->text(), QStringLiteral("Отменить сетку"));
    EXPECT_FALSE(entries[1]->isEnabled());
}

TEST_F(ContourCoordsPanel, PickingTheAxisWithTheMouse) {
    TAbstractItem *curb = MakeItem(street, BortTypeCode, {V(0, 20), V(30, 20), V(60, 25)});
    TAbstractItem *road = MakeItem(street, RoadWayTypeCode, {V(0, 40), V(60, 40), V(60, 50), V(0, 50)});
    TAbstractItem *dimension = MakeItem(street, RazmerTypeCode, {V(10, 60), V(50, 60)});
    (void)road;
    (void)dimension;
    street.ClearModified();
    const std::vector<uint8_t> saved = SaveBytes(street);

    panel->ExecuteContourSelect();
    ASSERT_EQ(mode, panel->ContourSelectMode);
    EXPECT_EQ(mode->Cursor, 35);
    EXPECT_EQ(panel->Axis(), nullptr);
    // Three left clicks: one point (no axis yet), then a segment, then a three-point line.
    Click(Qt::LeftButton, 5, 5);
    EXPECT_EQ(panel->Axis(), nullptr);
    Click(Qt::LeftButton, 15, 5);
    ASSERT_NE(panel->Axis(), nullptr);
    EXPECT_EQ(panel->Axis()->Points(), (TXYZArray{V(5, 5), V(15, 5)}));
    // With Ctrl the point snaps onto the nearest vertex.
    Click(Qt::LeftButton, 29.6, 19.7, Qt::ControlModifier);
    EXPECT_EQ(panel->Axis()->Points(), (TXYZArray{V(5, 5), V(15, 5), V(30, 20)}));

    // A right click near an outline or a dimension line takes nothing; near the curb its dense line.
    const TXYZArray before = panel->Axis()->Points();
    Click(Qt::RightButton, 30, 40.3);
    Click(Qt::RightButton, 30, 60.2);
    EXPECT_EQ(panel->Axis()->Points(), before);
    Click(Qt::RightButton, 45, 22.8);
    curb->Points.EnsureGeometry();
    EXPECT_EQ(panel->Axis()->Points(), curb->Points.Dense());
    // The count starts again after a right click.
    Click(Qt::LeftButton, 1, 1);
    EXPECT_EQ(panel->Axis(), nullptr);
    EXPECT_EQ(panel->PickedPoints(), (TXYZArray{V(1, 1)}));
    Click(Qt::LeftButton, 1, 9);
    ASSERT_NE(panel->Axis(), nullptr);

    // The zero: pressing and dragging with the left button, snapped with Ctrl.
    panel->ExecuteRefSelect();
    ASSERT_EQ(mode, panel->RefSelectMode);
    EXPECT_EQ(mode->Cursor, 27);
    mode->MouseDown(Press(Qt::LeftButton, 3, 4));
    mode->MouseMove({Qt::NoButton, Qt::LeftButton, Qt::NoModifier, 30, 50});
    EXPECT_EQ(street.GetContour().Origin(), V(3, 5));
    mode->MouseMove({Qt::NoButton, Qt::NoButton, Qt::NoModifier, 70, 70});
    EXPECT_EQ(street.GetContour().Origin(), V(3, 5));
    mode->MouseMove({Qt::NoButton, Qt::LeftButton, Qt::ControlModifier, 5, 195});
    EXPECT_EQ(street.GetContour().Origin(), V(0, 20));
    const auto [x, y] = AxisOf(V(0, 20));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    // None of it is saved.
    EXPECT_FALSE(street.Modified());
    EXPECT_EQ(SaveBytes(street), saved);

    // A new axis started by ContourSelect has no zero to set: the mode leaves.
    panel->ExecuteContourSelect();
    EXPECT_FALSE(panel->RefSelectMode->CheckContext());
    EXPECT_FALSE(Act("RefSelect")->isEnabled());
}

TEST_F(ContourCoordsPanel, KeysWorkOnlyWhileThePanelShows) {
    Axis({V(0, 0), V(100, 0)});
    TAbstractItem *a = MakeItem(street, Line, {V(30, 1), V(40, 2)});
    Select({a}, 0);
    auto press = [this](int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
        int k = key;
        keys.Call(nullptr, k, m);
        return k;
    };
    panel->ShowPanel(false);
    for (int key : {int(Qt::Key_X), int(Qt::Key_Y), int(Qt::Key_U), int(Qt::Key_0)})
        EXPECT_EQ(press(key), key);
    EXPECT_EQ(press(Qt::Key_X, Qt::ShiftModifier), Qt::Key_X);
    EXPECT_EQ(mode, nullptr);
    EXPECT_TRUE(prompts_.Log().isEmpty());

    panel->ShowPanel(true);
    EXPECT_GE(docks, 1) << "shown, the panel docks";
    prompts_.EnterText(QStringLiteral("35"));
    EXPECT_EQ(press(Qt::Key_X), 0);
    EXPECT_EQ(a->Points.GetPoint(0), V(35, 1));
    prompts_.CancelText();
    EXPECT_EQ(press(Qt::Key_Y), 0);
    prompts_.EnterText(QStringLiteral("2"));
    EXPECT_EQ(press(Qt::Key_Y, Qt::ShiftModifier), 0);
    EXPECT_EQ(a->Points.GetPoints(), (TXYZArray{V(35, 2), V(40, 2)}));
    EXPECT_EQ(press(Qt::Key_0), 0);
    EXPECT_EQ(mode, panel->RefSelectMode);
    EXPECT_EQ(press(Qt::Key_U), 0);
    EXPECT_EQ(mode, panel->ContourSelectMode);
    // Other keys and other combinations are not the panel's.
    EXPECT_EQ(press(Qt::Key_X, Qt::ControlModifier), Qt::Key_X);
    EXPECT_EQ(press(Qt::Key_G), Qt::Key_G);
    EXPECT_TRUE(prompts_.Done());
}

// The first and last station of the selection, kept until the selection, the axis or a vertex changes.
TEST_F(ContourCoordsPanel, InfoLinesFollowSelectionAxisAndGeometry) {
    Axis({V(0, 0), V(100, 0)});
    TAbstractItem *a = MakeItem(street, Line, {V(30, 1), V(40, 2)});
    TAbstractItem *b = MakeItem(street, Line, {V(5, 1), V(12, 2)});
    Select({a}, 0);
    EXPECT_EQ(panel->AxisStartInfo->text(), QStringLiteral("Начало по оси"));
    EXPECT_EQ(panel->AxisFinInfo->text(), QStringLiteral("Конец по оси"));
    EXPECT_EQ(panel->AxisStartInfo->Category, QStringLiteral("Осевые координаты"));
    ASSERT_TRUE(panel->AxisStartInfo->IsValid());
    EXPECT_EQ(panel->AxisStartInfo->GetInfo(), QStringLiteral("30.00"));
    EXPECT_EQ(panel->AxisFinInfo->GetInfo(), QStringLiteral("40.00"));
    Select({a, b}, 0);
    EXPECT_EQ(panel->AxisStartInfo->GetInfo(), QStringLiteral(" 5.00"));
    b->Points.SetPoint(0, V(-7.5f, 0));
    EXPECT_EQ(panel->AxisStartInfo->GetInfo(), QStringLiteral("-7.50"));
    street.GetContour().SetOrigin(V(10, 0));
    EXPECT_EQ(panel->AxisStartInfo->GetInfo(), QStringLiteral("-17.50"));
    EXPECT_EQ(panel->AxisFinInfo->GetInfo(), QStringLiteral("30.00"));
    Axis({V(100, 0), V(0, 0)});
    EXPECT_EQ(panel->AxisStartInfo->GetInfo(), QStringLiteral("60.00"));
    EXPECT_EQ(panel->AxisFinInfo->GetInfo(), QStringLiteral("107.50"));
    // Hidden, the lines are not shown.
    panel->ShowPanel(false);
    EXPECT_FALSE(panel->AxisStartInfo->IsValid());
}

// In the window: the panel sits in the view's top-right corner when shown and after the view changes size.
using ContourCoordsWindow = shelltest::ShellTest;

TEST_F(ContourCoordsWindow, DocksTopRightAfterAResize) {
    TStreetsHolderModule holder;
    TMainForm form(holder);
    TContourCoordsForm panel(ContourCoordsHostOf(form), form.CoordsPanel());
    EXPECT_FALSE(form.CoordsPanel()->isVisibleTo(&form)) << "hidden, the panel covers nothing of the view";
    form.resize(900, 600);
    form.show();
    panel.ShowPanel(true);
    QWidget *draw = form.findChild<QWidget *>(QStringLiteral("DrawPanel"));
    ASSERT_NE(draw, nullptr);
    auto docked = [&] {
        const QRect r = form.CoordsPanel()->geometry();
        return form.CoordsPanel()->isVisible() && r.top() == 0 && r.right() == draw->width() - 1 &&
               r.width() >= panel.width();
    };
    EXPECT_TRUE(shelltest::WaitUntil(docked));
    const int before = draw->width();
    form.resize(1200, 700);
    EXPECT_TRUE(shelltest::WaitUntil([&] { return draw->width() > before && docked(); }));
    panel.ShowPanel(false);
    EXPECT_FALSE(form.CoordsPanel()->isVisible());
    form.hide();
}

} // namespace

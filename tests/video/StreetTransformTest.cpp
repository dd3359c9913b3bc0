// The two-point street transform: the similarity against a complex-number oracle, a generated street moved
// and moved back, refusals, the parameters message, and the window's mouse rules, buttons and closing
// without a display (one pixel is 0.1 plan units).
#include "video/StreetTransform.h"
#include "engine/NumText.h"
#include "model/AbstractItem.h"
#include "model/ItemList.h"
#include "model/ItemTypeCodes.h"
#include "model/PointStructure.h"
#include "model/StreetStructure.h"
#include "shell/ShellTestSupport.h"
#include "support/StreetBuild.h"
#include "tools/make-street/ObjectFillers.h"
#include "tools/make-street/StreetGen.h"
#include "video/StreetTransformForm.h"

#include <QCloseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double Pixel = 0.1;

TXYZ V(float x, float y, float z = 0) {
    return {x, y, z};
}

bool SameBits(const TXYZ &a, const TXYZ &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::vector<TXYZ> Positions(const TStreetStructure &street) {
    std::vector<TXYZ> out;
    for (int i = 0; i < street.Pool().Count(); ++i)
        out.push_back(street.Pool().Points(i)->Position());
    return out;
}

TEST(StreetTransform, TheWorkedCase) {
    const auto s = TwoPointSimilarity(V(0, 0), V(10, 0), V(5, 5), V(5, 25));
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->Scale(), 2);
    EXPECT_EQ(s->TurnDegrees(), 90);
    EXPECT_TRUE(SameBits(s->Apply(V(10, 10, 1)), V(-15, 25, 2)));
    // The matrix drawn with is the same map.
    const TXYZ m = TransformVector(s->Matrix(), V(10, 10, 1));
    EXPECT_NEAR(m.x, -15, 1e-5);
    EXPECT_NEAR(m.y, 25, 1e-5);
    EXPECT_NEAR(m.z, 2, 1e-6);
    // References less than a millimetre apart define nothing.
    EXPECT_FALSE(TwoPointSimilarity(V(3, 4), V(3.0009f, 4), V(0, 0), V(1, 1)).has_value());
    EXPECT_TRUE(TwoPointSimilarity(V(3, 4), V(3.0011f, 4), V(0, 0), V(1, 1)).has_value());
    EXPECT_FALSE(TwoPointSimilarity(V(3, 4), V(3, 4), V(0, 0), V(1, 1)).has_value());
}

// Random references and targets: each vertex where z = (T2 - T1) / (R2 - R1) puts it in long double complex
// numbers, to a unit in the last place of a single.
TEST(StreetTransform, RandomSimilaritiesAgreeWithComplexNumbers) {
    using C = std::complex<long double>;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coordinate(-5000, 5000), near(-50, 50), height(-10, 40);
    for (int k = 0; k < 300; ++k) {
        const TXYZ r1 = V(coordinate(rng), coordinate(rng)), r2 = V(r1.x + near(rng), r1.y + near(rng));
        const TXYZ t1 = V(coordinate(rng), coordinate(rng)), t2 = V(t1.x + near(rng), t1.y + near(rng));
        const auto s = TwoPointSimilarity(r1, r2, t1, t2);
        ASSERT_TRUE(s.has_value());
        const C z = (C(t2.x, t2.y) - C(t1.x, t1.y)) / (C(r2.x, r2.y) - C(r1.x, r1.y));
        for (int j = 0; j < 20; ++j) {
            const TXYZ p = V(r1.x + near(rng), r1.y + near(rng), height(rng));
            const C q = C(t1.x, t1.y) + z * (C(p.x, p.y) - C(r1.x, r1.y));
            const long double zq = std::abs(z) * p.z;
            const TXYZ got = s->Apply(p);
            auto ulp = [](long double v) {
                const float f = std::fabs(float(v));
                return double(std::nextafter(f, std::numeric_limits<float>::infinity()) - f);
            };
            EXPECT_LE(std::fabs(got.x - q.real()), ulp(q.real()));
            EXPECT_LE(std::fabs(got.y - q.imag()), ulp(q.imag()));
            EXPECT_LE(std::fabs(got.z - zq), ulp(zq));
        }
        // The scale and the turn of the message are those of z.
        EXPECT_NEAR(s->Scale(), double(std::abs(z)), 1e-12 * double(std::abs(z)));
        double turn = double(std::arg(z)) * 180 / M_PI;
        if (turn < 0)
            turn += 360;
        EXPECT_NEAR(s->TurnDegrees(), turn, 1e-9);
    }
}

struct StreetTransformOnStreets : testing::Test {
    static void SetUpTestSuite() { UseObjectClasses(); }
};

// A generated street moved and moved back (references and targets swapped): every vertex within 2 units in
// the last place of its largest coordinate before or between, times the larger of the scale and its
// inverse; targets left on their references leave every vertex bit for bit.
TEST_F(StreetTransformOnStreets, StreetMovedAndMovedBack) {
    TStreetStructure street;
    GenerateStreet(street, {.Vertices = 20000, .Seed = 4});
    const std::vector<TXYZ> start = Positions(street);
    ASSERT_GT(start.size(), 15000u);

    const auto identity = TwoPointSimilarity(V(12, 3), V(250, -40), V(12, 3), V(250, -40));
    ASSERT_TRUE(identity.has_value());
    EXPECT_TRUE(TransformStreetPoints(street, *identity).Changed());
    const std::vector<TXYZ> same = Positions(street);
    for (std::size_t i = 0; i < start.size(); ++i)
        ASSERT_TRUE(SameBits(same[i], start[i])) << i;

    std::mt19937 rng(3);
    std::uniform_real_distribution<float> coordinate(-300, 300), angle(0, 6.283f), scale(0.5f, 2);
    for (int k = 0; k < 4; ++k) {
        const TXYZ r1 = V(coordinate(rng), coordinate(rng)), r2 = V(coordinate(rng), coordinate(rng));
        const float a = angle(rng), s = scale(rng);
        const TXYZ t1 = V(coordinate(rng), coordinate(rng));
        const double dx = double(r2.x) - r1.x, dy = double(r2.y) - r1.y;
        const TXYZ t2 = V(float(t1.x + s * (std::cos(a) * dx - std::sin(a) * dy)),
                          float(t1.y + s * (std::sin(a) * dx + std::cos(a) * dy)));
        const auto forth = TwoPointSimilarity(r1, r2, t1, t2), back = TwoPointSimilarity(t1, t2, r1, r2);
        ASSERT_TRUE(forth && back);
        const std::vector<TXYZ> before = Positions(street);
        ASSERT_TRUE(TransformStreetPoints(street, *forth).Changed());
        const std::vector<TXYZ> between = Positions(street);
        ASSERT_TRUE(TransformStreetPoints(street, *back).Changed());
        const std::vector<TXYZ> after = Positions(street);
        const double factor = std::max(forth->Scale(), 1 / forth->Scale());
        for (std::size_t i = 0; i < before.size(); ++i) {
            float largest = 0;
            for (const TXYZ &p : {before[i], between[i]})
                largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
            const double ulp = std::nextafter(largest, INFINITY) - largest;
            const double tol = 2 * ulp * factor;
            ASSERT_LE(std::fabs(double(after[i].x) - before[i].x), tol) << i;
            ASSERT_LE(std::fabs(double(after[i].y) - before[i].y), tol) << i;
            ASSERT_LE(std::fabs(double(after[i].z) - before[i].z), tol) << i;
        }
    }
}

// Refused with nothing moved and nothing marked: a scale that would merge an item's vertices, and one whose
// results are beyond every single.
TEST_F(StreetTransformOnStreets, RefusedTransformsMoveNothing) {
    TStreetStructure street;
    sptest::MakeItem(street, RoadWayTypeCode, {V(0, 0), V(1, 0), V(1, 0.5f), V(0, 0.5f)});
    const std::vector<uint8_t> saved = sptest::SaveBytes(street);
    street.ClearModified();
    // Far from the plan origin the street shrunk to a ten-thousandth of a millimetre is one point.
    const auto tiny = TwoPointSimilarity(V(0, 0), V(1000, 0), V(1000, 1000), V(1000.0001f, 1000));
    const auto huge = TwoPointSimilarity(V(0, 0), V(0.002f, 0), V(0, 0), V(3e38f, 0));
    ASSERT_TRUE(tiny && huge);
    for (const auto &s : {*tiny, *huge}) {
        const TEditResult r = TransformStreetPoints(street, s);
        EXPECT_EQ(r.Kind, TEditResult::Refused);
        EXPECT_FALSE(r.Message.isEmpty());
        EXPECT_FALSE(street.Modified());
        EXPECT_EQ(sptest::SaveBytes(street), saved);
    }
}

// The item classes, registered before the street is made (a street takes the classes registered then).
struct TClasses {
    TClasses() { UseObjectClasses(); }
};

// A transformed street with an edited origin (X, Y, Z and its 8 further bytes) saves and reloads byte for
// byte.
TEST_F(StreetTransformOnStreets, TransformedStreetWithItsOriginRoundTrips) {
    TStreetStructure street;
    GenerateStreet(street, {.Vertices = 3000, .Seed = 9});
    TEcefMapRec origin;
    origin.X = 2845123.4567891;
    origin.Y = 2201234.125;
    origin.Z = 5247000.0625;
    origin.Extra = {1, 2, 3, 4, 250, 251, 252, 253};
    street.SetEcefMap(origin);
    const auto s = TwoPointSimilarity(V(10, 3), V(80, 9), V(-2500.25f, 1200.5f), V(-2440, 1240));
    ASSERT_TRUE(s.has_value());
    ASSERT_TRUE(TransformStreetPoints(street, *s).Changed());
    const std::vector<uint8_t> bytes = sptest::SaveBytes(street);
    std::unique_ptr<TStreetStructure> back = sptest::LoadBytes(bytes);
    EXPECT_EQ(std::memcmp(&back->StoredEcefMap(), &origin, sizeof origin), 0);
    EXPECT_EQ(sptest::SaveBytes(*back), bytes);
}

class TransformWindow : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        road = sptest::MakeItem(street, RoadWayTypeCode, {V(0, 0), V(20, 0), V(20, 10), V(0, 10)});
        street.Selection().AddItem(road);
        street.ClearModified();
        host.Street = &street;
        host.Ground = [](int x, int y) { return TXYZ{float(x * Pixel), float(y * Pixel), 0}; };
        host.Refresh = [this] { ++refreshes; };
        host.MouseMode = [this] { return mode; };
        host.SetMouseMode = [this](TMouseEvents *m) {
            mode = m;
            if (m != nullptr)
                m->Activate();
        };
        host.SetSelectActionsEnabled = [this](bool on) { selectActions.push_back(on); };
        host.DrawListeners = &draws;
    }
    void TearDown() override {
        window.reset();
        shelltest::RunDeferredDeletes();
        ShellTest::TearDown();
    }
    TStreetTransformForm &Open() {
        window = std::make_unique<TStreetTransformForm>(host);
        return *window;
    }
    static int Px(double v) { return int(std::lround(v / Pixel)); }
    // One event at plan (x, y): 'L' and 'R' presses, 'l' a drag with the left button, 'c' the same with
    // Ctrl, 'B' a right press with the left button held.
    void Event(char what, double x, double y) {
        ASSERT_NE(mode, nullptr);
        const Qt::KeyboardModifiers m = Qt::NoModifier;
        switch (what) {
        case 'L':
            mode->MouseDown({Qt::LeftButton, Qt::LeftButton, m, Px(x), Px(y)});
            break;
        case 'R':
            mode->MouseDown({Qt::RightButton, Qt::RightButton, m, Px(x), Px(y)});
            break;
        case 'l':
            mode->MouseMove({Qt::NoButton, Qt::LeftButton, m, Px(x), Px(y)});
            break;
        case 'c':
            mode->MouseMove({Qt::NoButton, Qt::LeftButton, Qt::ControlModifier, Px(x), Px(y)});
            break;
        case 'B':
            mode->MouseDown({Qt::RightButton, Qt::LeftButton | Qt::RightButton, m, Px(x), Px(y)});
            break;
        }
    }

    TClasses classes;
    TStreetStructure street;
    TAbstractItem *road = nullptr;
    TStreetTransformHost host;
    TListenerList<const TDxDrawParams &> draws;
    std::unique_ptr<TStreetTransformForm> window;
    TMouseEvents *mode = nullptr;
    int refreshes = 0;
    std::vector<bool> selectActions;
};

TEST_F(TransformWindow, OpeningEmptiesTheSelectionAndTurnsItsActionsOff) {
    TStreetTransformForm &w = Open();
    EXPECT_EQ(street.Selection().Count(), 0);
    EXPECT_EQ(selectActions, std::vector<bool>{false});
    EXPECT_EQ(w.Selected, 0);
    EXPECT_FALSE(w.Defined1 || w.Defined2);
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::Tool));
    w.DefPointsSBClick();
    EXPECT_EQ(mode, w.DefineRefPointsMode);
    EXPECT_EQ(mode->Cursor, CrossCursor);
    w.MovPointsSBClick();
    EXPECT_EQ(mode->Cursor, SizeAllCursor);
    window.reset();
    EXPECT_EQ(selectActions, (std::vector<bool>{false, true}));
    EXPECT_EQ(mode, nullptr) << "the window's modes leave with it";
}

// The press and drag rules of both modes, one sequence of events per case from a fresh window.
TEST_F(TransformWindow, MouseRules) {
    struct TState {
        int Selected;
        bool Defined1, Defined2;
        TXYZ Ref1, Ref2, Target1, Target2;
    };
    const struct {
        const char *name;
        // Mode 'D' defining, 'M' moving, then events (kind, x, y).
        std::vector<std::tuple<char, double, double>> events;
        TState want;
    } cases[] = {
        {"first press defines pair 0 and drags it",
         {{'D', 0, 0}, {'L', 1, 1}, {'l', 2, 3}},
         {0, true, false, V(2, 3), {}, V(2, 3), {}}},
        {"the next press takes pair 1",
         {{'D', 0, 0}, {'L', 1, 1}, {'L', 5, 6}, {'l', 5, 7}},
         {1, true, true, V(1, 1), V(5, 7), V(1, 1), V(5, 7)}},
        {"with both defined a right click chooses the nearer",
         {{'D', 0, 0}, {'L', 1, 1}, {'L', 5, 6}, {'R', 1.5, 1}, {'l', 0, 2}},
         {0, true, true, V(0, 2), V(5, 6), V(0, 2), V(5, 6)}},
        {"a right press with another button held chooses nothing",
         {{'D', 0, 0}, {'L', 1, 1}, {'L', 5, 6}, {'B', 1.5, 1}},
         {1, true, true, V(1, 1), V(5, 6), V(1, 1), V(5, 6)}},
        {"a drag with Ctrl moves nothing",
         {{'D', 0, 0}, {'L', 1, 1}, {'c', 3, 3}},
         {0, true, false, V(1, 1), {}, V(1, 1), {}}},
        {"entering the moving mode selects nothing, and a drag moves nothing",
         {{'D', 0, 0}, {'L', 1, 1}, {'L', 5, 6}, {'M', 0, 0}, {'l', 9, 9}},
         {-1, true, true, V(1, 1), V(5, 6), V(1, 1), V(5, 6)}},
        {"a right click selects the nearer target, a drag moves it alone",
         {{'D', 0, 0}, {'L', 1, 1}, {'L', 5, 6}, {'M', 0, 0}, {'R', 4, 6}, {'l', 8, 9}},
         {1, true, true, V(1, 1), V(5, 6), V(1, 1), V(8, 9)}},
        {"halfway between the targets selects neither",
         {{'D', 0, 0}, {'L', 1, 1}, {'L', 5, 1}, {'M', 0, 0}, {'R', 3, 4}, {'l', 8, 9}},
         {-1, true, true, V(1, 1), V(5, 1), V(1, 1), V(5, 1)}},
        {"a left press in the moving mode moves the selected target",
         {{'D', 0, 0}, {'L', 1, 1}, {'L', 5, 6}, {'M', 0, 0}, {'R', 1, 1}, {'L', 2, 0}},
         {0, true, true, V(1, 1), V(5, 6), V(2, 0), V(5, 6)}},
        {"back in the defining mode the targets return to their references",
         {{'D', 0, 0}, {'L', 1, 1}, {'L', 5, 6}, {'M', 0, 0}, {'R', 1, 1}, {'l', 2, 0}, {'D', 0, 0}},
         {-1, true, true, V(1, 1), V(5, 6), V(1, 1), V(5, 6)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TStreetTransformForm &w = Open();
        for (const auto &[kind, x, y] : c.events) {
            if (kind == 'D')
                w.DefPointsSBClick();
            else if (kind == 'M')
                w.MovPointsSBClick();
            else
                Event(kind, x, y);
        }
        EXPECT_EQ(w.Selected, c.want.Selected);
        EXPECT_EQ(w.Defined1, c.want.Defined1);
        EXPECT_EQ(w.Defined2, c.want.Defined2);
        if (c.want.Defined1) {
            EXPECT_EQ(w.Ref1, c.want.Ref1);
            EXPECT_EQ(w.Target1, c.want.Target1);
        }
        if (c.want.Defined2) {
            EXPECT_EQ(w.Ref2, c.want.Ref2);
            EXPECT_EQ(w.Target2, c.want.Target2);
        }
        // The street is drawn where the transform puts it.
        EXPECT_EQ(street.Placement().GetMatrix(), w.ComputeTransform());
        window.reset();
        mode = nullptr;
    }
}

TEST_F(TransformWindow, ParametersMessage) {
    TStreetTransformForm &w = Open();
    EXPECT_EQ(w.ParamsText(), QStringLiteral("Преобразование не определено."));
    w.DefPointsSBClick();
    Event('L', 10, 20);
    Event('L', 30, 20);
    w.MovPointsSBClick();
    Event('R', 10, 20);
    Event('l', 13, 24);
    Event('R', 30, 20);
    Event('l', 33, 24);
    EXPECT_EQ(w.ParamsText(),
              QStringLiteral("Параметры преобразования:\nСдвиг X: 3\nСдвиг Y: 4\nПоворот: 0\nМасштаб: 1"));
    w.ShowParamsSBClick();
    EXPECT_EQ(prompts_.Messages().back(), w.ParamsText());
}

// Cancel and the close box: the preview goes and nothing moved. Ok: every vertex where the similarity puts
// it; without a defined transform nothing moves and nothing is marked.
TEST_F(TransformWindow, ButtonsAndClosing) {
    const std::vector<TXYZ> start = Positions(street);
    for (int how = 0; how < 2; ++how) {
        TStreetTransformForm &w = Open();
        w.DefPointsSBClick();
        Event('L', 0, 0);
        Event('L', 20, 0);
        w.MovPointsSBClick();
        Event('R', 20, 0);
        Event('l', 20, 20);
        ASSERT_FALSE(street.Placement().IsIdentity());
        if (how == 0)
            w.CancelSBClick();
        else
            w.close();
        EXPECT_TRUE(street.Placement().IsIdentity());
        EXPECT_EQ(Positions(street), start);
        EXPECT_FALSE(street.Modified());
        window.reset();
        mode = nullptr;
    }

    // Ok with one pair only: nothing moves or is marked.
    TStreetTransformForm &once = Open();
    once.DefPointsSBClick();
    Event('L', 0, 0);
    once.OkSBClick();
    EXPECT_EQ(Positions(street), start);
    EXPECT_FALSE(street.Modified());
    window.reset();
    mode = nullptr;

    // Ok with the street turned 90 degrees about (0, 0) and doubled.
    TStreetTransformForm &w = Open();
    w.DefPointsSBClick();
    Event('L', 0, 0);
    Event('L', 20, 0);
    w.MovPointsSBClick();
    Event('R', 20, 0);
    Event('l', 0, 40);
    const auto s = w.Similarity();
    ASSERT_TRUE(s.has_value());
    w.OkSBClick();
    EXPECT_TRUE(street.Placement().IsIdentity());
    const std::vector<TXYZ> now = Positions(street);
    for (std::size_t i = 0; i < start.size(); ++i)
        EXPECT_TRUE(SameBits(now[i], s->Apply(start[i]))) << i;
    EXPECT_EQ(road->Points.GetPoint(1), V(0, 40));
    EXPECT_TRUE(street.Modified());
}

// The street closed under the window closes it as Cancel does; another street's closing does not.
TEST_F(TransformWindow, ClosingItsStreetClosesTheWindow) {
    TStreetTransformForm &w = Open();
    w.show();
    w.DefPointsSBClick();
    Event('L', 0, 0);
    Event('L', 20, 0);
    w.MovPointsSBClick();
    Event('R', 20, 0);
    Event('l', 20, 20);
    TStreetStructure other;
    w.StreetClosing(&other);
    EXPECT_TRUE(w.isVisible());
    w.StreetClosing(&street);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(street.Placement().IsIdentity());
    EXPECT_EQ(w.Street(), nullptr);
    window.release();
    shelltest::RunDeferredDeletes();
}

} // namespace

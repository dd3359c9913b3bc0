// The street summary: areas per passport category in the order first met, "Не назначена" for none, texts
// with "%" and "=" printed as they are, inactive items counted, no road ways at all, the page remembered.
#include "EditorsTestSupport.h"

#include "editors/StreetInfoForm.h"
#include "engine/Reg_Shell.h"
#include "objects/RoadWay.h"
#include "objects/Trotuar.h"

#include <QPlainTextEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

using namespace editortest;

// A control of a window by its name.
template <class W> W *Child(QObject &window, const char *name) {
    // findChild searches every descendant, not only direct children, and needs both the object
    // name and the type W to match; it gives nullptr when nothing matches.
    return window.findChild<W *>(QString::fromLatin1(name));
}

// Builds road ways and sidewalks as rectangles and gives each one a passport category, so the
// areas in the summary can be worked out by hand.
class StreetInfo : public EditorTest {
protected:
    TRoadWayItem *Road(float x0, float x1, const char *category) {
        // The road way spans y 0 to 10, so its area is 10 × (x1 − x0); Road(0, 10, …) gives 100
        // and Road(25, 26, …) gives 10.
        auto *r = dynamic_cast<TRoadWayItem *>(Box(RoadWayTypeCode, x0, 0, x1, 10));
        r->SetPasspCategory(Cp(category));
        return r;
    }
    TTrotuarItem *Walk(float x0, float x1, const char *category) {
        // The sidewalk spans y 10 to 12, so its area is 2 × (x1 − x0); Walk(0, 10, …) gives 20.
        auto *w = dynamic_cast<TTrotuarItem *>(Box(TrotuarTypeCode, x0, 10, x1, 12));
        w->SetPasspCategory(Cp(category));
        return w;
    }
};

TEST_F(StreetInfo, NoRoadWaysGiveTheTotalAlone) {
    // Even with no items, each section prints its header and an Итого line of 0.0, and the lawn
    // line prints 0.00; the empty QString is the blank line between the two sections.
    EXPECT_EQ(StreetSummaryLines(street),
              (QStringList{QStringLiteral("Площади по категориям."), QStringLiteral("   Проезжая часть:"),
                           QStringLiteral("     Итого     0.0"), QString(), QStringLiteral("   Тротуары:"),
                           QStringLiteral("     Итого     0.0"), QStringLiteral("Площадь газонов   0.00")}));
}

TEST_F(StreetInfo, CategoriesInTheOrderFirstMet) {
    Road(0, 10, "Б");                         // 100
    Road(10, 15, "");                         // 50
    // A second "Б" joins the first entry, 100 + 100 = 200, which keeps its first place ahead of
    // the empty category.
    Road(15, 25, "Б");                        // 100
    Road(25, 26, "5%=уклон")->Active = false; // 10, counted though inactive
    Walk(0, 10, "А");                         // 20
    // Lawns are not split by category: 3 × 1.5 = 4.5 plus 1 × 1 = 1 gives 5.50, printed with two
    // decimals where the category lines use one.
    Box(GazonTypeCode, 0, 20, 3, 21.5f);      // 4.5
    Box(GazonTypeCode, 0, 30, 1, 31);         // 1
    const QStringList lines = StreetSummaryLines(street);
    // The road way total is 200 + 50 + 10 = 260, and the inactive item is in it.
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("Площади по категориям."), QStringLiteral("   Проезжая часть:"),
                           QStringLiteral("     Б   200.0"), QStringLiteral("     Не назначена    50.0"),
                           QStringLiteral("     5%=уклон    10.0"), QStringLiteral("     Итого   260.0"),
                           QString(), QStringLiteral("   Тротуары:"), QStringLiteral("     А    20.0"),
                           QStringLiteral("     Итого    20.0"), QStringLiteral("Площадь газонов   5.50")}));
    // CategoryAreas gives the same sums in the same first-met order, so index 2 is the "5%=уклон"
    // entry; its text is the key as it was set.
    const std::vector<TCategoryArea> sums = CategoryAreas(street, RoadWayTypeCode);
    ASSERT_EQ(sums.size(), 3u);
    EXPECT_EQ(sums[2].Category, Cp("5%=уклон"));
    EXPECT_DOUBLE_EQ(sums[2].Area, 10);
}

TEST_F(StreetInfo, TheWindowShowsTheLinesAndKeepsItsPage) {
    Road(0, 10, "Б");
    {
        // The inner scope destroys the form before the registry is read below, so the remembered
        // page is written by then.
        TStreetInfoForm form(street);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Сводка по улице"));
        EXPECT_EQ(Child<QTabWidget>(form, "PageControl")->tabText(0), QStringLiteral("Общие"));
        // Splitting the memo on '\n' must give exactly the summary lines, so the lines are joined
        // by single newlines with no trailing one, which would add an empty element.
        EXPECT_EQ(Child<QPlainTextEdit>(form, "CommonInfoMemo")->toPlainText().split(QLatin1Char('\n')),
                  StreetSummaryLines(street));
        EXPECT_EQ(form.font().family(), QStringLiteral("Courier New"));
        form.done(QDialog::Rejected);
    }
    // Closing the window stores the object name of the current page, "CommonTS", under the form's
    // key.
    EXPECT_EQ(RegReadString(Cp1251String("StreetInfoForm"), Cp1251String("ActivePage")),
              Cp1251String("CommonTS"));
    // A page of a name the window does not have leaves the first page active.
    RegWriteString(Cp1251String("StreetInfoForm"), Cp1251String("ActivePage"), Cp1251String("GoneTS"));
    TStreetInfoForm again(street);
    // The stored "GoneTS" matches no page, so the form keeps index 0 and does not fail.
    EXPECT_EQ(Child<QTabWidget>(again, "PageControl")->currentIndex(), 0);
}

} // namespace

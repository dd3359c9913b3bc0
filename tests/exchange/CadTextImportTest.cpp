// Text exports of a CAD program read and imported: the three grammars with their edge cases, every fault
// refused with its line before anything is made (the street's bytes and selection as they were), the items
// each kind of record makes, and the automatic import of a folder.
#include "exchange/CadTextImport.h"
#include "exchange/RegisterExchange.h"
#include "model/ItemList.h"
#include "model/StreetStructure.h"
#include "objects/BortItem.h"
#include "objects/DesignBlock.h"
#include "objects/DesignLine.h"
#include "objects/KolodItem.h"
#include "objects/RegisterObjects.h"
#include "objects/RulerItem.h"
#include "objects/TextLabelItem.h"

#include "support/StreetBuild.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

namespace {

using sptest::MakeItem;
using sptest::SaveBytes;
using Lines = TCadTextLines;

// Turns UTF-8 test text into the bytes that Cp holds, so a record line carries encoded text the
// way an export would. The readers must turn it back, and the tests check that through ToUtf8.
std::string Cp1251(std::string_view utf8) {
    return Cp(utf8).Bytes();
}

class CadTextImport : public ::testing::Test {
protected:
    // Members are built in declaration order, so this comma expression registers the object and
    // exchange classes before s is made. The street's lists then take the registered classes.
    bool registered_ = (RegisterObjects(), RegisterExchangeObjects(), true);
    TStreetStructure s;

    // Copies the selection in its own order, so a test can compare it with a result's Items or
    // with the one item kept.
    std::vector<TAbstractItem *> Selected() {
        std::vector<TAbstractItem *> out;
        for (int i = 0; i < s.Selection().Count(); ++i)
            out.push_back(s.Selection().Items(i));
        return out;
    }
};

// x and y are compared within tol, but z must be exactly zero, because the readers drop each
// point's height.
void ExpectAt(const TXYZ &p, double x, double y, double tol = 1e-4) {
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
    EXPECT_EQ(p.z, 0.0f);
}

// A line ends at LF, and a CR before it is dropped. Blank or whitespace-only lines at the end are
// cut, an empty line between others is kept, and empty text gives no lines.
TEST(CadTextExport, LinesEndInCrLfOrLfAndTrailingBlankLinesEndTheText) {
    EXPECT_EQ(SplitCadTextLines("Arc\r\n1;2;3;\nx\r\n\r\n  \r\n\n"), (Lines{"Arc", "1;2;3;", "x"}));
    EXPECT_EQ(SplitCadTextLines("a\n\nb"), (Lines{"a", "", "b"}));
    EXPECT_TRUE(SplitCadTextLines("").empty());
}

TEST(CadTextExport, PointsTakeEitherSeparatorAndDropTheirHeight) {
    // The count " 2 " is read despite its spaces. A comma works as the decimal point like a dot,
    // so "12,5" is 12.5. The third field is read but not kept, and anything after the third
    // semicolon, such as "rest", is ignored.
    const auto r =
        ReadCadPolylines({"LWPolyLine", " 2 ", "12,5;3.25;7;", " -1.5e2 ; 0,001;-4;rest"}, "a.pll");
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].Points.size(), 2u);
    EXPECT_EQ(r[0].Points[0].X, 12.5);
    EXPECT_EQ(r[0].Points[0].Y, 3.25);
    EXPECT_EQ(r[0].Points[1].X, -150);
    EXPECT_EQ(r[0].Points[1].Y, 0.001);
}

TEST(CadTextExport, ArcsAreLaidOutInTwelfthsOfATurnAndAtLeastThreeSteps) {
    struct Case {
        double A, B;
        std::size_t Points;
    };
    const double pi = std::numbers::pi;
    // Steps are the sweep in twelfths of a turn, never fewer than three. π/2 gives 3 steps and 4
    // points, and π/12 is raised to 3 steps. An end at or below its start adds a turn: 1..1 is a
    // whole circle of 12 steps and 13 points, and 2..1 sweeps 2π−1 ≈ 5.28, about 10.1 twelfths, so
    // 10 steps and 11 points.
    for (const Case c : {Case{0, pi / 2, 4}, Case{1, 1, 13}, Case{0, pi / 12, 4}, Case{2, 1, 11},
                         Case{0, pi, 7}, Case{-pi / 2, pi / 2, 7}}) {
        SCOPED_TRACE(testing::Message() << c.A << " .. " << c.B);
        const auto pts = ArcVertices({10, 20}, 5, c.A, c.B, "a.pll", 1);
        ASSERT_EQ(pts.size(), c.Points);
        // Mirrors the wrap above, then expects the points evenly spaced in angle from A to that
        // end on the circle of radius 5 about (10, 20).
        const double b = c.B <= c.A ? c.B + 2 * pi : c.B;
        for (std::size_t k = 0; k < pts.size(); ++k) {
            const double t = c.A + (b - c.A) / double(pts.size() - 1) * double(k);
            EXPECT_NEAR(pts[k].X, 10 + 5 * std::cos(t), 1e-12);
            EXPECT_NEAR(pts[k].Y, 20 + 5 * std::sin(t), 1e-12);
        }
    }
}

TEST(CadTextExport, TextsTakeTheAngleAfterOneCharacterAndTheTextBetweenTheQuotes) {
    // The angle line loses its first character, so "X1.5708" reads as 1.5708. Only the outer
    // quotes of the text line are removed; the inner pair stays in the text.
    const auto r = ReadCadTexts({"Text", "10;20;0;", "X1.5708", Cp1251("\"Улица \"Мира\"\"")}, "t.txt");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Point.X, 10);
    EXPECT_EQ(r[0].Angle, 1.5708);
    EXPECT_EQ(r[0].Text.ToUtf8(), "Улица \"Мира\"");
}

// Every fault: its line, its reason, and nothing made.
TEST_F(CadTextImport, AFaultNamesItsLineAndLeavesTheStreetAndTheSelectionAsTheyWere) {
    enum Kind { Pll, Pnt, Txt };
    struct Case {
        const char *Name;
        Kind K;
        Lines Text;
        int Line;
        const char *Reason;
    };
    const Case cases[] = {
        {"unknown line at a record boundary",
         Pll,
         {"LWPolyLine", "2", "0;0;0;", "1;1;0;", "Line", "Arc"},
         5,
         "ожидалось LWPolyLine или Arc"},
        {"count past the lines present", Pll, {"LWPolyLine", "3", "0;0;0;", "1;1;0;"}, 2, "вершин 3"},
        {"negative count", Pll, {"LWPolyLine", "-2", "0;0;0;", "1;1;0;"}, 2, "отрицательное"},
        {"count not a number", Pll, {"LWPolyLine", "2x", "0;0;0;", "1;1;0;"}, 2, "не целое"},
        {"huge count", Pll, {"LWPolyLine", "2147483647", "0;0;0;"}, 2, "вершин 2147483647"},
        {"point without its third semicolon", Pll, {"LWPolyLine", "2", "0;0;0;", "1;1;0"}, 4, "x;y;z;"},
        {"not a number", Pll, {"LWPolyLine", "2", "0;0;0;", "1;a;0;"}, 4, "не число"},
        {"NaN", Pll, {"LWPolyLine", "2", "nan;0;0;", "1;1;0;"}, 3, "вне допустимого"},
        {"infinity", Pll, {"Arc", "0;0;0;", "inf", "0", "1"}, 3, "вне допустимого"},
        {"beyond the single range", Pll, {"LWPolyLine", "2", "0;0;0;", "1e39;1;0;"}, 4, "вне допустимого"},
        {"arc over a full turn",
         Pll,
         {"LWPolyLine", "2", "0;0;0;", "1;1;0;", "Arc", "0;0;0;", "1", "0", "7"},
         5,
         "полного оборота"},
        {"arc ending more than a turn below its start",
         Pll,
         {"Arc", "0;0;0;", "1", "10", "1"},
         1,
         "полного оборота"},
        {"arc starting far beyond its end",
         Pll,
         {"Arc", "5;0;0;", "2", "77777777962", "1"},
         1,
         "полного оборота"},
        {"arc point beyond the single range", Pll, {"Arc", "3e38;0;0;", "1e38", "0", "1"}, 1, "точка дуги"},
        {"arc cut short", Pll, {"Arc", "0;0;0;", "1", "0"}, 1, "неполная запись"},
        {"block without its keyword",
         Pnt,
         {"BlockRef", "x", "0", "1;1;0;", "Block", "x", "0", "2;2;0;"},
         5,
         "Key word BlockRef not found"},
        {"block cut short", Pnt, {"BlockRef", "x", "0"}, 1, "неполная запись"},
        {"block angle not a number", Pnt, {"BlockRef", "x", "zero", "1;1;0;"}, 3, "не число"},
        {"text without quotes", Txt, {"Text", "0;0;0;", "X0", "Надпись"}, 4, "двойных кавычках"},
        {"text with one quote", Txt, {"Text", "0;0;0;", "X0", "\""}, 4, "двойных кавычках"},
        {"text without its closing quote", Txt, {"Text", "0;0;0;", "X0", "\"abc"}, 4, "двойных кавычках"},
        {"text angle line empty", Txt, {"Text", "0;0;0;", "", "\"a\""}, 3, "пустая строка угла"},
        {"text record cut short",
         Txt,
         {"Text", "0;0;0;", "X0", "\"a\"", "Text", "1;1;0;"},
         5,
         "неполная запись"},
    };
    // A selected item, a cleared modified flag and the saved bytes form the baseline that every
    // refused import must leave exactly as it is.
    TAbstractItem *kept = MakeItem(s, KolodTypeCode, {{5, 5, 0}});
    s.Selection().AddItem(kept);
    s.ClearModified();
    const std::vector<uint8_t> before = SaveBytes(s);
    // All cases share one street, so an import that made anything before throwing would change the
    // bytes compared for every later case as well.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            if (c.K == Pll)
                ImportPolylines(s, c.Text, BortTypeCode, "дуги.pll");
            else if (c.K == Pnt)
                ImportBlockRefs(s, c.Text, KolodTypeCode, "дуги.pll");
            else
                ImportTexts(s, c.Text, "дуги.pll");
            // Reached only when the import returns without throwing.
            ADD_FAILURE() << "accepted";
        } catch (const ECadTextError &e) {
            EXPECT_EQ(e.File(), "дуги.pll");
            EXPECT_EQ(e.Line(), c.Line);
            EXPECT_NE(e.Reason().find(c.Reason), std::string::npos) << e.Reason();
            // The message puts the file and line in a fixed prefix ahead of the reason.
            EXPECT_NE(std::string(e.what()).find("Файл «дуги.pll», строка " + std::to_string(c.Line) + ": "),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(SaveBytes(s), before);
        EXPECT_FALSE(s.Modified());
        EXPECT_EQ(Selected(), std::vector<TAbstractItem *>{kept});
    }
}

TEST_F(CadTextImport, PolylinesAndArcsBecomeSelectedLinesAndArcsShareTheirVerticesWithACurve) {
    TAbstractItem *old = MakeItem(s, KolodTypeCode, {{5, 5, 0}});
    s.Selection().AddItem(old);
    // Of these records, the 3-vertex polyline is kept and the one-point and equal-point ones are
    // skipped, which makes Skipped 2. The arc with radius 2 from 0 to π/2 makes 4 vertices from
    // (2,0) to (0,2). A trailing "Arc" with nothing after it raises no fault.
    const Lines text = {"LWPolyLine", "3",      "0;0;0;", "10;0;5;", "10;10;0;", // a polyline
                        "LWPolyLine", "1",      "7;7;0;",                        // one point: nothing
                        "LWPolyLine", "2",      "3;3;0;", "3;3;0;",              // two equal points: nothing
                        "Arc",        "0;0;0;", "2",      "0",       "1,5707963267948966",
                        "Arc"}; // a last single line is not read
    const TCadImportResult r = ImportPolylines(s, text, DesignLineTypeCode, "l.pll");
    EXPECT_EQ(r.Skipped, 2);
    ASSERT_EQ(r.Items.size(), 2u);
    // The new items replace the earlier selection in their order, so the old item leaves it.
    EXPECT_EQ(Selected(), r.Items);
    EXPECT_EQ(s.Lists(DesignLineTypeCode).Count(), 2);
    EXPECT_EQ(r.Items[0]->Points.Count(), 3);
    ExpectAt(r.Items[0]->Points.GetPoint(1), 10, 0);

    TAbstractItem *arc = r.Items[1];
    ASSERT_EQ(arc->Points.Count(), 4);
    ExpectAt(arc->Points.GetPoint(0), 2, 0);
    ExpectAt(arc->Points.GetPoint(3), 0, 2);
    // The arc also makes one curve item whose point references equal the arc line's; the curve
    // stays out of the selection.
    ASSERT_EQ(s.Lists(ArcCoordsTypeCode).Count(), 1);
    const TAbstractItem *curve = s.Lists(ArcCoordsTypeCode).Items(0);
    EXPECT_EQ(curve->Points.Refs(), arc->Points.Refs());
    EXPECT_EQ(s.Selection().IndexOf(curve), -1);

    // The street reads back with every item made.
    auto back = sptest::LoadBytes(SaveBytes(s));
    EXPECT_EQ(back->Lists(DesignLineTypeCode).Count(), 2);
    EXPECT_EQ(back->Lists(ArcCoordsTypeCode).Count(), 1);
}

TEST_F(CadTextImport, BlockRecordsBecomePointsOrientedPointsTakeADirectionVertex) {
    // A block record is its keyword, a name line (anything, even empty), an angle line and a point
    // line.
    const Lines text = {"BlockRef", "anything", "1.5707963", "12,5;3.25;7;", "BlockRef", "", "0", "-1;-2;0;"};
    const TCadImportResult manholes = ImportBlockRefs(s, text, KolodTypeCode, "k.pnt");
    ASSERT_EQ(manholes.Items.size(), 2u);
    EXPECT_EQ(manholes.Items[0]->Points.Count(), 1);
    ExpectAt(manholes.Items[0]->Points.GetPoint(0), 12.5, 3.25);

    // Oriented types add a second vertex one unit from the point along the angle. At about π/2,
    // (12.5, 3.25) gives (12.5, 4.25); at angle 0, (-1, -2) gives (0, -2).
    const TCadImportResult gratings = ImportBlockRefs(s, text, ReshetTypeCode, "k.pnt");
    ASSERT_EQ(gratings.Items.size(), 2u);
    EXPECT_EQ(Selected(), gratings.Items); // the manholes left the selection
    ASSERT_EQ(gratings.Items[0]->Points.Count(), 2);
    ExpectAt(gratings.Items[0]->Points.GetPoint(1), 12.5, 4.25);
    ExpectAt(gratings.Items[1]->Points.GetPoint(1), 0, -2);

    const TCadImportResult rulers = ImportBlockRefs(s, text, RulerTypeCode, "k.pnt");
    ASSERT_EQ(rulers.Items.size(), 2u);
    // Each ruler gets the fixed colour (0, 128, 0, 255).
    EXPECT_EQ(static_cast<TRulerItem *>(rulers.Items[0])->Color(), MakeD3DColor(0, 128, 0, 255));

    const TCadImportResult blocks = ImportBlockRefs(s, text, DesignBlockTypeCode, "k.pnt");
    ASSERT_EQ(blocks.Items.size(), 2u);
    // Design blocks are offered for block import but take no direction vertex.
    EXPECT_EQ(blocks.Items[1]->Points.Count(), 1);
}

TEST_F(CadTextImport, TextRecordsBecomeLabelsTurnedToTheirAngle) {
    // In the second record the angle line " 0" loses its leading space. Stripping the outer quotes
    // from three quotes leaves one.
    const Lines text = {"Text", "10;20;0;", "X1.5708", Cp1251("\"Надпись\""),
                        "Text", "0;0;0;",   " 0",      "\"\"\""};
    const TCadImportResult r = ImportTexts(s, text, "t.txt");
    ASSERT_EQ(r.Items.size(), 2u);
    auto *label = static_cast<TTextLabelItem *>(r.Items[0]);
    ExpectAt(label->Points.GetPoint(0), 10, 20);
    // The second vertex lies one unit along the angle: 1.5708 from (10, 20) gives (10, 21).
    ExpectAt(label->Points.GetPoint(1), 10, 21);
    EXPECT_NEAR(label->GetAngle(), 1.5708, 1e-5);
    EXPECT_EQ(label->Text().ToUtf8(), "Надпись");
    EXPECT_EQ(label->Size(), TTextLabelItem::DefaultSize);
    EXPECT_EQ(static_cast<TTextLabelItem *>(r.Items[1])->Text().ToUtf8(), "\"");
}

TEST_F(CadTextImport, TheLineAndPointTypesOfferedAreThoseOfTheTypeTable) {
    // The line classes of the type table (linear defects among them), and its point classes (traffic
    // lights among them) with design blocks and reference points; neither rasters, area defects nor
    // measures.
    EXPECT_EQ(PolylineImportTypes(), (std::vector<int>{8, 9, 10, 11, 13, 14, 18, 19, 26, 31, 35, 37}));
    EXPECT_EQ(BlockRefImportTypes(), (std::vector<int>{15, 16, 17, 20, 21, 22, 24, 25, 27, 28, 29, 32, 36}));
    // The oriented codes are a subset of the block-import list; the codes in the loop below are
    // offered but stay single points.
    for (int code : {17, 21, 28, 32, 36})
        EXPECT_TRUE(IsOrientedPointType(code)) << code;
    for (int code : {20, 24, 25, 27})
        EXPECT_FALSE(IsOrientedPointType(code)) << code;
}

} // namespace

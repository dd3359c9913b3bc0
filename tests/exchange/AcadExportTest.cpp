// The export into a CAD drawing: the bilinear map against an independent evaluation, the selection
// commands byte for byte, the calls the export makes (on the recording document) and what it refuses.
#include "exchange/AcadExport.h"
#include "exchange/RegisterExchange.h"
#include "model/StreetStructure.h"
#include "objects/RegisterObjects.h"
#include "platform/cad/RecordingCadDocument.h"

#include "support/StreetBuild.h"

#include <gtest/gtest.h>

namespace {

using sptest::MakeItem;
using Log = std::vector<std::string>;

// The map as the plain bilinear blend of the corner points, in extended precision.
void Blend(long double x, long double y, long double &X, long double &Y) {
    // Maps x and y from the square [-10000, 10000] onto [0, 1]: x = -10000 gives s = 0, x = 0
    // gives 0.5, x = 10000 gives 1. Points outside the square give s or r outside [0, 1], so the
    // blend extrapolates.
    const long double s = (x + 10000) / 20000, r = (y + 10000) / 20000;
    // At (s, r) = (0, 0), that is (-10000, -10000), the blend is p3; (1, 0) gives p4, (0, 1) gives
    // p1 and (1, 1) gives p2, as the corner checks below expect.
    const long double p1[2] = {405887.334919201L, 6211954.55994608L},
                      p2[2] = {425877.266689806L, 6211563.72100741L},
                      p3[2] = {405496.866466264L, 6191964.10996454L},
                      p4[2] = {425486.878911212L, 6191574.09650562L};
    long double out[2];
    for (int k = 0; k < 2; ++k)
        out[k] = p3[k] * (1 - s) * (1 - r) + p4[k] * s * (1 - r) + p1[k] * (1 - s) * r + p2[k] * s * r;
    X = out[0];
    Y = out[1];
}

TEST(BilinearMap, CornersCentreAndPointsOutsideTheSquareMatchTheBlend) {
    const TBilinearMapRec map = DefaultBilinearMap();
    struct Case {
        double X, Y;
    };
    for (const Case c :
         {Case{-10000, -10000}, Case{10000, 10000}, Case{-10000, 10000}, Case{10000, -10000}, Case{0, 0},
          Case{123.456, -789.012}, Case{25000, -30000}, Case{-50000, 40000}, Case{1e6, 1e6}}) {
        SCOPED_TRACE(testing::Message() << c.X << ", " << c.Y);
        double X = 0, Y = 0;
        MapBilinear(map, c.X, c.Y, X, Y);
        long double wx = 0, wy = 0;
        Blend(c.X, c.Y, wx, wy);
        // A few units of the last place of the drawing's coordinates.
        const double tol = 1e-9 * std::max(1.0, std::fabs(double(wy)));
        EXPECT_NEAR(X, double(wx), tol);
        EXPECT_NEAR(Y, double(wy), tol);
    }
    double X = 0, Y = 0;
    MapBilinear(map, -10000, -10000, X, Y);
    EXPECT_NEAR(X, 405496.866466264, 1e-8);
    EXPECT_NEAR(Y, 6191964.10996454, 1e-8);
    MapBilinear(map, 10000, 10000, X, Y);
    EXPECT_NEAR(X, 425877.266689806, 1e-8);
    EXPECT_NEAR(Y, 6211563.72100741, 1e-8);
    MapBilinear(map, 0, 0, X, Y);
    EXPECT_NEAR(X, (405887.334919201 + 425877.266689806 + 405496.866466264 + 425486.878911212) / 4, 1e-8);
    EXPECT_NEAR(Y, (6211954.55994608 + 6211563.72100741 + 6191964.10996454 + 6191574.09650562) / 4, 1e-8);
}

TEST(AcadSelect, TheFiveCommandsGoOutByteForByte) {
    TRecordingCadDocument rec;
    // Two handles give six commands: one creates the set, one ssadd per handle follows, then the
    // set is made the current selection, the variable is cleared and the drawing regenerated.
    AcadSelectByHandles(rec.Document(), {"2F", "A0"});
    EXPECT_EQ(rec.Log, (Log{"Document.SendCommand((setq temp_ss (ssadd))\r:string)",
                            "Document.SendCommand((ssadd (handent \"2F\") temp_ss)\r:string)",
                            "Document.SendCommand((ssadd (handent \"A0\") temp_ss)\r:string)",
                            "Document.SendCommand((sssetfirst nil temp_ss)\r:string)",
                            "Document.SendCommand((setq temp_ss nil)\r:string)",
                            "Document.SendCommand(_regen\r:string)"}));
}

class AcadExport : public ::testing::Test {
protected:
    bool registered_ = (RegisterObjects(), RegisterExchangeObjects(), true);
    TStreetStructure s;
    TRecordingCadDocument rec;

    // Returns the EAcadExportError message, or an empty string when the export goes through; any
    // other exception propagates and fails the test.
    std::string Refusal(std::vector<TAbstractItem *> items, const QString &layer, const QString &block) {
        try {
            AcadExportItems(rec.Document(), items, layer, block);
        } catch (const EAcadExportError &e) {
            return e.what();
        }
        return {};
    }
};

TEST_F(AcadExport, PointItemsBecomeBlocksPerVertexAndOthersOnePolylineOfTheirDensePoints) {
    // The manhole sits on the (-10000, -10000) corner, so its insert point must come out as p3.
    TAbstractItem *manhole = MakeItem(s, KolodTypeCode, {{-10000, -10000, 3}});
    TAbstractItem *curb = MakeItem(s, BortTypeCode, {{0, 0, 0}, {10, 5, 0}, {20, 0, 0}});
    curb->Points.SetSpline(true);
    curb->Points.EnsureGeometry();
    // As a spline, the curb exports its dense points, which outnumber its three vertices.
    const std::size_t dense = curb->Points.Dense().size();
    ASSERT_GT(dense, 3u);
    TAbstractItem *ruler = MakeItem(s, RulerTypeCode, {{10000, 10000, 0}});

    const QStringList handles = AcadExportItems(
        rec.Document(), std::vector<TAbstractItem *>{manhole, curb, ruler}, "Борт", "Колодец");
    // One handle per item comes back, in the order the items were given.
    EXPECT_EQ(handles, (QStringList{"101", "102", "103"}));
    ASSERT_EQ(rec.Log.size(), 13u);
    EXPECT_EQ(rec.Log[0], "Document.ModelSpace");
    EXPECT_EQ(rec.Log[1],
              "ModelSpace.InsertBlock([405496.866466264,6191964.10996454,0]:doubles, Колодец:string, "
              "1:double, 1:double, 1:double, 0:double, 0:integer)");
    EXPECT_EQ(rec.Log[2], "Entity1.Layer := Борт:string");
    EXPECT_EQ(rec.Log[3], "Entity1.Handle");
    // The curb starts at (0, 0), which maps to the corner average, X ≈ 415687.09, hence the
    // leading "4156".
    EXPECT_EQ(rec.Log[5].substr(0, 39), "ModelSpace.AddLightWeightPolyline([4156");
    const std::size_t commas = std::count(rec.Log[5].begin(), rec.Log[5].end(), ',');
    // The count of 2 × dense − 1 commas means the call passes exactly two numbers, x and y, for
    // each dense point.
    EXPECT_EQ(commas, 2 * dense - 1);
    EXPECT_EQ(rec.Log[6], "Entity2.lineTypeGeneration := true:boolean");
    EXPECT_EQ(rec.Log[7], "Entity2.Layer := Борт:string");
    // (10000, 10000) goes to P2, within the last place.
    EXPECT_NE(rec.Log[10].find("InsertBlock([425877.2666898"), std::string::npos) << rec.Log[10];
    EXPECT_NE(rec.Log[10].find(",6211563.72100741,0]:doubles"), std::string::npos) << rec.Log[10];
}

TEST_F(AcadExport, RefusalsAddNothingAndAFailingCallNamesTheItem) {
    TAbstractItem *manhole = MakeItem(s, KolodTypeCode, {{1, 1, 0}});
    TAbstractItem *curb = MakeItem(s, BortTypeCode, {{0, 0, 0}, {10, 5, 0}});
    // With no layer chosen, the export is refused even when a block is given.
    EXPECT_EQ(Refusal({curb}, "", "Колодец"), "Должен быть выбран слой для экспорта.");
    EXPECT_EQ(Refusal({curb, manhole}, "Борт", ""),
              "Должен быть выбран блок для экспорта точечных объектов.");
    // Both refusals happen before any call reaches the document, so the log stays empty.
    EXPECT_TRUE(rec.Log.empty());
    // Lines alone need no block.
    EXPECT_EQ(Refusal({curb}, "Борт", ""), "");

    rec.Log.clear();
    // FailAt makes the recording document fail on InsertBlock; the error names the item's type and
    // ID and carries the failure text.
    rec.FailAt("InsertBlock");
    const std::string why = Refusal({curb, manhole}, "Борт", "Колодец");
    EXPECT_NE(why.find("Объект «Колодец» № " + std::to_string(manhole->ID()) + " не экспортирован: "),
              std::string::npos)
        << why;
    EXPECT_NE(why.find("failed on cue"), std::string::npos) << why;
}

} // namespace

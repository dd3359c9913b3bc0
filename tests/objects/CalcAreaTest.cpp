// Calculation areas: the record written back, and the quantities of small hand-computed streets: surface
// areas by passport category, curbs, fences, counts, line-marking paint per parameter record, the marking
// types read through their readers, sign plates per number and status, unknown figures and items no row
// takes.
#include "ObjectsTestUtil.h"

#include "engine/DxTexture.h"
#include "engine/NumText.h"
#include "objects/CalcAreaItem.h"
#include "objects/KMSignItem.h"
#include "objects/LineRazmetItem.h"
#include "objects/OstrovokItem.h"
#include "objects/RazmetGlyphs.h"
#include "objects/RazmetStopItem.h"
#include "objects/RazmetText.h"
#include "objects/RoadSignItem.h"
#include "objects/RoadWay.h"
#include "objects/Trotuar.h"
#include "objects/ZebraItem.h"
#include "objects/ZnakItem.h"

#include <cmath>
#include <cstdlib>
#include <functional>

using namespace objtest;
using sptest::ItemRec;
using sptest::Rec;
using sptest::StreetFile;

namespace {

// Marking types whose classes live elsewhere: a plain line here when their class is not registered. Their
// figures come through a reader that takes them from the item's comment ("width;area;yellow area;index").
template <int Code> class TMarkingStandIn : public TLineItem {
public:
    int GetTypeCode() const override { return Code; }
};

// It only fills an empty slot, so a real class already registered for the code is kept.
template <int Code> void RegisterStandIn() {
    if (!ItemClasses[Code])
        ItemClasses.Register(std::make_unique<TItemClassOf<TMarkingStandIn<Code>>>(Code));
}

// Splits the comment at ';', with one more appended so that the last field is read: "6.0;100"
// gives {6.0, 100}, and an empty comment gives a single NaN.
std::vector<double> CommentNumbers(const TAbstractItem &item) {
    std::vector<double> v;
    std::string s = item.Comment().Bytes() + ";";
    for (std::size_t at = 0, next; (next = s.find(';', at)) != std::string::npos; at = next + 1) {
        // Each field starts as NaN and keeps that value unless TryStrToFloat writes one, so a
        // field such as "x" reads as NaN.
        double d = std::nan("");
        TryStrToFloat(s.substr(at, next - at), d);
        v.push_back(d);
    }
    return v;
}
// NaN becomes "not known", the form the readers' optional figures take.
std::optional<double> Known(double v) {
    return std::isnan(v) ? std::nullopt : std::optional<double>(v);
}

// The constructor swaps the program's marking readers for ones that read figures from comments, so
// each test sets the very numbers it checks. The destructor puts the program's readers back for
// the tests that follow.
class CalcArea : public TWithClasses {
protected:
    CalcArea() {
        RegisterStandIn<ZebraTypeCode>();
        RegisterStandIn<ArrowRazmetTypeCode>();
        RegisterStandIn<RazmetTextTypeCode>();
        RegisterStandIn<RazmetZnakTypeCode>();
        RegisterStandIn<OstrovokTypeCode>();
        // The zebra comment fields are width, white paint area and yellow area. There is a yellow
        // part only when the third field parses, so "6.0;12.5;4" has 4 m² of yellow and "6.01;20"
        // has none.
        SetCalcMarkingReader(ZebraTypeCode, [](TAbstractItem &i, TCalcMarkingFigures &f) {
            const auto v = CommentNumbers(i);
            f.Width = Known(v[0]);
            f.PaintArea = v.size() > 1 ? Known(v[1]) : std::nullopt;
            f.HasYellow = v.size() > 2 && !std::isnan(v[2]);
            f.YellowArea = v.size() > 2 ? Known(v[2]) : std::nullopt;
            return true;
        });
        SetCalcMarkingReader(ArrowRazmetTypeCode, [](TAbstractItem &i, TCalcMarkingFigures &f) {
            // The first field is an index into the arrow definitions below, counting from 0: "1"
            // selects the second definition.
            f.ArrowSymbol = int(CommentNumbers(i)[0]);
            return true;
        });
        // Texts and painted signs take their number from the second comment and their area from
        // the first field. An area that cannot be read leaves the figure unknown and gives the
        // reason recorded for it.
        auto numbered = [](TAbstractItem &i, TCalcMarkingFigures &f) {
            f.GostNumber = i.Comment2();
            f.PaintArea = Known(CommentNumbers(i)[0]);
            if (!f.PaintArea)
                f.Problem = Cp("нет файла глифов \"Road.glf\"");
            return true;
        };
        SetCalcMarkingReader(RazmetTextTypeCode, numbered);
        SetCalcMarkingReader(RazmetZnakTypeCode, numbered);
        // An empty reader stands for a type that has no reader.
        SetCalcMarkingReader(OstrovokTypeCode, {}); // a type without a reader
        // Each definition gives the number, the description, the big description, the area and the
        // big area; the street's big-arrow flag decides which description and area a row uses.
        SetCalcArrowDefs([] {
            return std::vector<TCalcArrowDef>{{Cp("1.18.1"), Cp("прямо"), Cp("прямо (бол.)"), 1.5, 3.25},
                                              {Cp("1.18.2"), Cp("направо"), Cp("направо (бол.)"), 1.25, 2.5}};
        });
    }
    // The program's own readers again.
    ~CalcArea() override { ConnectCalcAreaSources(); }

    TCalcAreaItem *Area(std::initializer_list<TXYZ> points) {
        return MakeAs<TCalcAreaItem>(street, CalcAreaTypeCode, points);
    }
    // The 20 x 10 area over x 0..20, y 0..10.
    TCalcAreaItem *Box() { return Area({{0, 0, 0}, {20, 0, 0}, {20, 10, 0}, {0, 10, 0}}); }
    // The corners go in the order (x0,y0), (x1,y0), (x1,y1), (x0,y1).
    TAbstractItem *Rect(int code, double x0, double y0, double x1, double y1) {
        const float a = float(x0), b = float(y0), c = float(x1), d = float(y1);
        return MakeItem(street, code, {{a, b, 0}, {c, b, 0}, {c, d, 0}, {a, d, 0}});
    }
    // A missing row fails the test but returns a shared empty row, so the checks after it still
    // run.
    const TRazmetSumRecord &RowOf(TCalcAreaItem &area, const char *name) {
        for (const TRazmetSumRecord &r : area.MarkingRows)
            if (r.Name == Cp(name))
                return r;
        ADD_FAILURE() << "no row " << name;
        static TRazmetSumRecord none;
        return none;
    }
    static TLnParamRec Param(const char *name, float disp1, float disp2, float coeff, float period = 0,
                             bool full = false, bool count = false, bool yellow = false,
                             bool plastic = false) {
        TLnParamRec r;
        r.Name = Cp(name);
        r.Description = Cp("линия");
        r.Disp1 = disp1;
        r.Disp2 = disp2;
        r.SqCoeff = coeff;
        r.Period = period;
        r.FullPeriods = full;
        r.CountItems = count;
        r.Yellow = yellow;
        r.Plastic = plastic;
        return r;
    }
    TLineRazmetItem *Marking(const char *code, std::initializer_list<TXYZ> points) {
        auto *m = MakeAs<TLineRazmetItem>(street, LineRazmetTypeCode, points);
        m->SetGost(Cp(code));
        return m;
    }

    // The helpers build their items here, and each test gets a street of its own.
    TStreetStructure street;
};

// ---- Record

ItemRec CalcRecord(int32_t id, std::vector<int32_t> points) {
    // CALCAREA records carry a POLYCONN block with an empty reference, like other polygon records.
    ItemRec r = Rec("CALCAREA", id, std::move(points));
    r.Extra.Tag("POLYCONN").Append(sptest::ConnectdBytes({sptest::EmptyRef()}));
    return r;
}

// A current record round-trips byte for byte. An old record, with its axis under CALCCONN and its
// comment under CALCCOMM, loads its comment and is saved in the current form.
TEST_F(CalcArea, RecordIsThePolygonOnlyAndOldTagsAreNormalised) {
    StreetFile canonical = StreetFile::Canonical();
    canonical.Points = {{1, 0, 0}, {2, 10, 0}, {3, 10, 5}, {4, 0, 5}};
    ItemRec commented = CalcRecord(2, {1, 3, 4});
    commented.Comment = W("квартал");
    canonical.Lists = {{"CALCAREA", {CalcRecord(1, {1, 2, 3, 4}), commented}}};
    const std::vector<uint8_t> bytes = canonical.Bytes();
    EXPECT_EQ(SaveBytes(*LoadBytes(bytes)), bytes);

    // An old record: its axis under "CALCCONN", its comment under "CALCCOMM".
    StreetFile old = canonical;
    ItemRec r = Rec("CALCAREA", 1, {1, 2, 3, 4});
    r.Extra.Tag("CALCCONN")
        .Append(sptest::ConnectdBytes({sptest::EmptyRef()}))
        .Tag("CALCCOMM")
        .Str(W("квартал"));
    old.Lists = {{"CALCAREA", {r}}};
    StreetFile expected = canonical;
    ItemRec e = CalcRecord(1, {1, 2, 3, 4});
    e.Comment = W("квартал");
    expected.Lists = {{"CALCAREA", {e}}};
    std::unique_ptr<TStreetStructure> s = LoadBytes(old.Bytes());
    EXPECT_EQ(SaveBytes(*s), expected.Bytes());
    // The comment from CALCCOMM is read into the item and is not only passed through on save.
    auto *area = dynamic_cast<TCalcAreaItem *>(s->Lists(CalcAreaTypeCode).FindById(1));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->Comment(), Cp("квартал"));
}

// ---- Surfaces, lines and counts

TEST_F(CalcArea, SurfacesByCategoryLinesAndCounts) {
    // Worked numbers: the first road way covers x 0..20 of the area, 200 m², and the second 2 x 2
    // = 4 m². The walks give 2 x 5 + 1 = 11 m² under one category. The curb runs x 15..25, so 5 m
    // lie inside. The tram line is 3 + 4 = 7 m.
    TCalcAreaItem *area = Box();
    // A 30 x 10 road way under the area (200 m² inside), one without category, one with "II".
    Rect(RoadWayTypeCode, -5, 0, 25, 10);
    auto *road2 = dynamic_cast<TRoadWayItem *>(Rect(RoadWayTypeCode, 2, 2, 4, 4));
    road2->SetPasspCategory(Cp("II"));
    auto *walk = dynamic_cast<TTrotuarItem *>(Rect(TrotuarTypeCode, 18, 5, 22, 15));
    walk->SetPasspCategory(Cp("тротуар"));
    auto *walk2 = dynamic_cast<TTrotuarItem *>(Rect(TrotuarTypeCode, 1, 1, 2, 2));
    walk2->SetPasspCategory(Cp("ТРОТУАР"));          // same category, other letter case
    Rect(GazonTypeCode, 5, 5, 6, 6)->Active = false; // inactive: not counted
    Rect(ObochTypeCode, 30, 0, 40, 10);              // outside
    // A curb crossing the edge: 5 m inside; a tram line wholly inside.
    MakeItem(street, BortTypeCode, {{15, 3, 0}, {25, 3, 0}});
    MakeItem(street, TramWayTypeCode, {{1, 9, 0}, {4, 9, 0}, {4, 5, 0}});
    // Fences: group in any letter case, with and without a type; another group is not a fence.
    TAbstractItem *f1 = MakeItem(street, DesignLineTypeCode, {{0.5f, 1, 0}, {10.5f, 1, 0}});
    f1->SetGroupName(Cp("ОГРАЖДЕНИЯ-ЛИНИИ"));
    TAbstractItem *f2 = MakeItem(street, DesignLineTypeCode, {{-10, 2, 0}, {10, 2, 0}});
    f2->SetGroupName(Cp("ограждения-линии"));
    f2->SetComment2(Cp("барьер"));
    TAbstractItem *other = MakeItem(street, DesignLineTypeCode, {{0, 3, 0}, {10, 3, 0}});
    other->SetGroupName(Cp("Разное"));
    // Manholes: on an internal diagonal of the triangulation, on the edge, outside; a grating inside.
    MakeItem(street, KolodTypeCode, {{10, 5, 0}});
    MakeItem(street, KolodTypeCode, {{20, 5, 0}});
    MakeItem(street, KolodTypeCode, {{21, 5, 0}});
    MakeItem(street, ReshetTypeCode, {{3, 3, 0}});

    // The three calculations run one after another, and each fills its own results.
    area->CalcMarkings();
    area->CalcAreas();
    area->CountSigns();
    EXPECT_DOUBLE_EQ(area->RoadwayArea.Value, 204);
    EXPECT_DOUBLE_EQ(area->SidewalkArea.Value, 11);
    EXPECT_DOUBLE_EQ(area->LawnArea.Value, 0);
    EXPECT_DOUBLE_EQ(area->ShoulderArea.Value, 0);
    EXPECT_NEAR(area->CurbLength.Value, 5, 1e-6);
    EXPECT_DOUBLE_EQ(area->TramLineLength.Value, 7);
    EXPECT_EQ(area->ManholeCount, 2);
    EXPECT_EQ(area->GratingCount, 1);
    ASSERT_EQ(area->FenceTypes.size(), 2u);
    // The untyped fences come first in the list.
    EXPECT_EQ(area->FenceTypes[0].Name, Cp("! без типа !"));
    EXPECT_DOUBLE_EQ(area->FenceTypes[0].Value, 10);
    EXPECT_NEAR(area->FenceTypes[1].Value, 10, 1e-6);

    std::vector<Cp1251String> lines;
    area->ReportRoadway(lines);
    area->ReportSidewalk(lines);
    area->ReportFences(lines);
    // Categories are reported in this order with one decimal place; the sidewalk category is shown
    // in the letter case of the first walk.
    const std::vector<Cp1251String> expected{Cp("Проезжая часть по категориям:"),
                                             Cp("\t! без категории !\t200.0 кв.м."),
                                             Cp("\tII\t4.0 кв.м."),
                                             Cp("Тротуар по категориям:"),
                                             Cp("\tтротуар\t11.0 кв.м."),
                                             Cp("Ограждения по типам:"),
                                             Cp("\t! без типа !\t10.0 м."),
                                             Cp("\tбарьер\t10.0 м.")};
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(area->NotCounted.empty());
    EXPECT_TRUE(area->Unknowns.empty());
}

// Once the outline drops below three vertices the item cannot be calculated, and each calculation
// clears what the previous run left instead of keeping it.
TEST_F(CalcArea, FewerThanThreeVerticesClearEveryResult) {
    TCalcAreaItem *area = Box();
    Rect(RoadWayTypeCode, 0, 0, 10, 10);
    MakeItem(street, KolodTypeCode, {{1, 1, 0}});
    area->CalcMarkings();
    area->CalcAreas();
    area->CountSigns();
    ASSERT_DOUBLE_EQ(area->RoadwayArea.Value, 100);
    ASSERT_FALSE(area->MarkingRows.empty());
    // The higher index is removed first, so index 2 still names the third vertex.
    area->Points.Delete(3);
    area->Points.Delete(2);
    ASSERT_FALSE(area->CanCalculate());
    area->CalcMarkings();
    area->CalcAreas();
    area->CountSigns();
    EXPECT_TRUE(area->MarkingRows.empty());
    EXPECT_EQ(area->RoadwayArea.Value, 0);
    EXPECT_TRUE(area->RoadwayCategories.empty());
    EXPECT_EQ(area->ManholeCount, 0);
    EXPECT_EQ(area->WhitePaintArea.Value, 0);
}

// ---- Line markings

TEST_F(CalcArea, LineMarkingsPerParameterRecord) {
    // Worked: 1.1 has 15 m inside at 0.1 m and coefficient 1, which is 1.5 m². The first 1.5 has
    // 10 m inside with a period of 4, so 2 whole periods make 8 m and 8 x 0.1 x 0.25 = 0.2 m²,
    // counted once. The second 1.5 has 2 m inside, no whole period, and is not counted.
    street.SetLnRazmetParams({Param("1.1", 0.05f, -0.05f, 1),                    // 0.1 m wide, solid
                              Param("1.5", 0.05f, -0.05f, 0.25f, 4, true, true), // whole periods, counted
                              Param("1.7", 0.1f, 0, 0.5f, 0, false, false, true, true)});
    TCalcAreaItem *area = Box();
    Marking("1.1", {{-5, 5, 0}, {15, 5, 0}});               // 15 m inside: 1.5 m²
    Marking("1.5", {{10, 2, 0}, {25, 2, 0}});               // 10 m inside, 2 whole periods: 8 m
    Marking("1.5", {{1, 8, 0}, {3, 8, 0}});                 // 2 m inside: no whole period, not counted
    Marking("1.5", {{30, 8, 0}, {40, 8, 0}});               // outside
    Marking("1.7", {{2, 1, 0}, {2, 9, 0}})->Active = false; // inactive
    Marking("9.99", {{2, 1, 0}, {4, 1, 0}});                // no record: listed
    area->CalcMarkings();
    const TRazmetSumRecord &solid = RowOf(*area, "1.1");
    // -1 marks a row whose parameter record does not count items.
    EXPECT_EQ(solid.Count, -1);
    EXPECT_NEAR(solid.Length, 15, 1e-5);
    EXPECT_NEAR(solid.Area, 1.5, 1e-5);
    EXPECT_EQ(solid.Material, WhitePaintName());
    const TRazmetSumRecord &dashed = RowOf(*area, "1.5");
    EXPECT_EQ(dashed.Count, 1);
    EXPECT_NEAR(dashed.Length, 8, 1e-5);
    EXPECT_NEAR(dashed.Area, 8 * 0.1 * 0.25, 1e-5);
    const TRazmetSumRecord &yellow = RowOf(*area, "1.7");
    EXPECT_EQ(yellow.Material, YellowPlasticName());
    // The inactive marking leaves its row in place, with no length.
    EXPECT_EQ(yellow.Length, 0);
    ASSERT_EQ(area->NotCounted.size(), 1u);
    EXPECT_EQ(area->NotCounted[0].TypeName, Cp("Линия разметки"));
    // Only active markings that have a parameter record feed the material totals.
    EXPECT_NEAR(area->WhitePaintArea.Value, solid.Area + dashed.Area, 1e-12);
    EXPECT_EQ(area->YellowPlasticArea.Value, 0);
}

// ---- Marking types read through their readers

TEST_F(CalcArea, ZebrasArrowsTextsAndSignsByTheirRules) {
    // With big arrows on, arrows take their big area and road texts are scaled by 2.5; the zebra
    // plastic flag turns the zebra rows to plastic.
    street.SetLnRazmetParams({});
    street.SetArrowBig(true);
    street.SetZebPlast(true);
    TCalcAreaItem *area = Box();
    auto item = [&](int code, std::initializer_list<TXYZ> points, const char *comment,
                    const char *number = "") {
        TAbstractItem *i = MakeItem(street, code, points);
        i->SetComment(Cp(comment));
        i->SetComment2(Cp(number));
        return i;
    };
    // Zebras: one vertex of 0..n-2 inside counts whole; width 6.0 to 1.14.1, 6.01 to 1.14.2.
    item(ZebraTypeCode, {{19, 5, 0}, {30, 5, 0}}, "6.0;12.5;4");
    item(ZebraTypeCode, {{25, 5, 0}, {1, 1, 0}}, "6.0;100"); // only its last vertex inside
    item(ZebraTypeCode, {{15, 5, 0}, {30, 5, 0}}, "6.01;20");
    // An arrow line of four vertices, three inside (the last vertex is no arrow).
    item(ArrowRazmetTypeCode, {{1, 1, 0}, {2, 1, 0}, {30, 1, 0}, {3, 1, 0}, {4, 1, 0}}, "1");
    item(ArrowRazmetTypeCode, {{1, 2, 0}, {2, 2, 0}}, "7"); // beyond the library
    // Road texts: "СТОП" twice, one with its area unknown; a number no row takes.
    item(RazmetTextTypeCode, {{5, 5, 0}}, "2", "1.21");
    item(RazmetTextTypeCode, {{6, 5, 0}}, "x", "1.21");
    item(RazmetTextTypeCode, {{9, 5, 0}}, "1.5", "1.22");
    item(RazmetZnakTypeCode, {{7, 5, 0}}, "0.5", "1.24.3");
    item(RazmetZnakTypeCode, {{8, 5, 0}}, "0.5", "????");
    TAbstractItem *noReader = item(OstrovokTypeCode, {{2, 2, 0}, {3, 3, 0}}, "");
    area->CalcMarkings();

    EXPECT_EQ(RowOf(*area, "1.14.1").Count, 1);
    EXPECT_DOUBLE_EQ(RowOf(*area, "1.14.1").Area, 12.5);
    EXPECT_EQ(RowOf(*area, "1.14.1").Material, WhitePlasticName());
    EXPECT_EQ(RowOf(*area, "1.14.1(ж)").Count, 1);
    EXPECT_DOUBLE_EQ(RowOf(*area, "1.14.1(ж)").Area, 4);
    EXPECT_EQ(RowOf(*area, "1.14.1(ж)").Material, YellowPlasticName());
    EXPECT_EQ(RowOf(*area, "1.14.2").Count, 1);
    EXPECT_DOUBLE_EQ(RowOf(*area, "1.14.2").Area, 20);
    EXPECT_EQ(RowOf(*area, "1.14.2(ж)").Count, 0);

    EXPECT_EQ(RowOf(*area, "1.18.1").Count, 0);
    EXPECT_EQ(RowOf(*area, "1.18.2").Count, 3);
    EXPECT_DOUBLE_EQ(RowOf(*area, "1.18.2").Area, 3 * 2.5);
    EXPECT_EQ(RowOf(*area, "1.18.2").Description, Cp("направо (бол.)"));

    const TRazmetSumRecord &stop = RowOf(*area, "1.21");
    EXPECT_EQ(stop.Count, 2);
    EXPECT_DOUBLE_EQ(stop.Area, 2 * 2.5);
    EXPECT_TRUE(stop.AreaUnknown);
    // ARROWBIG draws both text rows' letters 2.5 times as long.
    EXPECT_EQ(RowOf(*area, "1.22").Count, 1);
    EXPECT_DOUBLE_EQ(RowOf(*area, "1.22").Area, 1.5 * 2.5);
    EXPECT_EQ(RowOf(*area, "1.24.3").Count, 1);
    EXPECT_DOUBLE_EQ(RowOf(*area, "1.24.3").Area, 0.5);
    // The island row exists even though no island was counted.
    EXPECT_EQ(RowOf(*area, "1.16.3").Description, Cp("Островок. Слияние тр. потоков "));

    // The unknown text marks the white total it feeds; the others add up.
    EXPECT_TRUE(area->WhitePaintArea.Unknown);
    // 7.5 from the arrows, 5 from the stop texts, 3.75 and 0.5 make 16.75; the zebras' white goes
    // to plastic instead.
    EXPECT_DOUBLE_EQ(area->WhitePaintArea.Value, 7.5 + 5 + 3.75 + 0.5);
    EXPECT_DOUBLE_EQ(area->WhitePlasticArea.Value, 12.5 + 20);
    EXPECT_FALSE(area->WhitePlasticArea.Unknown);
    EXPECT_DOUBLE_EQ(area->YellowPlasticArea.Value, 4);
    ASSERT_EQ(area->Unknowns.size(), 1u);
    EXPECT_EQ(area->Unknowns[0].Reason, Cp("нет файла глифов \"Road.glf\""));
    std::vector<int32_t> notCounted;
    for (const TCalcNote &n : area->NotCounted)
        notCounted.push_back(n.Id);
    ASSERT_EQ(notCounted.size(), 3u); // the arrow beyond the library, "????", the island without reader
    // The island is the second of the three notes.
    EXPECT_EQ(area->NotCounted[1].Id, noReader->ID());

    // Computing again gives the same rows and notes, not twice as many.
    area->CalcMarkings();
    EXPECT_EQ(area->NotCounted.size(), 3u);
    EXPECT_EQ(RowOf(*area, "1.21").Count, 2);
}

// Ids are issued per type, so notes must be told apart by type name as well as by id.
TEST_F(CalcArea, NotesOfItemsOfTwoTypesWithOneIdStayApart) {
    street.SetLnRazmetParams({});
    TCalcAreaItem *area = Box();
    TAbstractItem *text = MakeItem(street, RazmetTextTypeCode, {{5, 5, 0}});
    text->SetComment(Cp("x"));
    text->SetComment2(Cp("1.21"));
    TAbstractItem *sign = MakeItem(street, RazmetZnakTypeCode, {{6, 5, 0}});
    sign->SetComment(Cp("x"));
    sign->SetComment2(Cp("1.24.3"));
    ASSERT_EQ(text->ID(), sign->ID()) << "ids are per type";
    area->CalcMarkings();
    ASSERT_EQ(area->Unknowns.size(), 2u);
    EXPECT_EQ(area->Unknowns[0].TypeName, text->GetDisplayName());
    EXPECT_EQ(area->Unknowns[1].TypeName, sign->GetDisplayName());
    EXPECT_EQ(area->Unknowns[0].Reason, area->Unknowns[1].Reason);
}

// Every listed row exists even with no items, and the street flags switch these rows from paint to
// plastic, white and yellow alike. With big arrows off, the arrow row uses its plain description.
TEST_F(CalcArea, MaterialsFollowTheStreetFlags) {
    street.SetLnRazmetParams({});
    struct TCase {
        bool Flags;
        const Cp1251String &White, &Yellow;
    };
    for (const TCase &c : {TCase{false, WhitePaintName(), YellowPaintName()},
                           TCase{true, WhitePlasticName(), YellowPlasticName()}}) {
        street.SetArrPlast(c.Flags);
        street.SetOstPlast(c.Flags);
        street.SetStpPlast(c.Flags);
        street.SetZebPlast(c.Flags);
        street.SetArrowBig(false);
        TCalcAreaItem *area = Box();
        area->CalcMarkings();
        for (const char *white :
             {"1.14.1", "1.14.2", "1.16.1", "1.16.5*", "1.18.1", "1.21", "1.22", "1.24.4(*)"})
            EXPECT_EQ(RowOf(*area, white).Material, c.White) << white;
        for (const char *yellow : {"1.14.1(ж)", "1.14.2(ж)", "1.17"})
            EXPECT_EQ(RowOf(*area, yellow).Material, c.Yellow) << yellow;
        EXPECT_EQ(RowOf(*area, "1.18.1").Description, Cp("прямо"));
    }
}

// The program's marking types give their own figures to their rows.
class CalcAreaSources : public TWithClasses {};

// The program's readers are back in place here, so each row must equal the figures its item gives
// for itself.
TEST_F(CalcAreaSources, MarkingTypesGiveTheirOwnFigures) {
    TStreetStructure street;
    street.SetLnRazmetParams({});
    street.SetArrowBig(true);
    auto *area =
        MakeAs<TCalcAreaItem>(street, CalcAreaTypeCode, {{0, 0, 0}, {20, 0, 0}, {20, 10, 0}, {0, 10, 0}});
    auto *zebra = MakeAs<TZebraItem>(street, ZebraTypeCode, {{5, 2, 0}, {5, 8, 0}});
    zebra->Width = 4;
    zebra->YellowBackground = 1;
    auto *stop = MakeAs<TRazmetStopItem>(street, RazmetStopTypeCode, {{1, 1, 0}, {13, 1, 0}});
    auto *text = MakeAs<TRazmetTextItem>(street, RazmetTextTypeCode, {{10, 5, 0}, {11, 5, 0}});
    text->SetText(Cp("СТОП"));
    area->CalcMarkings();
    auto row = [&](const char *name) -> const TRazmetSumRecord & {
        for (const TRazmetSumRecord &r : area->MarkingRows)
            if (r.Name == Cp(name))
                return r;
        static TRazmetSumRecord none;
        ADD_FAILURE() << name;
        return none;
    };
    EXPECT_EQ(row("1.14.1").Count, 1);
    EXPECT_EQ(row("1.14.1").Area, zebra->GetWhiteArea().value_or(-1));
    EXPECT_GT(row("1.14.1").Area, 0);
    EXPECT_EQ(row("1.14.1(ж)").Area, zebra->GetYellowArea().value_or(-1));
    EXPECT_EQ(row("1.17").Count, 1);
    EXPECT_EQ(row("1.17").Length, stop->GetMarkingLength());
    EXPECT_EQ(row("1.17").Area, stop->GetPaintArea());
    EXPECT_EQ(row("1.21").Count, 1);
    // A text whose paint is known appears at 2.5 times that paint, since big arrows are on;
    // otherwise the row is marked unknown.
    if (const std::optional<double> paint = text->GetPaintArea()) {
        EXPECT_DOUBLE_EQ(row("1.21").Area, *paint * 2.5);
        EXPECT_FALSE(row("1.21").AreaUnknown);
    } else {
        EXPECT_TRUE(row("1.21").AreaUnknown);
    }
    // "СТОП" goes to 1.21, so nothing goes to 1.22.
    EXPECT_EQ(row("1.22").Count, 0);

    // A stop within the bounds of a triangular area but wholly beside its fill is not the area's.
    auto *triangle =
        MakeAs<TCalcAreaItem>(street, CalcAreaTypeCode, {{100, 0, 0}, {120, 0, 0}, {100, 10, 0}});
    // The hypotenuse from (120,0) to (100,10) is at x 104 when y is 8, so the stop from x 112 to
    // 119 lies outside the fill but inside the bounding box.
    MakeAs<TRazmetStopItem>(street, RazmetStopTypeCode, {{112, 8, 0}, {119, 8, 0}});
    triangle->CalcMarkings();
    for (const TRazmetSumRecord &r : triangle->MarkingRows)
        if (r.Name == Cp("1.17")) {
            EXPECT_EQ(r.Count, 0);
        }
}

// The text "СТО" gives a known area under 1.22. Adding a letter that has no glyph keeps that area
// and marks it unknown. A painted sign whose frame glyph exists but whose own glyph does not is
// treated the same way.
TEST_F(CalcAreaSources, AFigureWithAGlyphMissingKeepsItsKnownPaint) {
    TStreetStructure street;
    street.SetLnRazmetParams({});
    auto *area =
        MakeAs<TCalcAreaItem>(street, CalcAreaTypeCode, {{0, 0, 0}, {20, 0, 0}, {20, 10, 0}, {0, 10, 0}});
    // The row as the last computation left it.
    const auto row = [&](const char *name) {
        for (const TRazmetSumRecord &r : area->MarkingRows)
            if (r.Name == Cp(name))
                return r;
        ADD_FAILURE() << "no row " << name;
        return TRazmetSumRecord();
    };
    auto *text = MakeAs<TRazmetTextItem>(street, RazmetTextTypeCode, {{10, 5, 0}, {11, 5, 0}});
    text->SetText(Cp("СТО"));
    area->CalcMarkings();
    ASSERT_FALSE(row("1.22").AreaUnknown) << "the font has glyphs for \"СТО\"";
    const double known = row("1.22").Area;
    ASSERT_GT(known, 1);

    // A small "п" has no glyph: the row keeps the paint of the rest, marked.
    text->SetText(Cp("СТОп"));
    area->CalcMarkings();
    const TRazmetSumRecord partial = row("1.22");
    EXPECT_DOUBLE_EQ(partial.Area, known);
    EXPECT_TRUE(partial.AreaUnknown);
    // The figure text shows the known part followed by "+?".
    EXPECT_EQ(CalcFigureText(partial.Area, partial.AreaUnknown, 0, 2),
              Cp1251String(FormatFixed(known, 2) + "+?"));
    EXPECT_DOUBLE_EQ(area->WhitePaintArea.Value, known) << "the material total follows";
    EXPECT_TRUE(area->WhitePaintArea.Unknown);
    ASSERT_EQ(area->Unknowns.size(), 1u);
    EXPECT_EQ(area->Unknowns[0].Id, text->ID());

    // A painted sign whose frame exists but whose sign glyph does not counts its frame the same way.
    double frame = -1;
    for (const TRazmetZnakEntry &e : LoadRazmetZnakGlyphs().Entries)
        if (e.Name == Cp("1.*"))
            frame = e.Glyph.Area / 1e6;
    ASSERT_GT(frame, 0) << "the sign glyphs have a frame \"1.*\"";
    auto *sign = MakeAs<TRazmetZnakItem>(street, RazmetZnakTypeCode, {{12, 5, 0}, {13, 5, 0}});
    // A sign name that starts with "1." but has no glyph of its own.
    sign->SetSignName(Cp("1.нет такого"));
    area->CalcMarkings();
    const TRazmetSumRecord framed = row("1.24.1");
    EXPECT_EQ(framed.Count, 1);
    EXPECT_NEAR(framed.Area, frame, 1e-9);
    EXPECT_TRUE(framed.AreaUnknown);
    EXPECT_NEAR(area->WhitePaintArea.Value, known + frame, 1e-9);
}

// For each island outline and variant, the row found from 1.16.1 offset by the variant either
// takes the island's own paint or, when the island gives none, shows "0.00+?" and names the island
// with a reason.
TEST_F(CalcAreaSources, IslandsOfUnknownPaintAreMarkedAndListed) {
    struct TCase {
        const char *Name;
        std::initializer_list<TXYZ> Points;
        int Variant;
        bool Known;
    } cases[] = {
        {"a kite", {{11, 9, 0}, {2, 5, 0}, {11, 1, 0}, {14, 5, 0}}, 0, true},
        {"a comb", {{2, 6.5f, 0}, {2, 5, 0}, {10, 5, 0}, {10, 7, 0}}, 3, true},
        {"two vertices", {{2, 5, 0}, {8, 5, 0}}, 1, false},
        {"an axis of no length", {{11, 9, 0}, {2, 5, 0}, {11, 1, 0}, {2, 5, 0.5f}}, 0, false},
        {"a comb template along its baseline", {{0, 5, 0}, {2, 5, 0}, {10, 5, 0}, {10, 7, 0}}, 3, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TStreetStructure street;
        auto *area =
            MakeAs<TCalcAreaItem>(street, CalcAreaTypeCode, {{0, 0, 0}, {20, 0, 0}, {20, 10, 0}, {0, 10, 0}});
        auto *island = MakeAs<TOstrovokItem>(street, OstrovokTypeCode, c.Points);
        ASSERT_TRUE(island->SetGostVariant(c.Variant));
        area->CalcMarkings();
        // The island rows follow one another from "1.16.1" by variant.
        const TRazmetSumRecord *row = nullptr;
        for (std::size_t i = 0; i < area->MarkingRows.size(); ++i)
            if (area->MarkingRows[i].Name == Cp("1.16.1"))
                row = &area->MarkingRows.at(i + static_cast<std::size_t>(c.Variant));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->Count, 1);
        EXPECT_TRUE(area->NotCounted.empty());
        const std::string text = CalcFigureText(row->Area, row->AreaUnknown, 0, 2).Bytes();
        const TCalcFigure &total = area->WhitePaintArea; // islands are painted white by default
        if (c.Known) {
            EXPECT_GT(row->Area, 0);
            // A known island reports exactly its own GetPaintArea.
            EXPECT_EQ(row->Area, island->GetPaintArea().value_or(-1));
            EXPECT_FALSE(row->AreaUnknown);
            EXPECT_EQ(text.find('?'), std::string::npos) << text;
            EXPECT_FALSE(total.Unknown);
            EXPECT_TRUE(area->Unknowns.empty());
        } else {
            EXPECT_FALSE(island->GetPaintArea());
            EXPECT_TRUE(row->AreaUnknown);
            EXPECT_EQ(text, "0.00+?");
            EXPECT_TRUE(total.Unknown) << "the material total it feeds";
            ASSERT_EQ(area->Unknowns.size(), 1u);
            EXPECT_EQ(area->Unknowns[0].Id, island->ID());
            EXPECT_NE(area->Unknowns[0].Reason.ToUtf8().find("островка"), std::string::npos)
                << area->Unknowns[0].Reason.ToUtf8();
        }
    }
}

// The crossing runs out to x 300000, far beyond the area. Its white row and its yellow row each
// count it once and show unknown paint.
TEST_F(CalcAreaSources, CrossingsThatCannotBeLaidOutAreMarkedOnce) {
    // The walk along a crossing this long stops at its step limit and the plan shows the line alone.
    TStreetStructure street;
    auto *area =
        MakeAs<TCalcAreaItem>(street, CalcAreaTypeCode, {{0, 0, 0}, {20, 0, 0}, {20, 10, 0}, {0, 10, 0}});
    auto *zebra = MakeAs<TZebraItem>(street, ZebraTypeCode, {{5, 5, 0}, {300000, 5, 0}});
    zebra->Width = 4;
    zebra->YellowBackground = 1;
    area->CalcMarkings();
    for (const char *name : {"1.14.1", "1.14.1(ж)"}) {
        SCOPED_TRACE(name);
        const TRazmetSumRecord *row = nullptr;
        for (const TRazmetSumRecord &r : area->MarkingRows)
            if (r.Name == Cp(name))
                row = &r;
        ASSERT_TRUE(row);
        EXPECT_EQ(row->Count, 1);
        EXPECT_TRUE(row->AreaUnknown);
        EXPECT_EQ(CalcFigureText(row->Area, row->AreaUnknown, 0, 2).Bytes(), "0.00+?");
    }
    EXPECT_TRUE(area->WhitePaintArea.Unknown);
    EXPECT_TRUE(area->YellowPaintArea.Unknown);
    // White and yellow miss for one reason: the list names the crossing once.
    ASSERT_EQ(area->Unknowns.size(), 1u);
    EXPECT_EQ(area->Unknowns[0].Id, zebra->ID());
    EXPECT_NE(area->Unknowns[0].Reason.ToUtf8().find("перехода"), std::string::npos)
        << area->Unknowns[0].Reason.ToUtf8();
}

// ---- Signs

TEST_F(CalcArea, SignPlatesPerNumberAndStatus) {
    // Worked: post plates and single signs count once per number, and a kilometre sign adds one
    // for each number it has, 2 for 12/13 and 1 for 4 alone, so 6.13 = 3. By status, "новый" gets
    // the 5.19.1 plate and the two kilometre numbers, 3, and the items without a status make the
    // other 3. The post at x 50 is outside.
    TCalcAreaItem *area = Box();
    auto *post = MakeAs<TZnakItem>(street, ZnakTypeCode, {{5, 5, 0}, {6, 5, 0}, {5, 6, 0}});
    TEmfSubItem *a = post->AddPlate();
    a->SetText(Cp("5.19.1"));
    a->SetStatus(Cp("новый"));
    post->AddPlate()->SetText(Cp("2.1")); // without status
    auto *outside = MakeAs<TZnakItem>(street, ZnakTypeCode, {{50, 5, 0}, {51, 5, 0}, {50, 6, 0}});
    outside->AddPlate()->SetText(Cp("2.1"));
    auto *single = MakeAs<TRoadSignItem>(street, RoadSignTypeCode, {{3, 3, 0}});
    single->SetLabel(Cp("2.1"));
    auto *km = MakeAs<TKMSignItem>(street, KMSignTypeCode, {{8, 8, 0}});
    km->SetKmA(12);
    km->SetKmB(13);
    km->SetStatus(Cp("новый"));
    auto *km1 = MakeAs<TKMSignItem>(street, KMSignTypeCode, {{9, 8, 0}});
    km1->SetKmA(4);
    km1->SetKmB(TKMSignItem::NoKm);
    area->CountSigns();
    EXPECT_EQ(area->SignsByNumber.AllLines(),
              (std::vector<Cp1251String>{Cp("2.1=2"), Cp("5.19.1=1"), Cp("6.13=3")}));
    EXPECT_EQ(area->SignsByStatus.AllLines(),
              (std::vector<Cp1251String>{Cp("новый=3"), Cp("без статуса=3")}));
}

// With no number the sign adds nothing, yet it is still listed under its number and its status
// with 0, and it is not noted as uncounted.
TEST_F(CalcArea, AKilometreSignWithNeitherNumberIsListedWithNought) {
    TCalcAreaItem *area = Box();
    auto *km = MakeAs<TKMSignItem>(street, KMSignTypeCode, {{8, 8, 0}});
    km->SetKmA(TKMSignItem::NoKm);
    km->SetKmB(TKMSignItem::NoKm);
    km->SetStatus(Cp("снять"));
    area->CountSigns();
    EXPECT_EQ(area->SignsByNumber.AllLines(), std::vector<Cp1251String>{Cp("6.13=0")});
    EXPECT_EQ(area->SignsByStatus.AllLines(), std::vector<Cp1251String>{Cp("снять=0")});
    EXPECT_TRUE(area->NotCounted.empty());
}

// ---- Sums

TEST_F(CalcArea, ManySmallItemsSumExactly) {
    // The squares sit at x 1..799 and y 1..499, two apart, all inside the 1000 x 1000 area. 0.25
    // and its multiples are exact in binary, so exact equality holds only if nothing is lost in
    // the summing.
    TCalcAreaItem *area = Area({{0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0}, {0, 1000, 0}});
    // 10^5 squares of 0.5 x 0.5 m: 25000 m² exactly, wholly inside; the same number of curbs of 0.25 m.
    for (int i = 0; i < 100000; ++i) {
        const double x = 1 + (i % 400) * 2.0, y = 1 + (i / 400) * 2.0;
        Rect(GazonTypeCode, x, y, x + 0.5, y + 0.5);
        MakeItem(street, BortTypeCode, {{float(x), float(y + 1), 0}, {float(x + 0.25), float(y + 1), 0}});
    }
    area->CalcAreas();
    EXPECT_EQ(area->LawnArea.Value, 25000);
    EXPECT_EQ(area->CurbLength.Value, 25000);
}

} // namespace

namespace {

// The hatch is kept by a static holder. In a process whose first texture it is, the list of textures alive
// would be made after the holder and so be gone before it at exit; the hatch must still leave it cleanly.
TEST(CalcAreaHatch, AProcessWhoseFirstTextureIsTheHatchEndsCleanly) {
    // The threadsafe style runs the death test in a freshly started process, so the hatch can be
    // the first texture there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit runs static destructors, which is the path being checked. std::_Exit skips them,
    // and its codes 3 and 4 fail the expectation of 0.
    EXPECT_EXIT(
        {
            if (!TTextureSurface::All().empty())
                std::_Exit(3); // not the first texture: the case is not shown
            if (TCalcAreaItem::HatchTexture() == nullptr)
                std::_Exit(4); // no hatch in the data files
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

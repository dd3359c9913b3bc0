// Surface defects: their records (nothing beyond the line and polygon records, written back byte for byte),
// the dark-red line and 0.2 m band they draw, the sharp corner cut in the band, and the area defect's
// inside left unfilled.
#include "ObjectsTestUtil.h"

#include "engine/DxCalc_0.h"
#include "model/ItemLayers.h"
#include "objects/DefectItem.h"

#include <cmath>

using namespace objtest;
using sptest::ConnectdBytes;
using sptest::EmptyRef;
using sptest::ItemRec;
using sptest::Rec;
using sptest::StreetFile;

namespace {

ItemRec AreaRec(int32_t id, std::vector<int32_t> points) {
    ItemRec r = Rec("SQDEFECT", id, std::move(points));
    r.Extra.Tag("POLYCONN").Append(ConnectdBytes({EmptyRef()}));
    return r;
}

std::vector<ItemRec> DefectRecs() {
    ItemRec commented = Rec("LNDEFECT", 2, {1, 2, 3}, 1);
    commented.Comment = W("трещина");
    commented.Comment2 = W("продольная");
    return {Rec("LNDEFECT", 1, {1, 2}), commented};
}

TEST(DefectRecords, WriteBackByteForByteAndJoinTheSeeds) {
    RegisterClasses();
    StreetFile f = StreetFile::Canonical();
    f.Points = {{1, 0, 0}, {2, 10, 0}, {3, 10, 5}, {4, 20, 0}, {5, 24, 0}, {6, 22, 3}};
    f.Lists = {{"LNDEFECT", DefectRecs()}, {"SQDEFECT", {AreaRec(1, {4, 5, 6})}}};
    const std::vector<uint8_t> bytes = f.Bytes();
    std::unique_ptr<TStreetStructure> s = LoadBytes(bytes);
    EXPECT_FALSE(s->Modified());
    EXPECT_EQ(SaveBytes(*s), bytes);
    ASSERT_TRUE(dynamic_cast<TLnDefectItem *>(s->Lists(LnDefectTypeCode).FindById(2)));
    ASSERT_TRUE(dynamic_cast<TSqDefectItem *>(s->Lists(SqDefectTypeCode).FindById(1)));
    EXPECT_EQ(s->Lists(LnDefectTypeCode).FindById(2)->Comment2(), Cp("продольная"));
    // Drawing writes nothing back.
    s->UpdateGraphics(FullTypeSet());
    EXPECT_EQ(SaveBytes(*s), bytes);
    ExpectSeed("street_reader", "defects.zrv", bytes);

    std::vector<ItemRec> items = DefectRecs();
    items.push_back(AreaRec(3, {4, 5, 6}));
    ExpectSeed("fragment_reader", "defects.frag",
               sptest::FragmentBytes(
                   {{0, 0, 0, 1}, {10, 0, 0, 2}, {10, 5, 0, 3}, {20, 0, 0, 4}, {24, 0, 0, 5}, {22, 3, 0, 6}},
                   items));

    // Too few vertices: the list loader drops the record.
    f.Lists = {{"LNDEFECT", {Rec("LNDEFECT", 1, {1})}}, {"SQDEFECT", {AreaRec(1, {4, 5})}}};
    s = LoadBytes(f.Bytes());
    EXPECT_EQ(s->Lists(LnDefectTypeCode).Count(), 0);
    EXPECT_EQ(s->Lists(SqDefectTypeCode).Count(), 0);
}

class Defects : public TWithClasses {
protected:
    TStreetStructure S;

    // The item's groups in batch i of its type.
    std::vector<TDxPrimGroup> Groups(TAbstractItem *item, std::size_t i) {
        std::vector<TDxPrimGroup> out;
        TDxPrimCollection *c = TypePrimCollection(S, item->GetTypeCode(), i);
        for (std::size_t g = 0; c && g < c->Count(); ++g)
            if (!c->Group(g).Deleted && c->Group(g).Owner == item->Serial())
                out.push_back(c->Group(g));
        return out;
    }
    std::vector<TDxVertex> Vertices(TAbstractItem *item, std::size_t i) {
        std::vector<TDxVertex> out;
        for (const TDxPrimGroup &g : Groups(item, i))
            out.insert(out.end(), g.Vertices.begin(), g.Vertices.end());
        return out;
    }
};

TEST_F(Defects, LineAndBandInDarkRed) {
    TAbstractItem *line = MakeItem(S, LnDefectTypeCode, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    S.UpdateGraphics(FullTypeSet());
    ASSERT_EQ(S.TypeBatches(LnDefectTypeCode).size(), 2u);
    EXPECT_EQ(TypePrimCollection(S, LnDefectTypeCode, 0)->PrimType(), D3DPT_LINELIST);
    EXPECT_EQ(TypePrimCollection(S, LnDefectTypeCode, 1)->PrimType(), D3DPT_TRIANGLELIST);
    EXPECT_EQ(Groups(line, 0).size(), 2u) << "one line group per dense segment";
    for (std::size_t b = 0; b < 2; ++b)
        for (const TDxVertex &v : Vertices(line, b))
            EXPECT_EQ(v.color, MakeD3DColor(128, 0, 0, 255)) << "batch " << b;
    // The band lies 0.1 m either side of the line: on the first leg at y = +-0.1, on the second at
    // x = 10 +- 0.1 (the corner turns by 90 degrees and is cut, so its points lie off both).
    int onFirst = 0, onSecond = 0;
    for (const TDxVertex &v : Vertices(line, 1)) {
        if (v.x < 9.5f) {
            EXPECT_NEAR(std::fabs(v.y), 0.1, 1e-5) << v.x;
            ++onFirst;
        } else if (v.y > 0.5f) {
            EXPECT_NEAR(std::fabs(v.x - 10), 0.1, 1e-5) << v.y;
            ++onSecond;
        }
    }
    EXPECT_GT(onFirst, 0);
    EXPECT_GT(onSecond, 0);
}

TEST_F(Defects, TheAreaDefectIsOutlinedWithItsSharpCornersCutAndNotFilled) {
    auto *area = MakeAs<TSqDefectItem>(S, SqDefectTypeCode, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    ASSERT_TRUE(area);
    ASSERT_EQ(S.TypeBatches(SqDefectTypeCode).size(), 2u);
    EXPECT_EQ(TypePrimCollection(S, SqDefectTypeCode, 0)->Color(), MakeD3DColor(0, 0, 0, 255));
    S.UpdateGraphics(FullTypeSet());
    EXPECT_EQ(Groups(area, 0).size(), 4u) << "the closed outline";
    for (std::size_t b = 0; b < 2; ++b)
        for (const TDxVertex &v : Vertices(area, b))
            EXPECT_EQ(v.color, MakeD3DColor(128, 0, 0, 255)) << "batch " << b;
    // The band runs from vertex 0 round to it again; each of the three right angles it turns on the way
    // is cut into three points, 0.2 m before the corner, the corner and 0.2 m after it: 10 pieces of two
    // triangles instead of 4.
    const std::vector<TDxVertex> band = Vertices(area, 1);
    ASSERT_EQ(band.size(), 10u * 2 * 3);
    bool beforeFirstCorner = false;
    for (const TDxVertex &v : band)
        beforeFirstCorner |= std::fabs(v.x - 9.8f) < 1e-4 && std::fabs(std::fabs(v.y) - 0.1f) < 1e-4;
    EXPECT_TRUE(beforeFirstCorner);
    // Nothing covers the middle: only the band was added.
    const TXYZ inside{5, 5, 0};
    for (std::size_t i = 0; i < band.size(); i += 3) {
        const TDxVertex &a = band[i], &b = band[i + 1], &c = band[i + 2];
        const double d1 = (b.x - a.x) * (inside.y - a.y) - (b.y - a.y) * (inside.x - a.x);
        const double d2 = (c.x - b.x) * (inside.y - b.y) - (c.y - b.y) * (inside.x - b.x);
        const double d3 = (a.x - c.x) * (inside.y - c.y) - (a.y - c.y) * (inside.x - c.x);
        const bool covers = (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
        EXPECT_FALSE(covers) << "triangle " << i / 3;
    }
    // Picking still knows the inside.
    double d = 0;
    EXPECT_TRUE(area->HitTest(inside, d, 0.1));
}

} // namespace

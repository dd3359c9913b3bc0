// The sample street that `make run` opens carries a line-marking table of its own: every marking on it
// finds its record there, the table is not the shared default one (which a user may change), and it
// survives the street's save and load.
#include "exchange/RegisterExchange.h"
#include "model/ItemList.h"
#include "model/RazmetParams2.h"
#include "model/StreetStructure.h"
#include "objects/LineRazmetItem.h"

#include "support/TestSupport.h"
#include "tools/make-street/ObjectFillers.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> TableBytes(const TLnParamArray &params) {
    TMemoryStream s;
    WriteLnParams(s, params);
    return s.Bytes();
}

std::unique_ptr<TStreetStructure> LoadSample() {
    UseObjectClasses();
    RegisterExchangeObjects();
    return LoadStreetFile((sptest::SourceDir() / "examples" / "Street.zrv").string());
}

TEST(SampleStreet, CarriesALineMarkingTableOfItsOwnThatHoldsEveryMarkingsCode) {
    auto street = LoadSample();
    // What the file holds, before anything could fill in the default table.
    const TLnParamArray own = street->LnParams();
    ASSERT_FALSE(own.empty()) << "the sample falls back on the shared default table";
    TLnParamArray shared;
    LoadDefaultLnParams(shared);
    ASSERT_FALSE(shared.empty());
    EXPECT_NE(TableBytes(own), TableBytes(shared)) << "the sample's table is a copy of the default one";

    for (const TLnParamRec &rec : own) {
        SCOPED_TRACE(rec.Name.ToUtf8());
        EXPECT_EQ(FindLnParam(own, rec.Name), &rec - own.data()) << "a code stands twice";
        EXPECT_GT(rec.Period, 0);
        EXPECT_NE(rec.Disp1, rec.Disp2) << "a strip without width";
        EXPECT_TRUE(FindLnTexture(rec).has_value()) << rec.TextureFile.ToUtf8();
        EXPECT_FALSE(rec.Description.Empty());
    }
    const TItemList &markings = street->Lists(LineRazmetTypeCode);
    ASSERT_GT(markings.Count(), 0);
    for (int i = 0; i < markings.Count(); ++i) {
        const auto *marking = dynamic_cast<const TLineRazmetItem *>(markings.Items(i));
        ASSERT_NE(marking, nullptr);
        EXPECT_GE(FindLnParam(own, marking->Gost()), 0) << marking->Gost().ToUtf8();
    }
    EXPECT_EQ(TableBytes(street->GetLnRazmetParams()), TableBytes(own)) << "taking the table replaced it";
}

TEST(SampleStreet, KeepsItsLineMarkingTableThroughSaveAndLoad) {
    auto street = LoadSample();
    const std::vector<uint8_t> own = TableBytes(street->LnParams());
    sptest::TempDir dir;
    const std::string copy = dir.File("Sample.zrv");
    street->SaveToFile(copy);
    auto again = LoadStreetFile(copy);
    EXPECT_EQ(TableBytes(again->LnParams()), own);
}

} // namespace

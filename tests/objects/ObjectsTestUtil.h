#pragma once
// Helpers of the item-class tests: test classes for the base item classes at codes the road object units
// leave free, the real classes registered once, streets to and from bytes.
#include "engine/Cp1251.h"
#include "engine/DxPrimCollection.h"
#include "engine/StreetError.h"
#include "model/AbstractItem.h"
#include "model/BatchSeam.h"
#include "model/GuideAxisInfo.h"
#include "model/ItemTypeCodes.h"
#include "model/ItemTypes.h"
#include "model/LineItem.h"
#include "model/PointItem.h"
#include "model/PolygonItem.h"
#include "model/StreetStructure.h"
#include "objects/AxisItem.h"
#include "objects/OrientPointItem.h"
#include "support/StreetBuild.h"

#include "support/StreetBytes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace objtest {

using sptest::LoadBytes;
using sptest::MakeItem;
using sptest::MakeItemOn;
using sptest::SaveBytes;

// The codes the test classes take. Every item type has its real class by now; the plain figure takes the
// one code whose class (plan sheets) lives above these tests, and the other shapes are served by real
// classes without drawing or record fields that matter here: kilometre signs as plain points, pictures as
// oriented points, houses as a polygon type coded below the figure's, the linear defect as a line.
constexpr TItemTypeCode TestFigure = PlanDefineTypeCode, TestLine = LnDefectTypeCode,
                        TestPoint = KMSignTypeCode, TestOriented = PictureTypeCode,
                        TestCalcArea = CalcAreaTypeCode, TestAxis = AxisTypeCode, TestDefect = HouseTypeCode;

// The record idents of the test classes' codes.
inline const std::string FigureIdent = ItemTypeIdent(TestFigure).Bytes();
inline const std::string PointIdent = ItemTypeIdent(TestPoint).Bytes();

template <int Code> class TTestPolygon : public TPolygonItem {
public:
    static void ClassInitDrawBatches(TStreetStructure &s) {
        InitPolygonBatches(s, Code, MakeD3DColor(128, 128, 128, 255), MakeD3DColor(1, 1, 1, 255));
    }
    int GetTypeCode() const override { return Code; }
};

// Guide axes are the real class.
using TTestAxis = TAxisItem;

// The real item classes and the test classes, once per process.
void RegisterClasses();

// A fixture whose classes are registered before its members (streets among them) are made.
class TWithClasses : public ::testing::Test {
protected:
    TWithClasses() { RegisterClasses(); }
};

// The data files pointed at a folder of the test's for its run (empty unless the test fills it), the
// item textures' warnings collected.
class WithDataFiles : public TWithClasses {
protected:
    void SetUp() override;
    void TearDown() override;

    sptest::TempDir Dir_;
    std::optional<std::string> Old_;
    std::vector<std::string> Warnings;
};

template <class T> T *MakeAs(TStreetStructure &s, int code, std::initializer_list<TXYZ> points) {
    return dynamic_cast<T *>(MakeItem(s, code, points));
}

// The vertices of the item's live groups in entry `entry` of its type's batches, in the order added (none
// when the type has no such batch).
inline std::vector<TDxVertex> OwnVertices(TStreetStructure &s, const TAbstractItem &item, std::size_t entry) {
    std::vector<TDxVertex> out;
    const TItemBatches &batches = s.TypeBatches(item.GetTypeCode());
    const TDxPrimCollection *prims = entry < batches.size() ? PrimCollection(batches[entry].get()) : nullptr;
    for (std::size_t i = 0; prims && i < prims->Count(); ++i)
        if (!prims->Group(i).Deleted && prims->Group(i).Owner == item.Serial())
            out.insert(out.end(), prims->Group(i).Vertices.begin(), prims->Group(i).Vertices.end());
    return out;
}

// The bytes are a seed of the fuzz target: fuzz/corpus/<target>/<name> holds exactly them, so the seeds
// follow the records the tests pin. With STREETPLAN_WRITE_SEEDS set the file is written first (that is how
// the seeds are made).
void ExpectSeed(const std::string &target, const std::string &name, const std::vector<uint8_t> &bytes);

inline std::string W(const char *utf8) {
    return Cp(utf8).Bytes();
}

} // namespace objtest

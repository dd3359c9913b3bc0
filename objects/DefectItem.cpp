#include "objects/DefectItem.h"

#include "engine/DxPrimBuilders.h"
#include "model/ItemLayers.h"
#include "model/ItemTypes.h"
#include "model/StreetStructure.h"

namespace {

// Half the band's width, metres. The band has no picture: its period only asks for sharp corners to be
// cut, so that a tight turn does not mitre out far beyond the defect.
constexpr float BandHalf = 0.1f;
constexpr float BandPeriod = 10.0f;

void InitDefectBatches(TStreetStructure &street, int code, D3DCOLOR lineColor) {
    TItemBatchPtr lines = NewItemBatch(TBatchKind::Lines);
    lines->SetColor(lineColor);
    TItemBatchPtr band = NewItemBatch(TBatchKind::Triangles);
    band->SetColor(DefectColor());
    street.TypeBatches(code) = {lines, band};
}

// The dense line into batch 0 and the band along it into batch 1, both in the defect colour.
void AddDefectGraphics(TAbstractItem &item) {
    TStreetStructure *street = item.Street();
    if (!street)
        return;
    item.Points.EnsureGeometry();
    const TXYZArray &dense = item.Points.Dense();
    if (item.Points.Count() < 2 || dense.size() < 2)
        return;
    const int code = item.GetTypeCode();
    if (TDxPrimCollection *lines = TypePrimCollection(*street, code, 0)) {
        lines->SetLayerMask(PlanLayerMask);
        lines->SetColor(DefectColor());
        DxAddPolyline(*lines, item.Serial(), dense);
    }
    if (TDxPrimCollection *band = TypePrimCollection(*street, code, 1)) {
        band->SetLayerMask(PlanLayerMask);
        band->SetColor(DefectColor());
        DxAddThickPolyline(*band, item.Serial(), dense, BandHalf, -BandHalf, BandPeriod, 0, 1);
    }
}

} // namespace

D3DCOLOR DefectColor() {
    return MakeD3DColor(128, 0, 0, 255);
}

void TLnDefectItem::ClassInitDrawBatches(TStreetStructure &street) {
    InitDefectBatches(street, LnDefectTypeCode, DefectColor());
}

void TLnDefectItem::RebuildGraphics() {
    AddDefectGraphics(*this);
}

void TSqDefectItem::ClassInitDrawBatches(TStreetStructure &street) {
    InitDefectBatches(street, SqDefectTypeCode, MakeD3DColor(0, 0, 0, 255));
}

void TSqDefectItem::RebuildGraphics() {
    if (Points.Count() >= 3)
        Triangles();
    AddDefectGraphics(*this);
}

void RegisterDefectItems() {
    ItemClasses.Register(std::make_unique<TItemClassOf<TLnDefectItem>>(LnDefectTypeCode));
    ItemClasses.Register(std::make_unique<TItemClassOf<TSqDefectItem>>(SqDefectTypeCode));
}

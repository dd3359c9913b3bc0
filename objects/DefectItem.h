#pragma once
// Surface defects found on a survey: a linear defect (a crack, a rut) drawn as a polyline and an area
// defect (a pothole, a patch) drawn as a closed outline. Neither has data of its own beyond the common item
// fields; both show as a thin dark-red line with a 0.2 m dark-red band along it (around the area defect's
// outline, whose inside stays unfilled).
#include "model/ItemTypeCodes.h"
#include "model/LineItem.h"
#include "model/PolygonItem.h"

// The colour both defects draw in (128, 0, 0).
D3DCOLOR DefectColor();

class TLnDefectItem : public TLineItem {
public:
    // [0] the line, [1] the band, both dark red.
    static void ClassInitDrawBatches(TStreetStructure &street);
    int GetTypeCode() const override { return LnDefectTypeCode; }
    void RebuildGraphics() override;
};

class TSqDefectItem : public TPolygonItem {
public:
    // [0] the outline (black until the first rebuild), [1] the band, dark red.
    static void ClassInitDrawBatches(TStreetStructure &street);
    int GetTypeCode() const override { return SqDefectTypeCode; }
    // The outline and its band; the inside is triangulated (picking uses it) but not filled.
    void RebuildGraphics() override;
};

void RegisterDefectItems();

#pragma once
// The plan sheet the printing benchmarks share: an A1 sheet at 300 DPI (6661 x 9579 pixels of printable
// area) over the generated street of 10^5 vertices at 1:200, its width along the street, so that the street
// crosses every column of tiles.
#include "exchange/PlanDefineItem.h"
#include "exchange/RegisterExchange.h"
#include "model/StreetStructure.h"
#include "tools/make-street/ObjectFillers.h"
#include "tools/make-street/StreetGen.h"

namespace spbench {

struct TA1SheetScene {
    // The street's lists take their classes when it is made: the classes are registered first.
    bool Classes = (UseObjectClasses(), RegisterExchangeObjects(), true);
    TStreetStructure Street;
    TPlanDefineItem *Sheet = nullptr;

    TA1SheetScene() {
        GenerateStreet(Street, {.Vertices = 100000, .Seed = 7});
        Sheet = dynamic_cast<TPlanDefineItem *>(Street.Lists(PlanDefineTypeCode).AddNew());
        // The street runs along x from 0, 14 m wide: the sheet's width (119 m at 1:200) lies along it.
        Sheet->Points.InsertNewPoint(0, {-5, -80, 0});
        Sheet->Points.InsertNewPoint(1, {-4, -80, 0});
        Sheet->InitNewItem();
        Sheet->Format.Scale = 0.005;
        Sheet->Format.SheetWidth = 594;
        Sheet->Format.SheetHeight = 841;
        Street.UpdateGraphics(FullTypeSet());
    }
    // Tiles of the size over the printable area.
    int Tiles(int size) const {
        return ((Sheet->PrintWidthPx() - 1) / size + 1) * ((Sheet->PrintHeightPx() - 1) / size + 1);
    }
};

} // namespace spbench

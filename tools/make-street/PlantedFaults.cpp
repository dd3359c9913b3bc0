/*
 * Plants drawing faults of six kinds into a generated street and returns how many of each it
 * planted. For every `every`-th block it lays items in bands far below the street, at y from -200
 * down to -300 and x from the block's start. Add builds an item of a type code from shared point
 * records and new points, and Square builds a four-corner area from it. Faults that join items do
 * so by sharing one point record between them. With blocks 10 and every 3, blocks 0, 3, 6 and 9
 * get faults, so each count is 4 (AtypicalJoins 8).
 */
#include "PlantedFaults.h"

#include "StreetGen.h"

#include "model/ItemList.h"
#include "model/ItemTypeCodes.h"
#include "objects/DesignBlock.h"

#include <initializer_list>

namespace {

// Shared records go in before the new points, so they become the item's first vertices, in the
// order given.
TAbstractItem *Add(TStreetStructure &s, int code, std::initializer_list<TXYZ> points,
                   std::initializer_list<TStreetPointRec *> shared = {}) {
    TAbstractItem *item = s.Lists(code).AddNew();
    for (TStreetPointRec *r : shared)
        item->Points.Insert(item->Points.Count(), r);
    for (const TXYZ &p : points)
        item->Points.InsertNewPoint(item->Points.Count(), p);
    return item;
}

// Corners go in the order (x0,y0), (x1,y0), (x1,y1), (x0,y1), so PointRec(0) to PointRec(3) of the
// result are these four corners.
TAbstractItem *Square(TStreetStructure &s, int code, float x0, float y0, float x1, float y1) {
    return Add(s, code, {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}});
}

} // namespace

TPlantedFaults PlantPasspFaults(TStreetStructure &s, int blocks, int every) {
    TPlantedFaults n;
    // A step of zero or less plants nothing and returns all counts at zero; without this the loop
    // below would never advance.
    if (every <= 0)
        return n;
    for (int b = 0; b < blocks; b += every) {
        // Each planted set starts at its block's offset along x, so sets of different blocks lie
        // apart.
        const float x = float(b * StreetGenBlockLength());
        // Each fault in a band of its own, far below the street.
        Add(s, BortTypeCode, {{x, -200, 0}, {x + 5, -200, 0}});
        n.UnattachedCurbs++;

        TAbstractItem *road = Square(s, RoadWayTypeCode, x, -220, x + 5, -215);
        // The lawn starts on the road's corner (x, -220), then runs to (x+2.5, -220.05), which is
        // 5 cm below the road's lower edge at y = -220.
        Add(s, GazonTypeCode, {{x + 2.5f, -220.05f, 0}, {x + 2.5f, -225, 0}}, {road->Points.PointRec(0)});
        n.PointsNearOutline++;

        road = Square(s, RoadWayTypeCode, x, -240, x + 5, -235);
        TAbstractItem *lawn =
            Add(s, GazonTypeCode, {{x + 10, -240, 0}, {x + 10, -235, 0}}, {road->Points.PointRec(1)});
        // The lawn's vertices become road corner 1 (x+5, -240), (x+10, -240), (x+10, -235) and
        // road corner 2 (x+5, -235), so it touches the road along x = x+5.
        lawn->Points.Insert(3, road->Points.PointRec(2));
        Add(s, BortTypeCode, {},
            {road->Points.PointRec(0), road->Points.PointRec(1), lawn->Points.PointRec(1)});
        n.CurbSplits++;

        TAbstractItem *manhole = Add(s, KolodTypeCode, {{x, -260, 0}});
        Add(s, KolodTypeCode, {}, {manhole->Points.PointRec(0)});
        // The block's vertex is shared with a second block below, and both get the same name;
        // together with the two manholes this adds 2 to AtypicalJoins.
        auto *block = dynamic_cast<TDesignBlockItem *>(Add(s, DesignBlockTypeCode, {{x + 3, -260, 0}}));
        auto *twin =
            dynamic_cast<TDesignBlockItem *>(Add(s, DesignBlockTypeCode, {}, {block->Points.PointRec(0)}));
        block->SetBlockName(Cp("Скамья"));
        twin->SetBlockName(Cp("Скамья"));
        n.AtypicalJoins += 2;

        road = Square(s, RoadWayTypeCode, x, -280, x + 5, -275);
        for (int i = 0; i < 2; ++i)
            Add(s, BortTypeCode, {}, {road->Points.PointRec(0), road->Points.PointRec(1)});
        n.DuplicateEdges++;

        Square(s, RoadWayTypeCode, x, -300, x + 5, -295);
        // The sidewalk spans x+2..x+3 and y -296..-294, and the road's top edge is y = -295, so 1
        // m x 1 m of it lies on the road.
        Square(s, TrotuarTypeCode, x + 2, -296, x + 3, -294);
        n.AreaOverlaps++;
    }
    return n;
}

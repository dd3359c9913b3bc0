#pragma once
// Drawing faults planted in a street at a known rate, for the passport checks' tests and benchmark: every
// `every` blocks of a generated street get, well below the street, one of each kind, each making exactly
// one finding of its check and none of the others.
#include "model/StreetStructure.h"

struct TPlantedFaults {
    int UnattachedCurbs = 0;   // a curb bordering nothing
    int PointsNearOutline = 0; // a lawn vertex 5 cm off a road way's edge
    int CurbSplits = 0;        // a curb along a road way, then along a lawn
    int AtypicalJoins = 0;     // two manholes on one vertex, two blocks of one name on another
    int DuplicateEdges = 0;    // a curb doubled on a road way's edge
    int AreaOverlaps = 0;      // a sidewalk 1 m² into a road way
};

TPlantedFaults PlantPasspFaults(TStreetStructure &street, int blocks, int every);

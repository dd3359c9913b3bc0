#pragma once
// The drawing checks a street's passport depends on: curbs not attached to the surfaces they border,
// vertices floating just off a neighbour's outline, curbs bordering different surfaces along their length,
// odd point joins and doubled blocks or manholes, doubled edges, overlapping surfaces. Each check reads the
// street and lists its findings as a report table whose rows carry the offending items; where it can name
// the place, it makes the bad vertex or edge the item's current point (nothing saved changes).
#include "shell/ReportTable.h"

#include <array>

class TStreetStructure;

enum class TPasspCheck {
    UnattachedCurbs,
    PointsNearOutline,
    CurbSplit,
    AtypicalJoins,
    DuplicateEdges,
    AreaOverlaps
};

// The message limits offered: "10", "100", "Все".
constexpr int PasspCheckNoLimit = 2147483647;

struct TPasspCheckInfo {
    TPasspCheck Check;
    const char *ButtonName; // the check window's button
    const char *Caption;    // its caption
    const char *Title;      // the table window's caption
    const char *Header;     // the column's name
};

// The checks in the order of the window's buttons.
const std::array<TPasspCheckInfo, 6> &PasspChecks();
const TPasspCheckInfo &PasspCheckInfo(TPasspCheck check);

// Runs the check over the street: the count line, "#", the header, then one row per finding, its item as
// the row's object. A limited check or scan adds no row once the table holds `limit` rows; the doubled
// block and manhole scans are not limited.
TReportTable RunPasspCheck(TPasspCheck check, TStreetStructure &street, int limit = PasspCheckNoLimit);

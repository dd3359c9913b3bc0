#pragma once
// Projection onto a point list when the nearest dense segment is already known (found for many points at
// once through a TNearestSegmentGrid of the list's dense polyline): what TPointList::Project does after its
// own search.
#include "engine/NearestSegment.h"
#include "model/PointList.h"

// k: what NearestSegmentIndex gives for the point on the list's dense polyline (the geometry built). False
// (outputs unchanged) when there is no dense segment or k is none. The grid, when given, is the one of
// that polyline, and spares the projection onto segment k the work the grid did once.
bool ProjectOnDenseSegment(const TPointList &list, int k, const TXYZ &point, float &t, float &along,
                           float &offset, const TNearestSegmentGrid *grid = nullptr);

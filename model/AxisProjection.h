#pragma once
// Projection onto a point list when the nearest dense segment is already known (found for many points at
// once through a TNearestSegmentGrid of the list's dense polyline): what TPointList::Project does after its
// own search.
#include "model/PointList.h"

// k: what NearestSegmentIndex gives for the point on the list's dense polyline (the geometry built). False
// (outputs unchanged) when there is no dense segment or k is none.
bool ProjectOnDenseSegment(const TPointList &list, int k, const TXYZ &point, float &t, float &along,
                           float &offset);

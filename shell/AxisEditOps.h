#pragma once
// Vertex edits in the coordinates of a measuring axis, on the model alone: X is the station along the axis
// and Y the offset to its left, both from the axis's zero. Every edit works on distinct shared vertices (a
// vertex used by two selected items moves once), keeps each vertex's height, and is decided as a whole: a
// result that is not finite, or an item that would lose vertices on reading, refuses it with nothing moved.
//
// Only an axis made of at least two points at distinct plan positions measures anything; on any other the
// edits change nothing.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "engine/ContourCoords.h"
#include "shell/PointEditOps.h"
#endif

#include <cstdint>
#include <span>

class TAbstractItem;

enum class TAxisCoordinate { X, Y };

// The station and offset of a plan point; false without an axis or for a point that cannot be located.
bool AxisCoordinatesOf(const TContourCoords &axis, const TXYZ &p, float &x, float &y);

// The item's vertex to the plan point at (x, y) (every item sharing it follows).
TEditResult MoveVertexInAxis(TAbstractItem &item, int index, const TContourCoords &axis, float x, float y);
// Every distinct vertex of the items shifted by (dx, dy) in axis coordinates.
TEditResult ShiftInAxis(std::span<TAbstractItem *const> items, const TContourCoords &axis, double dx,
                        double dy);
// Every distinct vertex of the items keeps its other coordinate and takes the value in this one.
TEditResult ArrangeInAxis(std::span<TAbstractItem *const> items, const TContourCoords &axis,
                          TAxisCoordinate which, float value);
// Every distinct vertex keeps its other coordinate; this one is multiplied by the factor (-1 mirrors across
// the axis or the zero station).
TEditResult ScaleInAxis(std::span<TAbstractItem *const> items, const TContourCoords &axis,
                        TAxisCoordinate which, float factor);

// The smallest and largest station over every vertex of the items; false when none can be located.
bool AxisStationRange(std::span<TAbstractItem *const> items, const TContourCoords &axis, float &first,
                      float &last);

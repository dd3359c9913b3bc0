#pragma once
// The street utilities of the main menu that work on a street directly: reference axes taken from the areas
// around items, a street straightened along its main axis, and the texts of the drawing-rate test and of an
// item's contour. (Merging equal points is the model's MergeEqualPoints.)
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "model/StreetStructure.h"
#endif

#include <QString>

#include <cstdint>
#include <vector>

class TAbstractItem;

// Every curb, design line, design block, manhole, grating and stop without a reference axis whose points all
// lie in areas (polygon items; the first one found for each point) whose reference axes are one and the same
// takes that axis. Returns how many items took one.
int AssignRefAxesByAreas(TStreetStructure &street);

// A stretch of the straightened street: from its station on the main axis, lengths along the axis are
// multiplied by the coefficient.
struct TLinearScale {
    double Station = 0, Coefficient = 1;
};
constexpr const char *LinearScaleGroup = "Tech_LinearScMode";
// The street's main axis when it has at least two points; nullptr otherwise.
TAbstractItem *StraighteningAxis(const TStreetStructure &street);
// The stretches the guide axes of the group "Tech_LinearScMode" (two points at least) give, by station: each
// starts where its first point projects onto the main axis, its coefficient is its second comment read as a
// number (1 when it is none). Without such an axis: one stretch from station 0 with coefficient 1.
std::vector<TLinearScale> LinearScales(const TStreetStructure &street, TAbstractItem &mainAxis);
// Moves every vertex of `copy` (the street copied) to (distance along the stretches, offset from the axis, z)
// of its projection onto the source street's main axis. False (nothing moved) without a main axis.
bool StraightenCopy(const TStreetStructure &source, TStreetStructure &copy);

// " FPS <rate>", then the vertices the batches held and drew in the last frame.
QString FpsText(double framesPerSecond, uint64_t totalPoints, uint64_t drawnPoints);
// "x&y#" for every point of the item's dense polyline, three decimals each.
QString ContourString(TAbstractItem &item);
// "Количество произведенных слияний " and the count, five places wide.
QString MergeCountText(int merges);

#pragma once
// Merging equal points: vertices of a street that lie within a tolerance of each other become one shared
// vertex, so that items drawn or imported apart join at their ends (and the point editor can link them).
#include "model/StreetStructure.h"

// Street units: 5 cm.
constexpr double EqualPointsTolerance = 0.05;

// Every vertex used by some item, in order of x, is compared with the ones after it whose x lies within
// the tolerance; when the 3-D distance is within it too, the later vertex b goes into the earlier one a:
// each item using b (the last user first) takes a in its place, or, when it holds a already, drops b,
// unless that would take it below its minimum number of vertices (it then keeps b). A vertex merged away
// stays in the pool without users and joins nothing more. Returns the number of merges; the street is
// marked modified when there was one. Nothing is redrawn or told here.
int MergeEqualPoints(TStreetStructure &street, double tolerance = EqualPointsTolerance);

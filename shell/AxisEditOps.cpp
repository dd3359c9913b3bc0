/*
 * Moves plan vertices by rewriting their station and offset along a measuring axis. The public
 * edits collect the distinct vertex records of the items. MoveInAxis then locates each record,
 * lets a small function change its axis coordinates, turns them back into plan points at the old
 * height and hands every position at once to MoveRecords. A single record that cannot be located
 * stops the whole edit before anything moves, whereas AxisStationRange just skips such vertices.
 */
#include "shell/AxisEditOps.h"

#include "model/AbstractItem.h"
#include "model/PointList.h"
#include "model/PointStructure.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <unordered_set>
#include <vector>

namespace {

// The distinct vertices of the items, in order of first use.
std::vector<TStreetPointRec *> DistinctRecords(std::span<TAbstractItem *const> items) {
    // The vector keeps first-use order and the set drops repeats, so a vertex shared by two items
    // is moved once; null items are skipped.
    std::vector<TStreetPointRec *> records;
    std::unordered_set<const TStreetPointRec *> seen;
    for (const TAbstractItem *item : items)
        if (item != nullptr)
            for (TStreetPointRec *rec : item->Points.Refs())
                if (seen.insert(rec).second)
                    records.push_back(rec);
    return records;
}

using TAxisMap = std::function<void(float &x, float &y)>;

// Each record located, its axis coordinates mapped, and placed back at its own height.
TEditResult MoveInAxis(std::span<TStreetPointRec *const> records, const TContourCoords &axis,
                       const TAxisMap &map) {
    if (!axis.IsAxis() || records.empty())
        return TEditResult::NoChange();
    TXYZArray positions;
    positions.reserve(records.size());
    for (const TStreetPointRec *rec : records) {
        const TXYZ p = rec->Position();
        float x = 0, y = 0;
        // Nothing has been moved yet, so one unlocatable vertex leaves every vertex where it was.
        if (!AxisCoordinatesOf(axis, p, x, y))
            return TEditResult::NoChange();
        const float x0 = x, y0 = y;
        map(x, y);
        // A vertex whose coordinates stay stays put: placing it back would only add rounding.
        if (x == x0 && y == y0) {
            positions.push_back(p);
            continue;
        }
        TXYZ q = axis.PointAt(x, y);
        // PointAt's height is replaced, so each vertex keeps its own z.
        q.z = p.z;
        positions.push_back(q);
    }
    // positions lines up with records index by index.
    return MoveRecords(records, positions);
}

} // namespace

bool AxisCoordinatesOf(const TContourCoords &axis, const TXYZ &p, float &x, float &y) {
    float index = 0;
    // Locate gives the offset before the station, so y gets the offset and x the station; index is
    // not used.
    return axis.IsAxis() && axis.Locate(p, index, y, x);
}

TEditResult MoveVertexInAxis(TAbstractItem &item, int index, const TContourCoords &axis, float x, float y) {
    if (!item.Points.IsValidIndex(index))
        return TEditResult::NoChange();
    // A one-element array, so the single vertex goes through the same path as a selection.
    TStreetPointRec *const rec[] = {item.Points.PointRec(index)};
    return MoveInAxis(rec, axis, [x, y](float &s, float &o) {
        s = x;
        o = y;
    });
}

TEditResult ShiftInAxis(std::span<TAbstractItem *const> items, const TContourCoords &axis, double dx,
                        double dy) {
    // A zero shift returns at once, without locating anything.
    if (dx == 0 && dy == 0)
        return TEditResult::NoChange();
    return MoveInAxis(DistinctRecords(items), axis, [dx, dy](float &s, float &o) {
        // Added in double and rounded to float: station 100.5 plus 0.25 gives 100.75.
        s = float(s + dx);
        o = float(o + dy);
    });
}

TEditResult ArrangeInAxis(std::span<TAbstractItem *const> items, const TContourCoords &axis,
                          TAxisCoordinate which, float value) {
    return MoveInAxis(DistinctRecords(items), axis,
                      [which, value](float &s, float &o) { (which == TAxisCoordinate::X ? s : o) = value; });
}

TEditResult ScaleInAxis(std::span<TAbstractItem *const> items, const TContourCoords &axis,
                        TAxisCoordinate which, float factor) {
    return MoveInAxis(DistinctRecords(items), axis, [which, factor](float &s, float &o) {
        float &v = which == TAxisCoordinate::X ? s : o;
        // With Y and -1, an offset of 3 becomes -3, a mirror across the axis.
        v = float(double(v) * factor);
    });
}

bool AxisStationRange(std::span<TAbstractItem *const> items, const TContourCoords &axis, float &first,
                      float &last) {
    if (!axis.IsAxis())
        return false;
    // lo starts at +infinity and hi at -infinity, so when no vertex is located lo > hi and the
    // result is false.
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    for (const TAbstractItem *item : items) {
        if (item == nullptr)
            continue;
        for (const TStreetPointRec *rec : item->Points.Refs()) {
            float index = 0, offset = 0, station = 0;
            // Unlike the edits, a vertex that cannot be located is skipped here.
            if (!axis.Locate(rec->Position(), index, offset, station))
                continue;
            lo = std::min(lo, station);
            hi = std::max(hi, station);
        }
    }
    if (lo > hi)
        return false;
    first = lo;
    last = hi;
    return true;
}

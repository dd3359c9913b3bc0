#include "model/MergePoints.h"

#include "model/AbstractItem.h"
#include "model/PointList.h"
#include "model/PointStructure.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

double Distance3(const TStreetPointRec &a, const TStreetPointRec &b) {
    const double dx = double(b.X()) - a.X(), dy = double(b.Y()) - a.Y(), dz = double(b.Z()) - a.Z();
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// b into a, in every list using b; true when some list changed.
bool MergeInto(TStreetPointRec *a, TStreetPointRec *b) {
    // The lists change b's users while they are walked.
    const std::vector<TPointList *> users(b->Owners.begin(), b->Owners.end());
    bool changed = false;
    for (auto it = users.rbegin(); it != users.rend(); ++it) {
        TPointList *list = *it;
        const int at = list->IndexOfRec(b);
        if (at < 0)
            continue;
        const TAbstractItem *owner = list->GetOwner();
        const int minimum = owner ? owner->MinPointCount() : 0;
        if (list->IndexOfRec(a) < 0) {
            list->Delete(at);
            list->Insert(at, a);
            // A list refuses a vertex on top of its neighbour: b then only leaves it, as when the list holds
            // a already, unless that takes the item below its minimum.
            if (list->IndexOfRec(a) < 0 && list->Count() < minimum) {
                list->Insert(at, b);
                continue;
            }
            changed = true;
            continue;
        }
        if (list->Count() - 1 < minimum)
            continue; // an item below its minimum would be dropped on the next load
        list->Delete(at);
        changed = true;
    }
    return changed;
}

} // namespace

int MergeEqualPoints(TStreetStructure &street, double tolerance) {
    TPointStructure &pool = street.Pool();
    std::vector<TStreetPointRec *> points;
    points.reserve(static_cast<std::size_t>(pool.Count()));
    for (int i = 0; i < pool.Count(); ++i)
        if (!pool.Points(i)->Owners.empty())
            points.push_back(pool.Points(i));
    std::stable_sort(points.begin(), points.end(),
                     [](const TStreetPointRec *p, const TStreetPointRec *q) { return p->X() < q->X(); });

    int merges = 0;
    std::size_t i = 0, j = 1;
    while (j < points.size()) {
        TStreetPointRec *a = points[i], *b = points[j];
        if (std::fabs(double(a->X()) - b->X()) > tolerance) {
            ++i;
            j = i + 1;
            continue;
        }
        // A vertex already merged away has no users left to give or take.
        if (!a->Owners.empty() && !b->Owners.empty() && Distance3(*a, *b) <= tolerance && MergeInto(a, b))
            ++merges;
        ++j;
    }
    if (merges > 0)
        street.SetModified();
    return merges;
}

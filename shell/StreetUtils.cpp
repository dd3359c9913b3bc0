/*
 * Implements the street utilities. AssignRefAxesByAreas gathers the polygon items as areas and
 * gives an unreferenced item the single axis its points' areas share. StraightenCopy checks for an
 * axis with StraighteningAxis and takes its stretches from LinearScales. It then projects each
 * vertex of the copy onto the source's main axis through a nearest-segment grid and converts the
 * station by those stretches. Finally it tells the copy that all its points moved. The text
 * helpers only format numbers.
 */
#include "shell/StreetUtils.h"

#include "engine/Cp1251Qt.h"
#include "engine/NearestSegment.h"
#include "engine/NumText.h"
#include "model/AbstractItem.h"
#include "model/AxisProjection.h"
#include "model/ItemTypeCodes.h"
#include "model/PointStructure.h"
#include "model/PolygonItem.h"

#include <algorithm>

namespace {

// The first area (in type-code and list order) that holds the point.
TAbstractItem *AreaAt(const std::vector<TAbstractItem *> &areas, const TXYZ &p) {
    // The first match wins, so overlapping areas resolve by type-code and list order.
    for (TAbstractItem *area : areas) {
        // Inside only: with a distance allowed, a point near an area's outline would count as in it.
        double d = 0;
        if (area->HitTest(p, d, 0))
            return area;
    }
    return nullptr;
}

} // namespace

int AssignRefAxesByAreas(TStreetStructure &street) {
    std::vector<TAbstractItem *> areas;
    // The break skips the rest of a list once an item is not a polygon, relying on each list
    // holding one class.
    for (int code = 0; code < ItemTypeCount; ++code)
        for (const auto &item : street.Lists(code)) {
            // A list holds items of one class.
            if (!dynamic_cast<TPolygonItem *>(item.get()))
                break;
            areas.push_back(item.get());
        }
    int assigned = 0;
    for (int code :
         {BortTypeCode, DesignLineTypeCode, DesignBlockTypeCode, KolodTypeCode, ReshetTypeCode, StopTypeCode})
        for (const auto &item : street.Lists(code)) {
            // An item that already has a reference axis is never reassigned.
            if (item->GetReferAxis() != nullptr || item->Points.Count() == 0)
                continue;
            std::vector<TAbstractItem *> axes;
            bool inAreas = true;
            for (int i = 0; i < item->Points.Count() && inAreas; ++i) {
                TAbstractItem *area = AreaAt(areas, item->Points.GetPoint(i));
                // A single point outside every area stops the loop and rejects the item.
                inAreas = area != nullptr;
                TAbstractItem *axis = area ? area->GetReferAxis() : nullptr;
                // Areas without an axis add nothing. An item lying across an area with axis A and
                // one without any therefore still takes A.
                if (axis && std::find(axes.begin(), axes.end(), axis) == axes.end())
                    axes.push_back(axis);
            }
            // Points in areas of two different axes give two entries, so the item is left
            // unassigned.
            if (inAreas && axes.size() == 1) {
                item->SetReferAxis(axes.front());
                ++assigned;
            }
        }
    return assigned;
}

TAbstractItem *StraighteningAxis(const TStreetStructure &street) {
    TAbstractItem *axis = street.GetMainAxis();
    // A one-point axis has no segment to project onto.
    return axis && axis->Points.Count() >= 2 ? axis : nullptr;
}

std::vector<TLinearScale> LinearScales(const TStreetStructure &street, TAbstractItem &mainAxis) {
    std::vector<TLinearScale> scales;
    for (const auto &guide : street.Lists(AxisTypeCode)) {
        if (guide->Points.Count() < 2 || !SameText(guide->GroupName(), Cp1251String(LinearScaleGroup)))
            continue;
        float t = 0, along = 0, offset = 0;
        // A guide whose first point does not project is dropped.
        if (!mainAxis.Points.Project(guide->Points.GetPoint(0), t, along, offset))
            continue;
        TLinearScale s{along, 1};
        double coefficient = 0;
        // An unreadable second comment leaves the coefficient at 1.
        if (TryStrToFloat(guide->Comment2().Bytes(), coefficient))
            s.Coefficient = coefficient;
        // Before the first with a greater station: equal stations keep the order they came in.
        const auto at = std::find_if(scales.begin(), scales.end(),
                                     [&](const TLinearScale &o) { return o.Station > s.Station; });
        scales.insert(at, s);
    }
    if (scales.empty())
        scales.push_back({});
    return scales;
}

bool StraightenCopy(const TStreetStructure &source, TStreetStructure &copy) {
    TAbstractItem *axis = StraighteningAxis(source);
    if (!axis)
        return false;
    const std::vector<TLinearScale> scales = LinearScales(source, *axis);
    std::vector<double> base(scales.size(), 0);
    // base[k] is the straightened distance where stretch k starts. For stretches (0,1), (100,2)
    // and (150,1), base is 0, 100 and 200.
    for (size_t k = 0; k + 1 < scales.size(); ++k)
        base[k + 1] = base[k] + (scales[k + 1].Station - scales[k].Station) * scales[k].Coefficient;
    // Every vertex is projected: the nearest segment of the axis is found through a grid of its segments.
    axis->Points.EnsureGeometry();
    const TNearestSegmentGrid grid(axis->Points.Dense());
    TPointStructure &pool = copy.Pool();
    for (int i = 0; i < pool.Count(); ++i) {
        TStreetPointRec *rec = pool.Points(i);
        const TXYZ p = rec->Position();
        float t = 0, along = 0, offset = 0;
        // A vertex that fails to project keeps its position.
        if (!ProjectOnDenseSegment(axis->Points, grid.Nearest(p), p, t, along, offset, &grid))
            continue;
        size_t k = 0;
        // The last stretch whose station is not above `along` is chosen. Before the first station,
        // stretch 0 is used, so x can come out negative. With the stretches above, along 120 gives
        // k=1 and x=(120−100)·2+100=140.
        while (k + 1 < scales.size() && along > scales[k + 1].Station)
            ++k;
        const double x = (along - scales[k].Station) * scales[k].Coefficient + base[k];
        // The offset from the axis becomes y, and z is kept.
        rec->SetPosition({static_cast<float>(x), offset, rec->Z()});
    }
    // Every item's outline, place in the item index and drawing follow its moved vertices.
    copy.AllPointsMoved();
    return true;
}

QString FpsText(double framesPerSecond, uint64_t totalPoints, uint64_t drawnPoints) {
    return QStringLiteral(" FPS ") + QString::fromStdString(FormatFixed(framesPerSecond, 2, 2)) +
           QStringLiteral("\nОбщее количество точек") + QString::number(totalPoints) +
           QStringLiteral("\nИз них прорисовано ") + QString::number(drawnPoints);
}

QString ContourString(TAbstractItem &item) {
    item.Points.EnsureGeometry();
    QString text;
    for (const TXYZ &p : item.Points.Dense())
        text += QString::fromStdString(FormatFixed(p.x, 3, 3) + '&' + FormatFixed(p.y, 3, 3) + '#');
    return text;
}

QString MergeCountText(int merges) {
    // The count is padded on the left to five characters, so 42 becomes "   42". Longer counts are
    // not cut.
    return QStringLiteral("Количество произведенных слияний ") +
           QString::fromStdString(IntToStr(merges)).rightJustified(5, u' ');
}

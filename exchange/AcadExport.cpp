/*
 * Maps plan items into drawing coordinates with a bilinear map fixed by four corner points, then
 * adds them to a CAD document as polylines or block references and collects the new entities'
 * handles. DefaultBilinearMap first fills in the square and corners (SetupBilinearMap) and then
 * derives the coefficients (CalcBilinearCoefficients), which MapBilinear needs. AcadExportItems
 * maps every item before its first CAD call, so a refused item leaves the document untouched.
 * AcadSelectByHandles then takes those handles and selects the entities through command strings.
 */
#include "exchange/AcadExport.h"

#include "model/AbstractItem.h"

#include <cmath>
#include <vector>

void SetupBilinearMap(TBilinearMapRec &m) {
    // Zeroing first leaves A, C, D and E at zero, so MapBilinear on this record alone would send
    // every point to (P3X, P3Y).
    m = {};
    m.XMin = -10000;
    m.XMax = 10000;
    m.YMin = -10000;
    m.YMax = 10000;
    m.P1X = 405887.334919201;
    m.P1Y = 6211954.55994608;
    m.P2X = 425877.266689806;
    m.P2Y = 6211563.72100741;
    m.P3X = 405496.866466264;
    m.P3Y = 6191964.10996454;
    m.P4X = 425486.878911212;
    m.P4Y = 6191574.09650562;
}

void CalcBilinearCoefficients(TBilinearMapRec &m) {
    using L = long double;
    // A is the drawing step per plan unit along the bottom edge (P3 to P4) and C the step along
    // the left edge (P3 to P1). D and E are the twists of the right and top edges against them.
    // With the default square, w = h = 20000.
    const L w = L(m.XMax) - m.XMin, h = L(m.YMax) - m.YMin;
    const L ax = (L(m.P4X) - m.P3X) / w, ay = (L(m.P4Y) - m.P3Y) / w;
    const L cx = (L(m.P1X) - m.P3X) / h, cy = (L(m.P1Y) - m.P3Y) / h;
    m.AX = double(ax);
    m.AY = double(ay);
    m.CX = double(cx);
    m.CY = double(cy);
    // MapBilinear halves D and E and uses both, so the coefficient of u·w is (P2 - P1 - P4 + P3) /
    // (w h). Tracing the corner (XMax, YMax) gives P3 + (P4 - P3) + (P1 - P3) + (P2 - P1 - P4 +
    // P3) = P2; the other three corners come out as P1, P3 and P4.
    m.DX = double(((L(m.P2X) - m.P4X) / h - cx) / w);
    m.DY = double(((L(m.P2Y) - m.P4Y) / h - cy) / w);
    m.EX = double(((L(m.P2X) - m.P1X) / w - ax) / h);
    m.EY = double(((L(m.P2Y) - m.P1Y) / w - ay) / h);
}

void MapBilinear(const TBilinearMapRec &m, double x, double y, double &X, double &Y) {
    // u and w are offsets from the square's lower left corner. (XMin, YMin) gives u = w = 0 and
    // lands exactly on (P3X, P3Y); (XMax, YMin) gives u = 20000, w = 0 and lands on P4.
    const double u = x - m.XMin, w = y - m.YMin;
    X = (0.5 * m.EX * w + m.AX) * u + m.P3X + (0.5 * m.DX * u + m.CX) * w;
    Y = (0.5 * m.EY * w + m.AY) * u + m.P3Y + (0.5 * m.DY * u + m.CY) * w;
}

TBilinearMapRec DefaultBilinearMap() {
    TBilinearMapRec m;
    SetupBilinearMap(m);
    CalcBilinearCoefficients(m);
    return m;
}

void AcadSelectByHandles(const TCadObject &document, const QStringList &handles) {
    // Every step is a separate SendCommand: the AutoLISP forms build a selection set, make it the
    // current selection, release the variable and regenerate. With no handles, an empty set is
    // still made and selected.
    auto send = [&document](const QString &command) { document->Call("SendCommand", {TCadValue(command)}); };
    send(QStringLiteral("(setq temp_ss (ssadd))\r"));
    for (const QString &h : handles)
        send(QStringLiteral("(ssadd (handent \"") + h + QStringLiteral("\") temp_ss)\r"));
    send(QStringLiteral("(sssetfirst nil temp_ss)\r"));
    send(QStringLiteral("(setq temp_ss nil)\r"));
    send(QStringLiteral("_regen\r"));
}

namespace {

QString ItemName(const TAbstractItem &item) {
    return QStringLiteral("«") + QString::fromStdString(item.GetDisplayName().ToUtf8()) +
           QStringLiteral("» № ") + QString::number(item.ID());
}

// An item's geometry in the drawing's coordinates, worked out before any call is made.
struct TMapped {
    TAbstractItem *Item;
    bool Blocks;
    TXYZArray_Dbl Points;
};

} // namespace

QStringList AcadExportItems(const TCadObject &document, std::span<TAbstractItem *const> items,
                            const QString &layer, const QString &block) {
    // The layer is checked before anything is mapped, so without a layer the export is refused
    // even when items is empty.
    if (layer.isEmpty())
        throw EAcadExportError("Должен быть выбран слой для экспорта.");
    const TBilinearMapRec map = DefaultBilinearMap();
    std::vector<TMapped> mapped;
    mapped.reserve(items.size());
    for (TAbstractItem *item : items) {
        // The dense points are made on demand. An item with fewer than two of them is exported as
        // block references at its own points instead of a polyline.
        item->Points.EnsureGeometry();
        const TXYZArray &dense = item->Points.Dense();
        TMapped m{item, dense.size() < 2, {}};
        const TXYZArray source = m.Blocks ? item->Points.GetPoints() : dense;
        // The block is demanded only for point-like items that have points, so an export without
        // such items may leave the block empty.
        if (m.Blocks && !source.empty() && block.isEmpty())
            throw EAcadExportError("Должен быть выбран блок для экспорта точечных объектов.");
        for (const TXYZ &p : source) {
            TXYZ_Dbl d;
            MapBilinear(map, p.x, p.y, d.x, d.y);
            // A non-finite result refuses the whole export, naming the item, before any CAD call
            // is made.
            if (!std::isfinite(d.x) || !std::isfinite(d.y))
                throw EAcadExportError((QStringLiteral("Объект ") + ItemName(*item) +
                                        QStringLiteral(" не экспортирован: координаты не числа"))
                                           .toStdString());
            m.Points.push_back(d);
        }
        mapped.push_back(std::move(m));
    }
    QStringList handles;
    for (const TMapped &m : mapped) {
        // Only ECadError is wrapped with the item's name; other exceptions pass through unchanged.
        try {
            TCadObject entity;
            if (m.Blocks) {
                for (const TXYZ_Dbl &p : m.Points) {
                    // One reference is made per mapped point, unscaled and unrotated; each gets
                    // the layer and adds its own handle.
                    AcadInsertBlockD(document, p, block, 1, 1, 1, 0, entity);
                    entity->Put("Layer", layer);
                    handles.append(CadStringOf(entity->Get("Handle"), "Handle"));
                }
            } else {
                AcadAddPolylineD(document, m.Points, entity);
                entity->Put("Layer", layer);
                handles.append(CadStringOf(entity->Get("Handle"), "Handle"));
            }
        } catch (const ECadError &e) {
            throw EAcadExportError((QStringLiteral("Объект ") + ItemName(*m.Item) +
                                    QStringLiteral(" не экспортирован: ") + QString::fromStdString(e.what()))
                                       .toStdString());
        }
    }
    return handles;
}

/*
 * Builds a plan similarity from two point pairs and moves every vertex of a street by it.
 * TwoPointSimilarity divides the target offset by the reference offset as complex numbers to get A
 * and B. Apply and Matrix then use A and B with the stored first reference and first target.
 * TransformStreetPoints first runs FirstFault over every item of every type list. It then computes
 * every pool vertex into a separate array and writes positions back only once all of them are
 * finite, so a refusal at either stage leaves the street untouched.
 */
#include "video/StreetTransform.h"

#include "model/AbstractItem.h"
#include "model/ItemList.h"
#include "model/PointStructure.h"
#include "model/StreetStructure.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>
#include <utility>
#include <vector>

double TTwoPointSimilarity::Scale() const {
    // The modulus |A + iB|; e.g. A = 0, B = 2 gives 2, a quarter turn with doubling.
    return std::hypot(A, B);
}

double TTwoPointSimilarity::TurnDegrees() const {
    double turn = std::atan2(B, A) * 180 / std::numbers::pi;
    // atan2 yields (-180, 180]; a negative turn moves up by 360.
    if (turn < 0)
        turn += 360;
    // A tiny negative turn plus 360 can round to exactly 360, which is folded back to 0 to keep
    // the range.
    return turn >= 360 ? 0 : turn;
}

void TTwoPointSimilarity::ApplyExact(double x, double y, double z, double &outX, double &outY,
                                     double &outZ) const {
    const double dx = x - RefX, dy = y - RefY;
    // The complex product Z·(p − Ref1): e.g. A = 0, B = 1, dx = 1, dy = 0 gives (0, 1), a 90°
    // counter-clockwise turn.
    outX = TargetX + (A * dx - B * dy);
    outY = TargetY + (B * dx + A * dy);
    // Heights scale about zero, not about a reference height.
    outZ = Scale() * z;
}

TXYZ TTwoPointSimilarity::Apply(const TXYZ &p) const {
    double x = 0, y = 0, z = 0;
    ApplyExact(p.x, p.y, p.z, x, y, z);
    return {float(x), float(y), float(z)};
}

TDxMatrix TTwoPointSimilarity::Matrix() const {
    TDxMatrix m;
    m.m[0][0] = float(A);
    m.m[0][1] = float(B);
    m.m[1][0] = float(-B);
    m.m[1][1] = float(A);
    m.m[2][2] = float(Scale());
    // In row-vector form x' = x·m00 + y·m10 + m30, so this row is Target1 − Z·Ref1 expanded, which
    // agrees term for term with ApplyExact.
    m.m[3][0] = float(TargetX - A * RefX + B * RefY);
    m.m[3][1] = float(TargetY - B * RefX - A * RefY);
    m.m[3][3] = 1;
    return m;
}

std::optional<TTwoPointSimilarity> TwoPointSimilarity(const TXYZ &ref1, const TXYZ &ref2, const TXYZ &target1,
                                                      const TXYZ &target2) {
    const double rx = double(ref2.x) - ref1.x, ry = double(ref2.y) - ref1.y;
    const double tx = double(target2.x) - target1.x, ty = double(target2.y) - target1.y;
    const double den = rx * rx + ry * ry;
    // Written as !(>=) so a NaN distance refuses too; an infinite den passes the first test and is
    // caught by isfinite.
    if (!(std::sqrt(den) >= TTwoPointSimilarity::MinReferenceDistance) || !std::isfinite(den))
        return std::nullopt;
    TTwoPointSimilarity s;
    // (tx + i ty) / (rx + i ry): targets on their references give exactly 1 + 0i.
    s.A = (tx * rx + ty * ry) / den;
    // E.g. reference offset (1, 0) and target offset (0, 2) give A = 0, B = 2.
    s.B = (ty * rx - tx * ry) / den;
    s.RefX = ref1.x;
    s.RefY = ref1.y;
    s.TargetX = target1.x;
    s.TargetY = target1.y;
    // Huge target offsets over a small den can still overflow, and a non-finite target would make
    // every image non-finite.
    if (!std::isfinite(s.A) || !std::isfinite(s.B) || !std::isfinite(s.TargetX) || !std::isfinite(s.TargetY))
        return std::nullopt;
    return s;
}

namespace {

// The first item (in list order) the similarity would leave without its vertices or beyond every number,
// with why; the items are checked on several threads, each a stretch of the list, for a street of many.
std::pair<TAbstractItem *, TItemMoveFault> FirstFault(const std::vector<TAbstractItem *> &items,
                                                      const TTwoPointSimilarity &similarity) {
    const std::size_t n = items.size();
    // Below 20000 items the check runs on the calling thread alone; a hardware_concurrency of 0 is
    // lifted to 1 by the clamp.
    const std::size_t threads =
        n < 20000 ? 1 : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, MaxCheckThreads);
    // One slot per part, preset to index n meaning no fault, so each thread writes only its own
    // slot.
    std::vector<std::pair<std::size_t, TItemMoveFault>> first(threads, {n, TItemMoveFault::None});
    auto check = [&](std::size_t part) {
        TXYZArray after;
        // Part p covers [n·p/t, n·(p+1)/t); e.g. n = 30000, t = 4 gives 0–7500, 7500–15000 and so
        // on, with no gaps or overlaps.
        for (std::size_t i = n * part / threads, end = n * (part + 1) / threads; i < end; ++i) {
            after.clear();
            for (const TStreetPointRec *rec : items[i]->Points.Refs())
                after.push_back(similarity.Apply(rec->Position()));
            const TItemMoveFault fault = ItemMoveFault(*items[i], after);
            if (fault != TItemMoveFault::None) {
                first[part] = {i, fault};
                return;
            }
        }
    };
    {
        // Part 0 runs on this thread; leaving the block joins every jthread, so all slots are
        // final before they are read.
        std::vector<std::jthread> workers;
        for (std::size_t part = 1; part < threads; ++part)
            workers.emplace_back(check, part);
        check(0);
    }
    // Parts are scanned in order and each holds its own earliest fault, so the first hit is the
    // earliest faulty item overall.
    for (const auto &[i, fault] : first)
        if (i < n)
            return {items[i], fault};
    return {nullptr, TItemMoveFault::None};
}

} // namespace

TEditResult TransformStreetPoints(TStreetStructure &street, const TTwoPointSimilarity &similarity) {
    // Checked item by item before anything moves, so that a refusal names the item.
    std::vector<TAbstractItem *> items;
    // Type codes in ascending order, then each list's order, define the list order in which a
    // refusal names its item.
    for (int code = 0; code < ItemTypeCount; ++code)
        for (const auto &item : street.Lists(code))
            items.push_back(item.get());
    if (const auto [item, fault] = FirstFault(items, similarity); item != nullptr)
        return ItemMoveResult(*item, fault);
    TPointStructure &pool = street.Pool();
    const int n = pool.Count();
    TXYZArray moved(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const TXYZ p = similarity.Apply(pool.Points(i)->Position());
        // Vertices no item uses have no name to give.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return TEditResult::Refuse(QStringLiteral("Координаты точки вышли бы за допустимые пределы."));
        moved[static_cast<std::size_t>(i)] = p;
    }
    for (int i = 0; i < n; ++i)
        pool.Points(i)->SetPosition(moved[static_cast<std::size_t>(i)]);
    // Called once, after every position has been written.
    street.AllPointsMoved();
    return TEditResult::MadeChange();
}

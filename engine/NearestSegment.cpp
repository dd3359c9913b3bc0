/*
 * Builds, once per polyline, a uniform grid over its bounding box in which every cell lists the
 * segments whose bounding boxes meet it, stored as one flat index array with per-cell start
 * offsets. Nearest finds the point's cell and visits rings of cells around it. For each listed
 * segment, VisitCell offers the perpendicular distance, when the projection falls on the segment,
 * and both endpoint distances to two running bests. The search stops once no unvisited cell can be
 * nearer, and the winning vertex or segment becomes a segment index.
 */
#include "engine/NearestSegment.h"

#include "engine/UndefinedValue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Cells per segment, at most: a long street has few segments across, so the cells follow its length.
constexpr double CellsPerSegment = 4;

} // namespace

TNearestSegmentGrid::TNearestSegmentGrid(const TXYZArray &poly) : poly_(poly) {
    // Sizes beyond int range are cut to the int maximum so the loops can use int indices.
    const int n = static_cast<int>(std::min<std::size_t>(poly.size(), std::numeric_limits<int>::max()));
    if (n < 2)
        return;
    double x1 = poly[0].x, y1 = poly[0].y, length = 0;
    x0_ = x1;
    y0_ = y1;
    for (int i = 0; i < n; ++i) {
        x0_ = std::min(x0_, double(poly[i].x));
        y0_ = std::min(y0_, double(poly[i].y));
        x1 = std::max(x1, double(poly[i].x));
        y1 = std::max(y1, double(poly[i].y));
        if (i > 0)
            length += std::hypot(double(poly[i].x) - poly[i - 1].x, double(poly[i].y) - poly[i - 1].y);
    }
    const double w = x1 - x0_, h = y1 - y0_;
    const double segmentsCount = n - 1;
    // Example: 101 points on a straight 1000 m line give a mean length of 10 and a box area of 0,
    // so cells are 10 wide, with nx 101 and ny 1; 101 cells are within the limit of 4*100+16.
    cell_ = std::max({length / segmentsCount, std::sqrt(w * h / (CellsPerSegment * segmentsCount)), 1e-3});
    // A polyline so wide that the cells would be too many gets bigger ones.
    while ((w / cell_ + 1) * (h / cell_ + 1) > CellsPerSegment * segmentsCount + 16)
        cell_ *= 2;
    segmentData_.resize(static_cast<std::size_t>(n) - 1);
    for (int i = 0; i + 1 < n; ++i) {
        const double ex = double(poly[i + 1].x) - poly[i].x, ey = double(poly[i + 1].y) - poly[i].y;
        const double len = std::sqrt(ex * ex + ey * ey);
        segmentData_[static_cast<std::size_t>(i)] = {ex / len, ey / len, len};
    }
    nx_ = static_cast<int>(w / cell_) + 1;
    ny_ = static_cast<int>(h / cell_) + 1;
    // A segment is filed in every cell its bounding box touches, clamped to the grid, so a
    // diagonal one also sits in cells it never crosses; VisitCell measures exactly, so this only
    // costs time.
    auto cellRange = [&](int i, int &cx0, int &cy0, int &cx1, int &cy1) {
        const TXYZ &a = poly[i], &b = poly[i + 1];
        cx0 = std::clamp(static_cast<int>((std::min(a.x, b.x) - x0_) / cell_), 0, nx_ - 1);
        cx1 = std::clamp(static_cast<int>((std::max(a.x, b.x) - x0_) / cell_), 0, nx_ - 1);
        cy0 = std::clamp(static_cast<int>((std::min(a.y, b.y) - y0_) / cell_), 0, ny_ - 1);
        cy1 = std::clamp(static_cast<int>((std::max(a.y, b.y) - y0_) / cell_), 0, ny_ - 1);
    };
    // Counting comes first, then filling. The spare entry makes start_, the prefix sum, end with
    // the total, so start_[c+1] bounds every cell, the last one included.
    std::vector<uint32_t> counts(static_cast<std::size_t>(nx_) * ny_ + 1, 0);
    for (int i = 0; i + 1 < n; ++i) {
        int cx0, cy0, cx1, cy1;
        cellRange(i, cx0, cy0, cx1, cy1);
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx)
                ++counts[static_cast<std::size_t>(cy) * nx_ + cx];
    }
    start_.assign(counts.size(), 0);
    for (std::size_t c = 1; c < counts.size(); ++c)
        start_[c] = start_[c - 1] + counts[c - 1];
    segments_.resize(start_.back());
    // at is each cell's next free slot; filling in increasing i keeps each cell's list in
    // ascending segment order.
    std::vector<uint32_t> at(start_.begin(), start_.end() - 1);
    for (int i = 0; i + 1 < n; ++i) {
        int cx0, cy0, cx1, cy1;
        cellRange(i, cx0, cy0, cx1, cy1);
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx)
                segments_[at[static_cast<std::size_t>(cy) * nx_ + cx]++] = i;
    }
}

void TNearestSegmentGrid::VisitCell(int cx, int cy, const TXYZ &p, TBest &segment, TBest &vertex) const {
    if (cx < 0 || cy < 0 || cx >= nx_ || cy >= ny_)
        return;
    const std::size_t c = static_cast<std::size_t>(cy) * nx_ + cx;
    // A vertex whose squared distance is beyond this cannot equal the best one, however its root rounds.
    const double prune = double(vertex.Distance) * (1 + 1e-6);
    double pruneSquared = prune * prune;
    // A segment spanning several cells is met again in each of them; offering the same distance
    // and index again changes nothing.
    for (uint32_t s = start_[c]; s < start_[c + 1]; ++s) {
        const int i = segments_[s];
        float t = 0, dist = 0;
        ProjectOnSegment(i, p, t, dist);
        // Only projections landing on the segment, t from 0 to 1, count as segment hits; past its
        // ends, the endpoint competes as a vertex instead.
        if (t >= 0 && t <= 1)
            segment.Offer(std::fabs(dist), i);
        // Every vertex ends some segment: both ends of each are looked at.
        for (int v : {i, i + 1}) {
            const double dx = double(p.x) - poly_[v].x, dy = double(p.y) - poly_[v].y;
            const double squared = dx * dx + dy * dy;
            if (squared > pruneSquared)
                continue;
            vertex.Offer(float(std::sqrt(squared)), v);
            const double bound = double(vertex.Distance) * (1 + 1e-6);
            pruneSquared = bound * bound;
        }
    }
}

int TNearestSegmentGrid::Nearest(const TXYZ &p) const {
    const int n = static_cast<int>(std::min<std::size_t>(poly_.size(), std::numeric_limits<int>::max()));
    if (n < 2 || !std::isfinite(p.x) || !std::isfinite(p.y))
        return NearestSegmentIndex(poly_, p);
    TBest segment{UndefinedValueF, -1}, vertex{UndefinedValueF, -1};
    const double fx = (p.x - x0_) / cell_, fy = (p.y - y0_) / cell_;
    // A point outside the grid starts from the virtual cell -1 or nx_ (ny_) just beyond it;
    // VisitCell ignores such cells.
    const int cx = static_cast<int>(std::clamp(std::floor(fx), -1.0, double(nx_))),
              cy = static_cast<int>(std::clamp(std::floor(fy), -1.0, double(ny_)));
    const int rings = std::max({cx + 1, nx_ - cx, cy + 1, ny_ - cy});
    for (int r = 0; r <= rings; ++r) {
        // Ring r takes its top and bottom rows in full, then its side columns without their
        // corners, so no cell of the ring is visited twice.
        for (int x = cx - r; x <= cx + r; ++x) {
            VisitCell(x, cy - r, p, segment, vertex);
            if (r > 0)
                VisitCell(x, cy + r, p, segment, vertex);
        }
        for (int y = cy - r + 1; y <= cy + r - 1; ++y) {
            VisitCell(cx - r, y, p, segment, vertex);
            VisitCell(cx + r, y, p, segment, vertex);
        }
        // Whatever lies in no cell looked at is at least this far (sides with no cells beyond count as
        // covered); with a margin for rounding, nothing there can equal or beat the best.
        const double inf = std::numeric_limits<double>::infinity();
        // Distances, in cell units, from p to each side of the square covered so far.
        const double left = cx - r <= 0 ? inf : fx - (cx - r);
        const double right = cx + r >= nx_ - 1 ? inf : (cx + r + 1) - fx;
        const double below = cy - r <= 0 ? inf : fy - (cy - r);
        const double above = cy + r >= ny_ - 1 ? inf : (cy + r + 1) - fy;
        const double reach = std::min({left, right, below, above}) * cell_;
        const double best = std::min(segment.Distance, vertex.Distance);
        if (best < reach * (1 - 1e-5) - 1e-5)
            break;
    }
    // A vertex wins only when strictly nearer, so a tie keeps the segment; the last vertex, n-1,
    // has no segment of its own and maps to segment n-2.
    const int best = vertex.Distance < segment.Distance ? vertex.Index : segment.Index;
    return best == n - 1 && best >= 1 ? best - 1 : best;
}

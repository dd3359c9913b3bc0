#include "engine/PolylineIndex.h"

#include "engine/UndefinedValue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int32_t LeafSegments = 8;
// Farther than this from the plan origin the point is looked up by a scan: the margins below are sized
// for coordinates a street can have.
constexpr double FarCoordinate = 1e15;

// The plan distance from (x, y) to the box; 0 inside.
double BoxDistance(double minX, double minY, double maxX, double maxY, double x, double y) {
    const double dx = std::max({minX - x, 0.0, x - maxX});
    const double dy = std::max({minY - y, 0.0, y - maxY});
    return std::sqrt(dx * dx + dy * dy);
}

// The best candidates so far, kept as the scan of every segment keeps them: a segment counts when the
// point's foot lies on it (by its distance from the line), a vertex by its distance; of equal distances
// the lower index wins.
struct TBest {
    int32_t Segment = -1;
    float SegmentD = UndefinedValueF;
    int32_t Vertex = -1;
    float VertexD = std::numeric_limits<float>::infinity();

    void TrySegment(const TXYZArray &points, int32_t i, const TXYZ &p) {
        float t = 0, dist = 0;
        ProjectPointOnSegment(p, points[i], points[i + 1], t, dist);
        if (!(t >= 0 && t <= 1))
            return;
        const float d = std::fabs(dist);
        if (d < SegmentD || (d == SegmentD && Segment >= 0 && i < Segment)) {
            Segment = i;
            SegmentD = d;
        }
    }
    void TryVertex(const TXYZArray &points, int32_t i, const TXYZ &p) {
        const double dx = double(p.x) - points[i].x, dy = double(p.y) - points[i].y;
        const float d = float(std::sqrt(dx * dx + dy * dy));
        if (d < VertexD || (d == VertexD && i < Vertex)) {
            Vertex = i;
            VertexD = d;
        }
    }
    // The distance a candidate must not exceed to change the answer.
    double Bound() const { return std::min(double(SegmentD), double(VertexD)); }
    // The scan's answer: the nearest vertex when it is nearer than every segment, else the segment.
    int32_t Result(int32_t count) const {
        const int32_t best = Vertex >= 0 && VertexD < SegmentD ? Vertex : Segment;
        return best == count - 1 && best >= 1 ? best - 1 : best;
    }
};

} // namespace

void TPolylineIndex::Build(const TXYZArray &points) {
    nodes_.clear();
    longest_ = 0;
    const std::size_t n = points.size();
    if (n < std::size_t(MinSegments) + 1 || n > std::size_t(std::numeric_limits<int32_t>::max()))
        return;
    // Not numbers or far out: the scan's comparisons decide what such points do.
    for (const TXYZ &q : points)
        if (!(std::fabs(q.x) < FarCoordinate && std::fabs(q.y) < FarCoordinate))
            return;
    for (std::size_t i = 0; i + 1 < n; ++i)
        longest_ = std::max(longest_, std::hypot(double(points[i + 1].x) - points[i].x,
                                                 double(points[i + 1].y) - points[i].y));
    nodes_.reserve(2 * (n / LeafSegments + 1));
    BuildNode(points, 0, int32_t(n - 1));
}

int32_t TPolylineIndex::BuildNode(const TXYZArray &points, int32_t first, int32_t last) {
    const int32_t self = int32_t(nodes_.size());
    nodes_.push_back({});
    if (last - first <= LeafSegments) {
        TNode node{points[first].x, points[first].y, points[first].x, points[first].y, first, last, -1, -1};
        for (int32_t i = first + 1; i <= last; ++i) {
            node.MinX = std::min(node.MinX, double(points[i].x));
            node.MinY = std::min(node.MinY, double(points[i].y));
            node.MaxX = std::max(node.MaxX, double(points[i].x));
            node.MaxY = std::max(node.MaxY, double(points[i].y));
        }
        nodes_[self] = node;
        return self;
    }
    // The halves share their middle vertex, so every segment lies in exactly one leaf.
    const int32_t middle = first + (last - first) / 2;
    const int32_t left = BuildNode(points, first, middle);
    const int32_t right = BuildNode(points, middle, last);
    const TNode &l = nodes_[left], &r = nodes_[right];
    nodes_[self] = {std::min(l.MinX, r.MinX),
                    std::min(l.MinY, r.MinY),
                    std::max(l.MaxX, r.MaxX),
                    std::max(l.MaxY, r.MaxY),
                    first,
                    last,
                    left,
                    right};
    return self;
}

int TPolylineIndex::Nearest(const TXYZArray &points, const TXYZ &p) const {
    if (nodes_.empty() || !(std::fabs(p.x) < FarCoordinate && std::fabs(p.y) < FarCoordinate))
        return NearestSegmentIndex(points, p);
    const double x = p.x, y = p.y;
    // What rounding may hide: a candidate's single distance is a little below its true one, and a foot
    // whose parameter rounds to 0 or 1 may lie a little beyond its segment's end.
    const double slack = longest_ * 1e-6 + (std::fabs(x) + std::fabs(y)) * 1e-12;
    auto far = [&](double boxDistance, const TBest &best) {
        const double bound = best.Bound();
        return boxDistance > bound + bound * 1e-5 + slack;
    };
    TBest best;
    // Depth first, the nearer child first; the tree is balanced, so its depth is below 64.
    int32_t stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const TNode &node = nodes_[std::size_t(stack[--top])];
        if (far(BoxDistance(node.MinX, node.MinY, node.MaxX, node.MaxY, x, y), best))
            continue;
        if (node.Left < 0) {
            for (int32_t i = node.First; i < node.Last; ++i)
                best.TrySegment(points, i, p);
            for (int32_t i = node.First; i <= node.Last; ++i)
                best.TryVertex(points, i, p);
            continue;
        }
        const TNode &l = nodes_[std::size_t(node.Left)], &r = nodes_[std::size_t(node.Right)];
        const double dl = BoxDistance(l.MinX, l.MinY, l.MaxX, l.MaxY, x, y);
        const double dr = BoxDistance(r.MinX, r.MinY, r.MaxX, r.MaxY, x, y);
        if (dl <= dr) {
            stack[top++] = node.Right;
            stack[top++] = node.Left;
        } else {
            stack[top++] = node.Left;
            stack[top++] = node.Right;
        }
    }
    return best.Result(int32_t(points.size()));
}

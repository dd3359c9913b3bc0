#pragma once
// A tree of bounding boxes over the segments of a polyline that answers NearestSegmentIndex without looking
// at every segment: the same index, ties and all, for every point, in about the logarithm of the segments
// for points near the line.
//
// The tree holds boxes only; the points are handed to each query, so the index can live beside the array it
// was built from in any object that copies or moves them together.
#include "engine/DxCalc_0.h"

#include <cstdint>
#include <vector>

class TPolylineIndex {
public:
    // Below this many segments a scan is as fast as the tree, and no tree is built.
    static constexpr int MinSegments = 16;

    TPolylineIndex() = default;
    explicit TPolylineIndex(const TXYZArray &points) { Build(points); }
    void Build(const TXYZArray &points);

    // NearestSegmentIndex (points, p) for the points the index was built from.
    int Nearest(const TXYZArray &points, const TXYZ &p) const;

private:
    struct TNode {
        // The box of the vertices first .. last (double: the distance bound is computed as the candidates'
        // distances are, from the singles' exact values).
        double MinX, MinY, MaxX, MaxY;
        int32_t First, Last;
        // Children; -1 for a leaf.
        int32_t Left, Right;
    };
    int32_t BuildNode(const TXYZArray &points, int32_t first, int32_t last);

    std::vector<TNode> nodes_;
    // The longest segment in the plan: what a rounded segment parameter may reach beyond its end.
    double longest_ = 0;
};

#pragma once
// NearestSegmentIndex for many points against one long polyline: the polyline's segments are kept in a grid,
// and each point looks at the cells around it, ring by ring, until nothing farther out could be nearer. The
// answer is NearestSegmentIndex's, tie rules included.
#include "engine/DxCalc_0.h"

#include <cstdint>
#include <vector>

class TNearestSegmentGrid {
public:
    // The polyline must outlive the grid and stay unchanged.
    explicit TNearestSegmentGrid(const TXYZArray &poly);
    int Nearest(const TXYZ &p) const;

private:
    struct TBest {
        float Distance;
        int Index;
        void Offer(float d, int i) {
            if (d < Distance || (d == Distance && i < Index)) {
                Distance = d;
                Index = i;
            }
        }
    };
    void VisitCell(int cx, int cy, const TXYZ &p, TBest &segment, TBest &vertex) const;

    const TXYZArray &poly_;
    double x0_ = 0, y0_ = 0, cell_ = 1;
    int nx_ = 0, ny_ = 0;
    // The segments of each cell (those whose box meets it): cell c holds segments_[start_[c] .. start_[c +
    // 1]).
    std::vector<uint32_t> start_;
    std::vector<int32_t> segments_;
};

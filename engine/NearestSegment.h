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
    // ProjectPointOnSegment (p, poly[i], poly[i + 1]), bit for bit, from the segment's values worked out
    // once: its direction and length.
    void ProjectOnSegment(int i, const TXYZ &p, float &t, float &dist) const {
        const TSegment &g = segmentData_[static_cast<std::size_t>(i)];
        const double wx = double(p.x) - poly_[static_cast<std::size_t>(i)].x,
                     wy = double(p.y) - poly_[static_cast<std::size_t>(i)].y;
        dist = float(wy * g.Ux - wx * g.Uy);
        t = float((wx * g.Ux + wy * g.Uy) / g.Length);
    }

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

    // What ProjectPointOnSegment works out of a segment alone: its unit direction and its length.
    struct TSegment {
        double Ux, Uy, Length;
    };

    const TXYZArray &poly_;
    std::vector<TSegment> segmentData_;
    double x0_ = 0, y0_ = 0, cell_ = 1;
    int nx_ = 0, ny_ = 0;
    // The segments of each cell (those whose box meets it): cell c holds segments_[start_[c] .. start_[c +
    // 1]).
    std::vector<uint32_t> start_;
    std::vector<int32_t> segments_;
};

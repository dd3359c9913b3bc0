// The segment grid gives NearestSegmentIndex's answer, ties and degenerate segments included: random
// polylines (straight streets, winding ones, repeated vertices) and points near, on and far from them.
#include "engine/NearestSegment.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

namespace {

// The grid's projection onto segment k is ProjectPointOnSegment's to the bit (NaNs of a zero-length
// segment included): what is placed by it lands where the projection alone would place it.
void ExpectSameProjection(const TNearestSegmentGrid &grid, const TXYZArray &poly, int k, const TXYZ &p) {
    float t = 0, dist = 0, gt = 0, gdist = 0;
    ProjectPointOnSegment(p, poly[size_t(k)], poly[size_t(k) + 1], t, dist);
    grid.ProjectOnSegment(k, p, gt, gdist);
    EXPECT_EQ(std::bit_cast<uint32_t>(gt), std::bit_cast<uint32_t>(t)) << k << " " << p.x << " " << p.y;
    EXPECT_EQ(std::bit_cast<uint32_t>(gdist), std::bit_cast<uint32_t>(dist)) << k << " " << p.x << " " << p.y;
}

TEST(NearestSegmentGrid, AnswersAsTheFullScanDoes) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0, 1);
    const struct {
        const char *Shape;
        int Points;
    } shapes[] = {{"straight", 300}, {"winding", 200}, {"repeats", 50}, {"grid-like", 120}, {"two", 2}};
    for (const auto &s : shapes) {
        SCOPED_TRACE(s.Shape);
        TXYZArray poly;
        for (int i = 0; i < s.Points; ++i) {
            const float f = float(i);
            if (std::string_view(s.Shape) == "winding")
                poly.push_back({f * 2, 30 * std::sin(f / 9), 0});
            else if (std::string_view(s.Shape) == "repeats")
                poly.push_back({float(i / 3) * 5, float(i % 2), 0});
            else if (std::string_view(s.Shape) == "grid-like")
                poly.push_back({float(i % 10) * 4, float(i / 10) * 4 + (i % 2) * 0.5f, 0});
            else
                poly.push_back({f * 3 + unit(rng), unit(rng) * 0.2f, 0});
        }
        const TNearestSegmentGrid grid(poly);
        const float w = poly.back().x + 40;
        for (int q = 0; q < 3000; ++q) {
            TXYZ p{unit(rng) * (w + 80) - 60, unit(rng) * 140 - 70, 0};
            // Points exactly on vertices and on the middle of segments: the ties.
            if (q % 7 == 0)
                p = poly[static_cast<size_t>(q) % poly.size()];
            if (q % 11 == 0 && poly.size() > 1) {
                const size_t i = static_cast<size_t>(q) % (poly.size() - 1);
                p = {(poly[i].x + poly[i + 1].x) / 2, (poly[i].y + poly[i + 1].y) / 2, 0};
            }
            const int k = grid.Nearest(p);
            ASSERT_EQ(k, NearestSegmentIndex(poly, p)) << p.x << " " << p.y;
            ExpectSameProjection(grid, poly, std::min(k, int(poly.size()) - 2), p);
        }
    }
}

TEST(NearestSegmentGrid, TooFewPointsAndPointsThatAreNoNumber) {
    const TXYZArray one{{1, 1, 0}}, none;
    EXPECT_EQ(TNearestSegmentGrid(one).Nearest({0, 0, 0}), NearestSegmentIndex(one, {0, 0, 0}));
    EXPECT_EQ(TNearestSegmentGrid(none).Nearest({0, 0, 0}), -1);
    const TXYZArray two{{0, 0, 0}, {10, 0, 0}};
    EXPECT_EQ(TNearestSegmentGrid(two).Nearest({NAN, 0, 0}), NearestSegmentIndex(two, {NAN, 0, 0}));
    const TXYZArray repeated{{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 7, 0}};
    const TNearestSegmentGrid grid(repeated);
    for (int k = 0; k < 3; ++k)
        ExpectSameProjection(grid, repeated, k, {10.5f, 3.25f, 0});
}

} // namespace

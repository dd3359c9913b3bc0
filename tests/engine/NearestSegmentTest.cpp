// The segment grid gives NearestSegmentIndex's answer, ties and degenerate segments included: random
// polylines (straight streets, winding ones, repeated vertices) and points near, on and far from them.
#include "engine/NearestSegment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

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
            ASSERT_EQ(grid.Nearest(p), NearestSegmentIndex(poly, p)) << p.x << " " << p.y;
        }
    }
}

TEST(NearestSegmentGrid, TooFewPointsAndPointsThatAreNoNumber) {
    const TXYZArray one{{1, 1, 0}}, none;
    EXPECT_EQ(TNearestSegmentGrid(one).Nearest({0, 0, 0}), NearestSegmentIndex(one, {0, 0, 0}));
    EXPECT_EQ(TNearestSegmentGrid(none).Nearest({0, 0, 0}), -1);
    const TXYZArray two{{0, 0, 0}, {10, 0, 0}};
    EXPECT_EQ(TNearestSegmentGrid(two).Nearest({NAN, 0, 0}), NearestSegmentIndex(two, {NAN, 0, 0}));
}

} // namespace

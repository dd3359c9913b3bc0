#pragma once
// The closed loop of the video view: where the view draws the synthetic road's edge against where the
// survey's picture shows it. A view is given by where it puts a plan point (pixel centres at whole
// coordinates; nothing for a point behind the camera), its brightness between pixel centres and the frame's
// rectangle.
#include "engine/DxCalc_0.h"
#include "tools/make-survey/SurveyScene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace roadedge {

using TPixel = std::optional<std::pair<double, double>>;

struct TViewLook {
    std::function<TPixel(const TXYZ &)> Pixel;
    std::function<double(double, double)> Brightness;
    int Left = 0, Top = 0, Right = 0, Bottom = 0; // the frame's rectangle
};

// The mean of red, green and blue of 0xRRGGBB.
inline int Lum(uint32_t px) {
    return int(((px >> 16) & 0xFF) + ((px >> 8) & 0xFF) + (px & 0xFF)) / 3;
}

// The brightness between pixel centres, interpolated from a pixel reader.
inline double Interpolated(const std::function<uint32_t(int, int)> &at, double x, double y) {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto l = [&](int px, int py) { return double(Lum(at(px, py))); };
    return (l(x0, y0) * (1 - fx) + l(x0 + 1, y0) * fx) * (1 - fy) +
           (l(x0, y0 + 1) * (1 - fx) + l(x0 + 1, y0 + 1) * fx) * fy;
}

// The distance in pixels between where the view puts the road's edge (offset +-HalfWidth) at a station
// and where the picture shows it: the outer end of the painted edge line along the line across the road.
// Nothing when the place is out of the frame or too far away to tell; 1e9 when no paint is found.
inline std::optional<double> EdgeError(const TViewLook &v, const makesurvey::TRoadScene &scene,
                                       double station, double side) {
    double x, y;
    scene.PointAt(station, side * scene.HalfWidth, x, y);
    const TPixel edge = v.Pixel({float(x), float(y), 0});
    scene.PointAt(station, side * (scene.HalfWidth - 0.4), x, y);
    const TPixel inner = v.Pixel({float(x), float(y), 0});
    scene.PointAt(station, side * (scene.HalfWidth + 0.3), x, y);
    const TPixel outer = v.Pixel({float(x), float(y), 0});
    if (!edge || !inner || !outer)
        return std::nullopt;
    for (const auto &p : {*edge, *inner, *outer})
        if (p.first < v.Left + 4 || p.first > v.Right - 5 || p.second < v.Top + 4 || p.second > v.Bottom - 5)
            return std::nullopt;
    const double dx = outer->first - inner->first, dy = outer->second - inner->second;
    const double length = std::hypot(dx, dy);
    if (length < 10)
        return std::nullopt; // too far away to tell the line from the road
    // From the road across the paint to the shoulder: where the brightness last falls through the middle of
    // paint and shoulder.
    constexpr double Middle = 185;
    std::optional<double> last;
    double before = v.Brightness(inner->first, inner->second);
    const double step = 0.25 / length;
    for (double t = step; t <= 1; t += step) {
        const double now = v.Brightness(inner->first + dx * t, inner->second + dy * t);
        if (before > Middle && now <= Middle)
            last = t - step + step * (before - Middle) / (before - now);
        before = now;
    }
    if (!last)
        return 1e9;
    const double ex = inner->first + dx * *last - edge->first, ey = inner->second + dy * *last - edge->second;
    return std::hypot(ex, ey);
}

// The worst error over both edges from 2 to 18 m ahead of a station, and how many places were measured.
struct TEdgeCheck {
    int Measured = 0;
    double Worst = 0;
};
inline TEdgeCheck CheckEdges(const TViewLook &v, const makesurvey::TRoadScene &scene, double station) {
    TEdgeCheck c;
    for (double side : {-1.0, 1.0})
        for (double ahead = 2; ahead <= 18; ahead += 0.5)
            if (const std::optional<double> e = EdgeError(v, scene, station + ahead, side)) {
                ++c.Measured;
                c.Worst = std::max(c.Worst, *e);
            }
    return c;
}

} // namespace roadedge

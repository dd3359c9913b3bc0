#pragma once
// How a drawn "Г" lies, read from its pixels alone: the letter is taller than wide, and of the four
// quarters of its box only the lower right (under the bar, beside the stem) stays empty. Which quarter is
// empty and whether the box is tall or wide tell each of the eight ways it can be turned or mirrored.
#include <QRect>

#include <algorithm>

#include <functional>
#include <string>

namespace sptest {

// "upright", "turned left" (a quarter turn counter-clockwise: it reads bottom to top), "turned right"
// (reads top to bottom), "upside down", "mirrored" (left to right), "flipped" (top to bottom), "turned
// and mirrored" for the other two, "blank" when nothing is lit. `box` receives the lit pixels' box.
inline std::string GlyphTurn(const std::function<bool(int, int)> &lit, const QRect &area, QRect *box = nullptr) {
    int x0 = area.right() + 1, y0 = area.bottom() + 1, x1 = area.left() - 1, y1 = area.top() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (lit(x, y)) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < x0)
        return "blank";
    const QRect found(QPoint(x0, y0), QPoint(x1, y1));
    if (box)
        *box = found;
    // Lit share of each quarter: top left, top right, bottom left, bottom right.
    const double cx = (x0 + x1 + 1) / 2.0, cy = (y0 + y1 + 1) / 2.0;
    int lits[4] = {0, 0, 0, 0}, all[4] = {0, 0, 0, 0};
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const int q = (y + 0.5 < cy ? 0 : 2) + (x + 0.5 < cx ? 0 : 1);
            ++all[q];
            lits[q] += lit(x, y) ? 1 : 0;
        }
    int empty = 0;
    for (int q = 1; q < 4; ++q)
        if (lits[q] * all[empty] < lits[empty] * all[q])
            empty = q;
    const bool tall = found.height() > found.width();
    static const char *const tallNames[4] = {"upside down", "flipped", "mirrored", "upright"};
    static const char *const wideNames[4] = {"turned and mirrored", "turned left", "turned right",
                                             "turned and mirrored"};
    return tall ? tallNames[empty] : wideNames[empty];
}

} // namespace sptest

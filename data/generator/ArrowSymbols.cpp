// The lane-arrow library "Разметка/ArrowRazmet.std" (data/marking/arrows.tsv).
#include "Generators.h"
#include "Tables.h"

#include "engine/Cp1251.h"
#include "engine/DxTess3.h"
#include "engine/NumText.h"

#include <cmath>
#include <limits>
#include <set>

namespace datagen {

namespace {

// Column indices follow the header list given to TTable in GenerateArrowSymbols, so reordering one
// without the other reads the wrong cells.
enum ArrowColumn { ArName, ArMirrorY, ArGostSubName, ArDescriptionLow, ArDescriptionHigh, ArOutline };

// LineLoop2 repeats the outline with every coordinate multiplied by this, so a point (2, -4) is
// written as 3 and -6 in the second loop.
constexpr float BigScale = 1.5f;

// Converts the cell to code page 1251 and refuses empty text or any of [ ] = ; CR LF, since each
// of these would break a section header or a key=value line of the INI text.
std::string IniText(const TTable &t, std::size_t row, std::size_t column) {
    Cp1251String text;
    if (!Cp1251String::TryFromUtf8(t.Cell(row, column), text))
        t.Fail(row, column, "has a character without a code-page-1251 form");
    if (text.Empty() || text.Bytes().find_first_of("[]=;\r\n") != std::string::npos)
        t.Fail(row, column, "empty, or holds a character the INI form cannot keep");
    return text.Bytes();
}

// "x,y x,y ..." as points; at least 3, triangulating whole.
TXYZArray Outline(const TTable &t, std::size_t row) {
    // Pairs are split on spaces and then on the comma; values beyond the float range are refused
    // before the narrowing cast, and z is always 0.
    TXYZArray points;
    for (const std::string &pair : Split(t.Cell(row, ArOutline), ' ')) {
        const auto xy = Split(pair, ',');
        double x = 0, y = 0;
        if (xy.size() != 2 || !TryStrToFloat(xy[0], x) || !TryStrToFloat(xy[1], y) ||
            std::fabs(x) > std::numeric_limits<float>::max() || std::fabs(y) > std::numeric_limits<float>::max())
            t.Fail(row, ArOutline, "\"" + pair + "\" is not x,y");
        points.push_back({float(x), float(y), 0});
    }
    if (points.size() < 3)
        t.Fail(row, ArOutline, "fewer than 3 points");
    // The triangulation only checks the outline; the points are returned unchanged and in their
    // table order.
    const TTriangulation tri = Triangulate(points);
    if (!tri.Complete || tri.Triangles.empty())
        t.Fail(row, ArOutline, "does not triangulate: " + tri.Error);
    return points;
}

// Each point becomes x&y# with both values scaled and formatted by SingleText, so the loop is one
// run of such pairs with no separator between them.
std::string OutlineValue(const TXYZArray &points, float scale) {
    std::string s;
    for (const TXYZ &p : points)
        s += SingleText(p.x * scale) + "&" + SingleText(p.y * scale) + "#";
    return s;
}

} // namespace

// Rows become INI sections in table order, separated by a blank line and ending lines with CRLF; a
// name may appear only once across the table.
void GenerateArrowSymbols(const TContext &ctx) {
    const TTable arrows(ctx.sources / "marking" / "arrows.tsv",
                        {"Name", "MirrorY", "GostSubName", "DescriptionLow", "DescriptionHigh", "Outline"});
    std::set<std::string> names;
    std::string ini;
    for (std::size_t r = 0; r < arrows.Rows(); ++r) {
        const std::string name = IniText(arrows, r, ArName);
        if (!names.insert(name).second)
            arrows.Fail(r, ArName, "repeated name");
        const TXYZArray outline = Outline(arrows, r);
        if (r > 0)
            ini += "\r\n";
        ini += "[" + name + "]\r\n";
        ini += "LineLoop1=" + OutlineValue(outline, 1) + "\r\n";
        ini += "LineLoop2=" + OutlineValue(outline, BigScale) + "\r\n";
        ini += std::string("MirrorY=") + (arrows.Flag(r, ArMirrorY) ? "1" : "0") + "\r\n";
        ini += "DescriptionLow=" + IniText(arrows, r, ArDescriptionLow) + "\r\n";
        ini += "DescriptionHigh=" + IniText(arrows, r, ArDescriptionHigh) + "\r\n";
        ini += "GostSubName=" + IniText(arrows, r, ArGostSubName) + "\r\n";
    }
    WriteDataFile(ctx, "Разметка/ArrowRazmet.std", ini);
}

} // namespace datagen

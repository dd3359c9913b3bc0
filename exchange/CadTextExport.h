#pragma once
// The text exports a CAD program writes of a survey drawing: polylines and arcs (".pll"), block
// insertions (".pnt") and texts (".txt"), code page 1251, lines ending in CR LF or LF. A file is read
// whole into records before anything is made of them, so a fault anywhere in it creates nothing.
//
// A point is one line "x;y;z;" (each number followed by ";"; what follows the third ";" is not read); z is
// read and dropped. Numbers take "," or "." as their decimal separator in any locale, with blanks around
// them. Every number must be finite and within the range of a single, as the street stores them.
#include "engine/Cp1251.h"

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A fault of a text export: the file, the line (1-based; 0 for the file as a whole) and the reason, all
// shown to the user.
class ECadTextError : public std::runtime_error {
public:
    ECadTextError(std::string file, int line, std::string reason);
    const std::string &File() const { return File_; }
    int Line() const { return Line_; }
    const std::string &Reason() const { return Reason_; }

private:
    std::string File_;
    int Line_;
    std::string Reason_;
};

// Lines of text kept in one buffer with the place of each: a file of a million lines is read without a
// million small strings.
class TCadTextLines {
public:
    TCadTextLines() = default;
    TCadTextLines(std::initializer_list<std::string_view> lines);

    std::size_t size() const { return Spans_.size(); }
    bool empty() const { return Spans_.empty(); }
    std::string_view operator[](std::size_t i) const {
        return std::string_view(Text_).substr(Spans_[i].Begin, Spans_[i].Size);
    }
    friend bool operator==(const TCadTextLines &a, const TCadTextLines &b);

private:
    friend TCadTextLines SplitCadTextLines(std::string bytes);
    struct TSpan {
        std::size_t Begin, Size;
    };
    std::string Text_;
    std::vector<TSpan> Spans_;
};

// The lines of a text: split at LF, a CR before the LF dropped; blank lines at the end end the text.
TCadTextLines SplitCadTextLines(std::string bytes);

struct TCadPoint {
    double X = 0, Y = 0;
};

// A ".pll" record: a polyline ("LWPolyLine", the vertex count, the points) or an arc ("Arc", the centre,
// the radius, the start and end angles in radians), whose vertices are already laid out (ArcVertices).
struct TCadPllRecord {
    int Line = 0;
    bool IsArc = false;
    std::vector<TCadPoint> Points;
};

// ".pnt": "BlockRef", a line not read, the rotation (radians), the insertion point.
struct TCadBlockRef {
    int Line = 0;
    double Angle = 0;
    TCadPoint Point;
};

// ".txt": a keyword line (not read), the insertion point, the rotation (radians) after one leading
// character, the text between its first double quote and the line's last character (the closing quote).
struct TCadText {
    int Line = 0;
    TCadPoint Point;
    double Angle = 0;
    Cp1251String Text;
};

// The arc's vertices: when b <= a, b grows by 2 pi; n = trunc((b - a) / (pi / 6)), at least 3; the points
// c + r (cos t, sin t) for t = a + (b - a) / n * k, k = 0 .. n. A span over a full turn is refused.
std::vector<TCadPoint> ArcVertices(TCadPoint centre, double radius, double a, double b,
                                   const std::string &file, int line);

// The records of a file's lines, or an ECadTextError naming the file (as given) and the line. In ".pll"
// and ".pnt" a single line after the last record is not read; in ".txt" a record is 4 lines and a shorter
// rest is a fault.
std::vector<TCadPllRecord> ReadCadPolylines(const TCadTextLines &lines, const std::string &file);
std::vector<TCadBlockRef> ReadCadBlockRefs(const TCadTextLines &lines, const std::string &file);
std::vector<TCadText> ReadCadTexts(const TCadTextLines &lines, const std::string &file);

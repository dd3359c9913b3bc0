/*
 * Parses the text exports line by line into records. SplitCadTextLines turns the file bytes into a
 * TCadTextLines of views into one buffer, and each Read function walks it with a TLineReader,
 * which turns bad lines into ECadTextError with the file name and a 1-based line number. Numbers
 * and points go through TLineReader::Number and Point, and arcs are turned into vertices by
 * ArcVertices while reading. A fault throws at once, so a reader returns either every record or
 * none.
 */
#include "exchange/CadTextExport.h"

#include "engine/NumText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Numbers are bounded by the largest float because the street stores singles.
constexpr double SingleMax = std::numeric_limits<float>::max();

std::string Quoted(std::string_view text) {
    // Long lines are cut: the message names the place, the file shows the rest.
    constexpr std::size_t Shown = 60;
    // The cut is by bytes: a text of 61 or more bytes keeps its first 60 plus "...". The bytes are
    // then taken as code page 1251 and shown as UTF-8.
    std::string s(text.substr(0, Shown));
    if (text.size() > Shown)
        s += "...";
    return "«" + Cp1251String(s).ToUtf8() + "»";
}

class TLineReader {
public:
    TLineReader(const TCadTextLines &lines, const std::string &file) : Lines_(lines), File_(file) {}

    int Count() const { return static_cast<int>(Lines_.size()); }
    std::string_view operator[](int i) const { return Lines_[static_cast<std::size_t>(i)]; }

    [[noreturn]] void Fail(int i, const std::string &reason) const {
        // i is 0-based here; the error carries i + 1.
        throw ECadTextError(File_, i + 1, reason);
    }

    // Lines i .. i + n - 1 are present.
    void Need(int i, int n, const char *what) const {
        // For example, at i = 3 with n = 5 there must be at least 8 lines.
        if (i + n > Count())
            Fail(i, std::string("неполная запись ") + what + ": файл кончается");
    }

    double Number(int i, std::string_view text) const {
        // Most numbers fit the buffer; the separator is mended in a copy either way.
        char buffer[64];
        std::string longer;
        std::string_view s;
        // Text of up to 64 bytes is mended in the stack buffer and longer text in a heap copy, so
        // the caller's line is left as it is. For example, "12,5" becomes "12.5".
        if (text.size() <= sizeof buffer) {
            std::replace_copy(text.begin(), text.end(), buffer, ',', '.');
            s = std::string_view(buffer, text.size());
        } else {
            longer.assign(text);
            std::replace(longer.begin(), longer.end(), ',', '.');
            s = longer;
        }
        double v = 0;
        if (!TryStrToFloat(s, v))
            Fail(i, "не число: " + Quoted(text));
        // Infinity and NaN are refused, as well as finite values beyond the float range.
        if (!std::isfinite(v) || std::fabs(v) > SingleMax)
            Fail(i, "число вне допустимого диапазона: " + Quoted(text));
        return v;
    }
    double Number(int i) const { return Number(i, (*this)[i]); }

    TCadPoint Point(int i) const {
        const std::string_view line = (*this)[i];
        double v[3] = {};
        std::size_t from = 0;
        // Each coordinate must end in ';': "1;2;3;" gives (1, 2), while "1;2;3" fails on the
        // third. The z value is parsed and range-checked but then dropped.
        for (double &coordinate : v) {
            const std::size_t semi = line.find(';', from);
            if (semi == std::string_view::npos)
                Fail(i, "точка должна быть записана как x;y;z; : " + Quoted(line));
            coordinate = Number(i, line.substr(from, semi - from));
            from = semi + 1;
        }
        return {v[0], v[1]};
    }

private:
    const TCadTextLines &Lines_;
    const std::string &File_;
};

} // namespace

ECadTextError::ECadTextError(std::string file, int line, std::string reason)
    : std::runtime_error("Файл «" + file + "»" +
                         (line > 0 ? ", строка " + std::to_string(line) : std::string()) + ": " + reason),
      File_(std::move(file)), Line_(line), Reason_(std::move(reason)) {}

TCadTextLines::TCadTextLines(std::initializer_list<std::string_view> lines) {
    Spans_.reserve(lines.size());
    for (std::string_view line : lines) {
        // Spans hold offsets rather than views, because appending to Text_ may reallocate it.
        Spans_.push_back({Text_.size(), line.size()});
        Text_ += line;
    }
}

// Lines are compared by content, so texts split from "a\r\n" and "a\n" are equal.
bool operator==(const TCadTextLines &a, const TCadTextLines &b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

TCadTextLines SplitCadTextLines(std::string bytes) {
    TCadTextLines lines;
    std::vector<TCadTextLines::TSpan> &spans = lines.Spans_;
    // One span is reserved per LF, plus one for a last line without an LF.
    spans.reserve(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
    std::size_t from = 0;
    while (from < bytes.size()) {
        std::size_t end = bytes.find('\n', from);
        const std::size_t next = end == std::string::npos ? bytes.size() : end + 1;
        if (end == std::string::npos)
            end = bytes.size();
        std::size_t size = end - from;
        // Only a CR right before the LF or before the end is dropped: "a\r\nb" gives "a" and "b".
        if (size > 0 && bytes[end - 1] == '\r')
            --size;
        spans.push_back({from, size});
        from = next;
    }
    lines.Text_ = std::move(bytes);
    // Trailing lines of only blanks, tabs or CR are dropped, so "a\n\n \n" gives the single line
    // "a"; blank lines inside the text stay.
    while (!lines.empty() && lines[lines.size() - 1].find_first_not_of(" \t\r") == std::string_view::npos)
        spans.pop_back();
    return lines;
}

std::vector<TCadPoint> ArcVertices(TCadPoint centre, double radius, double a, double b,
                                   const std::string &file, int line) {
    // An end at or before the start is taken as lying in the following turn: a = 3pi/2, b = 0
    // becomes b = 2pi, a quarter turn.
    if (b <= a)
        b += 2 * std::numbers::pi;
    // An end more than a turn below the start stays below it: a span over a full turn either way.
    if (!(b - a >= 0 && b - a <= 2 * std::numbers::pi))
        throw ECadTextError(file, line, "дуга длиннее полного оборота");
    // Segments are at most 30 degrees. a = 0, b = pi/2 gives n = 3 and four points at 0, 30, 60
    // and 90 degrees; a full turn gives n = 12 and 13 points, the last on the first.
    const double step = (b - a) / (std::numbers::pi / 6);
    const int n = std::max(3, static_cast<int>(step)); // at most 12: the span is checked above
    std::vector<TCadPoint> points;
    points.reserve(static_cast<std::size_t>(n) + 1);
    for (int k = 0; k <= n; ++k) {
        const double t = a + (b - a) / n * k;
        const TCadPoint p{centre.X + radius * std::cos(t), centre.Y + radius * std::sin(t)};
        // Each point is checked against the float range the street stores, since a centre near
        // that limit plus the radius can pass it.
        if (!(std::fabs(p.X) <= SingleMax && std::fabs(p.Y) <= SingleMax))
            throw ECadTextError(file, line, "точка дуги вне допустимого диапазона");
        points.push_back(p);
    }
    return points;
}

std::vector<TCadPllRecord> ReadCadPolylines(const TCadTextLines &lines, const std::string &file) {
    const TLineReader in(lines, file);
    std::vector<TCadPllRecord> records;
    int i = 0;
    // The loop stops with one line left, so a lone last line is never read as a record.
    while (i < in.Count() - 1) {
        TCadPllRecord r;
        r.Line = i + 1;
        if (in[i] == "LWPolyLine") {
            int32_t n = 0;
            if (!TryStrToInt(in[i + 1], n))
                in.Fail(i + 1, "не целое число вершин: " + Quoted(in[i + 1]));
            if (n < 0)
                in.Fail(i + 1, "отрицательное число вершин");
            // Counted against the lines present before anything is made for them.
            if (n > in.Count() - (i + 2))
                in.Fail(i + 1, "вершин " + std::to_string(n) + ", а строк после счётчика " +
                                   std::to_string(in.Count() - (i + 2)));
            r.Points.reserve(static_cast<std::size_t>(n));
            for (int k = 0; k < n; ++k)
                r.Points.push_back(in.Point(i + 2 + k));
            i += 2 + n;
        } else if (in[i] == "Arc") {
            // An arc takes five lines: the keyword, the centre point, the radius, the start angle
            // and the end angle.
            in.Need(i, 5, "Arc");
            const TCadPoint centre = in.Point(i + 1);
            const double radius = in.Number(i + 2), a = in.Number(i + 3), b = in.Number(i + 4);
            r.IsArc = true;
            r.Points = ArcVertices(centre, radius, a, b, file, r.Line);
            i += 5;
        } else {
            in.Fail(i, "ожидалось LWPolyLine или Arc: " + Quoted(in[i]));
        }
        records.push_back(std::move(r));
    }
    return records;
}

std::vector<TCadBlockRef> ReadCadBlockRefs(const TCadTextLines &lines, const std::string &file) {
    const TLineReader in(lines, file);
    std::vector<TCadBlockRef> records;
    // Records are four lines each. The keyword is checked before the line count, so a missing
    // keyword is the first fault named.
    for (int i = 0; i < in.Count() - 1; i += 4) {
        if (in[i] != "BlockRef")
            in.Fail(i, "Key word BlockRef not found");
        in.Need(i, 4, "BlockRef");
        records.push_back({i + 1, in.Number(i + 2), in.Point(i + 3)});
    }
    return records;
}

std::vector<TCadText> ReadCadTexts(const TCadTextLines &lines, const std::string &file) {
    const TLineReader in(lines, file);
    std::vector<TCadText> records;
    // Unlike the other readers, every line is read: 1 to 3 lines left after the last record fail
    // in Need.
    for (int i = 0; i < in.Count(); i += 4) {
        in.Need(i, 4, "Text");
        TCadText t;
        t.Line = i + 1;
        t.Point = in.Point(i + 1);
        const std::string_view angle = in[i + 2];
        // This check is needed because substr(1) on an empty view throws std::out_of_range.
        if (angle.empty())
            in.Fail(i + 2, "пустая строка угла");
        t.Angle = in.Number(i + 2, angle.substr(1));
        const std::string_view text = in[i + 3];
        const std::size_t open = text.find('"');
        // For example, x"abc" gives abc and "" gives an empty text, while a lone quote or a line
        // not ending in a quote fails.
        if (open == std::string_view::npos || open + 1 >= text.size() || text.back() != '"')
            in.Fail(i + 3, "текст должен стоять в двойных кавычках: " + Quoted(text));
        t.Text = Cp1251String(std::string(text.substr(open + 1, text.size() - open - 2)));
        records.push_back(std::move(t));
    }
    return records;
}

/*
 * Builds the property lines and report tables for radius measures and slope measures. Each
 * module's constructor turns the specs from LineSpecs into info actions and adds one report action
 * built from ReportSpec. LineSpecs and ReportSpec are static, so the lines and tables can be
 * produced without a module instance. FigureLine makes lines that show a figure only for a single
 * selected item. Report rows take their start and end from the item's reference axis through
 * Stations, which orders the two stations ascending and sets a flag that the direction text reads.
 * Slope figures go through Slope and VerticalRadius, which refuse to compute when the measure's
 * first and third stations coincide.
 */
#include "editors/MeasureEditors.h"

#include "editors/DefectEditors.h"
#include "engine/Cp1251Qt.h"
#include "engine/NumText.h"
#include "model/ItemTypeCodes.h"
#include "objects/MeasureItems.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace {

TRadiusMeasureItem *RadiusOf(TAbstractItem &item) {
    return dynamic_cast<TRadiusMeasureItem *>(&item);
}

TSlopeMeasureItem *SlopeOf(TAbstractItem &item) {
    return dynamic_cast<TSlopeMeasureItem *>(&item);
}

Cp1251String Fixed(double value, int decimals, int width) {
    return Cp1251String(FormatFixed(value, decimals, width));
}

// A line of one measure's figure: the figure's text, nothing when the line does not apply to the item.
TItemLineSpec FigureLine(const char *name, const QString &category, const QString &caption,
                         std::function<std::optional<Cp1251String>(TAbstractItem &)> text,
                         std::function<bool(TAbstractItem &)> applies) {
    TItemLineSpec spec;
    spec.Name = name;
    spec.Category = category;
    spec.Caption = caption;
    // The line appears only for exactly one selected item that passes applies. A multi-item
    // selection hides it unless the caller clears ValidIf afterwards, as the radius lines do.
    spec.ValidIf = [applies](std::span<TAbstractItem *const> s) {
        return s.size() == 1 && applies(*s.front());
    };
    // With any selection size but one the summary shows "***". A text callback that yields nothing
    // gives an empty line. Callbacks return the undefined marker themselves when a figure cannot
    // be computed.
    spec.Summary = [text](std::span<TAbstractItem *const> s, QColor &) {
        if (s.size() != 1)
            return QStringLiteral("***");
        const std::optional<Cp1251String> t = text(*s.front());
        return t ? ToQString(*t) : QString();
    };
    return spec;
}

// The stations of two vertices along the item's reference axis, in order: nothing without an axis.
struct TStationPair {
    double From = 0, To = 0;
    bool Reversed = false;
};
// Both vertices must project onto the reference axis; if either projection fails, the report
// leaves its start and end columns empty.
std::optional<TStationPair> Stations(TAbstractItem &item, int a, int b) {
    const std::optional<TAxisProjection> pa = ProjectOnReferAxis(item, item.Points.GetPoint(a));
    const std::optional<TAxisProjection> pb = ProjectOnReferAxis(item, item.Points.GetPoint(b));
    if (!pa || !pb)
        return std::nullopt;
    TStationPair s{pa->Station, pb->Station, false};
    // Stations are put in ascending order, so the row always runs from the smaller to the larger.
    // For example, 120 then 80 gives From 80 and To 120 with Reversed set, and callers use the
    // flag to flip any direction worked out from vertex order.
    if (s.From > s.To) {
        std::swap(s.From, s.To);
        s.Reversed = true;
    }
    return s;
}

// The slope measure's stations s0 and s2 are equal: its figures cannot be computed.
bool FlatStations(const TSlopeMeasureItem &m) {
    // The test is exact equality, so stations that differ by any amount count as not flat.
    return m.Stations()[2] - m.Stations()[0] == 0;
}

// The vertical radius, or nothing when it cannot be computed (stations equal or not running one way).
std::optional<double> VerticalRadius(const TSlopeMeasureItem &m) {
    // A zero, infinite or NaN radius is treated like flat stations, and the caller shows the
    // undefined text instead of a number.
    const double r = m.GetVerticalRadius();
    if (FlatStations(m) || r == 0 || !std::isfinite(r))
        return std::nullopt;
    return r;
}

std::optional<double> Slope(const TSlopeMeasureItem &m) {
    if (FlatStations(m))
        return std::nullopt;
    return m.GetSlope();
}

TActionRow ReportRow(const char *name, const QString &hint, TReportSpec (*spec)(), TFloatingAction **slot) {
    // spec is called each time the action runs, so the table is built from the items as they are
    // at that moment.
    return {.Name = name,
            .Hint = hint,
            .Image = "Report",
            .Execute = [spec] { ShowItemReport(spec()); },
            .Slot = slot};
}

} // namespace

// ---- Radius measures

TRadiusMeasureEditorModule::TRadiusMeasureEditorModule(QObject *parent) : TContextDataModule(parent) {
    // specs[0] must be the radius line and specs[1] the turn line, in the order LineSpecs returns
    // them.
    setObjectName(QStringLiteral("RadiusMeasureEditorModule"));
    const std::vector<TItemLineSpec> specs = LineSpecs();
    MakeInfoFromRow(this, InfoRowOf(specs[0], &RadiusInfo));
    MakeInfoFromRow(this, InfoRowOf(specs[1], &TurnInfo));
    MakeActionFromRow(
        this, QStringLiteral("Floating"),
        ReportRow("RadiusReport", QStringLiteral("Вывести таблицу"), &ReportSpec, &RadiusReport));
}

bool TRadiusMeasureEditorModule::CheckContext(const IContextSelection &selection) {
    return AllSelectedAre(selection, RadiusMeasureTypeCode);
}

std::vector<TItemLineSpec> TRadiusMeasureEditorModule::LineSpecs() {
    const QString category = QStringLiteral("Радиус");
    const auto always = [](TAbstractItem &) { return true; };
    TItemLineSpec radius = FigureLine(
        "RadiusInfo", category, QStringLiteral("Радиус"),
        [](TAbstractItem &i) -> std::optional<Cp1251String> {
            TRadiusMeasureItem *m = RadiusOf(i);
            if (!m)
                return std::nullopt;
            // Without a centre the radius cannot be given, so the undefined text is shown. An item
            // that is not a radius measure yields nothing, and the line stays blank.
            return m->Centre() ? Fixed(m->GetRadius(), 0, 3) : UndefinedText();
        },
        always);
    TItemLineSpec turn = FigureLine(
        "TurnInfo", category, QStringLiteral("Угол поворота"),
        [](TAbstractItem &i) -> std::optional<Cp1251String> {
            TRadiusMeasureItem *m = RadiusOf(i);
            if (!m)
                return std::nullopt;
            // The turn angle is multiplied by 180/pi, which treats it as radians and shows degrees
            // with one decimal; for example, 0.5 becomes about 28.6.
            return m->Centre() ? Fixed(m->GetTurnAngle() * 180 / std::numbers::pi, 1, 3) : UndefinedText();
        },
        always);
    // The lines are always there; with several measures they show "***".
    radius.ValidIf = turn.ValidIf = {};
    return {radius, turn};
}

TReportSpec TRadiusMeasureEditorModule::ReportSpec() {
    return {QStringLiteral("Таблица кривых в плане"),
            {Cp("Ось"), Cp("Начало"), Cp("Конец"), Cp("Радиус"), Cp("Направление"), Cp("Примечание")},
            [](TAbstractItem &i) { return RadiusOf(i) && i.Points.Count() >= 3; },
            [](TAbstractItem &i) -> std::vector<Cp1251String> {
                // Rows are requested only for radius measures with at least three points, by the
                // filter above. That is what lets this dereference RadiusOf and read points 0 to 2
                // without checks.
                TRadiusMeasureItem &m = *RadiusOf(i);
                const bool defined = m.Centre().has_value();
                // The plan orientation of points 0, 1 and 2 decides the side, and the value 1 is
                // read as left.
                bool left = TriangleOrientation(i.Points.GetPoint(0), i.Points.GetPoint(1),
                                                i.Points.GetPoint(2)) == 1;
                Cp1251String from, to;
                if (const std::optional<TStationPair> s = Stations(i, 0, 2)) {
                    from = Fixed(s->From, 0, 5);
                    to = Fixed(s->To, 0, 5);
                    // The side flips when the stations had to be swapped. For example, a left turn
                    // whose stations run 120 then 80 is printed as Right, because the row is shown
                    // running from 80 to 120.
                    left = left != s->Reversed;
                }
                const Cp1251String direction = !defined ? UndefinedText() : left ? Cp("Левый") : Cp("Правый");
                return {i.GetReferAxisName(),
                        from,
                        to,
                        defined ? Fixed(m.GetRadius(), 0, 3) : UndefinedText(),
                        direction,
                        i.Comment()};
            }};
}

// ---- Slope measures

TSlopeEditorModule::TSlopeEditorModule(QObject *parent) : TContextDataModule(parent) {
    setObjectName(QStringLiteral("SlopeEditorModule"));
    const std::vector<TItemLineSpec> specs = LineSpecs();
    MakeInfoFromRow(this, InfoRowOf(specs[0], &SlopeInfo));
    MakeInfoFromRow(this, InfoRowOf(specs[1], &RadiusInfo));
    MakeActionFromRow(this, QStringLiteral("Уклон"),
                      ReportRow("SlopeReport", QStringLiteral("Таблица уклонов"), &ReportSpec, &SlopeReport));
}

bool TSlopeEditorModule::CheckContext(const IContextSelection &selection) {
    return AllSelectedAre(selection, SlopeMeasureTypeCode);
}

std::vector<TItemLineSpec> TSlopeEditorModule::LineSpecs() {
    const QString category = QStringLiteral("Уклон");
    // points(n) builds an applies test for a slope measure with exactly n points. So the slope
    // line shows only for two-point measures and the radius line only for three-point ones.
    const auto points = [](int n) {
        return [n](TAbstractItem &i) { return SlopeOf(i) != nullptr && i.Points.Count() == n; };
    };
    TItemLineSpec slope = FigureLine(
        "SlopeInfo", category, QStringLiteral("Уклон"),
        [](TAbstractItem &i) -> std::optional<Cp1251String> {
            // There is no null check here; that the item is a slope measure is what points(2)
            // tests for this line's ValidIf.
            const std::optional<double> s = Slope(*SlopeOf(i));
            return s ? Fixed(*s, 0, 2) : UndefinedText();
        },
        points(2));
    TItemLineSpec radius = FigureLine(
        "RadiusInfo", category, QStringLiteral("Радиус"),
        [](TAbstractItem &i) -> std::optional<Cp1251String> {
            const std::optional<double> r = VerticalRadius(*SlopeOf(i));
            return r ? Fixed(*r, 0, 5) : UndefinedText();
        },
        points(3));
    return {slope, radius};
}

TReportSpec TSlopeEditorModule::ReportSpec() {
    return {QStringLiteral("Таблица уклонов"),
            {Cp("Ось"), Cp("Начало"), Cp("Конец"), Cp("Уклон"), Cp("Радиус"), Cp("Направление"),
             Cp("Примечание")},
            [](TAbstractItem &i) { return SlopeOf(i) && i.Points.Count() >= 2; },
            [](TAbstractItem &i) -> std::vector<Cp1251String> {
                // The filter admits only slope measures with at least two points, so the
                // dereference relies on it. Two-point measures fill the slope column and all
                // others the radius column, with the unused column left as "-".
                TSlopeMeasureItem &m = *SlopeOf(i);
                Cp1251String from, to;
                bool reversed = false;
                // Both kinds of slope measure take their row's start and end from vertices 0 and
                // 1.
                if (const std::optional<TStationPair> s = Stations(i, 0, 1)) {
                    from = Fixed(s->From, 0, 5);
                    to = Fixed(s->To, 0, 5);
                    reversed = s->Reversed;
                }
                const Cp1251String none("-");
                Cp1251String slope = none, radius = none, direction;
                // Only the point count chooses between a slope and a vertical radius; three or
                // more points are read as a vertical curve.
                if (i.Points.Count() == 2) {
                    if (const std::optional<double> s = Slope(m)) {
                        // The column holds the slope's magnitude, and its sign goes into the
                        // direction text.
                        slope = Fixed(std::fabs(*s), 0, 3);
                        // Up is the combined flip of three conditions: the stations were swapped
                        // for the row, the measure's s2 lies below s0, and the slope is positive.
                        // For example, no swap, s0 = 10, s2 = 50 and slope 0.02 give (false !=
                        // false) != true, which is true, so rising; changing any one condition
                        // makes it falling.
                        const bool up = (reversed != (m.Stations()[2] < m.Stations()[0])) != (*s > 0);
                        direction = up ? Cp("Подъем") : Cp("Спуск");
                    } else {
                        // Flat stations leave both the slope and the direction undefined.
                        slope = direction = UndefinedText();
                    }
                } else if (const std::optional<double> r = VerticalRadius(m)) {
                    radius = Fixed(std::fabs(*r), 0, 5);
                    // A positive radius is printed as convex and a negative one as concave, with
                    // the magnitude in the radius column.
                    direction = *r > 0 ? Cp("Выпуклый") : Cp("Вогнутый");
                } else {
                    radius = direction = UndefinedText();
                }
                return {i.GetReferAxisName(), from, to, slope, radius, direction, i.Comment()};
            }};
}

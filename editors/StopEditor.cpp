/*
 * Builds the property-panel lines and the table report for stop items. Small builders (StopLine,
 * FigureLine, SizeLine, TextLine) each fill a TItemLineSpec with a getter, formatter, setter and
 * click kind that first cast the generic item to a stop. LineSpecs assembles twelve such lines in
 * a fixed order, and the constructor turns each one into the info action whose slot sits at the
 * same position. A report action builds one row per active stop from ReportSpec, with column
 * headers from ReportColumns.
 */
#include "editors/StopEditor.h"

#include "engine/Cp1251Qt.h"
#include "engine/NumText.h"
#include "objects/StopItem.h"

#include <functional>

namespace {

// Category every stop line and the report action are filed under.
const QString StopCategory = QStringLiteral("Остановка");
const QString HasPavilion = QStringLiteral("Есть"), NoPavilion = QStringLiteral("Нет");
// Unknown is the shown text of a figure that could not be found, and UnknownSide is the side name
// that marks an unknown side; both are compared as text against what the panel would show.
const QString Unknown = QStringLiteral("-1.0"), UnknownSide = QStringLiteral("???");

// Yields null for any item that is not a stop, which every getter and setter below checks before
// use.
TStopItem *AsStop(TAbstractItem &item) {
    return dynamic_cast<TStopItem *>(&item);
}

// Built once on first call; the eleven headers must stay in the same order as the cells ReportSpec
// returns per row.
const std::vector<Cp1251String> &ReportColumns() {
    static const std::vector<Cp1251String> columns{Cp("Ось"),
                                                   Cp("Сторона"),
                                                   Cp("Начало"),
                                                   Cp("Конец"),
                                                   Cp("Название"),
                                                   Cp("Кол-во павильонов"),
                                                   Cp("Расстояние от ПЧ"),
                                                   Cp("Маршруты"),
                                                   Cp("Площадь пос.пл."),
                                                   Cp("Площадь кармана"),
                                                   Cp("Примечание")};
    return columns;
}

// Base of every line: it applies only to stops, and the validity decides whether it needs exactly
// one focused stop or takes all stops in the selection.
TItemLineSpec StopLine(const char *name, const QString &caption, TLineValidity validity) {
    TItemLineSpec spec;
    spec.Name = name;
    spec.Category = StopCategory;
    spec.Caption = caption;
    spec.OfClass = [](const TAbstractItem &i) { return dynamic_cast<const TStopItem *>(&i) != nullptr; };
    spec.Validity = validity;
    return spec;
}

// A value of the focused stop, of the kind the getter gives (a number or a text).
template <class V> std::function<TFieldValue(TAbstractItem &)> StopValue(std::function<V(TStopItem &)> get) {
    // A non-stop item gives an empty TFieldValue, which the formatters below turn into an empty
    // string.
    return [get](TAbstractItem &i) -> TFieldValue {
        TStopItem *stop = AsStop(i);
        return stop != nullptr ? TFieldValue(get(*stop)) : TFieldValue{};
    };
}

// A figure of one stop in "%<width>.1f"; red when it is the "-1.0" of a figure that could not be found.
TItemLineSpec FigureLine(const char *name, const QString &caption, std::function<double(TStopItem &)> get,
                         int width = 3) {
    TItemLineSpec spec = StopLine(name, caption, TLineValidity::ExactlyOne);
    spec.Get = StopValue<double>(std::move(get));
    spec.Format = [width](const TFieldValue &v) {
        const double *x = std::get_if<double>(&v);
        return x != nullptr ? StopFigureText(*x, width) : QString();
    };
    // Compares the trimmed shown text rather than the number, so any value that rounds to -1.0
    // (for example -1.04) is also flagged, and padding from a wider width does not matter.
    spec.Unreliable = [get = spec.Get, width](TAbstractItem &i) {
        const TFieldValue v = get(i);
        const double *x = std::get_if<double>(&v);
        return x != nullptr && StopFigureText(*x, width).trimmed() == Unknown;
    };
    return spec;
}

// A size of the pavilion, edited on the focused stop and offered to the others.
TItemLineSpec SizeLine(const char *name, const QString &caption, const QString &dialog,
                       float (TStopItem::*get)() const, void (TStopItem::*set)(float)) {
    // The float getter is widened to double because the field value holds doubles; Set narrows it
    // back to float.
    TItemLineSpec spec = FigureLine(name, caption, [get](TStopItem &s) { return double((s.*get)()); });
    // Sizes are typed in by the user, so they are never shown in red as unknown.
    spec.Unreliable = {};
    spec.Click = TClickKind::EditSingle;
    spec.DialogCaption = [dialog](TAbstractItem &) { return dialog; };
    spec.Question = TApplyQuestion::AfterOkOrCancel;
    spec.Set = [set](TAbstractItem &i, const TFieldValue &v) {
        TStopItem *stop = AsStop(i);
        // Ignores the value unless the item is a stop and the value holds a double.
        if (const double *x = std::get_if<double>(&v); stop != nullptr && x != nullptr)
            (stop->*set)(float(*x));
    };
    return spec;
}

TItemLineSpec TextLine(const char *name, const QString &caption, const QString &dialog,
                       const Cp1251String &(TStopItem::*get)() const,
                       void (TStopItem::*set)(const Cp1251String &)) {
    TItemLineSpec spec = StopLine(name, caption, TLineValidity::ExactlyOne);
    spec.Get = StopValue<Cp1251String>([get](TStopItem &s) { return (s.*get)(); });
    spec.Click = TClickKind::EditString;
    spec.DialogCaption = [dialog](TAbstractItem &) { return dialog; };
    spec.Set = [set](TAbstractItem &i, const TFieldValue &v) {
        TStopItem *stop = AsStop(i);
        if (const Cp1251String *t = std::get_if<Cp1251String>(&v); stop != nullptr && t != nullptr)
            (stop->*set)(*t);
    };
    return spec;
}

// Report cells need Cp1251 text, so the shown figure is converted.
Cp1251String CellText(double value, int width) {
    return FromQString(StopFigureText(value, width));
}

} // namespace

QString StopFigureText(double value, int width) {
    return QString::fromStdString(FormatFixed(value, 1, width));
}

// Each spec is paired with the info slot at the same index, so the slot list must have the same
// count and order as the vector LineSpecs returns.
TStopEditorModule::TStopEditorModule(QObject *parent) : TContextDataModule(parent) {
    setObjectName(QStringLiteral("StopEditorModule"));
    const std::vector<TItemLineSpec> specs = LineSpecs();
    TInfoStringAction **lineSlots[] = {&NameInfo,    &RootsInfo, &HasPavInfo,     &LengthInfo,
                                       &WidthInfo,   &SqInfo,    &DistanceRWInfo, &AxSideInfo,
                                       &AxStartInfo, &AxFinInfo, &KarmanSqInfo,   &OwnTrotSqInfo};
    for (std::size_t i = 0; i < specs.size(); ++i)
        MakeInfoFromRow(this, InfoRowOf(specs[i], lineSlots[i]));
    MakeActionFromRow(this, StopCategory,
                      {.Name = "SaveReport",
                       .Image = "Report",
                       .Execute = [] { ShowItemReport(ReportSpec()); },
                       .Slot = &SaveReport});
}

// The module offers its lines and report only while the focused item is a stop.
bool TStopEditorModule::CheckContext(const IContextSelection &selection) {
    return FocusedIsA<TStopItem>(selection);
}

std::vector<TItemLineSpec> TStopEditorModule::LineSpecs() {
    TItemLineSpec name =
        TextLine("NameInfo", QStringLiteral("Название"), QStringLiteral("Название остановки"),
                 &TStopItem::Name, &TStopItem::SetName);
    TItemLineSpec routes = TextLine("RootsInfo", QStringLiteral("Маршруты"), QStringLiteral("Маршруты"),
                                    &TStopItem::Routes, &TStopItem::SetRoutes);

    TItemLineSpec pavilion = StopLine("HasPavInfo", QStringLiteral("Павильон"), TLineValidity::ExactlyOne);
    // Only a pavilion value of exactly 1 shows as present; any other value shows as absent.
    pavilion.Get = StopValue<Cp1251String>(
        [](TStopItem &s) { return FromQString(s.Pavilion() == 1 ? HasPavilion : NoPavilion); });
    pavilion.Click = TClickKind::SelectString;
    pavilion.DialogCaption = [](TAbstractItem &) { return QStringLiteral("Наличие павильона"); };
    pavilion.Choices = [](TAbstractItem &) { return QStringList{HasPavilion, NoPavilion}; };
    // Chosen text equal to the "present" choice stores 1; any other text stores 0.
    pavilion.Set = [](TAbstractItem &i, const TFieldValue &v) {
        TStopItem *stop = AsStop(i);
        if (const Cp1251String *t = std::get_if<Cp1251String>(&v); stop != nullptr && t != nullptr)
            stop->SetPavilion(ToQString(*t) == HasPavilion ? 1 : 0);
    };

    TItemLineSpec length = SizeLine("LengthInfo", QStringLiteral("Длина"), QStringLiteral("Длина павильона"),
                                    &TStopItem::Length, &TStopItem::SetLength);
    TItemLineSpec width = SizeLine("WidthInfo", QStringLiteral("Ширина"), QStringLiteral("Ширина павильона"),
                                   &TStopItem::Width, &TStopItem::SetWidth);

    TItemLineSpec area =
        StopLine("SqInfo", QStringLiteral("Площадь павильона(-ов)"), TLineValidity::AllOfClass);
    // Sums width times length over every stop in the selection and skips other items; for example
    // 2×3 and 1.5×4 give 12, shown as "12.0".
    area.Summary = [](std::span<TAbstractItem *const> s, QColor &) {
        double sum = 0;
        for (TAbstractItem *i : s)
            if (TStopItem *stop = AsStop(*i))
                sum += double(stop->Width()) * stop->Length();
        return StopFigureText(sum);
    };

    TItemLineSpec distance = FigureLine("DistanceRWInfo", QStringLiteral("Расстояние от ПЧ"),
                                        [](TStopItem &s) { return double(s.RoadWayDistance()); });
    TItemLineSpec side = StopLine("AxSideInfo", QStringLiteral("Сторона"), TLineValidity::ExactlyOne);
    side.Get = StopValue<Cp1251String>([](TStopItem &s) { return s.GetAxisSideName(); });
    side.Unreliable = [](TAbstractItem &i) {
        TStopItem *stop = AsStop(i);
        return stop != nullptr && ToQString(stop->GetAxisSideName()) == UnknownSide;
    };
    TItemLineSpec start = FigureLine("AxStartInfo", QStringLiteral("Начало"),
                                     [](TStopItem &s) { return double(s.AxisStart()); });
    TItemLineSpec end =
        FigureLine("AxFinInfo", QStringLiteral("Конец"), [](TStopItem &s) { return double(s.AxisEnd()); });
    TItemLineSpec bay = FigureLine(
        "KarmanSqInfo", QStringLiteral("Площадь кармана"), [](TStopItem &s) { return s.BusBayArea(); }, 4);

    // Compared as shown: platforms that differ below the shown decimal count as equal.
    TItemLineSpec platform = SizeLine("OwnTrotSqInfo", QStringLiteral("Площадь площадки"),
                                      QStringLiteral("Площадь посадочной площадки"), &TStopItem::PlatformArea,
                                      &TStopItem::SetPlatformArea);
    platform.Validity = TLineValidity::AllOfClass;
    // Shows the first item's platform area when every stop shows the same text; the first mismatch
    // sets the colour and returns "***". An empty span or a non-stop first item gives an empty
    // string. Example: 10.04 and 10.01 both show "10.0", so they count as equal.
    platform.Summary = [](std::span<TAbstractItem *const> s, QColor &colour) {
        TStopItem *focused = s.empty() ? nullptr : AsStop(*s.front());
        if (focused == nullptr)
            return QString();
        const QString text = StopFigureText(focused->PlatformArea());
        for (TAbstractItem *i : s.subspan(1))
            if (TStopItem *stop = AsStop(*i);
                stop != nullptr && StopFigureText(stop->PlatformArea()) != text) {
                colour = DifferentColour;
                return QStringLiteral("***");
            }
        return text;
    };
    // This order must match the slot list in the constructor.
    return {name, routes, pavilion, length, width, area, distance, side, start, end, bay, platform};
}

TReportSpec TStopEditorModule::ReportSpec() {
    // The filter keeps only active stops; the row builder dereferences the cast without a check,
    // so it must only see items the filter admitted.
    return {QStringLiteral("Таблица остановок"), ReportColumns(),
            [](TAbstractItem &i) { return AsStop(i) != nullptr && i.Active; },
            [](TAbstractItem &i) {
                TStopItem &stop = *AsStop(i);
                // A distance of exactly -1 leaves its cell empty rather than printing the marker.
                const float distance = stop.RoadWayDistance();
                // The note joins the item caption, a ";" and the pavilion area width times length
                // at width 3, for example caption plus ";Sп " plus " 6.0" for a 2×3 pavilion under
                // "%3.1f".
                const Cp1251String note = i.GetCaption() + Cp1251String(";") + Cp("Sп ") +
                                          CellText(double(stop.Width()) * stop.Length(), 3);
                return std::vector<Cp1251String>{i.GetReferAxisName(),
                                                 stop.GetAxisSideName(),
                                                 MeasureText(stop.AxisStart()),
                                                 MeasureText(stop.AxisEnd()),
                                                 stop.Name(),
                                                 Cp1251String(stop.Pavilion() == 1 ? "1" : "0"),
                                                 distance == -1 ? Cp1251String() : CellText(distance, 2),
                                                 stop.Routes(),
                                                 CellText(stop.PlatformArea(), 2),
                                                 MeasureText(stop.BusBayArea()),
                                                 note};
            }};
}

/*
 * Builds the actions of three context modules, for curbs, line markings and tram lines, from line
 * specs. Each spec names a field, reads and writes it through a typed item, and says how its value
 * is shown, checked and edited. Each constructor turns its specs into info actions stored in the
 * module's pointer fields, in spec order. It also adds floating actions: reports for curbs and
 * markings, and for markings the code chooser and the mirror toggle. The report specs keep only
 * active items of the module's class and build one row per item, starting with the axis cells for
 * the item's dense length.
 */
#include "editors/LineEditors.h"

#include "engine/Cp1251Qt.h"
#include "model/AbstractItem.h"
#include "model/AxisSpan.h"
#include "model/ItemSetRules.h"
#include "model/ItemTypeCodes.h"
#include "model/StreetStructure.h"
#include "objects/BortItem.h"
#include "objects/LineRazmetItem.h"
#include "objects/TramWayItem.h"

#include <algorithm>
#include <cmath>

namespace {

const QString EditorCategory = QStringLiteral("Редактор");

// Yields an empty string when the value holds anything but text, so a setter given a number
// receives an empty string rather than failing.
Cp1251String TextOf(const TFieldValue &v) {
    const Cp1251String *s = std::get_if<Cp1251String>(&v);
    return s != nullptr ? *s : Cp1251String();
}

// Likewise 0 for a value that is not a number, which the colour and width setters then receive.
double NumberOf(const TFieldValue &v) {
    const double *x = std::get_if<double>(&v);
    return x != nullptr ? *x : 0;
}

// A line over a field of T: the value read through T, the line valid when all selected are T.
template <class T>
TItemLineSpec FieldLine(const char *name, const QString &category, const QString &caption,
                        std::function<TFieldValue(T &)> get,
                        std::function<void(T &, const TFieldValue &)> set) {
    TItemLineSpec spec;
    spec.Name = name;
    spec.Category = category;
    spec.Caption = caption;
    // An item of another class reads as an empty value and is left untouched by Set, so a mixed
    // selection never writes through a wrong type.
    spec.Get = [get](TAbstractItem &i) -> TFieldValue {
        T *t = dynamic_cast<T *>(&i);
        return t != nullptr ? get(*t) : TFieldValue{};
    };
    spec.OfClass = IsA<T>;
    spec.Validity = TLineValidity::AllOfClass;
    spec.Set = [set](TAbstractItem &i, const TFieldValue &v) {
        if (T *t = dynamic_cast<T *>(&i))
            set(*t, v);
    };
    return spec;
}

// Formats a numeric value with a printf pattern, e.g. "%2.2f" with 1.5 gives "1.50"; a value of
// any other kind, such as the empty one an item of another class gives, shows as an empty string.
QString Fixed(const char *format, const TFieldValue &v) {
    const double *x = std::get_if<double>(&v);
    return x != nullptr ? QString::asprintf(format, *x) : QString();
}

// A width below 0 (the dialogs read only finite numbers).
QString RefuseNegative(const TFieldValue &v) {
    const double *x = std::get_if<double>(&v);
    // An empty result accepts the value: 0 passes, while -0.01 gets the message.
    return x != nullptr && *x < 0 ? QStringLiteral("Недопустимая ширина.") : QString();
}

// Enabled and Visible share one rule; Execute calls spec only when run, so the report's columns,
// filter and row builder are made anew at each click.
TActionRow ReportRow(const char *name, const QString &hint, TReportSpec (*spec)(), TFloatingAction **slot,
                     TRule rule) {
    return {.Name = name,
            .Hint = hint,
            .Image = "Report",
            .Enabled = rule,
            .Visible = rule,
            .Execute = [spec] { ShowItemReport(spec()); },
            .Slot = slot};
}

} // namespace

// ---- Curbs

TBortEditorModule::TBortEditorModule(QObject *parent) : TContextDataModule(parent) {
    setObjectName(QStringLiteral("BortEditorModule"));
    const std::vector<TItemLineSpec> specs = LineSpecs();
    // The slots must follow the order LineSpecs returns (kind, grade, colour, width): spec i fills
    // the action at lineSlots[i].
    TInfoStringAction **lineSlots[] = {&BortKind, &BortGost, &BortColor, &BortDrawWidth};
    for (std::size_t i = 0; i < specs.size(); ++i)
        MakeInfoFromRow(this, InfoRowOf(specs[i], lineSlots[i]));
    TActionRow report = ReportRow("SaveReport", QStringLiteral("Таблица борта"), &ReportSpec, &SaveReport,
                                  &AllSelectedAre<TBortItem>);
    // Shown with any selection of the module, offered only over curbs alone.
    report.Visible = {};
    MakeActionFromRow(this, EditorCategory, report);
}

bool TBortEditorModule::CheckContext(const IContextSelection &selection) {
    return FocusedIsA<TBortItem>(selection);
}

std::vector<TItemLineSpec> TBortEditorModule::LineSpecs() {
    const QString category = QStringLiteral("Борт");
    TItemLineSpec kind = FieldLine<TBortItem>(
        "BortKind", category, QStringLiteral("Тип борта"), [](TBortItem &b) { return TFieldValue(b.Kind()); },
        [](TBortItem &b, const TFieldValue &v) { b.SetKind(TextOf(v)); });
    kind.Click = TClickKind::EditString;
    kind.DialogCaption = [](TAbstractItem &) { return QStringLiteral("Тип борта"); };
    // Only the kind line sets Question; the grade, colour and width lines keep the spec's default.
    kind.Question = TApplyQuestion::AfterOkOrCancel;

    TItemLineSpec gost = FieldLine<TBortItem>(
        "BortGost", category, QStringLiteral("Марка"), [](TBortItem &b) { return TFieldValue(b.Gost()); },
        [](TBortItem &b, const TFieldValue &v) { b.SetGost(TextOf(v)); });
    gost.Click = TClickKind::EditString;
    gost.DialogCaption = [](TAbstractItem &) { return QStringLiteral("Марка борта"); };

    TItemLineSpec colour = FieldLine<TBortItem>(
        "BortColor", category, QStringLiteral("Цвет"),
        [](TBortItem &b) { return TFieldValue(static_cast<double>(b.Color())); },
        [](TBortItem &b, const TFieldValue &v) { b.SetColor(static_cast<D3DCOLOR>(NumberOf(v))); });
    // The colour travels through the field value as a double and is cast back to D3DCOLOR both for
    // display and when written.
    colour.Format = [](const TFieldValue &v) { return ColourText(static_cast<D3DCOLOR>(NumberOf(v))); };
    colour.Click = TClickKind::Colour;

    TItemLineSpec width = FieldLine<TBortItem>(
        "BortDrawWidth", category, QStringLiteral("Ширина нарисовки"),
        [](TBortItem &b) { return TFieldValue(double(b.Width())); },
        [](TBortItem &b, const TFieldValue &v) { b.SetWidth(static_cast<float>(NumberOf(v))); });
    // Two decimals, e.g. a width of 0.3 shows as "0.30".
    width.Format = [](const TFieldValue &v) { return Fixed("%2.2f", v); };
    // The width is kept as a single: the dialog shows it as one.
    width.Click = TClickKind::EditSingle;
    width.DialogCaption = [](TAbstractItem &) { return QStringLiteral("Ширина нарисовки борта"); };
    width.Refuse = RefuseNegative;
    return {kind, gost, colour, width};
}

Cp1251String BortNote(TAbstractItem &bort) {
    Cp1251String note = bort.Comment();
    if (!note.Empty())
        note = note + Cp1251String(";");
    const TItemTypeSet bordering = bort.Points.GetAllEdgeNeighbourTypes();
    TItemTypeSet shown;
    // Only road way, sidewalk and lawn neighbours are kept; any other type bordering the curb is
    // left out of the note.
    for (int code : {RoadWayTypeCode, TrotuarTypeCode, GazonTypeCode})
        if (bordering.Contains(code))
            shown.Include(code);
    std::string names = TypeSetToShortNames(shown).Bytes();
    // The trailing ';' is dropped so the names do not end in a separator before the Comment2 part.
    if (!names.empty() && names.back() == ';')
        names.pop_back();
    note = note + Cp1251String(names);
    if (!bort.Comment2().Empty())
        note = note + Cp1251String("<<") + bort.Comment2() + Cp1251String(">>");
    return note;
}

TReportSpec TBortEditorModule::ReportSpec() {
    return {QStringLiteral("Таблица борта"),
            {Cp("Ось"), Cp("Сторона"), Cp("Начало"), Cp("Конец"), Cp("Длина"), Cp("Тип"), Cp("Марка"),
             Cp("Площадь в плане"), Cp("Примечание")},
            [](TAbstractItem &i) { return IsA<TBortItem>(i) && i.Active; },
            [](TAbstractItem &i) {
                // The row builder relies on the filter above: its reference cast throws for any
                // item that is not a curb.
                auto &bort = dynamic_cast<TBortItem &>(i);
                const double length = bort.Points.DenseLength();
                std::vector<Cp1251String> row = AxisReportCells(i, length);
                row.push_back(bort.Kind());
                row.push_back(bort.Gost());
                // The width of the curb's grade; an unknown one leaves the area unknown, not 0.
                const std::optional<float> width = bort.GetWidthByKind();
                // The area in plan is the grade's width times the dense length, e.g. 0.15 by 20
                // gives 3, formatted by StationText.
                row.push_back(width ? StationText(double(*width) * length) : Cp1251String());
                row.push_back(BortNote(i));
                return row;
            }};
}

// ---- Line markings

TLineRazmetEditorModule::TLineRazmetEditorModule(QObject *parent) : TContextDataModule(parent) {
    setObjectName(QStringLiteral("LineRazmetEditorModule"));
    const std::vector<TItemLineSpec> specs = LineSpecs();
    // Only the grade line becomes an info action; the same spec is copied into the GostName
    // action, so the E key edits it through the chooser.
    MakeInfoFromRow(this, InfoRowOf(specs[0], &GostInfo));
    const TItemLineSpec gost = specs[0];
    const TRule markings = &AllSelectedAre<TLineRazmetItem>;
    const TActionRow actions[] = {
        {.Name = "GostName",
         .Hint = QStringLiteral("ГОСТ разметки"),
         .Key = QKeySequence(Qt::Key_E),
         .Enabled = markings,
         .Visible = markings,
         .Execute = [gost] { EditLine(gost); },
         .Slot = &GostName},
        {.Name = "Mirror",
         .Hint = QStringLiteral("Зеркальное отражение"),
         .Enabled = [] { return EditorSelection().size() == 1 && AllSelectedAre<TLineRazmetItem>(); },
         .Visible = markings,
         .Execute =
             [] {
                 // Mirroring needs exactly one marking; the check is repeated here since the
                 // selection may change between the Enabled rule and the run.
                 const std::vector<TAbstractItem *> s = EditorSelection();
                 auto *marking = s.size() == 1 ? dynamic_cast<TLineRazmetItem *>(s.front()) : nullptr;
                 if (marking == nullptr)
                     return;
                 // Toggles: any nonzero mirror value becomes 0, and 0 becomes 1.
                 marking->SetMirror(marking->Mirror() != 0 ? 0 : 1);
                 // The points are flagged changed so the toggle counts as an edit of the marking
                 // before the editor refreshes.
                 marking->Points.SetChanged(true);
                 EditorRefresh();
             },
         .Slot = &Mirror},
        ReportRow("LnRazmetRep", QStringLiteral("Таблица"), &ReportSpec, &LnRazmetRep, markings),
    };
    MakeActionsFromRows(this, EditorCategory, actions);
}

bool TLineRazmetEditorModule::CheckContext(const IContextSelection &selection) {
    return FocusedIsA<TLineRazmetItem>(selection);
}

QStringList TLineRazmetEditorModule::GostNames() {
    const TEditorHost &h = EditorHost();
    // Without a Street getter on the host, or with it returning null, the list is empty.
    TStreetStructure *street = h.Street ? h.Street() : nullptr;
    QStringList names;
    if (street != nullptr)
        for (const TLnParamRec &rec : street->GetLnRazmetParams())
            names << ToQString(rec.Name);
    return names;
}

std::vector<TItemLineSpec> TLineRazmetEditorModule::LineSpecs() {
    TItemLineSpec gost = FieldLine<TLineRazmetItem>(
        "GostInfo", QStringLiteral("Разметка"), QStringLiteral("ГОСТ"),
        [](TLineRazmetItem &m) { return TFieldValue(m.Gost()); },
        [](TLineRazmetItem &m, const TFieldValue &v) { m.SetGost(TextOf(v)); });
    // An empty grade marks the line unreliable for that marking; items of other classes never are.
    gost.Unreliable = [](TAbstractItem &i) {
        auto *m = dynamic_cast<TLineRazmetItem *>(&i);
        return m != nullptr && m->Gost().Empty();
    };
    gost.Click = TClickKind::SelectString;
    gost.DialogCaption = [](TAbstractItem &) { return QStringLiteral("ГОСТ разметки"); };
    // The names are read from the street when the lambda runs, not when the spec is built, so
    // later edits to the street's table show up.
    gost.Choices = [](TAbstractItem &) { return GostNames(); };
    return {gost};
}

TReportSpec TLineRazmetEditorModule::ReportSpec() {
    return {
        QStringLiteral("Таблица линий разметки"),
        {Cp("Ось"), Cp("Сторона"), Cp("Начало"), Cp("Конец"), Cp("Длина"), Cp("Тип линии"), Cp("Примечание")},
        [](TAbstractItem &i) { return IsA<TLineRazmetItem>(i) && i.Active; },
        [](TAbstractItem &i) {
            auto &marking = dynamic_cast<TLineRazmetItem &>(i);
            // The axis cells use the dense length of the points; the last cell holds the item's
            // caption.
            std::vector<Cp1251String> row = AxisReportCells(i, marking.Points.DenseLength());
            row.push_back(marking.Gost());
            row.push_back(i.GetCaption());
            return row;
        }};
}

// ---- Tram lines

TTramWayEditorDataModule::TTramWayEditorDataModule(QObject *parent) : TContextDataModule(parent) {
    setObjectName(QStringLiteral("TramWayEditorDataModule"));
    MakeInfoFromRow(this, InfoRowOf(LineSpecs()[0], &TramWidthAction));
}

bool TTramWayEditorDataModule::CheckContext(const IContextSelection &selection) {
    // Unlike the other two modules, this one goes by the current item's type code and needs at
    // least one selected item.
    return selection.SelectedCount() > 0 && selection.CurrentItemType() == TramWayTypeCode;
}

std::vector<TItemLineSpec> TTramWayEditorDataModule::LineSpecs() {
    // The rut width is a float carried as a double; Set narrows it back.
    TItemLineSpec width = FieldLine<TTramWayItem>(
        "TramWidthAction", QStringLiteral("Info"), QStringLiteral("Ширина"),
        [](TTramWayItem &t) { return TFieldValue(double(t.GetRutWidth())); },
        [](TTramWayItem &t, const TFieldValue &v) { t.SetRutWidth(static_cast<float>(NumberOf(v))); });
    // E.g. a width of 1.5 shows as "1.50".
    width.Format = [](const TFieldValue &v) { return Fixed("%1.2f", v); };
    width.CompareShown = true;
    width.Click = TClickKind::EditSingle;
    width.DialogCaption = [](TAbstractItem &) { return QStringLiteral("Ширина путей"); };
    width.Refuse = RefuseNegative;
    return {width};
}

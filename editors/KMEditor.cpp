/*
 * Describes the kilometre-sign editor in the kit's terms. SignLine builds a one-sign line whose
 * getter and setter pass over items that are not signs, and KmLine narrows it to an integer field
 * shown without decimals. The constructor turns LineSpecs into info lines, pairing them with their
 * slots, and adds the report action. Each report row projects a sign's point 0 onto its reference
 * axis to find the side and the station.
 */
#include "editors/KMEditor.h"

#include "editors/DefectEditors.h"
#include "engine/Cp1251Qt.h"
#include "engine/NumText.h"
#include "objects/KMSignItem.h"

namespace {

const QString KMCategory = QStringLiteral("КМ");

// Non-signs give nullptr, which each getter and setter below uses to leave such items undefined or
// untouched.
TKMSignItem *SignOf(TAbstractItem &item) {
    return dynamic_cast<TKMSignItem *>(&item);
}

// A line of one sign's field: its getter and setter, the dialog's caption; no question, one sign only.
TItemLineSpec SignLine(const char *name, const QString &caption, const QString &dialog, TClickKind click,
                       std::function<TFieldValue(TKMSignItem &)> get,
                       std::function<void(TKMSignItem &, const TFieldValue &)> set) {
    TItemLineSpec spec;
    spec.Name = name;
    spec.Category = KMCategory;
    spec.Caption = caption;
    // An item that is not a sign reads as undefined (monostate), so the kit shows it in red.
    spec.Get = [get](TAbstractItem &i) { return SignOf(i) ? get(*SignOf(i)) : TFieldValue{}; };
    spec.Validity = TLineValidity::ExactlyOne;
    spec.Click = click;
    spec.DialogCaption = [dialog](TAbstractItem &) { return dialog; };
    // With the question off, an edit reaches only the focused sign.
    spec.Question = TApplyQuestion::None;
    spec.Set = [set](TAbstractItem &i, const TFieldValue &v) {
        if (TKMSignItem *k = SignOf(i))
            set(*k, v);
    };
    return spec;
}

TItemLineSpec KmLine(const char *name, const QString &caption, const QString &dialog,
                     int32_t (TKMSignItem::*get)() const, void (TKMSignItem::*set)(int32_t)) {
    TItemLineSpec spec = SignLine(
        name, caption, dialog, TClickKind::EditInteger,
        [get](TKMSignItem &k) { return TFieldValue(double((k.*get)())); },
        [set](TKMSignItem &k, const TFieldValue &v) {
            // Only a number is stored; a text or undefined value leaves the sign as it was.
            if (const double *x = std::get_if<double>(&v))
                (k.*set)(FloatToInt(*x));
        });
    // Replaces the kit's "%5.1f" default so a kilometre shows as a whole number: 12.0 gives "12",
    // and an undefined value shows as empty text.
    spec.Format = [](const TFieldValue &v) {
        const double *x = std::get_if<double>(&v);
        return x ? QString::number(static_cast<qlonglong>(*x)) : QString();
    };
    return spec;
}

} // namespace

TKMEditorModule::TKMEditorModule(QObject *parent) : TContextDataModule(parent) {
    setObjectName(QStringLiteral("KMEditorModule"));
    const std::vector<TItemLineSpec> specs = LineSpecs();
    // The slots pair with LineSpecs by position (forward, reverse, status), so a change to the
    // order or count of LineSpecs must change this array too.
    TInfoStringAction **lineSlots[] = {&KMFrwInfo, &KMRevInfo, &KMStatusInfo};
    for (std::size_t i = 0; i < specs.size(); ++i)
        MakeInfoFromRow(this, InfoRowOf(specs[i], lineSlots[i]));
    MakeActionFromRow(this, QStringLiteral("Редактор"),
                      {.Name = "RepTable",
                       .Image = "Report",
                       .Execute = [] { ShowItemReport(ReportSpec()); },
                       .Slot = &RepTable});
}

bool TKMEditorModule::CheckContext(const IContextSelection &selection) {
    return AllSelectedAre(selection, KMSignTypeCode);
}

std::vector<TItemLineSpec> TKMEditorModule::LineSpecs() {
    TItemLineSpec status = SignLine(
        "KMStatusInfo", QStringLiteral("Статус"), QStringLiteral("Статус знака"), TClickKind::EditString,
        [](TKMSignItem &k) { return TFieldValue(k.Status()); },
        [](TKMSignItem &k, const TFieldValue &v) {
            // Only a text is stored; a number leaves the status unchanged.
            if (const Cp1251String *t = std::get_if<Cp1251String>(&v))
                k.SetStatus(*t);
        });
    return {KmLine("KMFrwInfo", QStringLiteral("Прямой КМ"), QStringLiteral("Километраж прямой"),
                   &TKMSignItem::KmA, &TKMSignItem::SetKmA),
            KmLine("KMRevInfo", QStringLiteral("Обратный КМ"), QStringLiteral("Километраж обратный"),
                   &TKMSignItem::KmB, &TKMSignItem::SetKmB),
            status};
}

TReportSpec TKMEditorModule::ReportSpec() {
    return {QStringLiteral("Таблица километровых знаков"),
            {Cp("Ось"), Cp("Сторона"), Cp("Координата"), Cp("Километраж"), Cp("Примечание")},
            [](TAbstractItem &i) { return SignOf(i) != nullptr; },
            [](TAbstractItem &i) -> std::vector<Cp1251String> {
                // A sign without points, or whose point does not project onto an axis, gets no
                // projection.
                const std::optional<TAxisProjection> at =
                    i.Points.Count() < 1 ? std::nullopt : ProjectOnReferAxis(i, i.Points.GetPoint(0));
                const Cp1251String side =
                    at ? SideName(i.GetReferAxis(), at->Offset > 0) : Cp1251String("???");
                const Cp1251String station =
                    at ? Cp1251String(FormatFixed(at->Station, 1, 5)) : Cp1251String();
                // Reports has let only signs through, so SignOf(i) is a sign here.
                return {i.GetReferAxisName(), side, station, Cp1251String(IntToStr(SignOf(i)->KmA())),
                        i.Comment()};
            }};
}

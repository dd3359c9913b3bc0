/*
 * Gives manholes an owner line and four actions, and gives both manholes and gratings a table
 * report. Both reports share StructureColumns and StructureRow, which place an item's point 0 on
 * its reference axis, measure its distance to the nearest curb axis through CurbDistance and name
 * the polygon it stands in. The owner actions take the owner from text labels: OwnerFromText from
 * the selected label, AutoOwner from a label clearly nearest to the manhole, and each label used
 * is deleted through the street. CheckOwner narrows the street's selection to the items still
 * lacking an owner.
 */
#include "editors/KolodEditors.h"

#include "engine/Cp1251Qt.h"
#include "engine/NumText.h"
#include "model/AbstractItem.h"
#include "model/GuideAxisInfo.h"
#include "model/ItemList.h"
#include "model/ItemTypeCodes.h"
#include "model/PolygonItem.h"
#include "model/StreetStructure.h"
#include "objects/KolodItem.h"
#include "objects/TextLabelItem.h"
#include "shell/ItemsControl.h"
#include "shell/UserPrompts.h"

#include <algorithm>
#include <cmath>

namespace {

const QString EditorCategory = QStringLiteral("Редактор");

// An empty selection gives false, so actions enabled by these rules are off when nothing is
// selected.
template <class T> bool AllAre(std::span<TAbstractItem *const> s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](TAbstractItem *i) { return dynamic_cast<T *>(i); });
}

bool AllManholes() {
    return AllAre<TKolodItem>(EditorSelection());
}

TStreetStructure *EditorStreet() {
    const TEditorHost &h = EditorHost();
    // The host may carry no Street function (the empty host), which counts as no open street.
    return h.Street ? h.Street() : nullptr;
}

// A figure of the table: one decimal, right-aligned in five characters.
Cp1251String Figure(double value) {
    return Cp1251String(FormatFixed(value, 1, 5));
}

// Where point 0 of a manhole or grating lies: on which side of its reference axis and at which station.
struct TAxisPlace {
    Cp1251String Side = Cp1251String("???");
    double Station = 0;
};

TAxisPlace PlaceOnAxis(TAbstractItem &item) {
    TAxisPlace place;
    const std::optional<TAxisProjection> at =
        item.Points.Count() < 1 ? std::nullopt : ProjectOnReferAxis(item, item.Points.GetPoint(0));
    if (!at)
        return place;
    place.Side = SideName(item.GetReferAxis(), at->Offset > 0);
    place.Station = at->Station;
    return place;
}

std::vector<Cp1251String> StructureRow(TAbstractItem &item, const Cp1251String &type,
                                       const Cp1251String &owner) {
    const TAxisPlace place = PlaceOnAxis(item);
    TStreetStructure *street = item.Street();
    std::optional<double> curb;
    // The curb cell stays empty without a street, without points, or when no curb axis takes the
    // projection.
    if (street && item.Points.Count() > 0)
        curb = CurbDistance(*street, item.Points.GetPoint(0));
    Cp1251String standsOn;
    // Only point items are looked up in a polygon; others leave the cell empty.
    if (auto *point = dynamic_cast<TPointItem *>(&item))
        if (TPolygonItem *polygon = point->FindContainingPolygon())
            standsOn = polygon->GetDisplayName();
    // The cells follow StructureColumns in order: axis, side, station, curb distance, polygon,
    // type, owner, caption.
    return {item.GetReferAxisName(),
            place.Side,
            Figure(place.Station),
            curb ? Figure(*curb) : Cp1251String(),
            standsOn,
            type,
            owner,
            item.GetCaption()};
}

const std::vector<Cp1251String> &StructureColumns() {
    // Shared by both reports, so a column added here needs its cell in StructureRow at the same
    // position.
    static const std::vector<Cp1251String> columns{
        Cp("Ось"),    Cp("Сторона"), Cp("По оси"),         Cp("От борта"),
        Cp("На чем"), Cp("Тип"),     Cp("Принадлежность"), Cp("Примечание")};
    return columns;
}

// The report spec is built anew each time the action runs.
TActionRow ReportRow(TReportSpec (*spec)(), TFloatingAction **slot, TRule enabled) {
    return {.Name = "SaveReport",
            .Image = "Report",
            .Enabled = std::move(enabled),
            .Execute = [spec] { ShowItemReport(spec()); },
            .Slot = slot};
}

} // namespace

std::optional<double> CurbDistance(TStreetStructure &street, const TXYZ &point) {
    // Only axes marked with this attribute count as curbs; with none, the result is nothing.
    static const Cp1251String attribute("KolodRef");
    std::optional<double> best;
    for (const auto &item : street.Lists(AxisTypeCode)) {
        const auto *info = dynamic_cast<const TGuideAxisInfo *>(item.get());
        if (!info || !info->HasAttribute(attribute))
            continue;
        float t = 0, along = 0, offset = 0;
        if (!item->Points.Project(point, t, along, offset))
            continue;
        // Projections beyond either end of the axis do not count.
        if (!(t > 0 && double(t) < double(item->Points.Dense().size())))
            continue;
        // The side does not matter: offsets -2.5 and 1.8 give 1.8, the least absolute offset over
        // all curb axes.
        const double d = std::fabs(double(offset));
        if (!best || d < *best)
            best = d;
    }
    return best;
}

// ---- Manholes

TKolodEditorModule::TKolodEditorModule(QObject *parent) : TContextDataModule(parent) {
    setObjectName(QStringLiteral("KolodEditorModule"));
    const std::vector<TItemLineSpec> specs = LineSpecs();
    MakeInfoFromRow(this, InfoRowOf(specs[0], &KolodOwnerInfo));
    // Only the first selected item decides; the others may be of any class.
    const TRule firstIsManhole = [] {
        const std::vector<TAbstractItem *> s = EditorSelection();
        return !s.empty() && dynamic_cast<TKolodItem *>(s.front()) != nullptr;
    };
    const TActionRow rows[] = {
        {.Name = "TextAlign",
         .Key = QKeySequence(Qt::CTRL | Qt::Key_T),
         .Image = "TextAlign",
         .Enabled = firstIsManhole,
         .Visible = firstIsManhole,
         .Execute =
             [] {
                 // The rule is checked again here, since a key can reach the action after the
                 // selection has changed.
                 const std::vector<TAbstractItem *> s = EditorSelection();
                 if (auto *k = s.empty() ? nullptr : dynamic_cast<TKolodItem *>(s.front()))
                     k->SetTextAlign(NextTextAlign(k->TextAlign()));
                 EditorRefresh();
             },
         .Slot = &TextAlign},
        {.Name = "OwnerFromText",
         .Hint = QStringLiteral("Ввести принадлежность из текста"),
         .Key = QKeySequence(Qt::Key_2),
         .Image = "OwnerFromText",
         .Enabled =
             [] {
                 const std::vector<TAbstractItem *> s = EditorSelection();
                 // Order matters: exactly two items, the manhole selected first and the label
                 // second.
                 return s.size() == 2 && dynamic_cast<TKolodItem *>(s[0]) &&
                        dynamic_cast<TTextLabelItem *>(s[1]);
             },
         .Execute = [] { OwnerFromText(); },
         .Slot = &OwnerFromTextAction},
        {.Name = "AutoOwner",
         .Hint = QStringLiteral("Автоматическое назначение принадлежности"),
         .Image = "AutoOwner",
         .Enabled = AllManholes,
         .Execute = [] { AutoOwner(); },
         .Slot = &AutoOwnerAction},
        {.Name = "Check_Owner",
         .Hint = QStringLiteral("Проверка назначения принадлежности"),
         .Image = "Check_Owner",
         .Enabled = AllManholes,
         .Execute = [] { CheckOwner(); },
         .Slot = &Check_Owner},
        ReportRow(&ReportSpec, &SaveReport, AllManholes),
    };
    MakeActionsFromRows(this, EditorCategory, rows);
}

bool TKolodEditorModule::CheckContext(const IContextSelection &selection) {
    return FocusedIsA<TKolodItem>(selection);
}

std::vector<TItemLineSpec> TKolodEditorModule::LineSpecs() {
    TItemLineSpec owner;
    owner.Name = "KolodOwnerInfo";
    owner.Category = QStringLiteral("Колодец");
    owner.Caption = QStringLiteral("Принадлежность");
    owner.Get = [](TAbstractItem &i) -> TFieldValue {
        const auto *k = dynamic_cast<const TKolodItem *>(&i);
        return k ? TFieldValue(k->Owner()) : TFieldValue{};
    };
    // With AllOfClass the line holds only while every selected item is a manhole, though the
    // module applies as soon as the focused one is.
    owner.OfClass = [](const TAbstractItem &i) { return dynamic_cast<const TKolodItem *>(&i) != nullptr; };
    owner.Validity = TLineValidity::AllOfClass;
    owner.Click = TClickKind::EditString;
    owner.DialogCaption = [](TAbstractItem &) { return QStringLiteral("Принадлежность колодца"); };
    // The question comes after Cancel as well as after Ok.
    owner.Question = TApplyQuestion::AfterOkOrCancel;
    owner.Set = [](TAbstractItem &i, const TFieldValue &v) {
        auto *k = dynamic_cast<TKolodItem *>(&i);
        const auto *text = std::get_if<Cp1251String>(&v);
        // Only a text is stored; anything else leaves the owner as it was.
        if (k && text)
            k->SetOwner(*text);
    };
    return {owner};
}

uint8_t TKolodEditorModule::NextTextAlign(uint8_t code) {
    // Cycles 0 to 8 skipping 4: 3 gives 5, 8 gives 0, and any code above 8 restarts at 0.
    const uint8_t next = code >= 8 ? 0 : uint8_t(code + 1);
    return next == 4 ? 5 : next;
}

void TKolodEditorModule::OwnerFromText() {
    const std::vector<TAbstractItem *> s = EditorSelection();
    auto *manhole = s.size() == 2 ? dynamic_cast<TKolodItem *>(s[0]) : nullptr;
    auto *label = s.size() == 2 ? dynamic_cast<TTextLabelItem *>(s[1]) : nullptr;
    TStreetStructure *street = manhole ? manhole->Street() : nullptr;
    // The label must belong to the manhole's street, since it is deleted through that street.
    if (!manhole || !label || !street || label->Street() != street)
        return;
    manhole->SetOwner(label->Text());
    // Through the street, so that the selection, the table windows and every reference drop the label.
    TAbstractItem *const gone[] = {label};
    street->DeleteItems(gone);
    EditorRefresh();
}

void TKolodEditorModule::AutoOwner() {
    TStreetStructure *street = EditorStreet();
    if (!street)
        return;
    const TItemTypeSet labels{TextLabelTypeCode};
    for (TAbstractItem *item : EditorSelection()) {
        auto *manhole = dynamic_cast<TKolodItem *>(item);
        // Only manholes with no owner yet, at least one point and on the active street are filled;
        // other items are passed over.
        if (!manhole || !manhole->Owner().Empty() || manhole->Points.Count() < 1 ||
            manhole->Street() != street)
            continue;
        const TXYZ p = manhole->Points.GetPoint(0);
        auto *nearest = dynamic_cast<TTextLabelItem *>(street->FindNearestItem(p, labels, OwnerSearchRadius));
        if (!nearest || nearest->Points.Count() < 1)
            continue;
        TAbstractItem *const exclusion[] = {nearest};
        // The second nearest label, found with the first excluded, decides whether the first is a
        // clear choice.
        TAbstractItem *next = street->FindNearestItem(p, labels, OwnerSearchRadius, exclusion);
        const double d1 = VectorDistance(p, nearest->Points.GetPoint(0));
        // Clear means no second label, or the first at most half as far: with d1 = 1.0, a second
        // label at 3.0 allows it (1.0 ≤ 1.5), while one at 1.8 does not (1.0 > 0.9).
        const bool clear = !next || next->Points.Count() < 1 ||
                           d1 <= 0.5 * double(VectorDistance(p, next->Points.GetPoint(0)));
        if (!clear)
            continue;
        manhole->SetOwner(nearest->Text());
        // Deleting the used label keeps it from being given to a later manhole in the loop.
        street->DeleteItems(exclusion);
    }
    EditorRefresh();
}

void TKolodEditorModule::CheckOwner() {
    TStreetStructure *street = EditorStreet();
    if (!street)
        return;
    TConnectedItems &selection = street->Selection();
    // Runs backwards, so that deleting index i does not shift the items still to be visited.
    for (int i = selection.Count() - 1; i >= 0; --i) {
        const auto *k = dynamic_cast<const TKolodItem *>(selection.Items(i));
        // Only manholes with an owner leave the selection; items of other classes stay and count
        // in the message.
        if (k && !k->Owner().Empty())
            selection.Delete(i);
    }
    const int left = selection.Count();
    if (left > 0) {
        UserPrompts().ShowMessage(TPromptKind::Information,
                                  QStringLiteral("Не назначена принадлежность колодцев. ") +
                                      QString::number(left) + QStringLiteral(" шт."));
        EditorRefresh();
        // The items window, when there is one, shows the narrowed selection.
        if (TItemsControlModule *items = TItemsControlModule::Instance())
            items->ShowSelection();
    } else {
        UserPrompts().ShowMessage(TPromptKind::Information,
                                  QStringLiteral("Принадлежность колодцев назначена."));
        EditorRefresh();
    }
}

TReportSpec TKolodEditorModule::ReportSpec() {
    // Only active manholes are reported; Row casts by reference, relying on Reports to let through
    // only manholes.
    return {QStringLiteral("Таблица колодцев"), StructureColumns(),
            [](TAbstractItem &i) { return i.Active && dynamic_cast<TKolodItem *>(&i) != nullptr; },
            [](TAbstractItem &i) { return StructureRow(i, Cp("С"), dynamic_cast<TKolodItem &>(i).Owner()); }};
}

// ---- Gratings

TReshetEditorModule::TReshetEditorModule(QObject *parent) : TContextDataModule(parent) {
    setObjectName(QStringLiteral("ReshetEditorModule"));
    // Gratings get only the report, enabled when every selected item is a grating.
    MakeActionFromRow(this, EditorCategory, ReportRow(&ReportSpec, &SaveReport, [] {
                          return AllAre<TReshetItem>(EditorSelection());
                      }));
}

bool TReshetEditorModule::CheckContext(const IContextSelection &selection) {
    return FocusedIsA<TReshetItem>(selection);
}

TReportSpec TReshetEditorModule::ReportSpec() {
    // Gratings carry no owner, so that cell stays empty; inactive gratings are left out.
    return {QStringLiteral("Таблица решеток"), StructureColumns(),
            [](TAbstractItem &i) { return i.Active && dynamic_cast<TReshetItem *>(&i) != nullptr; },
            [](TAbstractItem &i) { return StructureRow(i, Cp("Р"), Cp1251String()); }};
}

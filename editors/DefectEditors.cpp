/*
 * Builds the report and sorting actions of linear and area defects, and the selection helpers
 * other editors share. Each report row is shown only while every selected item has that module's
 * type code. Each table row takes its station span by projecting every vertex on the item's
 * reference axis. Classify rewrites Comment2 of linear defects from how far their vertices reach
 * along and across the axis. BinSums projects each segment of a defect on the main axis and
 * spreads its length over 100 m bins; BinTable lays those bins out as rows, one per bin, even when
 * a bin is empty.
 */
#include "editors/DefectEditors.h"

#include "editors/SurfaceEditors.h"
#include "engine/Cp1251Qt.h"
#include "engine/NumText.h"
#include "model/AbstractItem.h"
#include "model/ItemTypeCodes.h"
#include "model/PolygonItem.h"
#include "model/StreetStructure.h"
#include "objects/DefectItem.h"
#include "shell/UserPrompts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString EditorCategory = QStringLiteral("Редактор");

// A single static vector, shared as the columns of both defect reports.
const std::vector<Cp1251String> &DefectColumns() {
    static const std::vector<Cp1251String> columns{Cp("Начало"), Cp("Конец"), Cp("Длина"), Cp("Площадь"),
                                                   Cp("Примечание")};
    return columns;
}

// Used for every numeric cell of these tables, including the bin bounds and sums.
Cp1251String Figure(double value) {
    return Cp1251String(FormatFixed(value, 1, 5));
}

// The least and greatest station of the item's vertices on its reference axis (empty cells without one).
std::pair<Cp1251String, Cp1251String> StationSpan(TAbstractItem &item) {
    // lo starts at +infinity and hi at -infinity. If no vertex projects, lo stays above hi and
    // both cells come out empty. Vertices at stations 40 and 12.5 give lo 12.5 and hi 40.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (int i = 0; i < item.Points.Count(); ++i)
        if (const std::optional<TAxisProjection> at = ProjectOnReferAxis(item, item.Points.GetPoint(i))) {
            lo = std::min(lo, at->Station);
            hi = std::max(hi, at->Station);
        }
    if (lo > hi)
        return {};
    return {Figure(lo), Figure(hi)};
}

std::vector<Cp1251String> DefectRow(TAbstractItem &item) {
    const auto [start, end] = StationSpan(item);
    const Cp1251String none("-");
    // Area defects show their area and a dash for length; the other defects show their dense
    // length and a dash for area. AreaReliable is passed along with the area to AreaText.
    if (auto *area = dynamic_cast<TPolygonItem *>(&item))
        return {start, end, none, AreaText(area->Area(), area->AreaReliable()), item.Comment()};
    return {start, end, Figure(item.Points.DenseLength()), none, item.Comment()};
}

// The report row has no key and no Enabled rule. It is shown only while every item in the editor
// selection has the given type code.
TActionRow ReportRow(TReportSpec (*spec)(), TFloatingAction **slot, int typeCode) {
    return {.Name = "Report",
            .Image = "Report",
            .Visible = [typeCode] { return AllAreOfType(EditorSelection(), typeCode); },
            .Execute = [spec] { ShowItemReport(spec()); },
            .Slot = slot};
}

} // namespace

bool AllAreOfType(std::span<TAbstractItem *const> items, int typeCode) {
    // An empty selection gives false here, where std::all_of alone would give true.
    return !items.empty() && std::all_of(items.begin(), items.end(), [typeCode](TAbstractItem *i) {
        return i->GetTypeCode() == typeCode;
    });
}

bool AllSelectedAre(const IContextSelection &selection, int typeCode) {
    // The set of selected types must equal the one-element set. A selection that mixes in any
    // other type fails.
    return selection.SelectedCount() > 0 && selection.SelectedTypes() == TItemTypeSet{typeCode};
}

Cp1251String UndefinedText() {
    return Cp("неопред.");
}

// ---- Linear defects

TLnDefectEditorModule::TLnDefectEditorModule(QObject *parent) : TContextDataModule(parent) {
    setObjectName(QStringLiteral("LnDefectEditorModule"));
    const TActionRow rows[] = {
        ReportRow(&ReportSpec, &Report, LnDefectTypeCode),
        {.Name = "FloatingAction1",
         .Hint = QStringLiteral("Сортировка продольные/поперечные"),
         .Execute =
             [] {
                 // This action has no Visible rule, so Classify may get a mixed selection. It
                 // skips anything that is not a linear defect.
                 Classify(EditorSelection());
                 EditorRefresh();
             },
         .Slot = &FloatingAction1},
        {.Name = "FloatingAction2",
         .Hint = QStringLiteral("Таблица по 100-метровкам"),
         .Visible = [] { return AllAreOfType(EditorSelection(), LnDefectTypeCode); },
         .Execute =
             [] {
                 const std::vector<TAbstractItem *> s = EditorSelection();
                 // The bins are laid along the main axis of the first item's street. The other
                 // items are projected on that same axis.
                 TStreetStructure *street = s.empty() ? nullptr : s.front()->Street();
                 if (!street)
                     return;
                 // BinTable gives nothing only when the street has no main axis, which is what the
                 // warning reports.
                 if (std::optional<TReportTable> table = BinTable(*street, s))
                     ShowReportTable(QStringLiteral("Суммарная длина линейных дефектов"), *table);
                 else
                     UserPrompts().ShowMessage(
                         TPromptKind::Warning,
                         QStringLiteral("У улицы нет главной оси: таблица по 100-метровкам "
                                        "строится вдоль неё."));
             },
         .Slot = &FloatingAction2},
    };
    MakeActionsFromRows(this, EditorCategory, rows);
}

bool TLnDefectEditorModule::CheckContext(const IContextSelection &selection) {
    return AllSelectedAre(selection, LnDefectTypeCode);
}

TReportSpec TLnDefectEditorModule::ReportSpec() {
    return {QStringLiteral("Таблица линейных дефектов"), DefectColumns(),
            [](TAbstractItem &i) { return i.GetTypeCode() == LnDefectTypeCode; }, DefectRow};
}

void TLnDefectEditorModule::Classify(std::span<TAbstractItem *const> items) {
    static const Cp1251String across = Cp("поперечная"), along = Cp("продольная");
    for (TAbstractItem *item : items) {
        // Items of other types, with no points or with no reference axis, are left untouched.
        if (item->GetTypeCode() != LnDefectTypeCode || item->Points.Count() < 1 || !item->GetReferAxis())
            continue;
        double s0 = std::numeric_limits<double>::infinity(), s1 = -s0, o0 = s0, o1 = -s0;
        for (int i = 0; i < item->Points.Count(); ++i)
            if (const std::optional<TAxisProjection> at =
                    ProjectOnReferAxis(*item, item->Points.GetPoint(i))) {
                s0 = std::min(s0, at->Station);
                s1 = std::max(s1, at->Station);
                o0 = std::min(o0, at->Offset);
                o1 = std::max(o1, at->Offset);
            }
        // No vertex projected on the axis, so there is no span to judge.
        if (s0 > s1)
            continue;
        // Example: a defect 8 long has a quarter of 2. Spans of 1.5 along and 6 across give
        // "поперечная". If both spans are under 2, the second test runs last and "продольная"
        // wins. If neither span is under 2, Comment2 stays as it was.
        const double quarter = double(item->Points.TotalLength()) / 4;
        Cp1251String kind = item->Comment2();
        if (s1 - s0 < quarter)
            kind = across;
        if (o1 - o0 < quarter)
            kind = along;
        // Only an item whose kind changes is written and marked changed.
        if (kind != item->Comment2()) {
            item->SetComment2(kind);
            item->Points.SetChanged(true);
        }
    }
}

std::vector<double> TLnDefectEditorModule::BinSums(TAbstractItem &axis,
                                                   std::span<TAbstractItem *const> items) {
    // Stations run along the axis's dense line, so the bins span that line's length.
    const double length = axis.Points.DenseLength();
    // Example: an axis 250 long gives 3 bins (0–100, 100–200, 200–300); one 300 long gives 4. The
    // clamp keeps at least one bin and at most 1 << 20.
    const int64_t count = Trunc(length / BinLength) + 1;
    std::vector<double> bins(std::size_t(std::clamp<int64_t>(count, 1, 1 << 20)), 0.0);
    const int64_t n = int64_t(bins.size());
    // Bins outside the axis's range are dropped. Any part of a segment that projects before
    // station 0 or past the last bin is not counted.
    auto add = [&](int64_t bin, double value) {
        if (bin >= 0 && bin < n)
            bins[std::size_t(bin)] += value;
    };
    for (TAbstractItem *item : items) {
        if (item->GetTypeCode() != LnDefectTypeCode)
            continue;
        for (int k = 0; k + 1 < item->Points.Count(); ++k) {
            const TXYZ a = item->Points.GetPoint(k), b = item->Points.GetPoint(k + 1);
            float t = 0, sa = 0, sb = 0, offset = 0;
            // Only the stations are used; t and offset are thrown away. A segment is skipped
            // unless both of its ends project on the axis.
            if (!axis.Points.Project(a, t, sa, offset) || !axis.Points.Project(b, t, sb, offset))
                continue;
            // len is the segment's own length between its end points, not its station difference.
            // It is shared out in proportion to the station range each bin covers.
            const double lo = std::min(sa, sb), hi = std::max(sa, sb), len = VectorDistance(a, b);
            // Floor, not truncation: a segment from -50 to 50 puts half of itself in bin 0, none in it twice.
            const int64_t i = int64_t(std::floor(lo / BinLength)), j = int64_t(std::floor(hi / BinLength));
            // Both ends fall in one bin: for example stations 120 and 130 put the whole length in
            // bin 1.
            if (i == j) {
                add(i, len);
                continue;
            }
            // Example: stations 80 to 230 with len 150 give r = 1. Bin 0 gets 20, bin 1 gets 100,
            // and bin 2 gets 30, which adds up to the whole segment.
            const double r = len / (hi - lo);
            add(i, r * (double(i + 1) * BinLength - lo));
            // The loop runs only over bins that exist, so a segment reaching far beyond the axis
            // does not step through bins that would be dropped anyway.
            for (int64_t m = std::max<int64_t>(i + 1, 0); m < std::min(j, n); ++m)
                add(m, r * BinLength);
            add(j, r * (hi - double(j) * BinLength));
        }
    }
    return bins;
}

std::optional<TReportTable> TLnDefectEditorModule::BinTable(TStreetStructure &street,
                                                            std::span<TAbstractItem *const> items) {
    TAbstractItem *axis = street.GetMainAxis();
    if (!axis)
        return std::nullopt;
    const std::vector<double> sums = BinSums(*axis, items);
    TReportTable table = TReportTable::WithHeader({Cp("Начало"), Cp("Конец"), Cp("Длина")});
    for (std::size_t b = 0; b < sums.size(); ++b)
        table.AddRow({Figure(double(b) * BinLength), Figure(double(b + 1) * BinLength), Figure(sums[b])});
    return table;
}

// ---- Area defects

TSqDefectEditorModule::TSqDefectEditorModule(QObject *parent) : TContextDataModule(parent) {
    setObjectName(QStringLiteral("SqDefectEditorModule"));
    // Area defects get only the report action.
    MakeActionFromRow(this, EditorCategory, ReportRow(&ReportSpec, &Report, SqDefectTypeCode));
}

bool TSqDefectEditorModule::CheckContext(const IContextSelection &selection) {
    return AllSelectedAre(selection, SqDefectTypeCode);
}

TReportSpec TSqDefectEditorModule::ReportSpec() {
    // The columns and the row builder are the same as for linear defects; only the type-code
    // filter differs.
    return {QStringLiteral("Таблица площадных дефектов"), DefectColumns(),
            [](TAbstractItem &i) { return i.GetTypeCode() == SqDefectTypeCode; }, DefectRow};
}

#pragma once
// The editors of surface defects: the tables of linear and area defects with their stations along the
// reference axis, the sorting of linear defects into longitudinal and transverse ones, and the lengths of
// linear defects summed per 100 m of the street's main axis.
#include "editors/EditorKit.h"

#include <optional>
#include <vector>

class TLnDefectEditorModule : public TContextDataModule {
    Q_OBJECT
public:
    static constexpr double BinLength = 100.0;

    explicit TLnDefectEditorModule(QObject *parent = nullptr);
    static bool CheckContext(const IContextSelection &selection);
    // "Таблица линейных дефектов".
    static TReportSpec ReportSpec();
    // Each linear defect with a reference axis becomes "поперечная" when its vertices span less along the
    // axis than a quarter of its length, then "продольная" when they span less across it (Comment2); the
    // others are left as they are. Marks what it changes.
    static void Classify(std::span<TAbstractItem *const> items);
    // The length of the defects' segments in each 100 m of the main axis, spread over the bins a segment
    // spans in proportion to the station; rows without items. Nothing when the street has no main axis.
    static std::optional<TReportTable> BinTable(TStreetStructure &street,
                                                std::span<TAbstractItem *const> items);
    // The bin sums themselves: trunc(axis length / 100) + 1 bins.
    static std::vector<double> BinSums(TAbstractItem &axis, std::span<TAbstractItem *const> items);

    TFloatingAction *Report = nullptr, *FloatingAction1 = nullptr, *FloatingAction2 = nullptr;
};

class TSqDefectEditorModule : public TContextDataModule {
    Q_OBJECT
public:
    explicit TSqDefectEditorModule(QObject *parent = nullptr);
    static bool CheckContext(const IContextSelection &selection);
    // "Таблица площадных дефектов".
    static TReportSpec ReportSpec();

    TFloatingAction *Report = nullptr;
};

// Whether the selection is not empty and every item in it is of the type.
bool AllSelectedAre(const IContextSelection &selection, int typeCode);
bool AllAreOfType(std::span<TAbstractItem *const> items, int typeCode);
// "неопред.", what tables and lines show for a figure that cannot be computed.
Cp1251String UndefinedText();

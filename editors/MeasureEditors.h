#pragma once
// The editors of radius and slope measures: the radius and turn of one radius measure, the slope or the
// vertical radius of one slope measure, and the tables of curves and slopes along the reference axis.
#include "editors/EditorKit.h"

class TRadiusMeasureEditorModule : public TContextDataModule {
    Q_OBJECT
public:
    explicit TRadiusMeasureEditorModule(QObject *parent = nullptr);
    static bool CheckContext(const IContextSelection &selection);
    static std::vector<TItemLineSpec> LineSpecs();
    // "Таблица кривых в плане".
    static TReportSpec ReportSpec();

    TInfoStringAction *RadiusInfo = nullptr, *TurnInfo = nullptr;
    TFloatingAction *RadiusReport = nullptr;
};

class TSlopeEditorModule : public TContextDataModule {
    Q_OBJECT
public:
    explicit TSlopeEditorModule(QObject *parent = nullptr);
    static bool CheckContext(const IContextSelection &selection);
    static std::vector<TItemLineSpec> LineSpecs();
    // "Таблица уклонов".
    static TReportSpec ReportSpec();

    TInfoStringAction *SlopeInfo = nullptr, *RadiusInfo = nullptr;
    TFloatingAction *SlopeReport = nullptr;
};

#pragma once
// The editors of decorative and survey items: design blocks (the library picture, the colour, the guide
// line and the block table), pavement cores (label and three layers, the core table) and design figures
// (fill colour, fill style, the figure table).
#include "editors/EditorKit.h"

class TDsnBlockEditorModule : public TContextDataModule {
    Q_OBJECT
public:
    explicit TDsnBlockEditorModule(QObject *parent = nullptr);
    ~TDsnBlockEditorModule() override;
    // The focused item is a design block (cores are blocks too; the lines and actions leave them out).
    static bool CheckContext(const IContextSelection &selection);
    static std::vector<TItemLineSpec> LineSpecs();
    static TReportSpec ReportSpec();
    // The block library's names; Ok names the focused block and, after the question when more than one
    // design block is selected, every selected design block.
    static void ChooseBlock();

    TInfoStringAction *BlockNameInfo = nullptr, *BlockColorInfo = nullptr;
    TFloatingAction *BlockName = nullptr, *SelectAxis = nullptr, *RepTable = nullptr;
    // A right press picks the guide line of every selected block (nothing on empty ground); stays current.
    TPickMode *SelectAxisMode = nullptr;
};

class TKernEditorModule : public TContextDataModule {
    Q_OBJECT
public:
    explicit TKernEditorModule(QObject *parent = nullptr);
    // The first selected item is a core.
    static bool CheckContext(const IContextSelection &selection);
    static std::vector<TItemLineSpec> LineSpecs();
    static TReportSpec ReportSpec();

    TInfoStringAction *TxtLabelInfo = nullptr, *MatName1 = nullptr, *MatName2 = nullptr, *MatName3 = nullptr,
                      *MatH1 = nullptr, *MatH2 = nullptr, *MatH3 = nullptr;
    TFloatingAction *KernTable = nullptr;
};

class TDesignFigureEditorModule : public TContextDataModule {
    Q_OBJECT
public:
    explicit TDesignFigureEditorModule(QObject *parent = nullptr);
    // Something is selected and every selected item is a design figure.
    static bool CheckContext(const IContextSelection &selection);
    static std::vector<TItemLineSpec> LineSpecs();
    static TReportSpec ReportSpec();

    TInfoStringAction *ColorInfo = nullptr, *ExtStyleInfo = nullptr;
    TFloatingAction *DesignFigureRep = nullptr;
};

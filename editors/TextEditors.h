#pragma once
// The editors of items that carry text: free text labels (text, font, filled or outlined, colour, size;
// the alignment, a quarter turn and the label table), road texts and painted signs.
#include "editors/EditorKit.h"

class TTextLabelEditorModule : public TContextDataModule {
    Q_OBJECT
public:
    explicit TTextLabelEditorModule(QObject *parent = nullptr);
    // Something is selected and every selected item is a text label.
    static bool CheckContext(const IContextSelection &selection);
    static std::vector<TItemLineSpec> LineSpecs();
    static TReportSpec ReportSpec();

    // The font dialog on the focused label; Ok stores name and style, the question copies both.
    static void EditFont();
    // The alignment chooser with the first label's alignment; Ok sets it there and, after the question,
    // on every selected label.
    static void EditAlign();
    // Every selected label turned a quarter to the left about its anchor, in order, until one that has
    // not exactly two vertices.
    static void TurnLabels();

    TInfoStringAction *TextInfo = nullptr, *FontInfo = nullptr, *OutLineInfo = nullptr, *ColorInfo = nullptr,
                      *SizeInfo = nullptr;
    TFloatingAction *TextEdit = nullptr, *AlignEditor = nullptr, *TextRot90 = nullptr,
                    *TextLabelReport = nullptr;
};

class TRazmetTextModule : public TContextDataModule {
    Q_OBJECT
public:
    explicit TRazmetTextModule(QObject *parent = nullptr);
    static bool CheckContext(const IContextSelection &selection);
    static TItemLineSpec LineSpec();

    TInfoStringAction *TextInfo = nullptr;
};

class TRazmetZnakEditorModule : public TContextDataModule {
    Q_OBJECT
public:
    explicit TRazmetZnakEditorModule(QObject *parent = nullptr);
    static bool CheckContext(const IContextSelection &selection);
    static TItemLineSpec LineSpec();

    TInfoStringAction *TextInfo = nullptr;
};

// Every selected item has this one type code (and something is selected).
bool AllSelectedHaveType(const IContextSelection &selection, int code);

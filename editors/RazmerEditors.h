#pragma once
// The editors of items that measure the plan: dimension lines (automatic points where they cross what the
// view shows, a contour to follow, texts of their own) and reference points (lined up through the current
// point, its distance from the first, square to a line of another item, the colour).
#include "editors/EditorKit.h"

class TRazmerEditorModule : public TContextDataModule {
    Q_OBJECT
public:
    explicit TRazmerEditorModule(QObject *parent = nullptr);
    ~TRazmerEditorModule() override;
    static bool CheckContext(const IContextSelection &selection);

    // The focused dimension gets a point at every crossing with the types the view shows, dimensions
    // left out.
    static void AutoDimension();
    // The no-texts flag follows the button; set, the text-lines editor opens on the dimension's texts.
    void CustomTextsClicked();

    TFloatingAction *RazmerAutoDimention = nullptr, *ExtContour = nullptr, *CustomTexts = nullptr;
    // A right press picks the line the dimension follows (nothing on empty ground); stays current.
    TPickMode *SetExtContourMode = nullptr;
};

class TRulerEditorModule : public TContextDataModule {
    Q_OBJECT
public:
    explicit TRulerEditorModule(QObject *parent = nullptr);
    ~TRulerEditorModule() override;
    static bool CheckContext(const IContextSelection &selection);

    // The points lined up through the current one towards it from point 0.
    static void Arrange();
    // The current point's distance from point 0, asked and set along the same direction.
    static void EditEdgeLength();
    // Takes the second selected item's line as the guide and makes the square mode current.
    void StartOrto();
    static void EditColour();
    // Lines the ruler up square to the guide's segment nearest to the ground point (among the segments
    // the point projects inside); false when none does.
    bool AlignToGuide(const TXYZ &ground);
    const TXYZArray &Guide() const { return guide_; }

    TFloatingAction *RulerArrange = nullptr, *RulerEdgeLen = nullptr, *RulerOrto = nullptr,
                    *RulerColor = nullptr;
    TMouseEvents *RulerOrtoMode = nullptr;

private:
    void OrtoMouse(const TMouseEventArgs &e, bool release);
    TXYZArray guide_;
};

#pragma once
// The axis coordinates panel at the top right of the plan: it measures and edits the current vertex in the
// coordinates of a measuring axis (X the station along it, Y the offset to its left, both from a zero the
// user sets), aligns and scales the selection along and across the axis, and adds two info lines with the
// first and last station of the selection. The axis is the active street's contour: every street has its
// own, it is never saved, and picking it changes nothing saved.
//
// The panel shows while the items control's CoordSystem button is down; its keys (X, Y, U, 0, Shift+X,
// Shift+Y) work only then. Typed values move by exactly what was typed: the current vertex's station and
// offset are kept as located, never read back from the rounded captions.
//
// The panel knows the window only through TContourCoordsHost, so that it runs without a display in tests.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "engine/DX_Shell.h"
#include "shell/AxisEditOps.h"
#include "shell/ListenerList.h"
#include "shell/PointsEditor.h"
#endif
#include "shell/InfoStringActions.h"
#include "shell/MouseEvents.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class ContourCoordsForm;
}
class QAction;
class QMenu;
class QToolButton;
class TMainForm;
class TStreetStructure;

// What the panel needs of the window around it: the point editor's needs, the window's update and key
// listeners, and docking.
struct TContourCoordsHost : TPointsEditorHost {
    TListenerList<> *UpdateListeners = nullptr;
    TListenerList<QObject *, int &, Qt::KeyboardModifiers> *KeyListeners = nullptr;
    // Places the panel's parent at the top right of the view.
    std::function<void()> Dock;
};
TContourCoordsHost ContourCoordsHostOf(TMainForm &form);

class TContourCoordsForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int PickPixels = 10;
    // The drawing's unit s, in pixels of the view's centre: the axis is drawn 10 s either side of the
    // station there, and the zero's tick reaches s either side of the axis.
    static constexpr float AxisUnitPixels = 400;

    // parent: the window's panel the form sits in (nullptr in tests).
    TContourCoordsForm(TContourCoordsHost host, QWidget *parent = nullptr);
    ~TContourCoordsForm() override;

    Ui::ContourCoordsForm &Form() const { return *ui_; }

    // Shown or hidden as the CoordSystem button is; docked when shown.
    void ShowPanel(bool shown);
    bool PanelShown() const;

    // The active street's axis: nullptr without a street or when its contour is no axis (fewer than two
    // points at distinct plan positions).
    const TContourCoords *Axis() const;
    // The current vertex's exact station and offset, when it has them.
    bool CurrentAxisCoordinates(float &x, float &y) const;

    // ---- What the update listener does
    void RefreshPanel();
    // ---- The key listener: true when the key was the panel's.
    bool KeyDown(int key, Qt::KeyboardModifiers modifiers);

    // ---- Commands
    void ExecuteContourSelect();
    void ExecuteRefSelect();
    // The value boxes of XSB and YSB.
    void EditX();
    void EditY();
    void ExecuteArrange(TAxisCoordinate which);
    void ExecuteScale(TAxisCoordinate which);
    // The info lines' stations (computed once per selection, axis and geometry).
    std::optional<std::pair<float, float>> StationRange() const;

    // The window's axis drawing (a draw listener).
    void DrawAxis(const TDxDrawParams &params);

    TMouseEvents *ContourSelectMode = nullptr;
    TMouseEvents *RefSelectMode = nullptr;
    TInfoStringAction *AxisStartInfo = nullptr;
    TInfoStringAction *AxisFinInfo = nullptr;
    QMenu *RecentGridsMenu = nullptr;
    // Points clicked for the axis being built (the mode's pick counter is their number).
    const TXYZArray &PickedPoints() const { return picked_; }

private:
    void MakeActions();
    void MakeModes();
    void MakeInfoLines();
    TStreetStructure *Street() const;
    std::vector<TAbstractItem *> Selection() const;
    TAbstractItem *CurrentItem() const;
    TXYZ Ground(int x, int y) const;
    TXYZ SnappedGround(const TMouseEventArgs &e) const;
    void Refresh() const;
    void Finish(const TEditResult &result);
    void EditCoordinate(TAxisCoordinate which);
    void ContourDown(const TMouseEventArgs &e);
    void RefSelectEvent(const TMouseEventArgs &e);
    bool HasSelection() const;

    std::unique_ptr<Ui::ContourCoordsForm> ui_;
    TContourCoordsHost host_;
    TXYZArray picked_;
    std::vector<TListenerList<const TDxDrawParams &>::TToken> drawTokens_;
    TListenerList<>::TToken updateToken_ = 0;
    TListenerList<QObject *, int &, Qt::KeyboardModifiers>::TToken keyToken_ = 0;
    // The info lines' last answer and what it was computed from.
    struct TStationCache {
        uint64_t Street = 0, Change = 0, Axis = 0;
        std::vector<TAbstractItem *> Items;
        std::optional<std::pair<float, float>> Range;
        bool Valid = false;
    };
    mutable TStationCache cache_;
};

// The panel made at start-up (nullptr before and after).
TContourCoordsForm *ContourCoordsForm();
// Makes the panel at its place in the start-up order (once, however often it is called).
void RegisterContourCoordsForm();

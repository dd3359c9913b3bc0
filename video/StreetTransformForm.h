#pragma once
// The two-point street transform: the user marks two reference points on the street, then drags each to
// where it belongs; the street is previewed through its placement matrix while the targets move, and "Ok"
// moves every vertex of the street for good (video/StreetTransform). A tool window over the main window.
//
// The window works on the street that was active when it opened: the preview sits on that street and is
// reset there whatever street is active later, "Ok" moves that street, and closing that street closes the
// window as "Cancel" does. While it is open the selection is empty and the selection and creation actions
// are off, so nothing else edits the points meanwhile.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "engine/DX_Shell.h"
#include "shell/ListenerList.h"
#include "video/StreetTransform.h"
#endif
#include "shell/MouseEvents.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class StreetTransformForm;
}
class TMainForm;
class TStreetStructure;

// What the window needs of the program around it.
struct TStreetTransformHost {
    // The street the window works on.
    TStreetStructure *Street = nullptr;
    // The ground point (z = 0) under a pixel of the active view.
    std::function<TXYZ(int x, int y)> Ground;
    std::function<void()> Refresh;
    std::function<TMouseEvents *()> MouseMode;
    std::function<void(TMouseEvents *)> SetMouseMode;
    // The items control's selection and creation actions on or off.
    std::function<void(bool)> SetSelectActionsEnabled;
    TListenerList<const TDxDrawParams &> *DrawListeners = nullptr;
};
// The host on the main window and its active street.
TStreetTransformHost StreetTransformHostOf(TMainForm &form);

class TStreetTransformForm : public QWidget {
    Q_OBJECT
public:
    static constexpr float Far = 3.4e38f;
    // The markers: the selected pair, the others, and the segment between the targets.
    static constexpr D3DCOLOR SelectedColour = 0xFFFF0000;
    static constexpr D3DCOLOR MarkerColour = 0xFF050505;
    static constexpr D3DCOLOR SegmentColour = 0xFFC40505;

    // Made as the window opens: the selection emptied, the selection actions off, the markers drawn.
    explicit TStreetTransformForm(TStreetTransformHost host, QWidget *parent = nullptr);
    ~TStreetTransformForm() override;

    Ui::StreetTransformForm &Form() const { return *ui_; }
    TStreetStructure *Street() const { return host_.Street; }

    TXYZ Ref1, Ref2;
    int Selected = 0;
    TXYZ Target1, Target2;
    bool Defined1 = false, Defined2 = false;

    // The similarity carrying the references onto the targets; nothing unless both pairs are defined and
    // the references lie apart.
    std::optional<TTwoPointSimilarity> Similarity() const;
    // Its matrix, or the identity.
    TDxMatrix ComputeTransform() const;

    void OkSBClick();
    void CancelSBClick();
    void DefPointsSBClick();
    void MovPointsSBClick();
    void ShowParamsSBClick();
    // The parameters message, or "Преобразование не определено.".
    QString ParamsText() const;
    void DrawMarkers(const TDxDrawParams &params);

    TMouseEvents *DefineRefPointsMode = nullptr;
    TMouseEvents *MovRefPointsMode = nullptr;

public slots:
    // The holder frees a street: when it is this window's, the window closes as "Cancel".
    void StreetClosing(TStreetStructure *street);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void MakeModes();
    void Refresh() const;
    TXYZ Ground(const TMouseEventArgs &e) const;
    // The street drawn where the transform would put it.
    void UpdatePreview();
    void DefineDown(const TMouseEventArgs &e);
    void DefineMove(const TMouseEventArgs &e);
    void MoveDown(const TMouseEventArgs &e);
    void MoveMove(const TMouseEventArgs &e);

    std::unique_ptr<Ui::StreetTransformForm> ui_;
    TStreetTransformHost host_;
    TListenerList<const TDxDrawParams &>::TToken drawToken_ = 0;
};

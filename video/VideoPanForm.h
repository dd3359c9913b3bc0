#pragma once
// The panorama strip: one thumbnail per camera of the current survey file at the moment shown, eight slots
// of 80 x 60 side by side, the current camera framed in red; a click on a slot switches to that camera.
// The strip is painted into a picture kept for the window, again only when the moment, the camera or the
// file changes; the window shows that picture whenever it is uncovered.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "video/VideoWindowHost.h"
#endif

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

namespace Ui {
class VideoPanForm;
}

class TVideoPanForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int SlotWidth = 80, SlotHeight = 60, SlotCount = 8;

    explicit TVideoPanForm(TVideoWindowHost host, QWidget *parent = nullptr);
    ~TVideoPanForm() override;

    // The timer's tick: paints the strip when what it shows changed.
    void RefreshTimerTimer();
    // A release of the left button at x (window pixels).
    void ClickAt(int x);
    const QImage &Strip() const { return strip_; }
    // Thumbnails decoded so far.
    int64_t Decoded() const { return decoded_; }
    QTimer RefreshTimer;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct TShown {
        uint64_t Files = 0;
        int32_t Stream = 0;
        int64_t Time = 0;
        friend bool operator==(const TShown &, const TShown &) = default;
    };

    std::unique_ptr<Ui::VideoPanForm> ui_;
    TVideoWindowHost host_;
    QImage strip_;
    std::optional<TShown> drawn_;
    int64_t decoded_ = 0;
};

// The one strip over the main window, made on first use (and again after it was closed).
TVideoPanForm *GetVideoPanForm();

#pragma once
// The frame slider: a borderless window with a track bar over the frames of the current stream, shown
// modally once; moving it shows the frame, letting go of it closes the window.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "video/VideoWindowHost.h"
#endif

#include <QDialog>

#include <memory>

namespace Ui {
class FrameSearchForm;
}
class QSlider;

class TFrameSearchForm : public QDialog {
    Q_OBJECT
public:
    explicit TFrameSearchForm(TVideoWindowHost host, QWidget *parent = nullptr);
    ~TFrameSearchForm() override;

    QSlider *TrackBar() const;
    void TrackBarChange(int position);
    void TrackBarMouseUp();

private:
    std::unique_ptr<Ui::FrameSearchForm> ui_;
    TVideoWindowHost host_;
};

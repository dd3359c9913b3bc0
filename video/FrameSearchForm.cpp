/*
 * Builds the frame slider dialog over the video view reached through the host's callbacks. The
 * constructor fits the bar to the current stream. Each move of the bar sets the drawer's frame and
 * refreshes the host, and releasing the slider accepts the dialog.
 */
#include "video/FrameSearchForm.h"

#include "ui_FrameSearchForm.h"

#include "video/VideoPlan2.h"

TFrameSearchForm::TFrameSearchForm(TVideoWindowHost host, QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint), ui_(std::make_unique<Ui::FrameSearchForm>()),
      host_(std::move(host)) {
    ui_->setupUi(this);
    TVideoPlanDrawer2 *d = host_.Drawer ? host_.Drawer() : nullptr;
    // The range is the current stream's: every position of the bar is a frame of it.
    if (d && d->CurrentStream() && host_.VideoShown && host_.VideoShown()) {
        ui_->TrackBar->setMinimum(0);
        ui_->TrackBar->setMaximum(std::max(0, d->CurrentStream()->FrameCount() - 1));
        // A negative frame index from the drawer starts the bar at 0.
        ui_->TrackBar->setValue(std::max(0, d->FrameIndex()));
    }
    connect(ui_->TrackBar, &QSlider::valueChanged, this, [this](int v) { TrackBarChange(v); });
    connect(ui_->TrackBar, &QSlider::sliderReleased, this, [this] { TrackBarMouseUp(); });
}

TFrameSearchForm::~TFrameSearchForm() = default;

QSlider *TFrameSearchForm::TrackBar() const {
    return ui_->TrackBar;
}

void TFrameSearchForm::TrackBarChange(int position) {
    TVideoPlanDrawer2 *d = host_.Drawer ? host_.Drawer() : nullptr;
    if (d && host_.VideoShown && host_.VideoShown()) {
        d->SetFrameIndex(position);
        d->UpdateFrameTime();
    }
    // The host is refreshed even when no drawer is given or no video is shown.
    if (host_.Refresh)
        host_.Refresh();
}

void TFrameSearchForm::TrackBarMouseUp() {
    accept();
}

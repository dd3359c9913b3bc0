/*
 * Lets the user set the extra sharpening of the current survey file with one spin box. Showing the
 * dialog copies the file's percent into the edit. Each later change writes the percent back to the
 * file, drops the decoded frame and refreshes the views. The showing_ flag marks the fill made on
 * show, so that fill is not taken for the user's change.
 */
#include "video/VideoOptionsForm.h"

#include "ui_VideoOptionsForm.h"

#include "shell/FormPlacement.h"
#include "shell/MainForm.h"
#include "video/VideoPlan2.h"

#include <QPointer>

namespace {

// The window lives across calls in this QPointer. The window deletes itself on close, and the
// pointer then turns null, so GetVideoOptionsForm makes a new one.
QPointer<TVideoOptionsForm> &Instance() {
    static QPointer<TVideoOptionsForm> form;
    return form;
}

} // namespace

TVideoOptionsForm::TVideoOptionsForm(TVideoWindowHost host, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::VideoOptionsForm>()), host_(std::move(host)) {
    ui_->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(ui_->SharpnessEdit, &QSpinBox::valueChanged, this, [this](int v) { SharpnessEditChange(v); });
}

TVideoOptionsForm::~TVideoOptionsForm() = default;

QSpinBox *TVideoOptionsForm::SharpnessEdit() const {
    return ui_->SharpnessEdit;
}

void TVideoOptionsForm::FormShow() {
    TVideoPlanDrawer2 *d = host_.Drawer ? host_.Drawer() : nullptr;
    if (!d || !d->CurrentFile())
        return;
    // setValue fires valueChanged, and SharpnessEditChange returns while showing_ is set.
    showing_ = true;
    ui_->SharpnessEdit->setValue(d->CurrentFile()->SharpenPercent());
    showing_ = false;
}

void TVideoOptionsForm::SharpnessEditChange(int value) {
    TVideoPlanDrawer2 *d = host_.Drawer ? host_.Drawer() : nullptr;
    if (showing_ || !d || !d->CurrentFile())
        return;
    d->CurrentFile()->SetSharpenPercent(value);
    // Only the file's percent changes, so InvalidateFrame makes the next draw decode the same
    // frame again with the new sharpening.
    d->InvalidateFrame();
    if (host_.Refresh)
        host_.Refresh();
}

void TVideoOptionsForm::ShowAt(const QPoint &globalPos) {
    PlaceAndFit(this, globalPos);
    exec();
}

void TVideoOptionsForm::showEvent(QShowEvent *event) {
    FormShow();
    QDialog::showEvent(event);
}

TVideoOptionsForm *GetVideoOptionsForm() {
    if (!Instance()) {
        TMainForm *main = MainForm();
        if (!main)
            return nullptr;
        Instance() = new TVideoOptionsForm(VideoWindowHostOfMainForm(), main);
    }
    return Instance();
}

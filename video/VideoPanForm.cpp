/*
 * Keeps a strip of per-camera thumbnails in step with the video drawer. A 100 ms timer compares
 * the file serial, the stream index and the current frame's time with what was painted last, and
 * repaints the offscreen strip only when they differ. paintEvent just copies that strip to the
 * window. A left-button release maps its x to a slot, switches the drawer to that camera at the
 * same moment, and asks the host to refresh the views and the camera window.
 */
#include "video/VideoPanForm.h"

#include "ui_VideoPanForm.h"

#include "engine/MyJpegTypes.h"
#include "shell/FormPlacement.h"
#include "shell/MainForm.h"
#include "video/VideoPlan2.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {

QPointer<TVideoPanForm> &Instance() {
    static QPointer<TVideoPanForm> form;
    return form;
}

} // namespace

TVideoPanForm::TVideoPanForm(TVideoWindowHost host, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::VideoPanForm>()), host_(std::move(host)),
      strip_(SlotWidth * SlotCount, SlotHeight, QImage::Format_RGB32) {
    ui_->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(SlotWidth * SlotCount, SlotHeight);
    strip_.fill(Qt::white);
    // The position is restored here and saved in the destructor, so the strip reopens where it was
    // closed.
    RestoreWidgetPos(this, false);
    RefreshTimer.setInterval(100);
    connect(&RefreshTimer, &QTimer::timeout, this, [this] { RefreshTimerTimer(); });
    RefreshTimer.start();
}

TVideoPanForm::~TVideoPanForm() {
    SaveWidgetPos(this, false);
}

void TVideoPanForm::RefreshTimerTimer() {
    TVideoPlanDrawer2 *d = host_.Drawer ? host_.Drawer() : nullptr;
    TFVideoFile *file = d ? d->CurrentFile() : nullptr;
    TFVideoStream *current = d ? d->CurrentStream() : nullptr;
    if (!file || !current)
        return;
    // The moment is the current stream's frame time, so every camera's thumbnail below is found by
    // that time and not by frame index.
    const TShown now{d->FilesSerial(), d->StreamIndex(), current->FrameTime(d->FrameIndex())};
    if (drawn_ == now)
        return;
    drawn_ = now;
    QPainter p(&strip_);
    auto emptySlot = [&](int k) {
        const QRect slot(SlotWidth * k, 0, SlotWidth, SlotHeight);
        p.fillRect(slot, Qt::white);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        // adjusted(0, 0, -1, -1) keeps the one-pixel outline inside the slot's 80 x 60 pixels.
        p.drawRect(slot.adjusted(0, 0, -1, -1));
    };
    TFrameBitmap icon;
    for (int32_t k = 0; k < file->StreamCount() && k < SlotCount; ++k) {
        TFVideoStream &s = file->Streams(k);
        // A camera with no frame at that time (-1) gets an empty slot.
        const int32_t f = s.FindFrameByTime(now.Time);
        bool painted = false;
        if (f != -1) {
            try {
                s.GetIcon(f, icon);
                ++decoded_;
                // This QImage wraps icon's buffer without copying. icon is reused for every slot,
                // so the picture must be drawn before the next GetIcon.
                const QImage picture(icon.Bits.data(), icon.Width, icon.Height, icon.Stride,
                                     QImage::Format_RGB32);
                p.save();
                // The clip keeps a thumbnail larger than a slot from spilling into its neighbours.
                p.setClipRect(SlotWidth * k, 0, SlotWidth, SlotHeight);
                p.fillRect(SlotWidth * k, 0, SlotWidth, SlotHeight, Qt::white);
                p.drawImage(SlotWidth * k, 0, picture);
                p.restore();
                painted = true;
            } catch (const std::exception &) {
                // A thumbnail that cannot be decoded shows as an empty slot; the view tells the error.
            }
        }
        if (!painted)
            emptySlot(k);
        if (k == d->StreamIndex()) {
            p.setPen(QPen(Qt::red, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            p.setBrush(Qt::NoBrush);
            // The 3-pixel pen is centred on a rectangle inset by 1.5, so the red frame lies wholly
            // inside the current camera's slot.
            p.drawRect(QRectF(SlotWidth * k + 1.5, 1.5, SlotWidth - 3, SlotHeight - 3));
        }
    }
    // Slots past the file's cameras are cleared, so a file with fewer cameras keeps no thumbnails
    // from the last file.
    for (int k = file->StreamCount(); k < SlotCount; ++k)
        emptySlot(k);
    p.end();
    update();
}

void TVideoPanForm::ClickAt(int x) {
    TVideoPlanDrawer2 *d = host_.Drawer ? host_.Drawer() : nullptr;
    TFVideoFile *file = d ? d->CurrentFile() : nullptr;
    TFVideoStream *current = d ? d->CurrentStream() : nullptr;
    if (!file || !current || width() <= 0)
        return;
    // For example, with a width of 640 and x = 170, the slot is 1360 / 640 = 2.
    const int slot = x * SlotCount / width();
    // x < 0 is checked on its own because integer division truncates toward zero: x = -10 gives
    // slot 0.
    if (x < 0 || slot < 0 || slot > file->StreamCount() - 1)
        return;
    TFVideoFrameRec r;
    // The time is read from the old stream before SetStreamIndex changes what CurrentStream
    // returns.
    current->GetFrameInfo(d->FrameIndex(), r);
    d->SetStreamIndex(slot);
    // FindFrameByTime may return -1. SetFrameIndex then keeps -1, and Draw shows only the black
    // view.
    d->SetFrameIndex(d->CurrentStream()->FindFrameByTime(r.Time));
    d->UpdateFrameTime();
    if (host_.Refresh)
        host_.Refresh();
    if (host_.ShowMainWindow)
        host_.ShowMainWindow();
    if (host_.RefreshCameraWindow)
        host_.RefreshCameraWindow();
}

void TVideoPanForm::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.drawImage(0, 0, strip_);
}

void TVideoPanForm::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        ClickAt(qRound(event->position().x()));
}

TVideoPanForm *GetVideoPanForm() {
    if (!Instance()) {
        TMainForm *main = MainForm();
        if (!main)
            return nullptr;
        Instance() = new TVideoPanForm(VideoWindowHostOfMainForm(), main);
    }
    return Instance();
}

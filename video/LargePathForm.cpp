/*
 * Shows the host's path text in large letters in a tool window that stays on top. A listener added
 * to the host's update list refreshes the text, and the destructor removes that listener. The font
 * follows the window's height, and a release on the label runs the host's click handler. One
 * instance is kept through a guarded pointer and made over the main window on demand. The window
 * deletes itself on close and saves its place when destroyed.
 */
#include "video/LargePathForm.h"

#include "ui_LargePathForm.h"

#include "shell/FormPlacement.h"
#include "shell/MainForm.h"

#include <QEvent>
#include <QPointer>
#include <QResizeEvent>

namespace {

QPointer<TLargePathForm> &Instance() {
    static QPointer<TLargePathForm> form;
    return form;
}

} // namespace

TLargePathForm::TLargePathForm(TVideoWindowHost host, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), ui_(std::make_unique<Ui::LargePathForm>()),
      host_(std::move(host)) {
    ui_->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    QFont font(QStringLiteral("Courier New"));
    // The starting size is in pixels; every resize replaces it with a point size from FontSizeFor.
    font.setPixelSize(43);
    ui_->BigPathLbl->setFont(font);
    ui_->BigPathLbl->installEventFilter(this);
    RestoreWidgetPos(this, true);
    if (host_.UpdateListeners)
        listener_ = host_.UpdateListeners->Add([this] { UpdateText(); });
    UpdateText();
}

TLargePathForm::~TLargePathForm() {
    if (host_.UpdateListeners)
        host_.UpdateListeners->Remove(listener_);
    SaveWidgetPos(this, true);
}

QLabel *TLargePathForm::BigPathLbl() const {
    return ui_->BigPathLbl;
}

void TLargePathForm::UpdateText() {
    const std::optional<QString> text = host_.PathText ? host_.PathText() : std::nullopt;
    ui_->BigPathLbl->setText(text ? *text : QStringLiteral("---"));
}

int TLargePathForm::FontSizeFor(int clientHeight) {
    // Integer division: a client height of 56 gives (48 * 32) / 48 = 32, and 20 gives 384 / 48 =
    // 8.
    return (clientHeight - 8) * 32 / 48;
}

void TLargePathForm::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    QFont font = ui_->BigPathLbl->font();
    // Heights up to 9 give 0 or less, so at least 1 point is used.
    font.setPointSize(std::max(1, FontSizeFor(event->size().height())));
    ui_->BigPathLbl->setFont(font);
}

bool TLargePathForm::eventFilter(QObject *watched, QEvent *event) {
    // The click is handled and the event consumed only while the path text exists; otherwise the
    // label gets the release as usual.
    if (watched == ui_->BigPathLbl && event->type() == QEvent::MouseButtonRelease && host_.PathText &&
        host_.PathText() && host_.PathClick) {
        host_.PathClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

TLargePathForm *GetLargePathForm() {
    if (!Instance()) {
        TMainForm *main = MainForm();
        // Without a main window no form is made and null is returned.
        if (!main)
            return nullptr;
        Instance() = new TLargePathForm(VideoWindowHostOfMainForm(), main);
    }
    return Instance();
}

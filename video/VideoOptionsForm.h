#pragma once
// The picture options: the extra sharpening of the decoded frames of the current survey file, 0 to 100 %.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "video/VideoWindowHost.h"
#endif

#include <QDialog>
#include <QPoint>

#include <memory>

namespace Ui {
class VideoOptionsForm;
}
class QSpinBox;

class TVideoOptionsForm : public QDialog {
    Q_OBJECT
public:
    explicit TVideoOptionsForm(TVideoWindowHost host, QWidget *parent = nullptr);
    ~TVideoOptionsForm() override;

    QSpinBox *SharpnessEdit() const;
    // The file's sharpening into the edit.
    void FormShow();
    void SharpnessEditChange(int value);
    // At the point on the screen, modally.
    void ShowAt(const QPoint &globalPos);

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::VideoOptionsForm> ui_;
    TVideoWindowHost host_;
    bool showing_ = false;
};

// The one window over the main window, made on first use (and again after it was closed).
TVideoOptionsForm *GetVideoOptionsForm();

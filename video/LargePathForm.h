#pragma once
// The path of the video view in large letters, following every refresh of the main window; "---" while
// the path line does not apply. A click sets the path as the line's own click does.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "video/VideoWindowHost.h"
#endif

#include <QWidget>

#include <memory>

namespace Ui {
class LargePathForm;
}
class QLabel;

class TLargePathForm : public QWidget {
    Q_OBJECT
public:
    explicit TLargePathForm(TVideoWindowHost host, QWidget *parent = nullptr);
    ~TLargePathForm() override;

    QLabel *BigPathLbl() const;
    void UpdateText();
    // The label's font size for a client height: ((height - 8) * 32) div 48.
    static int FontSizeFor(int clientHeight);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::LargePathForm> ui_;
    TVideoWindowHost host_;
    uint64_t listener_ = 0;
};

// The one window over the main window, made on first use (and again after it was closed).
TLargePathForm *GetLargePathForm();

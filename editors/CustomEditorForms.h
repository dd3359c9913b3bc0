#pragma once
// The small item dialogs of the custom editors: the lane-arrow symbol, the traffic-island standard, the
// guide axis and the design line. Each is made, bound to its item, put at the mouse and shown modally by
// its Execute; every change goes to the item at once and the plan follows. The axis and design-line
// dialogs keep the item's fields as they were at binding: Cancel puts them back.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "engine/Streams.h"
#endif
#include "shell/ToolDialog.h"

#include <QPoint>

#include <memory>

namespace Ui {
class ArrowRazmetEditorForm;
class OstrovokEditorForm;
class AxisEditorForm;
class DesignLineEditorForm;
} // namespace Ui

class QComboBox;
class QWidget;
class TAbstractItem;
class TArrowRazmetItem;
class TAxisItem;
class TDesignLineItem;
class TOstrovokItem;

class TArrowRazmetEditorForm : public TToolDialog {
    Q_OBJECT
public:
    static void Execute(TArrowRazmetItem &arrow, const QPoint &pos);
    explicit TArrowRazmetEditorForm(QWidget *parent = nullptr);
    ~TArrowRazmetEditorForm() override;
    // The symbols of the library, the arrow's selected.
    void BindItem(TArrowRazmetItem &arrow);
    QComboBox *ArrowBox() const;

protected:
    QAbstractButton *EnterButton() const override;

private:
    std::unique_ptr<Ui::ArrowRazmetEditorForm> ui_;
    TArrowRazmetItem *arrow_ = nullptr;
    bool updating_ = false;
};

class TOstrovokEditorForm : public TToolDialog {
    Q_OBJECT
public:
    static void Execute(TOstrovokItem &island, const QPoint &pos);
    explicit TOstrovokEditorForm(QWidget *parent = nullptr);
    ~TOstrovokEditorForm() override;
    void BindItem(TOstrovokItem &island);

protected:
    QAbstractButton *EnterButton() const override;

private:
    std::unique_ptr<Ui::OstrovokEditorForm> ui_;
    TOstrovokItem *island_ = nullptr;
    bool updating_ = false;
};

// The question of the axis dialog and of the design-line dialog (their texts differ by a blank).
inline QString AxisApplyQuestion() {
    return QStringLiteral("Установить для остальных выбранных ?");
}
inline QString DesignLineApplyQuestion() {
    return QStringLiteral("Установить для остальных выбранных?");
}

// The axis and design-line dialogs: a colour shape that opens the colour dialog when clicked, Ok, and
// Cancel (Esc too).
class TItemFieldsDialog : public TToolDialog {
    Q_OBJECT
public:
    using TToolDialog::TToolDialog;
    virtual void OkSBClick() = 0;
    virtual void CancelSBClick() = 0;
    virtual void ColorShapeClick() = 0;
    // Esc: Cancel.
    void reject() override { CancelSBClick(); }

protected:
    // Joins the shape and the buttons to the handlers; called once the form is set up.
    void Wire(QWidget *shape, QAbstractButton *ok, QAbstractButton *cancel);
    QAbstractButton *EnterButton() const override { return ok_; }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *shape_ = nullptr;
    QAbstractButton *ok_ = nullptr;
};

class TAxisEditorForm : public TItemFieldsDialog {
    Q_OBJECT
public:
    // True when closed with Ok.
    static bool Execute(TAxisItem &axis, const QPoint &pos);
    explicit TAxisEditorForm(QWidget *parent = nullptr);
    ~TAxisEditorForm() override;
    // Keeps the axis's fields and whether it is the main axis, then shows them.
    void BindItem(TAxisItem &axis);
    // With other items selected asks whether they take the fields (Yes, No, Cancel); Cancel keeps the
    // dialog open, otherwise it closes with Ok.
    void OkSBClick() override;
    // The fields and the main-axis role as they were at binding; closes.
    void CancelSBClick() override;
    void ColorShapeClick() override;

private:
    void Changed();
    void ShowColour();

    std::unique_ptr<Ui::AxisEditorForm> ui_;
    TAxisItem *axis_ = nullptr;
    TMemoryStream snapshot_;
    TAbstractItem *oldMain_ = nullptr;
    bool updating_ = false;
};

class TDesignLineEditorForm : public TItemFieldsDialog {
    Q_OBJECT
public:
    static bool Execute(TDesignLineItem &line, const QPoint &pos);
    explicit TDesignLineEditorForm(QWidget *parent = nullptr);
    ~TDesignLineEditorForm() override;
    // Keeps the line's fields, then shows them; the library page when the line's style is in the library.
    void BindItem(TDesignLineItem &line);
    // On the page "Стандартные" the library style is dropped; the other selected design lines may take
    // the fields; closes with Ok.
    void OkSBClick() override;
    // The fields as they were at binding; closes.
    void CancelSBClick() override;
    void ColorShapeClick() override;
    // The library page is shown.
    bool ExtPageShown() const;

private:
    void NumberChanged(QWidget *edit);
    void ShowColour();

    std::unique_ptr<Ui::DesignLineEditorForm> ui_;
    TDesignLineItem *line_ = nullptr;
    TMemoryStream snapshot_;
    bool updating_ = false;
};

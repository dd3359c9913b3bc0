/*
 * Qt dialogs that edit plan items in place: lane arrows, traffic islands, guide axes and design
 * lines. Each static Execute builds a form, calls BindItem, and runs the form modally at the point
 * through ShowAt. BindItem fills the widgets while updating_ is set, so their change signals do
 * not write back. Every edit goes to the item at once, marks its Points changed and calls
 * EditorRefresh, so the plan redraws while the dialog is open. The axis and design-line forms keep
 * a field snapshot for Cancel and can copy the fields to other selected items on OK.
 */
#include "editors/CustomEditorForms.h"

#include "editors/EditorKit.h"
#include "engine/Cp1251Qt.h"
#include "engine/NumText.h"
#include "model/StreetStructure.h"
#include "objects/ArrowRazmetItem.h"
#include "objects/AxisItem.h"
#include "objects/DesignLine.h"
#include "objects/OstrovokItem.h"
#include "shell/FormPlacement.h"
#include "shell/UserPrompts.h"
#include "ui_ArrowRazmetEditorForm.h"
#include "ui_AxisEditorForm.h"
#include "ui_DesignLineEditorForm.h"
#include "ui_OstrovokEditorForm.h"

#include <QApplication>
#include <QMouseEvent>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// A tool window at the point, pulled onto the screen, shown modally: its result.
int ShowAt(QDialog &dialog, const QPoint &pos) {
    // The dialog is a tool window with a title and a close button only.
    dialog.setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    PlaceAndFit(&dialog, pos);
    // Only done(1) from an OK handler yields 1, so callers test for 1. Cancel gives 2, and the
    // close button gives QDialog's rejected value, 0.
    return dialog.exec();
}

// A number typed for a single that must stay a finite number above 0 (or any finite one).
bool ReadSingle(const QString &text, bool positive, float &out) {
    // Rejects text that does not parse, infinities, NaN, and magnitudes beyond the float range, so
    // the cast below cannot overflow. With positive set, the value after the cast to float must be
    // above 0: "1e-50" parses as a positive double but becomes 0 as a float, so it is refused.
    double v = 0;
    if (!TryStrToFloat(text.toStdString(), v) || !std::isfinite(v) ||
        std::fabs(v) > double(std::numeric_limits<float>::max()) || (positive && !(float(v) > 0)))
        return false;
    out = float(v);
    return true;
}

QString OneDecimal(float v) {
    return QString::fromStdString(FormatFixed(v, 1, 3));
}

// The colour of a device colour on a shape.
void PaintShape(QWidget *shape, D3DCOLOR colour) {
    // The device colour holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, and alpha
    // is ignored. Example: 0xFF336699 paints (0x33, 0x66, 0x99) as the shape's window colour.
    QPalette p = shape->palette();
    p.setColor(QPalette::Window,
               QColor(int(colour >> 16 & 0xFF), int(colour >> 8 & 0xFF), int(colour & 0xFF)));
    shape->setPalette(p);
}

// The colour dialog from a device colour; the opaque colour chosen, or nothing.
bool ChooseDeviceColour(D3DCOLOR &colour) {
    QColor c(int(colour >> 16 & 0xFF), int(colour >> 8 & 0xFF), int(colour & 0xFF));
    // The custom colours are saved whether the user accepts or cancels, so colours added in the
    // dialog are kept either way.
    const bool ok = UserPrompts().ChooseColor(c, CustomColours());
    SaveCustomColours();
    if (ok)
        colour = MakeD3DColor(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()), 255);
    return ok;
}

// Text the user typed, as the model keeps it; refused (told, and the edit shows the old text again) when
// code page 1251 cannot hold it.
bool TypedText(QLineEdit *edit, const Cp1251String &old, Cp1251String &out) {
    // On refusal the old text is put back. setText does not emit textEdited, so putting the old
    // text back does not run the edit handler again.
    if (UserTextToCp1251(edit->text(), out))
        return true;
    edit->setText(ToQString(old));
    return false;
}

// The item's fields as the snapshot holds them, marked changed so that the plan redraws; nothing when
// they are as they were (a Cancel after no change changes nothing).
template <class T> void RestoreFields(T &item, TMemoryStream &snapshot) {
    // The item's fields are compared with the snapshot as serialized bytes. After SaveFields the
    // snapshot stream sits at its end, so it is rewound before LoadFields reads it.
    TMemoryStream now;
    item.SaveFields(now);
    if (now.Bytes() == snapshot.Bytes())
        return;
    snapshot.Seek(0, TSeekOrigin::Begin);
    item.LoadFields(snapshot);
    item.Points.SetChanged(true);
}

// The source's fields into every selected T (the source included), each marked changed.
template <class T> void CopyFieldsToSelected(const T &source) {
    // The source's fields are saved once. The stream is rewound before each load because each
    // LoadFields reads it from the start. dynamic_cast skips selected items of other types; the
    // source, if selected, reloads its own fields.
    TMemoryStream fields;
    source.SaveFields(fields);
    for (TAbstractItem *item : EditorSelection())
        if (auto *other = dynamic_cast<T *>(item)) {
            fields.Seek(0, TSeekOrigin::Begin);
            other->LoadFields(fields);
            other->Points.SetChanged(true);
        }
}

} // namespace

// ---- Lane arrows

void TArrowRazmetEditorForm::Execute(TArrowRazmetItem &arrow, const QPoint &pos) {
    // Arrow edits take effect as they are made and there is no Cancel, so the dialog's result is
    // ignored.
    TArrowRazmetEditorForm form(QApplication::activeWindow());
    form.BindItem(arrow);
    ShowAt(form, pos);
}

TArrowRazmetEditorForm::TArrowRazmetEditorForm(QWidget *parent)
    : TToolDialog(parent), ui_(std::make_unique<Ui::ArrowRazmetEditorForm>()) {
    ui_->setupUi(this);
    // The list is filled in the order of ArrowDefNames, so a combo index is passed straight to
    // SetArrowIndex.
    for (const Cp1251String &name : ArrowDefNames())
        ui_->ArrowBox->addItem(ToQString(name));
    connect(ui_->ArrowBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 comes from a cleared selection and is ignored.
        if (updating_ || !arrow_ || index < 0)
            return;
        arrow_->SetArrowIndex(index);
        arrow_->Points.SetChanged(true);
        EditorRefresh();
    });
    connect(ui_->OkSB, &QPushButton::clicked, this, [this] { done(1); });
}

TArrowRazmetEditorForm::~TArrowRazmetEditorForm() = default;

void TArrowRazmetEditorForm::BindItem(TArrowRazmetItem &arrow) {
    arrow_ = &arrow;
    updating_ = true;
    // An index beyond the list shows no selection instead of a wrong entry.
    ui_->ArrowBox->setCurrentIndex(arrow.ArrowIndex() < ui_->ArrowBox->count() ? arrow.ArrowIndex() : -1);
    updating_ = false;
}

QComboBox *TArrowRazmetEditorForm::ArrowBox() const {
    return ui_->ArrowBox;
}

QAbstractButton *TArrowRazmetEditorForm::EnterButton() const {
    return ui_->OkSB;
}

// ---- Traffic islands

void TOstrovokEditorForm::Execute(TOstrovokItem &island, const QPoint &pos) {
    TOstrovokEditorForm form(QApplication::activeWindow());
    form.BindItem(island);
    ShowAt(form, pos);
}

TOstrovokEditorForm::TOstrovokEditorForm(QWidget *parent)
    : TToolDialog(parent), ui_(std::make_unique<Ui::OstrovokEditorForm>()) {
    ui_->setupUi(this);
    connect(ui_->GostBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // SetGostVariant refusing the index leaves the item unmarked and the plan is not redrawn.
        if (updating_ || !island_ || !island_->SetGostVariant(index))
            return;
        island_->Points.SetChanged(true);
        EditorRefresh();
    });
    connect(ui_->NoOutlineCB, &QCheckBox::toggled, this, [this](bool on) {
        if (updating_ || !island_)
            return;
        island_->NoOutline = on ? 1 : 0;
        island_->Points.SetChanged(true);
        EditorRefresh();
    });
    connect(ui_->OkSB, &QPushButton::clicked, this, [this] { done(1); });
}

TOstrovokEditorForm::~TOstrovokEditorForm() = default;

void TOstrovokEditorForm::BindItem(TOstrovokItem &island) {
    island_ = &island;
    updating_ = true;
    ui_->GostBox->setCurrentIndex(
        island.GostVariant() < TOstrovokItem::GostVariantCount ? island.GostVariant() : -1);
    ui_->NoOutlineCB->setChecked(island.NoOutline != 0);
    updating_ = false;
}

QAbstractButton *TOstrovokEditorForm::EnterButton() const {
    return ui_->OkSB;
}

// ---- The axis and design-line dialogs

void TItemFieldsDialog::Wire(QWidget *shape, QAbstractButton *ok, QAbstractButton *cancel) {
    // Each form's constructor calls this once, after setupUi. The colour shape is a plain widget,
    // so its clicks are caught by an event filter; OK and Cancel go to the subclass's handlers.
    shape_ = shape;
    ok_ = ok;
    shape->installEventFilter(this);
    connect(ok, &QAbstractButton::clicked, this, [this] { OkSBClick(); });
    connect(cancel, &QAbstractButton::clicked, this, [this] { CancelSBClick(); });
}

bool TItemFieldsDialog::eventFilter(QObject *watched, QEvent *event) {
    // Only a left-button release on the shape opens the colour dialog. Returning true consumes the
    // event; any other event goes on to the base filter.
    if (watched == shape_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        ColorShapeClick();
        return true;
    }
    return TToolDialog::eventFilter(watched, event);
}

// ---- Guide axes

bool TAxisEditorForm::Execute(TAxisItem &axis, const QPoint &pos) {
    TAxisEditorForm form(QApplication::activeWindow());
    form.BindItem(axis);
    // True only when OK closed the dialog; Cancel and the close button both give false.
    return ShowAt(form, pos) == 1;
}

TAxisEditorForm::TAxisEditorForm(QWidget *parent)
    : TItemFieldsDialog(parent), ui_(std::make_unique<Ui::AxisEditorForm>()) {
    ui_->setupUi(this);
    Ui::AxisEditorForm &ui = *ui_;
    using TGetText = std::function<Cp1251String(const TAxisItem &)>;
    using TSetText = std::function<void(TAxisItem &, const Cp1251String &)>;
    // A text typed is stored when code page 1251 holds it; the side names are report texts, stored without
    // a redraw.
    const auto text = [this](QLineEdit *edit, TGetText get, TSetText set, bool redraw) {
        // get and set are copied into the handler, so they outlive the constructor's local
        // lambdas.
        connect(edit, &QLineEdit::textEdited, this, [this, edit, get, set, redraw] {
            Cp1251String typed;
            if (updating_ || !axis_ || !TypedText(edit, get(*axis_), typed))
                return;
            set(*axis_, typed);
            if (redraw)
                Changed();
        });
    };
    text(
        ui.AxNameEdit, [](const TAxisItem &a) { return a.Name(); },
        [](TAxisItem &a, const Cp1251String &t) { a.SetName(t); }, true);
    text(
        ui.TechStringEdit, [](const TAxisItem &a) { return a.TechAttr(); },
        [](TAxisItem &a, const Cp1251String &t) { a.SetTechAttr(t); }, true);
    text(
        ui.LeftEdit, [](const TAxisItem &a) { return a.GetLeftSideName(); },
        [](TAxisItem &a, const Cp1251String &t) { a.SetLeftSideName(t); }, false);
    text(
        ui.CenterEdit, [](const TAxisItem &a) { return a.GetCenterSideName(); },
        [](TAxisItem &a, const Cp1251String &t) { a.SetCenterSideName(t); }, false);
    text(
        ui.RightEdit, [](const TAxisItem &a) { return a.GetRightSideName(); },
        [](TAxisItem &a, const Cp1251String &t) { a.SetRightSideName(t); }, false);
    connect(ui.MainCB, &QCheckBox::toggled, this, [this](bool on) {
        // Without a street the box changes nothing. Checking it makes this axis the street's main
        // axis, and clearing it leaves the street with none.
        if (updating_ || !axis_ || !axis_->Street())
            return;
        axis_->Street()->SetMainAxis(on ? axis_ : nullptr);
        Changed();
    });
    const auto flag = [this](QCheckBox *box, std::function<void(TAxisItem &, bool)> set) {
        connect(box, &QCheckBox::toggled, this, [this, set](bool on) {
            if (updating_ || !axis_)
                return;
            set(*axis_, on);
            Changed();
        });
    };
    flag(ui.DrawMarksCB, [](TAxisItem &a, bool on) { a.SetDrawMarks(on); });
    flag(ui.DrawContourCB, [](TAxisItem &a, bool on) { a.SetOnMainLayer(on); });
    flag(ui.ShortMarksCB, [](TAxisItem &a, bool on) { a.SetDrawShortMarks(on); });
    // Taken while typed, but only a finite number above 0: typing "0.5" passes "0" on the way.
    const auto number = [this](QComboBox *box, std::function<void(TAxisItem &, float)> set) {
        // editTextChanged fires on every keystroke and when a list entry is picked, so each
        // accepted partial value is written at once.
        connect(box, &QComboBox::editTextChanged, this, [this, set](const QString &typed) {
            float v = 0;
            if (updating_ || !axis_ || !ReadSingle(typed, true, v))
                return;
            set(*axis_, v);
            Changed();
        });
    };
    number(ui.LStepBox, [](TAxisItem &a, float v) { a.SetPicketStep(v); });
    number(ui.WBox, [](TAxisItem &a, float v) { a.SetMarkWidth(v); });
    Wire(ui.ColorShape, ui.OkSB, ui.CancelSB);
}

TAxisEditorForm::~TAxisEditorForm() = default;

void TAxisEditorForm::BindItem(TAxisItem &axis) {
    axis_ = &axis;
    // The snapshot is taken on every bind so that Cancel can restore it. The main axis is held by
    // the street, so it is recorded separately in oldMain_ for Cancel.
    snapshot_.Clear();
    axis.SaveFields(snapshot_);
    oldMain_ = axis.Street() ? axis.Street()->GetMainAxis() : nullptr;
    Ui::AxisEditorForm &ui = *ui_;
    updating_ = true;
    ui.AxNameEdit->setText(ToQString(axis.Name()));
    ui.MainCB->setChecked(axis.IsMainAxis());
    ui.DrawMarksCB->setChecked(axis.DrawMarks());
    // Setting these texts emits editTextChanged, which the updating_ flag set above suppresses.
    ui.LStepBox->setCurrentText(OneDecimal(axis.PicketStep()));
    ui.WBox->setCurrentText(OneDecimal(axis.MarkWidth()));
    ui.DrawContourCB->setChecked(axis.OnMainLayer());
    ui.ShortMarksCB->setChecked(axis.DrawShortMarks());
    ui.TechStringEdit->setText(ToQString(axis.TechAttr()));
    ui.LeftEdit->setText(ToQString(axis.GetLeftSideName()));
    ui.CenterEdit->setText(ToQString(axis.GetCenterSideName()));
    ui.RightEdit->setText(ToQString(axis.GetRightSideName()));
    ShowColour();
    updating_ = false;
}

void TAxisEditorForm::Changed() {
    axis_->Points.SetChanged(true);
    EditorRefresh();
}

void TAxisEditorForm::ShowColour() {
    if (axis_)
        PaintShape(ui_->ColorShape, axis_->Color());
}

void TAxisEditorForm::ColorShapeClick() {
    D3DCOLOR colour = axis_ ? axis_->Color() : 0;
    if (!axis_ || !ChooseDeviceColour(colour))
        return;
    axis_->SetColor(colour);
    ShowColour();
    Changed();
}

void TAxisEditorForm::OkSBClick() {
    // With no bound axis, OK just closes.
    if (!axis_)
        return done(1);
    const std::vector<TAbstractItem *> selected = EditorSelection();
    // Size counts every selected item, not only axes. The question is asked only when more than
    // one item is selected. Cancel keeps the dialog open, Yes copies the fields to every selected
    // axis, and No closes with only this axis changed.
    if (selected.size() > 1) {
        const TPromptAnswer a =
            UserPrompts().Ask(TPromptKind::Confirmation, AxisApplyQuestion(), TPromptButtons::YesNoCancel);
        if (a == TPromptAnswer::Cancel)
            return;
        if (a == TPromptAnswer::Yes) {
            CopyFieldsToSelected(*axis_);
            EditorRefresh();
        }
    }
    done(1);
}

void TAxisEditorForm::CancelSBClick() {
    if (axis_) {
        // The fields are restored first, then the street's main axis, which the snapshot does not
        // restore.
        RestoreFields(*axis_, snapshot_);
        // The main-axis role goes back too.
        if (TStreetStructure *street = axis_->Street(); street && street->GetMainAxis() != oldMain_)
            street->SetMainAxis(oldMain_);
        EditorRefresh();
    }
    done(2);
}

// ---- Design lines

bool TDesignLineEditorForm::Execute(TDesignLineItem &line, const QPoint &pos) {
    TDesignLineEditorForm form(QApplication::activeWindow());
    form.BindItem(line);
    return ShowAt(form, pos) == 1;
}

TDesignLineEditorForm::TDesignLineEditorForm(QWidget *parent)
    : TItemFieldsDialog(parent), ui_(std::make_unique<Ui::DesignLineEditorForm>()) {
    ui_->setupUi(this);
    Ui::DesignLineEditorForm &ui = *ui_;
    // The same three spin edits are configured here and connected below. NumberChanged tells them
    // apart by pointer.
    for (TFloatSpinEdit *edit : {ui.WEdit, ui.PeriodEdit, ui.DispEdit}) {
        edit->SetIntSpins(2);
        edit->SetFraSpins(2);
    }
    for (TFloatSpinEdit *edit : {ui.WEdit, ui.PeriodEdit, ui.DispEdit})
        connect(edit, &TFloatSpinEdit::Changed, this, [this, edit] { NumberChanged(edit); });
    connect(ui.StyleBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (updating_ || !line_ || index < 0)
            return;
        // The combo index is taken directly as the line's style number.
        line_->SetStyle(index);
        line_->Points.SetChanged(true);
        EditorRefresh();
    });
    connect(ui.ExtStyleBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (updating_ || !line_ || index < 0)
            return;
        // A line that takes a library style for the first time is drawn black.
        if (line_->ExtDef().Empty())
            line_->SetColor(MakeD3DColor(0, 0, 0, 255));
        Cp1251String name;
        // A name that cannot be converted leaves ExtDef unchanged, yet the line is still marked
        // changed and redrawn.
        if (TryFromQString(ui_->ExtStyleBox->itemText(index), name))
            line_->SetExtDef(name);
        line_->Points.SetChanged(true);
        // The swatch is repainted because the line may just have been turned black.
        ShowColour();
        EditorRefresh();
    });
    Wire(ui.ColorShape, ui.OkSB, ui.CancelSB);
}

TDesignLineEditorForm::~TDesignLineEditorForm() = default;

void TDesignLineEditorForm::BindItem(TDesignLineItem &line) {
    line_ = &line;
    snapshot_.Clear();
    line.SaveFields(snapshot_);
    Ui::DesignLineEditorForm &ui = *ui_;
    updating_ = true;
    ui.WEdit->SetValue(line.Width());
    ui.PeriodEdit->SetValue(line.Period());
    ui.DispEdit->SetValue(line.Disp());
    // A style outside the list shows no selection.
    ui.StyleBox->setCurrentIndex(line.Style() >= 0 && line.Style() < ui.StyleBox->count() ? line.Style()
                                                                                          : -1);
    // The library list is rebuilt on each bind from the line's definitions. Without a definition
    // list, or with an ExtDef not in it, nothing is selected and the standard page is shown.
    ui.ExtStyleBox->clear();
    int found = -1;
    if (TDsnLineDefList *defs = line.GetLineDefs()) {
        for (const Cp1251String &name : defs->GetNames())
            ui.ExtStyleBox->addItem(ToQString(name));
        found = line.ExtDef().Empty() ? -1 : defs->IndexOfName(line.ExtDef());
    }
    ui.ExtStyleBox->setCurrentIndex(found);
    ui.PageControl->setCurrentWidget(found >= 0 ? ui.ExtSheet : ui.StdSheet);
    ShowColour();
    updating_ = false;
}

bool TDesignLineEditorForm::ExtPageShown() const {
    return ui_->PageControl->currentWidget() == ui_->ExtSheet;
}

void TDesignLineEditorForm::NumberChanged(QWidget *edit) {
    // The cast relies on edit being one of the three spin edits connected in the constructor.
    auto *spin = static_cast<TFloatSpinEdit *>(edit);
    float v = 0;
    // The period must stay a finite number above 0; width and displacement any finite number.
    const bool period = spin == ui_->PeriodEdit;
    // Text the spin edit reports as invalid is skipped before any parsing, leaving the item
    // unchanged.
    if (updating_ || !line_ || !spin->HasValidText() || !ReadSingle(spin->text(), period, v))
        return;
    if (period)
        line_->SetPeriod(v);
    else if (spin == ui_->WEdit)
        line_->SetWidth(v);
    else
        line_->SetDisp(v);
    line_->Points.SetChanged(true);
    EditorRefresh();
}

void TDesignLineEditorForm::ShowColour() {
    if (line_)
        PaintShape(ui_->ColorShape, line_->Color());
}

void TDesignLineEditorForm::ColorShapeClick() {
    D3DCOLOR colour = line_ ? line_->Color() : 0;
    if (!line_ || !ChooseDeviceColour(colour))
        return;
    line_->SetColor(colour);
    line_->Points.SetChanged(true);
    ShowColour();
    EditorRefresh();
}

void TDesignLineEditorForm::OkSBClick() {
    // The page shown at OK decides the style: leaving the standard page in front drops any library
    // style.
    if (line_) {
        if (!ExtPageShown())
            line_->SetExtDef(Cp1251String());
        line_->Points.SetChanged(true);
        const std::vector<TAbstractItem *> selected = EditorSelection();
        // Items are counted by type code, and the count includes this line when it is selected.
        // Two or more such items therefore means at least one other line to copy to.
        const int type = line_->GetTypeCode();
        const auto sameType = std::count_if(selected.begin(), selected.end(),
                                            [type](TAbstractItem *i) { return i->GetTypeCode() == type; });
        if (sameType >= 2 && UserPrompts().Ask(TPromptKind::Confirmation, DesignLineApplyQuestion(),
                                               TPromptButtons::YesNo) == TPromptAnswer::Yes)
            CopyFieldsToSelected(*line_);
    }
    done(1);
    EditorRefresh();
}

void TDesignLineEditorForm::CancelSBClick() {
    if (line_) {
        // Restoring the snapshot also undoes the library style and the black colour set through
        // ExtStyleBox.
        RestoreFields(*line_, snapshot_);
        EditorRefresh();
    }
    done(2);
}

/*
 * Builds the window of miscellaneous program options and wires each control so that a change acts
 * at once on the running program. Load fills the controls from the items module, the streets
 * holder, the main window, the settings and the points editor, with loading_ set so the handlers
 * that check it write nothing back. The permanent super-connect box writes the setting, ticks the
 * box for this run as well, and the editor's flag then follows that box. OK closes the window with
 * result 1.
 */
#include "shell/MiscOptionsForm.h"

#include "engine/Reg_Shell.h"
#include "shell/ItemsControl.h"
#include "shell/MainForm.h"
#include "shell/PointsEditor.h"
#include "shell/SingleWindow.h"
#include "shell/StreetsHolder.h"
#include "ui_MiscOptionsForm.h"

namespace {

const Cp1251String PointsEditorSection("PointsEditorModule");
const Cp1251String SuperConnectValue("AllowSuperConnect");

// Redraws through the main window only when one exists; without it a change still takes effect but
// nothing repaints.
void Refresh() {
    if (TMainForm *form = MainForm())
        form->RefreshAll();
}

} // namespace

TMiscOptionsForm *TMiscOptionsForm::Instance() {
    // QPointer turns null when the window is destroyed, so the next call after a close makes a
    // fresh window.
    static QPointer<TMiscOptionsForm> form;
    return SingleWindow(form, [] { return new TMiscOptionsForm(MainForm()); });
}

TMiscOptionsForm::TMiscOptionsForm(QWidget *parent)
    : QDialog(parent, Qt::Tool), ui_(std::make_unique<Ui::MiscOptionsForm>()) {
    ui_->setupUi(this);
    // Load runs before any connection exists, so filling the controls here reaches none of the
    // handlers below.
    Load();
    Ui::MiscOptionsForm &f = *ui_;
    connect(f.SelectedPolygonHatchBox, &QCheckBox::clicked, this, [this](bool ticked) {
        if (TItemsControlModule *items = TItemsControlModule::Instance(); items && !loading_) {
            items->DrawHatch = ticked;
            Refresh();
        }
    });
    connect(f.AutoSaveSpinEdit, &QSpinBox::valueChanged, this, [this](int minutes) {
        if (!loading_)
            StreetsHolder().SetAutoSaveIntervalMinutes(minutes);
    });
    // clicked, unlike toggled, is not emitted by setChecked, so only the user's own clicks reach
    // this handler.
    connect(f.FVideoReadOnlyCB, &QCheckBox::clicked, this, [](bool ticked) {
        if (TMainForm *form = MainForm())
            form->SetVideoReadOnly(ticked);
    });
    connect(f.SuperConnectRB, &QCheckBox::clicked, this, [this](bool ticked) {
        // Allowed for good is allowed for this run too.
        RegWriteBool(PointsEditorSection, SuperConnectValue, ticked);
        // setChecked does not emit clicked, so the temporary box's handler does not run and the
        // editor flag is set here from the box's new state.
        ui_->SuperConnectRB_Temp->setChecked(ticked);
        if (TPointsEditorModule *editor = PointsEditorModule())
            editor->AllowSuperConnect = ui_->SuperConnectRB_Temp->isChecked();
    });
    connect(f.SuperConnectRB_Temp, &QCheckBox::clicked, this, [](bool ticked) {
        if (TPointsEditorModule *editor = PointsEditorModule())
            editor->AllowSuperConnect = ticked;
    });
    // Result 1 is the same value as QDialog::Accepted.
    connect(f.OkSB, &QPushButton::clicked, this, [this] { done(1); });
}

TMiscOptionsForm::~TMiscOptionsForm() = default;

void TMiscOptionsForm::Load() {
    loading_ = true;
    Ui::MiscOptionsForm &f = *ui_;
    const TItemsControlModule *items = TItemsControlModule::Instance();
    f.SelectedPolygonHatchBox->setChecked(items && items->DrawHatch);
    f.AutoSaveSpinEdit->setValue(StreetsHolder().AutoSaveIntervalMinutes());
    const TMainForm *form = MainForm();
    f.FVideoReadOnlyCB->setChecked(form && form->VideoReadOnly());
    // A setting never written reads as false, so the permanent box starts unticked.
    f.SuperConnectRB->setChecked(RegReadBool(PointsEditorSection, SuperConnectValue, false));
    const TPointsEditorModule *editor = PointsEditorModule();
    f.SuperConnectRB_Temp->setChecked(editor && editor->AllowSuperConnect);
    loading_ = false;
}

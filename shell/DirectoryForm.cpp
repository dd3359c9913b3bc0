/*
 * Implements the named-directories dialog. The constructor fills the name box, centres the dialog
 * in the work area, lets a saved place override that, and wires the controls. A change of the
 * selected name shows that name's folder through ShowSelected. The folder button goes through
 * ChooseFolder to TakeFolder, which stores the folder under the selected name with
 * SetNamedDirectory before the dialog closes. SelectDirectory is the static entry that
 * InstallDirectoryDialog hands to SetDirectoryDialog, and done saves the dialog's place before
 * closing.
 */
#include "shell/DirectoryForm.h"

#include "engine/Cp1251Qt.h"
#include "engine/Directory.h"
#include "shell/FormPlacement.h"
#include "shell/UserPrompts.h"

#include "ui_DirectoryForm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <string>

namespace {

// The path's UTF-8 form holds char8_t, so its bytes are reinterpreted as char for
// QString::fromUtf8.
QString PathText(const std::filesystem::path &path) {
    const std::u8string text = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char *>(text.data()), qsizetype(text.size()));
}

} // namespace

TDirectoryForm::TDirectoryForm(QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::DirectoryForm>()) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The designer's entries are replaced only when names are stored; with none, the entries from
    // the form file stay.
    const std::vector<Cp1251String> names = NamedDirectoryNames();
    if (!names.empty()) {
        ui_->DirNamesBox->clear();
        for (const Cp1251String &name : names)
            ui_->DirNamesBox->addItem(ToQString(name));
    }
    // Nothing is selected at first, so the folder field stays empty until a name is chosen or
    // SelectName runs.
    ui_->DirNamesBox->setCurrentIndex(-1);
    const TWorkArea area = WorkAreaOf(this);
    // Centres the dialog in the work area. For example, with Left 0, Right 1920 and a width of
    // 400, x is (0 + 1920 - 400) / 2 = 760. RestoreWidgetPos runs afterwards, so a saved place
    // wins over the centre.
    move((area.Left + area.Right - width()) / 2, (area.Top + area.Bottom - height()) / 2);
    RestoreWidgetPos(this, false);
    connect(ui_->DirNamesBox, &QComboBox::currentIndexChanged, this, [this] { ShowSelected(); });
    connect(ui_->DirSB, &QToolButton::clicked, this, &TDirectoryForm::ChooseFolder);
    connect(ui_->OkSB, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->CancelSB, &QPushButton::clicked, this, &QDialog::reject);
}

TDirectoryForm::~TDirectoryForm() = default;

bool TDirectoryForm::SelectDirectory(const Cp1251String &name) {
    GetNamedDirectory(name);
    return UserPrompts().EditDirectories(name);
}

void TDirectoryForm::SelectName(const Cp1251String &name) {
    const QString text = ToQString(name);
    int index = ui_->DirNamesBox->findText(text, Qt::MatchExactly);
    if (index < 0) {
        ui_->DirNamesBox->insertItem(0, text);
        index = 0;
    }
    // Selecting the index that is already current emits no currentIndexChanged, so the folder is
    // shown directly in that case.
    if (index == ui_->DirNamesBox->currentIndex())
        ShowSelected();
    else
        ui_->DirNamesBox->setCurrentIndex(index);
}

Cp1251String TDirectoryForm::SelectedName() const {
    Cp1251String name;
    TryFromQString(ui_->DirNamesBox->currentText(), name);
    return name;
}

QString TDirectoryForm::ShownDirectory() const {
    return ui_->DirEdit->text();
}

void TDirectoryForm::ShowSelected() {
    if (ui_->DirNamesBox->currentIndex() < 0) {
        ui_->DirEdit->clear();
        return;
    }
    ui_->DirEdit->setText(PathText(GetNamedDirectory(SelectedName())));
}

void TDirectoryForm::ChooseFolder() {
    // With no name selected there is nothing to store a folder under.
    if (ui_->DirNamesBox->currentIndex() < 0)
        return;
    QString folder = ui_->DirEdit->text();
    if (UserPrompts().ChooseDirectory(ui_->DirNamesBox->currentText(), folder))
        TakeFolder(folder);
}

void TDirectoryForm::TakeFolder(const QString &folder) {
    if (ui_->DirNamesBox->currentIndex() < 0 || folder.isEmpty())
        return;
    Cp1251String stored;
    // A folder that cannot be converted to code page 1251 is dropped, and the shown folder stays
    // as it was.
    if (!UserTextToCp1251(folder, stored))
        return;
    SetNamedDirectory(SelectedName(), stored);
    ui_->DirEdit->setText(folder);
}

void TDirectoryForm::done(int result) {
    try {
        // A failure to save the place must not stop the dialog from closing.
        SaveWidgetPos(this, false);
    } catch (const std::exception &) {
        // The place is lost, nothing else.
    }
    QDialog::done(result);
}

void InstallDirectoryDialog() {
    SetDirectoryDialog(&TDirectoryForm::SelectDirectory);
}

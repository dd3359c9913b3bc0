/*
 * Runs the street's groups dialog. The constructor fills a checkable list from the street's group
 * names, ticking a line when its value is ON, and keeps lines_ in the same order as the list rows.
 * Add, remove and rename are reached through a popup menu; add and rename ask for a name through
 * AskName, which turns names away with the text from Refusal. Before Ok, only a rename of a group
 * the street already has touches the street. ClickOk rebuilds the whole name=ON/OFF list in row
 * order, and done saves the window's place on every close.
 */
#include "shell/GroupsEditorForm.h"

#include "engine/Cp1251Qt.h"
#include "model/StreetStructure.h"
#include "shell/FormPlacement.h"
#include "shell/MainForm.h"
#include "shell/UserPrompts.h"
#include "shell/ValueEditorForm.h"
#include "ui_GroupsEditorForm.h"

#include <QCursor>
#include <QListWidget>
#include <QMenu>

#include <algorithm>

namespace {

const QString NameCaption = QStringLiteral("Имя группы");

// A plain space or byte 0xA0, the no-break space in CP1251, counts as blank at the edges of a
// name.
bool IsBlank(uint8_t c) {
    return c == ' ' || c == 0xA0;
}

} // namespace

bool TGroupsEditorForm::Execute(TStreetStructure &street) {
    // The form lives on the stack with the main window as its parent, so it is freed as soon as
    // Execute returns.
    TGroupsEditorForm form(street, MainForm());
    return form.exec() == QDialog::Accepted;
}

TGroupsEditorForm::TGroupsEditorForm(TStreetStructure &street, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::GroupsEditorForm>()), street_(street) {
    ui_->setupUi(this);
    const TNameValueList &groups = street.GroupNames();
    for (int i = 0; i < groups.Count(); ++i)
        AddLine(groups.Names(i), groups.ValueFromIndex(i) == Cp1251String("ON"), true);
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenu"));
    menu->addAction(ui_->AddGroupMI);
    menu->addAction(ui_->RemoveGroupMI);
    menu->addAction(ui_->RenameGroupMI);
    connect(ui_->AddGroupMI, &QAction::triggered, this, &TGroupsEditorForm::AddGroup);
    connect(ui_->RemoveGroupMI, &QAction::triggered, this, &TGroupsEditorForm::RemoveGroup);
    connect(ui_->RenameGroupMI, &QAction::triggered, this, &TGroupsEditorForm::RenameGroup);
    // The entries are refreshed just before the menu pops up. The position is mapped from the
    // viewport because a scroll area such as QListWidget reports context-menu positions in
    // viewport coordinates.
    connect(ui_->CheckListBox, &QWidget::customContextMenuRequested, this, [this, menu](const QPoint &pos) {
        UpdateMenu();
        menu->popup(ui_->CheckListBox->viewport()->mapToGlobal(pos));
    });
    connect(ui_->CheckListBox, &QListWidget::currentRowChanged, this, &TGroupsEditorForm::UpdateMenu);
    connect(ui_->OkSB, &QPushButton::clicked, this, &TGroupsEditorForm::ClickOk);
    UpdateMenu();
    // The saved place is restored only after setupUi has built the widgets; done writes it back.
    RestoreWidgetPos(this, true);
}

TGroupsEditorForm::~TGroupsEditorForm() = default;

QListWidget &TGroupsEditorForm::CheckListBox() const {
    return *ui_->CheckListBox;
}

void TGroupsEditorForm::AddLine(const Cp1251String &name, bool ticked, bool inStreet) {
    auto *item = new QListWidgetItem(ToQString(name), ui_->CheckListBox);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    // lines_ must stay index-aligned with the list rows: this appends to both, and RemoveGroup
    // erases the same row from both.
    lines_.push_back({name, inStreet});
}

void TGroupsEditorForm::UpdateMenu() {
    const bool selected = ui_->CheckListBox->currentRow() >= 0;
    ui_->RemoveGroupMI->setEnabled(selected);
    ui_->RenameGroupMI->setEnabled(selected);
}

// The name must not be empty, because front() and back() are read; AskName returns before calling
// this when the name is empty.
QString TGroupsEditorForm::Refusal(const Cp1251String &name) const {
    const std::string &bytes = name.Bytes();
    const bool control = std::any_of(bytes.begin(), bytes.end(), [](char c) { return uint8_t(c) < 0x20; });
    // A name is the part of a line before "=", and the street's group lists are lines.
    if (bytes.find('=') != std::string::npos || control || IsBlank(uint8_t(bytes.front())) ||
        IsBlank(uint8_t(bytes.back())))
        return QStringLiteral("Имя группы \"%1\" недопустимо: знак \"=\", управляющие символы и пробелы по "
                              "краям не допускаются.")
            .arg(ToQString(name));
    // Groups are told apart without regard to case, as their items find them.
    const bool taken =
        std::any_of(lines_.begin(), lines_.end(), [&](const TLine &l) { return SameText(l.Name, name); });
    if (taken)
        return QStringLiteral("Группа \"%1\"уже существует.").arg(ToQString(name));
    return {};
}

bool TGroupsEditorForm::AskName(const Cp1251String &def, Cp1251String &name) const {
    // A false EditString or an empty name returns false here without any message.
    if (!TValueEditorForm::EditString(NameCaption, QCursor::pos(), name, def) || name.Bytes().empty())
        return false;
    const QString refusal = Refusal(name);
    if (refusal.isEmpty())
        return true;
    UserPrompts().ShowMessage(TPromptKind::Error, refusal);
    return false;
}

void TGroupsEditorForm::AddGroup() {
    Cp1251String name;
    if (AskName(Cp1251String(), name))
        AddLine(name, true, false);
}

void TGroupsEditorForm::RemoveGroup() {
    const int row = ui_->CheckListBox->currentRow();
    if (row < 0)
        return;
    // takeItem detaches the row and hands the item back, so it is deleted here. The line at the
    // same index is erased to keep the two aligned. Nothing reaches the street until Ok.
    delete ui_->CheckListBox->takeItem(row);
    lines_.erase(lines_.begin() + row);
    UpdateMenu();
}

void TGroupsEditorForm::RenameGroup() {
    const int row = ui_->CheckListBox->currentRow();
    if (row < 0)
        return;
    TLine &line = lines_[static_cast<size_t>(row)];
    Cp1251String name;
    if (!AskName(line.Name, name))
        return;
    // A group the street has is renamed there at once (its items too); one added here exists only here.
    if (line.InStreet) {
        // Refusal checked only the names on the lines. The street can still hold a group under the
        // new name, for example one removed from this list but not yet dropped by Ok, so the
        // street's own list is checked as well.
        if (street_.GroupNames().IndexOfName(name) >= 0) {
            UserPrompts().ShowMessage(TPromptKind::Error,
                                      QStringLiteral("Группа \"%1\"уже существует.").arg(ToQString(name)));
            return;
        }
        street_.RenameGroup(line.Name, name);
    }
    line.Name = name;
    ui_->CheckListBox->item(row)->setText(ToQString(name));
    // The main window's views are refreshed after every rename, whenever a main window exists.
    if (TMainForm *form = MainForm())
        form->RefreshAll();
}

void TGroupsEditorForm::ClickOk() {
    TNameValueList groups;
    for (int i = 0; i < ui_->CheckListBox->count(); ++i) {
        const bool on = ui_->CheckListBox->item(i)->checkState() == Qt::Checked;
        // Rows are written in list order; a ticked line named N becomes "N=ON".
        groups.Add(lines_[static_cast<size_t>(i)].Name + Cp1251String(on ? "=ON" : "=OFF"));
    }
    street_.SetGroupNames(groups);
    // RefreshActiveAll must run after SetGroupNames so that items follow the new ON/OFF states
    // rather than the old ones.
    street_.RefreshActiveAll();
    street_.SetModified();
    done(QDialog::Accepted);
}

void TGroupsEditorForm::done(int result) {
    try {
        // This runs on every close, whether Ok or cancel. Only std::exception is caught; the close
        // itself still goes ahead.
        SaveWidgetPos(this, true);
    } catch (const std::exception &) {
        // A settings folder that cannot be written loses the place, not the groups.
    }
    QDialog::done(result);
}

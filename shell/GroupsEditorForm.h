#pragma once
// "Группы": the groups of a street, one ticked line per active group. Additions, removals and ticks reach the
// street only on Ok, which writes the lines back in their order as name=ON or name=OFF; a rename of a group
// the street already has renames it (and its items) at once, so it stays whichever way the window closes.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "engine/Cp1251.h"
#endif

#include <QDialog>

#include <memory>
#include <vector>

namespace Ui {
class GroupsEditorForm;
}
class QListWidget;
class TStreetStructure;

class TGroupsEditorForm : public QDialog {
    Q_OBJECT
public:
    // Makes the window on the street, shows it modally and frees it; true when closed with Ok.
    static bool Execute(TStreetStructure &street);

    explicit TGroupsEditorForm(TStreetStructure &street, QWidget *parent = nullptr);
    ~TGroupsEditorForm() override;
    Ui::GroupsEditorForm &Form() const { return *ui_; }
    QListWidget &CheckListBox() const;

    // The menu entries (each asks for the name in a value box at the mouse pointer). A refused name is told
    // in a message and leaves the list as it was; an empty one changes nothing.
    void AddGroup();
    void RemoveGroup();
    void RenameGroup();
    // The street's groups become the lines; then its items follow their groups and it is marked modified.
    void ClickOk();
    // The popup menu's entries that need a line selected follow the selection.
    void UpdateMenu();

protected:
    void done(int result) override;

private:
    // The text a name is refused with, or empty when it can name a new group here (a line's own name is
    // taken too, so a rename to the same name is refused).
    QString Refusal(const Cp1251String &name) const;
    bool AskName(const Cp1251String &def, Cp1251String &name) const;
    void AddLine(const Cp1251String &name, bool ticked, bool inStreet);

    std::unique_ptr<Ui::GroupsEditorForm> ui_;
    TStreetStructure &street_;
    // Per line: its name, and whether the street knows the group under that name (lines added here do not).
    struct TLine {
        Cp1251String Name;
        bool InStreet = false;
    };
    std::vector<TLine> lines_;
};

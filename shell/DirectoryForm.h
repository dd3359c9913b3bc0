#pragma once
// The named-directories dialog: the names of the folders the program has asked for so far, the folder of the
// selected one, and a button that chooses another folder for it. A folder chosen with the button is stored
// at once, whether the dialog then closes with Ok or with Cancel. Registered at start-up as the dialog the
// named directories open when a folder they need is missing.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "engine/Cp1251.h"
#endif

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class DirectoryForm;
}

class TDirectoryForm : public QDialog {
    Q_OBJECT
public:
    // The names offered are those stored, most recent first; without any, the program's three.
    explicit TDirectoryForm(QWidget *parent = nullptr);
    ~TDirectoryForm() override;

    // Opens the dialog on the name through the user prompts; true when it closed with Ok. The name is
    // first asked for, so that it heads the list.
    static bool SelectDirectory(const Cp1251String &name);

    // Selects the entry of the name (added when the list lacks it) and shows its folder.
    void SelectName(const Cp1251String &name);
    Cp1251String SelectedName() const;
    QString ShownDirectory() const;
    // The folder chooser, captioned with the selected name and starting at the folder shown.
    void ChooseFolder();
    // What the chooser's answer does: the folder is shown and stored for the selected name at once. A
    // folder the settings cannot hold (a character outside code page 1251) is refused with a message.
    void TakeFolder(const QString &folder);

    void done(int result) override;

private:
    void ShowSelected();

    std::unique_ptr<Ui::DirectoryForm> ui_;
};

// Makes the dialog the one the named directories open (SetDirectoryDialog).
void InstallDirectoryDialog();

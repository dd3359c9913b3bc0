/*
 * Declares the Qt-backed implementation of IUserPrompts, with one override for each kind of
 * question the program asks. It also declares a free helper that turns the system's filter text
 * into the filter string a Qt file dialog expects. TScriptedPrompts implements the same interface,
 * so callers that hold an IUserPrompts can be given either one.
 */
#pragma once
// The prompts shown to the user: Russian message boxes and the program's own dialogs.
#include "shell/UserPrompts.h"

// Holds no data members in this declaration. Every method overrides the interface, so what a
// caller gets back depends only on the dialog shown, not on earlier calls.
class TQtUserPrompts : public IUserPrompts {
public:
    void ShowMessage(TPromptKind kind, const QString &text) override;
    TPromptAnswer Ask(TPromptKind kind, const QString &text, TPromptButtons buttons) override;
    bool EditString(const QString &caption, const QPoint &pos, QString &text) override;
    bool SelectString(const QPoint &pos, const QString &caption, const QStringList &items,
                      int &index) override;
    bool EditTypeSet(const QString &caption, const TItemTypeSet &fullSet, TItemTypeSet &set) override;
    int PopupMenu(const QStringList &entries) override;
    int PopupEntries(const std::vector<TMenuEntry> &entries) override;
    bool ChooseColor(QColor &colour, std::vector<QColor> &customColours) override;
    bool EditFloatLive(const QPoint &pos, const QString &caption, double value,
                       const std::function<void(double)> &callback) override;
    bool ChooseFiles(const TFileDialogRequest &request, QStringList &files) override;
    bool ChooseDirectory(const QString &caption, QString &dir) override;
    bool ChoosePicture(const QString &caption, QString &file) override;
    bool CheckItems(const QString &caption, const QString &text, const QStringList &items,
                    QList<bool> &checked) override;
    bool ChooseAlignment(const QString &caption, const QPoint &pos, uint8_t &alignment) override;
    bool EditStrings(QStringList &lines) override;
    QAction *ExecMenu(QMenu &menu, const QPoint &pos) override;
    bool EditPrinterSettings(const QString &printer, bool fromStored, TPrinterDevMode &mode) override;
    bool ChooseFont(QString &family, uint8_t &style) override;
    bool InputBox(const QString &caption, const QString &prompt, QString &text) override;
    bool ChooseBitmap(QString &file) override;
};

// A filter in the system's form ("Text|*.txt|All|*.*") as a Qt file dialog filter ("Text (*.txt);;All (*)").
QString QtFileFilter(const QString &filter);

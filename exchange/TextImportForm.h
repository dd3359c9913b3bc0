#pragma once
// The window "Импорт из текстовых файлов": the text exports of a folder (".pll", ".pnt", ".txt" in any letter
// case), the chosen file's text, its import as items of a type chosen from the list's pop-up menu (line
// types for ".pll", point types, design blocks and reference points for ".pnt"), the import of the text as
// text labels from the text's pop-up menu, and the automatic import of the folder with a progress window
// and, at the end, the table of the files that failed. Imports read the text as the window shows it. One
// window at a time, on top, freed when closed; it keeps its place and its folder ("ImportDir").
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "exchange/CadTextImport.h"
#endif

#include "shell/TablePreviewForm.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class TextImportForm;
}
class QMenu;
class QAction;

class TTextImportForm : public QWidget {
    Q_OBJECT
public:
    explicit TTextImportForm(QWidget *parent = nullptr);
    ~TTextImportForm() override;

    Ui::TextImportForm &Form() const { return *ui_; }
    // The pop-up menus (rebuilt when they open).
    QMenu *PopupMenu = nullptr;
    QMenu *TxtImportMenu = nullptr;
    QAction *TxtImportMI = nullptr;

    QString Directory() const { return dir_; }
    // Lists the folder's text exports; the text shown is emptied.
    void SetDirectory(const QString &dir);
    // FolderSB: asks for the folder; "ImportDir" is written with the folder then current, chosen or not.
    void ChooseFolder();
    // The file of the list's row: its text shown (when it exists).
    void ShowFile(int row);
    // The file shown (an empty path when none).
    const std::filesystem::path &CurrentFile() const { return file_; }
    // PopupMenu's entries for the current file: one per type it may be imported as.
    void RebuildPopupMenu();
    // "Имп. текст" is enabled only when the text's first line is exactly "Text".
    void RebuildTxtImportMenu();

    // The text shown, imported as items of the type (".pll" grammar for line types, else ".pnt"); then the
    // main window is refreshed. A fault is shown and changes nothing.
    void ImportAsType(int typeCode);
    // TxtImportMI: the text as text labels; then the selection is shown.
    void ImportTextLabels();
    // AutoImportSB.
    TAutoImportReport AutoImport();
    // The table of the files that failed in the last automatic import (nullptr when none did or it closed).
    TTablePreviewForm *FailuresWindow() const { return failures_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The text shown as code-page-1251 lines; false (and told) when a character has no such form.
    bool MemoLines(TCadTextLines &lines) const;
    QString FileLabel() const;
    template <class F> void RunImport(F &&import);

    std::unique_ptr<Ui::TextImportForm> ui_;
    QString dir_;
    std::vector<std::filesystem::path> files_;
    std::filesystem::path file_;
    QPointer<TTablePreviewForm> failures_;
};

// The window, made on first use and shown.
TTextImportForm *GetTextImportForm();

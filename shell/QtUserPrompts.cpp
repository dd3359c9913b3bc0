/*
 * User prompts answered with Qt dialogs and the program's own forms, mostly parented to the active
 * window. Message boxes take their icon and title from the prompt kind through IconOf and Title.
 * Most methods write their in/out arguments back only when the dialog is accepted and return
 * whether it was. SelectString and ChooseAlignment write back whatever the form holds, and
 * ChooseColor rewrites the custom colours, even when the user cancels. QtFileFilter turns a
 * "caption|pattern|caption|pattern" filter into Qt's form for ChooseFiles.
 */
#include "shell/QtUserPrompts.h"

#include "shell/AlignEditorForm.h"
#include "shell/CheckListForm.h"
#include "shell/EMFGridForm.h"
#include "shell/FloatSpinForm.h"
#include "shell/SelectStringDialog.h"
#include "shell/StringsEditorForm.h"
#include "shell/TagSetEditorForm.h"
#include "shell/ValueEditorForm.h"

#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace {

QMessageBox::Icon IconOf(TPromptKind kind) {
    switch (kind) {
    case TPromptKind::Information:
        return QMessageBox::Information;
    case TPromptKind::Warning:
        return QMessageBox::Warning;
    case TPromptKind::Error:
        return QMessageBox::Critical;
    case TPromptKind::Confirmation:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the enum.
    return QMessageBox::NoIcon;
}

QString Title(TPromptKind kind) {
    switch (kind) {
    case TPromptKind::Information:
        return QStringLiteral("Информация");
    case TPromptKind::Warning:
        return QStringLiteral("Предупреждение");
    case TPromptKind::Error:
        return QStringLiteral("Ошибка");
    case TPromptKind::Confirmation:
        return QStringLiteral("Подтверждение");
    }
    return {};
}

} // namespace

// Example: "Text|*.txt;*.csv|All|*.*" splits into 4 parts and becomes "Text (*.txt *.csv);;All
// (*)".
QString QtFileFilter(const QString &filter) {
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Parts are read in pairs, so an unpaired trailing caption is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        pattern.replace(u';', u' ');
        if (pattern == QStringLiteral("*.*"))
            pattern = QStringLiteral("*");
        out += parts[i] + QStringLiteral(" (") + pattern + u')';
    }
    // A filter with no '|' yields no pairs and is passed through unchanged, for a filter already
    // in Qt's form.
    if (out.isEmpty() && !filter.isEmpty())
        out += filter;
    return out.join(QStringLiteral(";;"));
}

void TQtUserPrompts::ShowMessage(TPromptKind kind, const QString &text) {
    QMessageBox box(IconOf(kind), Title(kind), text, QMessageBox::NoButton, QApplication::activeWindow());
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

TPromptAnswer TQtUserPrompts::Ask(TPromptKind kind, const QString &text, TPromptButtons buttons) {
    QMessageBox box(IconOf(kind), Title(kind), text, QMessageBox::NoButton, QApplication::activeWindow());
    struct TButton {
        const char *Caption;
        QMessageBox::ButtonRole Role;
        TPromptAnswer Answer;
    };
    std::vector<TButton> list;
    switch (buttons) {
    case TPromptButtons::Ok:
        list = {{"OK", QMessageBox::AcceptRole, TPromptAnswer::Ok}};
        break;
    case TPromptButtons::OkCancel:
        list = {{"OK", QMessageBox::AcceptRole, TPromptAnswer::Ok},
                {"Отмена", QMessageBox::RejectRole, TPromptAnswer::Cancel}};
        break;
    case TPromptButtons::YesNo:
        list = {{"Да", QMessageBox::YesRole, TPromptAnswer::Yes},
                {"Нет", QMessageBox::NoRole, TPromptAnswer::No}};
        break;
    case TPromptButtons::YesNoCancel:
        list = {{"Да", QMessageBox::YesRole, TPromptAnswer::Yes},
                {"Нет", QMessageBox::NoRole, TPromptAnswer::No},
                {"Отмена", QMessageBox::RejectRole, TPromptAnswer::Cancel}};
        break;
    }
    std::vector<std::pair<QAbstractButton *, TPromptAnswer>> made;
    for (const TButton &b : list)
        made.emplace_back(box.addButton(QString::fromUtf8(b.Caption), b.Role), b.Answer);
    // The first button, OK or Yes, is the default for Enter.
    box.setDefaultButton(static_cast<QPushButton *>(made.front().first));
    // Yes/No has no reject-role button, so Escape is tied to No explicitly.
    if (buttons == TPromptButtons::YesNo)
        box.setEscapeButton(made.back().first);
    box.exec();
    for (const auto &[button, answer] : made)
        if (box.clickedButton() == button)
            return answer;
    // Reached when the box closes without any listed button being clicked: Yes/No counts as No, a
    // lone OK as OK, and the sets with Cancel as Cancel.
    return buttons == TPromptButtons::YesNo ? TPromptAnswer::No
           : buttons == TPromptButtons::Ok  ? TPromptAnswer::Ok
                                            : TPromptAnswer::Cancel;
}

bool TQtUserPrompts::EditString(const QString &caption, const QPoint &pos, QString &text) {
    TValueEditorForm form(caption, pos, text);
    // 1 is QDialog::Accepted; the edited text is copied out only then.
    if (form.exec() != 1)
        return false;
    text = form.Text();
    return true;
}

bool TQtUserPrompts::SelectString(const QPoint &pos, const QString &caption, const QStringList &items,
                                  int &index) {
    TSelectStringDialog dialog(pos, caption, items, index);
    const int result = dialog.exec();
    // The index is written back even when the dialog is cancelled.
    index = dialog.SelectedIndex();
    return result == 1;
}

bool TQtUserPrompts::EditTypeSet(const QString &caption, const TItemTypeSet &fullSet, TItemTypeSet &set) {
    TTagSetEditorForm form(caption, fullSet, set);
    if (form.exec() != 1)
        return false;
    set = form.Ticked();
    return true;
}

int TQtUserPrompts::PopupMenu(const QStringList &entries) {
    QMenu menu;
    for (qsizetype i = 0; i < entries.size(); ++i)
        menu.addAction(entries[i])->setData(static_cast<int>(i));
    // With no entries the menu is never shown.
    if (entries.isEmpty())
        return -1;
    const QAction *chosen = menu.exec(QCursor::pos());
    return chosen ? chosen->data().toInt() : -1;
}

bool TQtUserPrompts::ChooseColor(QColor &colour, std::vector<QColor> &customColours) {
    const int slotCount = QColorDialog::customCount();
    // Qt's shared custom colour slots are loaded from the caller's list, and slots past its end
    // are filled with white.
    for (int i = 0; i < slotCount; ++i)
        QColorDialog::setCustomColor(i, i < int(customColours.size()) ? customColours[std::size_t(i)]
                                                                      : QColor(Qt::white));
    const QColor chosen = QColorDialog::getColor(colour, QApplication::activeWindow());
    // The list is replaced by every slot's colour before the cancel check, so custom colours
    // edited in a cancelled dialog are still kept.
    customColours.clear();
    for (int i = 0; i < slotCount; ++i)
        customColours.push_back(QColorDialog::customColor(i));
    // An invalid colour means the dialog was cancelled; the colour is then left as it was.
    if (!chosen.isValid())
        return false;
    colour = chosen;
    return true;
}

int TQtUserPrompts::PopupEntries(const std::vector<TMenuEntry> &entries) {
    if (entries.empty())
        return -1;
    QMenu menu;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Separators get no action, so the returned number is the entry's index in the vector, not
        // its position in the menu; disabled entries cannot be chosen.
        if (entries[i].IsSeparator()) {
            menu.addSeparator();
            continue;
        }
        QAction *a = menu.addAction(entries[i].Caption);
        a->setData(static_cast<int>(i));
        a->setEnabled(entries[i].Enabled);
    }
    const QAction *chosen = menu.exec(QCursor::pos());
    return chosen ? chosen->data().toInt() : -1;
}

bool TQtUserPrompts::EditFloatLive(const QPoint &pos, const QString &caption, double value,
                                   const std::function<void(double)> &callback) {
    // The callback receives each value as it changes, before the dialog is accepted or cancelled.
    TFloatSpinForm form(pos, caption, callback, value);
    return form.exec() == QDialog::Accepted;
}

bool TQtUserPrompts::ChooseFiles(const TFileDialogRequest &request, QStringList &files) {
    QFileDialog dialog(QApplication::activeWindow(), request.Title);
    dialog.setNameFilter(QtFileFilter(request.Filter));
    if (!request.DefaultExt.isEmpty())
        dialog.setDefaultSuffix(request.DefaultExt.startsWith(u'.') ? request.DefaultExt.mid(1)
                                                                    : request.DefaultExt);
    switch (request.Mode) {
    case TFileDialogMode::Open:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case TFileDialogMode::OpenMany:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case TFileDialogMode::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    }
    // A directory opens the dialog in it; a file opens its folder with that file preselected.
    if (!request.FileName.isEmpty()) {
        const QFileInfo info(request.FileName);
        if (info.isDir())
            dialog.setDirectory(request.FileName);
        else {
            dialog.setDirectory(info.absolutePath());
            dialog.selectFile(info.fileName());
        }
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    files = dialog.selectedFiles();
    // An accepted dialog with no selected file still counts as a failure.
    return !files.isEmpty();
}

bool TQtUserPrompts::ChooseDirectory(const QString &caption, QString &dir) {
    const QString chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), caption, dir);
    // An empty result means the user cancelled; dir keeps its old value.
    if (chosen.isEmpty())
        return false;
    dir = chosen;
    return true;
}

bool TQtUserPrompts::ChoosePicture(const QString &caption, QString &file) {
    TEMFGridForm form;
    form.setWindowTitle(caption);
    // The exec result is not used; success is judged only by whether the form left a file
    // selected.
    form.exec();
    file = form.SelectedFile;
    return !file.isEmpty();
}

bool TQtUserPrompts::CheckItems(const QString &caption, const QString &text, const QStringList &items,
                                QList<bool> &checked) {
    TCheckListForm form(caption, text, items, checked, QApplication::activeWindow());
    if (form.exec() != QDialog::Accepted)
        return false;
    checked = form.Ticked();
    return true;
}

bool TQtUserPrompts::ChooseAlignment(const QString &caption, const QPoint &pos, uint8_t &alignment) {
    TAlignEditorForm form(caption, pos, alignment);
    const int result = form.exec();
    // The alignment is written back whether or not the form was accepted.
    alignment = form.Alignment();
    return result == 1;
}

bool TQtUserPrompts::EditStrings(QStringList &lines) {
    TStringsEditorForm form(lines, QApplication::activeWindow());
    if (form.exec() != 1)
        return false;
    lines = form.Lines();
    return true;
}

QAction *TQtUserPrompts::ExecMenu(QMenu &menu, const QPoint &pos) {
    return menu.exec(pos);
}

bool TQtUserPrompts::EditPrinterSettings(const QString &printer, bool fromStored, TPrinterDevMode &mode) {
    QPrinter p(QPrinter::HighResolution);
    p.setPrinterName(printer);
    if (fromStored)
        ApplyPrinterDevMode(p, mode);
    // Read before the dialog so the code below can tell whether the dialog changed the resolution.
    const int resolution = p.resolution();
    QPrintDialog dialog(&p, QApplication::activeWindow());
    dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The settings are read back from the printer the dialog edited in place.
    TPrinterDevMode chosen = PrinterDevModeOf(p);
    // A resolution the dialog left alone stays as it was given (the printer's own when none was).
    if (p.resolution() == resolution)
        chosen.Resolution = fromStored ? mode.Resolution : 0;
    mode = chosen;
    return true;
}

bool TQtUserPrompts::ChooseFont(QString &family, uint8_t &style) {
    QFont start(family);
    // Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out; style 5 starts bold and underlined,
    // and the choice is packed back the same way.
    start.setBold((style & 1) != 0);
    start.setItalic((style & 2) != 0);
    start.setUnderline((style & 4) != 0);
    start.setStrikeOut((style & 8) != 0);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, start, QApplication::activeWindow());
    if (!ok)
        return false;
    family = chosen.family();
    style = static_cast<uint8_t>((chosen.bold() ? 1 : 0) | (chosen.italic() ? 2 : 0) |
                                 (chosen.underline() ? 4 : 0) | (chosen.strikeOut() ? 8 : 0));
    return true;
}

bool TQtUserPrompts::InputBox(const QString &caption, const QString &prompt, QString &text) {
    bool ok = false;
    const QString typed =
        QInputDialog::getText(QApplication::activeWindow(), caption, prompt, QLineEdit::Normal, text, &ok);
    // On cancel the text keeps its old value.
    if (ok)
        text = typed;
    return ok;
}

bool TQtUserPrompts::ChooseBitmap(QString &file) {
    // The current file is the starting point, and only .bmp files are offered.
    const QString chosen = QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), file,
                                                        QStringLiteral("Bitmaps (*.bmp)"));
    if (chosen.isEmpty())
        return false;
    file = chosen;
    return true;
}

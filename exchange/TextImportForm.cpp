/*
 * Lists a folder's CAD text exports, shows the chosen file's text in an editable memo, and imports
 * that memo text into the main window's current street. Choosing a row sets file_, which decides
 * the types the list's pop-up menu offers and the label the importers get. SetDirectory empties
 * file_, the memo and the list. Manual imports go through RunImport, which converts the memo to
 * code-page-1251 lines, runs one importer, reports faults or skipped records and then refreshes
 * the main window. AutoImport runs the whole folder through hooks that reload the memo for each
 * file, and keeps the failures table in failures_.
 */
#include "exchange/TextImportForm.h"

#include "engine/Cp1251Qt.h"
#include "engine/Reg_Shell.h"
#include "model/ItemTypes.h"
#include "shell/FormPlacement.h"
#include "shell/ImageData.h"
#include "shell/ItemsControl.h"
#include "shell/MainForm.h"
#include "shell/ProgressPrompt.h"
#include "shell/ReportTable.h"
#include "shell/TablePreviewForm.h"
#include "shell/UserPrompts.h"
#include "ui_TextImportForm.h"

#include <QCloseEvent>
#include <QMenu>

#include <algorithm>

namespace {

const Cp1251String Section("TextImportForm");
const Cp1251String ImportDirValue("ImportDir");

// ".pll", ".pnt", ".txt" in upper case, or empty for any other file.
std::string UpperExtension(const std::filesystem::path &file) {
    std::string ext = file.extension().native();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](char c) { return char(std::toupper((unsigned char)c)); });
    // Matching is on the upper-cased extension, so "a.Pll" gives ".PLL", while "a.doc" or a file
    // with no extension gives an empty string and is left out of the list.
    return ext == ".PLL" || ext == ".PNT" || ext == ".TXT" ? ext : std::string();
}

std::filesystem::path PathOf(const QString &dir) {
    return std::filesystem::path(dir.toStdString());
}

void Refresh() {
    if (TMainForm *main = MainForm())
        main->RefreshAll();
}

// Null when there is no main window; RunImport and AutoImport then do nothing.
TStreetStructure *Street() {
    TMainForm *main = MainForm();
    return main ? &main->CurrentStreet() : nullptr;
}

} // namespace

TTextImportForm::TTextImportForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), ui_(std::make_unique<Ui::TextImportForm>()) {
    ui_->setupUi(this);
    // Closing frees the form, which nulls the QPointer in GetTextImportForm, so the next call
    // builds a new window.
    setAttribute(Qt::WA_DeleteOnClose);
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    TxtImportMenu = new QMenu(this);
    TxtImportMenu->setObjectName(QStringLiteral("TxtImportMenu"));
    TxtImportMI = TxtImportMenu->addAction(QStringLiteral("Имп. текст"));
    TxtImportMI->setObjectName(QStringLiteral("TxtImportMI"));
    connect(TxtImportMI, &QAction::triggered, this, [this] { ImportTextLabels(); });

    connect(ui_->FileListBox, &QListWidget::currentRowChanged, this, [this](int row) { ShowFile(row); });
    connect(ui_->FileListBox, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        RebuildPopupMenu();
        // The menu stays closed when it has no entries, as for no current file or a ".txt" file.
        if (!PopupMenu->isEmpty())
            PopupMenu->popup(ui_->FileListBox->viewport()->mapToGlobal(pos));
    });
    connect(ui_->TextMemo, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        RebuildTxtImportMenu();
        TxtImportMenu->popup(ui_->TextMemo->viewport()->mapToGlobal(pos));
    });
    connect(ui_->FolderSB, &QToolButton::clicked, this, [this] { ChooseFolder(); });
    connect(ui_->AutoImportSB, &QToolButton::clicked, this, [this] { AutoImport(); });

    RestoreWidgetPos(this, true);
    // An empty stored value leaves the list empty.
    SetDirectory(ToQString(RegReadString(Section, ImportDirValue)));
}

TTextImportForm::~TTextImportForm() = default;

void TTextImportForm::closeEvent(QCloseEvent *event) {
    SaveWidgetPos(this, true);
    QWidget::closeEvent(event);
}

void TTextImportForm::SetDirectory(const QString &dir) {
    dir_ = dir;
    ui_->DirLabel->setText(dir);
    files_.clear();
    file_.clear();
    ui_->TextMemo->clear();
    // Clearing and refilling the list would emit currentRowChanged and call ShowFile in
    // mid-rebuild; blocking keeps file_ empty until the user picks a row.
    const QSignalBlocker block(ui_->FileListBox);
    ui_->FileListBox->clear();
    if (dir.isEmpty())
        return;
    for (const std::filesystem::path &f : ListFolder(PathOf(dir)))
        if (!UpperExtension(f).empty()) {
            files_.push_back(f);
            ui_->FileListBox->addItem(QString::fromStdString(DisplayFileName(f)));
        }
    ui_->FileListBox->setCurrentRow(-1);
}

void TTextImportForm::ChooseFolder() {
    QString dir = dir_;
    // ChooseDirectory edits dir in place; on cancel dir_ is unchanged but is still written below.
    if (UserPrompts().ChooseDirectory(QStringLiteral("Каталог для экспорта"), dir))
        SetDirectory(dir);
    // Written after every use, with the folder then current, chosen or not.
    Cp1251String stored;
    // A folder name with a character outside code page 1251 is not stored.
    if (TryFromQString(dir_, stored)) {
        try {
            RegWriteString(Section, ImportDirValue, stored);
        } catch (const std::exception &) {
            // The folder is not remembered, nothing else.
        }
    }
}

void TTextImportForm::ShowFile(int row) {
    // A row out of range or a file that no longer exists leaves no current file, while the memo
    // keeps whatever it held.
    file_.clear();
    if (row < 0 || row >= int(files_.size()))
        return;
    std::error_code ec;
    if (!std::filesystem::exists(files_[std::size_t(row)], ec))
        return;
    file_ = files_[std::size_t(row)];
    ui_->DirLabel->setText(dir_);
    try {
        ui_->TextMemo->setPlainText(ToQString(Cp1251String(ReadCadTextFile(file_))));
    } catch (const ECadTextError &e) {
        ui_->TextMemo->clear();
        UserPrompts().ShowMessage(TPromptKind::Error, QString::fromStdString(e.what()));
    }
}

void TTextImportForm::RebuildPopupMenu() {
    PopupMenu->clear();
    // No current file gives an empty extension and so no types; ".TXT" also offers none.
    const std::string ext = file_.empty() ? std::string() : UpperExtension(file_);
    std::vector<int> types;
    if (ext == ".PLL")
        types = PolylineImportTypes();
    else if (ext == ".PNT")
        types = BlockRefImportTypes();
    for (int code : types) {
        QAction *a =
            PopupMenu->addAction(ImageData().ItemsImageList.Icon(code), ToQString(ItemTypeDisplayName(code)));
        a->setObjectName(QStringLiteral("ImportType%1").arg(code));
        a->setData(code);
        connect(a, &QAction::triggered, this, [this, code] { ImportAsType(code); });
    }
}

void TTextImportForm::RebuildTxtImportMenu() {
    const QString text = ui_->TextMemo->toPlainText();
    // section takes the text before the first line break, so "Text" followed by more lines
    // qualifies, while "Text " or "text" does not.
    TxtImportMI->setEnabled(!text.isEmpty() &&
                            text.section(QLatin1Char('\n'), 0, 0) == QStringLiteral("Text"));
}

bool TTextImportForm::MemoLines(TCadTextLines &lines) const {
    // The memo can be typed into: a character the files cannot hold is named, not passed over in silence.
    Cp1251String text;
    // On a character with no 1251 form the caller returns without importing or refreshing.
    if (!UserTextToCp1251(ui_->TextMemo->toPlainText(), text))
        return false;
    lines = SplitCadTextLines(text.Bytes());
    return true;
}

QString TTextImportForm::FileLabel() const {
    // This label is passed to the importers as the file name; with no current file the memo phrase
    // is used instead.
    return file_.empty() ? QStringLiteral("текст окна") : QString::fromStdString(DisplayFileName(file_));
}

template <class F> void TTextImportForm::RunImport(F &&import) {
    TStreetStructure *street = Street();
    TCadTextLines lines;
    if (!street || !MemoLines(lines))
        return;
    try {
        const TCadImportResult r = import(*street, lines, FileLabel().toStdString());
        // An import that made no items clears the item selection.
        if (TItemsControlModule *items = TItemsControlModule::Instance(); items && r.Items.empty())
            items->ClearSelection();
        if (r.Skipped > 0)
            UserPrompts().ShowMessage(
                TPromptKind::Information,
                QStringLiteral("Не импортировано записей с недостаточным числом точек: %1").arg(r.Skipped));
    } catch (const ECadTextError &e) {
        UserPrompts().ShowMessage(TPromptKind::Error, QString::fromStdString(e.what()));
        // After a fault the main window is not refreshed.
        return;
    }
    Refresh();
}

void TTextImportForm::ImportAsType(int typeCode) {
    const std::vector<int> lineTypes = PolylineImportTypes();
    // Membership in the polyline types picks the ".pll" importer; every other code goes to
    // ImportBlockRefs.
    const bool line = std::find(lineTypes.begin(), lineTypes.end(), typeCode) != lineTypes.end();
    RunImport([typeCode, line](TStreetStructure &s, const TCadTextLines &lines, const std::string &file) {
        return line ? ImportPolylines(s, lines, typeCode, file) : ImportBlockRefs(s, lines, typeCode, file);
    });
}

void TTextImportForm::ImportTextLabels() {
    RunImport([](TStreetStructure &s, const TCadTextLines &lines, const std::string &file) {
        return ImportTexts(s, lines, file);
    });
    // The selection is shown even when the import was refused or did nothing.
    if (TItemsControlModule *items = TItemsControlModule::Instance())
        items->ShowSelection();
}

TAutoImportReport TTextImportForm::AutoImport() {
    TStreetStructure *street = Street();
    if (!street)
        return {};
    // The progress hook captures this pointer by reference, so it is valid only while
    // RunAutoImport runs.
    const std::unique_ptr<IProgressPrompt> progress = ShowProgress(QStringLiteral("Автоматический импорт"));
    TAutoImportHooks hooks;
    hooks.Progress = [&progress](int index, int total, const std::string &file) {
        return progress->Step(index, total, QString::fromStdString(file));
    };
    // file_ follows each loaded file, so afterwards the last file loaded is current.
    hooks.Loaded = [this](const std::filesystem::path &file, const std::string &bytes) {
        file_ = file;
        ui_->TextMemo->setPlainText(ToQString(Cp1251String(bytes)));
    };
    hooks.Refresh = Refresh;
    const TAutoImportReport report = RunAutoImport(*street, PathOf(dir_), hooks);
    Refresh();
    if (!report.Failures.empty()) {
        TReportTable table = TReportTable::WithHeader({Cp("Файл"), Cp("Строка"), Cp("Ошибка")});
        for (const TAutoImportFailure &f : report.Failures) {
            Cp1251String file, reason;
            // A file name or reason with no 1251 form is shown as "?".
            if (!Cp1251String::TryFromUtf8(f.File, file))
                file = Cp("?");
            if (!Cp1251String::TryFromUtf8(f.Reason, reason))
                reason = Cp("?");
            // A line number of zero or less leaves the cell empty, e.g. for a failure not tied to
            // a line.
            table.AddRow({file, Cp1251String(f.Line > 0 ? std::to_string(f.Line) : std::string()), reason});
        }
        // failures_ is a QPointer and becomes null once the table window is closed.
        failures_ =
            TTablePreviewForm::ShowTable(QStringLiteral("Ошибки автоматического импорта"), table, MainForm());
    }
    return report;
}

TTextImportForm *GetTextImportForm() {
    // The static QPointer lets each call reuse the open window and build a new one after it was
    // closed and freed.
    static QPointer<TTextImportForm> form;
    if (!form)
        form = new TTextImportForm(MainForm());
    form->show();
    form->raise();
    return form;
}

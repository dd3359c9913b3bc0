/*
 * Lists the running program's translatable texts in a grid, one row per object property that the
 * designed list contains, and writes edited translations back to the objects and the translated
 * list. Both lists live in a process-wide pair that is loaded lazily; SetDesignedListFile and
 * ForgetTranslationLists drop it so the next use rereads the files. Fill builds the grid and rows_
 * in step, so grid row r and rows_[r] describe the same text, and ClickApply relies on that. The
 * tool closes only through Apply or Cancel, and an application-wide event filter opens it on
 * Ctrl+Shift+Enter.
 */
#include "shell/TranslateForm.h"

#include "engine/Cp1251Qt.h"
#include "platform/settings/SettingsStore.h"
#include "shell/FormPlacement.h"
#include "shell/InterfaceTexts.h"
#include "shell/Keyboard.h"
#include "shell/MainForm.h"
#include "shell/UserPrompts.h"
#include "ui_TranslateForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QTableWidget>

#include <optional>

namespace {

// Column order of the grid; ColumnCount counts the columns for the even widths set in resizeEvent.
enum TColumn { PathCol, ClassCol, PropertyCol, DesignedCol, TranslationCol, ColumnCount };

struct TLists {
    std::optional<TTranslationList> Designed, Translated;
    QString DesignedFile;
};

// A function-local static, so the pair is created on first call; each optional stays empty until
// that list is first asked for.
TLists &Lists() {
    static TLists lists;
    return lists;
}

// A list that cannot be read is told once and counts as empty.
TTranslationList &Loaded(std::optional<TTranslationList> &list, const QString &fileName) {
    // The list is emplaced before loading, so a failed load leaves an empty list that is neither
    // loaded nor reported again until it is reset.
    if (!list) {
        list.emplace();
        QString error;
        if (!list->LoadFromFile(fileName, error))
            UserPrompts().ShowMessage(TPromptKind::Error, error);
    }
    return *list;
}

QString ListFileIn(const QString &dir, const char *suffix) {
    return dir + u'/' + ExecutableBaseName() + QString::fromLatin1(suffix);
}

QTableWidgetItem *Cell(const QString &text, bool editable) {
    auto *item = new QTableWidgetItem(text);
    item->setFlags(editable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
    return item;
}

const char *const DittoMark = "-\"-";

} // namespace

QString DesignedListFile() {
    const QString &set = Lists().DesignedFile;
    return set.isEmpty() ? ListFileIn(QCoreApplication::applicationDirPath(), ".AsDesigned.TransOTG.txt")
                         : set;
}

QString TranslatedListFile() {
    // An installed program's folder is not the user's to write.
    return ListFileIn(SettingsDir(), ".AsTranslated.TransOTG.txt");
}

TTranslationList &DesignedTextList() {
    return Loaded(Lists().Designed, DesignedListFile());
}

TTranslationList &TranslatedTextList() {
    return Loaded(Lists().Translated, TranslatedListFile());
}

void SetDesignedListFile(const QString &fileName) {
    Lists().DesignedFile = fileName;
    // Changing the designed file also drops the translated list, so both are read fresh on next
    // use.
    ForgetTranslationLists();
}

void ForgetTranslationLists() {
    Lists().Designed.reset();
    Lists().Translated.reset();
}

// ---- The tool

void TTranslateForm::ShowTranslationTool() {
    TTranslateForm form(MainForm());
    // After the message the tool is still shown modally, with an empty grid.
    if (form.RowCount() == 0)
        UserPrompts().ShowMessage(TPromptKind::Information,
                                  QStringLiteral("Нет текстов для перевода: не найден или пуст список %1")
                                      .arg(QDir::toNativeSeparators(DesignedListFile())));
    form.exec();
}

TTranslateForm::TTranslateForm(QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TranslateForm>()) {
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("Translation OnTheGo: ") +
                   QString::fromLatin1(QCoreApplication::instance()->metaObject()->className()));
    ui_->ApplySB->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    ui_->CancelSB->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    QTableWidget &grid = *ui_->StringGrid;
    grid.setHorizontalHeaderLabels({QStringLiteral("NamePath"), QStringLiteral("Class"),
                                    QStringLiteral("Property"), QStringLiteral("AsDesigned"),
                                    QStringLiteral("Translation")});
    grid.verticalHeader()->setDefaultSectionSize(22);
    grid.verticalHeader()->hide();
    grid.horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    connect(ui_->ApplySB, &QPushButton::clicked, this, &TTranslateForm::ClickApply);
    connect(ui_->CancelSB, &QPushButton::clicked, this, &TTranslateForm::ClickCancel);
    Fill();
    RestoreWidgetPos(this, true);
}

TTranslateForm::~TTranslateForm() {
    try {
        SaveWidgetPos(this, true);
    } catch (const std::exception &) {
        // A settings folder that cannot be written loses the place, not the translations.
    }
}

QTableWidget &TTranslateForm::Grid() const {
    return *ui_->StringGrid;
}

int TTranslateForm::RowCount() const {
    return static_cast<int>(rows_.size());
}

// Paths are backslash-separated. A path equal to the previous one gives just the mark. Otherwise
// the mark is followed by the part from the last backslash before the first differing character.
// Example: A\B\C after A\B\D differs at 1-based position 5, lastIndexOf from index 3 finds the
// backslash at 3, and the result is the mark followed by \C.
QString TTranslateForm::DittoPath(const QString &path, const QString &last) {
    if (path == last)
        return QString::fromLatin1(DittoMark);
    const qsizetype shorter = std::min(path.size(), last.size());
    qsizetype differ = 0; // 1-based; 0: no difference within the shorter length
    for (qsizetype i = 0; i < shorter; ++i)
        if (path[i] != last[i]) {
            differ = i + 1;
            break;
        }
    // The full path is kept when the paths differ at the first character, when one is a prefix of
    // the other, or when no backslash comes before the difference.
    if (differ > 1) {
        const qsizetype slash = path.lastIndexOf(u'\\', differ - 2);
        if (slash >= 0)
            return QString::fromLatin1(DittoMark) + path.mid(slash);
    }
    return path;
}

void TTranslateForm::Fill() {
    const TTranslationList &designed = DesignedTextList();
    const TTranslationList &translated = TranslatedTextList();
    QTableWidget &grid = *ui_->StringGrid;
    QString lastPath;
    for (QObject *o : ProgramObjects()) {
        // Objects without a name, and objects for which TextClassOf gives no row, add nothing to
        // the grid.
        const TTextClassRow *row = o->objectName().isEmpty() ? nullptr : TextClassOf(*o);
        if (!row)
            continue;
        const QString path = NamePathOf(*o);
        // Only an object's first row shows its path and class; its further rows leave those cells
        // blank.
        bool first = true;
        for (const auto &[property, text] : row->Read(*o)) {
            const QString key = TextKey(*o, property);
            // The designed list decides what can be translated.
            if (!designed.Contains(key))
                continue;
            const int r = grid.rowCount();
            grid.insertRow(r);
            grid.setItem(r, PathCol, Cell(first ? DittoPath(path, lastPath) : QString(), false));
            grid.setItem(r, ClassCol,
                         Cell(first ? QString::fromLatin1(o->metaObject()->className()) : QString(), false));
            grid.setItem(r, PropertyCol, Cell(property, false));
            grid.setItem(r, DesignedCol, Cell(designed.Value(key), false));
            grid.setItem(r, TranslationCol, Cell(translated.Value(key), true));
            // rows_ grows with the grid so index r matches grid row r; the designed text is kept
            // for restoring an object whose translation is emptied.
            rows_.push_back({o, property, designed.Value(key)});
            // lastPath follows only objects that produced a row, so each ditto compares with the
            // last path actually shown.
            if (first)
                lastPath = path;
            first = false;
        }
    }
}

bool TTranslateForm::ClickApply() {
    QTableWidget &grid = *ui_->StringGrid;
    // Every translation is checked before any is applied.
    for (int r = 0; r < RowCount(); ++r) {
        Cp1251String unused;
        // A refused translation returns before anything is written, so the tool stays open with
        // every edit in place.
        if (!UserTextToCp1251(grid.item(r, TranslationCol)->text(), unused))
            return false;
    }
    TTranslationList &translated = TranslatedTextList();
    // The serialised list from before the edits decides later whether the file needs writing.
    const QByteArray before = translated.Bytes();
    for (int r = 0; r < RowCount(); ++r) {
        const TRow &row = rows_[static_cast<size_t>(r)];
        // An object gone meanwhile, or no longer of a translatable kind, is passed over.
        const TTextClassRow *cls = row.Object ? TextClassOf(*row.Object) : nullptr;
        if (!cls)
            continue;
        const QString text = grid.item(r, TranslationCol)->text();
        const QString key = TextKey(*row.Object, row.Property);
        const bool had = translated.Contains(key);
        // An empty text removes the key from the list, because SetValue deletes the line for an
        // empty value.
        translated.SetValue(key, text);
        if (!text.isEmpty())
            cls->Write(*row.Object, row.Property, text);
        else if (had)
            // Without its translation the object shows what it was designed with.
            cls->Write(*row.Object, row.Property, row.Designed);
    }
    // Comparing bytes skips the write when the edits leave the list as it was, for example when no
    // translation changed.
    if (translated.Bytes() != before) {
        QString error;
        if (!translated.SaveToFile(TranslatedListFile(), error))
            UserPrompts().ShowMessage(TPromptKind::Error, error);
    }
    if (TMainForm *form = MainForm())
        form->RefreshAll();
    // Setting closeAllowed_ first lets reject and closeEvent let the window go from here on.
    closeAllowed_ = true;
    done(1);
    return true;
}

void TTranslateForm::ClickCancel() {
    closeAllowed_ = true;
    done(2);
}

// Escape arrives here. Until a button has set closeAllowed_, it only shows the message and the
// dialog stays open.
void TTranslateForm::reject() {
    // Escape is the close box: only the buttons close the tool.
    if (!closeAllowed_)
        UserPrompts().ShowMessage(TPromptKind::Information, QString::fromUtf8(ClosedByBox));
    else
        QDialog::reject();
}

void TTranslateForm::closeEvent(QCloseEvent *event) {
    if (closeAllowed_) {
        QDialog::closeEvent(event);
        return;
    }
    // Ignoring the event keeps the window open when the close box is used.
    event->ignore();
    UserPrompts().ShowMessage(TPromptKind::Information, QString::fromUtf8(ClosedByBox));
}

void TTranslateForm::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    QTableWidget &grid = *ui_->StringGrid;
    // Spreads the grid width evenly over the columns after a 24-pixel allowance; for example, a
    // 524-pixel grid gives 100 pixels per column. max keeps each column at least 1 pixel wide when
    // the grid is narrower.
    const int width = (grid.width() - 24) / ColumnCount;
    grid.horizontalHeader()->setDefaultSectionSize(std::max(1, width));
    for (int c = 0; c < ColumnCount; ++c)
        grid.setColumnWidth(c, std::max(1, width));
}

// ---- The key

namespace {

// Installed on the application, the filter sees key events bound for any widget, modal dialogs
// included, before those widgets do.
class TTranslationHotKey : public QObject {
public:
    explicit TTranslationHotKey(QObject *parent) : QObject(parent) { qApp->installEventFilter(this); }
    ~TTranslationHotKey() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        // ShortcutOverride is handled too, so a shortcut in the focused window cannot claim the
        // combination before the key press arrives.
        if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !watched->isWidgetType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const QKeyCombination pressed = PhysicalKeyCombination(*key);
        const bool enter = pressed.key() == Qt::Key_Return || pressed.key() == Qt::Key_Enter;
        // The keypad flag is dropped so that keypad Enter counts the same as Return.
        const Qt::KeyboardModifiers mods = pressed.keyboardModifiers() & ~Qt::KeypadModifier;
        if (!enter || mods != (Qt::ControlModifier | Qt::ShiftModifier))
            return false;
        // Both the override and the press are accepted and consumed, so the combination never
        // reaches the focused widget.
        event->accept();
        // open_ stops a second tool from opening while one is shown, since the filter still runs
        // inside its modal loop. Auto-repeated presses are ignored.
        if (type == QEvent::KeyPress && !key->isAutoRepeat() && !open_) {
            open_ = true;
            // The guard clears open_ when ShowTranslationTool returns or throws.
            struct TReset {
                bool &Flag;
                ~TReset() { Flag = false; }
            } reset{open_};
            TTranslateForm::ShowTranslationTool();
        }
        return true;
    }

private:
    bool open_ = false;
};

} // namespace

void InstallTranslationHotKey(QObject *owner) {
    // The filter has owner as its QObject parent, so it is deleted, and its filter removed, when
    // owner is destroyed.
    new TTranslationHotKey(owner);
}

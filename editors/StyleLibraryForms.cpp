/*
 * Three modal editors cover the street's style libraries: fill styles, line styles and blocks.
 * They share TDefsEditorForm, which runs the list, the name edit, the edit panel and the new,
 * delete, load and save buttons. It calls virtual hooks (Count, NameAt, AddNew, ReadOne, WriteAll,
 * RestoreAll, Publish, ShowFields and others), and each subclass maps them onto its own library. A
 * subclass calls Bind at the end of its constructor, after setupUi. Bind takes a serialized
 * snapshot of the whole library and records whether the street was already modified. Edits change
 * the library at once and mark the street modified. done compares the library with the snapshot,
 * then publishes it or restores it.
 */
#include "editors/StyleLibraryForms.h"

#include "editors/EditorKit.h"
#include "engine/Cp1251Qt.h"
#include "engine/Reg_Shell.h"
#include "engine/StreetError.h"
#include "model/DesignLibs.h"
#include "model/ItemList.h"
#include "model/ItemTypeCodes.h"
#include "model/StreetStructure.h"
#include "model/StyleFiles.h"
#include "objects/DesignFigure.h"
#include "objects/DesignLine.h"
#include "platform/gdi/Bitmap.h"
#include "shell/FloatSpinEdit.h"
#include "shell/UserPrompts.h"

#include "ui_BlockListEditorForm.h"
#include "ui_FigDefsEditorForm.h"
#include "ui_LineDefsEditorForm.h"

#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QToolButton>

#include <cmath>

namespace {

// Kept under each form's own object name, so each of the three editors remembers its own last
// bitmap path.
const Cp1251String LastBmpValue("LastBMPFile");
const QString BitmapFilter = QStringLiteral("Bitmaps (*.bmp)|*.bmp");

// QFile::encodeName gives the path in the local 8-bit file-system encoding, which the
// std::string-based LoadFromFile and SaveToFile take.
std::string Utf8Name(const QString &file) {
    return QFile::encodeName(file).toStdString();
}

// Library names are held as CP1251 bytes, so the bytes are read as CP1251 text.
QString ToQ(const std::string &bytes) {
    return ToQString(Cp1251String(bytes));
}

// A null or empty picture clears the label. Otherwise the picture is scaled to fit, keeping its
// aspect ratio, in the label's minimum size raised to at least 64 by 64. A minimum of 32x100
// becomes 64x100, and a 200x100 bitmap is then shown at 64x32.
void ShowPicture(QLabel &label, const TDsnPicture *picture) {
    if (picture == nullptr || picture->Bitmap().Empty()) {
        label.setPixmap(QPixmap());
        return;
    }
    label.setPixmap(QPixmap::fromImage(picture->Bitmap().ToQImage())
                        .scaled(label.minimumSize().expandedTo(QSize(64, 64)), Qt::KeepAspectRatio));
}

// A number of a spin edit as a single; nothing when it is no finite number.
bool SingleOf(const TFloatSpinEdit &edit, float &out) {
    const double v = edit.Value();
    // Roughly the largest single: 1e39 would turn into infinity on conversion and is refused,
    // while 12.5 is accepted.
    if (!edit.HasValidText() || !std::isfinite(v) || std::fabs(v) > 3.4e38)
        return false;
    out = float(v);
    return true;
}

} // namespace

// Marks the street modified even when no item matches. Line items match on ExtDef and figure items
// on StyleName. Each matching item's graphics are invalidated so they are rebuilt with the edited
// style. Returns the number of matching items.
int StyleFieldsChanged(TStreetStructure &street, int typeCode, const std::string &styleName) {
    street.SetModified();
    int touched = 0;
    for (const auto &item : street.Lists(typeCode)) {
        const Cp1251String *style = nullptr;
        if (const auto *line = dynamic_cast<const TDesignLineItem *>(item.get()))
            style = &line->ExtDef();
        else if (const auto *figure = dynamic_cast<const TDesignFigureItem *>(item.get()))
            style = &figure->StyleName();
        // The comparison is byte for byte, so names that differ only in letter case do not match.
        if (style != nullptr && style->Bytes() == styleName) {
            item->Points.InvalidateGraphics();
            ++touched;
        }
    }
    return touched;
}

// ---- The common part

TDefsEditorForm::TDefsEditorForm(TStreetStructure &street, QWidget *parent)
    : QDialog(parent), street_(street) {}

TDefsEditorForm::~TDefsEditorForm() = default;

void TDefsEditorForm::Bind(QListWidget *list, QLineEdit *name, QWidget *panel, QAbstractButton *newButton,
                           QAbstractButton *deleteButton, QAbstractButton *loadButton,
                           QAbstractButton *saveButton, QAbstractButton *ok, QAbstractButton *cancel) {
    // The widgets are stored before anything else, because ShowSelection reads panel_, delete_ and
    // save_.
    list_ = list;
    name_ = name;
    panel_ = panel;
    delete_ = deleteButton;
    save_ = saveButton;
    // The modified flag and the snapshot are taken before any signal is connected, so they
    // describe the library exactly as it was when the dialog opened.
    openingMark_ = street_.Modified();
    WriteAll(snapshot_);
    for (int i = 0; i < Count(); ++i)
        list_->addItem(ToQ(NameAt(i)));
    connect(list_, &QListWidget::currentRowChanged, this, [this] { ShowSelection(); });
    // textEdited fires only when the user types, not on setText in ShowSelection, so showing a
    // definition never renames it.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString &text) {
        const int i = Selected();
        Cp1251String typed;
        // Text that cannot be written in CP1251 is ignored: the library keeps its old name while
        // the edit still shows what was typed.
        if (i < 0 || !TryFromQString(text, typed))
            return;
        SetNameAt(i, typed.Bytes());
        list_->item(i)->setText(text);
        Changed();
    });
    connect(newButton, &QAbstractButton::clicked, this, [this] { NewDef(); });
    connect(deleteButton, &QAbstractButton::clicked, this, [this] { DeleteDef(); });
    connect(loadButton, &QAbstractButton::clicked, this, [this] { LoadDefs(); });
    connect(saveButton, &QAbstractButton::clicked, this, [this] { SaveDef(); });
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    // ShowSelection runs even when the library is empty, so that the panel is hidden and the
    // delete and save buttons are disabled.
    if (Count() > 0)
        list_->setCurrentRow(0);
    ShowSelection();
}

int TDefsEditorForm::Selected() const {
    const int i = list_ != nullptr ? list_->currentRow() : -1;
    // A row outside the library's range, when the list and the library are out of step, counts as
    // no selection.
    return i >= 0 && i < Count() ? i : -1;
}

void TDefsEditorForm::Select(int index) {
    list_->setCurrentRow(index);
    ShowSelection();
}

void TDefsEditorForm::ShowSelection() {
    const int i = Selected();
    panel_->setVisible(i >= 0);
    delete_->setEnabled(i >= 0);
    save_->setEnabled(i >= 0);
    if (i < 0)
        return;
    // Filling the controls is no edit.
    showing_ = true;
    name_->setText(ToQ(NameAt(i)));
    ShowFields(i);
    showing_ = false;
}

// Compares the full serialization with the snapshot, so an edit that is undone by hand counts as
// no change: a period changed from 1 to 2 and back to 1 gives equal bytes.
bool TDefsEditorForm::LibraryModified() const {
    TMemoryStream now;
    WriteAll(now);
    return now.Bytes() != snapshot_.Bytes();
}

// While controls are being filled this does nothing. Otherwise it marks the street modified and,
// when publish is set, pushes the library to the street.
void TDefsEditorForm::Changed(bool publish) {
    if (showing_)
        return;
    street_.SetModified();
    if (publish)
        Publish();
}

// Base version: the index is unused. The fill and line editors override it to invalidate the items
// that use the style.
void TDefsEditorForm::FieldsChanged(int) {
    Changed();
}

void TDefsEditorForm::NewDef() {
    // AddNew appends, so the new definition sits at Count() - 1. The list row is added at once so
    // that list rows keep matching library indexes.
    AddNew();
    list_->addItem(ToQ(NameAt(Count() - 1)));
    Changed();
    Select(Count() - 1);
}

void TDefsEditorForm::DeleteDef() {
    const int i = Selected();
    if (i < 0)
        return;
    // The definition and its list row are removed at the same index to keep them aligned. The
    // current row is then set to none, so nothing is shown until the user picks again.
    DeleteAt(i);
    delete list_->takeItem(i);
    list_->setCurrentRow(-1);
    // Figures find their pictures by position: the batches follow at once.
    Changed();
    ShowSelection();
}

// Each chosen file is read as one definition and appended. A file that fails is added to a list
// and reported with the others at the end, without stopping the loop. A list row is added only
// after ReadOne returns, and Changed runs only if the count grew.
void TDefsEditorForm::LoadDefs() {
    TFileDialogRequest request;
    request.Mode = TFileDialogMode::OpenMany;
    request.Filter = DefFilter();
    request.DefaultExt = DefExt();
    QStringList files;
    if (!UserPrompts().ChooseFiles(request, files))
        return;
    const int before = Count();
    QStringList bad;
    for (const QString &file : files) {
        try {
            TMemoryStream bytes;
            bytes.LoadFromFile(Utf8Name(file));
            ReadOne(bytes);
            list_->addItem(ToQ(NameAt(Count() - 1)));
        } catch (const std::exception &) {
            bad << QFileInfo(file).fileName();
        }
    }
    if (Count() != before)
        Changed();
    if (!bad.isEmpty())
        UserPrompts().ShowMessage(TPromptKind::Warning,
                                  QStringLiteral("Файлы не прочитаны (не описание стиля): ") +
                                      bad.join(", "));
    ShowSelection();
}

void TDefsEditorForm::SaveDef() {
    const int i = Selected();
    if (i < 0)
        return;
    TFileDialogRequest request;
    request.Mode = TFileDialogMode::Save;
    request.Filter = DefFilter();
    request.DefaultExt = DefExt();
    QStringList files;
    if (!UserPrompts().ChooseFiles(request, files) || files.isEmpty())
        return;
    TMemoryStream record;
    WriteOne(i, record);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile out(files.front());
    // A short write counts as a failure in the same way as a failed open or commit.
    const bool written = out.open(QIODevice::WriteOnly) &&
                         out.write(reinterpret_cast<const char *>(record.Bytes().data()),
                                   qint64(record.Bytes().size())) == qint64(record.Bytes().size()) &&
                         out.commit();
    if (!written)
        UserPrompts().ShowMessage(TPromptKind::Error,
                                  QStringLiteral("Не удалось записать файл ") + files.front());
}

// The dialog starts at the last stored path; if reading it throws, it starts empty. The path is
// stored only if it can be written in CP1251. The file is loaded into a temporary bitmap that is
// moved into the caller's bitmap only on success, so a bad file leaves that bitmap untouched.
bool TDefsEditorForm::AskBitmap(TBitmap &bitmap) {
    const Cp1251String section = FromQString(objectName());
    QString file;
    try {
        file = ToQString(RegReadString(section, LastBmpValue));
    } catch (const std::exception &) {
        file.clear();
    }
    if (!UserPrompts().ChooseBitmap(file))
        return false;
    Cp1251String stored;
    if (TryFromQString(file, stored)) {
        try {
            RegWriteString(section, LastBmpValue, stored);
        } catch (const std::exception &) {
            // The next dialog then starts elsewhere; the picture is still taken.
        }
    }
    try {
        TBitmap read;
        read.LoadFromFile(Utf8Name(file));
        bitmap = std::move(read);
    } catch (const std::exception &) {
        UserPrompts().ShowMessage(TPromptKind::Error,
                                  QStringLiteral("Не удалось прочитать картинку ") + file);
        return false;
    }
    return true;
}

void TDefsEditorForm::SaveBitmap(const TDsnPicture &picture) {
    // An empty picture has nothing to save, so no dialog is shown.
    if (picture.Bitmap().Empty())
        return;
    TFileDialogRequest request;
    request.Mode = TFileDialogMode::Save;
    request.Filter = BitmapFilter;
    request.DefaultExt = QStringLiteral("bmp");
    QStringList files;
    if (!UserPrompts().ChooseFiles(request, files) || files.isEmpty())
        return;
    try {
        picture.Bitmap().SaveToFile(Utf8Name(files.front()));
    } catch (const std::exception &) {
        UserPrompts().ShowMessage(TPromptKind::Error,
                                  QStringLiteral("Не удалось записать файл ") + files.front());
    }
}

void TDefsEditorForm::done(int result) {
    // If the dialog is accepted and the library differs from the snapshot, the library is
    // published and the street stays modified. Every other case goes to the else branch. For
    // example: the dialog opens on an unmodified street, a definition is renamed and renamed back,
    // then Ok is pressed. The bytes are equal, so the street's modified flag is cleared again.
    const bool modified = LibraryModified();
    if (result == QDialog::Accepted && modified) {
        Publish();
        street_.SetModified();
    } else {
        if (modified) {
            // Rewinds the snapshot so that RestoreAll reads from its first byte, wherever writing
            // left the position.
            snapshot_.Seek(0, TSeekOrigin::Begin);
            RestoreAll(snapshot_);
            Publish();
        }
        // Nothing stays changed: the street is as modified as it was when the dialog opened.
        if (!openingMark_)
            street_.ClearModified();
    }
    EditorRefresh();
    QDialog::done(result);
}

// ---- Fill styles

TFigDefsEditorForm::TFigDefsEditorForm(TDsnFigDefList &library, TStreetStructure &street, QWidget *parent)
    : TDefsEditorForm(street, parent), library_(library), ui_(std::make_unique<Ui::FigDefsEditorForm>()) {
    // setupUi has to run before the lambdas below read ui_, and Bind comes last, once every
    // per-field connection exists.
    ui_->setupUi(this);
    setObjectName(QStringLiteral("FigDefsEditorForm"));
    // Connects a spin edit to one float field of the selected style. A value that is not finite,
    // or is equal to the stored one, changes nothing, so showing the same value again marks
    // nothing.
    const auto number = [this](TFloatSpinEdit *edit, float TDsnFigDef::*field) {
        connect(edit, &TFloatSpinEdit::Changed, this, [this, edit, field] {
            const int i = Selected();
            float v = 0;
            if (i >= 0 && SingleOf(*edit, v) && v != library_.Items(i)->*field) {
                library_.Items(i)->*field = v;
                FieldsChanged(i);
            }
        });
    };
    number(ui_->PeriodXEdit, &TDsnFigDef::PeriodX);
    number(ui_->PeriodYEdit, &TDsnFigDef::PeriodY);
    // The texture is replaced only when a style is selected and the dialog returns a readable
    // bitmap.
    connect(ui_->LdTxSB, &QAbstractButton::clicked, this, [this] {
        TBitmap bitmap;
        const int i = Selected();
        if (i < 0 || !AskBitmap(bitmap))
            return;
        library_.Items(i)->Bitmap.Assign(bitmap);
        ShowFields(i);
        FieldsChanged(i);
    });
    connect(ui_->SvTxSB, &QAbstractButton::clicked, this, [this] {
        if (Selected() >= 0)
            SaveBitmap(library_.Items(Selected())->Bitmap);
    });
    Bind(ui_->DefNameBox, ui_->DefNameEdit, ui_->EditPanel, ui_->NewSB, ui_->DelSB, ui_->LoadSB, ui_->SaveSB,
         ui_->OkBtn, ui_->CancelBtn);
}

TFigDefsEditorForm::~TFigDefsEditorForm() = default;

// True only when the dialog ends with Ok.
bool TFigDefsEditorForm::Execute(TDsnFigDefList &library, TStreetStructure &street, QWidget *parent) {
    TFigDefsEditorForm form(library, street, parent);
    return form.exec() == QDialog::Accepted;
}

int TFigDefsEditorForm::Count() const {
    return library_.Count();
}
std::string TFigDefsEditorForm::NameAt(int i) const {
    return library_.Items(i)->Name.Bytes();
}
void TFigDefsEditorForm::SetNameAt(int i, const std::string &name) {
    library_.Items(i)->Name = Cp1251String(name);
}
// A new style starts with a period of 1 on both axes.
void TFigDefsEditorForm::AddNew() {
    TDsnFigDef *def = library_.Add();
    def->Name = Cp("Новый стиль");
    def->PeriodX = 1.0f;
    def->PeriodY = 1.0f;
}
void TFigDefsEditorForm::DeleteAt(int i) {
    library_.Delete(i);
}
// The file is parsed into a local definition first, so a file that fails to parse adds no entry to
// the library.
void TFigDefsEditorForm::ReadOne(TStream &stream) {
    TDsnFigDef def;
    ReadDefinitionFile(stream, def);
    CopyDefinition(def, *library_.Add());
}
void TFigDefsEditorForm::WriteOne(int i, TStream &stream) const {
    library_.Items(i)->SaveToStream(stream);
}
void TFigDefsEditorForm::WriteAll(TStream &stream) const {
    library_.SaveToStream(stream);
}
void TFigDefsEditorForm::RestoreAll(TStream &stream) {
    library_.LoadFromStream(stream);
}
// Pushes the library's batches to the street, then redraws.
void TFigDefsEditorForm::Publish() {
    library_.PublishBatches(street_);
    EditorRefresh();
}
// The filter is made of "description|pattern" pairs, the same form as BitmapFilter.
QString TFigDefsEditorForm::DefFilter() const {
    return QStringLiteral("*.ZFgDef|*.ZFgDef");
}
QString TFigDefsEditorForm::DefExt() const {
    return QStringLiteral("ZFgDef");
}
// Figure items drawn with the selected style's name get their graphics invalidated, then the
// editor redraws.
void TFigDefsEditorForm::FieldsChanged(int i) {
    StyleFieldsChanged(street_, DesignFigureTypeCode, NameAt(i));
    EditorRefresh();
}

void TFigDefsEditorForm::ShowFields(int i) {
    const TDsnFigDef &def = *library_.Items(i);
    ui_->PeriodXEdit->SetValue(def.PeriodX);
    ui_->PeriodYEdit->SetValue(def.PeriodY);
    ShowPicture(*ui_->Image, &def.Bitmap);
}

// ---- Line styles

TLineDefsEditorForm::TLineDefsEditorForm(TDsnLineDefList &library, TStreetStructure &street, QWidget *parent)
    : TDefsEditorForm(street, parent), library_(library), ui_(std::make_unique<Ui::LineDefsEditorForm>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("LineDefsEditorForm"));
    // positive is set only for the period; width and displacement accept zero and negative values.
    const auto number = [this](TFloatSpinEdit *edit, float TDsnLineDef::*field, bool positive) {
        connect(edit, &TFloatSpinEdit::Changed, this, [this, edit, field, positive] {
            const int i = Selected();
            float v = 0;
            // A period of 0 or less would never advance along the line.
            if (i >= 0 && SingleOf(*edit, v) && (!positive || v > 0) && v != library_.Items(i)->*field) {
                library_.Items(i)->*field = v;
                FieldsChanged(i);
            }
        });
    };
    number(ui_->WidthEdit, &TDsnLineDef::Width, false);
    number(ui_->PeriodEdit, &TDsnLineDef::Period, true);
    number(ui_->DispEdit, &TDsnLineDef::Disp, false);
    // Connects the load and save buttons for one part of the line picture: start, repeat or
    // finish.
    const auto picture = [this](QAbstractButton *load, QAbstractButton *save, TDsnLineDef::TPart part) {
        connect(load, &QAbstractButton::clicked, this, [this, part] {
            TBitmap bitmap;
            const int i = Selected();
            if (i < 0 || !AskBitmap(bitmap))
                return;
            // Line parts are converted to 32-bit pixels before they are stored; fill textures and
            // block pictures are kept in the format they were read in.
            bitmap.SetPixelFormat(TPixelFormat::pf32bit);
            library_.Items(i)->GetBitmap(part).Assign(bitmap);
            ShowFields(i);
            FieldsChanged(i);
        });
        connect(save, &QAbstractButton::clicked, this, [this, part] {
            const int i = Selected();
            TDsnLineDef *def = i >= 0 ? library_.Items(i) : nullptr;
            // Saves only a part that the style actually has; the part selects which Has check
            // applies.
            const bool has = def != nullptr && (part == TDsnLineDef::Start    ? def->HasStartBitmap()
                                                : part == TDsnLineDef::Repeat ? def->HasRepeatBitmap()
                                                                              : def->HasFinishBitmap());
            if (has)
                SaveBitmap(def->GetBitmap(part));
        });
    };
    picture(ui_->LdStSB, ui_->SvStSB, TDsnLineDef::Start);
    picture(ui_->LdRpSB, ui_->SvRpSB, TDsnLineDef::Repeat);
    picture(ui_->LdFnSB, ui_->SvFnSB, TDsnLineDef::Finish);
    // Only the start and finish parts can be cleared here.
    connect(ui_->DlStSB, &QAbstractButton::clicked, this, [this] {
        if (Selected() >= 0) {
            library_.Items(Selected())->ClearStartBitmap();
            ShowFields(Selected());
            Changed();
        }
    });
    connect(ui_->DlFnSB, &QAbstractButton::clicked, this, [this] {
        if (Selected() >= 0) {
            library_.Items(Selected())->ClearFinishBitmap();
            ShowFields(Selected());
            Changed();
        }
    });
    Bind(ui_->DefNameBox, ui_->DefNameEdit, ui_->EditPanel, ui_->NewSB, ui_->DelSB, ui_->LoadSB, ui_->SaveSB,
         ui_->OkBtn, ui_->CancelBtn);
}

TLineDefsEditorForm::~TLineDefsEditorForm() = default;

bool TLineDefsEditorForm::Execute(TDsnLineDefList &library, TStreetStructure &street, QWidget *parent) {
    TLineDefsEditorForm form(library, street, parent);
    return form.exec() == QDialog::Accepted;
}

int TLineDefsEditorForm::Count() const {
    return library_.Count();
}
std::string TLineDefsEditorForm::NameAt(int i) const {
    return library_.Items(i)->Name.Bytes();
}
void TLineDefsEditorForm::SetNameAt(int i, const std::string &name) {
    library_.Items(i)->Name = Cp1251String(name);
}
// The period starts above 0, as the period edit requires.
void TLineDefsEditorForm::AddNew() {
    TDsnLineDef *def = library_.Add();
    def->Name = Cp("Новый стиль");
    def->Width = 0.2f;
    def->Period = 1.0f;
    def->Disp = 0;
}
void TLineDefsEditorForm::DeleteAt(int i) {
    library_.Delete(i);
}
void TLineDefsEditorForm::ReadOne(TStream &stream) {
    TDsnLineDef def;
    ReadDefinitionFile(stream, def);
    CopyDefinition(def, *library_.Add());
}
void TLineDefsEditorForm::WriteOne(int i, TStream &stream) const {
    library_.Items(i)->SaveToStream(stream);
}
void TLineDefsEditorForm::WriteAll(TStream &stream) const {
    library_.SaveToStream(stream);
}
void TLineDefsEditorForm::RestoreAll(TStream &stream) {
    library_.LoadFromStream(stream);
}
void TLineDefsEditorForm::Publish() {
    library_.PublishBatches(street_);
    EditorRefresh();
}
QString TLineDefsEditorForm::DefFilter() const {
    return QStringLiteral("*.ZLnDef|*.ZLnDef");
}
QString TLineDefsEditorForm::DefExt() const {
    return QStringLiteral("ZLnDef");
}
void TLineDefsEditorForm::FieldsChanged(int i) {
    StyleFieldsChanged(street_, DesignLineTypeCode, NameAt(i));
    EditorRefresh();
}

void TLineDefsEditorForm::ShowFields(int i) {
    TDsnLineDef &def = *library_.Items(i);
    ui_->WidthEdit->SetValue(def.Width);
    ui_->PeriodEdit->SetValue(def.Period);
    ui_->DispEdit->SetValue(def.Disp);
    // Parts that are missing are passed as null, so their labels are cleared instead of showing an
    // old picture.
    ShowPicture(*ui_->StartImage, def.HasStartBitmap() ? &def.GetStartBitmap() : nullptr);
    ShowPicture(*ui_->RepImage, def.HasRepeatBitmap() ? &def.GetRepeatBitmap() : nullptr);
    ShowPicture(*ui_->FinImage, def.HasFinishBitmap() ? &def.GetFinishBitmap() : nullptr);
}

// ---- Blocks

TBlockPaintBox::TBlockPaintBox(QWidget *parent) : QWidget(parent) {
    // Without tracking, mouseMoveEvent arrives only while a button is held, which is the only time
    // Anchor acts.
    setMouseTracking(false);
}

// The widget is sized to the bitmap at 1:1, so mouse coordinates are bitmap pixels; without a
// bitmap it is 16x16.
void TBlockPaintBox::SetBlock(TDsnBlockDef *block) {
    block_ = block;
    const TBitmap *b = block != nullptr ? &block->Bitmap.Bitmap() : nullptr;
    resize(b != nullptr && !b->Empty() ? QSize(b->Width(), b->Height()) : QSize(16, 16));
    update();
}

// Draws the bitmap, then a one-pixel red cross through the anchor that spans the whole widget.
void TBlockPaintBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (block_ == nullptr)
        return;
    if (!block_->Bitmap.Bitmap().Empty())
        p.drawImage(0, 0, block_->Bitmap.Bitmap().ToQImage());
    p.setPen(QPen(QColor(255, 0, 0), 1, Qt::SolidLine));
    p.drawLine(block_->AnchorX, 0, block_->AnchorX, height());
    p.drawLine(0, block_->AnchorY, width(), block_->AnchorY);
}

void TBlockPaintBox::Anchor(QMouseEvent *event) {
    // Only Ctrl on its own together with the left button on its own moves the anchor; a Ctrl+Shift
    // drag is ignored.
    if (block_ == nullptr || event->modifiers() != Qt::ControlModifier || event->buttons() != Qt::LeftButton)
        return;
    block_->AnchorX = event->position().toPoint().x();
    block_->AnchorY = event->position().toPoint().y();
    update();
    emit AnchorMoved();
}

void TBlockPaintBox::mousePressEvent(QMouseEvent *event) {
    Anchor(event);
}

void TBlockPaintBox::mouseMoveEvent(QMouseEvent *event) {
    Anchor(event);
}

void TBlockPaintBox::mouseDoubleClickEvent(QMouseEvent *event) {
    // The hint promises it.
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier)
        emit LoadRequested();
}

TBlockListEditorForm::TBlockListEditorForm(TDsnBlockDefList &library, TStreetStructure &street,
                                           QWidget *parent)
    : TDefsEditorForm(street, parent), library_(library), ui_(std::make_unique<Ui::BlockListEditorForm>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("BlockListEditorForm"));
    const auto number = [this](TFloatSpinEdit *edit, float TDsnBlockDef::*field) {
        connect(edit, &TFloatSpinEdit::Changed, this, [this, edit, field] {
            const int i = Selected();
            float v = 0;
            if (i >= 0 && SingleOf(*edit, v) && v != library_.Items(i)->*field) {
                library_.Items(i)->*field = v;
                FieldsChanged(i);
            }
        });
    };
    number(ui_->WidthEdit, &TDsnBlockDef::Width);
    number(ui_->HeightEdit, &TDsnBlockDef::Height);
    // The menu is parented to the form, so it is destroyed with the form.
    ImageMenu = new QMenu(this);
    ImageMenu->setObjectName(QStringLiteral("ImageMenu"));
    connect(ImageMenu->addAction(QStringLiteral("Загрузить BMP")), &QAction::triggered, this,
            [this] { LoadPicture(); });
    connect(ImageMenu->addAction(QStringLiteral("Записать BMP")), &QAction::triggered, this,
            [this] { SavePicture(); });
    connect(ui_->PaintBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { ImageMenu->popup(ui_->PaintBox->mapToGlobal(pos)); });
    // Moving the anchor goes through the base Changed, which marks the street modified.
    connect(ui_->PaintBox, &TBlockPaintBox::AnchorMoved, this, [this] { Changed(); });
    connect(ui_->PaintBox, &TBlockPaintBox::LoadRequested, this, [this] { LoadPicture(); });
    // The label reports its events to this form, so that clicking the label loads a picture.
    ui_->TextureLabel->installEventFilter(this);
    Bind(ui_->BlockNameBox, ui_->BlockNameEdit, ui_->EditPanel, ui_->NewSB, ui_->DelSB, ui_->LoadSB,
         ui_->SaveSB, ui_->OkBtn, ui_->CancelBtn);
}

TBlockListEditorForm::~TBlockListEditorForm() = default;

bool TBlockListEditorForm::Execute(TDsnBlockDefList &library, TStreetStructure &street, QWidget *parent) {
    TBlockListEditorForm form(library, street, parent);
    return form.exec() == QDialog::Accepted;
}

bool TBlockListEditorForm::eventFilter(QObject *watched, QEvent *event) {
    // A mouse release on the texture label loads a picture and consumes the event; every other
    // event goes to the base filter.
    if (watched == ui_->TextureLabel && event->type() == QEvent::MouseButtonRelease) {
        LoadPicture();
        return true;
    }
    return TDefsEditorForm::eventFilter(watched, event);
}

void TBlockListEditorForm::LoadPicture() {
    TBitmap bitmap;
    const int i = Selected();
    if (i < 0 || !AskBitmap(bitmap))
        return;
    library_.Items(i)->Bitmap.Assign(bitmap);
    ShowFields(i);
    // Blocks do not override FieldsChanged, so a new picture only marks the street modified and
    // does not go through a per-item invalidation.
    Changed();
}

void TBlockListEditorForm::SavePicture() {
    if (Selected() >= 0)
        SaveBitmap(library_.Items(Selected())->Bitmap);
}

int TBlockListEditorForm::Count() const {
    return library_.Count();
}
std::string TBlockListEditorForm::NameAt(int i) const {
    return library_.Items(i)->Name.Bytes();
}
void TBlockListEditorForm::SetNameAt(int i, const std::string &name) {
    // Blocks are renamed through SetName, not by assigning the field as styles are.
    library_.Items(i)->SetName(Cp1251String(name));
}
void TBlockListEditorForm::AddNew() {
    TDsnBlockDef *def = library_.Add();
    def->SetName(Cp("Новый блок"));
    def->Width = 1.0f;
    def->Height = 1.0f;
}
void TBlockListEditorForm::DeleteAt(int i) {
    // The paint box is cleared first, so it no longer points at the definition that is being
    // removed.
    ui_->PaintBox->SetBlock(nullptr);
    library_.Delete(i);
}
void TBlockListEditorForm::ReadOne(TStream &stream) {
    TDsnBlockDef def;
    ReadDefinitionFile(stream, def);
    CopyDefinition(def, *library_.Add());
}
void TBlockListEditorForm::WriteOne(int i, TStream &stream) const {
    library_.Items(i)->SaveToStream(stream);
}
void TBlockListEditorForm::WriteAll(TStream &stream) const {
    library_.SaveToStream(stream);
}
void TBlockListEditorForm::RestoreAll(TStream &stream) {
    // The paint box is cleared before the library is emptied and reloaded from the snapshot, for
    // the same reason as in DeleteAt.
    ui_->PaintBox->SetBlock(nullptr);
    library_.Clear();
    library_.LoadFromStream(stream);
}
// Blocks have no batches to publish, so publishing only redraws.
void TBlockListEditorForm::Publish() {
    EditorRefresh();
}
QString TBlockListEditorForm::DefFilter() const {
    return QStringLiteral("*.ZBlock|*.ZBlock");
}
QString TBlockListEditorForm::DefExt() const {
    return QStringLiteral("ZBlock");
}
void TBlockListEditorForm::ShowFields(int i) {
    TDsnBlockDef &def = *library_.Items(i);
    ui_->WidthEdit->SetValue(def.Width);
    ui_->HeightEdit->SetValue(def.Height);
    // SetBlock also resizes the paint box to the block's bitmap and repaints it.
    ui_->PaintBox->SetBlock(&def);
}

#pragma once
// The editors of a street's three style libraries: design blocks ("Оформительские блоки"), design-line
// styles ("Стили линий") and fill styles ("Стили заполнения"). Each edits the library in place: every
// change shows on the plan at once and marks the street modified; the library's bytes taken at opening let
// Cancel put everything back, mark included, and let Ok without a change leave the mark as it was.
// Definitions move to and from files of one record each ("*.ZBlock", "*.ZLnDef", "*.ZFgDef").
#include <QDialog>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#ifndef Q_MOC_RUN
#include "engine/Streams.h"
#endif

namespace Ui {
class FigDefsEditorForm;
class LineDefsEditorForm;
class BlockListEditorForm;
} // namespace Ui

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class TBitmap;
class TDsnBlockDef;
class TDsnBlockDefList;
class TDsnFigDefList;
class TDsnLineDefList;
class TDsnPicture;
class TFloatSpinEdit;
class TStreetStructure;

// What the dialogs share: the list of names, the name edit, New, Delete, Load, Save, the pictures, the
// snapshot and the closing rules. A subclass shows and edits the fields of its kind of definition.
class TDefsEditorForm : public QDialog {
    Q_OBJECT
public:
    ~TDefsEditorForm() override;

    // The library's bytes differ from those at opening.
    bool LibraryModified() const;
    int Selected() const;
    void Select(int index);

    // The buttons (also what tests press).
    void NewDef();
    void DeleteDef();
    void LoadDefs();
    void SaveDef();

protected:
    TDefsEditorForm(TStreetStructure &street, QWidget *parent);
    // The widgets the base drives; then the snapshot is taken and the names listed.
    void Bind(QListWidget *list, QLineEdit *name, QWidget *panel, QAbstractButton *newButton,
              QAbstractButton *deleteButton, QAbstractButton *loadButton, QAbstractButton *saveButton,
              QAbstractButton *ok, QAbstractButton *cancel);

    // ---- The library
    virtual int Count() const = 0;
    virtual std::string NameAt(int i) const = 0;
    virtual void SetNameAt(int i, const std::string &name) = 0;
    virtual void AddNew() = 0;
    virtual void DeleteAt(int i) = 0;
    // A definition read from a file of one record and added; an EStreetError when the file is no such file.
    virtual void ReadOne(TStream &stream) = 0;
    virtual void WriteOne(int i, TStream &stream) const = 0;
    virtual void WriteAll(TStream &stream) const = 0;
    virtual void RestoreAll(TStream &stream) = 0;
    // Line and fill styles give their batches to the street anew; blocks only redraw.
    virtual void Publish() = 0;
    // The file filter and extension of one definition ("*.ZFgDef|*.ZFgDef", "ZFgDef").
    virtual QString DefFilter() const = 0;
    virtual QString DefExt() const = 0;
    // Shows the selected definition's fields (i valid).
    virtual void ShowFields(int i) = 0;

    // The one path of every change: the street is marked at once; line and fill styles publish.
    void Changed(bool publish = true);
    // A change of the definition's own fields: only what is drawn with it is rebuilt.
    virtual void FieldsChanged(int i);
    // A bitmap chosen in the picture dialog (starting at "LastBMPFile" of the dialog's section, stored back);
    // false, with the user told, when none was chosen or it does not read.
    bool AskBitmap(TBitmap &bitmap);
    void SaveBitmap(const TDsnPicture &picture);
    void ShowSelection();

public:
    // Ok and Cancel (and closing) end here.
    void done(int result) override;

protected:

    TStreetStructure &street_;

private:
    QListWidget *list_ = nullptr;
    QLineEdit *name_ = nullptr;
    QWidget *panel_ = nullptr;
    QAbstractButton *delete_ = nullptr, *save_ = nullptr;
    TMemoryStream snapshot_;
    bool openingMark_ = false;
    bool showing_ = false;
};

class TFigDefsEditorForm : public TDefsEditorForm {
    Q_OBJECT
public:
    TFigDefsEditorForm(TDsnFigDefList &library, TStreetStructure &street, QWidget *parent = nullptr);
    ~TFigDefsEditorForm() override;
    Ui::FigDefsEditorForm &Ui() const { return *ui_; }
    static bool Execute(TDsnFigDefList &library, TStreetStructure &street, QWidget *parent = nullptr);

protected:
    int Count() const override;
    std::string NameAt(int i) const override;
    void SetNameAt(int i, const std::string &name) override;
    void AddNew() override;
    void DeleteAt(int i) override;
    void ReadOne(TStream &stream) override;
    void WriteOne(int i, TStream &stream) const override;
    void WriteAll(TStream &stream) const override;
    void RestoreAll(TStream &stream) override;
    void Publish() override;
    QString DefFilter() const override;
    QString DefExt() const override;
    void ShowFields(int i) override;
    void FieldsChanged(int i) override;

private:
    TDsnFigDefList &library_;
    std::unique_ptr<Ui::FigDefsEditorForm> ui_;
};

class TLineDefsEditorForm : public TDefsEditorForm {
    Q_OBJECT
public:
    TLineDefsEditorForm(TDsnLineDefList &library, TStreetStructure &street, QWidget *parent = nullptr);
    ~TLineDefsEditorForm() override;
    Ui::LineDefsEditorForm &Ui() const { return *ui_; }
    static bool Execute(TDsnLineDefList &library, TStreetStructure &street, QWidget *parent = nullptr);

protected:
    int Count() const override;
    std::string NameAt(int i) const override;
    void SetNameAt(int i, const std::string &name) override;
    void AddNew() override;
    void DeleteAt(int i) override;
    void ReadOne(TStream &stream) override;
    void WriteOne(int i, TStream &stream) const override;
    void WriteAll(TStream &stream) const override;
    void RestoreAll(TStream &stream) override;
    void Publish() override;
    QString DefFilter() const override;
    QString DefExt() const override;
    void ShowFields(int i) override;
    void FieldsChanged(int i) override;

private:
    TDsnLineDefList &library_;
    std::unique_ptr<Ui::LineDefsEditorForm> ui_;
};

// The block picture with a red crosshair through its anchor; a press or move with exactly Ctrl and the
// left button held moves the anchor there, a double click loads a picture.
class TBlockPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TBlockPaintBox(QWidget *parent = nullptr);
    void SetBlock(TDsnBlockDef *block);
    TDsnBlockDef *Block() const { return block_; }

signals:
    void AnchorMoved();
    void LoadRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void Anchor(QMouseEvent *event);
    TDsnBlockDef *block_ = nullptr;
};

// A style's own fields changed: the street is marked and the items drawn with the style of that name
// (design lines of a line style, design figures of a fill style) are marked for their rebuild; how many.
int StyleFieldsChanged(TStreetStructure &street, int typeCode, const std::string &styleName);

class TBlockListEditorForm : public TDefsEditorForm {
    Q_OBJECT
public:
    TBlockListEditorForm(TDsnBlockDefList &library, TStreetStructure &street, QWidget *parent = nullptr);
    ~TBlockListEditorForm() override;
    Ui::BlockListEditorForm &Ui() const { return *ui_; }
    static bool Execute(TDsnBlockDefList &library, TStreetStructure &street, QWidget *parent = nullptr);
    QMenu *ImageMenu = nullptr;
    void LoadPicture();
    void SavePicture();

protected:
    // A click on the "Текстура" label loads a picture.
    bool eventFilter(QObject *watched, QEvent *event) override;
    int Count() const override;
    std::string NameAt(int i) const override;
    void SetNameAt(int i, const std::string &name) override;
    void AddNew() override;
    void DeleteAt(int i) override;
    void ReadOne(TStream &stream) override;
    void WriteOne(int i, TStream &stream) const override;
    void WriteAll(TStream &stream) const override;
    void RestoreAll(TStream &stream) override;
    void Publish() override;
    QString DefFilter() const override;
    QString DefExt() const override;
    void ShowFields(int i) override;

private:
    TDsnBlockDefList &library_;
    std::unique_ptr<Ui::BlockListEditorForm> ui_;
};

#pragma once
// The kit every item editor module is built from. A module is a TContextDataModule whose class applies to
// the selection in one of three forms (the focused item is of a class; all selected are of one type; any
// selection). It describes its info lines as TItemLineSpec rows: what the value is on one item, how it is
// shown and compared, when the line holds, and how a click edits it. The kit turns each row into the
// shell's info-line row, so that every line shows the focused item's value, "***" in grey when another
// selected item differs, and red when the value is undefined, and every click edits the focused item and
// offers the value to the other selected items in the same way.
//
// Modules reach the window only through TEditorHost, so they run headless in tests.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "engine/Cp1251.h"
#include "engine/DX_Shell.h"
#include "engine/DxVertex.h"
#include "engine/NumText.h"
#include "model/ItemTypes.h"
#include "shell/ReportTable.h"

#include <algorithm>
#include <optional>
#include <span>
#include <type_traits>
#include <variant>
#endif
#include "shell/ContextModules.h"
#include "shell/ModuleRows.h"
#include "shell/MouseEvents.h"

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;
class TAbstractItem;
struct TDxDrawParams;
class TMainForm;
class TStreetStructure;

// ---- What modules need of the window

struct TEditorHost {
    // The active street (nullptr when none is open).
    std::function<TStreetStructure *()> Street{};
    std::function<void()> Refresh{};
    std::function<TMouseEvents *()> MouseMode{};
    std::function<void(TMouseEvents *)> SetMouseMode{};
    // The ground point under a view pixel, and the ground size of one pixel there.
    std::function<TXYZ(int x, int y)> ScreenToGround{};
    std::function<double(int x, int y)> PixelSizeAt{};
    // Where dialogs and menus open (the mouse pointer on the screen).
    std::function<QPoint()> PopupPosition{};
    // The parent of table windows.
    std::function<QWidget *()> WindowParent{};
    // A listener of every drawing of the views (after the street); the token takes it away again.
    std::function<uint64_t(std::function<void(const TDxDrawParams &)>)> AddDrawListener{};
    std::function<void(uint64_t)> RemoveDrawListener{};
    // The item types the view shows (nothing: every type).
    std::function<TItemTypeSet()> VisibleTypes{};
};
TEditorHost EditorHostOf(TMainForm &form);
// The host the modules use; an empty host (no street) until one is set.
const TEditorHost &EditorHost();
void SetEditorHost(TEditorHost host);

// The active street's selected items in order (the focused one first); empty without a street.
std::vector<TAbstractItem *> EditorSelection();
void EditorRefresh();
QPoint EditorPopupPosition();

// ---- The three forms of CheckContext

// The focused item exists and is a T (or derives from it).
template <class T> bool FocusedIsA(const IContextSelection &s) {
    return dynamic_cast<T *>(s.CurrentItem()) != nullptr;
}
// The selection is not empty and every selected item has one type code.
bool AllSelectedOfOneType(const IContextSelection &s);
bool AnySelection(const IContextSelection &s);

// Every item of the editor selection is a T (and there is one): handlers check this again before they
// cast, since a key reaches an action whatever its state was at the last layout.
template <class T> bool AllSelectedAre() {
    const std::vector<TAbstractItem *> s = EditorSelection();
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](TAbstractItem *i) { return dynamic_cast<T *>(i) != nullptr; });
}
// The first selected item as a T; nullptr when it is none (or nothing is selected).
template <class T> T *FirstSelectedAs() {
    const std::vector<TAbstractItem *> s = EditorSelection();
    return s.empty() ? nullptr : dynamic_cast<T *>(s.front());
}

// ---- Info lines

// A value as stored: none (undefined on that item), a number, or a text.
using TFieldValue = std::variant<std::monostate, double, Cp1251String>;
// Numbers equal by value (a NaN equals a NaN: one item never differs from itself); texts exactly.
bool SameFieldValue(const TFieldValue &a, const TFieldValue &b);

enum class TLineValidity { Always, AllOfClass, ExactlyOne };
enum class TClickKind { None, EditString, EditFloat, EditSingle, EditInteger, SelectString, Colour };
enum class TApplyQuestion { None, AfterOk, AfterOkOrCancel };

// The colours of the pattern.
inline const QColor DifferentColour = QColor(128, 128, 128);
inline const QColor UndefinedColour = QColor(255, 0, 0);
inline const QColor Teal = QColor(0, 128, 128), Fuchsia = QColor(255, 0, 255), Olive = QColor(128, 128, 0);

inline const QString ApplyToOthersQuestion = QStringLiteral("Установить для остальных выбранных ?");

struct TItemLineSpec {
    const char *Name = nullptr;
    QString Category{}, Caption{};
    QColor TextColor = QColor(Qt::black);
    // The value on one item (monostate: undefined there).
    std::function<TFieldValue(TAbstractItem &)> Get{};
    // The shown text of a defined value; numbers default to "%5.1f", texts are shown as they are.
    std::function<QString(const TFieldValue &)> Format{};
    // The class the line edits (AllOfClass holds when every selected item passes).
    std::function<bool(const TAbstractItem &)> OfClass{};
    TLineValidity Validity = TLineValidity::Always;
    // Shows "(***)" after the focused value instead of replacing it when the selected differ.
    bool AppendDifferent = false;
    // The selected differ only when their shown texts do (numbers equal to the shown digits agree).
    bool CompareShown = false;
    // The focused value is defined but not to be trusted (shown in red).
    std::function<bool(TAbstractItem &)> Unreliable{};
    // A sum or count over the selection instead of the focused value (no comparison); sets red itself
    // through the colour when a part of it is not to be trusted.
    std::function<QString(std::span<TAbstractItem *const>, QColor &colour)> Summary{};
    // A further condition (the sum lines: more than one selected).
    std::function<bool(std::span<TAbstractItem *const>)> ValidIf{};

    TClickKind Click = TClickKind::None;
    // The dialog's caption, from the focused item.
    std::function<QString(TAbstractItem &)> DialogCaption{};
    TApplyQuestion Question = TApplyQuestion::AfterOk;
    // The question's text where a line words it its own way.
    QString QuestionText = ApplyToOthersQuestion;
    // Stores the value on one item.
    std::function<void(TAbstractItem &, const TFieldValue &)> Set{};
    // The entries of a SelectString click.
    std::function<QStringList(TAbstractItem &)> Choices{};
    // A click of its own (the kinds above ignored).
    std::function<void()> OnClick{};
    // The message refusing a value that was read (empty: taken); a refused value counts as Cancel.
    std::function<QString(const TFieldValue &)> Refuse{};
    // The view is refreshed once more before the question is asked.
    bool RefreshBeforeQuestion = false;

    // The same line with one more property (for rows written as one expression).
    TItemLineSpec Shows(std::function<QString(const TFieldValue &)> format) const;
    TItemLineSpec Clicks(TClickKind kind, const QString &dialogCaption) const;
    TItemLineSpec Asks(TApplyQuestion mode, const QString &text = ApplyToOthersQuestion) const;
    TItemLineSpec Coloured(const QColor &colour) const;
    TItemLineSpec Refuses(std::function<QString(const TFieldValue &)> refuse) const;
    // The value shown as one of the choices (a number indexing them) and picked from them in a list with
    // the caption.
    TItemLineSpec Chooses(QStringList choices, const QString &dialogCaption) const;
};

// Formats of numbers as the system shows them: FixedFormat(1, 3) is "%3.1f", FixedFormat(0, 3) "%3d".
std::function<QString(const TFieldValue &)> FixedFormat(int decimals, int width = 0);
// "R %3d; G %3d; B %3d;" of a colour value.
std::function<QString(const TFieldValue &)> ColourFormat();
// A refusal of numbers below the least (or not finite), with the message.
std::function<QString(const TFieldValue &)> RefuseBelow(double least, const QString &message);

// ---- Typed rows
//
// Most lines show and edit one plain field of one class of item. A field is given by a member pointer or a
// getter and setter; the line is then one expression:
//   ItemLine<TZebraItem>("ZebraWidthAction", cat, caption, Field(&TZebraItem::Width))
//       .Shows(FixedFormat(1, 3)).Clicks(TClickKind::EditSingle, caption)

// A field of items of class T as a line's value.
template <class T> struct TItemField {
    std::function<TFieldValue(T &)> Get{};
    // Stores a value of the field's kind (others are ignored).
    std::function<void(T &, const TFieldValue &)> Set{};
};

namespace editorkit_detail {

template <class V> TFieldValue ToField(const V &v) {
    if constexpr (std::is_same_v<V, Cp1251String>)
        return v;
    else
        return static_cast<double>(v);
}

template <class V> bool FromField(const TFieldValue &f, V &out) {
    if constexpr (std::is_same_v<V, Cp1251String>) {
        const Cp1251String *t = std::get_if<Cp1251String>(&f);
        if (t != nullptr)
            out = *t;
        return t != nullptr;
    } else if constexpr (std::is_same_v<V, bool>) {
        const double *x = std::get_if<double>(&f);
        if (x != nullptr)
            out = *x != 0;
        return x != nullptr;
    } else if constexpr (std::is_floating_point_v<V>) {
        const double *x = std::get_if<double>(&f);
        if (x != nullptr)
            out = static_cast<V>(*x);
        return x != nullptr;
    } else {
        const double *x = std::get_if<double>(&f);
        if (x != nullptr)
            out = FloatToInt<V>(*x);
        return x != nullptr;
    }
}

} // namespace editorkit_detail

// A data member of T.
template <class T, class V> TItemField<T> Field(V T::*member) {
    return {[member](T &t) { return editorkit_detail::ToField<V>(t.*member); },
            [member](T &t, const TFieldValue &v) {
                V value{};
                if (editorkit_detail::FromField(v, value))
                    t.*member = value;
            }};
}

// A getter and a setter of T (the value by copy or by const reference).
template <class T, class G, class S> TItemField<T> Field(G (T::*get)() const, void (T::*set)(S)) {
    using V = std::remove_cvref_t<G>;
    return {[get](T &t) { return editorkit_detail::ToField<V>((t.*get)()); },
            [set](T &t, const TFieldValue &v) {
                V value{};
                if (editorkit_detail::FromField(v, value))
                    (t.*set)(value);
            }};
}

template <class T> bool IsA(const TAbstractItem &item) {
    return dynamic_cast<const T *>(&item) != nullptr;
}

// A line holding while every selected item is a T, showing and editing the field of the focused one.
template <class T>
TItemLineSpec ItemLine(const char *name, const QString &category, const QString &caption,
                       TItemField<T> field) {
    TItemLineSpec spec;
    spec.Name = name;
    spec.Category = category;
    spec.Caption = caption;
    spec.Get = [get = std::move(field.Get)](TAbstractItem &i) -> TFieldValue {
        T *t = dynamic_cast<T *>(&i);
        return t != nullptr ? get(*t) : TFieldValue{};
    };
    spec.Set = [set = std::move(field.Set)](TAbstractItem &i, const TFieldValue &v) {
        if (T *t = dynamic_cast<T *>(&i))
            set(*t, v);
    };
    spec.OfClass = &IsA<T>;
    spec.Validity = TLineValidity::AllOfClass;
    return spec;
}

// A colour line ("R %3d; G %3d; B %3d;", the colour dialog, the question after Ok).
template <class T>
TItemLineSpec ColourLine(const char *name, const QString &category, const QString &caption,
                         TItemField<T> field) {
    return ItemLine<T>(name, category, caption, std::move(field))
        .Shows(ColourFormat())
        .Clicks(TClickKind::Colour, QString());
}

// What the line shows for the selection, with the colour it takes (invalid: the line's own).
struct TLineText {
    QString Text{};
    QColor Colour{};
};
TLineText LineText(const TItemLineSpec &spec, std::span<TAbstractItem *const> selection);
bool LineValid(const TItemLineSpec &spec, std::span<TAbstractItem *const> selection);
// The shell's row for the line, reading the editor selection.
TInfoRow InfoRowOf(const TItemLineSpec &spec, TInfoStringAction **slot = nullptr);
void MakeItemLines(QObject *owner, std::span<const TItemLineSpec> specs);

// The edit of a click: the focused item's value in the dialog; Ok sets it on the focused item (marked
// changed); with more than one selected, the question per the line's mode; Yes sets the others alike;
// then a refresh, also after Cancel. A number that does not read counts as Cancel.
void EditLine(const TItemLineSpec &spec);

// "R %3d; G %3d; B %3d;" of an opaque device colour.
QString ColourText(D3DCOLOR colour);
// The program's custom colours (one list, kept in the settings under "CustomColors", value "List").
std::vector<QColor> &CustomColours();
void SaveCustomColours();
// The colours of stored "ColorX=BBGGRR" entries (hexadecimal, blue in the high byte; the part before "="
// does not matter); an entry that is no such number is left out.
std::vector<QColor> CustomColoursFromSettings(const std::vector<Cp1251String> &stored);

// ---- Pick modes

// A mode that picks the nearest item of a type set under the left button (down or up), hands it (or
// nullptr) to Picked, refreshes and makes the remembered mode current again. Enter remembers the current
// mode and makes this one current.
class TPickMode : public TMouseEvents {
    Q_OBJECT
public:
    TPickMode(QObject *owner, const char *name, int cursor, TItemTypeSet types, bool onButtonUp);
    ~TPickMode() override;
    void Enter();
    // The item found (nullptr on empty ground); leaving the mode otherwise calls nothing.
    std::function<void(TAbstractItem *)> Picked{};
    // The button that picks; a mode that stays current picks again at each press until another mode
    // replaces it; a mode of visible types picks only among the types the view shows.
    Qt::MouseButton PickButton = Qt::LeftButton;
    bool StaysCurrent = false;
    bool VisibleOnly = false;

private:
    void Pick(const TMouseEventArgs &e);
    TItemTypeSet types_;
    QPointer<TMouseEvents> previous_;
    bool entered_ = false;
};

// ---- Reports

struct TReportSpec {
    QString Caption{};
    std::vector<Cp1251String> Columns{};
    // The items reported (the others are left out).
    std::function<bool(TAbstractItem &)> Reports{};
    std::function<std::vector<Cp1251String>(TAbstractItem &)> Row{};
    // Several rows of one item (in place of Row when given).
    std::function<std::vector<std::vector<Cp1251String>>(TAbstractItem &)> Rows{};
};
// The table of the items in selection order, each row carrying its item.
TReportTable MakeItemReport(const TReportSpec &spec, std::span<TAbstractItem *const> items);
// Builds the report over the editor selection and shows it in a table window of the street.
void ShowItemReport(const TReportSpec &spec);
// Shows a table in a table window of the active street (nothing without one).
void ShowReportTable(const QString &caption, const TReportTable &table);

// Where a point lies along an item's reference axis (its own, else the street's main axis): the station
// and the lateral offset (left positive). Nothing without an axis or when the axis has no line.
struct TAxisProjection {
    double Station = 0, Offset = 0;
};
std::optional<TAxisProjection> ProjectOnReferAxis(TAbstractItem &item, const TXYZ &point);
// The axis's left side name, or its right one; the default names for an axis that has none.
Cp1251String SideName(const TAbstractItem *axis, bool left);

// Where a point lies on the item's reference axis: the axis's left side name when the lateral offset is
// above 0, else its right side name; the station and the offset. Nothing without an axis the point projects
// onto.
struct TPointPlace {
    Cp1251String Side{};
    double Station = 0, Offset = 0;
};
std::optional<TPointPlace> PointPlaceOnAxis(TAbstractItem &item, const TXYZ &point);

// A line item's place along its reference axis as report cells: axis name, side, first and last station,
// then the length given.
std::vector<Cp1251String> AxisReportCells(TAbstractItem &item, double length);

// "%5.1f" of a measure; empty when undefined (-1, the undefined value or no number).
Cp1251String MeasureText(double value);
// The note of a report row: the first text, "; " and the second when both are there, else the one there.
Cp1251String JoinNote(const Cp1251String &first, const Cp1251String &second);

/*
 * Gives the editor modules one shared host, a static TEditorHost slot filled from the main form by
 * EditorHostOf and SetEditorHost; selection, refresh, pick modes and report tables all reach the
 * active street and window through that slot, so SetEditorHost must run before they can do
 * anything. Info lines are described by TItemLineSpec values built with chained setters that each
 * return a changed copy. LineText and LineValid turn a spec and the current selection into shown
 * text, colour and validity. EditLine asks a new value for the focused item, checks it, stores it
 * and, after a question, copies it to the other selected items. Custom dialog colours are loaded
 * once from the settings and written back after each colour dialog.
 */
#include "editors/EditorKit.h"

#include "engine/Cp1251Qt.h"
#include "engine/DxRenderer.h"
#include "engine/NumText.h"
#include "engine/Reg_Shell.h"
#include "engine/UndefinedValue.h"
#include "model/AbstractItem.h"
#include "model/AxisSpan.h"
#include "model/GuideAxisInfo.h"
#include "model/ItemSetRules.h"
#include "model/StreetStructure.h"
#include "shell/MainForm.h"
#include "shell/MainPlan.h"
#include "shell/StreetTableForm.h"
#include "shell/StreetsHolder.h"
#include "shell/UserPrompts.h"

#include <QCursor>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

// ---- Host

namespace {

// Function-local static, so the slot exists on first use; it starts with every callback empty,
// which is why callers test each callback before calling it.
TEditorHost &HostSlot() {
    static TEditorHost host;
    return host;
}

} // namespace

// Every lambda captures the form by reference, so the returned host is usable only while that form
// lives.
TEditorHost EditorHostOf(TMainForm &form) {
    TEditorHost host;
    host.Street = [&form]() -> TStreetStructure * { return form.Holder().FindActiveStreet(); };
    host.Refresh = [&form] { form.RefreshAll(); };
    host.MouseMode = [&form] { return form.MouseMode(); };
    host.SetMouseMode = [&form](TMouseEvents *mode) { form.SetMouseMode(mode); };
    host.ScreenToGround = [&form](int x, int y) {
        // In the plan view the plan drawer converts; otherwise the active drawer's renderer does,
        // and with neither a default TXYZ comes back.
        if (form.PlanShown())
            return form.MainPlanDrawer().ScreenToGround(x, y);
        TdxRenderer *r = form.ActiveDrawer() != nullptr ? form.ActiveDrawer()->GetRenderer() : nullptr;
        return r != nullptr ? r->ScreenToGround(x, y) : TXYZ{};
    };
    // Ground length of one screen pixel, used by picking to size its search radius; e.g. 4 pixels
    // per unit gives 0.25, and a plan without scale or a missing renderer gives 0.
    host.PixelSizeAt = [&form](int x, int y) -> double {
        if (form.PlanShown()) {
            const double ppu = form.MainPlanDrawer().PixelsPerUnit();
            return ppu > 0 ? 1 / ppu : 0;
        }
        TdxRenderer *r = form.ActiveDrawer() != nullptr ? form.ActiveDrawer()->GetRenderer() : nullptr;
        return r != nullptr ? r->PixelSizeAt(x, y) : 0;
    };
    host.PopupPosition = [] { return QCursor::pos(); };
    host.WindowParent = [&form]() -> QWidget * { return &form; };
    host.AddDrawListener = [&form](std::function<void(const TDxDrawParams &)> fn) {
        return form.DrawListeners.Add(std::move(fn));
    };
    host.RemoveDrawListener = [&form](uint64_t token) { form.DrawListeners.Remove(token); };
    host.VisibleTypes = [&form] { return form.VisibleLayers(); };
    return host;
}

const TEditorHost &EditorHost() {
    return HostSlot();
}

// Replaces the whole slot; callbacks left empty in host make the matching features do nothing.
void SetEditorHost(TEditorHost host) {
    HostSlot() = std::move(host);
}

// Empty selection slots are dropped; the first entry is treated as the focused item by the line
// and edit code, so slot order matters.
std::vector<TAbstractItem *> EditorSelection() {
    std::vector<TAbstractItem *> out;
    TStreetStructure *s = HostSlot().Street ? HostSlot().Street() : nullptr;
    if (s != nullptr)
        for (TAbstractItem *i : s->Selection().Slots())
            if (i != nullptr)
                out.push_back(i);
    return out;
}

void EditorRefresh() {
    if (HostSlot().Refresh)
        HostSlot().Refresh();
}

QPoint EditorPopupPosition() {
    return HostSlot().PopupPosition ? HostSlot().PopupPosition() : QPoint();
}

// ---- Context forms

bool AllSelectedOfOneType(const IContextSelection &s) {
    // An empty selection fails before counting; e.g. two blocks and one figure give a type set
    // with two members and fail.
    if (s.SelectedCount() == 0)
        return false;
    const TItemTypeSet types = s.SelectedTypes();
    int members = 0;
    for (int c = 0; c < ItemTypeCount; ++c)
        members += types.Contains(c) ? 1 : 0;
    return members == 1;
}

bool AnySelection(const IContextSelection &s) {
    return s.SelectedCount() > 0;
}

// ---- Info lines

TItemLineSpec TItemLineSpec::Shows(std::function<QString(const TFieldValue &)> format) const {
    // Each builder copies the spec and changes one field, so a base spec can serve several lines
    // without being altered.
    TItemLineSpec out = *this;
    out.Format = std::move(format);
    return out;
}

TItemLineSpec TItemLineSpec::Clicks(TClickKind kind, const QString &dialogCaption) const {
    TItemLineSpec out = *this;
    out.Click = kind;
    // An empty caption keeps whatever DialogCaption the spec already had.
    if (!dialogCaption.isEmpty())
        out.DialogCaption = [dialogCaption](TAbstractItem &) { return dialogCaption; };
    return out;
}

TItemLineSpec TItemLineSpec::Asks(TApplyQuestion mode, const QString &text) const {
    TItemLineSpec out = *this;
    out.Question = mode;
    out.QuestionText = text;
    return out;
}

TItemLineSpec TItemLineSpec::Coloured(const QColor &colour) const {
    TItemLineSpec out = *this;
    out.TextColor = colour;
    return out;
}

TItemLineSpec TItemLineSpec::Refuses(std::function<QString(const TFieldValue &)> refuse) const {
    TItemLineSpec out = *this;
    out.Refuse = std::move(refuse);
    return out;
}

TItemLineSpec TItemLineSpec::Chooses(QStringList choices, const QString &dialogCaption) const {
    // Wraps the existing Get and Set so the line shows and edits texts while the item field stores
    // a numeric index into choices.
    TItemLineSpec out = Clicks(TClickKind::SelectString, dialogCaption);
    // The list hands back a text; the field holds its index.
    const auto index = [choices](const TFieldValue &v) -> TFieldValue {
        const Cp1251String *t = std::get_if<Cp1251String>(&v);
        const int i = t != nullptr ? int(choices.indexOf(ToQString(*t))) : -1;
        return i >= 0 ? TFieldValue(double(i)) : TFieldValue{};
    };
    const auto text = [choices](const TFieldValue &v) -> TFieldValue {
        const double *x = std::get_if<double>(&v);
        if (x == nullptr || choices.isEmpty())
            return {};
        // The stored index is converted with FloatToInt and clamped: with three choices a stored 5
        // shows the third text and -1 the first.
        const qsizetype i = std::clamp<qsizetype>(FloatToInt<int>(*x), 0, choices.size() - 1);
        return FromQString(choices[i]);
    };
    // Get and Set are captured by value as they were before this call, so the wrappers do not call
    // themselves.
    out.Get = [get = Get, text](TAbstractItem &i) { return get ? text(get(i)) : TFieldValue{}; };
    out.Set = [set = Set, index](TAbstractItem &i, const TFieldValue &v) {
        // A number passes through as an index; a text is looked up, and a text not in the list
        // becomes monostate, which is never stored.
        const TFieldValue n = std::holds_alternative<double>(v) ? v : index(v);
        if (set && !std::holds_alternative<std::monostate>(n))
            set(i, n);
    };
    out.Choices = [choices](TAbstractItem &) { return choices; };
    // Cleared so FormatValue shows the mapped text itself.
    out.Format = {};
    return out;
}

std::function<QString(const TFieldValue &)> FixedFormat(int decimals, int width) {
    return [decimals, width](const TFieldValue &v) {
        const double *x = std::get_if<double>(&v);
        return x != nullptr ? QString::fromStdString(FormatFixed(*x, decimals, width)) : QString();
    };
}

std::function<QString(const TFieldValue &)> ColourFormat() {
    return [](const TFieldValue &v) {
        const double *x = std::get_if<double>(&v);
        // Non-numbers and non-finite values show as empty text.
        return x != nullptr && std::isfinite(*x) ? ColourText(static_cast<D3DCOLOR>(*x)) : QString();
    };
}

std::function<QString(const TFieldValue &)> RefuseBelow(double least, const QString &message) {
    return [least, message](const TFieldValue &v) {
        const double *x = std::get_if<double>(&v);
        // Non-numbers and NaN are refused too: RefuseBelow(0, m) returns m for -1 and for NaN, and
        // an empty text for 0.
        return x != nullptr && std::isfinite(*x) && *x >= least ? QString() : message;
    };
}

// NaN counts as equal to NaN so a selection whose items all hold NaN is not marked different; the
// index check first means std::get on b cannot throw.
bool SameFieldValue(const TFieldValue &a, const TFieldValue &b) {
    if (a.index() != b.index())
        return false;
    if (const double *x = std::get_if<double>(&a)) {
        const double y = std::get<double>(b);
        return *x == y || (std::isnan(*x) && std::isnan(y));
    }
    if (const Cp1251String *x = std::get_if<Cp1251String>(&a))
        return *x == std::get<Cp1251String>(b);
    // The remaining alternative, monostate, carries no value, so two of them are equal.
    return true;
}

namespace {

// The spec's Format wins; otherwise numbers show as station text and texts as they are.
QString FormatValue(const TItemLineSpec &spec, const TFieldValue &v) {
    if (spec.Format)
        return spec.Format(v);
    if (const double *x = std::get_if<double>(&v))
        return ToQString(StationText(*x));
    if (const Cp1251String *t = std::get_if<Cp1251String>(&v))
        return ToQString(*t);
    return QString();
}

} // namespace

// Summary lines compute text and colour from the whole selection. Otherwise the focused item's
// value is shown, and the first other item that differs replaces it by *** or appends (***), in
// DifferentColour.
TLineText LineText(const TItemLineSpec &spec, std::span<TAbstractItem *const> selection) {
    TLineText out;
    if (spec.Summary) {
        out.Text = spec.Summary(selection, out.Colour);
        return out;
    }
    if (selection.empty() || !spec.Get)
        return out;
    TAbstractItem &focused = *selection.front();
    const TFieldValue value = spec.Get(focused);
    out.Text = FormatValue(spec, value);
    for (std::size_t i = 1; i < selection.size(); ++i)
        if (spec.CompareShown ? FormatValue(spec, spec.Get(*selection[i])) != out.Text
                              : !SameFieldValue(spec.Get(*selection[i]), value)) {
            out.Text = spec.AppendDifferent ? out.Text + QStringLiteral("(***)") : QStringLiteral("***");
            out.Colour = DifferentColour;
            return out;
        }
    // Reached only when every item agrees; an empty value or a focused item marked unreliable is
    // drawn in UndefinedColour.
    if (std::holds_alternative<std::monostate>(value) || (spec.Unreliable && spec.Unreliable(focused)))
        out.Colour = UndefinedColour;
    return out;
}

// Both the Validity rule and the optional ValidIf must hold; AllOfClass without OfClass accepts
// any non-empty selection.
bool LineValid(const TItemLineSpec &spec, std::span<TAbstractItem *const> selection) {
    bool valid = true;
    switch (spec.Validity) {
    case TLineValidity::Always:
        break;
    case TLineValidity::AllOfClass:
        valid = !selection.empty() && std::all_of(selection.begin(), selection.end(), [&](TAbstractItem *i) {
            return !spec.OfClass || spec.OfClass(*i);
        });
        break;
    case TLineValidity::ExactlyOne:
        valid = selection.size() == 1;
        break;
    }
    return valid && (!spec.ValidIf || spec.ValidIf(selection));
}

TInfoRow InfoRowOf(const TItemLineSpec &spec, TInfoStringAction **slot) {
    TInfoRow row;
    row.Name = spec.Name;
    row.Caption = spec.Caption;
    row.Category = spec.Category;
    row.Text = spec.TextColor;
    // Valid and Value copy the spec and read the selection at each call, so rows follow selection
    // changes without being rebuilt.
    row.Valid = [spec] { return LineValid(spec, EditorSelection()); };
    row.Value = [spec](TInfoStringAction &a) {
        const TLineText t = LineText(spec, EditorSelection());
        // An invalid colour keeps whatever text colour the action already had.
        if (t.Colour.isValid())
            a.TextColor = t.Colour;
        return t.Text;
    };
    // Only lines with an edit kind or their own click handler become clickable.
    if (spec.Click != TClickKind::None || spec.OnClick)
        row.Click = [spec] { EditLine(spec); };
    row.Slot = slot;
    return row;
}

void MakeItemLines(QObject *owner, std::span<const TItemLineSpec> specs) {
    for (const TItemLineSpec &spec : specs)
        MakeInfoFromRow(owner, InfoRowOf(spec));
}

namespace {

// Starting text for number dialogs: integers are truncated by the cast, singles and doubles use
// round-trip text so an unchanged Ok stores the same value; non-numbers start empty.
QString NumberText(const TFieldValue &v, TClickKind kind) {
    const double *x = std::get_if<double>(&v);
    if (x == nullptr || !std::isfinite(*x))
        return QString();
    switch (kind) {
    case TClickKind::EditInteger:
        return QString::number(static_cast<qlonglong>(*x));
    case TClickKind::EditSingle:
        return QString::fromStdString(SingleToStrRoundTrip(static_cast<float>(*x)));
    default:
        return QString::fromStdString(FloatToStrRoundTrip(*x));
    }
}

// The number typed; nothing (after the system's message) when it is none of the kind.
std::optional<double> ReadNumber(const QString &text, TClickKind kind) {
    const std::string entered = text.trimmed().toStdString();
    double parsed = 0;
    // Singles must fit a float and integers must be whole and within int32; e.g. 2.5 fails for
    // EditInteger and 1e39 fails for EditSingle.
    bool good = TryStrToFloat(entered, parsed) && std::isfinite(parsed);
    if (good && kind == TClickKind::EditSingle)
        good = std::fabs(parsed) <= std::numeric_limits<float>::max();
    if (good && kind == TClickKind::EditInteger)
        good = parsed == std::trunc(parsed) && std::fabs(parsed) <= std::numeric_limits<int32_t>::max();
    if (!good) {
        UserPrompts().ShowMessage(TPromptKind::Warning, QStringLiteral("Неверный формат числа."));
        return std::nullopt;
    }
    // Rounded to float precision so the stored number equals what a single-precision field keeps.
    if (kind == TClickKind::EditSingle)
        parsed = static_cast<float>(parsed);
    return parsed;
}

QColor ColourOf(const TFieldValue &v) {
    const double *x = std::get_if<double>(&v);
    // Non-numeric or non-finite values start the dialog at black, since only the low three bytes
    // are read.
    const uint32_t c = x != nullptr && std::isfinite(*x) ? static_cast<uint32_t>(*x) : 0xFF000000u;
    return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

// Asks the value of the focused item's line; true with chosen set on Ok.
bool AskValue(const TItemLineSpec &spec, TAbstractItem &focused, TFieldValue &chosen) {
    // The dialog follows spec.Click; each branch returns false on Cancel or unusable input and
    // then leaves chosen untouched.
    const TFieldValue current = spec.Get ? spec.Get(focused) : TFieldValue{};
    const QString caption = spec.DialogCaption ? spec.DialogCaption(focused) : spec.Caption;
    const QPoint pos = EditorPopupPosition();
    switch (spec.Click) {
    case TClickKind::EditString: {
        const Cp1251String *t = std::get_if<Cp1251String>(&current);
        QString text = t != nullptr ? ToQString(*t) : QString();
        Cp1251String typed;
        // Text that UserTextToCp1251 cannot convert cancels the edit as well.
        if (!UserPrompts().EditString(caption, pos, text) || !UserTextToCp1251(text, typed))
            return false;
        chosen = typed;
        return true;
    }
    case TClickKind::EditFloat:
    case TClickKind::EditSingle:
    case TClickKind::EditInteger: {
        QString text = NumberText(current, spec.Click);
        if (!UserPrompts().EditString(caption, pos, text))
            return false;
        const std::optional<double> number = ReadNumber(text, spec.Click);
        if (!number)
            return false;
        chosen = *number;
        return true;
    }
    case TClickKind::SelectString: {
        const QStringList items = spec.Choices ? spec.Choices(focused) : QStringList();
        const Cp1251String *t = std::get_if<Cp1251String>(&current);
        // The current text preselects its entry, or none when it is not in the list; the returned
        // index is range-checked before use.
        int index = t != nullptr ? int(items.indexOf(ToQString(*t))) : -1;
        Cp1251String picked;
        if (!UserPrompts().SelectString(pos, caption, items, index) || index < 0 || index >= items.size() ||
            !UserTextToCp1251(items[index], picked))
            return false;
        chosen = picked;
        return true;
    }
    case TClickKind::Colour: {
        QColor colour = ColourOf(current);
        // Custom colours are saved whether or not Ok was pressed.
        const bool ok = UserPrompts().ChooseColor(colour, CustomColours());
        SaveCustomColours();
        if (!ok || !colour.isValid())
            return false;
        // Stored as a number with alpha 255.
        chosen = static_cast<double>(
            MakeD3DColor(uint8_t(colour.red()), uint8_t(colour.green()), uint8_t(colour.blue()), 255));
        return true;
    }
    case TClickKind::None:
        break;
    }
    return false;
}

// A spec without Set changes nothing and marks nothing; otherwise the item's points are marked
// changed after each set.
void SetChanged(const TItemLineSpec &spec, TAbstractItem &item, const TFieldValue &value) {
    if (!spec.Set)
        return;
    spec.Set(item, value);
    item.Points.SetChanged(true);
}

} // namespace

// An OnClick handler replaces the whole flow. Otherwise the focused item is edited first, a
// refused value is reported and dropped, and with more than one item the question decides whether
// the others get the value.
void EditLine(const TItemLineSpec &spec) {
    if (spec.OnClick) {
        spec.OnClick();
        return;
    }
    const std::vector<TAbstractItem *> selection = EditorSelection();
    if (selection.empty() || spec.Click == TClickKind::None)
        return;
    TAbstractItem &focused = *selection.front();
    TFieldValue chosen;
    bool ok = AskValue(spec, focused, chosen);
    if (ok && spec.Refuse) {
        const QString refusal = spec.Refuse(chosen);
        if (!refusal.isEmpty()) {
            UserPrompts().ShowMessage(TPromptKind::Warning, refusal);
            ok = false;
        }
    }
    if (ok)
        SetChanged(spec, focused, chosen);
    // AfterOk asks only when a value was stored; AfterOkOrCancel asks also after Cancel or a
    // refusal. A single selected item is never asked about.
    const bool ask = selection.size() > 1 && (spec.Question == TApplyQuestion::AfterOkOrCancel ||
                                              (spec.Question == TApplyQuestion::AfterOk && ok));
    // RefreshBeforeQuestion redraws first so the focused item's new value is visible while the
    // user answers.
    if (ask && spec.RefreshBeforeQuestion)
        EditorRefresh();
    if (ask && UserPrompts().Ask(TPromptKind::Confirmation, spec.QuestionText, TPromptButtons::YesNo) ==
                   TPromptAnswer::Yes) {
        // After Cancel the others get what the focused item holds, exactly as stored.
        const TFieldValue value = ok ? chosen : (spec.Get ? spec.Get(focused) : TFieldValue{});
        // An empty value is not spread; each other item is set in selection order and marked
        // changed.
        if (!std::holds_alternative<std::monostate>(value))
            for (std::size_t i = 1; i < selection.size(); ++i)
                SetChanged(spec, *selection[i], value);
    }
    // The refresh runs even when nothing was changed.
    EditorRefresh();
}

// Channels are padded to width three; e.g. 0x00FF8000 gives "R 255; G 128; B   0;".
QString ColourText(D3DCOLOR colour) {
    return QString::asprintf("R %3d; G %3d; B %3d;", int((colour >> 16) & 0xFF), int((colour >> 8) & 0xFF),
                             int(colour & 0xFF));
}

namespace {

// Settings location shared by loading and saving the custom colours.
const Cp1251String ColoursSection("CustomColors");
const Cp1251String ColoursValue("List");

struct TCustomColourList {
    // Set before reading, so a failed read is not retried while the program runs.
    bool Loaded = false;
    std::vector<QColor> Colours;
};

TCustomColourList &ColourList() {
    static TCustomColourList list;
    return list;
}

} // namespace

// Returned by reference, so callers share the one list that SaveCustomColours writes out.
std::vector<QColor> &CustomColours() {
    TCustomColourList &list = ColourList();
    if (!list.Loaded) {
        list.Loaded = true;
        // One "ColorX=BBGGRR" entry per custom slot (hexadecimal, blue in the high byte).
        std::vector<Cp1251String> stored;
        try {
            RegReadStrings(ColoursSection, ColoursValue, stored);
        } catch (const std::exception &) {
            // A failed read leaves the list empty instead of failing the caller.
            stored.clear();
        }
        list.Colours = CustomColoursFromSettings(stored);
    }
    return list.Colours;
}

// Text after the first = (or the whole entry) is read as up to six hex digits, blue in the high
// byte; e.g. ColorA=0080FF gives red 255, green 128, blue 0. Entries with other characters or more
// digits are skipped.
std::vector<QColor> CustomColoursFromSettings(const std::vector<Cp1251String> &stored) {
    std::vector<QColor> colours;
    for (const Cp1251String &entry : stored) {
        const std::string &text = entry.Bytes();
        const std::size_t eq = text.find('=');
        const std::string hex = eq == std::string::npos ? text : text.substr(eq + 1);
        bool good = !hex.empty() && hex.size() <= 6;
        uint32_t bgr = 0;
        for (char ch : hex) {
            const int d = ch >= '0' && ch <= '9'   ? ch - '0'
                          : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                          : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                                                   : -1;
            good = good && d >= 0;
            // Digits are still accumulated after a bad character, but good stays false so the
            // entry is dropped.
            bgr = bgr * 16 + uint32_t(std::max(d, 0));
        }
        if (good)
            colours.push_back(QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF));
    }
    return colours;
}

void SaveCustomColours() {
    std::vector<Cp1251String> out;
    const std::vector<QColor> &colours = CustomColours();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const QColor &c = colours[i];
        // Same byte order the reader expects, so a saved list reads back unchanged.
        const uint32_t bgr = uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
        char buf[32];
        // Names run ColorA to ColorZ and repeat after 26 entries; the reader ignores the name
        // part.
        std::snprintf(buf, sizeof buf, "Color%c=%06X", char('A' + int(i % 26)), unsigned(bgr));
        out.emplace_back(buf);
    }
    try {
        RegWriteStrings(ColoursSection, ColoursValue, out);
    } catch (const std::exception &) {
        // Custom colours that cannot be kept are no reason to fail an edit.
    }
}

// ---- Pick modes

TPickMode::TPickMode(QObject *owner, const char *name, int cursor, TItemTypeSet types, bool onButtonUp)
    : TMouseEvents(owner), types_(types) {
    setObjectName(QString::fromLatin1(name));
    Cursor = cursor;
    // Only PickButton triggers Pick, on release or press as onButtonUp chooses.
    auto handler = [this](TMouseEvents *, const TMouseEventArgs &e) {
        if (e.Button == PickButton)
            Pick(e);
    };
    (onButtonUp ? OnMouseUp : OnMouseDown) = handler;
    // A mode destroyed while current clears the host's mouse mode, so the host does not keep
    // pointing at it.
    OnDestroy = [](TMouseEvents *self) {
        const TEditorHost &h = EditorHost();
        if (h.MouseMode && h.SetMouseMode && h.MouseMode() == self)
            h.SetMouseMode(nullptr);
    };
}

TPickMode::~TPickMode() = default;

// Remembers the mode in use so a one-shot Pick can restore it; entering while already current
// keeps no previous mode, so a one-shot pick then leaves none set.
void TPickMode::Enter() {
    const TEditorHost &h = EditorHost();
    previous_ = h.MouseMode ? h.MouseMode() : nullptr;
    if (previous_ == this)
        previous_ = nullptr;
    if (h.SetMouseMode)
        h.SetMouseMode(this);
    EditorRefresh();
}

void TPickMode::Pick(const TMouseEventArgs &e) {
    const TEditorHost &h = EditorHost();
    TStreetStructure *s = h.Street ? h.Street() : nullptr;
    TAbstractItem *found = nullptr;
    if (s != nullptr && h.ScreenToGround) {
        const TXYZ ground = h.ScreenToGround(e.X, e.Y);
        const double pixel = h.PixelSizeAt ? h.PixelSizeAt(e.X, e.Y) : 0;
        TItemTypeSet types = types_;
        // VisibleOnly narrows the searched types to the layers now shown.
        if (VisibleOnly && h.VisibleTypes)
            types &= h.VisibleTypes();
        // The search radius is ten pixels in ground units, e.g. 0.25 units per pixel gives 2.5;
        // with no known scale the radius is 0.
        found = s->FindNearestItem(ground, types, 10 * pixel);
    }
    // The guarded pointer is checked after Picked, so members are touched only if this mode still
    // exists.
    QPointer<TPickMode> self(this);
    // Picked gets nullptr when nothing lies within the radius or no street is active, so handlers
    // must allow it.
    if (Picked)
        Picked(found);
    EditorRefresh();
    // A one-shot mode hands the mouse back to the previous mode unless another mode already took
    // over; previous_ is guarded, so a destroyed previous mode gives null.
    if (self && !StaysCurrent && h.SetMouseMode && h.MouseMode && h.MouseMode() == this)
        h.SetMouseMode(previous_.data());
}

// ---- Reports

TReportTable MakeItemReport(const TReportSpec &spec, std::span<TAbstractItem *const> items) {
    // Reports filters items; Rows gives several rows per item, otherwise Row gives one, and each
    // row is tied to its item through ItemRowObject.
    TReportTable t = TReportTable::WithHeader(spec.Columns);
    for (TAbstractItem *item : items)
        if (!spec.Reports || spec.Reports(*item)) {
            if (spec.Rows)
                for (const std::vector<Cp1251String> &row : spec.Rows(*item))
                    t.AddRow(row, ItemRowObject(*item));
            else
                t.AddRow(spec.Row(*item), ItemRowObject(*item));
        }
    return t;
}

// Reports the current selection; with no active street nothing is shown.
void ShowItemReport(const TReportSpec &spec) {
    const TEditorHost &h = EditorHost();
    TStreetStructure *s = h.Street ? h.Street() : nullptr;
    if (s == nullptr)
        return;
    const std::vector<TAbstractItem *> items = EditorSelection();
    TStreetTableForm::ShowStreetTable(spec.Caption, MakeItemReport(spec, items), *s,
                                      h.WindowParent ? h.WindowParent() : nullptr);
}

// The side follows the sign of the offset: a positive offset asks for the left name. Station and
// offset come straight from the projection.
std::optional<TPointPlace> PointPlaceOnAxis(TAbstractItem &item, const TXYZ &point) {
    const std::optional<TAxisProjection> p = ProjectOnReferAxis(item, point);
    if (!p)
        return std::nullopt;
    // At offset 0 the point counts as right of the axis.
    return TPointPlace{SideName(item.GetReferAxis(), p->Offset > 0), p->Station, p->Offset};
}

void ShowReportTable(const QString &caption, const TReportTable &table) {
    const TEditorHost &h = EditorHost();
    TStreetStructure *s = h.Street ? h.Street() : nullptr;
    if (s != nullptr)
        TStreetTableForm::ShowStreetTable(caption, table, *s, h.WindowParent ? h.WindowParent() : nullptr);
}

// The item's refer axis projects the point; no axis or a failed projection gives nothing, and only
// the along distance and offset are kept.
std::optional<TAxisProjection> ProjectOnReferAxis(TAbstractItem &item, const TXYZ &point) {
    TAbstractItem *axis = item.GetReferAxis();
    float t = 0, along = 0, offset = 0;
    if (!axis || !axis->Points.Project(point, t, along, offset))
        return std::nullopt;
    return TAxisProjection{along, offset};
}

// Guide axes supply their own side names; any other axis, or none, gets the default names.
Cp1251String SideName(const TAbstractItem *axis, bool left) {
    const auto *info = dynamic_cast<const TGuideAxisInfo *>(axis);
    if (left)
        return info ? info->GetLeftSideName() : DefaultLeftSideName();
    return info ? info->GetRightSideName() : DefaultRightSideName();
}

// Five cells: axis name, side, first and last station (both empty when the span is unknown) and
// the given length.
std::vector<Cp1251String> AxisReportCells(TAbstractItem &item, double length) {
    const TItemAxisPlace place = ItemAxisPlace(item);
    const bool known = place.Span.Known();
    return {item.GetReferAxisName(), place.Side, known ? StationText(place.Span.First) : Cp1251String(),
            known ? StationText(place.Span.Last) : Cp1251String(), StationText(length)};
}

Cp1251String MeasureText(double value) {
    // -1 is how measures say "not measured".
    return value == -1 ? Cp1251String() : StationText(value);
}

// The separator appears only when both notes are present; e.g. "a" and an empty note give "a".
Cp1251String JoinNote(const Cp1251String &first, const Cp1251String &second) {
    if (!first.Empty() && !second.Empty())
        return first + Cp1251String("; ") + second;
    return first.Empty() ? second : first;
}

/*
 * Answers user prompts from a queue of prepared answers instead of showing dialogs. Each builder
 * method fills one TAnswer of its kind and appends it through Queue, returning the object so calls
 * can be chained. Each prompt method first records what it was offered in a last* field, then
 * calls Take. Take logs the question and pops the front answer only when its kind matches.
 * Otherwise the question goes to the unexpected list and the prompt returns its cancel result.
 * Answers are therefore used strictly in order.
 */
#include "shell/ScriptedPrompts.h"

// Answers are appended at the back and Take reads from the front, so they are used first in, first
// out.
TScriptedPrompts &TScriptedPrompts::Queue(TAnswer answer) {
    script_.push_back(std::move(answer));
    return *this;
}

TScriptedPrompts &TScriptedPrompts::Answer(TPromptAnswer answer) {
    TAnswer a;
    a.Kind = TKind::Ask;
    a.Button = answer;
    return Queue(a);
}

TScriptedPrompts &TScriptedPrompts::EnterText(const QString &text) {
    TAnswer a;
    a.Kind = TKind::Edit;
    a.Text = text;
    return Queue(a);
}

TScriptedPrompts &TScriptedPrompts::CancelText() {
    TAnswer a;
    a.Kind = TKind::Edit;
    // Only Ok changes here. Text stays empty, which EditString never reads because it checks Ok
    // first.
    a.Ok = false;
    return Queue(a);
}

// The index still reaches the caller when ok is false, because SelectString writes it before
// returning Ok.
TScriptedPrompts &TScriptedPrompts::Select(int index, bool ok) {
    TAnswer a;
    a.Kind = TKind::Select;
    a.Index = index;
    a.Ok = ok;
    return Queue(a);
}

TScriptedPrompts &TScriptedPrompts::TypeSet(const TItemTypeSet &set, bool ok) {
    TAnswer a;
    a.Kind = TKind::TypeSet;
    a.Set = set;
    a.Ok = ok;
    return Queue(a);
}

TScriptedPrompts &TScriptedPrompts::Menu(int index) {
    TAnswer a;
    a.Kind = TKind::Menu;
    a.Index = index;
    return Queue(a);
}

TScriptedPrompts &TScriptedPrompts::TypeFloats(std::vector<double> values, bool ok) {
    TAnswer a;
    a.Kind = TKind::Floats;
    a.Values = std::move(values);
    a.Ok = ok;
    return Queue(a);
}

TScriptedPrompts &TScriptedPrompts::Files(QStringList files) {
    TAnswer a;
    a.Kind = TKind::Files;
    a.List = std::move(files);
    return Queue(a);
}

// ChooseFiles also refuses an empty list, so Files({}) ends the same way as this.
TScriptedPrompts &TScriptedPrompts::CancelFiles() {
    TAnswer a;
    a.Kind = TKind::Files;
    a.Ok = false;
    return Queue(a);
}

// There is no cancel builder here: ChooseDirectory treats an empty path as cancel, so
// Directory("") plays that part.
TScriptedPrompts &TScriptedPrompts::Directory(const QString &dir) {
    TAnswer a;
    a.Kind = TKind::Directory;
    a.Text = dir;
    return Queue(a);
}

TScriptedPrompts &TScriptedPrompts::Picture(const QString &file) {
    TAnswer a;
    a.Kind = TKind::Picture;
    a.Text = file;
    return Queue(a);
}

TScriptedPrompts &TScriptedPrompts::Colour(const QColor &colour, std::vector<QColor> custom) {
    TAnswer a;
    a.Kind = TKind::Colour;
    a.Colour = colour;
    a.Custom = std::move(custom);
    return Queue(a);
}

TScriptedPrompts &TScriptedPrompts::CancelColour() {
    TAnswer a;
    a.Kind = TKind::Colour;
    a.Ok = false;
    return Queue(a);
}

TScriptedPrompts &TScriptedPrompts::Check(QList<int> ticked, bool ok) {
    TAnswer a;
    a.Kind = TKind::Check;
    a.Ticked = std::move(ticked);
    a.Ok = ok;
    return Queue(a);
}

// An alignment outside 0..255, such as -1, leaves the caller's value untouched, because
// ChooseAlignment only writes values in that range.
TScriptedPrompts &TScriptedPrompts::Align(int alignment, bool ok) {
    TAnswer a;
    a.Kind = TKind::Align;
    a.Index = alignment;
    a.Ok = ok;
    return Queue(a);
}

TScriptedPrompts &TScriptedPrompts::Strings(QStringList lines, bool ok) {
    TAnswer a;
    a.Kind = TKind::Strings;
    a.List = std::move(lines);
    a.Ok = ok;
    return Queue(a);
}

TScriptedPrompts &TScriptedPrompts::PrinterSettings(const TPrinterDevMode &mode, bool ok) {
    TAnswer a;
    a.Kind = TKind::DevMode;
    a.DevMode = mode;
    a.Ok = ok;
    return Queue(a);
}

// The question is logged before the kind check, so an unexpected question shows in both Log and
// Unexpected. A mismatched front answer is not dropped. With [Edit, Ask] queued and an Ask asked
// first, the Ask is recorded as unexpected and gets nothing; the Edit stays at the front.
std::optional<TScriptedPrompts::TAnswer> TScriptedPrompts::Take(TKind kind, const QString &question) {
    log_ += question;
    if (script_.empty() || script_.front().Kind != kind) {
        unexpected_ += question;
        return std::nullopt;
    }
    TAnswer a = std::move(script_.front());
    script_.pop_front();
    return a;
}

// Messages take nothing from the queue, so they can never consume or mismatch an answer.
void TScriptedPrompts::ShowMessage(TPromptKind, const QString &text) {
    log_ += QStringLiteral("message: ") + text;
    messages_ += text;
}

TPromptAnswer TScriptedPrompts::Ask(TPromptKind, const QString &text, TPromptButtons buttons) {
    const auto a = Take(TKind::Ask, QStringLiteral("ask: ") + text);
    if (a)
        return a->Button;
    // Without an answer, the reply depends on the buttons: No for YesNo, Ok for Ok alone, and
    // Cancel for any other set.
    return buttons == TPromptButtons::YesNo ? TPromptAnswer::No
           : buttons == TPromptButtons::Ok  ? TPromptAnswer::Ok
                                            : TPromptAnswer::Cancel;
}

bool TScriptedPrompts::EditString(const QString &caption, const QPoint &, QString &text) {
    // The default is stored before Take, so LastEditDefault holds the starting text even when no
    // answer matched.
    lastEditDefault_ = text;
    const auto a = Take(TKind::Edit, QStringLiteral("edit: ") + caption + QStringLiteral(" = ") + text);
    if (!a || !a->Ok)
        return false;
    text = a->Text;
    return true;
}

bool TScriptedPrompts::SelectString(const QPoint &, const QString &caption, const QStringList &items,
                                    int &index) {
    lastItems_ = items;
    lastSelectIndex_ = index;
    const auto a = Take(TKind::Select, QStringLiteral("select: ") + caption);
    if (!a)
        return false;
    // The index is written even when the answer says Cancel; only the return value tells the two
    // apart.
    index = a->Index;
    return a->Ok;
}

bool TScriptedPrompts::EditTypeSet(const QString &caption, const TItemTypeSet &fullSet, TItemTypeSet &set) {
    lastFullSet_ = fullSet;
    const auto a = Take(TKind::TypeSet, QStringLiteral("types: ") + caption);
    if (!a || !a->Ok)
        return false;
    set = a->Set;
    return true;
}

int TScriptedPrompts::PopupEntries(const std::vector<TMenuEntry> &entries) {
    // The flags are rebuilt after the base call returns, so they describe these entries. A
    // separator or a disabled entry gives false.
    const int chosen = IUserPrompts::PopupEntries(entries);
    lastMenuEnabled_.clear();
    for (const TMenuEntry &e : entries)
        lastMenuEnabled_.push_back(e.Enabled && !e.IsSeparator());
    return chosen;
}

int TScriptedPrompts::PopupMenu(const QStringList &entries) {
    lastMenu_ = entries;
    // Here every entry counts as enabled; PopupEntries overwrites this with the real flags after
    // its base call.
    lastMenuEnabled_.assign(std::size_t(entries.size()), true);
    const auto a = Take(TKind::Menu, QStringLiteral("menu: ") + entries.join(QStringLiteral(" | ")));
    // An out-of-range answer gives -1. For example, index 3 on a three-entry menu returns -1, as
    // does a missing answer.
    return a && a->Index >= 0 && a->Index < entries.size() ? a->Index : -1;
}

bool TScriptedPrompts::EditFloatLive(const QPoint &, const QString &caption, double value,
                                     const std::function<void(double)> &callback) {
    const auto a = Take(TKind::Floats, QStringLiteral("number: ") + caption);
    double last = value;
    if (a)
        for (double v : a->Values) {
            last = v;
            if (callback)
                callback(v);
        }
    if (callback)
        callback(a && a->Ok ? last : value);
    return a && a->Ok;
}

bool TScriptedPrompts::ChooseFiles(const TFileDialogRequest &request, QStringList &files) {
    lastFileRequest_ = request;
    const auto a = Take(TKind::Files,
                        QStringLiteral("files: ") + request.Title + QStringLiteral(" = ") + request.FileName);
    // An Ok answer with no files still counts as cancel, and files keeps what the caller passed.
    if (!a || !a->Ok || a->List.isEmpty())
        return false;
    files = a->List;
    return true;
}

bool TScriptedPrompts::ChooseDirectory(const QString &caption, QString &dir) {
    const auto a = Take(TKind::Directory, QStringLiteral("directory: ") + caption);
    if (!a || a->Text.isEmpty())
        return false;
    dir = a->Text;
    return true;
}

bool TScriptedPrompts::ChoosePicture(const QString &caption, QString &file) {
    const auto a = Take(TKind::Picture, QStringLiteral("picture: ") + caption);
    if (!a || a->Text.isEmpty())
        return false;
    file = a->Text;
    return true;
}

bool TScriptedPrompts::ChooseColor(QColor &colour, std::vector<QColor> &customColours) {
    lastColour_ = colour;
    lastCustom_ = customColours;
    const auto a = Take(TKind::Colour, QStringLiteral("colour: ") + colour.name());
    if (!a || !a->Ok)
        return false;
    colour = a->Colour;
    // An empty custom list leaves the caller's custom colours as they were; only a given list
    // replaces them.
    if (!a->Custom.empty())
        customColours = a->Custom;
    return true;
}

bool TScriptedPrompts::CheckItems(const QString &caption, const QString &, const QStringList &items,
                                  QList<bool> &checked) {
    lastCheckItems_ = items;
    lastCheckTicks_ = checked;
    const auto a = Take(TKind::Check, QStringLiteral("check: ") + caption + QStringLiteral(" = ") +
                                          items.join(QStringLiteral(" | ")));
    if (!a || !a->Ok)
        return false;
    // The ticks are rebuilt from scratch and indices outside the items are ignored. Three items
    // with ticked {0, 5} give {true, false, false}.
    checked = QList<bool>(items.size(), false);
    for (int i : a->Ticked)
        if (i >= 0 && i < items.size())
            checked[i] = true;
    return true;
}

bool TScriptedPrompts::ChooseAlignment(const QString &caption, const QPoint &, uint8_t &alignment) {
    lastAlignment_ = alignment;
    const auto a = Take(TKind::Align, QStringLiteral("align: ") + caption);
    if (!a)
        return false;
    // The value is written only within 0..255, so -1 keeps the starting alignment. Ok is still
    // returned as queued.
    if (a->Index >= 0 && a->Index <= 255)
        alignment = static_cast<uint8_t>(a->Index);
    return a->Ok;
}

bool TScriptedPrompts::EditStrings(QStringList &lines) {
    lastStrings_ = lines;
    const auto a = Take(TKind::Strings, QStringLiteral("strings: ") + lines.join(QStringLiteral(" | ")));
    if (!a || !a->Ok)
        return false;
    lines = a->List;
    return true;
}

bool TScriptedPrompts::EditPrinterSettings(const QString &printer, bool fromStored, TPrinterDevMode &mode) {
    // The offered settings are recorded only when they came from stored settings. Otherwise the
    // record is empty, meaning the printer's defaults.
    lastDevMode_ = fromStored ? std::optional<TPrinterDevMode>(mode) : std::nullopt;
    const auto a = Take(TKind::DevMode, QStringLiteral("printer: ") + printer);
    if (!a || !a->Ok)
        return false;
    mode = a->DevMode;
    return true;
}

TScriptedPrompts &TScriptedPrompts::Font(const QString &family, uint8_t style, bool ok) {
    TAnswer a;
    a.Kind = TKind::Font;
    a.Text = family;
    // The style travels in the Index field, since TAnswer has no field of its own for it.
    a.Index = style;
    a.Ok = ok;
    return Queue(a);
}

TScriptedPrompts &TScriptedPrompts::Input(const QString &text, bool ok) {
    TAnswer a;
    a.Kind = TKind::Input;
    a.Text = text;
    a.Ok = ok;
    return Queue(a);
}

TScriptedPrompts &TScriptedPrompts::Bitmap(const QString &file, bool ok) {
    TAnswer a;
    a.Kind = TKind::Bitmap;
    a.Text = file;
    a.Ok = ok;
    return Queue(a);
}

bool TScriptedPrompts::ChooseFont(QString &family, uint8_t &style) {
    lastFont_ = family;
    lastFontStyle_ = style;
    const auto a = Take(TKind::Font, QStringLiteral("font: ") + family);
    if (!a || !a->Ok)
        return false;
    family = a->Text;
    // Only the low four bits reach the caller. For example, style 0x13 becomes 0x03.
    style = static_cast<uint8_t>(a->Index & 0x0F);
    return true;
}

bool TScriptedPrompts::InputBox(const QString &caption, const QString &prompt, QString &text) {
    lastInput_ = text;
    const auto a = Take(TKind::Input, QStringLiteral("input: ") + caption + QStringLiteral(" / ") + prompt);
    if (!a || !a->Ok)
        return false;
    text = a->Text;
    return true;
}

bool TScriptedPrompts::ChooseBitmap(QString &file) {
    lastBitmap_ = file;
    const auto a = Take(TKind::Bitmap, QStringLiteral("bitmap: ") + file);
    if (!a || !a->Ok)
        return false;
    file = a->Text;
    return true;
}

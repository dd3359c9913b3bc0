/*
 * Holds the default answers of the prompt interface and the switch that decides who answers. The
 * optional dialogs answer Cancel unless an implementation overrides them, while menus are reduced
 * to caption lists, so any implementation that has PopupMenu can also serve ExecMenu and
 * PopupEntries. One function-local pointer holds the installed prompts. UserPrompts falls back to
 * a single Qt implementation made on first use, and the guard swaps the pointer in and restores it
 * in reverse order of construction.
 */
#include "shell/UserPrompts.h"

#include "engine/Cp1251Qt.h"
#include "shell/QtUserPrompts.h"

#include <QAction>
#include <QMenu>

IUserPrompts::~IUserPrompts() = default;

bool IUserPrompts::ChooseColor(QColor &, std::vector<QColor> &) {
    return false;
}

bool IUserPrompts::ChooseAlignment(const QString &, const QPoint &, uint8_t &) {
    return false;
}

bool IUserPrompts::EditStrings(QStringList &) {
    return false;
}

bool IUserPrompts::ChooseFont(QString &, uint8_t &) {
    return false;
}

bool IUserPrompts::InputBox(const QString &, const QString &, QString &) {
    return false;
}

bool IUserPrompts::ChooseBitmap(QString &) {
    return false;
}

// Hidden actions are left out of both vectors, so the chosen index counts only visible ones and
// maps straight back through actions; separators become "-" captions, which PopupEntries never
// returns.
QAction *IUserPrompts::ExecMenu(QMenu &menu, const QPoint &) {
    std::vector<TMenuEntry> entries;
    std::vector<QAction *> actions;
    for (QAction *a : menu.actions()) {
        if (!a->isVisible())
            continue;
        entries.push_back({a->isSeparator() ? QStringLiteral("-") : a->text(), a->isEnabled()});
        actions.push_back(a);
    }
    const int chosen = PopupEntries(entries);
    return chosen >= 0 && chosen < int(actions.size()) ? actions[std::size_t(chosen)] : nullptr;
}

bool IUserPrompts::EditPrinterSettings(const QString &, bool, TPrinterDevMode &) {
    return false;
}

int IUserPrompts::PopupEntries(const std::vector<TMenuEntry> &entries) {
    QStringList captions;
    for (const TMenuEntry &e : entries)
        captions << e.Caption;
    const int chosen = PopupMenu(captions);
    // An out-of-range answer from PopupMenu counts as no choice, as does a separator or a disabled
    // entry: for entries "A", "-", "B" an answer of 1 gives -1.
    if (chosen < 0 || chosen >= int(entries.size()))
        return -1;
    const TMenuEntry &e = entries[std::size_t(chosen)];
    return e.Enabled && !e.IsSeparator() ? chosen : -1;
}

namespace {

IUserPrompts *&Installed() {
    static IUserPrompts *prompts = nullptr;
    return prompts;
}

} // namespace

IUserPrompts &UserPrompts() {
    if (IUserPrompts *p = Installed())
        return *p;
    static TQtUserPrompts qtPrompts;
    return qtPrompts;
}

void SetUserPrompts(IUserPrompts *prompts) {
    Installed() = prompts;
}

TUserPromptsGuard::TUserPromptsGuard(IUserPrompts &prompts) : previous_(Installed()) {
    Installed() = &prompts;
}

TUserPromptsGuard::~TUserPromptsGuard() {
    Installed() = previous_;
}

bool UserTextToCp1251(const QString &text, Cp1251String &out) {
    if (TryFromQString(text, out))
        return true;
    QString bad;
    // This runs only after the whole conversion failed, to find the first character to name in the
    // warning. A valid surrogate pair is named as one character, and a lone surrogate or any unit
    // without a code-page-1251 form is named by itself.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            bad = text.mid(i, 2);
            break;
        }
        if (c.isSurrogate() || UnicodeToCp1251(c.unicode()) < 0) {
            bad = QString(c);
            break;
        }
    }
    UserPrompts().ShowMessage(
        TPromptKind::Warning,
        QStringLiteral("Символ «%1» не может быть сохранен. Текст не принят.").arg(bad));
    return false;
}

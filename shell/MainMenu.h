#pragma once
// The main window's menu bar as one table: every menu and entry with its object name, caption, the menu it
// belongs to and what it does, in the order the bar shows them. Entries whose window belongs to a later
// part of the program carry no handler here; that part binds one by name when it starts (BindMenuEntry),
// and until then the entry is disabled. Inert entries keep their names and captions but stay disabled, so
// every enabled entry reaches working code.
#include <QString>

#include <cstdint>
#include <functional>
#include <span>

class QAction;
class QObject;
class TMainForm;

enum class TMenuRowKind : uint8_t {
    Menu,      // a menu of its own (the bar's menus and submenus)
    Entry,     // enabled exactly when a handler exists (its own, or one bound later)
    FormEntry, // made by the window's form and bound to one of its actions there
    Separator,
    Inert,  // shown, disabled: no effect
    Hidden, // neither shown nor enabled
};

struct TMainMenuRow {
    const char *Name;
    const char *Caption;
    // The menu the row belongs to ("MainMenu" for the bar itself).
    const char *Menu;
    TMenuRowKind Kind;
    void (*Run)(TMainForm &);
};

std::span<const TMainMenuRow> MainMenuRows();

// Makes the bar's menus and entries from the table (reusing those the window's form made) in the table's
// order; the entries other parts add later go after them.
void BuildMainMenu(TMainForm &form);

// The entry runs code of its own or bound by a later part of the program.
bool MenuEntryHasHandler(const QAction &entry);

// The entry of that name in the bar runs `run` (while `context` lives) and is enabled; false when the bar
// has no entry of that name or the entry is inert or hidden.
bool BindMenuEntry(TMainForm &form, const QString &name, QObject *context, std::function<void()> run);

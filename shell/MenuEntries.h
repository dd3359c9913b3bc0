#pragma once
// Entries that a part of the program adds to the main window's menus: a table of rows (action name, caption,
// menu, what it does) made into actions held by their menus, and a start-up module that makes them.
#include <QObject>
#include <QPointer>

#include <span>
#include <vector>

class QAction;
class TMainForm;

struct TMenuEntryRow {
    const char *Name, *Caption, *Menu;
    void (*Run)(TMainForm &);
};

// The actions of the rows: an entry of the menu bar's table of the same name runs the row while the module
// lives; any other row becomes an entry at the end of its menu (rows whose menu the window lacks are left
// out), which goes when the module goes.
class TMenuEntriesModule : public QObject {
    Q_OBJECT
public:
    TMenuEntriesModule(TMainForm &form, std::span<const TMenuEntryRow> rows);
    ~TMenuEntriesModule() override;

private:
    std::vector<QPointer<QAction>> actions_;
};

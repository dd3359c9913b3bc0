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

// The actions of the rows, each in the menu of its row (rows whose menu the window lacks are left out);
// they go when the module goes.
class TMenuEntriesModule : public QObject {
    Q_OBJECT
public:
    TMenuEntriesModule(TMainForm &form, std::span<const TMenuEntryRow> rows);
    ~TMenuEntriesModule() override;

private:
    std::vector<QPointer<QAction>> actions_;
};

#include "shell/InterfaceTexts.h"

#include "shell/FloatingActions.h"
#include "shell/InfoStringActions.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <unordered_set>

namespace {

using TTexts = std::vector<std::pair<QString, QString>>;

const QString Caption = QStringLiteral("Caption"), Hint = QStringLiteral("Hint");

TTexts Pair(const QString &caption, const QString &hint) {
    return {{Caption, caption}, {Hint, hint}};
}

template <class T> bool Is(const QObject &o) {
    return qobject_cast<const T *>(&o) != nullptr;
}

// The tab widget whose page the widget is, with the page's index.
QTabWidget *TabOwner(const QObject &o, int &index) {
    const auto *page = qobject_cast<const QWidget *>(&o);
    const auto *stack = page ? qobject_cast<const QStackedWidget *>(page->parentWidget()) : nullptr;
    auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    index = tabs ? tabs->indexOf(const_cast<QWidget *>(page)) : -1;
    return index >= 0 ? tabs : nullptr;
}

// A window of its own; a menu pops up as a window but belongs to the window of its bar.
bool IsTopWindow(const QObject &o) {
    const auto *w = qobject_cast<const QWidget *>(&o);
    return w && w->isWindow() && w->windowType() != Qt::Popup;
}

// A caption read and written through the class's own pair of members; the hint is the tool tip.
template <class T, QString (T::*Get)() const> TTexts Texts(const QObject &o) {
    const auto &object = static_cast<const T &>(o);
    return Pair((object.*Get)(), object.toolTip());
}
template <class T, void (T::*Set)(const QString &)>
void Write(QObject &o, const QString &p, const QString &t) {
    auto &object = static_cast<T &>(o);
    p == Caption ? (object.*Set)(t) : object.setToolTip(t);
}

const std::vector<TTextClassRow> Table = {
    {"window", IsTopWindow, Texts<QWidget, &QWidget::windowTitle>, Write<QWidget, &QWidget::setWindowTitle>},
    {"tab page",
     [](const QObject &o) {
         int i = 0;
         return TabOwner(o, i) != nullptr;
     },
     [](const QObject &o) {
         int i = 0;
         const QTabWidget *tabs = TabOwner(o, i);
         return Pair(tabs->tabText(i), tabs->tabToolTip(i));
     },
     [](QObject &o, const QString &p, const QString &t) {
         int i = 0;
         if (QTabWidget *tabs = TabOwner(o, i))
             p == Caption ? tabs->setTabText(i, t) : tabs->setTabToolTip(i, t);
     }},
    {"group box", Is<QGroupBox>, Texts<QGroupBox, &QGroupBox::title>, Write<QGroupBox, &QGroupBox::setTitle>},
    {"label", Is<QLabel>, Texts<QLabel, &QLabel::text>, Write<QLabel, &QLabel::setText>},
    // A menu's caption is its title; an entry that is an action of its own is listed as that action.
    {"menu entry", Is<QMenu>, Texts<QMenu, &QMenu::title>, Write<QMenu, &QMenu::setTitle>},
    // A button that shows an action has the action's texts: the action is listed instead.
    {"tool button", Is<QAbstractButton>,
     [](const QObject &o) {
         const auto *tool = qobject_cast<const QToolButton *>(&o);
         return tool && tool->defaultAction() ? TTexts{} : Texts<QAbstractButton, &QAbstractButton::text>(o);
     },
     Write<QAbstractButton, &QAbstractButton::setText>},
    {"check box", Is<QCheckBox>, Texts<QAbstractButton, &QAbstractButton::text>,
     Write<QAbstractButton, &QAbstractButton::setText>},
    {"radio button", Is<QRadioButton>, Texts<QAbstractButton, &QAbstractButton::text>,
     Write<QAbstractButton, &QAbstractButton::setText>},
    {"QAction", Is<QAction>,
     [](const QObject &o) {
         const auto &a = static_cast<const QAction &>(o);
         // A separator has no text; a menu's own action is the menu's.
         if (a.isSeparator() || a.menu() != nullptr)
             return TTexts{};
         // An action without a hint of its own shows one made from its caption: no text to translate.
         const QAction captionOnly(a.text());
         return a.toolTip() == captionOnly.toolTip() ? TTexts{{Caption, a.text()}}
                                                     : Texts<QAction, &QAction::text>(o);
     },
     Write<QAction, &QAction::setText>},
    {"TFloatingAction", Is<TFloatingAction>, Texts<QAction, &QAction::text>,
     Write<QAction, &QAction::setText>},
    {"TInfoStringAction", Is<TInfoStringAction>, Texts<QAction, &QAction::text>,
     [](QObject &o, const QString &p, const QString &t) {
         auto &a = static_cast<TInfoStringAction &>(o);
         if (p == Caption && !a.property(DesignedCaptionProperty).isValid())
             a.setProperty(DesignedCaptionProperty, a.text());
         Write<QAction, &QAction::setText>(o, p, t);
     }},
};

struct TTextWindow {
    const char *ClassName;
    std::function<QWidget *()> Make;
};

std::vector<TTextWindow> &TextWindows() {
    static std::vector<TTextWindow> windows;
    return windows;
}

std::vector<QPointer<QObject>> &TextOwners() {
    static std::vector<QPointer<QObject>> owners;
    return owners;
}

// A form of its own inside a window: one of our classes, not a toolkit widget.
bool IsNestedForm(const QObject &o) {
    const char *name = o.metaObject()->className();
    return o.isWidgetType() && name[0] == 'T' && !o.objectName().isEmpty();
}

void Walk(QObject *o, std::vector<QObject *> &out, std::unordered_set<QObject *> &seen) {
    if (!seen.insert(o).second)
        return;
    out.push_back(o);
    for (QObject *child : o->children())
        Walk(child, out, seen);
}

} // namespace

const std::vector<TTextClassRow> &TextClassTable() {
    return Table;
}

const TTextClassRow *TextClassOf(const QObject &object) {
    for (auto row = Table.rbegin(); row != Table.rend(); ++row)
        if (row->Fits(object))
            return &*row;
    return nullptr;
}

QString NamePathOf(const QObject &object) {
    // Up to the window (or the object without a parent: a start-up module), the nested forms on the way.
    QStringList names;
    const QObject *o = &object;
    while (true) {
        const QObject *parent = o->parent();
        if (IsTopWindow(*o) || parent == nullptr || parent == qApp)
            break;
        if (o == &object || IsNestedForm(*o))
            names.prepend(o->objectName());
        o = parent;
    }
    names.prepend(QString::fromLatin1(o->metaObject()->className()));
    return names.join(u'\\');
}

QString TextKey(const QObject &object, const QString &property) {
    return NamePathOf(object) + u':' + QString::fromLatin1(object.metaObject()->className()) + u'~' +
           property;
}

std::vector<QObject *> ProgramObjects() {
    std::vector<QObject *> out;
    std::unordered_set<QObject *> seen;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->parentWidget() == nullptr)
            Walk(w, out, seen);
    for (const QPointer<QObject> &owner : TextOwners())
        if (owner)
            Walk(owner, out, seen);
    for (TFloatingAction *a : TFloatingAction::All())
        Walk(a, out, seen);
    for (TInfoStringAction *a : TInfoStringAction::All())
        Walk(a, out, seen);
    return out;
}

std::vector<TDesignedText> DesignedTexts() {
    std::vector<TDesignedText> texts;
    for (QObject *o : ProgramObjects()) {
        const TTextClassRow *row = o->objectName().isEmpty() ? nullptr : TextClassOf(*o);
        if (!row)
            continue;
        for (const auto &[property, text] : row->Read(*o))
            if (!text.isEmpty())
                texts.push_back({TextKey(*o, property), text});
    }
    return texts;
}

void RegisterTextWindow(const char *className, std::function<QWidget *()> make) {
    auto &windows = TextWindows();
    if (std::none_of(windows.begin(), windows.end(),
                     [&](const TTextWindow &w) { return std::string_view(w.ClassName) == className; }))
        windows.push_back({className, std::move(make)});
}

std::vector<QWidget *> MakeTextWindows() {
    std::vector<QWidget *> made;
    for (const TTextWindow &w : TextWindows())
        try {
            if (QWidget *window = w.Make())
                made.push_back(window);
        } catch (const std::exception &e) {
            // A window that cannot be made without its context leaves its texts out, and says so.
            qWarning("%s: %s", w.ClassName, e.what());
        }
    return made;
}

void AddTextOwner(QObject *owner) {
    TextOwners().push_back(owner);
}

void RemoveTextOwner(QObject *owner) {
    std::erase_if(TextOwners(), [owner](const QPointer<QObject> &o) { return !o || o == owner; });
}

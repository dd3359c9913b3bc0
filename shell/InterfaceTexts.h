#pragma once
// The translatable texts of the running program: which objects have them (a table of classes, the last row
// that fits an object wins), the key of each text, and the walk over every object the program has.
//
// Key: NamePath ":" ClassName "~" Property. NamePath is the class of the object's window (or of the start-up
// module that owns it), then "\" and the object name of every nested form between and of the object itself;
// a window alone is its class. ClassName is the object's class; Property is "Caption" or "Hint". Objects
// without a name have no key.
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QObject;
class QWidget;

// The property in which an info line keeps the caption it was designed with once a translation gives it
// another (its shown-or-not choice is stored under the designed one).
constexpr const char *DesignedCaptionProperty = "DesignedCaption";

struct TTextClassRow {
    const char *Name;
    // The object is of the row's kind.
    bool (*Fits)(const QObject &);
    // The object's (property, text) pairs, "Caption" first; none when the row declines the object.
    std::vector<std::pair<QString, QString>> (*Read)(const QObject &);
    void (*Write)(QObject &, const QString &property, const QString &text);
};

const std::vector<TTextClassRow> &TextClassTable();
// The last row that fits; nullptr when none does.
const TTextClassRow *TextClassOf(const QObject &object);

QString NamePathOf(const QObject &object);
QString TextKey(const QObject &object, const QString &property);

// Every object of the program in a depth-first walk (its windows with their children, then the objects of
// the start-up modules and every floating action and info line not met yet), each once.
std::vector<QObject *> ProgramObjects();
// The keys and texts of every translatable object, in the walk's order.
struct TDesignedText {
    QString Key, Text;
};
std::vector<TDesignedText> DesignedTexts();

// Windows the translation knows of though none may be open: each registration makes one (and the caller
// frees it) for the list of designed texts.
void RegisterTextWindow(const char *className, std::function<QWidget *()> make);
// Makes one of every registered window (parented to nothing; the caller frees them).
std::vector<QWidget *> MakeTextWindows();
// Objects owned by no window (start-up modules), walked after the windows.
void AddTextOwner(QObject *owner);
void RemoveTextOwner(QObject *owner);

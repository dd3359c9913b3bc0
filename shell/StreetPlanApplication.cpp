/*
 * Sets up the application object: it installs the toolkit's Russian translation when it can be
 * loaded, and it passes every event through CallGuarded. An exception from any handler is then
 * reported by Report and swallowed.
 */
#include "shell/StreetPlanApplication.h"

#include "shell/UserPrompts.h"

#include <QLibraryInfo>
#include <QTranslator>
#include <QtGlobal>

#include <exception>

namespace {

// Set only for the span of the ShowMessage call, so a Report reached from inside that call logs
// its text and returns.
bool showingError = false;

void Report(const QString &text) {
    if (showingError) {
        qWarning("%s", qPrintable(text));
        return;
    }
    showingError = true;
    try {
        UserPrompts().ShowMessage(TPromptKind::Error, text);
    } catch (...) {
        qWarning("%s", qPrintable(text));
    }
    showingError = false;
}

} // namespace

TStreetPlanApplication::TStreetPlanApplication(int &argc, char **argv) : QApplication(argc, argv) {
    // The program speaks Russian whatever the locale, so the toolkit's part is taken in Russian too;
    // without the translation files its dialogs stay English and nothing else changes.
    auto *translator = new QTranslator(this);
    translated_ =
        translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (translated_)
        installTranslator(translator);
    else
        qWarning("The toolkit's Russian translations (qtbase_ru) were not found; its dialogs stay English.");
}

bool TStreetPlanApplication::notify(QObject *receiver, QEvent *event) {
    bool result = false;
    // When the handler throws, result keeps its initial false, and notify returns that.
    CallGuarded([&] {
        result = QApplication::notify(receiver, event);
        return true;
    });
    return result;
}

bool TStreetPlanApplication::CallGuarded(const std::function<bool()> &handler) {
    try {
        return handler();
    } catch (const std::exception &e) {
        Report(QString::fromUtf8(e.what()));
    } catch (...) {
        // An exception that is not a std::exception carries no text, so a fixed message is shown.
        Report(QStringLiteral("Неизвестная ошибка."));
    }
    return false;
}

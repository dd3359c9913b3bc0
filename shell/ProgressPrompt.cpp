/*
 * Progress windows come from whichever factory is installed: by default a modal QProgressDialog,
 * or, while a TScriptedProgress lives, a logger that writes captions and steps into that script's
 * Log. The factory is one function-local static shared by all callers. A script installs its
 * factory on construction and puts back the previous one on destruction, so scripts that overlap
 * must end in reverse order of creation.
 */
#include "shell/ProgressPrompt.h"

#include <QApplication>
#include <QProgressDialog>

#include <algorithm>

IProgressPrompt::~IProgressPrompt() = default;

namespace {

using TFactory = std::function<std::unique_ptr<IProgressPrompt>(const QString &)>;

TFactory &Installed() {
    static TFactory factory;
    return factory;
}

// A modal progress dialog; each step lets it take its events.
class TQtProgress : public IProgressPrompt {
public:
    explicit TQtProgress(const QString &caption)
        : dialog_(caption, QStringLiteral("Отмена"), 0, 1, QApplication::activeWindow()) {
        dialog_.setWindowTitle(caption);
        dialog_.setWindowModality(Qt::ApplicationModal);
        // Shown at once, and kept open and uncancelled when the value reaches the maximum, so
        // wasCanceled stays meaningful until the object goes.
        dialog_.setMinimumDuration(0);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.show();
    }
    bool Step(int index, int total, const QString &text) override {
        // A total of 0 would make the range 0..0, which Qt shows as a busy indicator, so the
        // maximum is kept at least 1.
        dialog_.setMaximum(std::max(total, 1));
        dialog_.setValue(index);
        dialog_.setLabelText(text);
        // The work runs on the UI thread, so without this the dialog would neither repaint nor see
        // a Cancel click.
        QCoreApplication::processEvents();
        return !dialog_.wasCanceled();
    }

private:
    QProgressDialog dialog_;
};

class TLoggedProgress : public IProgressPrompt {
public:
    explicit TLoggedProgress(TScriptedProgress &script) : script_(script) {}
    bool Step(int index, int total, const QString &text) override {
        script_.Log.append(QStringLiteral("Step %1/%2: %3").arg(index).arg(total).arg(text));
        // Cancellation sticks: with CancelAt 3, steps 0 to 2 return true, and step 3 and every
        // later step return false, even if the index goes back.
        if (script_.CancelAt >= 0 && index >= script_.CancelAt)
            cancelled_ = true;
        return !cancelled_;
    }

private:
    TScriptedProgress &script_;
    bool cancelled_ = false;
};

} // namespace

std::unique_ptr<IProgressPrompt> ShowProgress(const QString &caption) {
    if (Installed())
        return Installed()(caption);
    return std::make_unique<TQtProgress>(caption);
}

TScriptedProgress::TScriptedProgress(int cancelAt) : CancelAt(cancelAt), previous_(Installed()) {
    // The factory captures this, and each logger it makes holds a reference to the script, so the
    // script must outlive every prompt it hands out.
    Installed() = [this](const QString &caption) -> std::unique_ptr<IProgressPrompt> {
        Log.append(QStringLiteral("Progress: ") + caption);
        return std::make_unique<TLoggedProgress>(*this);
    };
}

TScriptedProgress::~TScriptedProgress() {
    Installed() = previous_;
}

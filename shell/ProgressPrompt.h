#pragma once
// The progress window of a long piece of work: a caption, the step it is at with a line of text, and a
// Cancel button. The work runs on the UI thread and asks at each step whether the user has cancelled.
// Shown as the Qt dialog unless a test has installed its own (TScriptedProgress), as the user prompts are.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class IProgressPrompt {
public:
    virtual ~IProgressPrompt();
    // The work is at step index of total, doing what the text says; false once the user has cancelled.
    virtual bool Step(int index, int total, const QString &text) = 0;
};

// A progress window with the caption, closed when the object goes.
std::unique_ptr<IProgressPrompt> ShowProgress(const QString &caption);

// Progress answered from a script while the object lives: each window logs "Progress: <caption>" and every
// step "Step <index>/<total>: <text>"; the user cancels at the step CancelAt (-1: never).
class TScriptedProgress {
public:
    explicit TScriptedProgress(int cancelAt = -1);
    ~TScriptedProgress();
    TScriptedProgress(const TScriptedProgress &) = delete;
    TScriptedProgress &operator=(const TScriptedProgress &) = delete;

    int CancelAt;
    QStringList Log;

private:
    std::function<std::unique_ptr<IProgressPrompt>(const QString &)> previous_;
};

#pragma once
// The text-lines editor: a memo of the lines; Ok gives the edited lines back, Cancel leaves them. The
// window's place and size are kept in the settings.
//
// Execute asks through the prompts interface (UserPrompts); the Qt prompts show this form.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "engine/Cp1251.h"
#endif

#include <QDialog>
#include <QStringList>

#include <memory>
#include <vector>

namespace Ui {
class StringsEditorForm;
}

class TStringsEditorForm : public QDialog {
    Q_OBJECT
public:
    // True on Ok with lines set to the edited ones. Text without a code-page-1251 form is refused with a
    // message (False, lines unchanged).
    static bool Execute(std::vector<Cp1251String> &lines);

    explicit TStringsEditorForm(const QStringList &lines, QWidget *parent = nullptr);
    ~TStringsEditorForm() override;

    // The memo's lines (no lines for an empty memo).
    QStringList Lines() const;
    void SetLines(const QStringList &lines);
    // Ok (1) or Cancel (2): the window's place is kept either way.
    void done(int result) override;


private:
    std::unique_ptr<Ui::StringsEditorForm> ui_;
};

/*
 * Bridges code-page-1251 lines to a plain-text memo dialog. Execute turns them into Qt strings and
 * asks the prompts interface to edit them. It then converts each edited line back, and writes the
 * caller's vector only when every line converts. The form keeps its text as one newline-joined
 * string and splits it on read; it saves its window place on every close.
 */
#include "shell/StringsEditorForm.h"

#include "engine/Cp1251Qt.h"
#include "shell/FormPlacement.h"
#include "shell/UserPrompts.h"
#include "ui_StringsEditorForm.h"

bool TStringsEditorForm::Execute(std::vector<Cp1251String> &lines) {
    QStringList edited;
    for (const Cp1251String &line : lines)
        edited += ToQString(line);
    if (!UserPrompts().EditStrings(edited))
        return false;
    // Conversion fills a separate vector, so one refused line leaves the caller's lines exactly as
    // they were.
    std::vector<Cp1251String> out;
    for (const QString &line : edited) {
        Cp1251String text;
        if (!UserTextToCp1251(line, text))
            return false;
        out.push_back(std::move(text));
    }
    lines = std::move(out);
    return true;
}

TStringsEditorForm::TStringsEditorForm(const QStringList &lines, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::StringsEditorForm>()) {
    ui_->setupUi(this);
    SetLines(lines);
    connect(ui_->OkB, &QPushButton::clicked, this, [this] { done(1); });
    connect(ui_->CancelB, &QPushButton::clicked, this, [this] { done(2); });
    RestoreWidgetPos(this, true);
}

TStringsEditorForm::~TStringsEditorForm() = default;

QStringList TStringsEditorForm::Lines() const {
    const QString text = ui_->Memo->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

void TStringsEditorForm::SetLines(const QStringList &lines) {
    ui_->Memo->setPlainText(lines.join(u'\n'));
}

void TStringsEditorForm::done(int result) {
    try {
        SaveWidgetPos(this, true);
    } catch (const std::exception &) {
        // A settings folder that cannot be written loses the place, not the lines.
    }
    QDialog::done(result);
}

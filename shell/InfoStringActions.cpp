/*
 * Keeps a process-wide registry of info-line actions: each constructor appends itself, and Detach,
 * also run by the destructor, removes it. GetInfo restores the default colours and then lets the
 * OnGetInfo handler fill the text and possibly recolour it; IsValid and DoClick forward to
 * optional handlers. The shown choice lives in the settings under a section built from the
 * category and the designed caption in code page 1251. When either cannot be converted, nothing is
 * saved and the current visibility is reported.
 */
#include "shell/InfoStringActions.h"

#include "engine/Cp1251Qt.h"
#include "engine/Reg_Shell.h"
#include "shell/InterfaceTexts.h"

#include <QApplication>
#include <QPalette>

#include <algorithm>

namespace {

std::vector<TInfoStringAction *> &InfoList() {
    static std::vector<TInfoStringAction *> list;
    return list;
}

// The settings section of a line; false when the texts have no code-page-1251 form.
QString DesignedCaption(const TInfoStringAction &a) {
    // The property is set only once a translation renames the caption; until then the current text
    // is the designed one.
    const QVariant designed = a.property(DesignedCaptionProperty);
    return designed.isValid() ? designed.toString() : a.text();
}

bool ShownSection(const TInfoStringAction &a, Cp1251String &section) {
    // Kept under the caption the line was designed with, so that a translation loses no choice.
    Cp1251String category, caption;
    if (!TryFromQString(a.Category, category) || !TryFromQString(DesignedCaption(a), caption))
        return false;
    // For example, category "Map" and caption "Scale" give
    // "TInfoStringAction\ActionStates\Map\Scale".
    section = Cp1251String("TInfoStringAction\\ActionStates\\") + category + Cp1251String("\\") + caption;
    return true;
}

} // namespace

TInfoStringAction::TInfoStringAction(QObject *parent) : QAction(parent) {
    SetDefaultColors(QApplication::palette().color(QPalette::Base), Qt::black);
    InfoList().push_back(this);
}

TInfoStringAction::~TInfoStringAction() {
    Detach();
}

void TInfoStringAction::SetDefaultColors(const QColor &back, const QColor &text) {
    BackColor = defaultBack_ = back;
    // A text colour equal to the palette's window text is stored as black.
    TextColor = defaultText_ =
        text == QApplication::palette().color(QPalette::WindowText) ? QColor(Qt::black) : text;
}

QString TInfoStringAction::GetInfo() {
    // Resetting first keeps colours set by a previous call from lasting when the handler sets
    // none.
    BackColor = defaultBack_;
    TextColor = defaultText_;
    QString text;
    if (OnGetInfo)
        OnGetInfo(this, text);
    return text;
}

bool TInfoStringAction::IsValid() {
    bool valid = true;
    if (OnGetValid)
        OnGetValid(this, valid);
    return valid;
}

void TInfoStringAction::DoClick() {
    if (OnClick) {
        // Calling a copy keeps the handler alive even if the call itself replaces OnClick.
        const auto handler = OnClick;
        handler(this);
    }
}

bool TInfoStringAction::GetShown() const {
    Cp1251String section;
    if (!ShownSection(*this, section))
        return isVisible();
    // With no stored value, the current visibility is the answer.
    return RegReadBool(section, Cp1251String("Visible"), isVisible());
}

void TInfoStringAction::SaveShown(bool shown) const {
    Cp1251String section;
    if (ShownSection(*this, section))
        RegWriteBool(section, Cp1251String("Visible"), shown);
}

void TInfoStringAction::Detach() {
    // The flag lets the destructor run after an explicit Detach without searching the list again.
    if (detached_)
        return;
    detached_ = true;
    std::erase(InfoList(), this);
}

std::vector<TInfoStringAction *> TInfoStringAction::All() {
    // Returned by value, so callers may iterate while actions are created or detached.
    return InfoList();
}

// Categories are appended after any already in the list, in first-registration order, each only
// once.
void TInfoStringAction::ListCategories(QStringList &categories) {
    for (const TInfoStringAction *a : InfoList())
        if (!categories.contains(a->Category))
            categories += a->Category;
}

TInfoStringAction *TInfoStringAction::Find(const QString &category, const QString &caption) {
    for (TInfoStringAction *a : InfoList())
        if (a->Category == category && a->text() == caption)
            return a;
    return nullptr;
}

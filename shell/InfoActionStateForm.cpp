/*
 * Runs a tool dialog with the info-line categories on the left and, for the chosen category, a
 * checkable list of its lines on the right. ShowCategory rebuilds that list and sets filling_
 * while doing so, so that LineTicked ignores the itemChanged signals the rebuild raises. A tick
 * found by LineTicked is matched back to its action by category and caption, then applied to the
 * action's visibility and saved in the settings.
 */
#include "shell/InfoActionStateForm.h"

#include "shell/InfoStringActions.h"
#include "shell/MainForm.h"
#include "shell/SingleWindow.h"
#include "ui_InfoActionStateForm.h"

TInfoActionStateForm *TInfoActionStateForm::Instance() {
    static QPointer<TInfoActionStateForm> form;
    return SingleWindow(form, [] { return new TInfoActionStateForm(MainForm()); });
}

TInfoActionStateForm::TInfoActionStateForm(QWidget *parent)
    : QDialog(parent, Qt::Tool), ui_(std::make_unique<Ui::InfoActionStateForm>()) {
    ui_->setupUi(this);
    QStringList categories;
    TInfoStringAction::ListCategories(categories);
    ui_->CategoryList->addItems(categories);
    connect(ui_->CategoryList, &QListWidget::currentRowChanged, this, &TInfoActionStateForm::ShowCategory);
    connect(ui_->CheckListBox, &QListWidget::itemChanged, this,
            [this](QListWidgetItem *item) { LineTicked(ui_->CheckListBox->row(item)); });
}

TInfoActionStateForm::~TInfoActionStateForm() = default;

QListWidget &TInfoActionStateForm::CategoryList() const {
    return *ui_->CategoryList;
}

QListWidget &TInfoActionStateForm::CheckListBox() const {
    return *ui_->CheckListBox;
}

void TInfoActionStateForm::ShowCategory(int row) {
    // Adding items and setting their check state emits itemChanged; without this flag each
    // prefilled state would be written back to the settings.
    filling_ = true;
    ui_->CheckListBox->clear();
    // An out-of-range row, such as -1 when the category list has no current item, gives no item
    // and leaves the list empty.
    if (QListWidgetItem *category = ui_->CategoryList->item(row))
        for (TInfoStringAction *a : TInfoStringAction::All()) {
            if (a->Category != category->text())
                continue;
            auto *item = new QListWidgetItem(a->text(), ui_->CheckListBox);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // A line is ticked only when it is both visible now and stored as shown.
            item->setCheckState(a->isVisible() && a->GetShown() ? Qt::Checked : Qt::Unchecked);
        }
    filling_ = false;
}

void TInfoActionStateForm::LineTicked(int row) {
    const QListWidgetItem *category = ui_->CategoryList->currentItem();
    const QListWidgetItem *line = ui_->CheckListBox->item(row);
    if (filling_ || !category || !line)
        return;
    // Find returns the first registered match, so of two lines with the same category and caption
    // only the first is changed.
    if (TInfoStringAction *a = TInfoStringAction::Find(category->text(), line->text())) {
        const bool shown = line->checkState() == Qt::Checked;
        a->setVisible(shown);
        a->SaveShown(shown);
    }
}

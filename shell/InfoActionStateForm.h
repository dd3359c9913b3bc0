#pragma once
// "Строка состояния": which info lines show. The categories on the left; the lines of the category chosen
// on the right, ticked while shown. A tick takes effect at once and is kept in the settings.
#include <QDialog>

#include <memory>

namespace Ui {
class InfoActionStateForm;
}
class QListWidget;

class TInfoActionStateForm : public QDialog {
    Q_OBJECT
public:
    // The window, made on first use (one at a time; it frees itself when closed).
    static TInfoActionStateForm *Instance();

    explicit TInfoActionStateForm(QWidget *parent = nullptr);
    ~TInfoActionStateForm() override;
    QListWidget &CategoryList() const;
    QListWidget &CheckListBox() const;
    // The lines of the category (its row in CategoryList) fill CheckListBox.
    void ShowCategory(int row);

private:
    void LineTicked(int row);

    std::unique_ptr<Ui::InfoActionStateForm> ui_;
    bool filling_ = false;
};

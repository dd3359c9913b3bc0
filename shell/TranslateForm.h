#pragma once
// The translation tool ("Перевод на ходу"): every caption and hint of the running program that the designed
// list knows, with its designed text and an editable translation. Apply sets the translations on the live
// objects and keeps them in the translated list (in the settings folder); nothing applies them at start-up.
// It opens from the options menu and from Ctrl+Shift+Enter anywhere, modal dialogs included.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "shell/TranslationList.h"
#endif

#include <QDialog>
#include <QPointer>

#include <memory>
#include <vector>

namespace Ui {
class TranslateForm;
}
class QTableWidget;
struct TTextClassRow;

// The lists of the run: the designed texts (beside the executable, made when the program is built) and the
// translations (in the settings folder). Read on first use.
TTranslationList &DesignedTextList();
TTranslationList &TranslatedTextList();
QString DesignedListFile();
QString TranslatedListFile();
// Another designed list (tests; the empty name returns to the one beside the executable); both lists are
// read again on next use.
void SetDesignedListFile(const QString &fileName);
void ForgetTranslationLists();

class TTranslateForm : public QDialog {
    Q_OBJECT
public:
    static constexpr const char *ClosedByBox =
        "Пользуйтесь, пожалуйста, кнопками внизу (применить/отменить).";
    // Builds the tool, shows it modally and frees it; without a designed list it says so and shows nothing.
    static void ShowTranslationTool();

    explicit TTranslateForm(QWidget *parent = nullptr);
    ~TTranslateForm() override;
    QTableWidget &Grid() const;
    // Data rows (the header row aside).
    int RowCount() const;
    // Translations with a code-page-1251 form go to the live objects and the list (written when changed);
    // then the tool closes. One without such a form is refused with a message and the tool stays open.
    bool ClickApply();
    void ClickCancel();
    // The ditto form of a name path after the previous one.
    static QString DittoPath(const QString &path, const QString &last);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void reject() override;

private:
    void Fill();

    struct TRow {
        QPointer<QObject> Object;
        QString Property, Designed;
    };
    std::unique_ptr<Ui::TranslateForm> ui_;
    std::vector<TRow> rows_;
    bool closeAllowed_ = false;
};

// Ctrl+Shift+Enter (the physical keys) opens the tool from any window of the program while `owner` lives.
void InstallTranslationHotKey(QObject *owner);

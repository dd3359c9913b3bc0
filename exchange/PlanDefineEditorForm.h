#pragma once
// The plan sheet editor: paper size, scale, resolution, margins, stamp rotation, the item types printed,
// the four corner stamps, the sheet's format file, the page check against a printer and the three outputs
// (a printer or the PDF pseudo-printer, a BMP file, packed print files). The DPI and the layer set can be
// copied to the other plan sheets of the selection, and packed files written for each of them.
//
// Every output runs as a job: the controls are off but Stop, the progress bars follow the tiles, and the
// form cannot be closed; however the job ends (done, stopped, failed) the controls come back, the panel
// hides, and a failure is told in Russian. A file an output writes replaces the old one only when
// complete: a stopped BMP or print leaves it as it was, a stopped packed file is complete and shorter.
//
// The form asks and tells through the prompts interface, finds printers through the printer backend and
// draws its tiles through the tile renderer it is given (the sheet's own by default), so that it runs
// headless in tests.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "exchange/PlanDefineItem.h"
#endif

#include "shell/ToolDialog.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class PlanDefineEditorForm;
}

class QAbstractButton;
class QAction;
class QComboBox;
class QMenu;
class TStreetStructure;

class TPlanDefineEditorForm : public TToolDialog {
    Q_OBJECT
public:
    // The messages and questions of the form.
    static QString FitsText() { return QStringLiteral("Формат плана соответствует принтеру."); }
    static QString BadNumberText() { return QStringLiteral("Неверный формат числа."); }
    static QString NoAreaText() {
        return QStringLiteral("Размеры листа и отступы не оставляют места для печати.");
    }
    static QString LayersQuestion() {
        return QStringLiteral("Установить слои для остальных выбранных планов?");
    }
    static QString DPIQuestion() { return QStringLiteral("Установить DPI для остальных выбранных планов?"); }
    static QString FilesQuestion() {
        return QStringLiteral("Выводить файлы для остальных выбранных планов?");
    }
    // The caption of the PDF pseudo-printer in the printer menu.
    static QString PdfCaption() { return QStringLiteral("PDF"); }
    // Often enough for bars that move smoothly and a Stop that answers at once.
    static constexpr int ProgressEventsMs = 25;

    // Makes the form, binds the sheet, puts the form's top-left corner at the point (pulled onto the
    // screen), shows it modally and frees it.
    static void Execute(TPlanDefineItem &sheet, const QPoint &pos);
    // What draws the tiles of the forms made from now on (the sheet's own when empty): tests and
    // benchmarks.
    static void SetDefaultTileRenderer(TPlanTileRenderer renderer);

    // The printers of the backend (none with "NoPrinters" set) and the PDF pseudo-printer, each put at
    // the top of the printer menu.
    explicit TPlanDefineEditorForm(QWidget *parent = nullptr);
    ~TPlanDefineEditorForm() override;

    Ui::PlanDefineEditorForm &Form() const { return *ui_; }
    QMenu &PrintersMenu() const { return *printersMenu_; }
    void SetTileRenderer(TPlanTileRenderer renderer) { renderer_ = std::move(renderer); }

    // Shows the sheet's fields; the caption becomes the sheet's.
    void BindItem(TPlanDefineItem &sheet);
    TPlanDefineItem *Sheet() const { return sheet_; }
    bool JobRunning() const { return jobRunning_; }

    // ---- The handlers
    // Writes the controls into the sheet (nothing while the controls are being filled, nothing when no
    // field differs); a scale or DPI text that is no number above 0 changes nothing and is told.
    void ApplyControls();
    void OkSBClick();
    void OpenSBClick();
    void SaveSBClick();
    void LayersSBClick();
    void CheckSBClick();
    void PrintSBClick();
    void PrintToFileMIClick();
    void PackedFileMIClick();
    void StopSBClick();
    void LoadStampClick(TStampCorner corner);
    void SaveStampClick(TStampCorner corner);
    void KillStampClick(TStampCorner corner);
    // The progress of every job: the bars follow the tile, stop is the Stop button's. The window answers
    // (repaints the bars, takes a press of Stop) at the first tile of a job and then at most every
    // ProgressEventsMs, not at every tile: a tile of a packed file takes a millisecond or two.
    void Progress(int column, int row, int lastColumn, int lastRow, bool &stop);

    // The buttons of a corner's stamp.
    QAbstractButton *LoadStampButton(TStampCorner corner) const;
    QAbstractButton *SaveStampButton(TStampCorner corner) const;
    QAbstractButton *KillStampButton(TStampCorner corner) const;

    // The name offered for a packed file of the sheet: the folder of the last one chosen (else the
    // street's, else the home folder), the street's name, "-", the sheet's caption, ".ZPrint".
    QString ProposedPackedName(const TPlanDefineItem &sheet) const;
    // The name of a packed file of the sheet in the folder: "<street>-<caption>.ZPrint", or with "_1",
    // "_2" ... before the extension while a file of that name exists.
    static QString FreePackedName(const QString &folder, const TPlanDefineItem &sheet);

    // Closing is refused while an output runs (Esc and the window's close button alike).
    void reject() override;

protected:
    QAbstractButton *EnterButton() const override;
    void closeEvent(QCloseEvent *event) override;

private:
    class TJobScope;
    enum class TMenuMode { Check, Print };
    struct TPrinterItem {
        QString Name;
        bool Pdf = false;
    };

    void ConnectControls();
    void ComboCommitted(QComboBox *box);
    void ShowStampButtons();
    void PopupPrinters(QAbstractButton *below, TMenuMode mode);
    void CheckPage(const TPrinterItem &printer);
    void PrintOn(const TPrinterItem &printer);
    // Runs an output as a job; a failure is told.
    void RunJob(const std::function<void()> &body);
    // The sheet can be put out; otherwise the user is told why.
    bool CanOutput();
    TPlanTileCallback ProgressCallback();
    // The plan sheets of the sheet's street's selection, in selection order.
    std::vector<TPlanDefineItem *> SelectedSheets() const;
    void SheetChanged(TPlanDefineItem &sheet);
    std::vector<QWidget *> JobControls() const;

    std::unique_ptr<Ui::PlanDefineEditorForm> ui_;
    QMenu *printersMenu_ = nullptr;
    std::vector<std::pair<QAction *, TPrinterItem>> printers_;
    TPlanDefineItem *sheet_ = nullptr;
    TPlanTileRenderer renderer_;
    TMenuMode menuMode_ = TMenuMode::Print;
    bool updating_ = false;
    bool stop_ = true;
    bool jobRunning_ = false;
    QElapsedTimer eventsClock_; // since the window last answered in a job; invalid before its first tile
};

// The street's name as the window holds it ("Street.zrv" style for a new street), without folder.
QString StreetFileNameOf(const TStreetStructure &street);

/*
 * Edits one plan sheet's print format in a modal dialog and sends the sheet to output. BindItem
 * loads the controls from the sheet under the updating_ guard, and ApplyControls writes them back,
 * marks the sheet changed and refreshes the main window. DPI and layer changes can be passed on to
 * every selected sheet. Output goes to a printer or PDF, to a BMP file or to packed .ZPrint files,
 * each run through RunJob, whose TJobScope disables the controls while the render's progress
 * callback processes events and reads the Stop flag. Corner stamps are loaded, saved or removed as
 * separate street structures.
 */
#include "exchange/PlanDefineEditorForm.h"

#include "engine/Cp1251Qt.h"
#include "engine/NumText.h"
#include "engine/Reg_Shell.h"
#include "exchange/PrintSetup.h"
#include "exchange/SheetBmpWriter.h"
#include "model/StreetStructure.h"
#include "shell/FormPlacement.h"
#include "shell/MainForm.h"
#include "shell/StoredDialogs.h"
#include "shell/StreetsHolder.h"
#include "shell/TagSetEditorForm.h"
#include "shell/UserPrompts.h"
#include "ui_PlanDefineEditorForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>

#include <array>
#include <cmath>

namespace {

// A function-local static, made on first use; SetDefaultTileRenderer replaces it, and each dialog
// initialises renderer_ from it when it is built.
TPlanTileRenderer &DefaultRenderer() {
    static TPlanTileRenderer renderer;
    return renderer;
}

// The registry value, under the dialog's object name, that holds the last packed file chosen.
const Cp1251String &LastZPrintName() {
    static const Cp1251String name("LastZPrintFile");
    return name;
}

// Any slash or backslash counts as naming a folder; a bare file name does not.
bool HasFolder(const QString &name) {
    return name.contains(u'/') || name.contains(u'\\');
}

// A positive whole number as the scale and DPI boxes take it.
bool ReadPositive(const QString &text, int32_t &value) {
    int32_t v = 0;
    // Zero, negative numbers and text that does not parse are refused, and value is left
    // untouched.
    if (!TryStrToInt(text.toStdString(), v) || v <= 0)
        return false;
    value = v;
    return true;
}

QString ScaleText(double scale) {
    // Scale is stored as a fraction: 0.0005 shows as "2000". A zero, negative or non-finite scale
    // shows as empty text.
    return std::isfinite(scale) && scale > 0 ? QString::fromStdString(IntToStr(Round(1 / scale))) : QString();
}

void Refresh() {
    // Does nothing when there is no main window.
    if (TMainForm *main = MainForm())
        main->RefreshAll();
}

// A remembered-folder file dialog: under its own section (the owner's and its name) or under regKey.
template <class TDialog>
TDialog FileDialog(const QString &owner, const char *name, const char *filter, const char *ext,
                   const char *regKey = nullptr) {
    // The dialog is returned by value with its fields set; Execute is left to the caller.
    TDialog d;
    d.OwnerName = owner;
    d.Name = QString::fromLatin1(name);
    d.RegKeyName = regKey ? QString::fromLatin1(regKey) : QString();
    d.Filter = QString::fromUtf8(filter);
    d.DefaultExt = QString::fromLatin1(ext);
    return d;
}

// Runs an operation on a file; a failure is told with the text (%1 the file, %2 the reason).
bool FileOperation(const QString &text, const QString &file, const std::function<void()> &operation) {
    // Returns false after telling the user, so callers skip the steps that follow a failed load or
    // save; only exceptions derived from std::exception are caught.
    try {
        operation();
        return true;
    } catch (const std::exception &e) {
        UserPrompts().ShowMessage(TPromptKind::Error, text.arg(file, QString::fromUtf8(e.what())));
        return false;
    }
}

} // namespace

// The main window's holder takes precedence when it holds this street; otherwise the street's own
// file name is used.
QString StreetFileNameOf(const TStreetStructure &street) {
    if (TMainForm *main = MainForm()) {
        const int index = main->Holder().IndexOf(&street);
        if (index >= 0)
            return main->Holder().FileNames(index);
    }
    return QString::fromStdString(street.FileName());
}

// The state of a running output: every control off but Stop, the progress panel shown; afterwards,
// however the output ends, the controls and Ok back and the panel hidden.
class TPlanDefineEditorForm::TJobScope {
public:
    // Clearing stop_ makes the run start unstopped, and invalidating eventsClock_ makes the first
    // progress call process events at once.
    explicit TJobScope(TPlanDefineEditorForm &form) : form_(form) {
        Ui::PlanDefineEditorForm &ui = *form.ui_;
        form.jobRunning_ = true;
        for (QWidget *w : form.JobControls())
            w->setEnabled(false);
        form.stop_ = false;
        form.eventsClock_.invalidate();
        ui.XProgressBar->setValue(0);
        ui.YProgressBar->setValue(0);
        ui.StopSB->setEnabled(true);
        ui.ProgressPanel->show();
    }
    // RunJob builds the scope inside its try, so this destructor also runs when the body throws,
    // before any error message appears.
    ~TJobScope() {
        Ui::PlanDefineEditorForm &ui = *form_.ui_;
        for (QWidget *w : form_.JobControls())
            w->setEnabled(true);
        form_.ShowStampButtons();
        ui.StopSB->setEnabled(false);
        // stop_ is left true once the run is over.
        form_.stop_ = true;
        ui.ProgressPanel->hide();
        form_.jobRunning_ = false;
    }
    TJobScope(const TJobScope &) = delete;
    TJobScope &operator=(const TJobScope &) = delete;

private:
    TPlanDefineEditorForm &form_;
};

// The dialog lives on the stack for the duration of exec. Edits reach the sheet as they are made,
// not when Ok is pressed.
void TPlanDefineEditorForm::Execute(TPlanDefineItem &sheet, const QPoint &pos) {
    TPlanDefineEditorForm form(QApplication::activeWindow());
    form.BindItem(sheet);
    PlaceAndFit(&form, pos);
    form.exec();
}

void TPlanDefineEditorForm::SetDefaultTileRenderer(TPlanTileRenderer renderer) {
    DefaultRenderer() = std::move(renderer);
}

TPlanDefineEditorForm::TPlanDefineEditorForm(QWidget *parent)
    : TToolDialog(parent), ui_(std::make_unique<Ui::PlanDefineEditorForm>()), renderer_(DefaultRenderer()) {
    ui_->setupUi(this);
    printersMenu_ = new QMenu(this);
    printersMenu_->setObjectName(QStringLiteral("PrintersMenu"));
    printersMenu_->addAction(ui_->PrintToFileMI);
    printersMenu_->addAction(ui_->PackedFileMI);
    // With the registry flag NoPrinters set under PrinterProblems, the menu holds only the two
    // file entries.
    if (!RegReadBool(Cp1251String("PrinterProblems"), Cp1251String("NoPrinters"), false)) {
        std::vector<TPrinterItem> list;
        for (const TPrinterInfo &p : PrinterBackend().Printers())
            list.push_back({p.Name, false});
        // The PDF entry is appended last, so after the inserts it sits at the top. For example,
        // printers A and B give PDF, B, A, then the two file entries.
        list.push_back({PdfCaption(), true});
        // Each at the top: the last of the list comes first.
        for (const TPrinterItem &item : list) {
            auto *a = new QAction(item.Name, printersMenu_);
            printersMenu_->insertAction(printersMenu_->actions().front(), a);
            // printers_ pairs each action with its printer, so PopupPrinters can tell which one
            // was chosen.
            printers_.emplace_back(a, item);
        }
    }
    ConnectControls();
    // No job is running yet, so Stop stays off and the progress panel stays hidden until a
    // TJobScope shows them.
    ui_->StopSB->setEnabled(false);
    ui_->ProgressPanel->hide();
    ShowStampButtons();
}

TPlanDefineEditorForm::~TPlanDefineEditorForm() = default;

void TPlanDefineEditorForm::ConnectControls() {
    Ui::PlanDefineEditorForm &ui = *ui_;
    for (QSpinBox *spin : {ui.HEdit, ui.WEdit, ui.ILeftEdit, ui.IRightEdit, ui.ITopEdit, ui.IBottomEdit})
        connect(spin, &QSpinBox::valueChanged, this, &TPlanDefineEditorForm::ApplyControls);
    connect(ui.LandscapeCB, &QCheckBox::toggled, this, &TPlanDefineEditorForm::ApplyControls);
    // The boxes take their text when it is committed (a list entry chosen, Enter, the focus leaving),
    // not at every key.
    for (QComboBox *box : {ui.ScaleBox, ui.DPIBox}) {
        connect(box, &QComboBox::activated, this, [this, box] { ComboCommitted(box); });
        // If both signals fire for one commit, the second call finds the text equal to the sheet's
        // stored value and changes nothing; for DPI, the old and new values then match, so nothing
        // is asked.
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, [this, box] { ComboCommitted(box); });
    }
    connect(ui.OkSB, &QPushButton::clicked, this, &TPlanDefineEditorForm::OkSBClick);
    connect(ui.OpenSB, &QPushButton::clicked, this, &TPlanDefineEditorForm::OpenSBClick);
    connect(ui.SaveSB, &QPushButton::clicked, this, &TPlanDefineEditorForm::SaveSBClick);
    connect(ui.LayersSB, &QPushButton::clicked, this, &TPlanDefineEditorForm::LayersSBClick);
    connect(ui.CheckSB, &QPushButton::clicked, this, &TPlanDefineEditorForm::CheckSBClick);
    connect(ui.PrintSB, &QPushButton::clicked, this, &TPlanDefineEditorForm::PrintSBClick);
    connect(ui.StopSB, &QPushButton::clicked, this, &TPlanDefineEditorForm::StopSBClick);
    for (const TStampCorner c :
         {TStampCorner::TopLeft, TStampCorner::TopRight, TStampCorner::BotLeft, TStampCorner::BotRight}) {
        // Each lambda captures its corner, so one handler serves all four corners.
        connect(LoadStampButton(c), &QAbstractButton::clicked, this, [this, c] { LoadStampClick(c); });
        connect(SaveStampButton(c), &QAbstractButton::clicked, this, [this, c] { SaveStampClick(c); });
        connect(KillStampButton(c), &QAbstractButton::clicked, this, [this, c] { KillStampClick(c); });
    }
}

QAbstractButton *TPlanDefineEditorForm::LoadStampButton(TStampCorner corner) const {
    // Indexed by the corner's value, in the order TopLeft, TopRight, BotLeft, BotRight, so the
    // enum must number the corners 0 to 3 in that order; the Save and Kill arrays below rely on
    // the same numbering.
    const std::array<QAbstractButton *, StampCornerCount> b = {
        ui_->LoadStampTopLeftSB, ui_->LoadStampTopRightSB, ui_->LoadStampBotLeftSB, ui_->LoadStampBotRightSB};
    return b[std::size_t(corner)];
}

QAbstractButton *TPlanDefineEditorForm::SaveStampButton(TStampCorner corner) const {
    const std::array<QAbstractButton *, StampCornerCount> b = {
        ui_->SaveStampTopLeftSB, ui_->SaveStampTopRightSB, ui_->SaveStampBotLeftSB, ui_->SaveStampBotRightSB};
    return b[std::size_t(corner)];
}

QAbstractButton *TPlanDefineEditorForm::KillStampButton(TStampCorner corner) const {
    const std::array<QAbstractButton *, StampCornerCount> b = {
        ui_->KillStampTopLeftSB, ui_->KillStampTopRightSB, ui_->KillStampBotLeftSB, ui_->KillStampBotRightSB};
    return b[std::size_t(corner)];
}

std::vector<QWidget *> TPlanDefineEditorForm::JobControls() const {
    const Ui::PlanDefineEditorForm &ui = *ui_;
    // Every control a running output disables, Ok included and Stop left out; TJobScope turns them
    // all off and then on again.
    std::vector<QWidget *> w = {ui.HEdit,       ui.WEdit,        ui.ScaleBox,  ui.DPIBox,
                                ui.LandscapeCB, ui.MakeFormatCB, ui.ILeftEdit, ui.IRightEdit,
                                ui.ITopEdit,    ui.IBottomEdit,  ui.OpenSB,    ui.SaveSB,
                                ui.LayersSB,    ui.CheckSB,      ui.PrintSB,   ui.OkSB};
    // Corners are made by casting 0 to StampCornerCount - 1, which again assumes the corners are
    // numbered without gaps.
    for (int c = 0; c < StampCornerCount; ++c) {
        const auto corner = static_cast<TStampCorner>(c);
        w.push_back(LoadStampButton(corner));
        w.push_back(SaveStampButton(corner));
        w.push_back(KillStampButton(corner));
    }
    return w;
}

void TPlanDefineEditorForm::BindItem(TPlanDefineItem &sheet) {
    sheet_ = &sheet;
    const TPlanSheetFormat &f = sheet.Format;
    Ui::PlanDefineEditorForm &ui = *ui_;
    // updating_ keeps the signals from setValue and setChecked from reaching ApplyControls and
    // writing half-loaded values back into the sheet.
    updating_ = true;
    ui.HEdit->setValue(f.SheetHeight);
    ui.WEdit->setValue(f.SheetWidth);
    ui.ScaleBox->setCurrentText(ScaleText(f.Scale));
    ui.DPIBox->setCurrentText(QString::fromStdString(IntToStr(f.DPI)));
    ui.ILeftEdit->setValue(f.LeftMargin);
    ui.IRightEdit->setValue(f.RightMargin);
    ui.ITopEdit->setValue(f.TopMargin);
    ui.IBottomEdit->setValue(f.BottomMargin);
    // The landscape box shows and sets StampRotation.
    ui.LandscapeCB->setChecked(f.StampRotation);
    updating_ = false;
    // The window caption follows the bound sheet, so it changes as each sheet of a packed
    // multi-file run is bound.
    setWindowTitle(ToQString(sheet.GetCaption()));
    ShowStampButtons();
}

void TPlanDefineEditorForm::ShowStampButtons() {
    for (int c = 0; c < StampCornerCount; ++c) {
        const auto corner = static_cast<TStampCorner>(c);
        // Save and Kill are enabled only for corners that hold a stamp, and only while no output
        // runs.
        const bool has = sheet_ != nullptr && sheet_->Stamp(corner) != nullptr;
        SaveStampButton(corner)->setEnabled(has && !jobRunning_);
        KillStampButton(corner)->setEnabled(has && !jobRunning_);
    }
}

void TPlanDefineEditorForm::SheetChanged(TPlanDefineItem &sheet) {
    // Every edit path ends here: the sheet's points are flagged as changed and the main window is
    // redrawn.
    sheet.Points.SetChanged(true);
    Refresh();
}

void TPlanDefineEditorForm::ApplyControls() {
    if (updating_ || !sheet_)
        return;
    const Ui::PlanDefineEditorForm &ui = *ui_;
    TPlanSheetFormat f = sheet_->Format;
    // A field whose control still shows the sheet's value keeps it: a scale of no whole 1:N, or a size
    // beyond the controls' range, stays as stored until the user changes that control.
    const auto take = [&](int32_t &field, const QSpinBox *spin) {
        // The box is compared with the stored value clamped to its range, which is what the box
        // shows. For example, a stored 5000 in a box capped at 2000 shows 2000 and is kept until
        // the box moves off 2000.
        if (spin->value() != std::clamp(field, spin->minimum(), spin->maximum()))
            field = spin->value();
    };
    take(f.SheetHeight, ui.HEdit);
    take(f.SheetWidth, ui.WEdit);
    take(f.LeftMargin, ui.ILeftEdit);
    take(f.RightMargin, ui.IRightEdit);
    take(f.TopMargin, ui.ITopEdit);
    take(f.BottomMargin, ui.IBottomEdit);
    f.StampRotation = ui.LandscapeCB->isChecked();
    bool bad = false;
    int32_t n = 0;
    // Typing "2000" stores 1.0 / 2000 = 0.0005. Text that still reads as the stored scale, such as
    // "2500" for a stored 1/2500.4, leaves the scale unrounded.
    if (ui.ScaleBox->currentText() != ScaleText(f.Scale)) {
        if (ReadPositive(ui.ScaleBox->currentText(), n))
            f.Scale = 1.0 / n;
        else
            bad = true;
    }
    if (ui.DPIBox->currentText() != QString::fromStdString(IntToStr(f.DPI))) {
        if (ReadPositive(ui.DPIBox->currentText(), n))
            f.DPI = n;
        else
            bad = true;
    }
    // One bad box discards every other edit from this call, spin boxes included, because f is
    // never written back.
    if (bad) {
        // Nothing changes: the boxes show the sheet again before the user is told.
        BindItem(*sheet_);
        UserPrompts().ShowMessage(TPromptKind::Error, BadNumberText());
        return;
    }
    // An unchanged format means no change flag and no redraw.
    if (f == sheet_->Format)
        return;
    sheet_->Format = f;
    SheetChanged(*sheet_);
}

void TPlanDefineEditorForm::ComboCommitted(QComboBox *box) {
    if (updating_ || !sheet_)
        return;
    // ApplyControls may change more than the DPI; only a DPI change made by this call is offered
    // to the other selected sheets.
    const int32_t oldDPI = sheet_->Format.DPI;
    ApplyControls();
    const int32_t dpi = sheet_->Format.DPI;
    if (box != ui_->DPIBox || dpi == oldDPI)
        return;
    const std::vector<TPlanDefineItem *> sheets = SelectedSheets();
    // With fewer than two selected sheets, or a No answer, the new DPI stays on this sheet alone.
    if (sheets.size() < 2 || UserPrompts().Ask(TPromptKind::Confirmation, DPIQuestion(),
                                               TPromptButtons::YesNo) != TPromptAnswer::Yes)
        return;
    // Selected sheets already at the new DPI, this one included, are not flagged as changed again.
    for (TPlanDefineItem *s : sheets)
        if (s->Format.DPI != dpi) {
            s->Format.DPI = dpi;
            SheetChanged(*s);
        }
}

// The plan-sheet items in the street's selection, in selection order; the result is empty when
// there is no sheet or no street.
std::vector<TPlanDefineItem *> TPlanDefineEditorForm::SelectedSheets() const {
    std::vector<TPlanDefineItem *> out;
    TStreetStructure *street = sheet_ ? sheet_->Street() : nullptr;
    if (!street)
        return out;
    for (TAbstractItem *item : street->Selection().Slots())
        if (auto *s = dynamic_cast<TPlanDefineItem *>(item))
            out.push_back(s);
    return out;
}

void TPlanDefineEditorForm::OkSBClick() {
    done(1);
}

void TPlanDefineEditorForm::OpenSBClick() {
    auto dialog = FileDialog<TStoredOpenDialog>(objectName(), "OpenDialog", "Формат|*.qk_format", "qk_format");
    // Without a sheet, no dialog opens. A cancelled dialog or a failed load returns before the
    // controls are rebound and the sheet is flagged.
    if (!sheet_ || !dialog.Execute() ||
        !FileOperation(QStringLiteral("Формат плана не загружен из файла «%1»: %2"), dialog.FileName,
                       [&] { sheet_->LoadFormatFile(dialog.FileName.toStdString()); }))
        return;
    BindItem(*sheet_);
    SheetChanged(*sheet_);
}

void TPlanDefineEditorForm::SaveSBClick() {
    auto dialog = FileDialog<TStoredSaveDialog>(objectName(), "SaveDialog", "Формат|*.qk_format", "qk_format");
    if (sheet_ && dialog.Execute())
        FileOperation(QStringLiteral("Формат плана не сохранен в файл «%1»: %2"), dialog.FileName,
                      [&] { sheet_->SaveFormatFile(dialog.FileName.toStdString()); });
}

void TPlanDefineEditorForm::LayersSBClick() {
    if (!sheet_)
        return;
    const TItemTypeSet old = sheet_->Format.LayerSet;
    TItemTypeSet set = old;
    // The editor starts from the old set and fills set; an unchanged result is treated as a
    // cancel.
    if (!TTagSetEditorForm::Execute(FullTypeSet(), old, set, QStringLiteral("Слои распечатки")) || set == old)
        return;
    sheet_->Format.LayerSet = set;
    SheetChanged(*sheet_);
    // Unlike the DPI case, every selected sheet gets the set and is flagged, this one again if it
    // is selected.
    const std::vector<TPlanDefineItem *> sheets = SelectedSheets();
    if (sheets.size() < 2 || UserPrompts().Ask(TPromptKind::Confirmation, LayersQuestion(),
                                               TPromptButtons::YesNo) != TPromptAnswer::Yes)
        return;
    for (TPlanDefineItem *s : sheets) {
        s->Format.LayerSet = set;
        SheetChanged(*s);
    }
}

void TPlanDefineEditorForm::CheckSBClick() {
    PopupPrinters(ui_->CheckSB, TMenuMode::Check);
}

void TPlanDefineEditorForm::PrintSBClick() {
    PopupPrinters(ui_->PrintSB, TMenuMode::Print);
}

void TPlanDefineEditorForm::PopupPrinters(QAbstractButton *below, TMenuMode mode) {
    menuMode_ = mode;
    // The two file entries show only when printing; checking offers only the printers and PDF.
    ui_->PrintToFileMI->setVisible(mode == TMenuMode::Print);
    ui_->PackedFileMI->setVisible(mode == TMenuMode::Print);
    // The menu opens just below the button's bottom-left corner; a dismissed menu returns null,
    // and nothing happens.
    QAction *chosen = UserPrompts().ExecMenu(*printersMenu_, below->mapToGlobal(QPoint(0, below->height())));
    if (!chosen)
        return;
    if (chosen == ui_->PrintToFileMI)
        return PrintToFileMIClick();
    if (chosen == ui_->PackedFileMI)
        return PackedFileMIClick();
    // The chosen printer entry is handled by mode: Check measures the page, and Print renders to
    // it.
    for (const auto &[action, printer] : printers_)
        if (action == chosen)
            return mode == TMenuMode::Check ? CheckPage(printer) : PrintOn(printer);
}

bool TPlanDefineEditorForm::CanOutput() {
    if (!sheet_)
        return false;
    // A sheet whose print area is less than one pixel on either axis gets NoAreaText and no
    // output.
    if (sheet_->PrintWidthPx() < 1 || sheet_->PrintHeightPx() < 1) {
        UserPrompts().ShowMessage(TPromptKind::Error, NoAreaText());
        return false;
    }
    return true;
}

void TPlanDefineEditorForm::CheckPage(const TPrinterItem &printer) {
    if (!CanOutput())
        return;
    const TPlanSheetFormat &f = sheet_->Format;
    QString report;
    // The PDF entry is checked against page capabilities built from the sheet's size, and a
    // printer is checked by its name; an empty report means the sheet fits.
    if (printer.Pdf)
        CheckPrinterPage(PdfPageCaps(f.SheetWidth, f.SheetHeight), f.SheetHeight, f.SheetWidth, f.LeftMargin,
                         f.RightMargin, f.TopMargin, f.BottomMargin, report);
    else
        CheckPrinterPage(printer.Name, f.SheetHeight, f.SheetWidth, f.LeftMargin, f.RightMargin, f.TopMargin,
                         f.BottomMargin, report);
    UserPrompts().ShowMessage(TPromptKind::Information, report.isEmpty() ? FitsText() : report);
}

TPlanTileCallback TPlanDefineEditorForm::ProgressCallback() {
    // The callback captures this, so it must not be called after the dialog is gone.
    return [this](int column, int row, int lastColumn, int lastRow, bool &stop) {
        Progress(column, row, lastColumn, lastRow, stop);
    };
}

void TPlanDefineEditorForm::Progress(int column, int row, int lastColumn, int lastRow, bool &stop) {
    ui_->XProgressBar->setMaximum(lastColumn);
    ui_->XProgressBar->setValue(column);
    ui_->YProgressBar->setMaximum(lastRow);
    ui_->YProgressBar->setValue(row);
    // Events are processed at most once per ProgressEventsMs, so Stop clicks and repaints get
    // through without processing events on every tile.
    if (!eventsClock_.isValid() || eventsClock_.hasExpired(ProgressEventsMs)) {
        QCoreApplication::processEvents();
        eventsClock_.start();
    }
    // The renderer reads the answer through the reference; stop_ becomes true when a Stop click is
    // handled during processEvents.
    stop = stop_;
}

void TPlanDefineEditorForm::StopSBClick() {
    stop_ = true;
}

void TPlanDefineEditorForm::RunJob(const std::function<void()> &body) {
    // The scope ends before the catch handlers run, so the controls are back before the message
    // box opens. An EPrintError's text is shown as it is; any other error gets a prefix.
    try {
        TJobScope job(*this);
        body();
    } catch (const EPrintError &e) {
        UserPrompts().ShowMessage(TPromptKind::Error, QString::fromUtf8(e.what()));
    } catch (const std::exception &e) {
        UserPrompts().ShowMessage(
            TPromptKind::Error, QStringLiteral("Вывод плана не удался: %1").arg(QString::fromUtf8(e.what())));
    }
}

void TPlanDefineEditorForm::PrintOn(const TPrinterItem &printer) {
    if (!CanOutput())
        return;
    QString pdfFile;
    // The PDF file is chosen before the job starts; cancelling that dialog prints nothing.
    if (printer.Pdf) {
        auto dialog = FileDialog<TStoredSaveDialog>(objectName(), "SavePDFDialog", "PDF|*.pdf", "pdf");
        if (!dialog.Execute())
            return;
        pdfFile = dialog.FileName;
    }
    const bool withFrame = ui_->MakeFormatCB->isChecked();
    RunJob([&] {
        TPlanDefineItem &sheet = *sheet_;
        const TPlanSheetFormat &f = sheet.Format;
        const std::unique_ptr<TPrinterObj> p =
            printer.Pdf ? TPrinterObj::Pdf(pdfFile, f.SheetWidth, f.SheetHeight, f.DPI)
                        : std::make_unique<TPrinterObj>(printer.Name, f.SheetWidth, f.SheetHeight, f.DPI);
        p->StartDoc(TPrinterObj::DocumentName());
        p->StartPage();
        // Device pixels a millimetre on each axis; the rectangle's right and bottom are exclusive.
        const double kx = double(p->PhysicalWidth()) / f.SheetWidth,
                     ky = double(p->PhysicalHeight()) / f.SheetHeight;
        const int l = Round32(f.LeftMargin * kx), t = Round32(f.TopMargin * ky);
        const int r = Round32((f.SheetWidth - f.RightMargin) * kx),
                  b = Round32((f.SheetHeight - f.BottomMargin) * ky);
        // When RenderToDC returns false, the document is aborted instead of the page being
        // finished.
        if (!sheet.RenderToDC(p->Painter(), QRect(l, t, r - l, b - t), withFrame, ProgressCallback(),
                              renderer_)) {
            p->Abort();
            return;
        }
        p->EndPage();
        p->EndDoc();
    });
}

void TPlanDefineEditorForm::PrintToFileMIClick() {
    if (!CanOutput())
        return;
    const int32_t w = sheet_->BmpWidthPx(), h = sheet_->BmpHeightPx();
    // The size is checked before the file dialog, so an oversized bitmap is refused without asking
    // for a file.
    if (TSheetBmpWriter::FileSize(w, h) > TSheetBmpWriter::MaxFileSize) {
        UserPrompts().ShowMessage(
            TPromptKind::Error,
            QStringLiteral("Рисунок %1 x %2 точек больше 4 ГБ, которые вмещает файл BMP.").arg(w).arg(h));
        return;
    }
    auto dialog = FileDialog<TStoredSaveDialog>(objectName(), "SaveBMPDialog", "Bitmap|*.bmp", "BMP");
    if (!dialog.Execute())
        return;
    const bool withFrame = ui_->MakeFormatCB->isChecked();
    RunJob([&] {
        sheet_->RenderBmpFile(dialog.FileName.toStdString(), withFrame, ProgressCallback(), renderer_);
    });
}

// Tries "<folder>/<street>-<caption>.ZPrint", then "_1", "_2" and so on until no file of that name
// exists; for example, with "Street-A.ZPrint" taken, the result is "Street-A_1.ZPrint".
QString TPlanDefineEditorForm::FreePackedName(const QString &folder, const TPlanDefineItem &sheet) {
    const TStreetStructure *street = sheet.Street();
    const QString streetName = street ? QFileInfo(StreetFileNameOf(*street)).completeBaseName() : QString();
    const QString base = QDir(folder).filePath(streetName + u'-' + ToQString(sheet.GetCaption()));
    QString name = base + QStringLiteral(".ZPrint");
    for (int k = 1; QFileInfo::exists(name); ++k)
        name = base + u'_' + QString::number(k) + QStringLiteral(".ZPrint");
    return name;
}

QString TPlanDefineEditorForm::ProposedPackedName(const TPlanDefineItem &sheet) const {
    // The folder comes from the last remembered packed file, else from the street file, else it is
    // the home folder. A name without a slash or backslash gives no folder, and the base name
    // always comes from the street file.
    const QString last = ToQString(RegReadString(Cp1251String(objectName().toStdString()), LastZPrintName()));
    const TStreetStructure *street = sheet.Street();
    const QString streetFile = street ? StreetFileNameOf(*street) : QString();
    QString folder;
    if (HasFolder(last))
        folder = QFileInfo(last).absolutePath();
    else if (HasFolder(streetFile))
        folder = QFileInfo(streetFile).absolutePath();
    else
        folder = QDir::homePath();
    return QDir(folder).filePath(QFileInfo(streetFile).completeBaseName() + u'-' +
                                 ToQString(sheet.GetCaption()) + QStringLiteral(".ZPrint"));
}

void TPlanDefineEditorForm::PackedFileMIClick() {
    if (!CanOutput())
        return;
    // Ok is off from here on and back however this ends, a cancelled file dialog included.
    ui_->OkSB->setEnabled(false);
    // The destructor turns Ok back on at every return below and after RunJob, whose TJobScope has
    // also turned it on.
    struct TOkBack {
        QAbstractButton *Ok;
        ~TOkBack() { Ok->setEnabled(true); }
    } okBack{ui_->OkSB};
    TFileDialogRequest request;
    request.Mode = TFileDialogMode::Save;
    request.Filter = QStringLiteral("*.ZPrint|*.ZPrint");
    request.DefaultExt = QStringLiteral("ZPrint");
    request.FileName = ProposedPackedName(*sheet_);
    QStringList files;
    if (!UserPrompts().ChooseFiles(request, files) || files.isEmpty())
        return;
    const QString chosen = files.front();
    Cp1251String stored;
    // A name without a code-page-1251 form is still used, only not remembered.
    if (TryFromQString(chosen, stored)) {
        try {
            RegWriteString(Cp1251String(objectName().toStdString()), LastZPrintName(), stored);
        } catch (const std::exception &) {
            // Forgetting the folder is no reason to refuse the file.
        }
    }
    const std::vector<TPlanDefineItem *> sheets = SelectedSheets();
    // The user is asked only when more than one sheet is selected; No writes just this sheet under
    // the chosen name.
    const bool several = sheets.size() > 1 && UserPrompts().Ask(TPromptKind::Confirmation, FilesQuestion(),
                                                                TPromptButtons::YesNo) == TPromptAnswer::Yes;
    const bool withFrame = ui_->MakeFormatCB->isChecked();
    RunJob([&] {
        if (!several) {
            sheet_->RenderPrintFileTo(chosen.toStdString(), withFrame, ProgressCallback(), renderer_);
            return;
        }
        // Each sheet is shown while its file is written; the first one again afterwards.
        struct TRebind {
            TPlanDefineEditorForm &Form;
            TPlanDefineItem &First;
            ~TRebind() { Form.BindItem(First); }
        } rebind{*this, *sheet_};
        // With several files, the chosen name supplies only the folder. Each sheet gets a free
        // name from FreePackedName, so existing files are never overwritten.
        const QString folder = QFileInfo(chosen).absolutePath();
        for (TPlanDefineItem *s : sheets) {
            BindItem(*s);
            s->RenderPrintFileTo(FreePackedName(folder, *s).toStdString(), withFrame, ProgressCallback(),
                                 renderer_);
            // Stop ends the loop after the current sheet's file; files already written remain.
            if (stop_)
                break;
        }
    });
}

void TPlanDefineEditorForm::LoadStampClick(TStampCorner corner) {
    // Both stamp dialogs use the registry key "Stamp" instead of a section of their own.
    auto dialog = FileDialog<TStoredOpenDialog>(objectName(), "StampOpenDialog", "*.zrv|*.zrv", "zrv", "Stamp");
    if (!sheet_ || !dialog.Execute())
        return;
    // Read into a street of its own: a file that does not read leaves the corner as it was.
    auto stamp = std::make_unique<TStreetStructure>();
    if (!FileOperation(QStringLiteral("Штамп не загружен из файла «%1»: %2"), dialog.FileName,
                       [&] { stamp->LoadFromFile(dialog.FileName.toStdString()); }))
        return;
    // The loaded street is moved into the sheet, which holds it from now on.
    sheet_->SetStamp(corner, std::move(stamp));
    Refresh();
    ShowStampButtons();
}

void TPlanDefineEditorForm::SaveStampClick(TStampCorner corner) {
    TStreetStructure *stamp = sheet_ ? sheet_->Stamp(corner) : nullptr;
    // With no stamp in the corner, no dialog opens.
    if (!stamp)
        return;
    auto dialog = FileDialog<TStoredSaveDialog>(objectName(), "StampSaveDialog", "*.zrv|*.zrv", "zrv", "Stamp");
    if (dialog.Execute())
        FileOperation(QStringLiteral("Штамп не сохранен в файл «%1»: %2"), dialog.FileName,
                      [&] { stamp->SaveToFile(dialog.FileName.toStdString()); });
}

void TPlanDefineEditorForm::KillStampClick(TStampCorner corner) {
    if (!sheet_)
        return;
    // The redraw and the button update follow, so the Save and Kill buttons for that corner turn
    // off.
    sheet_->KillStamp(corner);
    Refresh();
    ShowStampButtons();
}

QAbstractButton *TPlanDefineEditorForm::EnterButton() const {
    // Enter acts on Ok.
    return ui_->OkSB;
}

void TPlanDefineEditorForm::closeEvent(QCloseEvent *event) {
    // A running output keeps the dialog open: the close is ignored here, and reject, which Escape
    // also calls, returns early.
    if (jobRunning_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TPlanDefineEditorForm::reject() {
    if (jobRunning_)
        return;
    QDialog::reject();
}

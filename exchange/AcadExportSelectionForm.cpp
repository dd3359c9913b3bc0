/*
 * Runs the export window. Linking opens a DXF template chosen by the user, fills the layer and
 * block lists from it and enables export. Exporting hands the street's selected items, with the
 * chosen layer and block, to AcadExportItems, then selects the results and writes the output.
 * document_ is the state both share: Unlink clears it together with the lists and disables
 * ExportB, and it is set again only after a template has been read in full. A single window is
 * kept through GetAcadExportSelectionForm.
 */
#include "exchange/AcadExportSelectionForm.h"

#include "engine/Cp1251.h"
#include "engine/Cp1251Qt.h"
#include "engine/Reg_Shell.h"
#include "exchange/AcadExport.h"
#include "model/StreetStructure.h"
#include "shell/FormPlacement.h"
#include "shell/MainForm.h"
#include "shell/UserPrompts.h"
#include "ui_AcadExportSelectionForm.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QPointer>

namespace {

// The registry section and value under which the chosen template path is remembered between runs.
const Cp1251String Section("AcadExportSelectionForm");
const Cp1251String TemplateValue("TemplateFile");

void Tell(const QString &text) {
    UserPrompts().ShowMessage(TPromptKind::Warning, text);
}

} // namespace

TAcadExportSelectionForm::TAcadExportSelectionForm(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint),
      ui_(std::make_unique<Ui::AcadExportSelectionForm>()) {
    ui_->setupUi(this);
    // Together with the QPointer in GetAcadExportSelectionForm, closing destroys the window and
    // the next call makes a fresh one.
    setAttribute(Qt::WA_DeleteOnClose);
    connect(ui_->AcadConnectB, &QPushButton::clicked, this, [this] { Link(); });
    connect(ui_->ExportB, &QPushButton::clicked, this, [this] {
        if (TMainForm *main = MainForm())
            Export(main->CurrentStreet());
    });
    // The window starts unlinked, with ExportB disabled until Link succeeds.
    Unlink();
    RestoreWidgetPos(this, false);
}

TAcadExportSelectionForm::~TAcadExportSelectionForm() = default;

void TAcadExportSelectionForm::closeEvent(QCloseEvent *event) {
    SaveWidgetPos(this, false);
    QWidget::closeEvent(event);
}

void TAcadExportSelectionForm::Unlink() {
    document_.reset();
    ui_->LayersBox->clear();
    ui_->BlockRefBox->clear();
    ui_->TemplateLabel->clear();
    ui_->ExportB->setEnabled(false);
}

bool TAcadExportSelectionForm::Link() {
    TFileDialogRequest request;
    request.Mode = TFileDialogMode::Open;
    request.Title = QStringLiteral("Файл заготовки для экспорта");
    request.Filter = QStringLiteral("Чертежи DXF (*.dxf)|*.dxf");
    request.DefaultExt = QStringLiteral("dxf");
    request.FileName = ToQString(RegReadString(Section, TemplateValue));
    QStringList files;
    // A cancelled dialog, no file, or a path that is not a regular file returns before Unlink, so
    // the current link and lists are kept.
    if (!UserPrompts().ChooseFiles(request, files) || files.isEmpty() || !QFileInfo(files.front()).isFile()) {
        // Nothing else: a link made before stays.
        Tell(QString::fromUtf8(NoTemplateMessage));
        return false;
    }
    Cp1251String stored;
    // Only a path that converts to code page 1251 is stored; a failed write loses nothing but the
    // remembered default.
    if (TryFromQString(files.front(), stored)) {
        try {
            RegWriteString(Section, TemplateValue, stored);
        } catch (const std::exception &) {
            // The template is not remembered, nothing else.
        }
    }
    // From here the old link is gone, so every later failure leaves the window unlinked.
    Unlink();
    std::shared_ptr<TDxfDocument> doc;
    QStringList layers, blocks;
    try {
        doc = TDxfDocument::Open(files.front(), {Cp1251ToUnicode, UnicodeToCp1251});
        const TCadObject document = doc->Document();
        const QString fullName = CadStringOf(document->Get("FullName"), "FullName");
        // An empty FullName is treated as no document; the opened doc is dropped on return.
        if (fullName.isEmpty()) {
            Tell(QString::fromUtf8(NoDocumentMessage));
            return false;
        }
        AcadGetLayerNames(document, layers);
        AcadGetBlockNames(document, blocks);
        ui_->TemplateLabel->setText(fullName);
    } catch (const ECadError &e) {
        Tell(QString::fromStdString(e.what()));
        return false;
    }
    // document_ is set only after both layers and blocks were read, so a half-read template is
    // never linked.
    document_ = doc;
    ui_->LayersBox->addItems(layers);
    ui_->BlockRefBox->addItems(blocks);
    ui_->ExportB->setEnabled(true);
    return true;
}

bool TAcadExportSelectionForm::Export(TStreetStructure &street) {
    if (!document_)
        return false;
    TConnectedItems &selection = street.Selection();
    if (selection.Count() == 0) {
        Tell(QString::fromUtf8(NoSelectionMessage));
        return false;
    }
    std::vector<TAbstractItem *> items;
    // Null entries in the selection are skipped.
    for (int i = 0; i < selection.Count(); ++i)
        if (TAbstractItem *item = selection.Items(i))
            items.push_back(item);
    const TCadObject document = document_->Document();
    try {
        const QStringList handles =
            AcadExportItems(document, items, ui_->LayersBox->currentText(), ui_->BlockRefBox->currentText());
        // The selection is made before WriteOutput so the output carries it. Any std::exception,
        // not only the export's own errors, discards what is pending.
        AcadSelectByHandles(document, handles);
        document_->WriteOutput();
    } catch (const std::exception &e) {
        // Nothing of a failed export reaches the output.
        document_->DiscardPending();
        Tell(QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

TAcadExportSelectionForm *GetAcadExportSelectionForm() {
    // The QPointer turns null when the window is deleted on close, so at most one window exists at
    // a time.
    static QPointer<TAcadExportSelectionForm> form;
    if (!form)
        form = new TAcadExportSelectionForm(MainForm());
    form->show();
    form->raise();
    return form;
}

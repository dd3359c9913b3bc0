#pragma once
// The window "Экспорт выбранных объектов в ACAD ": "Link" chooses the DXF drawing the export goes into (the
// template, remembered in the window's section) and fills the lists of its layers ("Слой") and blocks
// ("Блок"); "Export" sends the items selected on the plan into it (AcadExport.h) and writes the output
// beside the template. No CAD program runs here: the link writes a DXF file (and a script that selects the
// new entities) instead of adding to a drawing open in a running CAD program. A tool window on top, one at
// a time, freed when closed; it keeps its place.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "platform/cad/DxfDocument.h"
#endif

#include <QWidget>

#include <memory>

namespace Ui {
class AcadExportSelectionForm;
}
class TStreetStructure;

class TAcadExportSelectionForm : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *NoTemplateMessage = "Должен быть выбран файл заготовки для экспорта (DXF).";
    static constexpr const char *NoDocumentMessage = "Должен быть загружен файл заготовки для экспорта.";
    static constexpr const char *NoSelectionMessage = "Объекты для экспорта должны быть выбраны.";

    explicit TAcadExportSelectionForm(QWidget *parent = nullptr);
    ~TAcadExportSelectionForm() override;

    Ui::AcadExportSelectionForm &Form() const { return *ui_; }
    // AcadConnectB: asks for the template and links it; false when nothing was linked (told).
    bool Link();
    // ExportB: the selection of the street into the drawing; false when nothing was written (told).
    bool Export(TStreetStructure &street);
    // The drawing linked (nullptr before a link).
    const std::shared_ptr<TDxfDocument> &Document() const { return document_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Unlink();

    std::unique_ptr<Ui::AcadExportSelectionForm> ui_;
    std::shared_ptr<TDxfDocument> document_;
};

// The window, made on first use and shown.
TAcadExportSelectionForm *GetAcadExportSelectionForm();

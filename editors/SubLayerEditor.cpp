/*
 * Gives the property panel of one selected raster sub-layer three rows: its file, whose click
 * opens a file dialog, and the finest level's width and height in pixels. Each row's value is
 * computed afresh from SelectedLayer. So the rows show nothing when the selection is not exactly
 * one sub-layer, and the size rows also show nothing when the raster did not open. ChooseFile sets
 * the new name on the layer and warns with the layer's own error text when the raster still fails
 * to open. Once it finds a selected layer, it refreshes the editor on every path.
 */
#include "editors/SubLayerEditor.h"

#include "engine/Cp1251Qt.h"
#include "model/ItemTypeCodes.h"
#include "objects/SubLayerItem.h"
#include "shell/UserPrompts.h"

namespace {

const QString LayerCategory = QStringLiteral("Подложка");

// Columns (or rows) of the finest level in pixels; empty without an open raster.
QString PixelsText(bool columns) {
    TSubLayerItem *layer = TSubLayerEditorModule::SelectedLayer();
    TSubLayerFile *file = layer ? layer->SubLayerFile() : nullptr;
    if (!file)
        return QString();
    const TSubLayerLevel &finest = file->Level(0);
    // The level's count is widened before the multiplication so that a large raster cannot
    // overflow int; with 40 columns the width shown is 40 times TileSide.
    return QString::number(qlonglong(columns ? finest.Columns : finest.Rows) * TSubLayerFile::TileSide);
}

} // namespace

TSubLayerEditorModule::TSubLayerEditorModule(QObject *parent) : TContextDataModule(parent) {
    setObjectName(QStringLiteral("SubLayerEditorModule"));
    const TInfoRow rows[] = {
        {.Name = "SubLayerFileInfo",
         .Caption = QStringLiteral("Файл"),
         .Category = LayerCategory,
         .Value =
             [](TInfoStringAction &) {
                 TSubLayerItem *layer = SelectedLayer();
                 return layer ? ToQString(layer->FileName()) : QString();
             },
         .Click = [] { ChooseFile(); },
         .Slot = &SubLayerFileInfo},
        {.Name = "PtWidthInfo",
         .Caption = QStringLiteral("Ширина,точек"),
         .Category = LayerCategory,
         .Value = [](TInfoStringAction &) { return PixelsText(true); },
         .Slot = &PtWidthInfo},
        {.Name = "PtHeightInfo",
         .Caption = QStringLiteral("Высота,точек"),
         .Category = LayerCategory,
         .Value = [](TInfoStringAction &) { return PixelsText(false); },
         .Slot = &PtHeightInfo},
    };
    MakeInfoLinesFromRows(this, rows);
}

bool TSubLayerEditorModule::CheckContext(const IContextSelection &selection) {
    // A second item of any type, or no item at all, keeps this editor from applying.
    return selection.SelectedCount() == 1 && selection.CurrentItemType() == SubLayerTypeCode;
}

TSubLayerItem *TSubLayerEditorModule::SelectedLayer() {
    const std::vector<TAbstractItem *> s = EditorSelection();
    return s.size() == 1 ? dynamic_cast<TSubLayerItem *>(s.front()) : nullptr;
}

void TSubLayerEditorModule::ChooseFile() {
    TSubLayerItem *layer = SelectedLayer();
    if (!layer)
        return;
    TFileDialogRequest request;
    request.Mode = TFileDialogMode::Open;
    request.Filter = QStringLiteral("*.ZSub|*.ZSub");
    request.FileName = ToQString(layer->FileName());
    QStringList files;
    Cp1251String name;
    // The selection is asked again after the modal dialog: it may have changed meanwhile.
    if (!UserPrompts().ChooseFiles(request, files) || files.isEmpty() || !(layer = SelectedLayer()) ||
        !UserTextToCp1251(files.front(), name)) {
        // A cancelled dialog, an empty choice, a lost selection or a name the code page cannot
        // hold all leave the layer's file as it was; the refresh still redraws the rows.
        EditorRefresh();
        return;
    }
    layer->SetFileName(name);
    if (!layer->SubLayerFile())
        UserPrompts().ShowMessage(TPromptKind::Warning,
                                  QStringLiteral("Подложка \"%1\" не открыта: %2")
                                      .arg(files.front(), QString::fromUtf8(layer->FileError().c_str())));
    EditorRefresh();
}

#pragma once
// The editor of a raster sub-layer: the raster file (chosen in a file dialog; a file that cannot be used
// is told with its reason) and the raster's size in pixels.
#include "editors/EditorKit.h"

class TSubLayerItem;

class TSubLayerEditorModule : public TContextDataModule {
    Q_OBJECT
public:
    explicit TSubLayerEditorModule(QObject *parent = nullptr);
    // Exactly one item selected, a sub-layer.
    static bool CheckContext(const IContextSelection &selection);
    // The one selected sub-layer (nullptr when the selection is not that).
    static TSubLayerItem *SelectedLayer();
    // The file dialog, starting at the current name; the chosen file becomes the sub-layer's.
    static void ChooseFile();

    TInfoStringAction *SubLayerFileInfo = nullptr, *PtWidthInfo = nullptr, *PtHeightInfo = nullptr;
};

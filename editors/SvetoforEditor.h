#pragma once
// The editor of traffic-light supports: the support's picture and the selected light's, chosen from the
// libraries; lights added, moved and turned with the mouse (the right button picks the light nearest to
// the pointer) and deleted; a red line from the support's point to the selected light while the module
// lives.
#include "editors/EditorKit.h"

class TSvetoforItem;
class TSvetoforSubItem;

class TSvetoforEditorModule : public TContextDataModule {
    Q_OBJECT
public:
    explicit TSvetoforEditorModule(QObject *parent = nullptr);
    ~TSvetoforEditorModule() override;
    static bool CheckContext(const IContextSelection &selection);
    static std::vector<TItemLineSpec> LineSpecs();

    // The first selected support (nullptr when the first selected item is none).
    static TSvetoforItem *FirstSupport();
    // The first support when it has its point, else nullptr.
    static TSvetoforItem *PlacedSupport();
    // Its selected light, nullptr when none is selected.
    static TSvetoforSubItem *SelectedLight();
    // The turn that points a light at the ground point: atan2(dx, -dy) of the vector from the light to it
    // (0 towards -y).
    static float RotationTowards(const TXYZ &light, const TXYZ &ground);

    TInfoStringAction *AncImgNameInfo = nullptr, *SubImageNameInfo = nullptr;
    TFloatingAction *SubAdd = nullptr, *SubMove = nullptr, *SubRot = nullptr, *SubDel = nullptr;
    TMouseEvents *AddSvMouseEvents = nullptr, *MoveSvMouseEvents = nullptr, *RotSvMouseEvents = nullptr;

private:
    uint64_t lineListener_ = 0;
};

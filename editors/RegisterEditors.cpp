/*
 * Registers every editor module with the context-module registry, and registers a start-up object
 * that hands the main form's editor host to the editors. The static local's initializer runs all
 * the registrations on the first call only, so later calls do nothing. The holder object created
 * at start-up sets the host when it is built and clears it when it is destroyed. The editors
 * therefore see a host only while that object lives.
 */
#include "editors/RegisterEditors.h"

#include "editors/CalcAreaEditors.h"
#include "editors/CustomEditors.h"
#include "editors/DefectEditors.h"
#include "editors/DesignEditors.h"
#include "editors/EditorKit.h"
#include "editors/ItemEditor.h"
#include "editors/KMEditor.h"
#include "editors/KolodEditors.h"
#include "editors/LineEditors.h"
#include "editors/MeasureEditors.h"
#include "editors/RazmerEditors.h"
#include "editors/SignEditors.h"
#include "editors/StopEditor.h"
#include "editors/StreetMenus.h"
#include "editors/SubLayerEditor.h"
#include "editors/SurfaceEditors.h"
#include "editors/SvetoforEditor.h"
#include "editors/TextEditors.h"
#include "editors/ZebraEditor.h"
#include "shell/StartUp.h"

#include <memory>

namespace {

// Lives from its place in the start-up order to the end: the editors' window while it does.
class TEditorHostHolder : public QObject {
public:
    // The host is built from the main form at construction and reset to an empty host on
    // destruction. Editor code that reads EditorHost after that finds no callbacks and skips its
    // host-dependent steps.
    explicit TEditorHostHolder(TMainForm &form) { SetEditorHost(EditorHostOf(form)); }
    ~TEditorHostHolder() override { SetEditorHost({}); }
};

} // namespace

void RegisterEditorModules() {
    // A function-local static is initialised exactly once, and C++ makes that initialisation
    // thread-safe. So calling RegisterEditorModules again never registers a module twice.
    static const bool done = [] {
        RegisterContextModule<TItemEditorModule>();
        RegisterContextModule<TRoadWayEditorModule>();
        RegisterContextModule<TTrotuarEditorModule>();
        RegisterContextModule<TGazonEditorModule>();
        RegisterContextModule<TPolygonEditorModule>();
        RegisterContextModule<TZebraEditorModule>();
        RegisterContextModule<TStopEditorModule>();
        RegisterContextModule<TBortEditorModule>();
        RegisterContextModule<TLineRazmetEditorModule>();
        RegisterContextModule<TTramWayEditorDataModule>();
        RegisterContextModule<TZnakEditorModule>();
        RegisterContextModule<TRoadSignEditorModule>();
        RegisterContextModule<TCalcAreaEditorModule>();
        RegisterContextModule<TKolodEditorModule>();
        RegisterContextModule<TReshetEditorModule>();
        RegisterContextModule<TTextLabelEditorModule>();
        RegisterContextModule<TRazmetTextModule>();
        RegisterContextModule<TRazmetZnakEditorModule>();
        RegisterContextModule<TRazmerEditorModule>();
        RegisterContextModule<TRulerEditorModule>();
        RegisterContextModule<TDsnBlockEditorModule>();
        RegisterContextModule<TKernEditorModule>();
        RegisterContextModule<TDesignFigureEditorModule>();
        RegisterContextModule<TLnDefectEditorModule>();
        RegisterContextModule<TSqDefectEditorModule>();
        RegisterContextModule<TKMEditorModule>();
        RegisterContextModule<TSubLayerEditorModule>();
        RegisterContextModule<TSvetoforEditorModule>();
        RegisterContextModule<TRadiusMeasureEditorModule>();
        RegisterContextModule<TSlopeEditorModule>();
        // Only a factory is registered here; the holder itself is made when start-up reaches the
        // CustomEditors slot, with the main form passed in.
        RegisterStartUpObject(TStartUpSlot::CustomEditors,
                              [](TMainForm &form) { return std::make_unique<TEditorHostHolder>(form); });
        RegisterCustomEditors();
        RegisterStreetMenus();
        // The value only gives the static something to hold; nothing reads it.
        return true;
    }();
    (void)done;
}

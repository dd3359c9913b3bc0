/*
 * Registers one factory per window class with RegisterTextWindow, under the class name spelled in
 * the table, in table order. The windows are only built when a factory is called, so nothing here
 * opens a window. Factories that need the current street or a host read them from MainForm() at
 * call time, so the main window must exist before any factory runs. Forms whose captions come from
 * their callers are built with empty or zero arguments; only their own control texts matter here.
 */
#include "app/TextWindows.h"

#include "editors/CalcAreaEditors.h"
#include "editors/CustomEditorForms.h"
#include "editors/LnRazmetParamsForm.h"
#include "editors/StreetInfoForm.h"
#include "editors/StyleLibraryForms.h"
#include "exchange/AcadExportSelectionForm.h"
#include "exchange/MiscValuesForm.h"
#include "exchange/PasspChecksForm.h"
#include "exchange/PlanDefineEditorForm.h"
#include "exchange/PrintSetupForm.h"
#include "exchange/TextImportForm.h"
#include "shell/AlignEditorForm.h"
#include "shell/CheckListForm.h"
#include "shell/ContourCoordsForm.h"
#include "shell/DirectoryForm.h"
#include "shell/EMFGridForm.h"
#include "shell/FloatSpinForm.h"
#include "shell/GroupsEditorForm.h"
#include "shell/InfoActionStateForm.h"
#include "shell/InterfaceTexts.h"
#include "shell/MainForm.h"
#include "shell/MakePolygonForm.h"
#include "shell/MiscDrawOptionsForm.h"
#include "shell/MiscOptionsForm.h"
#include "shell/SelectStringDialog.h"
#include "shell/StringsEditorForm.h"
#include "shell/TablePreviewForm.h"
#include "shell/TagSetEditorForm.h"
#include "shell/TblToGeometryForm.h"
#include "shell/TranslateForm.h"
#include "shell/ValueEditorForm.h"
#include "video/ECEFEditorForm.h"
#include "video/FrameSearchForm.h"
#include "video/LargePathForm.h"
#include "video/StreetTransformForm.h"
#include "video/VCamControl2.h"
#include "video/VideoOptionsForm.h"
#include "video/VideoPanForm.h"
#include "video/VideoWindowHost.h"

namespace {

// Reads the main window's current street again on each call, so the two Street() calls in one
// factory only agree while the current street stays the same between them.
TStreetStructure &Street() {
    return MainForm()->CurrentStreet();
}

// For classes built with no arguments; each instantiation is a plain function, so it fits the
// table's Make pointer directly.
template <class TWindow> QWidget *Plain() {
    return new TWindow;
}

// The value boxes take their captions from their callers: only their controls have texts of their own.
const struct {
    // The key RegisterTextWindow files the factory under; the compiler does not check it, so a
    // renamed class needs its string changed by hand.
    const char *ClassName;
    // A plain function pointer, so only lambdas without captures convert to it: each factory must
    // reach what it needs through globals such as MainForm().
    QWidget *(*Make)();
} Windows[] = {
    {"TGroupsEditorForm", []() -> QWidget * { return new TGroupsEditorForm(MainForm()->CurrentStreet()); }},
    {"TInfoActionStateForm", Plain<TInfoActionStateForm>},
    {"TMiscDrawOptionsForm",
     []() -> QWidget * { return new TMiscDrawOptionsForm(MainForm()->CurrentStreet()); }},
    {"TMiscOptionsForm", Plain<TMiscOptionsForm>},
    {"TDirectoryForm", Plain<TDirectoryForm>},
    {"TTranslateForm", Plain<TTranslateForm>},
    {"TCheckListForm", []() -> QWidget * { return new TCheckListForm({}, {}, {}, {}); }},
    {"TValueEditorForm", []() -> QWidget * { return new TValueEditorForm({}, {}, {}); }},
    {"TAlignEditorForm", []() -> QWidget * { return new TAlignEditorForm({}, {}, 0); }},
    {"TFloatSpinForm",
     []() -> QWidget * {
         // Given a callback that does nothing, so a value change in this copy goes nowhere.
         return new TFloatSpinForm(
             {}, {}, [](double) {}, 0);
     }},
    {"TSelectStringDialog", []() -> QWidget * { return new TSelectStringDialog({}, {}, {}, -1); }},
    {"TStringsEditorForm", []() -> QWidget * { return new TStringsEditorForm({}); }},
    {"TTagSetEditorForm", []() -> QWidget * { return new TTagSetEditorForm({}, {}, {}); }},
    {"TEMFGridForm", Plain<TEMFGridForm>},
    {"TMakePolygonForm", Plain<TMakePolygonForm>},
    {"TTablePreviewForm", Plain<TTablePreviewForm>},
    {"TTblToGeometryForm", Plain<TTblToGeometryForm>},
    {"TAxisEditorForm", Plain<TAxisEditorForm>},
    {"TArrowRazmetEditorForm", Plain<TArrowRazmetEditorForm>},
    {"TDesignLineEditorForm", Plain<TDesignLineEditorForm>},
    {"TOstrovokEditorForm", Plain<TOstrovokEditorForm>},
    {"TCalcAreaViewForm", Plain<TCalcAreaViewForm>},
    {"TAcadExportSelectionForm", Plain<TAcadExportSelectionForm>},
    {"TTextImportForm", Plain<TTextImportForm>},
    {"TMiscValuesForm", Plain<TMiscValuesForm>},
    {"TPlanDefineEditorForm", Plain<TPlanDefineEditorForm>},
    {"TPrintSetupForm", Plain<TPrintSetupForm>},
    {"TPasspChecksForm", Plain<TPasspChecksForm>},
    {"TContourCoordsForm",
     []() -> QWidget * { return new TContourCoordsForm(ContourCoordsHostOf(*MainForm())); }},
    {"TECEFEditorForm", Plain<TECEFEditorForm>},
    {"TStreetTransformForm",
     []() -> QWidget * { return new TStreetTransformForm(StreetTransformHostOf(*MainForm())); }},
    {"TBlockListEditorForm",
     []() -> QWidget * { return new TBlockListEditorForm(Street().BlockDefs(), Street()); }},
    {"TLineDefsEditorForm",
     []() -> QWidget * { return new TLineDefsEditorForm(Street().LineDefs(), Street()); }},
    {"TFigDefsEditorForm",
     []() -> QWidget * { return new TFigDefsEditorForm(Street().FigDefs(), Street()); }},
    {"TLnRazmetParamsForm", []() -> QWidget * { return new TLnRazmetParamsForm(Street()); }},
    {"TStreetInfoForm", []() -> QWidget * { return new TStreetInfoForm(Street()); }},
    {"TVCamControl2Form", []() -> QWidget * { return new TVCamControl2Form(CamControlHostOf(*MainForm())); }},
    {"TVideoPanForm", []() -> QWidget * { return new TVideoPanForm(VideoWindowHostOfMainForm()); }},
    {"TFrameSearchForm", []() -> QWidget * { return new TFrameSearchForm(VideoWindowHostOfMainForm()); }},
    {"TVideoOptionsForm", []() -> QWidget * { return new TVideoOptionsForm(VideoWindowHostOfMainForm()); }},
    {"TLargePathForm", []() -> QWidget * { return new TLargePathForm(VideoWindowHostOfMainForm()); }},
};

} // namespace

// Runs through Windows once, so every class in the table gets exactly one call to
// RegisterTextWindow per call of this function.
void RegisterTextWindows() {
    for (const auto &w : Windows)
        RegisterTextWindow(w.ClassName, w.Make);
}

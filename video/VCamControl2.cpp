/*
 * A single floating window edits the camera and platform parameter sets of the video plan drawer's
 * current stream and file. It can also load or save either set as a raw float file. LoadEdits
 * copies both sets into the spin edits, converting angles to degrees. Any edit then calls
 * ApplyEdits, which converts back, writes both sets and refreshes the main window. The loading_
 * flag keeps LoadEdits' own SetValue calls from echoing back as edits. GetVCamControl2Form makes
 * the window once, parented to the main window, and closing only hides it.
 */
#include "video/VCamControl2.h"

#include "ui_VCamControl2Form.h"

#include "engine/Streams.h"
#include "shell/FloatSpinEdit.h"
#include "shell/FormPlacement.h"
#include "shell/MainForm.h"
#include "shell/UserPrompts.h"
#include "video/CamParamsFile.h"
#include "video/VideoPlan2.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QPointer>

#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;
// The values from this index on are angles, shown in degrees.
constexpr int FirstAngle = 3;

QPointer<TVCamControl2Form> &Instance() {
    // QPointer turns null if the window is deleted, so the next request makes a new one.
    static QPointer<TVCamControl2Form> form;
    return form;
}

void SetUpDialog(TStoredFileDialog &d, const QString &ext, bool save) {
    d.RegKeyName = QStringLiteral("CamConsts");
    d.Filter = QStringLiteral("*.%1|*.%1").arg(ext);
    // Only save dialogs get a default extension.
    if (save)
        d.DefaultExt = ext;
}

double Shown(int index, float value) {
    return index >= FirstAngle ? double(value) * 180 / Pi : double(value);
}

float Stored(int index, double shown) {
    return float(index >= FirstAngle ? Pi * shown / 180 : shown);
}

} // namespace

TVCamControl2Form::TVCamControl2Form(TCamControlHost host, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::VCamControl2Form>()), host_(std::move(host)) {
    ui_->setupUi(this);
    for (TStoredFileDialog *d : std::initializer_list<TStoredFileDialog *>{&CamOpenDialog, &CamSaveDialog})
        SetUpDialog(*d, QStringLiteral("CamParams"), d == &CamSaveDialog);
    for (TStoredFileDialog *d :
         std::initializer_list<TStoredFileDialog *>{&PlatformOpenDialog, &PlatformSaveDialog})
        SetUpDialog(*d, QStringLiteral("PlatformParams"), d == &PlatformSaveDialog);
    for (TFloatSpinEdit *e : Edits())
        connect(e, &TFloatSpinEdit::Changed, this, [this] { EditChange(); });
    connect(ui_->LoadCamSB, &QToolButton::clicked, this, [this] { LoadCamSBClick(); });
    connect(ui_->SaveCamSB, &QToolButton::clicked, this, [this] { SaveCamSBClick(); });
    connect(ui_->LoadPlatformSB, &QToolButton::clicked, this, [this] { LoadPlatformSBClick(); });
    connect(ui_->SavePlatformSB, &QToolButton::clicked, this, [this] { SavePlatformSBClick(); });
    adjustSize();
    RestoreWidgetPos(this, false);
}

TVCamControl2Form::~TVCamControl2Form() {
    SaveWidgetPos(this, false);
}

std::vector<TFloatSpinEdit *> TVCamControl2Form::Edits() const {
    return {ui_->CamXEdit,        ui_->CamYEdit,      ui_->CamZEdit,           ui_->CamKourceEdit,
            ui_->CamTangEdit,     ui_->CamKrenEdit,   ui_->CamViewEdit,        ui_->PlatformXEdit,
            ui_->PlatformYEdit,   ui_->PlatformZEdit, ui_->PlatformKourceEdit, ui_->PlatformTangEdit,
            ui_->PlatformKrenEdit};
}

void TVCamControl2Form::LoadEdits() {
    TVideoPlanDrawer2 *d = host_.Drawer ? host_.Drawer() : nullptr;
    TFVideoStream *s = d ? d->CurrentStream() : nullptr;
    if (!s)
        return;
    // Value-initialised, so entries the getters leave untouched stay zero.
    std::array<float, CamCount> cam{};
    std::array<float, PlatformCount> platform{};
    s->GetCamParams(cam.data());
    d->CurrentFile()->GetPlatform(platform.data());
    // SetValue fires Changed, and EditChange returns early while this is set.
    loading_ = true;
    const std::vector<TFloatSpinEdit *> edits = Edits();
    for (int i = 0; i < CamCount; ++i)
        edits[std::size_t(i)]->SetValue(Shown(i, cam[std::size_t(i)]));
    for (int i = 0; i < PlatformCount; ++i)
        edits[std::size_t(CamCount + i)]->SetValue(Shown(i, platform[std::size_t(i)]));
    loading_ = false;
}

void TVCamControl2Form::ApplyEdits() {
    TVideoPlanDrawer2 *d = host_.Drawer ? host_.Drawer() : nullptr;
    TFVideoStream *s = d ? d->CurrentStream() : nullptr;
    if (!s)
        return;
    std::array<float, CamCount> cam{};
    std::array<float, PlatformCount> platform{};
    const std::vector<TFloatSpinEdit *> edits = Edits();
    for (int i = 0; i < CamCount; ++i)
        cam[std::size_t(i)] = Stored(i, edits[std::size_t(i)]->Value());
    for (int i = 0; i < PlatformCount; ++i)
        platform[std::size_t(i)] = Stored(i, edits[std::size_t(CamCount + i)]->Value());
    // Both sets are written back even when only one edit changed.
    s->SetCamParams(cam.data());
    d->CurrentFile()->SetPlatform(platform.data());
}

void TVCamControl2Form::EditChange() {
    if (loading_)
        return;
    ApplyEdits();
    if (host_.Refresh)
        host_.Refresh();
}

bool TVCamControl2Form::ReadParams(const QString &fileName, float *values, int count) {
    TFileStream in(fileName.toStdString());
    std::array<uint8_t, CamCount * 4> bytes{};
    // At most count floats of 4 bytes are read; a shorter file gives a smaller size and fewer
    // values.
    const int64_t size = std::min<int64_t>(in.Size(), int64_t(count) * 4);
    in.ReadBuffer(bytes.data(), size, "TVCamControl2Form.ReadParams");
    const TParamFileRead read = ReadParamBytes(bytes.data(), std::size_t(size), count, values);
    // NotANumber holds the zero-based index of the bad value, shown one-based; returning false
    // makes the caller leave the set unchanged.
    if (read.NotANumber >= 0) {
        UserPrompts().ShowMessage(
            TPromptKind::Error, QStringLiteral("В файле %1 значение %2 не является числом: файл не загружен.")
                                    .arg(fileName)
                                    .arg(read.NotANumber + 1));
        return false;
    }
    // Values past Got keep what the caller put in the array before the read.
    if (read.Got < count)
        UserPrompts().ShowMessage(
            TPromptKind::Warning,
            QStringLiteral("В файле %1 только %2 из %3 значений: остальные оставлены как были.")
                .arg(fileName)
                .arg(read.Got)
                .arg(count));
    return true;
}

void TVCamControl2Form::WriteParams(const QString &fileName, const float *values, int count) {
    TSaveFileStream out(fileName.toStdString());
    // The floats are written raw, 4 bytes each, and Commit follows the write.
    out.WriteBuffer(values, int64_t(count) * 4);
    out.Commit();
}

namespace {

// The camera set lives in the current stream, the platform set in the current file.
bool HasSet(TVideoPlanDrawer2 &d, bool camera) {
    return camera ? d.CurrentStream() != nullptr : d.CurrentFile() != nullptr;
}

void GetSet(TVideoPlanDrawer2 &d, bool camera, float *values) {
    if (camera)
        d.CurrentStream()->GetCamParams(values);
    else
        d.CurrentFile()->GetPlatform(values);
}

} // namespace

void TVCamControl2Form::LoadSet(bool camera) {
    TVideoPlanDrawer2 *d = host_.Drawer ? host_.Drawer() : nullptr;
    TStoredOpenDialog &dialog = camera ? CamOpenDialog : PlatformOpenDialog;
    // No dialog opens when the set has nowhere to live.
    if (!d || !HasSet(*d, camera) || !dialog.Execute())
        return;
    std::array<float, CamCount> values{};
    // Pre-filled with the current set so a short file changes only its leading entries.
    GetSet(*d, camera, values.data());
    // HasSet is checked again because the current stream or file is looked up anew after the
    // dialog and the read.
    if (!ReadParams(dialog.FileName, values.data(), camera ? CamCount : PlatformCount) || !HasSet(*d, camera))
        return;
    if (camera)
        d->CurrentStream()->SetCamParams(values.data());
    else
        d->CurrentFile()->SetPlatform(values.data());
    // Reloads the edits from the stored set so they show what was loaded.
    LoadEdits();
    if (host_.Refresh)
        host_.Refresh();
}

void TVCamControl2Form::SaveSet(bool camera) {
    TVideoPlanDrawer2 *d = host_.Drawer ? host_.Drawer() : nullptr;
    if (!d || !HasSet(*d, camera))
        return;
    TStoredSaveDialog &dialog = camera ? CamSaveDialog : PlatformSaveDialog;
    const QFileInfo survey(QString::fromStdString(d->CurrentFileName()));
    // The default name is the survey's base name plus a one-based stream number; e.g. run.avi with
    // stream index 0 suggests run1.CamParams beside it.
    dialog.FileName = survey.path() + QLatin1Char('/') + survey.completeBaseName() +
                      (camera ? QString::number(d->StreamIndex() + 1) + QStringLiteral(".CamParams")
                              : QStringLiteral(".PlatformParams"));
    if (!dialog.Execute() || !HasSet(*d, camera))
        return;
    // Applied first so the file holds the values shown in the edits.
    ApplyEdits();
    std::array<float, CamCount> values{};
    GetSet(*d, camera, values.data());
    WriteParams(dialog.FileName, values.data(), camera ? CamCount : PlatformCount);
}

void TVCamControl2Form::closeEvent(QCloseEvent *event) {
    // Closing only hides the window: the next request shows the same one.
    hide();
    // Ignoring the event keeps the window alive for reuse.
    event->ignore();
}

TCamControlHost CamControlHostOf(TMainForm &main) {
    TCamControlHost host;
    // Looked up at each call; the cast gives null when the main window's drawer is of another
    // type.
    host.Drawer = [&main] { return dynamic_cast<TVideoPlanDrawer2 *>(&main.VideoDrawer()); };
    host.Refresh = [&main] { main.RefreshAll(); };
    return host;
}

TVCamControl2Form *GetVCamControl2Form() {
    if (!Instance()) {
        TMainForm *main = MainForm();
        // Without a main window no form is made.
        if (!main)
            return nullptr;
        auto *form = new TVCamControl2Form(CamControlHostOf(*main), main);
        form->setObjectName(QStringLiteral("VCamControl2Form"));
        Instance() = form;
    }
    return Instance();
}

TVCamControl2Form *FindVCamControl2Form() {
    // Never creates the window; null if none exists.
    return Instance();
}

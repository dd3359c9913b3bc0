#pragma once
// The window "Параметры камеры": the seven camera parameters of the current stream and the six platform
// parameters of the current survey file, angles shown in degrees. Every change applies at once; each set
// loads from and saves to a small file of little-endian singles (".CamParams": 7, ".PlatformParams": 6).
// A file shorter than its set fills what it holds and says so; a file with a value that is no number is
// refused; nothing is done without an open survey.
#include "shell/StoredDialogs.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class VCamControl2Form;
}

class TFloatSpinEdit;
class TMainForm;
class TVideoPlanDrawer2;

struct TCamControlHost {
    std::function<TVideoPlanDrawer2 *()> Drawer;
    std::function<void()> Refresh;
};

class TVCamControl2Form : public QWidget {
    Q_OBJECT
public:
    static constexpr int CamCount = 7, PlatformCount = 6;

    explicit TVCamControl2Form(TCamControlHost host, QWidget *parent = nullptr);
    ~TVCamControl2Form() override;

    // Fills the edits from the current stream and file (angles in degrees); writes nothing back.
    void LoadEdits();
    // Stores the thirteen values (angles in radians) in the current stream and file.
    void ApplyEdits();
    // After a change of an edit: the values applied and the views refreshed, unless the edits are being
    // filled.
    void EditChange();
    bool Loading() const { return loading_; }

    void LoadCamSBClick() { LoadSet(true); }
    void SaveCamSBClick() { SaveSet(true); }
    void LoadPlatformSBClick() { LoadSet(false); }
    void SavePlatformSBClick() { SaveSet(false); }

    // The thirteen edits, camera first, in the order of the values.
    std::vector<TFloatSpinEdit *> Edits() const;
    TStoredOpenDialog CamOpenDialog, PlatformOpenDialog;
    TStoredSaveDialog CamSaveDialog, PlatformSaveDialog;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Reads up to count singles into values; false (values unchanged) when refused.
    bool ReadParams(const QString &fileName, float *values, int count);
    void WriteParams(const QString &fileName, const float *values, int count);
    // Loads or saves the camera set (camera) or the platform set through its dialog.
    void LoadSet(bool camera);
    void SaveSet(bool camera);

    std::unique_ptr<Ui::VCamControl2Form> ui_;
    TCamControlHost host_;
    bool loading_ = false;
};

// Over the main window's video drawer.
TCamControlHost CamControlHostOf(TMainForm &main);
// The one window over the main window, made hidden on first use; nullptr without a main window.
TVCamControl2Form *GetVCamControl2Form();
// The window when it has been made.
TVCamControl2Form *FindVCamControl2Form();

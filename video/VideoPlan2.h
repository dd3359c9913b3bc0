#pragma once
// The drawer of the video view. It keeps the open survey files (the current one first), the current
// camera stream and frame, and draws one picture: the frame corrected by its lens grid, fitted into the
// view and zoomed, with the current street drawn over it in the camera's own perspective through a
// screen-door mask, so that the plan can be compared with, and digitised against, the road in the picture.
//
// The camera chain (PlaceCamera), in the order applied to a plan point:
//  - the vehicle: the point relative to the recorded position (the vehicle's own height plays no part),
//    turned by minus the heading; then the vehicle's roll about its forward axis and its pitch about its
//    left axis (a positive pitch raises the nose, a positive roll lowers the right side);
//  - the platform at its forward, left and height offsets in those axes, then its roll, pitch and heading
//    (a positive pitch looks down, a positive roll lowers the right side, a positive heading turns left);
//  - the camera at its offsets in the platform's axes, then its heading, roll and pitch (signs as the
//    platform's), looking along its forward axis with its field of view across the frame's width.
// Plan z runs downward: streets digitised over video lie at z = 0, and z = -10 is ten metres above the road.
// The near plane lies 1 m and the far plane 40 m from the camera.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "engine/DxCalc_0.h"
#include "shell/MainPlan.h"
#include "video/FVideo.h"
#include "video/SphereCorrector3.h"
#endif

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ISurveyHeights;
class TStreetStructure;

// Where a frame is drawn, in view pixels.
struct TFrameRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    friend bool operator==(const TFrameRect &, const TFrameRect &) = default;
};

// A frame of width x height pixels fitted into a view of viewWidth x viewHeight, centred, times the zoom;
// half the drawn width and height each rounded half to even.
TFrameRect FitFrameRect(int32_t width, int32_t height, int32_t viewWidth, int32_t viewHeight, float zoom);

using TPlatformParams = std::array<float, 6>;
using TCameraParams = std::array<float, 7>;

struct TCameraPlacement {
    TDxMatrix View, Projection;
};

// The view and projection that put plan points where the camera saw them in a frame drawn at rect: the
// chain above, then the perspective (near 1, far 40, the field of view c[6] across the frame's width) and
// the frame's scale in the view.
TCameraPlacement PlaceCamera(const TFVideoFrameRec &frame, const TPlatformParams &platform,
                             const TCameraParams &camera, const TFrameRect &rect, int32_t viewWidth,
                             int32_t viewHeight);

class TVideoPlanDrawer2 : public TDrawerObject {
public:
    // street: the street drawn over the frames (nullptr: none).
    TVideoPlanDrawer2(std::function<TdxRenderer *()> renderer, std::function<TStreetStructure *()> street);
    // Stores the ties and the data blocks of every open file that may be written, and closes them.
    ~TVideoPlanDrawer2() override;

    static constexpr float ViewRadius = 100;
    static constexpr float NearPlane = 1, FarPlane = 40;
    static constexpr int32_t DefaultSharpening = 20;

    // ---- Files
    // Opens the file in front of the others and loads its ties; a failure is told the user (with its
    // reason) and changes nothing, the warnings of a file opened are told once. True when it opened.
    bool OpenVideo(const std::string &fileName, bool writable);
    // Stores and closes the current file; the file whose track passes nearest on the right of the last
    // position drawn becomes current, on its frame nearest to that position.
    void CloseVideo();
    TFVideoFile *CurrentFile() const { return files_.empty() ? nullptr : files_.front().get(); }
    TFVideoFile *Files(int32_t index) const;
    int32_t FileCount() const { return static_cast<int32_t>(files_.size()); }
    std::string CurrentFileName() const;
    // Changes with every open, close and change of the current file: what refers to a file's ties or
    // frames compares it.
    uint64_t FilesSerial() const { return filesSerial_; }
    void MakeFileCurrent(int32_t index);
    // The index of the file whose track passes nearest on the right of the point (its ends extended); -1
    // when none does.
    int32_t FindFileNearPoint(const TXYZ &point);
    // Asked for a frame file that is lost (nullptr: the file fails to open).
    TLVideoLocator Locator;

    // ---- Stream and frame
    // nullptr without a file; an index beyond the file's streams becomes 0 first.
    TFVideoStream *CurrentStream();
    int32_t StreamIndex() const { return streamIndex_; }
    // Forgets the picture and takes the stream's lens grid.
    void SetStreamIndex(int32_t index);
    // The stream's "TextureGrid" when it is a valid grid, else the plain grid of the file's frame size.
    void LoadTextureGrid();
    int32_t FrameIndex() const { return frameIndex_; }
    // With a file: held in -1 .. the stream's last frame.
    void SetFrameIndex(int32_t index);
    int32_t DecodedFrameIndex() const { return decodedIndex_; }
    // The next draw decodes again (another sharpening).
    void InvalidateFrame();
    // The time of the current frame, ms (0 without one).
    void UpdateFrameTime();
    int64_t FrameTime() const { return frameTime_; }
    // The corrected record of the frame drawn last, its position on the ground and heading.
    const TFVideoFrameRec &FrameRecord() const { return frameRecord_; }
    TXYZ CarPosition() const;
    double CarHeading() const;
    TFrameRect FrameRect() const { return frameRect_; }

    bool NoDrawOver = false;
    float Zoom = 1;
    TTexSphereCorrector3 &Corrector() { return corrector_; }
    // A frame that cannot be decoded is drawn as an empty view and told once (by default as an error
    // message after the draw).
    std::function<void(const std::string &)> OnFrameError;

    // ---- Drawing
    void BeginDraw() override;
    void Draw(const TItemTypeSet &layers) override;
    // The camera's matrices for the frame record on the renderer (World the identity).
    void SetupFrameView(TdxRenderer &renderer);
    // The vehicle's marker at frame index of the current stream, in pixels over the plan.
    void DrawCarMarker(const TDxDrawParams &params, int32_t frameIndex);

private:
    void LoadFrameTexture();
    void UpdateFrameRect(TdxRenderer &renderer);
    void SaveAndClose(TFVideoFile &file);

    std::function<TStreetStructure *()> street_;
    // What the slope measures ask of the survey, registered while the drawer lives (the last made).
    std::unique_ptr<ISurveyHeights> heights_;
    std::vector<std::unique_ptr<TFVideoFile>> files_;
    int32_t frameIndex_ = -1;
    int32_t decodedIndex_ = -1;
    int64_t frameTime_ = 0;
    TFrameRect frameRect_;
    TFVideoFrameRec frameRecord_;
    TTexSphereCorrector3 corrector_;
    int32_t streamIndex_ = 0;
    uint64_t filesSerial_ = 0;
    // The frame that failed to decode last (file serial, stream, frame): not tried again.
    struct TFailed {
        uint64_t Files = 0;
        int32_t Stream = -1, Frame = -1;
    } failed_;
};

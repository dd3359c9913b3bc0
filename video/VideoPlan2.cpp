/*
 * Holds the open survey files, with the current one at the front of files_, along with the current
 * stream and frame, and draws the video view. Draw decodes the frame into the lens corrector when
 * its index differs from decodedIndex_, and fits it into the view with FitFrameRect. It draws the
 * frame under a projection scaled to that fit, then loads the camera matrices from PlaceCamera so
 * the street overlay lands on the road in the picture. filesSerial_ grows with every change of the
 * file list or its order. Together with the stream and frame, it keys the record of a failed
 * decode and the pan strip's cache.
 */
#include "video/VideoPlan2.h"

#include "engine/DxOverlay.h"
#include "engine/DxRenderer.h"
#include "engine/MatrixShell.h"
#include "engine/NumText.h"
#include "engine/UndefinedValue.h"
#include "model/StreetStructure.h"
#include "objects/SurveyHeights.h"
#include "shell/UserPrompts.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;

QString Text(const std::string &utf8) {
    return QString::fromStdString(utf8);
}

// The survey figures the slope measures ask for: the raw record of the frame nearest to a plan point in
// the drawer's current file.
class TDrawerHeights final : public ISurveyHeights {
public:
    explicit TDrawerHeights(TVideoPlanDrawer2 &drawer) : drawer_(drawer) {}
    std::optional<TSurveyFramePlace> NearestFrame(const TXYZ &point) override {
        TFVideoFile *file = drawer_.CurrentFile();
        if (!file)
            return std::nullopt;
        int32_t stream = -1, frame = -1;
        file->FindNearestFrame(point, stream, frame);
        // Negative indices from FindNearestFrame mean no frame was found.
        if (stream < 0 || frame < 0)
            return std::nullopt;
        TFVideoFrameRec r;
        file->Streams(stream).GetRawFrameInfo(frame, r);
        return TSurveyFramePlace{r.Path, r.Z};
    }

private:
    TVideoPlanDrawer2 &drawer_;
};

} // namespace

TFrameRect FitFrameRect(int32_t width, int32_t height, int32_t viewWidth, int32_t viewHeight, float zoom) {
    // A zero or negative size in any of the four gives the all-zero rectangle.
    if (width <= 0 || height <= 0 || viewWidth <= 0 || viewHeight <= 0)
        return {};
    // Example: a 720 x 576 frame in a 1000 x 600 view at zoom 1 gives f = min(1.389, 1.0417) =
    // 1.0417, a = 375 and b = 300, so the rectangle is {125, 0, 875, 600}.
    const double f = std::min(double(viewWidth) / width, double(viewHeight) / height) * zoom;
    const int32_t a = Round32(width / 2.0 * f), b = Round32(height / 2.0 * f);
    const int32_t cx = viewWidth / 2, cy = viewHeight / 2;
    return {cx - a, cy - b, cx + a, cy + b};
}

TCameraPlacement PlaceCamera(const TFVideoFrameRec &frame, const TPlatformParams &p, const TCameraParams &c,
                             const TFrameRect &rect, int32_t viewWidth, int32_t viewHeight) {
    TMatrixShell view, projection;
    view.Translate(true, float(-frame.X), float(-frame.Y), 0);
    view.RotateZ(true, float(Pi + frame.Heading));
    view.RotateX(true, float(frame.Roll));
    view.RotateY(true, float(-frame.Pitch));

    projection.Translate(true, p[0], p[1], p[2]);
    projection.RotateX(true, p[5]);
    projection.RotateY(true, p[4]);
    projection.RotateZ(true, p[3]);
    projection.Translate(true, c[0], c[1], c[2]);
    projection.RotateZ(true, c[3]);
    projection.RotateX(true, c[5]);
    projection.RotateY(true, float(c[4] - Pi / 2));
    projection.Perspective(true, TVideoPlanDrawer2::NearPlane, TVideoPlanDrawer2::FarPlane, c[6], 1);
    projection.RotateZ(true, float(Pi / 2));
    const float width = float(rect.Right - rect.Left);
    // This is the same scale Draw applies to the picture, so the street and the frame are
    // stretched alike. A rectangle 750 wide in a 1000 x 600 view scales x by 0.75 and y by 1.25.
    if (viewWidth > 0 && viewHeight > 0)
        projection.Scale(true, width / float(viewWidth), width / float(viewHeight), 1);
    return {view.GetMatrix(), projection.GetMatrix()};
}

// ---- TVideoPlanDrawer2

TVideoPlanDrawer2::TVideoPlanDrawer2(std::function<TdxRenderer *()> renderer,
                                     std::function<TStreetStructure *()> street)
    : TDrawerObject(std::move(renderer)), street_(std::move(street)) {
    // The destructor unregisters this object only while it is still the registered one, since a
    // drawer made later may have replaced it.
    heights_ = std::make_unique<TDrawerHeights>(*this);
    SetSurveyHeights(heights_.get());
    OnFrameError = [](const std::string &message) {
        // Told after the draw: a message box inside it would run the draw tick again.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [message] { UserPrompts().ShowMessage(TPromptKind::Error, Text(message)); },
            Qt::QueuedConnection);
    };
}

TVideoPlanDrawer2::~TVideoPlanDrawer2() {
    if (SurveyHeights() == heights_.get())
        SetSurveyHeights(nullptr);
    // Each file is stored inside its own try, so one file that fails to save does not keep the
    // others from saving.
    for (auto &file : files_) {
        try {
            if (file->Writable()) {
                file->StoreTies();
                file->SaveData();
            }
        } catch (const std::exception &e) {
            // Nobody is left to show it to at the end.
            std::fprintf(stderr, "%s\n", e.what());
        }
    }
}

TFVideoFile *TVideoPlanDrawer2::Files(int32_t index) const {
    if (index < 0 || index >= FileCount())
        return nullptr;
    return files_[std::size_t(index)].get();
}

std::string TVideoPlanDrawer2::CurrentFileName() const {
    return CurrentFile() ? CurrentFile()->FileName() : std::string();
}

bool TVideoPlanDrawer2::OpenVideo(const std::string &fileName, bool writable) {
    std::unique_ptr<TFVideoFile> file;
    try {
        // The file lives in a local pointer until it has loaded. If any step throws, it is
        // destroyed and files_ is left as it was.
        file = std::make_unique<TFVideoFile>(fileName, writable, Locator);
        file->LoadIndexes();
        file->LoadTies();
        file->SetSharpenPercent(DefaultSharpening);
    } catch (const std::exception &e) {
        UserPrompts().ShowMessage(
            TPromptKind::Error,
            QStringLiteral("     Проблема с открытием файла:\n") + Text(fileName) +
                QStringLiteral("\nпопытайтесь снять атрибут \"только чтение\"\n"
                               "или поставить в программе опцию \"Видео без настроек\"\n") +
                Text(e.what()));
        // The grid of the file still in front is reloaded, and the decoded picture is dropped.
        SetStreamIndex(streamIndex_);
        return false;
    }
    // The new file goes in front and becomes current, starting at frame 0 with nothing decoded.
    frameIndex_ = 0;
    decodedIndex_ = -1;
    if (!file->Warnings().empty()) {
        QString text = Text(fileName);
        for (const std::string &w : file->Warnings())
            text += QLatin1Char('\n') + Text(w);
        UserPrompts().ShowMessage(TPromptKind::Warning, text);
    }
    files_.insert(files_.begin(), std::move(file));
    ++filesSerial_;
    // streamIndex_ is kept. CurrentStream turns it into 0 when the new file has fewer streams.
    SetStreamIndex(streamIndex_);
    return true;
}

void TVideoPlanDrawer2::SaveAndClose(TFVideoFile &file) {
    // A read-only file is not stored.
    if (!file.Writable())
        return;
    file.StoreTies();
    file.SaveData();
}

void TVideoPlanDrawer2::CloseVideo() {
    if (files_.empty())
        return;
    // The position comes from the frame drawn last in the file being closed, and is taken before
    // that file goes away.
    const TXYZ p{float(frameRecord_.X), float(frameRecord_.Y), float(frameRecord_.Z)};
    // A file whose data cannot be saved stays open: closing it would lose its edits.
    SaveAndClose(*files_.front());
    // The file is erased only after SaveAndClose returns; if it throws, the file stays in files_.
    files_.erase(files_.begin());
    ++filesSerial_;
    decodedIndex_ = -1;
    frameIndex_ = 0;
    // When no track qualifies, -1 makes MakeFileCurrent do nothing, and the next file in line
    // stays in front.
    MakeFileCurrent(FindFileNearPoint(p));
    // The file now in front draws with its own grid whether or not it was chosen by the track.
    SetStreamIndex(streamIndex_);
    if (TFVideoStream *s = CurrentStream()) {
        // The search is limited to ViewRadius (100) around the old position. With no frame found,
        // the frame stays at 0.
        const int32_t i = s->FindNearestFrame(p, false, ViewRadius);
        if (i != -1)
            SetFrameIndex(i);
    }
}

void TVideoPlanDrawer2::MakeFileCurrent(int32_t index) {
    if (index < 0 || index >= FileCount())
        return;
    // This is a swap, not a rotation. For files A, B, C, MakeFileCurrent(2) gives C, B, A.
    std::swap(files_[std::size_t(index)], files_.front());
    ++filesSerial_;
    SetStreamIndex(streamIndex_);
    decodedIndex_ = -1;
    frameIndex_ = 0;
}

int32_t TVideoPlanDrawer2::FindFileNearPoint(const TXYZ &point) {
    double best = UndefinedValue;
    int32_t result = -1;
    TXYZArray track;
    for (int32_t f = 0; f < FileCount(); ++f) {
        files_[std::size_t(f)]->GetTrajectory(track);
        // A track with fewer than two points has no segment and can never be chosen.
        const std::size_t segments = track.size() < 2 ? 0 : track.size() - 1;
        for (std::size_t k = 0; k < segments; ++k) {
            float t = 0, d = 0;
            ProjectPointOnSegment(point, track[k], track[k + 1], t, d);
            // Only points with d <= 0 count, and -d is their distance. The negated test also skips
            // a NaN d.
            if (!(d <= 0))
                continue;
            // The track goes on beyond its ends.
            if ((k > 0 && !(t > 0)) || (k + 1 < segments && !(t < 1)))
                continue;
            // The strict < keeps the earlier file on a tie, which is the one nearer the front.
            if (-d < best) {
                best = -d;
                result = f;
            }
        }
    }
    return result;
}

TFVideoStream *TVideoPlanDrawer2::CurrentStream() {
    TFVideoFile *file = CurrentFile();
    if (!file || file->StreamCount() == 0)
        return nullptr;
    // This getter also repairs streamIndex_, so a stored index survives only while it is in range
    // for the current file.
    if (streamIndex_ < 0 || streamIndex_ >= file->StreamCount())
        streamIndex_ = 0;
    return &file->Streams(streamIndex_);
}

void TVideoPlanDrawer2::SetStreamIndex(int32_t index) {
    streamIndex_ = index;
    // The picture is dropped and the new stream's grid is taken. Without a stream, LoadTextureGrid
    // does nothing.
    decodedIndex_ = -1;
    LoadTextureGrid();
}

void TVideoPlanDrawer2::LoadTextureGrid() {
    TFVideoStream *s = CurrentStream();
    if (!s)
        return;
    const TCustomDataHolder &holder = s->DataHolder();
    const uint8_t *data = holder.DataPtr("TextureGrid");
    TTexSphereCorrector3::TGrid grid;
    // A missing block, or bytes GridFromBytes refuses, fall back to the identity grid of the
    // file's frame size.
    if (data && TTexSphereCorrector3::GridFromBytes({data, holder.DataSize("TextureGrid")}, grid))
        corrector_.SetGrid(grid);
    else
        corrector_.SetGrid(
            TTexSphereCorrector3::IdentityGrid(CurrentFile()->Width(), CurrentFile()->Height()));
}

void TVideoPlanDrawer2::SetFrameIndex(int32_t index) {
    if (!CurrentFile())
        return;
    TFVideoStream *s = CurrentStream();
    const int32_t last = s ? s->FrameCount() - 1 : -1;
    // Example: with 50 frames, 80 becomes 49 and -5 becomes -1. Without a stream, last is -1, so
    // any index becomes -1.
    frameIndex_ = std::clamp(index, -1, std::max(last, -1));
}

void TVideoPlanDrawer2::InvalidateFrame() {
    decodedIndex_ = -1;
    // Clearing failed_ lets a frame that failed before be tried again.
    failed_ = {};
}

void TVideoPlanDrawer2::UpdateFrameTime() {
    // With frameIndex_ at -1, frameTime_ keeps its old value.
    if (TFVideoStream *s = CurrentStream(); s && frameIndex_ >= 0)
        frameTime_ = s->FrameTime(frameIndex_);
}

TXYZ TVideoPlanDrawer2::CarPosition() const {
    return {float(frameRecord_.X), float(frameRecord_.Y), 0};
}

double TVideoPlanDrawer2::CarHeading() const {
    return frameRecord_.Heading;
}

// ---- Drawing

void TVideoPlanDrawer2::BeginDraw() {
    TDrawerObject::BeginDraw();
    // The view is centred on the vehicle's position with radius 100, which is what the listeners
    // cull by.
    DrawParams.ViewCenter = CarPosition();
    DrawParams.ViewRadius = ViewRadius;
}

void TVideoPlanDrawer2::LoadFrameTexture() {
    TFVideoStream *s = CurrentStream();
    // Nothing is decoded when the frame already sits in the corrector.
    if (!s || frameIndex_ < 0 || frameIndex_ >= s->FrameCount() || frameIndex_ == decodedIndex_)
        return;
    // The same file serial, stream and frame as the last failure is not retried. The error is told
    // once, until one of the three changes or InvalidateFrame clears the record.
    if (failed_.Files == filesSerial_ && failed_.Stream == streamIndex_ && failed_.Frame == frameIndex_)
        return;
    try {
        s->GetFrame(frameIndex_, corrector_.Picture(), true);
        corrector_.PictureChanged(true);
        decodedIndex_ = frameIndex_;
    } catch (const std::exception &e) {
        // The picture is cleared so the view shows no stale frame under the overlay.
        corrector_.ClearPicture();
        decodedIndex_ = -1;
        failed_ = {filesSerial_, streamIndex_, frameIndex_};
        if (OnFrameError)
            OnFrameError(e.what());
    }
}

void TVideoPlanDrawer2::UpdateFrameRect(TdxRenderer &renderer) {
    const TFVideoFile *file = CurrentFile();
    // file is not null here, because Draw returns before this call when there is no current file.
    frameRect_ = FitFrameRect(file->Width(), file->Height(), renderer.Width(), renderer.Height(), Zoom);
}

void TVideoPlanDrawer2::SetupFrameView(TdxRenderer &renderer) {
    TFVideoFile *file = CurrentFile();
    TFVideoStream *s = CurrentStream();
    if (!file || !s)
        return;
    // frameRecord_ is refreshed here for the frame now drawn. CarPosition, CarHeading and
    // CloseVideo read it.
    s->GetFrameInfo(frameIndex_, frameRecord_);
    TPlatformParams platform{};
    TCameraParams camera{};
    file->GetPlatform(platform.data());
    s->GetCamParams(camera.data());
    const TCameraPlacement placed =
        PlaceCamera(frameRecord_, platform, camera, frameRect_, renderer.Width(), renderer.Height());
    // With the world as the identity, plan coordinates pass straight through the camera's view and
    // projection.
    renderer.World().LoadIdentity();
    renderer.View().SetMatrix(placed.View);
    renderer.Projection().SetMatrix(placed.Projection);
    renderer.ComputeViewPlane();
}

void TVideoPlanDrawer2::Draw(const TItemTypeSet &layers) {
    TdxRenderer *r = GetRenderer();
    if (!r)
        return;
    BeginDraw();
    r->SetAmbient(0xFFFFFFFF);
    r->Clear(0xFF000000, true, true, true);
    // Without a file, a stream or a frame (-1), the view stays cleared to black.
    if (!CurrentFile() || frameIndex_ == -1 || !CurrentStream())
        return;
    LoadFrameTexture();
    UpdateFrameRect(*r);
    // The picture is drawn with identity matrices and only the fit scale. The push and pop restore
    // the renderer's matrices before SetupFrameView loads the camera.
    r->PushMatrices();
    r->LoadIdentityAll();
    const float width = float(frameRect_.Right - frameRect_.Left);
    r->Projection().Scale(true, width / float(r->Width()), width / float(r->Height()), 1);
    corrector_.Draw(*r);
    r->PopMatrices();
    SetupFrameView(*r);
    // What the listeners cull by follows the frame now drawn.
    DrawParams.ViewCenter = CarPosition();
    TStreetStructure *street = street_ ? street_() : nullptr;
    // NoDrawOver leaves just the corrected picture.
    if (NoDrawOver || !street)
        return;
    r->BeginStippleMask();
    street->Draw(DrawParams, layers, DrawMode);
    r->EndStippleMask();
}

void TVideoPlanDrawer2::DrawCarMarker(const TDxDrawParams &params, int32_t frameIndex) {
    TFVideoStream *s = CurrentStream();
    if (!s || !params.Renderer)
        return;
    TFVideoFrameRec r;
    // The marker shows the given frame of the current stream, which need not be the current frame.
    s->GetFrameInfo(frameIndex, r);
    const TXYZ p{float(r.X), float(r.Y), 0};
    params.Renderer->PushMatrices();
    DxOverlayBeginScreen(params);
    DxOverlayColor = MakeD3DColor(0, 0, 255, 255);
    DxOverlayDrawSquare(params, p, true, 2);
    // The filled blue square is flushed on its own before DxOverlayColor turns red for the two
    // outlines and the cross.
    DxOverlayFlush(params);
    DxOverlayColor = MakeD3DColor(255, 0, 0, 255);
    DxOverlayDrawSquare(params, p, false, 3);
    DxOverlayDrawSquare(params, p, false, 6);
    DxOverlayDrawCross(params, p, 10);
    DxOverlayFlush(params);
    params.Renderer->PopMatrices();
}

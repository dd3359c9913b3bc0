/*
 * Builds, checks and draws the lens-correction grid. IdentityGrid and GridFromBytes produce grids,
 * and MakeVertices turns the grid into six vertices per cell scaled to the current texture.
 * PictureChanged and ClearPicture bump a picture serial. Draw compares that serial with the
 * texture's and uploads on a difference or a new device, then draws the list with alpha blending.
 * UploadPicture rebuilds the texture for a new device or size and keys black pixels in the picture
 * itself before sending it.
 */
#include "video/SphereCorrector3.h"

#include "engine/DxRenderer.h"
#include "engine/DxVertex.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TTexSphereCorrector3::TTexSphereCorrector3() = default;
TTexSphereCorrector3::~TTexSphereCorrector3() = default;

TTexSphereCorrector3::TGrid TTexSphereCorrector3::IdentityGrid(int32_t width, int32_t height) {
    TGrid grid{};
    if (width <= 0 || height <= 0)
        return grid;
    // Y is scaled by height / width so x and y share one unit: a 1024 x 512 frame gives y from
    // -0.5 to 0.5.
    const double aspect = double(height) / width;
    for (int i = -HalfColumns; i <= HalfColumns; ++i)
        for (int j = -HalfRows; j <= HalfRows; ++j) {
            TNode &n = grid[std::size_t(i + HalfColumns) * Rows + std::size_t(j + HalfRows)];
            // U runs from 0 to width / 1024 across the columns: for an 800-wide frame, i = 16
            // gives 800 / 1024 = 0.78125.
            n.U = float(double(i + HalfColumns) / (2 * HalfColumns) * width / BaseTextureWidth);
            // V counts from the top: j = 12 (the top row) gives 0 and j = -12 gives height / 512.
            n.V = float(double(HalfRows - j) / (2 * HalfRows) * height / BaseTextureHeight);
            n.X = float(double(i) / HalfColumns);
            n.Y = float(double(j) / HalfRows * aspect);
        }
    return grid;
}

bool TTexSphereCorrector3::GridFromBytes(std::span<const uint8_t> bytes, TGrid &grid) {
    // The size is checked first, so the copy below never reads past the span.
    if (bytes.size() != GridSize)
        return false;
    TGrid read;
    // Reading into a local grid first lets a non-finite value reject the blob before the caller's
    // grid is touched.
    std::memcpy(read.data(), bytes.data(), GridSize);
    for (const TNode &n : read)
        if (!std::isfinite(n.U) || !std::isfinite(n.V) || !std::isfinite(n.X) || !std::isfinite(n.Y))
            return false;
    grid = read;
    return true;
}

void TTexSphereCorrector3::PictureChanged(bool keyed) {
    ++pictureSerial_;
    pictureKeyed_ = keyed;
}

void TTexSphereCorrector3::ClearPicture() {
    picture_.SetSize(0, 0);
    ++pictureSerial_;
}

int32_t TTexSphereCorrector3::TextureWidth() const {
    return std::max(BaseTextureWidth, picture_.Width);
}

int32_t TTexSphereCorrector3::TextureHeight() const {
    return std::max(BaseTextureHeight, picture_.Height);
}

void TTexSphereCorrector3::MakeVertices(std::span<TDxVertex> out) const {
    // Stored coordinates are in 1024 x 512 texture units: a 2048-wide picture gets su = 1024 /
    // 2048 = 0.5, which reaches the same texels.
    const float su = float(double(BaseTextureWidth) / TextureWidth());
    const float sv = float(double(BaseTextureHeight) / TextureHeight());
    auto put = [&](std::size_t k, int i, int j) {
        const TNode &n = Node(i, j);
        out[k] = {n.X, n.Y, 0, 0, n.U * su, n.V * sv};
    };
    std::size_t k = 0;
    // Each cell gives two triangles, (i,j)-(i,j+1)-(i+1,j+1) and (i+1,j+1)-(i+1,j)-(i,j): 32 x 24
    // cells x 6 = 4608 vertices.
    for (int j = -HalfRows; j < HalfRows; ++j)
        for (int i = -HalfColumns; i < HalfColumns; ++i) {
            put(k++, i, j);
            put(k++, i, j + 1);
            put(k++, i + 1, j + 1);
            put(k++, i + 1, j + 1);
            put(k++, i + 1, j);
            put(k++, i, j);
        }
}

void TTexSphereCorrector3::UploadPicture(TdxRenderer &renderer) {
    const int32_t w = picture_.Width, h = picture_.Height;
    const UINT tw = UINT(TextureWidth()), th = UINT(TextureHeight());
    // A texture made on another device, or of another size, is released before the new one is
    // created.
    if (!texture_ || device_.lock() != renderer.DeviceRef() || texture_->Width() != tw ||
        texture_->Height() != th) {
        texture_.reset();
        texture_ = renderer.Device().CreateTexture(tw, th, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
        device_ = renderer.DeviceRef();
    }
    // Held at 0 until the region has gone up, so an upload cut short is not taken as current.
    textureSerial_ = 0;
    if (!pictureKeyed_) {
        for (int32_t y = 0; y < h; ++y) {
            uint8_t *row = picture_.ScanLine(y);
            // Branch-free, so that it becomes vector code.
            for (int32_t x = 0; x < w; ++x) {
                uint32_t px;
                std::memcpy(&px, row + 4 * x, 4);
                // Keeps blue, green and red, and sets the fourth byte to 255 unless all three are
                // zero: 0x12010203 becomes 0xFF010203, and pure black gets alpha 0.
                px &= 0xFFFFFFu;
                px |= px != 0 ? 0xFF000000u : 0u;
                std::memcpy(row + 4 * x, &px, 4);
            }
        }
        // Keying changes the picture in place, so a later upload to another device skips this
        // pass.
        pictureKeyed_ = true;
    }
    // Only the picture's w x h texels are sent; the rest of a larger texture is not written here.
    texture_->UpdateRegion(0, 0, 0, UINT(w), UINT(h), picture_.Bits.data(), picture_.Stride);
    textureSerial_ = pictureSerial_;
    ++uploads_;
}

void TTexSphereCorrector3::Draw(TdxRenderer &renderer) {
    if (!HasPicture())
        return;
    // A changed device forces an upload even for an unchanged picture, since the texture belongs
    // to the device it was made on.
    if (textureSerial_ != pictureSerial_ || !texture_ || device_.lock() != renderer.DeviceRef())
        UploadPicture(renderer);
    std::span<TDxVertex> vertices = renderer.AllocVertices(VertexCount);
    MakeVertices(vertices);
    IDirect3DDevice9 &device = renderer.Device();
    device.SetTexture(0, texture_);
    device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Blending by source alpha lets the alpha-0 black pixels show what was drawn behind.
    device.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device.SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // Clamping stops coordinates at the texture's edge from sampling the opposite side.
    device.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device.SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    renderer.DrawTriangleListV(vertices);
    renderer.SetTexture(nullptr);
}

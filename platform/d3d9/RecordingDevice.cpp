/*
 * Stands in for a Direct3D 9 device by recording calls instead of rendering. Most calls first
 * check a one-shot failure armed by FailNext, then validate through base-class helpers, update the
 * base state and append an entry to the call log. Each draw also stores its arguments, a snapshot
 * of the state and, if enabled, a copy of the vertex bytes, which Vertices decodes later. Textures
 * keep their pixels in CPU vectors: a lock edits a copy that replaces the pixels on unlock, and
 * buffers of destroyed textures go into a shared pool that later textures reuse, up to a byte cap.
 */
#include "platform/d3d9/RecordingDevice.h"

#include "platform/d3d9/D3DError.h"

#include <cstring>
#include <mutex>

// Gives the enumerator's name for messages; any value missing from the switch gives "?".
const char *DeviceCallName(TDeviceCall call) {
    switch (call) {
    case TDeviceCall::SetTransform:
        return "SetTransform";
    case TDeviceCall::BeginScene:
        return "BeginScene";
    case TDeviceCall::EndScene:
        return "EndScene";
    case TDeviceCall::Present:
        return "Present";
    case TDeviceCall::Clear:
        return "Clear";
    case TDeviceCall::SetRenderState:
        return "SetRenderState";
    case TDeviceCall::SetFVF:
        return "SetFVF";
    case TDeviceCall::DrawPrimitiveUP:
        return "DrawPrimitiveUP";
    case TDeviceCall::CreateTexture:
        return "CreateTexture";
    case TDeviceCall::SetTexture:
        return "SetTexture";
    case TDeviceCall::SetTextureStageState:
        return "SetTextureStageState";
    case TDeviceCall::SetSamplerState:
        return "SetSamplerState";
    case TDeviceCall::GetRenderTargetData:
        return "GetRenderTargetData";
    }
    return "?";
}

// Reads vertex i at byte i * Stride: X, Y and Z at 0, 4 and 8, colour at 12, and U, V at 16 and 20
// only when the FVF's vertex size is 24. With Stride 24, vertex 2 starts at byte 48 and its U is
// at 64. The result is empty when the draw kept no bytes.
std::vector<TRecordedVertex> TRecordedDraw::Vertices() const {
    std::vector<TRecordedVertex> out;
    if (Bytes.empty())
        return out;
    const bool textured = FvfVertexSize(State.FVF) == 24;
    out.reserve(VertexCount);
    for (UINT i = 0; i < VertexCount; ++i) {
        const uint8_t *p = Bytes.data() + static_cast<std::size_t>(i) * Stride;
        TRecordedVertex v{};
        std::memcpy(&v.X, p, 4);
        std::memcpy(&v.Y, p + 4, 4);
        std::memcpy(&v.Z, p + 8, 4);
        std::memcpy(&v.Color, p + 12, 4);
        if (textured) {
            std::memcpy(&v.U, p + 16, 4);
            std::memcpy(&v.V, p + 20, 4);
        }
        out.push_back(v);
    }
    return out;
}

namespace {

// Pixel blocks of textures that went, kept (up to SpareBytes in all) for the next textures: fresh memory
// costs a page fault per page, more than filling it, and a view that drops tiles reads about as many.
constexpr std::size_t SpareBytes = std::size_t(32) << 20;

// Lock guards both fields, and Bytes is the sum of the capacities of Blocks, which KeepBlock keeps
// at or below SpareBytes.
struct TSpareBlocks {
    std::mutex Lock;
    std::vector<std::vector<uint8_t>> Blocks;
    std::size_t Bytes = 0;
};

// Never destroyed: textures may outlive every static.
TSpareBlocks &Spares() {
    static TSpareBlocks *spares = new TSpareBlocks;
    return *spares;
}

// A kept block of room for the bytes and not twice as many; empty when there is none.
std::vector<uint8_t> TakeBlock(std::size_t bytes) {
    TSpareBlocks &s = Spares();
    const std::lock_guard<std::mutex> lock(s.Lock);
    // Scans from the newest block backwards. The window lets a 1000-byte request take a block of
    // capacity 1000 to 1999 but not 2000, so small textures do not use up large blocks.
    for (std::size_t i = s.Blocks.size(); i-- > 0;) {
        const std::size_t room = s.Blocks[i].capacity();
        if (room >= bytes && room / 2 < bytes) {
            std::vector<uint8_t> block = std::move(s.Blocks[i]);
            s.Blocks.erase(s.Blocks.begin() + static_cast<std::ptrdiff_t>(i));
            s.Bytes -= room;
            return block;
        }
    }
    return {};
}

void KeepBlock(std::vector<uint8_t> &&block) {
    const std::size_t room = block.capacity();
    TSpareBlocks &s = Spares();
    const std::lock_guard<std::mutex> lock(s.Lock);
    // A block that would push the pool past the cap is not kept, and its memory is freed when the
    // caller's vector is destroyed.
    if (room == 0 || s.Bytes + room > SpareBytes)
        return;
    // Clearing drops the size but keeps the capacity, so the pooled bytes count as room and not as
    // content.
    block.clear();
    s.Blocks.push_back(std::move(block));
    s.Bytes += room;
}

// The vector holding the bytes, in a kept block when there is one.
void MakeRoom(std::vector<uint8_t> &v, std::size_t bytes) {
    if (v.capacity() < bytes) {
        std::vector<uint8_t> block = TakeBlock(bytes);
        // TakeBlock returns either a block that fits or an empty one. After the swap, v's smaller
        // old storage is the one passed to the pool; an empty block is ignored there.
        if (block.capacity() >= bytes)
            v.swap(block);
        KeepBlock(std::move(block));
    }
}

} // namespace

TRecordingTexture::TRecordingTexture(const void *owner, UINT width, UINT height)
    : owner_(owner), width_(width), height_(height) {}

// Both buffers go back to the pool for the next texture, subject to the cap.
TRecordingTexture::~TRecordingTexture() {
    KeepBlock(std::move(pixels_));
    KeepBlock(std::move(locked_));
}

// Allocates zeroed pixels on first read and fills them with the bytes of an empty pool block when
// one fits. A texture with zero width or height stays empty and redoes this on every call.
const std::vector<uint8_t> &TRecordingTexture::Pixels() const {
    if (pixels_.empty()) {
        const std::size_t bytes = static_cast<std::size_t>(width_) * height_ * 4;
        MakeRoom(pixels_, bytes);
        pixels_.assign(bytes, 0);
    }
    return pixels_;
}

// Only level 0 exists and locks cannot nest. The caller writes through pBits with a pitch of width
// * 4, which is 1024 for a width of 256, and Pixels shows none of the changes until UnlockRect.
void TRecordingTexture::LockRect(UINT level, D3DLOCKED_RECT &locked) {
    if (level != 0 || isLocked_)
        RaiseD3DError("IDirect3DTexture9.LockRect", D3DERR_INVALIDCALL,
                      isLocked_ ? "the texture is locked" : "only level 0 exists");
    const std::size_t bytes = static_cast<std::size_t>(width_) * height_ * 4;
    MakeRoom(locked_, bytes);
    if (pixels_.empty())
        locked_.assign(bytes, 0);
    else
        locked_ = pixels_;
    isLocked_ = true;
    locked.Pitch = static_cast<int32_t>(width_ * 4);
    locked.pBits = locked_.data();
}

// The swap makes the edited copy the pixels. The old pixels end up in locked_, and clearing them
// keeps their capacity, so the next LockRect already has room without going to the pool.
void TRecordingTexture::UnlockRect(UINT level) {
    if (level != 0 || !isLocked_)
        RaiseD3DError("IDirect3DTexture9.UnlockRect", D3DERR_INVALIDCALL, "the texture is not locked");
    pixels_.swap(locked_);
    locked_.clear();
    isLocked_ = false;
    ++unlocks_;
}

// The starting viewport covers the whole target with depths from 0 to 1.
TRecordingDevice::TRecordingDevice(int width, int height, UINT maxTextureSize)
    : width_(width), height_(height),
      maxTextureSize_(maxTextureSize), viewport_{0, 0, width, height, 0.0f, 1.0f} {}

// Each caller fills the returned entry straight away, before anything else is recorded.
TRecordedCall &TRecordingDevice::Record(TDeviceCall call) {
    calls_.push_back(TRecordedCall{call});
    return calls_.back();
}

// The arm is cleared before the throw, so only the next matching call fails. Because Record runs
// after this check, the failed call leaves no entry in the log.
void TRecordingDevice::MaybeFail(TDeviceCall call, const char *name) {
    if (failArmed_ && failCall_ == call) {
        failArmed_ = false;
        RaiseD3DError(name, failResult_, "failure requested by the test");
    }
}

// Only one failure can be pending; calling again replaces the call and result.
void TRecordingDevice::FailNext(TDeviceCall call, HRESULT result) {
    failArmed_ = true;
    failCall_ = call;
    failResult_ = result;
}

// Calls and draws are cleared together so DrawIndex values keep pointing into draws_. An armed
// failure stays armed.
void TRecordingDevice::ClearRecord() {
    calls_.clear();
    draws_.clear();
}

// True only for textures created by this device instance; textures of any other type or device
// give false.
bool TRecordingDevice::OwnsTexture(const IDirect3DTexture9 &texture) const {
    const auto *t = dynamic_cast<const TRecordingTexture *>(&texture);
    return t && t->Owner() == this;
}

void TRecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX &matrix) {
    MaybeFail(TDeviceCall::SetTransform, "IDirect3DDevice9.SetTransform");
    TD3DDeviceBase::SetTransform(state, matrix);
    TRecordedCall &c = Record(TDeviceCall::SetTransform);
    c.Type = static_cast<DWORD>(state);
    c.Matrix = matrix;
}

void TRecordingDevice::BeginScene() {
    MaybeFail(TDeviceCall::BeginScene, "IDirect3DDevice9.BeginScene");
    EnterScene("IDirect3DDevice9.BeginScene");
    Record(TDeviceCall::BeginScene);
}

void TRecordingDevice::EndScene() {
    MaybeFail(TDeviceCall::EndScene, "IDirect3DDevice9.EndScene");
    LeaveScene("IDirect3DDevice9.EndScene");
    Record(TDeviceCall::EndScene);
}

// Unlike the other calls, Present is recorded before the check and reports the failure through its
// return value instead of throwing.
HRESULT TRecordingDevice::Present() {
    Record(TDeviceCall::Present);
    if (failArmed_ && failCall_ == TDeviceCall::Present) {
        failArmed_ = false;
        return failResult_;
    }
    return D3D_OK;
}

void TRecordingDevice::Clear(DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    const char *call = "IDirect3DDevice9.Clear";
    MaybeFail(TDeviceCall::Clear, call);
    // The flags must be non-zero and use only the target, z-buffer and stencil bits. Only a target
    // clear changes clearColor_, which GetRenderTargetData reads back.
    if (flags == 0 || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0)
        RaiseD3DError(call, D3DERR_INVALIDCALL, "clear flags " + std::to_string(flags));
    if (flags & D3DCLEAR_TARGET)
        clearColor_ = color;
    TRecordedCall &c = Record(TDeviceCall::Clear);
    c.Type = flags;
    c.Value = color;
    c.Z = z;
    c.Extra = stencil;
}

void TRecordingDevice::GetViewport(D3DVIEWPORT9 &viewport) {
    viewport = viewport_;
}

void TRecordingDevice::SetViewport(const D3DVIEWPORT9 &viewport) {
    // Viewport changes are checked but are never made to fail and are not recorded.
    CheckViewport("IDirect3DDevice9.SetViewport", viewport, MaxViewportSide, width_, height_);
    viewport_ = viewport;
}

void TRecordingDevice::GetDeviceCaps(D3DCAPS9 &caps) {
    caps = {maxTextureSize_, maxTextureSize_, MaxViewportSide, MaxAnisotropy};
}

void TRecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    MaybeFail(TDeviceCall::SetRenderState, "IDirect3DDevice9.SetRenderState");
    TD3DDeviceBase::SetRenderState(state, value);
    TRecordedCall &c = Record(TDeviceCall::SetRenderState);
    c.Type = static_cast<DWORD>(state);
    c.Value = value;
}

void TRecordingDevice::SetFVF(DWORD fvf) {
    MaybeFail(TDeviceCall::SetFVF, "IDirect3DDevice9.SetFVF");
    TD3DDeviceBase::SetFVF(fvf);
    Record(TDeviceCall::SetFVF).Value = fvf;
}

void TRecordingDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void *vertexData,
                                       UINT vertexStride) {
    const char *call = "IDirect3DDevice9.DrawPrimitiveUP";
    MaybeFail(TDeviceCall::DrawPrimitiveUP, call);
    // CheckDraw returns the vertex count for the primitive type and count, and that count sets how
    // many bytes are copied.
    const UINT n = CheckDraw(call, type, primitiveCount, vertexData, vertexStride);
    TRecordedCall &c = Record(TDeviceCall::DrawPrimitiveUP);
    c.Type = static_cast<DWORD>(type);
    c.Value = primitiveCount;
    c.Extra = vertexStride;
    // Links this log entry to the draw pushed below.
    c.DrawIndex = static_cast<int>(draws_.size());
    TRecordedDraw d{type, primitiveCount, n, vertexStride, State(), {}};
    // Copies n * vertexStride bytes, so 6 vertices of 24 bytes copy 144. Without keepVertices_,
    // Vertices returns an empty list for the draw.
    if (keepVertices_ && n > 0) {
        const auto *p = static_cast<const uint8_t *>(vertexData);
        d.Bytes.assign(p, p + static_cast<std::size_t>(n) * vertexStride);
    }
    draws_.push_back(std::move(d));
}

std::shared_ptr<IDirect3DTexture9> TRecordingDevice::CreateTexture(UINT width, UINT height, UINT levels,
                                                                   DWORD usage, D3DFORMAT format,
                                                                   D3DPOOL pool) {
    const char *call = "IDirect3DDevice9.CreateTexture";
    MaybeFail(TDeviceCall::CreateTexture, call);
    CheckTextureArgs(call, width, height, levels, usage, format, pool, maxTextureSize_);
    // The texture stores this device as its owner for OwnsTexture, while the log keeps only a raw
    // pointer to it.
    auto texture = std::make_shared<TRecordingTexture>(this, width, height);
    TRecordedCall &c = Record(TDeviceCall::CreateTexture);
    c.Value = width;
    c.Extra = height;
    c.Texture = texture.get();
    return texture;
}

void TRecordingDevice::SetTexture(DWORD stage, std::shared_ptr<IDirect3DTexture9> texture) {
    MaybeFail(TDeviceCall::SetTexture, "IDirect3DDevice9.SetTexture");
    // The raw pointer is read before the shared pointer is moved into the base state.
    const IDirect3DTexture9 *raw = texture.get();
    TD3DDeviceBase::SetTexture(stage, std::move(texture));
    TRecordedCall &c = Record(TDeviceCall::SetTexture);
    c.Type = stage;
    c.Texture = raw;
}

void TRecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    MaybeFail(TDeviceCall::SetTextureStageState, "IDirect3DDevice9.SetTextureStageState");
    TD3DDeviceBase::SetTextureStageState(stage, type, value);
    TRecordedCall &c = Record(TDeviceCall::SetTextureStageState);
    c.Type = static_cast<DWORD>(type);
    c.Value = value;
    c.Extra = stage;
}

void TRecordingDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    MaybeFail(TDeviceCall::SetSamplerState, "IDirect3DDevice9.SetSamplerState");
    TD3DDeviceBase::SetSamplerState(sampler, type, value);
    TRecordedCall &c = Record(TDeviceCall::SetSamplerState);
    c.Type = static_cast<DWORD>(type);
    c.Value = value;
    c.Extra = sampler;
}

void TRecordingDevice::GetRenderTargetData(void *rows, int32_t pitch) {
    const char *call = "IDirect3DDevice9.GetRenderTargetData";
    MaybeFail(TDeviceCall::GetRenderTargetData, call);
    // Each row must hold width * 4 bytes, so a width of 100 needs a pitch of at least 400.
    if (!rows || pitch < width_ * 4)
        RaiseD3DError(call, D3DERR_INVALIDCALL, "rows of " + std::to_string(pitch) + " bytes are too short");
    // D3DCOLOR packs ARGB into a DWORD, so its bytes from lowest to highest are blue, green and
    // red, and alpha is forced to 255. Every pixel gets the clear colour, because draws are
    // recorded but never rasterised.
    const uint8_t px[4] = {static_cast<uint8_t>(clearColor_), static_cast<uint8_t>(clearColor_ >> 8),
                           static_cast<uint8_t>(clearColor_ >> 16), 255};
    for (int y = 0; y < height_; ++y) {
        uint8_t *row = static_cast<uint8_t *>(rows) + static_cast<std::ptrdiff_t>(y) * pitch;
        for (int x = 0; x < width_; ++x)
            std::memcpy(row + x * 4, px, 4);
    }
    Record(TDeviceCall::GetRenderTargetData);
}

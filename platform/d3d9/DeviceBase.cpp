/*
 * Checks and records the state of the Direct3D-9-style device that concrete devices build on. Each
 * setter accepts only the few values the drawing code passes, raises D3DERR_INVALIDCALL through
 * Refuse for any other, and stores accepted values in state_ through Change. Transform changes
 * also set transformDirty_ so the device can rebuild its combined matrix before the next draw.
 * EnterScene and LeaveScene keep scenes strictly alternating. CheckDraw, CheckRuns,
 * CheckTextureArgs and CheckViewport are checks a device runs before doing any work. The file also
 * gives the texture interface default LockRegion and UpdateRegion, both built on LockRect and
 * UnlockRect.
 */
#include "platform/d3d9/DeviceBase.h"

#include "platform/d3d9/D3DError.h"

#include <cstring>
#include <string>

namespace {

// The message names the item and its value, e.g. "render state 7 value 1 is not supported". It
// never returns, so the switch defaults that end in it need no break.
[[noreturn]] void Refuse(const char *call, const std::string &what, DWORD value) {
    RaiseD3DError(call, D3DERR_INVALIDCALL, what + " " + std::to_string(value) + " is not supported");
}

// Enable states take only 0 or 1; any other value is refused rather than read as true.
bool IsBool(DWORD v) {
    return v == 0 || v == 1;
}

} // namespace

// Zero-initialised first, so only the four diagonal entries need setting.
D3DMATRIX IdentityD3DMatrix() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

// All three transforms start as identity, so their product is the identity until a caller sets
// one.
TDeviceState::TDeviceState()
    : World(IdentityD3DMatrix()), View(IdentityD3DMatrix()), Projection(IdentityD3DMatrix()) {}

// Counted in 64 bits so that primitiveCount * 3 cannot wrap before the MaxVertexCount check.
// Examples: 4 line-strip primitives need 5 vertices, 4 fan triangles need 6, and 0 strip
// primitives need 0.
UINT VertexCountFor(const char *call, D3DPRIMITIVETYPE type, UINT primitiveCount) {
    uint64_t n = primitiveCount;
    switch (type) {
    case D3DPT_POINTLIST:
        break;
    case D3DPT_LINELIST:
        n *= 2;
        break;
    case D3DPT_LINESTRIP:
        n += primitiveCount ? 1 : 0;
        break;
    case D3DPT_TRIANGLELIST:
        n *= 3;
        break;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        n += primitiveCount ? 2 : 0;
        break;
    default:
        Refuse(call, "primitive type", static_cast<DWORD>(type));
    }
    if (n > MaxVertexCount)
        RaiseD3DError(call, D3DERR_INVALIDCALL, std::to_string(primitiveCount) + " primitives are too many");
    return static_cast<UINT>(n);
}

void TD3DDeviceBase::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX &matrix) {
    switch (state) {
    case D3DTS_WORLD:
        state_.World = matrix;
        break;
    case D3DTS_VIEW:
        state_.View = matrix;
        break;
    case D3DTS_PROJECTION:
        state_.Projection = matrix;
        break;
    default:
        Refuse("IDirect3DDevice9.SetTransform", "transform state", static_cast<DWORD>(state));
    }
    // Set for any of the three transforms; the device multiplies world, view and projection again
    // before its next draw.
    transformDirty_ = true;
}

void TD3DDeviceBase::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    const char *call = "IDirect3DDevice9.SetRenderState";
    // Refuses with the state's number in the message, so a bad value names which render state it
    // was meant for.
    const auto need = [&](bool ok) {
        if (!ok)
            Refuse(call, "render state " + std::to_string(static_cast<int>(state)) + " value", value);
    };
    TDeviceState &s = state_;
    switch (state) {
    case D3DRS_ZENABLE:
        need(value == D3DZB_FALSE);
        Change(s.ZEnable, value);
        break;
    case D3DRS_CULLMODE:
        need(value == D3DCULL_NONE);
        Change(s.CullMode, value);
        break;
    case D3DRS_SRCBLEND:
        need(value == D3DBLEND_SRCALPHA);
        Change(s.SrcBlend, value);
        break;
    case D3DRS_DESTBLEND:
        need(value == D3DBLEND_INVSRCALPHA);
        Change(s.DestBlend, value);
        break;
    case D3DRS_ALPHABLENDENABLE:
        need(IsBool(value));
        Change(s.AlphaBlendEnable, value);
        break;
    case D3DRS_COLORWRITEENABLE:
        // Only the four channel bits are kept; higher bits are dropped rather than refused.
        Change(s.ColorWriteEnable, value & 0xF);
        break;
    case D3DRS_STENCILENABLE:
        need(IsBool(value));
        Change(s.StencilEnable, value);
        break;
    case D3DRS_STENCILFUNC:
        need(value == D3DCMP_EQUAL || value == D3DCMP_ALWAYS);
        Change(s.StencilFunc, value);
        break;
    case D3DRS_STENCILPASS:
        need(value == D3DSTENCILOP_KEEP || value == D3DSTENCILOP_INVERT);
        Change(s.StencilPass, value);
        break;
    // The stencil reference and masks and the ambient colour take any value unchecked.
    case D3DRS_STENCILREF:
        Change(s.StencilRef, value);
        break;
    case D3DRS_STENCILMASK:
        Change(s.StencilMask, value);
        break;
    case D3DRS_STENCILWRITEMASK:
        Change(s.StencilWriteMask, value);
        break;
    case D3DRS_AMBIENT:
        Change(s.Ambient, value);
        break;
    case D3DRS_AMBIENTMATERIALSOURCE:
        need(value == D3DMCS_COLOR1);
        Change(s.AmbientMaterialSource, value);
        break;
    default:
        Refuse(call, "render state", static_cast<DWORD>(state));
    }
}

void TD3DDeviceBase::SetFVF(DWORD fvf) {
    // Only the two formats FvfVertexSize knows pass; every other format has size 0.
    if (FvfVertexSize(fvf) == 0)
        Refuse("IDirect3DDevice9.SetFVF", "vertex format", fvf);
    Change(state_.FVF, fvf);
}

void TD3DDeviceBase::SetTexture(DWORD stage, std::shared_ptr<IDirect3DTexture9> texture) {
    const char *call = "IDirect3DDevice9.SetTexture";
    if (stage != 0)
        Refuse(call, "texture stage", stage);
    // A texture made by another device is refused; nullptr skips the check and empties the stage.
    if (texture && !OwnsTexture(*texture))
        RaiseD3DError(call, D3DERR_INVALIDCALL, "the texture belongs to another device");
    // Holding the shared pointer keeps the texture alive while it is set; Change gets the raw
    // pointer to compare and store.
    texture_ = std::move(texture);
    Change(state_.Texture, static_cast<const IDirect3DTexture9 *>(texture_.get()));
}

void TD3DDeviceBase::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    const char *call = "IDirect3DDevice9.SetTextureStageState";
    if (stage != 0)
        Refuse(call, "texture stage", stage);
    // Computed once, because both colour arguments accept the same two values.
    const bool isArg = value == D3DTA_DIFFUSE || value == D3DTA_TEXTURE;
    switch (type) {
    case D3DTSS_COLOROP:
        if (value != D3DTOP_SELECTARG1 && value != D3DTOP_MODULATE && value != D3DTOP_MODULATE2X &&
            value != D3DTOP_MODULATE4X && value != D3DTOP_ADD && value != D3DTOP_ADDSIGNED)
            Refuse(call, "colour operation", value);
        Change(state_.ColorOp, value);
        break;
    case D3DTSS_COLORARG1:
        if (!isArg)
            Refuse(call, "colour argument", value);
        Change(state_.ColorArg1, value);
        break;
    case D3DTSS_COLORARG2:
        if (!isArg)
            Refuse(call, "colour argument", value);
        Change(state_.ColorArg2, value);
        break;
    default:
        Refuse(call, "texture stage state", static_cast<DWORD>(type));
    }
}

void TD3DDeviceBase::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    const char *call = "IDirect3DDevice9.SetSamplerState";
    if (sampler != 0)
        Refuse(call, "sampler", sampler);
    const bool isFilter = value == D3DTEXF_POINT || value == D3DTEXF_LINEAR || value == D3DTEXF_ANISOTROPIC;
    const bool isAddress = value == D3DTADDRESS_WRAP || value == D3DTADDRESS_CLAMP;
    switch (type) {
    case D3DSAMP_MINFILTER:
    case D3DSAMP_MAGFILTER:
        if (!isFilter)
            Refuse(call, "texture filter", value);
        // One check serves both filters; the state type only picks which field is stored.
        Change((type == D3DSAMP_MINFILTER ? state_.MinFilter : state_.MagFilter), value);
        break;
    case D3DSAMP_ADDRESSU:
    case D3DSAMP_ADDRESSV:
        if (!isAddress)
            Refuse(call, "texture address mode", value);
        Change((type == D3DSAMP_ADDRESSU ? state_.AddressU : state_.AddressV), value);
        break;
    default:
        Refuse(call, "sampler state", static_cast<DWORD>(type));
    }
}

// A second BeginScene before EndScene is refused, and so is EndScene with no open scene.
void TD3DDeviceBase::EnterScene(const char *call) {
    if (inScene_)
        RaiseD3DError(call, D3DERR_INVALIDCALL, "a scene is already open");
    inScene_ = true;
}

void TD3DDeviceBase::LeaveScene(const char *call) {
    if (!inScene_)
        RaiseD3DError(call, D3DERR_INVALIDCALL, "no scene is open");
    inScene_ = false;
}

UINT TD3DDeviceBase::CheckDraw(const char *call, D3DPRIMITIVETYPE type, UINT primitiveCount,
                               const void *vertexData, UINT vertexStride) const {
    // The vertex count is checked first, so a bad type or too many primitives is refused even
    // outside a scene. A count of 0 returns before the format, stride and pointer checks, so an
    // empty draw may pass null data.
    const UINT n = VertexCountFor(call, type, primitiveCount);
    if (!inScene_)
        RaiseD3DError(call, D3DERR_INVALIDCALL, "drawing outside a scene");
    if (n == 0)
        return 0;
    const UINT size = FvfVertexSize(state_.FVF);
    if (size == 0)
        RaiseD3DError(call, D3DERR_INVALIDCALL, "no vertex format set");
    // The stride must hold at least one vertex of the current format and at most 1024 bytes.
    if (vertexStride < size || vertexStride > 1024)
        RaiseD3DError(call, D3DERR_INVALIDCALL,
                      "stride " + std::to_string(vertexStride) + " does not fit the vertex format");
    if (!vertexData)
        RaiseD3DError(call, D3DERR_INVALIDCALL, "no vertices");
    return n;
}

// The runs must cover primitives 0 to primitiveCount - 1 in order, each starting where the last
// ended; runs of 0 primitives are allowed. For 5 primitives, {0,3},{3,2} passes, while {0,3},{4,1}
// fails at run 1 with "starts at primitive 4, not 3". next is 64-bit so the summed counts cannot
// wrap.
void TD3DDeviceBase::CheckRuns(const char *call, UINT primitiveCount, const D3DPRIMITIVERUN *runs,
                               UINT runCount) {
    if (runCount > 0 && !runs)
        RaiseD3DError(call, D3DERR_INVALIDCALL, "no runs");
    uint64_t next = 0;
    for (UINT i = 0; i < runCount; ++i) {
        if (runs[i].FirstPrimitive != next)
            RaiseD3DError(call, D3DERR_INVALIDCALL,
                          "run " + std::to_string(i) + " starts at primitive " +
                              std::to_string(runs[i].FirstPrimitive) + ", not " + std::to_string(next));
        next += runs[i].PrimitiveCount;
    }
    if (next != primitiveCount)
        RaiseD3DError(call, D3DERR_INVALIDCALL,
                      "the runs hold " + std::to_string(next) + " of " + std::to_string(primitiveCount) +
                          " primitives");
}

void TD3DDeviceBase::CheckTextureArgs(const char *call, UINT width, UINT height, UINT levels, DWORD usage,
                                      D3DFORMAT format, D3DPOOL pool, UINT maxSize) {
    // Zero sides and sides above the device's largest texture size are refused before the level,
    // usage, format and pool checks.
    if (width == 0 || height == 0 || width > maxSize || height > maxSize)
        RaiseD3DError(call, D3DERR_INVALIDCALL,
                      "size " + std::to_string(width) + " x " + std::to_string(height) + " (largest " +
                          std::to_string(maxSize) + ")");
    if (levels != 1)
        Refuse(call, "level count", levels);
    if (usage != 0)
        Refuse(call, "usage", usage);
    if (format != D3DFMT_A8R8G8B8)
        Refuse(call, "format", static_cast<DWORD>(format));
    if (pool != D3DPOOL_MANAGED)
        Refuse(call, "pool", static_cast<DWORD>(pool));
}

void TD3DDeviceBase::CheckViewport(const char *call, const D3DVIEWPORT9 &viewport, UINT maxSize,
                                   int targetWidth, int targetHeight) {
    // Each side must be 1 to maxSize.
    const auto side = [maxSize](int32_t v) { return v >= 1 && static_cast<UINT>(v) <= maxSize; };
    const D3DVIEWPORT9 &v = viewport;
    // The viewport must keep at least one pixel of the target: X > -Width puts its right edge past
    // 0, and X < targetWidth keeps its left edge inside. On a target 100 wide with Width 50, X may
    // run from -49 to 99. Depth must be exactly 0..1.
    if (!side(v.Width) || !side(v.Height) || v.MinZ != 0.0f || v.MaxZ != 1.0f || v.X <= -v.Width ||
        v.Y <= -v.Height || v.X >= targetWidth || v.Y >= targetHeight)
        RaiseD3DError(call, D3DERR_INVALIDCALL,
                      "viewport " + std::to_string(v.X) + ", " + std::to_string(v.Y) + ", " +
                          std::to_string(v.Width) + " x " + std::to_string(v.Height) + " on a target of " +
                          std::to_string(targetWidth) + " x " + std::to_string(targetHeight) +
                          " (sides up to " + std::to_string(maxSize) +
                          ", depth 0..1, overlapping the target)");
}

void IDirect3DTexture9::LockRegion(UINT level, UINT left, UINT top, UINT width, UINT height,
                                   D3DLOCKED_RECT &locked) {
    // The sums are taken in 64 bits so that left + width cannot wrap past the texture's width.
    if (uint64_t(left) + width > Width() || uint64_t(top) + height > Height())
        RaiseD3DError("IDirect3DTexture9.LockRegion", D3DERR_INVALIDCALL, "the region leaves the texture");
    LockRect(level, locked);
    // The pitch stays that of the whole level; pBits moves down top rows and right 4 bytes per
    // texel. With Pitch 400, top 2 and left 3, it moves 812 bytes.
    locked.pBits = static_cast<uint8_t *>(locked.pBits) + std::ptrdiff_t(top) * locked.Pitch + 4 * left;
}

void IDirect3DTexture9::UpdateRegion(UINT level, UINT left, UINT top, UINT width, UINT height,
                                     const void *bits, std::ptrdiff_t pitch) {
    // The caller's pitch must hold a row of width texels; null rows are allowed only when there
    // are no rows to copy.
    if (pitch < std::ptrdiff_t(width) * 4 || (!bits && height > 0))
        RaiseD3DError("IDirect3DTexture9.UpdateRegion", D3DERR_INVALIDCALL,
                      "the rows do not hold the region");
    D3DLOCKED_RECT locked{};
    LockRegion(level, left, top, width, height, locked);
    // Each row copies width * 4 bytes, reading at the caller's pitch and writing at the lock's
    // pitch, which may differ.
    for (UINT y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t *>(locked.pBits) + std::ptrdiff_t(y) * locked.Pitch,
                    static_cast<const uint8_t *>(bits) + std::ptrdiff_t(y) * pitch, std::size_t(width) * 4);
    UnlockRect(level);
}

/*
 * Turns a bitmap into a 32-bit ARGB texture whose alpha comes from a colour key, and keeps one
 * such texture per Direct3D device. Apply checks every stored option against its table, finds or
 * makes the texture for the renderer's device, then sets the texture, blending and sampler states
 * on stage 0. Assigning a new picture drops all textures, so the next Apply on each device makes
 * them again. A registry of live surfaces is filled by the constructor and emptied by the
 * destructor.
 */
#include "engine/DxTexture.h"

#include "engine/DxRenderer.h"
#include "engine/StreetError.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Every texture surface alive. UI thread only, as all drawing.
std::vector<TTextureSurface *> &Surfaces() {
    // A function-local static is created on first use, so surfaces constructed during static
    // initialisation still find the list in place.
    static std::vector<TTextureSurface *> list;
    return list;
}

constexpr DWORD FilterValues[] = {D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC};
constexpr DWORD AddressValues[] = {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP};
constexpr DWORD ArgValues[] = {D3DTA_TEXTURE, D3DTA_DIFFUSE};
constexpr DWORD OpValues[] = {D3DTOP_ADD,      D3DTOP_SELECTARG1, D3DTOP_ADDSIGNED,
                              D3DTOP_MODULATE, D3DTOP_MODULATE2X, D3DTOP_MODULATE4X};

// Maps a stored option to its Direct3D value by index. For example, ColorOp 3 gives
// D3DTOP_MODULATE, and ColorOp 6 raises, naming the range 0..5.
template <std::size_t N> DWORD Option(const DWORD (&values)[N], uint8_t option, const char *what) {
    if (option >= N)
        RaiseStreetError("TTextureSurface.Apply", std::string(what) + " " + std::to_string(option) +
                                                      " out of range 0.." + std::to_string(N - 1));
    return values[option];
}

} // namespace

TTextureSurface::TTextureSurface() {
    Surfaces().push_back(this);
}

TTextureSurface::~TTextureSurface() {
    std::erase(Surfaces(), this);
}

const std::vector<TTextureSurface *> &TTextureSurface::All() {
    return Surfaces();
}

void TTextureSurface::Assign(const TBitmap &bitmap) {
    if (bitmap.Empty())
        return;
    bitmap_ = bitmap;
    // Textures from the old picture are dropped for every device; each is made again from the new
    // bitmap on the next Apply.
    textures_.clear();
}

void TTextureSurface::Assign(TBitmap &&bitmap) {
    if (bitmap.Empty())
        return;
    bitmap_ = std::move(bitmap);
    textures_.clear();
}

void TTextureSurface::LoadFromFile(const std::string &fileName) {
    TBitmap bitmap;
    bitmap.LoadFromFile(fileName);
    Assign(bitmap);
}

void TTextureSurface::SetColorKey(uint8_t r, uint8_t g, uint8_t b) {
    // Packs the key as 0x00RRGGBB. For example, r 0x12, g 0x34 and b 0x56 give 0x123456.
    colorKey_ = D3DCOLOR(r) << 16 | D3DCOLOR(g) << 8 | b;
}

int32_t TTextureSurface::Width() const {
    return bitmap_ ? bitmap_->Width() : 0;
}

int32_t TTextureSurface::Height() const {
    return bitmap_ ? bitmap_->Height() : 0;
}

std::shared_ptr<IDirect3DTexture9> TTextureSurface::DeviceTexture(const IDirect3DDevice9 *device) const {
    // Devices are matched by address. An entry whose device has expired is skipped, so a new
    // device at a reused address never gets another device's texture.
    for (const TDevTexLink &link : textures_)
        if (link.Key == device && !link.Device.expired())
            return link.Texture;
    return nullptr;
}

void TTextureSurface::ReleaseDeviceTexture(const IDirect3DDevice9 *device) {
    // Removes every entry for that address, whether or not its device is still alive.
    std::erase_if(textures_, [device](const TDevTexLink &link) { return link.Key == device; });
}

std::shared_ptr<IDirect3DTexture9> TTextureSurface::MakeTexture(IDirect3DDevice9 &device) {
    // Precondition: bitmap_ holds a picture. Apply calls this only inside its bitmap_ check. The
    // conversion below changes the stored bitmap itself.
    TBitmap &bitmap = *bitmap_;
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    std::shared_ptr<IDirect3DTexture9> texture =
        device.CreateTexture(UINT(w), UINT(h), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    // Every source format reaches the texture through the bitmap's own conversion, a whole row at a time.
    if (bitmap.PixelFormat() != TPixelFormat::pf32bit)
        bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, locked);
    // No 24-bit colour equals a key with its top byte set: then every texel is opaque.
    const uint32_t key = ColorKeyed ? colorKey_ & 0xFFFFFF : 0xFFFFFFFFu;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *src = bitmap.ScanLine(y);
        // Destination rows step by the locked Pitch, which may be wider than 4 * w; source rows
        // come from ScanLine.
        uint8_t *dst = static_cast<uint8_t *>(locked.pBits) + static_cast<std::ptrdiff_t>(y) * locked.Pitch;
        // Branch-free, so that the compiler turns it into vector code: the pass runs over every texel.
        for (int32_t x = 0; x < w; ++x) {
            uint32_t px;
            // memcpy reads the texel without alignment or aliasing assumptions. The source's own
            // top byte is then cleared.
            std::memcpy(&px, src + 4 * x, 4);
            px &= 0xFFFFFF;
            // For example, with key 0xFFFFFF a white texel 0x00FFFFFF keeps alpha 0 and becomes
            // transparent, while 0x00FF0000 becomes 0xFFFF0000, which is opaque.
            px |= px != key ? 0xFF000000u : 0u;
            std::memcpy(dst + 4 * x, &px, 4);
        }
    }
    texture->UnlockRect(0);
    return texture;
}

void TTextureSurface::Apply(TdxRenderer &renderer) {
    // All options are checked before the device is touched, so an out-of-range value raises
    // without changing any texture or state.
    const DWORD op = Option(OpValues, ColorOp, "colour operation");
    const DWORD arg1 = Option(ArgValues, ColorArg1, "colour argument 1");
    const DWORD arg2 = Option(ArgValues, ColorArg2, "colour argument 2");
    const DWORD minFilter = Option(FilterValues, MinFilter, "min filter");
    const DWORD magFilter = Option(FilterValues, MagFilter, "mag filter");
    const DWORD addressU = Option(AddressValues, AddressU, "address u");
    const DWORD addressV = Option(AddressValues, AddressV, "address v");
    IDirect3DDevice9 &device = renderer.Device();
    std::shared_ptr<IDirect3DTexture9> texture;
    if (bitmap_) {
        // Entries of devices that are gone could be mistaken for a new device at the same address.
        std::erase_if(textures_, [](const TDevTexLink &link) { return link.Device.expired(); });
        texture = DeviceTexture(&device);
        if (!texture) {
            texture = MakeTexture(device);
            // Kept only now that its pixels are in place: a failed upload leaves no empty texture behind.
            textures_.push_back({&device, renderer.DeviceRef(), texture});
        }
    }
    device.SetTexture(0, std::move(texture));
    device.SetTextureStageState(0, D3DTSS_COLOROP, op);
    device.SetTextureStageState(0, D3DTSS_COLORARG1, arg1);
    device.SetTextureStageState(0, D3DTSS_COLORARG2, arg2);
    device.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device.SetSamplerState(0, D3DSAMP_MINFILTER, minFilter);
    device.SetSamplerState(0, D3DSAMP_MAGFILTER, magFilter);
    device.SetSamplerState(0, D3DSAMP_ADDRESSU, addressU);
    device.SetSamplerState(0, D3DSAMP_ADDRESSV, addressV);
}

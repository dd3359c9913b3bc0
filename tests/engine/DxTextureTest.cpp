// Textures from bitmaps above a recording device: the pixels a texture gets from every source format, the
// colour key, when textures are made, kept and dropped, the stage options, and failed uploads.
#include "engine/DxTexture.h"
#include "engine/DxRenderer.h"
#include "engine/StreetError.h"
#include "platform/d3d9/D3DError.h"
#include "platform/d3d9/RecordingDevice.h"
#include "platform/gdi/Bitmap.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Pairs a recording device, a fresh one by default, with a display renderer. Device is declared
// first, so it exists when Renderer(Device) is built. A subclassed device can be passed in, as the
// lock test does.
struct TRig {
    std::shared_ptr<TRecordingDevice> Device;
    TDisplayRenderer Renderer;

    explicit TRig(std::shared_ptr<TRecordingDevice> device = std::make_shared<TRecordingDevice>())
        : Device(std::move(device)), Renderer(Device) {}

    // The texture on the device's stage, as the recording type. dynamic_cast gives nullptr when no
    // texture is bound.
    const TRecordingTexture *Bound() const {
        return dynamic_cast<const TRecordingTexture *>(Device->State().Texture);
    }
};

// Colours are 0xRRGGBB without alpha. White is the colour the first test expects to come out
// transparent.
constexpr uint32_t White = 0xFFFFFF, Black = 0x000000, Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF;

TEST(DxTexture, EverySourceFormatGivesTheSamePixelsWithTheKeyTransparent) {
    struct TCase {
        const char *Name;
        TPixelFormat Format;
        std::vector<uint32_t> Palette; // empty: the format's own
        std::vector<uint32_t> Colors;
    };
    const std::vector<uint32_t> five = {White, Red, Green, Blue, Black};
    // The 4-bit and 8-bit palettes list the five colours in other orders, and the 8-bit one holds
    // an unused grey. A texture built from palette indices rather than colours would therefore not
    // match. The 1-bit case uses only white and black.
    const TCase cases[] = {
        {"1 bit", TPixelFormat::pf1bit, {}, {White, Black}},
        {"4 bits", TPixelFormat::pf4bit, {Black, Red, Green, Blue, White}, five},
        {"8 bits", TPixelFormat::pf8bit, {Blue, White, 0x808080, Red, Black, Green}, five},
        {"15 bits", TPixelFormat::pf15bit, {}, five},
        {"16 bits", TPixelFormat::pf16bit, {}, five},
        {"24 bits", TPixelFormat::pf24bit, {}, five},
        {"32 bits", TPixelFormat::pf32bit, {}, five},
    };
    // Odd widths: rows of 1, 4 and 24-bit pixels end inside their padding.
    for (const int width : {5, 13}) {
        const int height = 3;
        for (const TCase &c : cases) {
            TBitmap source(width, height, c.Format);
            if (!c.Palette.empty())
                source.SetPalette(c.Palette);
            // A pixel's colour cycles through the case's list by x + 2y, so each row starts two
            // colours further on.
            const auto colour = [&](int x, int y) { return c.Colors[(x + 2 * y) % c.Colors.size()]; };
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    source.SetPixel(x, y, 0xFF000000 | colour(x, y));
            TTextureSurface surface;
            surface.Assign(source);
            TRig rig;
            surface.Apply(rig.Renderer);
            const TRecordingTexture *t = rig.Bound();
            ASSERT_NE(t, nullptr) << c.Name;
            ASSERT_EQ(t->Width(), UINT(width));
            ASSERT_EQ(t->Height(), UINT(height));
            const std::vector<uint8_t> &px = t->Pixels();
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const uint32_t want = colour(x, y);
                    // The texture holds 4 bytes a pixel in rows of exactly width pixels, in blue,
                    // green, red, alpha order, so red is rebuilt from p[2].
                    const uint8_t *p = &px[(static_cast<std::size_t>(y) * width + x) * 4];
                    const uint32_t got = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
                    EXPECT_EQ(got, want) << c.Name << " width " << width << " at " << x << ", " << y;
                    // Alpha is 0 exactly where the colour is White and 255 everywhere else.
                    EXPECT_EQ(p[3], want == White ? 0 : 255) << c.Name << " at " << x << ", " << y;
                }
        }
    }
}

TEST(DxTexture, TheKeyComparesRedGreenAndBlueOnly) {
    // A 32-bit bitmap, so each pixel carries its own alpha byte; the bytes are written straight
    // into the row.
    TBitmap source(3, 1, TPixelFormat::pf32bit);
    uint8_t *row = source.ScanLine(0);
    const uint8_t bytes[12] = {0x30, 0x20, 0x10, 0x00, 0x30, 0x20, 0x10, 0xFF, 0x31, 0x20, 0x10, 0x00};
    std::copy(std::begin(bytes), std::end(bytes), row);
    TTextureSurface surface;
    // SetColorKey takes red, green and blue, and packs them with red highest.
    surface.SetColorKey(0x10, 0x20, 0x30);
    EXPECT_EQ(surface.ColorKey(), 0x102030u);
    surface.Assign(source);
    TRig rig;
    surface.Apply(rig.Renderer);
    const std::vector<uint8_t> &px = rig.Bound()->Pixels();
    EXPECT_EQ(px[3], 0);    // the key with alpha 0
    EXPECT_EQ(px[7], 0);    // the key with alpha 255
    EXPECT_EQ(px[11], 255); // one blue step away
}

TEST(DxTexture, OneTexturePerDeviceMadeOnFirstUseAndDroppedByANewPicture) {
    TTextureSurface surface;
    surface.Assign(TBitmap(4, 2, TPixelFormat::pf24bit));
    EXPECT_EQ(surface.Width(), 4);
    EXPECT_EQ(surface.Height(), 2);
    TRig rig;
    surface.Apply(rig.Renderer);
    const IDirect3DTexture9 *first = rig.Device->State().Texture;
    // A second Apply on the same device binds the same texture and creates no new one, as the
    // count of CreateTexture calls below confirms.
    surface.Apply(rig.Renderer);
    EXPECT_EQ(rig.Device->State().Texture, first);
    int creations = 0;
    for (const TRecordedCall &c : rig.Device->Calls())
        creations += c.Call == TDeviceCall::CreateTexture;
    EXPECT_EQ(creations, 1);

    // An empty picture changes nothing.
    surface.Assign(TBitmap());
    EXPECT_EQ(surface.DeviceTextureCount(), 1);
    EXPECT_EQ(surface.Width(), 4);
    // A new one drops every texture; the next use makes a new one.
    TBitmap red(1, 1, TPixelFormat::pf24bit);
    red.Fill(0xFFFF0000);
    // A new picture drops every device texture, and the next Apply uploads it afresh.
    surface.Assign(red);
    EXPECT_EQ(surface.DeviceTextureCount(), 0);
    surface.Apply(rig.Renderer);
    EXPECT_NE(rig.Device->State().Texture, first);
    const std::vector<uint8_t> &px = rig.Bound()->Pixels();
    // The red pixel's bytes in blue, green, red, alpha order; alpha is 255 because red is not the
    // key.
    EXPECT_EQ(px, (std::vector<uint8_t>{0, 0, 0xFF, 0xFF}));

    // The picture taken back: the surface is left without one and without textures, so that a later
    // use sets none; taken again, nothing.
    const TBitmap taken = surface.TakeBitmap();
    EXPECT_EQ(taken.Width(), 1);
    EXPECT_EQ(taken.Pixel(0, 0) & 0xFFFFFF, Red);
    EXPECT_EQ(surface.Bitmap(), nullptr);
    EXPECT_EQ(surface.Width(), 0);
    EXPECT_EQ(surface.DeviceTextureCount(), 0);
    surface.Apply(rig.Renderer);
    EXPECT_EQ(rig.Device->State().Texture, nullptr);
    EXPECT_TRUE(surface.TakeBitmap().Empty());
}

TEST(DxTexture, TwoDevicesGetTwoTexturesAndReleasingOneKeepsTheOther) {
    TTextureSurface surface;
    surface.Assign(TBitmap(2, 2, TPixelFormat::pf24bit));
    TRig a, b, c;
    surface.Apply(a.Renderer);
    surface.Apply(b.Renderer);
    surface.Apply(c.Renderer);
    EXPECT_EQ(surface.DeviceTextureCount(), 3);
    // Only b's texture goes. a's and c's stay, and they are still the ones bound on their devices.
    surface.ReleaseDeviceTexture(b.Device.get());
    EXPECT_EQ(surface.DeviceTextureCount(), 2);
    EXPECT_EQ(surface.DeviceTexture(a.Device.get()).get(), a.Device->State().Texture);
    EXPECT_EQ(surface.DeviceTexture(b.Device.get()), nullptr);
    EXPECT_EQ(surface.DeviceTexture(c.Device.get()).get(), c.Device->State().Texture);
}

TEST(DxTexture, WithoutAPictureNoTextureIsSetButTheStatesAre) {
    TTextureSurface surface;
    EXPECT_EQ(surface.Width(), 0);
    EXPECT_EQ(surface.Height(), 0);
    EXPECT_EQ(surface.Bitmap(), nullptr);
    TRig rig;
    // 0 maps to point filtering and 1 to clamping, as the table in the next test shows.
    surface.MinFilter = 0;
    surface.AddressV = 1;
    // With no picture, Apply still sets the blending and sampler states, but binds no texture and
    // creates none.
    surface.Apply(rig.Renderer);
    const TDeviceState &s = rig.Device->State();
    EXPECT_EQ(s.Texture, nullptr);
    EXPECT_EQ(s.AlphaBlendEnable, 1u);
    EXPECT_EQ(s.SrcBlend, D3DBLEND_SRCALPHA);
    EXPECT_EQ(s.DestBlend, D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(s.MinFilter, D3DTEXF_POINT);
    EXPECT_EQ(s.AddressV, D3DTADDRESS_CLAMP);
    EXPECT_EQ(surface.DeviceTextureCount(), 0);
}

TEST(DxTexture, StoredOptionsMapToTheStageAndSamplerStates) {
    struct TCase {
        uint8_t MinFilter, MagFilter, AddressU, AddressV, Arg1, Arg2, Op;
        DWORD DMin, DMag, DU, DV, DArg1, DArg2, DOp;
    } const cases[] = {
        {1, 1, 0, 0, 0, 0, 1, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP,
         D3DTA_TEXTURE, D3DTA_TEXTURE, D3DTOP_SELECTARG1}, // the defaults
        {0, 2, 1, 0, 1, 0, 0, D3DTEXF_POINT, D3DTEXF_ANISOTROPIC, D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP,
         D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_ADD},
        {2, 0, 0, 1, 0, 1, 2, D3DTEXF_ANISOTROPIC, D3DTEXF_POINT, D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_ADDSIGNED},
        {1, 1, 1, 1, 0, 1, 3, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE},
        {1, 1, 0, 0, 0, 1, 4, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE2X},
        {1, 1, 0, 0, 0, 1, 5, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE4X},
    };
    // The cases give the mapping. Filters 0, 1 and 2 are point, linear and anisotropic. Addresses
    // 0 and 1 are wrap and clamp. Arguments 0 and 1 are the texture and the diffuse colour.
    // Operations 0 to 5 are add, select argument 1, add signed, modulate, modulate 2x and modulate
    // 4x.
    for (const TCase &c : cases) {
        TTextureSurface surface;
        surface.MinFilter = c.MinFilter;
        surface.MagFilter = c.MagFilter;
        surface.AddressU = c.AddressU;
        surface.AddressV = c.AddressV;
        surface.ColorArg1 = c.Arg1;
        surface.ColorArg2 = c.Arg2;
        surface.ColorOp = c.Op;
        TRig rig;
        surface.Apply(rig.Renderer);
        const TDeviceState &s = rig.Device->State();
        // A uint8_t would stream as a character, so the operation is printed as an int.
        const int op = c.Op;
        EXPECT_EQ(s.MinFilter, c.DMin) << op;
        EXPECT_EQ(s.MagFilter, c.DMag) << op;
        EXPECT_EQ(s.AddressU, c.DU) << op;
        EXPECT_EQ(s.AddressV, c.DV) << op;
        EXPECT_EQ(s.ColorArg1, c.DArg1) << op;
        EXPECT_EQ(s.ColorArg2, c.DArg2) << op;
        EXPECT_EQ(s.ColorOp, c.DOp) << op;
    }
    // An option beyond its range is refused before the device is touched.
    TTextureSurface surface;
    surface.ColorOp = 6;
    TRig rig;
    // ClearRecord drops the calls made while building the rig, so any call recorded from here on
    // came from Apply.
    rig.Device->ClearRecord();
    try {
        surface.Apply(rig.Renderer);
        ADD_FAILURE() << "colour operation 6 was taken";
    } catch (const EStreetError &e) {
        EXPECT_NE(std::string(e.what()).find("colour operation 6 out of range 0..5"), std::string::npos)
            << e.what();
    }
    // The range check runs before any device call.
    EXPECT_TRUE(rig.Device->Calls().empty());
}

// Its textures refuse the first lock, as a device that runs out of memory on upload would.
class TLockFailingTexture : public TRecordingTexture {
public:
    using TRecordingTexture::TRecordingTexture;
    // Throws for the first FailLocks locks, counting down each time, then locks normally.
    void LockRect(UINT level, D3DLOCKED_RECT &locked) override {
        if (FailLocks > 0) {
            --FailLocks;
            RaiseD3DError("IDirect3DTexture9.LockRect", D3DERR_OUTOFVIDEOMEMORY);
        }
        TRecordingTexture::LockRect(level, locked);
    }
    // Static, so every instance shares it, and the test can set it before the texture exists.
    static inline int FailLocks = 0;
};

class TLockFailingDevice : public TRecordingDevice {
public:
    std::shared_ptr<IDirect3DTexture9> CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                                     D3DFORMAT format, D3DPOOL pool) override {
        // Runs the base creation, then returns a lock-failing texture of the requested size in
        // place of the base result.
        TRecordingDevice::CreateTexture(width, height, levels, usage, format, pool);
        return std::make_shared<TLockFailingTexture>(this, width, height);
    }
};

TEST(DxTexture, ATextureIsKeptForADeviceOnlyOnceItsUploadSucceeded) {
    TTextureSurface surface;
    surface.Assign(TBitmap(2, 2, TPixelFormat::pf24bit));
    {
        TRig rig;
        // Here creation itself fails: Apply throws, and no texture is kept for the device.
        rig.Device->FailNext(TDeviceCall::CreateTexture, D3DERR_OUTOFVIDEOMEMORY);
        EXPECT_THROW(surface.Apply(rig.Renderer), ED3DError);
        EXPECT_EQ(surface.DeviceTextureCount(), 0);
    }
    // A device whose textures refuse their first lock; FailLocks = 1 makes exactly one lock fail.
    TRig rig(std::make_shared<TLockFailingDevice>());
    TLockFailingTexture::FailLocks = 1;
    try {
        surface.Apply(rig.Renderer);
        ADD_FAILURE() << "the upload did not fail";
    } catch (const ED3DError &e) {
        EXPECT_EQ(e.Call(), "IDirect3DTexture9.LockRect");
    }
    // The texture whose upload failed is neither kept nor bound.
    EXPECT_EQ(surface.DeviceTextureCount(), 0);
    EXPECT_EQ(rig.Device->State().Texture, nullptr);
    // The next use tries again and keeps a texture with its pixels.
    surface.Apply(rig.Renderer);
    EXPECT_EQ(surface.DeviceTextureCount(), 1);
    ASSERT_NE(rig.Bound(), nullptr);
    // A successful upload locks and unlocks once.
    EXPECT_EQ(rig.Bound()->UnlockCount(), 1);
    EXPECT_EQ(rig.Bound()->Pixels()[0], 0xFF);
}

TEST(DxTexture, LoadFromFileKeepsThePictureWhenTheFileIsBad) {
    // TempDir gives a directory for the files the test writes and reads.
    sptest::TempDir dir;
    TBitmap picture(3, 2, TPixelFormat::pf8bit);
    picture.SaveToFile(dir.File("good.bmp"));
    TTextureSurface surface;
    surface.LoadFromFile(dir.File("good.bmp"));
    EXPECT_EQ(surface.Width(), 3);
    EXPECT_EQ(surface.Bitmap()->PixelFormat(), TPixelFormat::pf8bit);
    {
        // A file that begins with the bitmap signature "BM" but has no valid header after it.
        std::FILE *f = std::fopen(dir.File("bad.bmp").c_str(), "wb");
        std::fputs("BM not really", f);
        std::fclose(f);
    }
    EXPECT_THROW(surface.LoadFromFile(dir.File("bad.bmp")), EBitmapError);
    EXPECT_THROW(surface.LoadFromFile(dir.File("missing.bmp")), EBitmapError);
    // Both failed loads leave the earlier 3-wide picture in place.
    EXPECT_EQ(surface.Width(), 3);
}

TEST(DxTexture, EverySurfaceIsListedWhileItLives) {
    // Counted relative to the surfaces already alive, because All lists every live surface.
    const std::size_t before = TTextureSurface::All().size();
    auto a = std::make_unique<TTextureSurface>();
    TTextureSurface b;
    EXPECT_EQ(TTextureSurface::All().size(), before + 2);
    // Destroying a removes it from the list, leaving b last.
    a.reset();
    EXPECT_EQ(TTextureSurface::All().size(), before + 1);
    EXPECT_EQ(TTextureSurface::All().back(), &b);
}

} // namespace

#pragma once
// The fonts of the plan: two atlas textures for small annotations (black characters that take the vertex
// colour added, and red ones) and the vector fonts made so far, by name and style. The shell makes the one
// object after the main window and keeps it to the end; without it (headless use) labels are not drawn.
// The atlases are drawn on first use, sized by the largest texture of the device made last.
#include "engine/DxFont.h"
#include "engine/FontTexture.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The sizes of the two atlases for a device whose largest texture is maxWidth x maxHeight.
struct TFontAtlasPlan {
    int32_t SmallFontPoints = 9;
    int32_t SmallAtlasSize = 256;
    uint8_t SmallFilter = 0; // 0 point, 2 anisotropic
    int32_t RedFontPoints = 9;
    int32_t RedAtlasSize = 256;
    uint8_t RedFilter = 0;
};
TFontAtlasPlan PlanFontAtlases(uint32_t maxWidth, uint32_t maxHeight);

class TFontsDataForm {
public:
    // The vector fonts' source size: Arial, a cell 133 pixels high (100 points at 96 dots per inch).
    static constexpr int32_t CustomLabelHeight = 133;

    TFontsDataForm();
    virtual ~TFontsDataForm();
    TFontsDataForm(const TFontsDataForm &) = delete;
    TFontsDataForm &operator=(const TFontsDataForm &) = delete;

    // The object alive now; nullptr before it is made and after it is gone.
    static TFontsDataForm *Instance();

    // The atlases, drawn on first use unless build is False (the largest texture of the device made last
    // is read then). They live as long as the object, so batches may keep them before they are drawn; one
    // that could not be drawn (reported once) has no picture.
    TFontTexture *SmallArialTexture(bool build = true);
    TFontTexture *RedArialTexture(bool build = true);
    // Draws both atlases now for a device with these largest texture sizes.
    void BuildAtlases(uint32_t maxWidth, uint32_t maxHeight);
    bool AtlasesBuilt() const { return atlasesTried_; }

    // At most this many vector fonts are kept (each holds the outlines of 256 characters, megabytes).
    static constexpr std::size_t MaxFonts = 8;
    // At most this many names are remembered with the face they resolve to.
    static constexpr std::size_t MaxNames = 256;

    // The vector font of that name and style. Names are resolved to the face they stand for, and one font
    // is kept per face: any number of names that fall back to one face cost one font. The least recently
    // used font goes when more faces are asked for than are kept, so a font returned before may be gone
    // after the next call. A name that cannot be loaded is reported once and answered with Arial from then
    // on; nullptr when not even that can be loaded, which is remembered too (nothing is tried again).
    TDxFont *GetDxFont(const std::string &name, uint8_t style);
    const std::vector<std::unique_ptr<TDxFont>> &DxFonts() const { return fonts_; }
    // Fonts actually loaded from the platform (a request answered by the shortcut or the list loads none).
    int32_t LoadCount() const { return loads_; }

protected:
    // The face a name and style resolve to, and the font of that name: the platform's (tests put others in).
    // Both raise when the name cannot be had.
    virtual std::string FaceOf(const std::string &name, uint8_t style);
    virtual std::unique_ptr<TDxFont> LoadFont(const std::string &name, uint8_t style);

private:
    struct TName {
        std::string Name;
        uint8_t Style = 0;
        std::string Face; // empty: the name could not be had
    };
    TDxFont *Resolve(const std::string &name, uint8_t style);
    TDxFont *FontOfFace(const std::string &face, const std::string &name, uint8_t style);
    TDxFont *Fallback(const std::string &name, uint8_t style);

    std::unique_ptr<TFontTexture> small_, red_;
    bool atlasesTried_ = false;
    std::vector<std::unique_ptr<TDxFont>> fonts_;
    // Beside fonts_: the face and style of each, and when it was last asked for.
    struct TKept {
        std::string Face;
        uint8_t Style = 0;
        uint64_t LastUse = 0;
    };
    std::vector<TKept> kept_;
    std::vector<TName> names_;
    uint64_t uses_ = 0;
    std::string lastName_;
    uint8_t lastStyle_ = 0;
    TDxFont *lastFont_ = nullptr;
    bool lastKnown_ = false;
    int32_t loads_ = 0;
};

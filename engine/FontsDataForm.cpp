/*
 * Holds the one form object, builds its two text atlases once from the device's largest texture
 * size, and answers font requests by name and style. A request goes through GetDxFont, which
 * checks a one-entry shortcut. It then goes to Resolve, which maps the name to a face in a bounded
 * list, then to FontOfFace, which keeps at most MaxFonts loaded fonts with least-recently-used
 * eviction, and finally to LoadFont. A name whose face or font cannot be had is answered through
 * Fallback with plain Arial. Failures are reported once per key through ReportDrawProblemOnce.
 */
#include "engine/FontsDataForm.h"

#include "engine/DrawProblems.h"
#include "engine/DxRenderer.h"
#include "platform/gdi/GlyphOutline.h"

#include <algorithm>
#include <exception>

namespace {

// Each constructor takes this over, and only the object it points to clears it. Destroying an
// older form therefore leaves a newer one in place.
TFontsDataForm *TheForm = nullptr;

} // namespace

// For example, 2048 x 2048 grows both atlases to 1024 pixels with 36-point text. 1024 x 1024 grows
// only the red one, and the small atlas stays 256 pixels with 9 points.
TFontAtlasPlan PlanFontAtlases(uint32_t maxWidth, uint32_t maxHeight) {
    TFontAtlasPlan plan;
    // The small atlas grows only on a device whose textures go beyond 1024 pixels down.
    if (maxWidth >= 1024 && maxHeight >= 1025) {
        plan.SmallFontPoints = 36;
        plan.SmallAtlasSize = 1024;
        plan.SmallFilter = 2;
    }
    if (maxWidth >= 1024 && maxHeight >= 1024) {
        plan.RedFontPoints = 36;
        plan.RedAtlasSize = 1024;
        plan.RedFilter = 2;
    }
    return plan;
}

TFontsDataForm::TFontsDataForm()
    : small_(std::make_unique<TFontTexture>()), red_(std::make_unique<TFontTexture>()) {
    TheForm = this;
}

TFontsDataForm::~TFontsDataForm() {
    if (TheForm == this)
        TheForm = nullptr;
}

TFontsDataForm *TFontsDataForm::Instance() {
    return TheForm;
}

void TFontsDataForm::BuildAtlases(uint32_t maxWidth, uint32_t maxHeight) {
    // This is set before building, so a build that throws is not tried again on later calls.
    atlasesTried_ = true;
    const TFontAtlasPlan plan = PlanFontAtlases(maxWidth, maxHeight);
    try {
        TFontTexture *small = small_.get();
        small->BuildFromCanvas({"Arial", FontHeightOfPoints(plan.SmallFontPoints), 0x000000},
                               plan.SmallAtlasSize);
        // Anisotropic sampling of a keyed atlas without mipmaps eats the thin strokes of minified text on
        // drivers that take several taps (the labels vanished): linear at most.
        small->MinFilter = small->MagFilter = std::min<uint8_t>(plan.SmallFilter, 1);
        // Texture colour plus vertex colour: black characters take the colour of their vertices.
        small->ColorOp = 0;
        small->ColorArg1 = 0;
        small->ColorArg2 = 1;
        TFontTexture *red = red_.get();
        red->BuildFromCanvas({"Arial", FontHeightOfPoints(plan.RedFontPoints), 0xFF0000}, plan.RedAtlasSize);
        red->MinFilter = red->MagFilter = std::min<uint8_t>(plan.RedFilter, 1);
    } catch (const std::exception &e) {
        // If the small atlas throws, the red one is not built either; both stay without a picture.
        ReportDrawProblemOnce("font atlas", std::string("the text atlases cannot be drawn: ") + e.what());
    }
}

TFontTexture *TFontsDataForm::SmallArialTexture(bool build) {
    if (build && !atlasesTried_) {
        const D3DCAPS9 &caps = DxDeviceCaps();
        // The caps are read at this first call, so the atlases are sized for whichever device made
        // them.
        BuildAtlases(caps.MaxTextureWidth, caps.MaxTextureHeight);
    }
    return small_.get();
}

TFontTexture *TFontsDataForm::RedArialTexture(bool build) {
    SmallArialTexture(build);
    return red_.get();
}

std::string TFontsDataForm::FaceOf(const std::string &name, uint8_t style) {
    // Only the name and the bold and italic bits decide the face; the size passed is 0.
    return GlyphFontFaceKey({name, 0, (style & FontStyleBold) != 0, (style & FontStyleItalic) != 0});
}

std::unique_ptr<TDxFont> TFontsDataForm::LoadFont(const std::string &name, uint8_t style) {
    auto font = std::make_unique<TDxFont>();
    // Every vector font is loaded at CustomLabelHeight, whatever size will be drawn.
    font->LoadFromFont({name, style, CustomLabelHeight});
    return font;
}

TDxFont *TFontsDataForm::GetDxFont(const std::string &name, uint8_t style) {
    // A remembered nullptr is answered here too, so a name that failed costs no new lookup.
    if (lastKnown_ && name == lastName_ && style == lastStyle_)
        return lastFont_;
    TDxFont *font = Resolve(name, style);
    lastName_ = name;
    lastStyle_ = style;
    lastFont_ = font;
    lastKnown_ = true;
    return font;
}

TDxFont *TFontsDataForm::Resolve(const std::string &name, uint8_t style) {
    auto known = std::find_if(names_.begin(), names_.end(),
                              [&](const TName &n) { return n.Name == name && n.Style == style; });
    if (known == names_.end()) {
        // Eviction takes the earliest inserted name. Lookups do not reorder names_, so this is
        // first in, first out.
        if (names_.size() >= MaxNames)
            names_.erase(names_.begin());
        std::string face;
        try {
            // On a throw the face stays empty and is stored anyway. Later requests go straight to
            // Fallback without reporting again.
            face = FaceOf(name, style);
        } catch (const std::exception &e) {
            ReportDrawProblemOnce("font " + name, "the font \"" + name + "\" cannot be found: " + e.what());
        }
        names_.push_back({name, style, std::move(face)});
        // The iterator is taken again because push_back may have moved the elements.
        known = names_.end() - 1;
    }
    if (known->Face.empty())
        return Fallback(name, style);
    if (TDxFont *font = FontOfFace(known->Face, name, style))
        return font;
    // Not tried again: the name stands for Arial from now on.
    known->Face.clear();
    return Fallback(name, style);
}

TDxFont *TFontsDataForm::FontOfFace(const std::string &face, const std::string &name, uint8_t style) {
    // fonts_ and kept_ are parallel: index i of one describes index i of the other.
    for (std::size_t i = 0; i < fonts_.size(); ++i)
        if (kept_[i].Face == face && kept_[i].Style == style) {
            // uses_ only grows, so LastUse values are unique and order fonts by their last
            // request.
            kept_[i].LastUse = ++uses_;
            return fonts_[i].get();
        }
    std::unique_ptr<TDxFont> font;
    try {
        font = LoadFont(name, style);
        ++loads_;
    } catch (const std::exception &e) {
        ReportDrawProblemOnce("font " + name, "the font \"" + name + "\" cannot be loaded: " + e.what());
        return nullptr;
    }
    // Eviction happens only after a successful load, so a failing font never pushes out a working
    // one.
    if (fonts_.size() >= MaxFonts) {
        const auto oldest =
            std::min_element(kept_.begin(), kept_.end(),
                             [](const TKept &a, const TKept &b) { return a.LastUse < b.LastUse; }) -
            kept_.begin();
        fonts_.erase(fonts_.begin() + oldest);
        kept_.erase(kept_.begin() + oldest);
    }
    fonts_.push_back(std::move(font));
    kept_.push_back({face, style, ++uses_});
    return fonts_.back().get();
}

TDxFont *TFontsDataForm::Fallback(const std::string &name, uint8_t style) {
    // Plain Arial is the end of the fallback chain. Resolve on it fails at most once more and then
    // returns nullptr, so the recursion stops.
    if (name == "Arial" && style == 0)
        return nullptr;
    return Resolve("Arial", 0);
}

// The editors seen on the plan: a fill style's period changed live in its dialog moves the tiles of the
// figures drawn with it, and Cancel gives back the very same pixels; a label's quarter turn turns its
// glyphs on the plan.
#include "PlanWindow.h"

#include "editors/EditorsTestSupport.h"

#include "editors/StyleLibraryForms.h"
#include "editors/TextEditors.h"
#include "engine/DxRenderer.h"
#include "engine/FontsDataForm.h"
#include "model/DesignLibs.h"
#include "model/ItemLayers.h"
#include "objects/DesignFigure.h"
#include "objects/TextLabelItem.h"
#include "platform/gdi/Bitmap.h"
#include "shell/FloatSpinEdit.h"
#include "shell/FloatingActions.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using namespace editortest;
using namespace planwindow;

constexpr uint32_t Background = 0x000000;

class StyleEditorsGL : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterContextModule<TTextLabelEditorModule>();
    }
    void TearDown() override {
        UnregisterContextModule(QStringLiteral("TTextLabelEditorModule"));
        EditorTest::TearDown();
    }

    TBitmap Render() {
        TSurfaceRenderer r(W, H);
        r.BeginDraw();
        r.Clear(0xFF000000 | Background, true, false, false);
        r.Projection().SetMatrix(PlanToClip());
        street.Draw({&r, {10, 8, 0}, 30}, FullTypeSet(), PlanLayerMask);
        r.EndDraw();
        TBitmap image;
        r.CopyToBitmap(image);
        EXPECT_EQ(image.Width(), W);
        return image;
    }

    static uint32_t At(const TBitmap &image, float x, float y) {
        return image.Pixel(int(std::lround(x * PixelsPerMetre)),
                           int(std::lround((Top - y) * PixelsPerMetre))) &
               0xFFFFFF;
    }

    TFontsDataForm fonts;
};

// How many pixels of two drawings of the window differ.
int Differing(const TBitmap &a, const TBitmap &b) {
    int n = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            n += a.Pixel(x, y) != b.Pixel(x, y);
    return n;
}

// Four quarters of four colours: a tile whose both periods show.
TBitmap Quarters(int side) {
    constexpr uint32_t colours[] = {0xFF0000, 0x0000FF, 0x00C000, 0xFFFF00};
    TBitmap b(side, side, TPixelFormat::pf24bit);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            b.SetPixel(x, y, 0xFF000000u | colours[(x < side / 2 ? 0 : 1) + (y < side / 2 ? 0 : 2)]);
    return b;
}

// The quarter of its tile a plan point lies well inside (away from the texel blend at the quarter edges),
// or -1.
int Quarter(const TFigureTiling &tiling, float x, float y) {
    float u = 0, v = 0;
    tiling.UV({x, y, 0}, u, v);
    const auto half = [](float t) {
        const float f = t - std::floor(t);
        return f > 0.1f && f < 0.4f ? 0 : f > 0.6f && f < 0.9f ? 1 : -1;
    };
    const int hu = half(u), hv = half(v);
    return hu < 0 || hv < 0 ? -1 : hu + 2 * hv;
}

template <class T> T *Child(QObject &window, const char *name) {
    return window.findChild<T *>(QString::fromLatin1(name));
}

void Type(QLineEdit *edit, const QString &text) {
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->setText(text);
    Q_EMIT edit->textEdited(text);
}

// A period typed into the open dialog is on the plan before Ok: the tiles lie where the new period puts
// them. Cancel draws the figure exactly as before the dialog.
TEST_F(StyleEditorsGL, APeriodTypedInTheDialogMovesTheTilesAndCancelBringsThemBack) {
    TDsnFigDef *def = street.FigDefs().Add();
    def->Name = Cp("Плитка");
    def->PeriodX = 2;
    def->PeriodY = 2;
    def->Bitmap.Assign(Quarters(8));
    street.FigDefs().PublishBatches(street);
    auto *figure = dynamic_cast<TDesignFigureItem *>(Box(DesignFigureTypeCode, 2.3f, 1.1f, 16, 15));
    ASSERT_NE(figure, nullptr);
    figure->SetStyleName(def->Name);
    const TBitmap before = Render();

    // Which colour each quarter of the tile shows, read off the first drawing.
    std::map<int, uint32_t> colourOf;
    const auto follows = [&](const TBitmap &image, const char *what) {
        const TFigureTiling tiling(*street.FigDefs().Items(0), figure->Points.GetPoint(0));
        int seen = 0;
        for (float y = 2; y < 14; y += 0.2f)
            for (float x = 3; x < 15; x += 0.35f) {
                const int q = Quarter(tiling, x, y);
                if (q < 0)
                    continue;
                const uint32_t c = At(image, x, y);
                ASSERT_NE(c, Background) << what << " " << x << " " << y;
                const auto [it, first] = colourOf.emplace(q, c);
                if (!first && it->second != c) {
                    ADD_FAILURE() << what << ": quarter " << q << " at " << x << " " << y << " shows "
                                  << std::hex << c << ", elsewhere " << it->second;
                    return;
                }
                ++seen;
            }
        EXPECT_GT(seen, 100) << what;
    };
    follows(before, "before");
    ASSERT_EQ(colourOf.size(), 4u) << "every quarter of the tile shows in its own colour";

    const struct { const char *Edit, *Value; } cases[] = {{"PeriodXEdit", "3"}, {"PeriodYEdit", "3"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Edit);
        TFigDefsEditorForm form(street.FigDefs(), street);
        form.Select(0);
        Type(Child<TFloatSpinEdit>(form, c.Edit), QString::fromUtf8(c.Value));
        const TBitmap live = Render();
        EXPECT_GT(Differing(live, before), 2000)
            << "the tile edges moved on the plan while the dialog is open";
        follows(live, "live");

        form.done(QDialog::Rejected);
        const TBitmap back = Render();
        EXPECT_EQ(Differing(back, before), 0) << "Cancel draws the figure as before the dialog";
    }
}

// The ink of a label in its colour: the bounding box in plan metres.
struct TInk {
    float X0 = 1e9f, Y0 = 1e9f, X1 = -1e9f, Y1 = -1e9f;
    int Pixels = 0;
    float Width() const { return X1 - X0; }
    float Height() const { return Y1 - Y0; }
};

TInk InkOf(const TBitmap &image, uint32_t colour) {
    TInk ink;
    for (int py = 0; py < H; ++py)
        for (int px = 0; px < W; ++px) {
            if ((image.Pixel(px, py) & 0xFFFFFF) != colour)
                continue;
            const float x = px / PixelsPerMetre, y = Top - py / PixelsPerMetre;
            ink.X0 = std::min(ink.X0, x);
            ink.X1 = std::max(ink.X1, x);
            ink.Y0 = std::min(ink.Y0, y);
            ink.Y1 = std::max(ink.Y1, y);
            ++ink.Pixels;
        }
    return ink;
}

// The quarter turn is on the plan: the wide line of glyphs right of the anchor stands up above it, read
// upwards with its height to the left.
TEST_F(StyleEditorsGL, AQuarterTurnTurnsTheLabelsGlyphsOnThePlan) {
    auto *label = dynamic_cast<TTextLabelItem *>(Make(TextLabelTypeCode, {{6, 4, 0}, {7, 4, 0}}));
    ASSERT_NE(label, nullptr);
    label->SetText(Cp("ШШШШ"));
    label->SetSize(16); // 1 m high
    label->SetColor(MakeD3DColor(200, 0, 0, 255));
    constexpr uint32_t Ink = 0xC80000;
    const TInk flat = InkOf(Render(), Ink);
    ASSERT_GT(flat.Pixels, 200);
    EXPECT_GT(flat.Width(), 2 * flat.Height()) << "along +x";
    EXPECT_GE(flat.X0, 5.9f);
    EXPECT_GE(flat.Y0, 3.9f);

    Select({label});
    TFloatingAction::UpdateAll();
    auto *module = LiveModule<TTextLabelEditorModule>();
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(module->TextRot90->isEnabled());
    module->TextRot90->Click();
    const TInk turned = InkOf(Render(), Ink);
    ASSERT_GT(turned.Pixels, 200);
    EXPECT_GT(turned.Height(), 2 * turned.Width()) << "along +y";
    EXPECT_NEAR(turned.Height(), flat.Width(), 0.2f);
    EXPECT_NEAR(turned.Width(), flat.Height(), 0.2f);
    EXPECT_LE(turned.X1, 6.1f) << "the glyphs' height lies left of the anchor";
    EXPECT_GE(turned.Y0, 3.9f) << "and they read upwards from it";
    EXPECT_NEAR(turned.Pixels, flat.Pixels, flat.Pixels / 5);
}

} // namespace

// The sub-layer and traffic-light editors: the sub-layer's file line (a raster that opens, one that does
// not and says why) and size lines; the light supports' picture choosers and the three mouse modes (add,
// move, turn), the right button's pick, deleting the selected light and the red line to it.
#include "EditorsTestSupport.h"

#include "editors/SubLayerEditor.h"
#include "editors/SvetoforEditor.h"
#include "engine/DxRenderer.h"
#include "objects/SubLayerItem.h"
#include "objects/SvetoforItem.h"
#include "platform/d3d9/RecordingDevice.h"
#include "shell/FloatingActions.h"
#include "shell/InfoStringActions.h"
#include "tools/make-sublayer/MakeSubLayer.h"

#include <cmath>
#include <numbers>

namespace {

using namespace editortest;

// Fixture for the sub-layer and traffic-light editors. Both context modules are registered for
// each test, with helpers to click an action and to build mouse events, and a temporary folder for
// raster files.
class LightsSubLayerEditorsTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterContextModule<TSubLayerEditorModule>();
        RegisterContextModule<TSvetoforEditorModule>();
    }
    void TearDown() override {
        for (const char *name : {"TSubLayerEditorModule", "TSvetoforEditorModule"})
            UnregisterContextModule(QString::fromLatin1(name));
        EditorTest::TearDown();
    }
    // The live module of type T for the current selection, or null.
    template <class T> T *Module() const { return LiveModule<T>(); }
    // Refreshes every action's state before clicking, so the click sees the current selection.
    static void Run(TFloatingAction *action) {
        ASSERT_NE(action, nullptr);
        TFloatingAction::UpdateAll();
        action->Click();
    }
    // Sets the button both as the one pressed and as the only one held.
    static TMouseEventArgs Press(Qt::MouseButton b, int x, int y) {
        TMouseEventArgs e;
        e.Button = b;
        e.Buttons = b;
        e.X = x;
        e.Y = y;
        return e;
    }
    // A move event has no changed button, only the buttons held, the left one alone by default.
    static TMouseEventArgs Drag(int x, int y, Qt::MouseButtons held = Qt::LeftButton) {
        TMouseEventArgs e;
        e.Buttons = held;
        e.X = x;
        e.Y = y;
        return e;
    }
    sptest::TempDir dir;
};

// The sub-layer module needs exactly one sub-layer selected. With no file, its file and size lines
// are empty.
TEST_F(LightsSubLayerEditorsTest, SubLayerFileAndSize) {
    auto *layer = dynamic_cast<TSubLayerItem *>(
        Make(SubLayerTypeCode, {{0, 0, 0}, {0, 10, 0}, {20, 10, 0}, {20, 0, 0}}));
    TAbstractItem *other = Make(SubLayerTypeCode, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
    Select({layer, other});
    EXPECT_EQ(Module<TSubLayerEditorModule>(), nullptr) << "exactly one";
    Select({layer});
    TSubLayerEditorModule *m = Module<TSubLayerEditorModule>();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->SubLayerFileInfo->GetInfo(), QString());
    EXPECT_EQ(m->PtWidthInfo->GetInfo(), QString()) << "nothing without a raster";

    // A 3 by 2 raster written by the sub-layer maker. The size lines below expect 768 by 512, that
    // is 256 pixels per column and per row.
    makesublayer::TSubLayerSpec spec;
    spec.Columns = 3;
    spec.Rows = 2;
    spec.Pixel = makesublayer::CheckerPicture(64);
    const std::string good = dir.File("Ортофото.ZSub");
    makesublayer::WriteSubLayer(good, spec);
    // Cleared so that Modified below shows the file choice changed the street.
    street.ClearModified();
    prompts_.Files({QString::fromStdString(good)});
    m->SubLayerFileInfo->DoClick();
    ASSERT_TRUE(prompts_.LastFileRequest());
    EXPECT_EQ(prompts_.LastFileRequest()->Filter, QStringLiteral("*.ZSub|*.ZSub"));
    ASSERT_TRUE(layer->SubLayerFile()) << layer->FileError();
    EXPECT_TRUE(street.Modified());
    // Fetched again after the file change rather than reusing the earlier pointer.
    m = Module<TSubLayerEditorModule>();
    EXPECT_EQ(m->SubLayerFileInfo->GetInfo(), QString::fromStdString(good));
    EXPECT_EQ(m->PtWidthInfo->GetInfo(), QStringLiteral("768"));
    EXPECT_EQ(m->PtHeightInfo->GetInfo(), QStringLiteral("512"));
    EXPECT_TRUE(prompts_.Messages().isEmpty());

    // A file that is no raster: the message says why, the lines show the name and no size.
    sptest::WriteFileBytes(dir.File("broken.ZSub"), {'Z', 'S', 'U', 'B'});
    prompts_.Files({QString::fromStdString(dir.File("broken.ZSub"))});
    m->SubLayerFileInfo->DoClick();
    // The file request starts at the current file name.
    EXPECT_EQ(prompts_.LastFileRequest()->FileName, QString::fromStdString(good))
        << "starts at the current name";
    EXPECT_FALSE(layer->SubLayerFile());
    // Exactly one message, naming the file and the header.
    ASSERT_EQ(prompts_.Messages().size(), 1);
    EXPECT_TRUE(prompts_.Messages()[0].contains(QStringLiteral("broken.ZSub")))
        << prompts_.Messages()[0].toStdString();
    EXPECT_TRUE(prompts_.Messages()[0].contains(QStringLiteral("header")))
        << prompts_.Messages()[0].toStdString();
    m = Module<TSubLayerEditorModule>();
    EXPECT_EQ(m->PtWidthInfo->GetInfo(), QString());
    // Cancel changes nothing.
    prompts_.CancelFiles();
    m->SubLayerFileInfo->DoClick();
    // After the cancel, the layer still holds the broken file's name.
    EXPECT_TRUE(layer->FileName().Bytes().find("broken.ZSub") != std::string::npos);
    EXPECT_TRUE(prompts_.Done());
}

// The support line holds for a selected support; the light line holds only once a light is
// selected.
TEST_F(LightsSubLayerEditorsTest, SupportAndLightChoosers) {
    auto *support = dynamic_cast<TSvetoforItem *>(Make(SvetoforTypeCode, {{10, 10, 0}}));
    Select({support});
    TSvetoforEditorModule *m = Module<TSvetoforEditorModule>();
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->AncImgNameInfo->IsValid());
    EXPECT_FALSE(m->SubImageNameInfo->IsValid()) << "no light selected";
    // The generated support library: "Консоль", "Стойка".
    prompts_.Select(0);
    m->AncImgNameInfo->DoClick();
    EXPECT_EQ(prompts_.LastSelectItems(), (QStringList{QStringLiteral("Консоль"), QStringLiteral("Стойка")}));
    EXPECT_EQ(support->SupportName(), Cp("Консоль"));
    EXPECT_EQ(support->SupportIndex(), 0);
    EXPECT_EQ(Module<TSvetoforEditorModule>()->AncImgNameInfo->GetInfo(), QStringLiteral("Консоль"));

    // AddLight returns the new light, whose index becomes the selected one. The modules are then
    // rebuilt so the light line sees it.
    support->SelectedLight = support->IndexOfLight(support->AddLight());
    UpdateContextModules();
    m = Module<TSvetoforEditorModule>();
    ASSERT_TRUE(m->SubImageNameInfo->IsValid());
    prompts_.Select(1);
    m->SubImageNameInfo->DoClick();
    // The light chooser offers four entries; picking the second gives the light that name with
    // index 1.
    EXPECT_EQ(prompts_.LastSelectItems().size(), 4);
    EXPECT_EQ(support->GetLight(0)->Name(), Cp("Т.1"));
    EXPECT_EQ(support->GetLight(0)->LibIndex(), 1);
    EXPECT_TRUE(prompts_.Done());
}

// Only Add holds without a light; Move, Turn and Delete need a selected light.
TEST_F(LightsSubLayerEditorsTest, AddMoveTurnAndDeleteLights) {
    auto *support = dynamic_cast<TSvetoforItem *>(Make(SvetoforTypeCode, {{10, 10, 0}}));
    Select({support});
    TSvetoforEditorModule *m = Module<TSvetoforEditorModule>();
    TFloatingAction::UpdateAll();
    EXPECT_TRUE(m->SubAdd->Enabled());
    EXPECT_FALSE(m->SubMove->Enabled());
    EXPECT_FALSE(m->SubRot->Enabled());
    EXPECT_FALSE(m->SubDel->Enabled());

    // Add: a left press puts a light under the mouse (pixel (x, y) is (x / 10, y / 10)) and selects it; a
    // left drag moves it.
    Run(m->SubAdd);
    // Run switches the current mouse mode to the add mode.
    ASSERT_EQ(mode, m->AddSvMouseEvents);
    EXPECT_EQ(mode->Cursor, 13);
    // Pixel (120, 100) is world (12, 10). The support is at (10, 10), so the new light's offset is
    // (2, 0, 0).
    mode->MouseDown(Press(Qt::LeftButton, 120, 100));
    ASSERT_EQ(support->LightCount(), 1);
    EXPECT_EQ(support->SelectedLight, 0);
    EXPECT_EQ(support->GetLight(0)->Offset(), (TXYZ{2, 0, 0}));
    // Dragging to pixel 130 moves it to world x 13, an offset of 3.
    mode->MouseMove(Drag(130, 100));
    EXPECT_EQ(support->GetLight(0)->Offset(), (TXYZ{3, 0, 0}));
    mode->MouseMove(Drag(140, 100, Qt::LeftButton | Qt::RightButton));
    EXPECT_EQ(support->GetLight(0)->Offset(), (TXYZ{3, 0, 0})) << "only with the left button alone";
    mode->MouseDown(Press(Qt::LeftButton, 100, 80));
    ASSERT_EQ(support->LightCount(), 2);
    EXPECT_EQ(support->SelectedLight, 1);
    // The right button picks the nearest light.
    mode->MouseDown(Press(Qt::RightButton, 125, 101));
    EXPECT_EQ(support->SelectedLight, 0);
    EXPECT_EQ(support->LightCount(), 2);

    // Move.
    Run(m->SubMove);
    ASSERT_EQ(mode, m->MoveSvMouseEvents);
    EXPECT_EQ(mode->Cursor, 11);
    // Pixel (100, 130) is world (10, 13), where light 0 now stands.
    mode->MouseMove(Drag(100, 130));
    EXPECT_EQ(support->GetLight(0)->GetWorldPosition(), (TXYZ{10, 13, 0}));

    // Turn: (dx, dy) from the light to the pointer gives atan2(dx, -dy): due "south" (-y) is 0.
    Run(m->SubRot);
    ASSERT_EQ(mode, m->RotSvMouseEvents);
    EXPECT_EQ(mode->Cursor, 24);
    // Seen from light 0 at (10, 13): pointer (10, 10) gives dx 0, dy -3, so atan2(0, 3) = 0.
    // Pointer (13, 13) gives dx 3, dy 0, so pi/2. Pointer (10, 16) gives pi, and (7, 13) gives
    // -pi/2.
    const struct {
        int X, Y;
        double Turn;
    } turns[] = {{100, 100, 0},
                 {130, 130, std::numbers::pi / 2},
                 {100, 160, std::numbers::pi},
                 {70, 130, -std::numbers::pi / 2}};
    for (const auto &t : turns) {
        mode->MouseMove(Drag(t.X, t.Y));
        EXPECT_NEAR(support->GetLight(0)->Rotation(), t.Turn, 1e-6) << t.X << " " << t.Y;
    }
    // From the origin to (1, -1), atan2(1, 1) = pi/4.
    EXPECT_FLOAT_EQ(TSvetoforEditorModule::RotationTowards({0, 0, 0}, {1, -1, 0}),
                    float(std::numbers::pi / 4));

    // The red line from the support's point to the selected light, in every drawing.
    auto device = std::make_shared<TRecordingDevice>(100, 100);
    TDisplayRenderer renderer{device};
    renderer.BeginDraw();
    TDxDrawParams params;
    params.Renderer = &renderer;
    device->ClearRecord();
    DrawListeners(params);
    ASSERT_EQ(device->Draws().size(), 1u);
    const std::vector<TRecordedVertex> line = device->Draws()[0].Vertices();
    ASSERT_EQ(line.size(), 2u);
    EXPECT_EQ(line[1].Y, 13);
    EXPECT_EQ(line[0].Color, MakeD3DColor(255, 0, 0, 255));

    // Delete: the selected light goes, nothing is selected, move and turn are off.
    street.ClearModified();
    Run(m->SubDel);
    EXPECT_EQ(support->LightCount(), 1);
    EXPECT_EQ(support->SelectedLight, -1);
    EXPECT_TRUE(street.Modified());
    TFloatingAction::UpdateAll();
    EXPECT_FALSE(m->SubMove->Enabled());
    EXPECT_FALSE(m->SubRot->Enabled());
    EXPECT_FALSE(m->SubDel->Enabled());
    // The move mode refuses its context once no light is selected.
    EXPECT_FALSE(m->MoveSvMouseEvents->CheckContext());
    // With no light selected, nothing is drawn.
    device->ClearRecord();
    DrawListeners(params);
    EXPECT_TRUE(device->Draws().empty());
}

} // namespace

// The export window's messages and states: nothing linked until a template is chosen and read, "Export"
// enabled only then, each refusal told, and a successful export written beside the template.
#include "exchange/AcadExportSelectionForm.h"
#include "exchange/RegisterExchange.h"
#include "model/StreetStructure.h"
#include "objects/RegisterObjects.h"
#include "shell/ScriptedPrompts.h"

#include "support/CadFixtures.h"
#include "support/StreetBuild.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The fixture members are built in declaration order, so the comma expression in registered_ runs
// both registrations before the prompts, the temp folder, the street and the form are created.
class AcadExportWindow : public ::testing::Test {
protected:
    bool registered_ = (RegisterObjects(), RegisterExchangeObjects(), true);
    TScriptedPrompts prompts;
    TUserPromptsGuard guard{prompts};
    sptest::TempDir dir;
    TStreetStructure s;
    TAcadExportSelectionForm form;

    QPushButton *ExportB() { return form.findChild<QPushButton *>(QStringLiteral("ExportB")); }
    // Copies the fixture template into the temp folder under a Cyrillic name, overwriting an
    // earlier copy, so the export output lands in the temp folder beside it and the returned path
    // exercises non-ASCII names.
    QString Template() {
        const std::filesystem::path t = dir.Path() / "Шаблон.dxf";
        std::filesystem::copy_file(sptest::CadFixtureDir("templates") / "template2013.dxf", t,
                                   std::filesystem::copy_options::overwrite_existing);
        return QString::fromStdString(t.string());
    }
};

TEST_F(AcadExportWindow, EachRefusalIsToldAndNothingIsLinkedOrWritten) {
    EXPECT_FALSE(ExportB()->isEnabled());
    // No file chosen, or one that is not there.
    prompts.CancelFiles();
    // A cancelled file choice is a refusal, just as a path to a file that does not exist is.
    EXPECT_FALSE(form.Link());
    prompts.Files({QString::fromStdString((dir.Path() / "нет.dxf").string())});
    EXPECT_FALSE(form.Link());
    // A file that is no DXF drawing.
    const QString junk = QString::fromStdString((dir.Path() / "junk.dxf").string());
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a drawing\n");
    }
    prompts.Files({junk});
    EXPECT_FALSE(form.Link());
    EXPECT_FALSE(ExportB()->isEnabled());
    // Each of the three refusals adds exactly one message; the cancelled choice and the missing
    // file get the same text.
    ASSERT_EQ(prompts.Messages().size(), 3);
    EXPECT_EQ(prompts.Messages()[0], "Должен быть выбран файл заготовки для экспорта (DXF).");
    EXPECT_EQ(prompts.Messages()[1], "Должен быть выбран файл заготовки для экспорта (DXF).");
    EXPECT_TRUE(prompts.Messages()[2].startsWith("Файл «" + junk + "» не может служить заготовкой"))
        << prompts.Messages()[2].toStdString();

    // Linked: the lists filled, "Export" enabled, the chooser starts at the template next time.
    const QString templ = Template();
    prompts.Files({templ});
    ASSERT_TRUE(form.Link());
    EXPECT_TRUE(ExportB()->isEnabled());
    // These counts come from the layers and blocks of the template fixture, so they change if that
    // drawing changes.
    EXPECT_EQ(form.findChild<QComboBox *>(QStringLiteral("LayersBox"))->count(), 5);
    EXPECT_EQ(form.findChild<QComboBox *>(QStringLiteral("BlockRefBox"))->itemText(0), "Колодец");
    prompts.CancelFiles();
    EXPECT_FALSE(form.Link());
    // After the cancel, the last file request was opened on the linked template's path.
    EXPECT_EQ(prompts.LastFileRequest()->FileName, templ);
    EXPECT_TRUE(ExportB()->isEnabled()) << "a cancelled choice keeps the link";
    prompts.Files({junk});
    EXPECT_FALSE(form.Link());
    EXPECT_FALSE(ExportB()->isEnabled()) << "a refused template leaves nothing linked";

    prompts.Files({templ});
    ASSERT_TRUE(form.Link());
    // Nothing selected.
    EXPECT_FALSE(form.Export(s));
    EXPECT_EQ(prompts.Messages().back(), "Объекты для экспорта должны быть выбраны.");
    // Selected, without a block for a manhole.
    TAbstractItem *manhole = sptest::MakeItem(s, KolodTypeCode, {{1, 2, 0}});
    s.Selection().AddItem(manhole);
    // Index -1 clears the block choice, so the next export has a manhole but no block for it.
    form.findChild<QComboBox *>(QStringLiteral("BlockRefBox"))->setCurrentIndex(-1);
    EXPECT_FALSE(form.Export(s));
    EXPECT_EQ(prompts.Messages().back(), "Должен быть выбран блок для экспорта точечных объектов.");
    const std::filesystem::path out = dir.Path() / "Шаблон.export.dxf";
    EXPECT_FALSE(std::filesystem::exists(out));

    form.findChild<QComboBox *>(QStringLiteral("BlockRefBox"))->setCurrentIndex(0);
    // The message count is noted so the check below shows that a successful export adds no
    // message.
    const int told = int(prompts.Messages().size());
    EXPECT_TRUE(form.Export(s));
    EXPECT_EQ(prompts.Messages().size(), told);
    EXPECT_TRUE(std::filesystem::exists(out));
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "Шаблон.export.scr"));
    EXPECT_EQ(form.Document()->PendingCount(), 0);
}

} // namespace

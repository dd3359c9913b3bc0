// CAD exchange in the real window: "Интерфейсы" → "ACAD импорт (текст)", the fixture folder chosen, the
// manholes of "BI_Колодец.pnt" imported from the list's pop-up menu (three selected), the labels of a text
// file from the text's menu, then the automatic import with its progress and the table naming the broken
// file. "Окна" → "ACAD мини-экспорт": "Export" waits for a link; "Link" takes the template, "Борт" and
// "Колодец" are chosen, "Export" writes the drawing, which ezdxf reads back.
#include "e2e/E2ESupport.h"
#include "exchange/AcadExportSelectionForm.h"
#include "exchange/TextImportForm.h"
#include "shell/ItemsControl.h"
#include "shell/ProgressPrompt.h"

#include "support/CadFixtures.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QJsonArray>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <fstream>

namespace {

using namespace e2etest;

// Binary mode, so the CR LF pairs in the fixtures reach the file unchanged; the bytes are written
// exactly as given.
void WriteFile(const std::filesystem::path &file, const std::string &bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// A right click on the widget at the point, as the window system reports it.
void RightClick(QWidget *widget, const QPoint &at) {
    // sendEvent delivers the event synchronously, so whatever the widget's context-menu handler
    // starts has begun by the time this returns.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
}

// Waits for the menu to appear, clicks the centre of the action's rectangle, and succeeds only
// once the menu has closed again; false when either wait runs out.
bool ClickMenuEntry(QMenu *menu, QAction *action) {
    if (!WaitUntil([&] { return menu->isVisible(); }))
        return false;
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
    return WaitUntil([&] { return !menu->isVisible(); });
}

class CadExchangeE2E : public SharedEdgeWindowTest {
protected:
    void SetUp() override {
        SharedEdgeWindowTest::SetUp();
        // A Cyrillic folder name, so the chooser, the file list and the import all handle a
        // non-ASCII path.
        folder_ = dir_.Path() / "экспорт";
        std::filesystem::create_directory(folder_);
        // Three block references, each with its position line; two of them use a decimal comma, as
        // in 120,5.
        WriteFile(folder_ / Cp("BI_Колодец.pnt").Bytes(), "BlockRef\r\nK\r\n0\r\n110;45;0;\r\n"
                                                          "BlockRef\r\nK\r\n0\r\n120,5;45;0;\r\n"
                                                          "BlockRef\r\nK\r\n0\r\n130;45,5;0;\r\n");
        // Two text labels with positions and quoted Cyrillic captions; importing them later gives
        // the info grid its count of 2.
        WriteFile(folder_ / "T_Здания.txt", Cp1251Text("Text\r\n105;70;0;\r\nR0\r\n\"Дом 1\"\r\n"
                                                       "Text\r\n125;70;0;\r\nR0,3\r\n\"Дом 2\"\r\n"));
        // The polyline announces 3 vertices but gives only two, which makes this the file that the
        // automatic import lists in its failures table.
        WriteFile(folder_ / "LI_Здания.pll", "LWPolyLine\r\n3\r\n100;80;0;\r\n160;80;0;\r\n");
        // Two polylines whose ends lie 0.04 apart (130 and 130,04); the automatic import is
        // checked to bring them in as one curb.
        WriteFile(folder_ / "LI_Борт ПЧ.pll", "LWPolyLine\r\n2\r\n100;30;0;\r\n130;30;0;\r\n"
                                              "LWPolyLine\r\n2\r\n130,04;30;0;\r\n160;30;0;\r\n");
    }
    static std::string Cp1251Text(const char *utf8) { return Cp(utf8).Bytes(); }

    std::filesystem::path folder_;
};

TEST_F(CadExchangeE2E, ImportTextsAndExportTheSelectionIntoADrawing) {
    TStartUp startUp;
    TMainForm &form = startUp.MainForm();
    ASSERT_TRUE(OpenInWindow(startUp));
    TStreetStructure &street = form.CurrentStreet();

    // "Интерфейсы" → "ACAD импорт (текст)".
    QAction *importEntry = form.findChild<QAction *>(QStringLiteral("ImportACADText"));
    ASSERT_NE(importEntry, nullptr);
    EXPECT_EQ(importEntry->text(), QStringLiteral("ACAD импорт (текст)"));
    EXPECT_TRUE(form.MenuNamed(QStringLiteral("InterfacesMI"))->actions().contains(importEntry));
    importEntry->trigger();
    auto *window = form.findChild<TTextImportForm *>();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Импорт из текстовых файлов"));

    // The folder, then "BI_Колодец.pnt" and the manhole type from its pop-up menu.
    prompts_.Directory(QString::fromStdString(folder_.string()));
    window->findChild<QToolButton *>(QStringLiteral("FolderSB"))->click();
    auto *list = window->findChild<QListWidget *>(QStringLiteral("FileListBox"));
    ASSERT_EQ(list->count(), 4);
    const QList<QListWidgetItem *> manholes =
        list->findItems(QStringLiteral("BI_Колодец.pnt"), Qt::MatchExactly);
    ASSERT_EQ(manholes.size(), 1);
    const QPoint at = list->visualItemRect(manholes[0]).center();
    // A left click selects the file and loads its text into TextMemo, which is checked before the
    // right click on the same point.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(window->findChild<QPlainTextEdit *>(QStringLiteral("TextMemo"))
                    ->toPlainText()
                    .startsWith("BlockRef"));
    // The right click on the same item opens the list's PopupMenu; the entry is found by an object
    // name built from the type code.
    RightClick(list->viewport(), at);
    QAction *asManhole =
        window->PopupMenu->findChild<QAction *>(QStringLiteral("ImportType%1").arg(KolodTypeCode));
    ASSERT_NE(asManhole, nullptr);
    EXPECT_EQ(asManhole->text(), QStringLiteral("Колодец"));
    ASSERT_TRUE(ClickMenuEntry(window->PopupMenu, asManhole));
    // The imported objects become the selection, and the info grid catches up only later, hence
    // the wait for the count of 3.
    EXPECT_TRUE(WaitUntil(
        [&] { return InfoValue(form, QStringLiteral("Выбрано объектов")) == QStringLiteral("3"); }));
    EXPECT_EQ(street.Lists(KolodTypeCode).Count(), 3);
    EXPECT_TRUE(window->grab().save(BuildFile("e2e-cad-text-import.png")));
    EXPECT_TRUE(form.grab().save(BuildFile("e2e-cad-manholes.png")));

    // A text file: "Имп. текст" from the text's menu.
    const QList<QListWidgetItem *> texts = list->findItems(QStringLiteral("T_Здания.txt"), Qt::MatchExactly);
    ASSERT_EQ(texts.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(texts[0]).center());
    auto *memo = window->findChild<QPlainTextEdit *>(QStringLiteral("TextMemo"));
    // A right click inside the memo opens its own menu, which holds TxtImportMI for importing the
    // memo's text as labels.
    RightClick(memo->viewport(), QPoint(20, 10));
    ASSERT_TRUE(window->TxtImportMI->isEnabled());
    ASSERT_TRUE(ClickMenuEntry(window->TxtImportMenu, window->TxtImportMI));
    EXPECT_TRUE(WaitUntil(
        [&] { return InfoValue(form, QStringLiteral("Выбрано объектов")) == QStringLiteral("2"); }));
    EXPECT_EQ(street.Lists(TextLabelTypeCode).Count(), 2);
    // A character typed into the memo that the files cannot hold is named; nothing is made.
    memo->setPlainText(QStringLiteral("Text\n1;2;0;\nR0\n\"Дом 漢\"\n"));
    window->ImportTextLabels();
    ASSERT_EQ(prompts_.Messages().size(), 1);
    EXPECT_TRUE(prompts_.Messages()[0].contains(QStringLiteral("漢")))
        << prompts_.Messages()[0].toStdString();
    // The message count so far, so that the export at the end can be checked to add no message.
    const qsizetype told = prompts_.Messages().size();
    EXPECT_EQ(street.Lists(TextLabelTypeCode).Count(), 2);

    // The automatic import: progress, then the table naming the broken file.
    TScriptedProgress progress;
    window->findChild<QToolButton *>(QStringLiteral("AutoImportSB"))->click();
    EXPECT_TRUE(progress.Log.contains(QStringLiteral("Progress: Автоматический импорт")));
    // Steps count from 0 over the four files, and the first one reported is the curb file.
    EXPECT_TRUE(progress.Log.contains(QStringLiteral("Step 0/4: LI_Борт ПЧ.pll")))
        << progress.Log.join("\n").toStdString();
    TTablePreviewForm *failures = window->FailuresWindow();
    ASSERT_NE(failures, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(failures));
    // The table has file, line and error columns; its single row names the polyline file with the
    // short vertex list and "2" in the line column.
    EXPECT_EQ(failures->Table().Columns(),
              (std::vector<Cp1251String>{Cp("Файл"), Cp("Строка"), Cp("Ошибка")}));
    ASSERT_EQ(failures->Table().RowCount(), 1);
    EXPECT_EQ(failures->Table().RowFields(0)[0], Cp("LI_Здания.pll"));
    EXPECT_EQ(failures->Table().RowFields(0)[1], Cp("2"));
    EXPECT_TRUE(failures->grab().save(BuildFile("e2e-cad-auto-import-failures.png")));
    // The curb file's two polylines joined into one line; the manholes and labels came again.
    EXPECT_EQ(street.Lists(BortTypeCode).Count(), 2);
    EXPECT_EQ(street.Lists(KolodTypeCode).Count(), 6);
    failures->close();
    window->close();

    // "Окна" → "ACAD мини-экспорт".
    QAction *exportEntry = form.findChild<QAction *>(QStringLiteral("ACAD1"));
    ASSERT_NE(exportEntry, nullptr);
    EXPECT_EQ(exportEntry->text(), QStringLiteral("ACAD мини-экспорт"));
    EXPECT_TRUE(form.MenuNamed(QStringLiteral("WinListMI"))->actions().contains(exportEntry));
    exportEntry->trigger();
    auto *exporter = form.findChild<TAcadExportSelectionForm *>();
    ASSERT_NE(exporter, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(exporter));
    EXPECT_EQ(exporter->windowTitle(), QStringLiteral("Экспорт выбранных объектов в ACAD "));
    auto *exportB = exporter->findChild<QPushButton *>(QStringLiteral("ExportB"));
    // Export stays disabled until a drawing has been linked through AcadConnectB.
    EXPECT_FALSE(exportB->isEnabled());

    const std::filesystem::path templ = dir_.Path() / "Заготовка.dxf";
    // The template is copied into the test folder because the export writes its drawing and script
    // beside it, named from it (Заготовка.export.dxf and .scr); the file chooser is scripted to
    // answer with this copy.
    std::filesystem::copy_file(sptest::CadFixtureDir("templates") / "template2000.dxf", templ);
    prompts_.Files({QString::fromStdString(templ.string())});
    exporter->findChild<QPushButton *>(QStringLiteral("AcadConnectB"))->click();
    // On failure the prompts' messages are printed, since problems with the link are reported
    // through them.
    ASSERT_TRUE(exportB->isEnabled()) << prompts_.Messages().join("\n").toStdString();
    auto *layers = exporter->findChild<QComboBox *>(QStringLiteral("LayersBox"));
    auto *blocks = exporter->findChild<QComboBox *>(QStringLiteral("BlockRefBox"));
    // The layer and block are chosen by their text, and the read-back checks both on the inserts.
    layers->setCurrentText(QStringLiteral("Борт"));
    blocks->setCurrentText(QStringLiteral("Колодец"));
    EXPECT_EQ(layers->currentText(), QStringLiteral("Борт"));

    // The first three manholes and the street's own curb.
    TItemsControlModule &items = *TItemsControlModule::Instance();
    // The selection is cleared through the items module and then built on the street: three
    // manholes and the first curb. RefreshAll brings the window up to date before Export is
    // pressed.
    items.ClearSelection();
    for (int i = 0; i < 3; ++i)
        street.Selection().AddItem(street.Lists(KolodTypeCode).Items(i));
    street.Selection().AddItem(street.Lists(BortTypeCode).Items(0));
    form.RefreshAll();
    exportB->click();
    EXPECT_EQ(prompts_.Messages().size(), told) << prompts_.Messages().join("\n").toStdString();
    EXPECT_TRUE(exporter->grab().save(BuildFile("e2e-cad-export.png")));

    // ezdxf reads the drawing back into JSON, giving the audit error count and the entity list.
    const QJsonObject back = sptest::ReadBackDxf(dir_.Path() / "Заготовка.export.dxf");
    EXPECT_EQ(back["audit_errors"].toInt(), 0);
    const QJsonArray entities = back["entities"].toArray();
    // Index 0 holds one more entity besides the four exported ones: the three inserts come at 1 to
    // 3 and the curb comes last as an LWPOLYLINE.
    ASSERT_EQ(entities.size(), 1 + 4);
    for (int i = 1; i <= 3; ++i) {
        const QJsonObject e = entities[i].toObject();
        EXPECT_EQ(e["type"].toString(), "INSERT");
        EXPECT_EQ(e["name"].toString(), "Колодец");
        // The manhole inserts go on the layer chosen in LayersBox and use the block chosen in
        // BlockRefBox.
        EXPECT_EQ(e["layer"].toString(), "Борт");
    }
    EXPECT_EQ(entities[4].toObject()["type"].toString(), "LWPOLYLINE");
    // The script selects the exported entities by handle. It builds a selection set with ssadd
    // over handent lookups, makes it current with sssetfirst, clears the variable and regenerates,
    // and its lines end in a lone CR.
    std::ifstream scr(dir_.Path() / "Заготовка.export.scr", std::ios::binary);
    const std::string script((std::istreambuf_iterator<char>(scr)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(script.starts_with("(setq temp_ss (ssadd))\r(ssadd (handent \"")) << script;
    EXPECT_TRUE(script.ends_with("(sssetfirst nil temp_ss)\r(setq temp_ss nil)\r_regen\r")) << script;
    exporter->close();
}

} // namespace

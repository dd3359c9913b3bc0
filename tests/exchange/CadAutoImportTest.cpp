// The automatic import of a folder (made by ezdxf's fixture script: a file for every step, names on disk
// in UTF-8 and in code page 1251) and the text import window: the types its menus offer, its memo menu and
// the folder it keeps.
#include "engine/Reg_Shell.h"
#include "exchange/CadTextImport.h"
#include "exchange/RegisterExchange.h"
#include "exchange/TextImportForm.h"
#include "model/ItemList.h"
#include "model/StreetStructure.h"
#include "objects/BortItem.h"
#include "objects/DesignBlock.h"
#include "objects/DesignLine.h"
#include "objects/KolodItem.h"
#include "objects/RegisterObjects.h"
#include "objects/TextLabelItem.h"
#include "shell/ScriptedPrompts.h"

#include "support/CadFixtures.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <numbers>

namespace {

// Binary mode writes the bytes as given, so CR LF line ends reach the importer unchanged.
void WriteFile(const std::filesystem::path &file, const std::string &bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// The name's bytes go into the path as they are, so the file on disk carries the code page 1251
// spelling rather than UTF-8.
std::filesystem::path Cp1251Name(const std::filesystem::path &dir, const char *utf8) {
    return dir / Cp(utf8).Bytes();
}

class CadAutoImport : public ::testing::Test {
protected:
    // Registration runs first, before the street is built, by member declaration order.
    bool registered_ = (RegisterObjects(), RegisterExchangeObjects(), true);
    TStreetStructure s;

    // The items of the type whose first vertex lies in [x0, x0 + 60).
    std::vector<TAbstractItem *> ItemsAt(int type, double x0) {
        // The 0.5 slack below x0 keeps a vertex placed exactly at x0 in its band despite float
        // rounding; items without points are skipped.
        std::vector<TAbstractItem *> out;
        for (const auto &item : s.Lists(type))
            if (item->Points.Count() > 0 && item->Points.GetPoint(0).x >= x0 - 0.5 &&
                item->Points.GetPoint(0).x < x0 + 60)
                out.push_back(item.get());
        return out;
    }
};

TEST_F(CadAutoImport, EveryStepImportsItsFilesWithItsTypeGroupAndLook) {
    // The manifest below must match this step count plus the extra point files.
    ASSERT_EQ(AutoImportSteps().size(), 52u);
    const std::filesystem::path dir = sptest::CadFixtureDir("autoimport");
    QFile f(QString::fromStdString((dir / "manifest.json").string()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonArray manifest = QJsonDocument::fromJson(f.readAll()).array();
    ASSERT_EQ(manifest.size(), 52 + 25); // a second file, "_3", for each of the 25 point steps

    std::vector<std::string> progress;
    int refreshes = 0;
    TAutoImportHooks hooks;
    // Progress is expected once per file, in order, with index counting from 0 and the total fixed
    // at the manifest's size; returning true lets the import go on.
    hooks.Progress = [&](int index, int total, const std::string &file) {
        EXPECT_EQ(index, int(progress.size()));
        EXPECT_EQ(total, manifest.size());
        progress.push_back(file);
        return true;
    };
    hooks.Refresh = [&] { ++refreshes; };
    const TAutoImportReport report = RunAutoImport(s, dir, hooks);
    // The streamed message is evaluated only when the expectation fails, so front() is never
    // reached on an empty list.
    EXPECT_TRUE(report.Failures.empty())
        << report.Failures.front().File << ": " << report.Failures.front().Reason;
    EXPECT_EQ(report.Files, manifest.size());
    EXPECT_EQ(report.Imported, manifest.size());
    EXPECT_FALSE(report.Cancelled);
    // One refresh a line or text file, one a point step.
    EXPECT_EQ(refreshes, 52);
    EXPECT_EQ(progress.front(), "LI_Борт ПЧ.pll");

    // Each step's items, by where the fixture put them.
    std::map<double, int> expected;
    // Counts are summed per x0, so a "_3" file's items add to the count of the step that shares
    // its band.
    for (const QJsonValue &v : manifest)
        expected[v["x0"].toDouble()] += v["items"].toInt();
    for (const QJsonValue &v : manifest) {
        const QJsonObject e = v.toObject();
        // The "_3" entries are skipped here because their items are already checked with their
        // base step.
        if (e["file"].toString().endsWith("_3.pnt"))
            continue;
        SCOPED_TRACE(e["file"].toString().toStdString());
        const int type = e["type"].toInt();
        const std::vector<TAbstractItem *> items = ItemsAt(type, e["x0"].toDouble());
        ASSERT_EQ(int(items.size()), expected[e["x0"].toDouble()]);
        const QJsonObject values = e["values"].toObject();
        auto colour = [&values] {
            const QJsonArray c = values["color"].toArray();
            // The fixture gives RGB only; alpha is always 255.
            return MakeD3DColor(uint8_t(c[0].toInt()), uint8_t(c[1].toInt()), uint8_t(c[2].toInt()), 255);
        };
        for (TAbstractItem *item : items) {
            EXPECT_EQ(item->GroupName().ToUtf8(), e["group"].toString().toStdString());
            // Type-specific values are checked by dynamic type; an item of any other type is
            // checked for its group only.
            if (auto *curb = dynamic_cast<TBortItem *>(item)) {
                EXPECT_FLOAT_EQ(curb->Width(), float(values["width"].toDouble()));
                EXPECT_EQ(curb->Color(), colour());
            } else if (auto *line = dynamic_cast<TDesignLineItem *>(item)) {
                EXPECT_EQ(line->ExtDef().ToUtf8(), values["linedef"].toString().toStdString());
                if (values.contains("color")) {
                    EXPECT_EQ(line->Color(), colour());
                }
            } else if (auto *block = dynamic_cast<TDesignBlockItem *>(item)) {
                EXPECT_EQ(block->BlockName().ToUtf8(), values["block"].toString().toStdString());
            } else if (auto *label = dynamic_cast<TTextLabelItem *>(item)) {
                EXPECT_EQ(label->Size(), values["size"].toInt());
                EXPECT_EQ(label->Color(), colour());
                EXPECT_EQ(label->Style(), values["style"].toInt());
                EXPECT_EQ(label->Outline(), values["outline"].toBool());
                EXPECT_EQ(label->FontName().ToUtf8(), "Arial");
                // Font and alignment are not in the manifest: every imported label is expected to
                // have Arial and alignment 6.
                EXPECT_EQ(label->Align(), 6);
            }
        }
    }
    // The curb file's two polylines, ends 4 cm apart, became one line through the merged end.
    const std::vector<TAbstractItem *> curbs = ItemsAt(BortTypeCode, 0);
    ASSERT_EQ(curbs.size(), 1u);
    EXPECT_EQ(curbs[0]->Points.Count(), 3);
    // The last file's items stay selected.
    ASSERT_EQ(s.Selection().Count(), 1);
    EXPECT_EQ(static_cast<TTextLabelItem *>(s.Selection().Items(0))->Text().ToUtf8(), "T_Материал А");
}

TEST_F(CadAutoImport, ASuffixedPointFileAloneIsFoundAndImported) {
    sptest::TempDir dir;
    // Only the "_3" file exists, with no base file; unrelated.pnt lacks a step prefix and is not
    // counted, so Files is 1.
    WriteFile(Cp1251Name(dir.Path(), "BI_Колодец_3.pnt"), "BlockRef\r\nB\r\n0\r\n5;6;0;\r\n");
    WriteFile(dir.Path() / "unrelated.pnt", "BlockRef\r\nB\r\n0\r\n5;6;0;\r\n");
    const TAutoImportReport report = RunAutoImport(s, dir.Path(), {});
    EXPECT_EQ(report.Files, 1);
    EXPECT_EQ(report.Imported, 1);
    ASSERT_EQ(s.Lists(KolodTypeCode).Count(), 1);
    // The x of the "5;6;0;" record becomes the manhole's first vertex.
    EXPECT_EQ(s.Lists(KolodTypeCode).Items(0)->Points.GetPoint(0).x, 5.0f);
}

TEST_F(CadAutoImport, ABrokenFileIsListedAndTheOthersGoOnAndCancellingStopsBeforeTheNextFile) {
    sptest::TempDir dir;
    WriteFile(dir.Path() / "LI_Здания.pll", "LWPolyLine\r\n2\r\n0;0;0;\r\n1;1;0\r\n");
    // The lower-case prefix, upper-case extension, LF-only line ends and code page 1251 name are
    // all still accepted.
    WriteFile(Cp1251Name(dir.Path(), "li_остановки.PLL"), "LWPolyLine\n2\n0;0;0;\n5;5;0;\n");
    WriteFile(dir.Path() / "T_Здания.txt", "Text\r\n1;2;0;\r\nR0\r\n\"Дом\"\r\n");
    const TAutoImportReport report = RunAutoImport(s, dir.Path(), {});
    EXPECT_EQ(report.Files, 3);
    EXPECT_EQ(report.Imported, 2);
    ASSERT_EQ(report.Failures.size(), 1u);
    EXPECT_EQ(report.Failures[0].File, "LI_Здания.pll");
    EXPECT_EQ(report.Failures[0].Line, 4);
    EXPECT_NE(report.Failures[0].Reason.find("x;y;z;"), std::string::npos);
    EXPECT_EQ(s.Lists(DesignLineTypeCode).Count(), 1); // the stops' line, in any letter case
    EXPECT_EQ(s.Lists(TextLabelTypeCode).Count(), 1);

    TStreetStructure other;
    TAutoImportHooks hooks;
    // Progress returns true for indexes 0 and 1 and false at 2, so the run stops before the third
    // file, the text file. Of the two polyline files only the good one imports, hence Imported is
    // 1 and no label exists.
    hooks.Progress = [](int index, int, const std::string &) { return index < 2; };
    const TAutoImportReport cancelled = RunAutoImport(other, dir.Path(), hooks);
    EXPECT_TRUE(cancelled.Cancelled);
    EXPECT_EQ(cancelled.Imported, 1);
    EXPECT_EQ(other.Lists(DesignLineTypeCode).Count(), 1);
    EXPECT_EQ(other.Lists(TextLabelTypeCode).Count(), 0);
}

// ---- An ezdxf drawing exported as text and imported: the items lie on ezdxf's geometry

TCadTextLines FileLines(const std::filesystem::path &file) {
    // The whole file is read as raw bytes and split into lines, as an import from disk would be.
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return SplitCadTextLines(bytes);
}

void ExpectWithinMm(const TXYZ &p, const QJsonArray &xy) {
    // The 1e-3 tolerance is the millimetre of the name.
    EXPECT_NEAR(p.x, xy[0].toDouble(), 1e-3);
    EXPECT_NEAR(p.y, xy[1].toDouble(), 1e-3);
}

TEST_F(CadAutoImport, AnEzdxfDrawingExportedAsTextImportsOntoItsGeometry) {
    const std::filesystem::path dir = sptest::CadFixtureDir("drawing");
    QFile f(QString::fromStdString((dir / "drawing.json").string()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject g = QJsonDocument::fromJson(f.readAll()).object();

    const TCadImportResult lines =
        ImportPolylines(s, FileLines(dir / "drawing.pll"), DesignLineTypeCode, "drawing.pll");
    const QJsonArray polylines = g["polylines"].toArray(), arcs = g["arcs"].toArray();
    // Result items follow the file: every polyline first, then every arc, as the indexing below
    // assumes.
    ASSERT_EQ(lines.Items.size(), std::size_t(polylines.size() + arcs.size()));
    for (qsizetype i = 0; i < polylines.size(); ++i) {
        const QJsonArray pts = polylines[i].toArray();
        const TAbstractItem &item = *lines.Items[std::size_t(i)];
        ASSERT_EQ(item.Points.Count(), pts.size());
        for (qsizetype k = 0; k < pts.size(); ++k)
            ExpectWithinMm(item.Points.GetPoint(int(k)), pts[k].toArray());
    }
    for (qsizetype i = 0; i < arcs.size(); ++i) {
        const QJsonObject arc = arcs[i].toObject();
        SCOPED_TRACE(testing::Message()
                     << "arc " << arc["start_angle"].toDouble() << ".." << arc["end_angle"].toDouble());
        const TAbstractItem &item = *lines.Items[std::size_t(polylines.size() + i)];
        // A non-positive span wraps by a full turn: start 350 and end 20 give −330, so 30 degrees.
        double span = arc["end_angle"].toDouble() - arc["start_angle"].toDouble();
        if (span <= 0)
            span += 360;
        // An arc becomes segments of about 30 degrees, at least 3: span 90 gives 3 segments and 4
        // points, and span 30 also gives 4. The 1e-9 keeps 90/30 at 3 when division lands just
        // below.
        EXPECT_EQ(item.Points.Count(), std::max(3, int(span / 30 + 1e-9)) + 1);
        ExpectWithinMm(item.Points.GetPoint(0), arc["start"].toArray());
        ExpectWithinMm(item.Points.GetPoint(item.Points.Count() - 1), arc["end"].toArray());
        const QJsonArray c = arc["center"].toArray();
        // Every vertex, not only the ends, must lie on the arc's radius within a millimetre.
        for (const TXYZ &p : item.Points.GetPoints())
            EXPECT_NEAR(std::hypot(p.x - c[0].toDouble(), p.y - c[1].toDouble()), arc["radius"].toDouble(),
                        1e-3);
    }
    // Each arc also adds one item to the ArcCoords list.
    EXPECT_EQ(s.Lists(ArcCoordsTypeCode).Count(), arcs.size());

    const TCadImportResult blocks =
        ImportBlockRefs(s, FileLines(dir / "drawing.pnt"), ReshetTypeCode, "drawing.pnt");
    const QJsonArray inserts = g["inserts"].toArray();
    ASSERT_EQ(blocks.Items.size(), std::size_t(inserts.size()));
    for (qsizetype i = 0; i < inserts.size(); ++i) {
        const QJsonObject e = inserts[i].toObject();
        const TAbstractItem &item = *blocks.Items[std::size_t(i)];
        ExpectWithinMm(item.Points.GetPoint(0), e["insert"].toArray());
        // The second vertex lies one unit from the insert point in the rotation's direction.
        const double a = e["rotation"].toDouble() * std::numbers::pi / 180;
        const QJsonArray at = e["insert"].toArray();
        ExpectWithinMm(item.Points.GetPoint(1),
                       {at[0].toDouble() + std::cos(a), at[1].toDouble() + std::sin(a)});
    }

    const TCadImportResult texts = ImportTexts(s, FileLines(dir / "drawing.txt"), "drawing.txt");
    const QJsonArray labels = g["texts"].toArray();
    ASSERT_EQ(texts.Items.size(), std::size_t(labels.size()));
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const QJsonObject e = labels[i].toObject();
        const auto &label = static_cast<const TTextLabelItem &>(*texts.Items[std::size_t(i)]);
        ExpectWithinMm(label.Points.GetPoint(0), e["insert"].toArray());
        // The label's angle is in radians, while the drawing gives degrees.
        EXPECT_NEAR(label.GetAngle(), e["rotation"].toDouble() * std::numbers::pi / 180, 1e-5);
        EXPECT_EQ(label.Text().ToUtf8(), e["text"].toString().toStdString());
    }
}

// ---- The window

class TextImportWindow : public ::testing::Test {
protected:
    bool registered_ = (RegisterObjects(), RegisterExchangeObjects(), true);
    TScriptedPrompts prompts;
    TUserPromptsGuard guard{prompts};
    sptest::TempDir dir;
};

TEST_F(TextImportWindow, TheMenusOfferTheTypesOfTheFileAndTheMemoCommandOnlyForTexts) {
    // Five files, but the list shows four: .dat is left out, and the extension match ignores
    // letter case.
    for (const char *name : {"a.pll", "B.PLL", "c.Pnt", "d.TXT", "e.dat"})
        WriteFile(dir.Path() / name, "Text\n");
    TTextImportForm form;
    form.SetDirectory(QString::fromStdString(dir.Path().string()));
    auto *list = form.findChild<QListWidget *>(QStringLiteral("FileListBox"));
    auto *memo = form.findChild<QPlainTextEdit *>(QStringLiteral("TextMemo"));
    ASSERT_EQ(list->count(), 4);
    // Selects a row, rebuilds the popup menu and collects the offered type codes, checking that
    // each action's text and icon come from its type.
    auto offered = [&](int row) {
        list->setCurrentRow(row);
        form.RebuildPopupMenu();
        std::vector<int> types;
        for (QAction *a : form.PopupMenu->actions()) {
            types.push_back(a->data().toInt());
            EXPECT_EQ(a->text().toStdString(), ItemTypeDisplayName(a->data().toInt()).ToUtf8());
            EXPECT_FALSE(a->icon().isNull());
        }
        return types;
    };
    EXPECT_EQ(offered(0), PolylineImportTypes());
    EXPECT_EQ(offered(1), PolylineImportTypes());
    EXPECT_EQ(offered(2), BlockRefImportTypes());
    // A text file offers no type; the memo shows the last selected file's content, "Text\n".
    EXPECT_TRUE(offered(3).empty());
    EXPECT_EQ(memo->toPlainText(), "Text\n");

    struct Case {
        const char *Text;
        bool Enabled;
    };
    // The memo command is enabled only when the first line is exactly "Text": a trailing space,
    // lower case, an empty memo or another first line all disable it.
    for (const Case c : {Case{"Text\n1;2;0;", true}, Case{"Text", true}, Case{"Text \n", false},
                         Case{"text\n", false}, Case{"", false}, Case{"BlockRef\nText", false}}) {
        memo->setPlainText(QString::fromUtf8(c.Text));
        form.RebuildTxtImportMenu();
        EXPECT_EQ(form.TxtImportMI->isEnabled(), c.Enabled) << c.Text;
    }
}

// With no street open (the window stays on top after the last one closed) an import does nothing.
TEST_F(TextImportWindow, WithNoStreetOpenAnImportDoesNothing) {
    TTextImportForm form;
    form.findChild<QPlainTextEdit *>(QStringLiteral("TextMemo"))
        ->setPlainText("LWPolyLine\n2\n0;0;0;\n5;0;0;\n");
    // No street is open, so nothing is imported and no message is raised.
    form.ImportAsType(BortTypeCode);
    EXPECT_TRUE(prompts.Messages().isEmpty());
}

TEST_F(TextImportWindow, TheFolderIsWrittenAfterEveryChoiceAlsoACancelledOne) {
    const QString folder = QString::fromStdString(dir.Path().string());
    // The stored folder is seeded before the form exists, so construction reads "/nowhere".
    RegWriteString(Cp1251String("TextImportForm"), Cp1251String("ImportDir"), Cp1251String("/nowhere"));
    {
        TTextImportForm form;
        EXPECT_EQ(form.Directory(), "/nowhere");
        prompts.Directory(folder);
        form.ChooseFolder();
        EXPECT_EQ(form.Directory(), folder);
        // The stored value is overwritten between the choices; after the scope the store holds the
        // chosen folder again, so the cancelled choice wrote it back.
        RegWriteString(Cp1251String("TextImportForm"), Cp1251String("ImportDir"), Cp1251String("/elsewhere"));
        prompts.Directory(QString());
        form.ChooseFolder();
        EXPECT_EQ(form.Directory(), folder);
    }
    EXPECT_EQ(RegReadString(Cp1251String("TextImportForm"), Cp1251String("ImportDir")).ToUtf8(),
              dir.Path().string());
    EXPECT_TRUE(prompts.Done());
    // A new form starts from the folder that was stored.
    TTextImportForm again;
    EXPECT_EQ(again.Directory(), folder);
}

} // namespace

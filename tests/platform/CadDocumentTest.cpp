// The CAD link's calls: the sequences each operation sends (on the recording document), and the DXF
// drawing behind the link: which templates it takes, what it refuses, and the output read back by ezdxf.
#include "engine/Cp1251.h"
#include "platform/cad/DxfDocument.h"
#include "platform/cad/RecordingCadDocument.h"

#include "support/CadFixtures.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

namespace {

using Log = std::vector<std::string>;

// The codec every DXF test passes to TDxfDocument, built from the two conversion functions between
// code page 1251 and Unicode; the templates' Cyrillic layer and block names are checked through
// it.
const TCp1251Codec Codec{Cp1251ToUnicode, UnicodeToCp1251};

// The list starts with "old", so getting back only "0" shows it is emptied first. The log shows
// one Count call, then an Item call with an integer index and a Name read for each item, in order.
TEST(CadCalls, NamesAreReadItemByItemIntoAListEmptiedFirst) {
    TRecordingCadDocument rec;
    rec.Layers = {"0"};
    rec.Blocks = {"Колодец", "Знак"};
    QStringList names = {"old"};
    AcadGetLayerNames(rec.Document(), names);
    EXPECT_EQ(names, QStringList{"0"});
    AcadGetBlockNames(rec.Document(), names);
    EXPECT_EQ(names, (QStringList{"Колодец", "Знак"}));
    EXPECT_EQ(rec.Log, (Log{"Document.Layers", "Layers.Count", "Layers.Item(0:integer)", "Layers[0].Name",
                            "Document.Blocks", "Blocks.Count", "Blocks.Item(0:integer)", "Blocks[0].Name",
                            "Blocks.Item(1:integer)", "Blocks[1].Name"}));
}

// Every Z is dropped: 9 and 3 never appear, and each point sends only x and y into one flat array.
// Doubles appear as the recorder prints them, so 405887.33491920101 shows as 405887.33491920104.
// An empty point list still sends "[]" and still sets lineTypeGeneration on the new entity.
TEST(CadCalls, PolylinesSendXAndYOnlyAndTurnLineTypeGenerationOn) {
    struct Case {
        TXYZArray_Dbl Points;
        const char *Array;
    };
    const Case cases[] = {
        {{{1.5, 2.25, 9}, {405887.33491920101, 6211954.5599460802, 0}},
         "[1.5,2.25,405887.33491920104,6211954.55994608]"},
        {{{1, 2, 3}}, "[1,2]"},
        {{}, "[]"},
    };
    for (const Case &c : cases) {
        TRecordingCadDocument rec;
        TCadObject entity;
        AcadAddPolylineD(rec.Document(), c.Points, entity);
        ASSERT_TRUE(entity);
        EXPECT_EQ(rec.Log, (Log{"Document.ModelSpace",
                                std::string("ModelSpace.AddLightWeightPolyline(") + c.Array + ":doubles)",
                                "Entity1.lineTypeGeneration := true:boolean"}));
    }
}

// The Z of 5 goes out as 0. The three scales and the rotation are sent as doubles, then an integer
// 0. The later Put and Get show up in the log as property calls on Entity1, and "101" is the
// handle the recorder hands back.
TEST(CadCalls, BlocksGoInAtZeroWithTheirScalesAndRotationAndAnIntegerZero) {
    TRecordingCadDocument rec;
    TCadObject entity;
    AcadInsertBlockD(rec.Document(), {10.5, -3, 5}, "Колодец", 1, 2, 3, 0.25, entity);
    entity->Put("Layer", QString("Борт"));
    EXPECT_EQ(CadStringOf(entity->Get("Handle"), "Handle"), "101");
    EXPECT_EQ(rec.Log, (Log{"Document.ModelSpace",
                            "ModelSpace.InsertBlock([10.5,-3,0]:doubles, Колодец:string, 1:double, 2:double, "
                            "3:double, 0.25:double, 0:integer)",
                            "Entity1.Layer := Борт:string", "Entity1.Handle"}));
}

// When the recorded call fails, ECadError reaches the test and the out-parameter stays empty. With
// three layers, the listing reaches the Item failure set here and throws instead of returning a
// partial list.
TEST(CadCalls, AFailingCallPassesToTheCaller) {
    TRecordingCadDocument rec;
    rec.FailAt("AddLightWeightPolyline");
    TCadObject entity;
    EXPECT_THROW(AcadAddPolylineD(rec.Document(), {{0, 0, 0}, {1, 1, 0}}, entity), ECadError);
    EXPECT_FALSE(entity);
    rec.FailAt("Item", 2);
    rec.Layers = {"a", "b", "c"};
    QStringList names;
    EXPECT_THROW(AcadGetLayerNames(rec.Document(), names), ECadError);
}

// ---- The DXF drawing

class DxfLink : public ::testing::Test {
protected:
    // Copies the named fixture template into this test's temporary folder, overwriting any earlier
    // copy, so opening and writing happen beside the copy. The outputs are then looked for next to
    // it, named from its stem.
    std::filesystem::path Template(const char *name) {
        const std::filesystem::path copy = dir_.Path() / name;
        std::filesystem::copy_file(sptest::CadFixtureDir("templates") / name, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        return copy;
    }
    // If the file can't be opened, readAll gives an empty array, so a missing file compares equal
    // to QByteArray().
    static QByteArray Bytes(const std::filesystem::path &file) {
        QFile f(QString::fromStdString(file.string()));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // Loads the bytes under a fixed file name and returns the refusal message, or an empty string
    // if the bytes were accepted. Fixing the name lets each message be checked for it.
    static std::string Refusal(const QByteArray &bytes) {
        try {
            TDxfDocument::FromBytes(bytes, "/d/Заготовка.dxf", Codec);
        } catch (const ECadError &e) {
            return e.what();
        }
        return {};
    }
    sptest::TempDir dir_;
};

// Both template kinds must give the same names in the same order. FullName is the path of the
// opened copy, and Utf8 is true only for the 2013 template.
TEST_F(DxfLink, BothKindsOfTemplateGiveTheirLayersAndBlocksInCyrillic) {
    for (const char *name : {"template2000.dxf", "template2013.dxf"}) {
        SCOPED_TRACE(name);
        const auto doc = TDxfDocument::Open(QString::fromStdString(Template(name).string()), Codec);
        QStringList layers, blocks;
        AcadGetLayerNames(doc->Document(), layers);
        AcadGetBlockNames(doc->Document(), blocks);
        EXPECT_EQ(layers, (QStringList{"0", "Defpoints", "Борт", "Колодцы", "Разметка"}));
        EXPECT_EQ(blocks, (QStringList{"Колодец", "Знак"}));
        EXPECT_EQ(CadStringOf(doc->Get("FullName"), "FullName").toStdString(), (dir_.Path() / name).string());
        EXPECT_EQ(doc->Utf8(), std::string(name) == "template2013.dxf");
    }
}

// The seed is read before anything is added, so every new handle can be checked against it. The
// template file itself must come through the write unchanged.
TEST_F(DxfLink, TheOutputIsTheTemplateWithTheNewEntitiesAndARaisedHandleSeed) {
    for (const char *name : {"template2000.dxf", "template2013.dxf"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = Template(name);
        const QByteArray before = Bytes(path);
        const auto doc = TDxfDocument::Open(QString::fromStdString(path.string()), Codec);
        const uint64_t seed = doc->HandleSeed();

        TCadObject line, block, turned;
        AcadAddPolylineD(
            doc->Document(),
            {{405887.334919201, 6211954.55994608, 7}, {425877.25, 6211563.5, 0}, {1e-7, -2.5, 0}}, line);
        line->Put("Layer", QString("Борт"));
        AcadInsertBlockD(doc->Document(), {12.5, 3.25, 5}, "Колодец", 1, 1, 1, 0, block);
        block->Put("Layer", QString("колодцы")); // any letter case
        AcadInsertBlockD(doc->Document(), {-4, 8, 0}, "Знак", 2, 3, 1, std::numbers::pi / 6, turned);
        turned->Put("Layer", QString("Разметка"));
        // Commands sent are not run. They are gathered into a .scr file beside the output, joined
        // in the order sent.
        doc->Call("SendCommand", {QString("(setq temp_ss (ssadd))\r")});
        doc->Call("SendCommand", {QString("_regen\r")});
        doc->WriteOutput();

        EXPECT_EQ(Bytes(path), before) << "the template is never written";
        const std::filesystem::path out =
            dir_.Path() / (std::filesystem::path(name).stem().string() + ".export.dxf");
        const std::filesystem::path scr =
            dir_.Path() / (std::filesystem::path(name).stem().string() + ".export.scr");
        EXPECT_EQ(Bytes(scr), QByteArray("(setq temp_ss (ssadd))\r_regen\r"));

        const QJsonObject back = sptest::ReadBackDxf(out);
        EXPECT_EQ(back["audit_errors"].toInt(), 0);
        EXPECT_EQ(back["recover_errors"].toInt(), 0);
        const QJsonArray entities = back["entities"].toArray();
        ASSERT_EQ(entities.size(), 4); // the template's own line, then ours
        const QString owner = back["modelspace"].toString();
        std::set<uint64_t> handles;
        // Starts at 1 to skip the template's own line. The three new entities must have distinct
        // handles no lower than the old seed, all owned by model space, and the new seed must
        // exceed the largest of them.
        for (qsizetype i = 1; i < entities.size(); ++i) {
            const QJsonObject e = entities[i].toObject();
            const uint64_t h = e["handle"].toString().toULongLong(nullptr, 16);
            EXPECT_GE(h, seed);
            handles.insert(h);
            EXPECT_EQ(e["owner"].toString(), owner);
        }
        EXPECT_EQ(handles.size(), 3u);
        EXPECT_GT(back["handseed"].toString().toULongLong(nullptr, 16), *handles.rbegin());

        const QJsonObject pl = entities[1].toObject();
        EXPECT_EQ(pl["type"].toString(), "LWPOLYLINE");
        EXPECT_EQ(pl["layer"].toString(), "Борт");
        // Bit 128 of an LWPOLYLINE's flags is the linetype generation flag that AcadAddPolylineD
        // turns on.
        EXPECT_EQ(pl["flags"].toInt() & 128, 128);
        const QJsonArray pts = pl["points"].toArray();
        ASSERT_EQ(pts.size(), 3);
        EXPECT_NEAR(pts[0].toArray()[0].toDouble(), 405887.334919201, 1e-6);
        EXPECT_NEAR(pts[0].toArray()[1].toDouble(), 6211954.55994608, 1e-6);
        EXPECT_NEAR(pts[2].toArray()[0].toDouble(), 1e-7, 1e-12);

        const QJsonObject ins = entities[2].toObject();
        EXPECT_EQ(ins["type"].toString(), "INSERT");
        // The layer was set as "колодцы" but comes back in the template's own case.
        EXPECT_EQ(ins["layer"].toString(), "Колодцы");
        EXPECT_EQ(ins["name"].toString(), "Колодец");
        // The insertion's Z of 5 is written as 0, as in the recorded call.
        EXPECT_EQ(ins["insert"].toArray()[2].toDouble(), 0.0);
        EXPECT_EQ(ins["rotation"].toDouble(), 0.0);
        const QJsonObject tur = entities[3].toObject();
        EXPECT_EQ(tur["name"].toString(), "Знак");
        // The rotation is given in radians and written in degrees: pi / 6 gives 30.
        EXPECT_NEAR(tur["rotation"].toDouble(), 30, 1e-9);
        EXPECT_EQ(tur["scale"].toArray()[1].toDouble(), 3.0);

        // Apart from the new entities and the seed, the output is the template byte for byte.
        const QByteArray output = Bytes(out);
        EXPECT_EQ(doc->OutputBytes(), output);
        // The template's own line ending is used for every search below, so the same checks work
        // whichever ending it has.
        const QByteArray eol = before.contains("\r\n") ? "\r\n" : "\n";
        const QByteArray seedHead = "$HANDSEED" + eol + "  5" + eol;
        // The seed's value is the line after "$HANDSEED" and its group code "  5".
        const qsizetype seedAt = before.indexOf(seedHead) + seedHead.size();
        const QByteArray oldSeed = before.mid(seedAt, before.indexOf(eol, seedAt) - seedAt);
        EXPECT_EQ(oldSeed.toULongLong(nullptr, 16), seed);
        // Points at the start of the "  0" line just before ENTITIES' ENDSEC, the 3 being the
        // length of "  0". New entities go in here, so the template's bytes before and after this
        // place must both survive.
        const qsizetype end = before.indexOf("ENDSEC", before.indexOf("ENTITIES")) - (3 + eol.size());
        QByteArray head = before.left(end);
        head.replace(seedHead + oldSeed + eol, seedHead + back["handseed"].toString().toLatin1() + eol);
        ASSERT_TRUE(output.startsWith(head));
        ASSERT_TRUE(output.endsWith(before.mid(end)));
        // Whatever lies between the template's head (with the new seed) and its tail is the added
        // part. It must open with the polyline and hold exactly three "  0" lines, one per new
        // entity.
        const QByteArray added = output.mid(head.size(), output.size() - head.size() - (before.size() - end));
        EXPECT_TRUE(added.startsWith("  0" + eol + "LWPOLYLINE" + eol)) << added.left(40).toStdString();
        EXPECT_EQ(added.count("  0" + eol), 3);
    }
}

// The drawing with its header section moved to just after its entities: the output would be spliced at
// the handle seed after the place of the new entities.
QByteArray HeaderAfterEntities(const QByteArray &drawing) {
    // Searches with bare "\n" only, so it suits a template that ends its lines with "\n". 11 is
    // the length of "  0\nENDSEC\n", so the cut takes the header section whole.
    const qsizetype from = drawing.indexOf("  0\nSECTION\n  2\nHEADER\n");
    const qsizetype to = drawing.indexOf("  0\nENDSEC\n", from) + 11;
    const QByteArray header = drawing.mid(from, to - from);
    QByteArray out = QByteArray(drawing).remove(from, to - from);
    // Found after the header is removed, so the insertion place is measured in the shortened
    // drawing.
    const qsizetype entities = out.indexOf("  0\nENDSEC\n", out.indexOf("  2\nENTITIES\n")) + 11;
    return out.insert(entities, header);
}

TEST_F(DxfLink, TemplatesItCannotTakeAreRefusedWithTheFileAndTheReason) {
    const QByteArray t2000 = Bytes(sptest::CadFixtureDir("templates") / "template2000.dxf");
    const QByteArray t2013 = Bytes(sptest::CadFixtureDir("templates") / "template2013.dxf");
    struct Case {
        const char *Name;
        QByteArray Bytes;
        const char *Reason;
    };
    QByteArray binary = "AutoCAD Binary DXF\r\n\x1a";
    // The NUL is appended on its own because a string literal used as QByteArray would end at it.
    binary.append('\0');
    // Each case changes one thing in an otherwise acceptable template.
    const Case cases[] = {
        {"binary", binary + t2000, "двоичный"},
        {"R12", QByteArray(t2000).replace("AC1015", "AC1009"), "старше DXF 2000"},
        {"another code page", QByteArray(t2000).replace("ANSI_1251", "ANSI_1252"), "кодовая страница"},
        {"a name without a form in code page 1251", QByteArray(t2013).replace("Разметка", "漢字"),
         "без формы в кодовой странице 1251"},
        {"an escaped name without one", QByteArray(t2000).replace("Defpoints", "\\U+4E2D"),
         "без формы в кодовой странице 1251"},
        {"not UTF-8", QByteArray(t2013).replace("Разметка", "\xC0\xC1"), "не в UTF-8"},
        {"a code that is no number", QByteArray(t2000).replace("  9\n$HANDSEED", "  x\n$HANDSEED"),
         "не код группы"},
        {"a code out of range", QByteArray(t2000).replace("  9\n$HANDSEED", "5000\n$HANDSEED"),
         "не код группы"},
        {"a line too long", QByteArray(t2000).replace("Defpoints", QByteArray(2000, 'x')), "длиннее"},
        {"cut after a code", t2000.left(t2000.indexOf("$ACADVER") + 9) + "  1\n",
         "за кодом группы нет значения"},
        {"no ENTITIES", QByteArray(t2000).replace("ENTITIES", "ENTITIEZ"), "нет раздела ENTITIES"},
        {"no handle seed", QByteArray(t2000).replace("$HANDSEED", "$HANDSEEX"), "нет $HANDSEED"},
        {"no model space", QByteArray(t2000).replace("*Model_Space", "*Model_Spaces"), "пространства модели"},
        {"empty", QByteArray(), "нет $ACADVER"},
        {"a second handle seed",
         QByteArray(t2000).replace("  9\n$HANDSEED", "  9\n$HANDSEED\n  5\n1\n  9\n$HANDSEED"),
         "задан дважды"},
        {"a second ENTITIES section",
         QByteArray(t2000).replace("  2\nENTITIES\n",
                                   "  2\nENTITIES\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n"),
         "второй раздел ENTITIES"},
        {"the header after the entities", HeaderAfterEntities(t2000), "после раздела ENTITIES"},
    };
    // Only parts of the message are checked: the sentence naming the file and the case's reason.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string why = Refusal(c.Bytes);
        EXPECT_NE(why.find("Файл «/d/Заготовка.dxf» не может служить заготовкой"), std::string::npos) << why;
        EXPECT_NE(why.find(c.Reason), std::string::npos) << why;
    }
    // An escaped name that has a form is decoded.
    const auto doc = TDxfDocument::FromBytes(
        QByteArray(t2000).replace("Defpoints", "\\U+0416" + QByteArray::fromStdString(Cp("ук").Bytes())),
        "/d/a.dxf", Codec);
    // The escape \U+0416 followed by "ук" in code page 1251 decodes to "Жук". Defpoints is the
    // second layer, hence index 1.
    EXPECT_EQ(doc->LayerNames()[1], "Жук");
}

TEST_F(DxfLink, AMissingLayerOrBlockOrANonFiniteCoordinateThrowsAndAFailedWriteKeepsTheOldOutput) {
    const std::filesystem::path path = Template("template2000.dxf");
    const auto doc = TDxfDocument::Open(QString::fromStdString(path.string()), Codec);
    TCadObject e;
    AcadAddPolylineD(doc->Document(), {{0, 0, 0}, {1, 1, 0}}, e);
    // A missing layer fails when it is set, and a missing block fails when it is inserted.
    EXPECT_THROW(e->Put("Layer", QString("Нет такого")), ECadError);
    EXPECT_THROW(AcadInsertBlockD(doc->Document(), {0, 0, 0}, "Нет такого", 1, 1, 1, 0, e), ECadError);
    EXPECT_THROW(AcadAddPolylineD(doc->Document(), {{0, 0, 0}, {NAN, 1, 0}}, e), ECadError);
    // A polyline of one point is refused, like one with a NaN coordinate.
    EXPECT_THROW(AcadAddPolylineD(doc->Document(), {{0, 0, 0}}, e), ECadError);
    // Only the first polyline is pending, so none of the failed calls left anything behind.
    EXPECT_EQ(doc->PendingCount(), 1);
    doc->WriteOutput();
    const QByteArray written = Bytes(dir_.Path() / "template2000.export.dxf");

    AcadAddPolylineD(doc->Document(), {{5, 5, 0}, {6, 6, 0}}, e);
    // The output's place taken by a folder: the write fails, says so and leaves the script as it was.
    const std::filesystem::path out = dir_.Path() / "template2000.export.dxf";
    // A non-empty folder in the output's place means the write cannot replace it. The real output
    // is moved aside so it can be restored afterwards.
    std::filesystem::rename(out, dir_.Path() / "kept.dxf");
    std::filesystem::create_directory(out);
    std::filesystem::create_directory(out / "inside");
    doc->Call("SendCommand", {QString("_regen\r")});
    EXPECT_THROW(doc->WriteOutput(), ECadError);
    // The earlier write sent no commands, so its script was empty. The failed write must not add
    // the "_regen" sent since then.
    EXPECT_EQ(Bytes(dir_.Path() / "template2000.export.scr"), QByteArray());
    std::filesystem::remove_all(out);
    std::filesystem::rename(dir_.Path() / "kept.dxf", out);
    // Drops the polyline that never got written. With nothing pending, the output bytes again
    // equal the first write.
    doc->DiscardPending();
    EXPECT_EQ(doc->PendingCount(), 0);
    EXPECT_EQ(doc->OutputBytes(), written);
    // Missing or unreadable: refused naming the file.
    EXPECT_THROW(TDxfDocument::Open(QString::fromStdString((dir_.Path() / "нет.dxf").string()), Codec),
                 ECadError);
}

} // namespace

// Sign posts with plates, chained sign plates and pictures: records written back byte for byte, records
// from elsewhere normalised once, sign numbers, plate geometry, chains and hit tests.
#include "SignTestUtil.h"

#include "engine/DxRenderer.h"
#include "model/ItemLayers.h"
#include "objects/EmfTexture.h"
#include "objects/MetafileLib.h"
#include "objects/PictureItem.h"
#include "objects/RoadSignItem.h"
#include "objects/ZnakItem.h"
#include "platform/d3d9/RecordingDevice.h"

#include <cmath>
#include <functional>

using namespace signtest;
using objtest::W;
using sptest::ByteBuilder;
using sptest::ItemRec;
using sptest::Rec;
using sptest::StreetFile;

namespace {

// Used for the angle checks on post headings, plate turns and chain directions.
constexpr double Pi = 3.14159265358979323846;

// Copies metafile bytes into a string so they can be passed to the builders that take strings.
std::string Str(const std::vector<uint8_t> &b) {
    return std::string(b.begin(), b.end());
}

// A plate record as our writer lays it out; `picture` is "ZNSLIBNM" with a name or "ZNSUBEM2" with bytes.
struct TPlate {
    std::string LibName;              // "ZNSLIBNM" when Bytes is not set
    std::optional<std::string> Bytes; // "ZNSUBEM2"
    float Scale = 1;
    std::string Text;
    float Org[3] = {0, 0, 0};
    uint8_t Align = 1;
    int32_t Rot = 0;
    std::string File, ObjKind, SText, Status;
    int32_t MainId = 0;
    float AncHei = 0, CustSq = 0;

    // The picture tag always comes first, then scale, text, origin, alignment and rotation. The
    // optional fields follow only when they differ from their defaults, in a fixed order; the
    // byte-for-byte tests compare against records built this way.
    ByteBuilder Rec() const {
        ByteBuilder b;
        if (Bytes)
            b.Tag("ZNSUBEM2").Str(*Bytes);
        else
            b.Tag("ZNSLIBNM").Str(LibName);
        b.Tag("ZNSUBSC").F32(Scale).Tag("ZNSUBTXT").Str(Text).Tag("ZNSUBORG").F32(Org[0]).F32(Org[1]).F32(Org[2]);
        b.Tag("ZNSUBALG").U8(Align).Tag("ZNSUBORT").I32(Rot);
        if (!File.empty())
            b.Tag("ZNSUBFIL").Str(File);
        if (!ObjKind.empty())
            b.Tag("ZNOBJKND").Str(ObjKind);
        if (!SText.empty())
            b.Tag("ZNSTEXT").Str(SText);
        if (MainId)
            b.Tag("ZNMAINID").I32(MainId);
        if (AncHei != 0)
            b.Tag("ZNANCHEI").F32(AncHei);
        if (CustSq != 0)
            b.Tag("ZNCUSTSQ").F32(CustSq);
        if (!Status.empty())
            b.Tag("ZNSTATUS").Str(Status);
        return b;
    }
};

// A plate that refers to a library picture by name; Rec writes it under "ZNSLIBNM".
TPlate Named(const std::string &name) {
    TPlate p;
    p.LibName = name;
    return p;
}

// A plate that carries its own picture bytes; Rec writes them under "ZNSUBEM2" instead of a name.
TPlate Content(const std::string &bytes) {
    TPlate p;
    p.Bytes = bytes;
    return p;
}

// Builds a post record: the optional support kind, then the "ZNNEWPNT" marker with no payload,
// then the plate count taken from the vector size, then each plate in turn. The count therefore
// always matches the plates that follow.
ItemRec Post(int32_t id, std::vector<int32_t> points, const std::vector<TPlate> &plates, const char *kind = nullptr) {
    ItemRec r = Rec("ZNAK", id, std::move(points));
    if (kind)
        r.Extra.Tag("ZNANCKND").Str(W(kind));
    r.Extra.Tag("ZNNEWPNT").Tag("ZNSUBCNT").I32(int32_t(plates.size()));
    for (const TPlate &p : plates)
        r.Extra.Append(p.Rec());
    return r;
}

// Bytes take precedence over the library name. File, scale, orientation and alignment are always
// written, and the label only when it is non-empty.
ItemRec Sign(int32_t id, std::vector<int32_t> points, const std::string &libName,
             const std::optional<std::string> &bytes = {}, float scale = 1, int32_t orient = 0, uint8_t align = 1,
             const std::string &file = "", const std::string &label = "") {
    ItemRec r = Rec("ROADSGN2", id, std::move(points));
    if (bytes)
        r.Extra.Tag("RSGNEMFD").Str(*bytes);
    else
        r.Extra.Tag("RSGNLIBS").Str(libName);
    r.Extra.Tag("RSGNFILS").Str(file).Tag("RSGNSCAL").F32(scale).Tag("RSGNORNT").I32(orient).Tag("RSGNTXAG").U8(align);
    if (!label.empty())
        r.Extra.Tag("RSGNLBLO").Str(label);
    return r;
}

// A picture without bytes writes no "EMF" tag at all, which is the case of a picture item with no
// metafile.
ItemRec Picture(int32_t id, std::vector<int32_t> points, const std::optional<std::string> &bytes) {
    ItemRec r = Rec("PICTURE", id, std::move(points));
    if (bytes)
        r.Extra.Tag("EMF").Bytes(*bytes);
    return r;
}

// Items refer to these points by their first number, the id. For example, Post(1, {1, 2, 3})
// stands on (0, 0), (10, 0) and (10, 5).
StreetFile WithPoints() {
    StreetFile f = StreetFile::Canonical();
    f.Points = {{1, 0, 0}, {2, 10, 0}, {3, 10, 5}, {4, 0, 5}, {5, 20, 0}, {6, 20, 5}, {7, -5, 2}, {8, 25, 2}};
    return f;
}

struct TCase {
    const char *Name;
    std::function<StreetFile()> Make;
};

class SignItems : public SignFixture {};

TEST_F(SignItems, CanonicalRecordsWriteBackByteForByte) {
    // A 50 x 70 picture that matches no library entry, so it can only be stored by its bytes.
    const std::string own = Str(TestEmf(50, 70, 0x336699)); // in no library
    const TCase cases[] = {
        {"posts without plates, with and without a support kind",
         [] {
             StreetFile f = WithPoints();
             f.Lists = {{"ZNAK", {Post(1, {1, 2, 3}, {}, "стойка"), Post(2, {4, 5, 6}, {})}}};
             return f;
         }},
        {"one plate by name, three plates by name and by content, every optional field",
         [own] {
             StreetFile f = WithPoints();
             TPlate byName = Named("5-19-1.emf");
             TPlate full = Named("2-4.emf");
             full.Scale = 0.5f, full.Text = W("2.4-бис"), full.Org[0] = 0.25f, full.Org[1] = -0.5f, full.Org[2] = 2;
             full.Align = 7, full.Rot = 270, full.File = "C:/signs/2-4.emf", full.ObjKind = W("перекрёсток");
             full.SText = W("кроме"), full.MainId = 12, full.AncHei = 2.5f, full.CustSq = 0.75f;
             full.Status = W("демонтировать");
             TPlate content = Content(own);
             content.Align = 3, content.Rot = -90;
             f.Lists = {{"ZNAK", {Post(1, {1, 2, 3}, {byName}), Post(2, {4, 5, 6}, {full, content, byName}, "консоль")}}};
             return f;
         }},
        {"a plate whose picture is missing keeps its name, scale 0 stays 0",
         [] {
             StreetFile f = WithPoints();
             TPlate gone = Named("no-such-sign.emf");
             gone.Scale = 0;
             f.Lists = {{"ZNAK", {Post(1, {1, 2, 3}, {gone})}}};
             return f;
         }},
        {"second-type signs by name, by content, missing, unnamed, labelled",
         [own] {
             StreetFile f = WithPoints();
             f.Lists = {{"ROADSGN2",
                         {Sign(1, {1, 2}, "3-24.emf", {}, 0.75f, 90, 5, "3-24.emf", W("3.24 (40)")),
                          Sign(2, {3}, "", own, 0, 0, 0, "own.emf"), Sign(3, {4, 1}, "gone.emf"),
                          Sign(4, {5, 6, 8}, "")}}};
             return f;
         }},
        {"pictures with and without a metafile",
         [own] {
             StreetFile f = WithPoints();
             f.Lists = {{"PICTURE", {Picture(1, {1, 2}, own), Picture(2, {3, 4}, {}), Picture(3, {5}, own)}}};
             return f;
         }},
    };
    // For each case, reading the record must not mark the street as modified, and saving must
    // reproduce the input exactly.
    for (const TCase &c : cases) {
        const std::vector<uint8_t> bytes = c.Make().Bytes();
        std::unique_ptr<TStreetStructure> s = sptest::LoadBytes(bytes);
        EXPECT_FALSE(s->Modified()) << c.Name;
        EXPECT_EQ(sptest::SaveBytes(*s), bytes) << c.Name;
    }
}

TEST_F(SignItems, RecordsFromElsewhereAreNormalisedOnce) {
    // Judging by the pairs below, fixture picture 0 equals the library's "2-4.emf", and picture 3
    // equals two entries, "pair-a" and "pair-b".
    const std::string lib0 = Str(FixtureSignBytes(0)), pair = Str(FixtureSignBytes(3));
    const std::string own = Str(TestEmf(50, 70, 0x336699));
    // Wraps the given plate records into a single post (id 1, on points 1, 2 and 3) with a
    // matching plate count.
    const auto postOf = [](std::vector<ByteBuilder> plates) {
        StreetFile f = WithPoints();
        ItemRec r = Rec("ZNAK", 1, {1, 2, 3});
        r.Extra.Tag("ZNNEWPNT").Tag("ZNSUBCNT").I32(int32_t(plates.size()));
        for (const ByteBuilder &p : plates)
            r.Extra.Append(p);
        f.Lists = {{"ZNAK", {r}}};
        return f;
    };
    // The fields that follow the picture tag, at the same defaults TPlate uses. A stream-form
    // input therefore differs from its expected output only in how the picture is stored.
    const auto rest = [] {
        return ByteBuilder().Tag("ZNSUBSC").F32(1).Tag("ZNSUBTXT").Str("").Tag("ZNSUBORG").F32(0).F32(0).F32(0)
            .Tag("ZNSUBALG").U8(1).Tag("ZNSUBORT").I32(0);
    };
    struct TPair {
        const char *Name;
        StreetFile In, Out;
    };
    std::vector<TPair> pairs;
    // The old "ZNSUBEMF" form is never written back. Its picture is stored by name when it matches
    // a library entry, and by its own bytes when it does not.
    pairs.push_back({"an old stream-form picture equal to a library entry is stored by name",
                     postOf({ByteBuilder().Tag("ZNSUBEMF").Bytes(lib0).Append(rest())}),
                     postOf({Named("2-4.emf").Rec()})});
    pairs.push_back({"an old stream-form picture of its own is stored by count",
                     postOf({ByteBuilder().Tag("ZNSUBEMF").Bytes(own).Append(rest())}),
                     postOf({Content(own).Rec()})});
    // Fixture picture 3 matches two entries, and the later one, "pair-b.emf", wins.
    pairs.push_back({"content equal to two library entries takes the later one",
                     postOf({Content(pair).Rec()}), postOf({Named("pair-b.emf").Rec()})});
    // Names found in the old-name translation table are replaced by the current name.
    pairs.push_back({"an old library name is translated",
                     postOf({Named("5_19_1.emf").Rec()}), postOf({Named("5-19-1.emf").Rec()})});
    pairs.push_back({"a name neither in the library nor translated is kept",
                     postOf({Named("old-gone.emf").Rec()}), postOf({Named("old-gone.emf").Rec()})});
    {
        TPlate text = Named("5-19-1.emf");
        // "5.19.1" is exactly the number that "5-19-1.emf" gives, so this text is cleared, and the
        // output plate equals a plain Named plate. "5.19" differs and stays.
        text.Text = "5.19.1";
        TPlate other = Named("5-19-1.emf");
        other.Text = "5.19";
        TPlate byFile = Content(own);
        // For a plate that holds its own bytes, the number comes from the file name:
        // "G2004_8-2-1_b.emf" gives "8.2.1" (see FromFileNames), so the repeated text is cleared
        // here too.
        byFile.File = "D:\\lib\\G2004_8-2-1_b.emf";
        byFile.Text = "8.2.1";
        TPlate byFileOut = byFile;
        byFileOut.Text = "";
        pairs.push_back({"a text that only repeats the number is cleared, another is kept",
                         postOf({text.Rec(), other.Rec(), byFile.Rec()}),
                         postOf({Named("5-19-1.emf").Rec(), other.Rec(), byFileOut.Rec()})});
    }
    // The "ZNARCIDX" and "ZNNODIDX" fields are read and then not written back.
    pairs.push_back({"indices of an old layout are dropped",
                     postOf({ByteBuilder().Tag("ZNSLIBNM").Str("2-4.emf").Append(rest()).Tag("ZNARCIDX").I32(4)
                                 .Tag("ZNNODIDX").I32(7)}),
                     postOf({Named("2-4.emf").Rec()})});
    {
        StreetFile in = WithPoints();
        // Sign 2 carries an empty picture; it is written back under an empty library name and
        // keeps no bytes.
        in.Lists = {{"ROADSGN2", {Sign(1, {1}, "", lib0, 1, 0, 1, "x.emf"), Sign(2, {2}, "", std::string())}}};
        StreetFile out = WithPoints();
        out.Lists = {{"ROADSGN2", {Sign(1, {1}, "2-4.emf", {}, 1, 0, 1, "x.emf"), Sign(2, {2}, "")}}};
        pairs.push_back({"a second-type picture equal to a library entry, an empty one", in, out});
    }
    // Loading the normalised output and saving again must give the same bytes, so normalising
    // happens only once.
    for (const TPair &p : pairs) {
        std::unique_ptr<TStreetStructure> s = sptest::LoadBytes(p.In.Bytes());
        EXPECT_EQ(sptest::SaveBytes(*s), p.Out.Bytes()) << p.Name;
        std::unique_ptr<TStreetStructure> again = sptest::LoadBytes(sptest::SaveBytes(*s));
        EXPECT_EQ(sptest::SaveBytes(*again), p.Out.Bytes()) << p.Name << " (second time)";
    }
}

// A name that is neither in the library nor translated resolves to TSignPicture::Missing and plays
// the missing-sign metafile, but keeps its name.
TEST_F(SignItems, WhatReadingSetsOnPlates) {
    StreetFile f = WithPoints();
    TPlate gone = Named("old-gone.emf");
    TPlate byName = Named("Pair-A.emf");
    f.Lists = {{"ZNAK", {Post(1, {1, 2, 3}, {gone, byName})}},
               {"ROADSGN2", {Sign(1, {4}, "gone.emf"), Sign(2, {5}, "5-19-1.EMF")}}};
    std::unique_ptr<TStreetStructure> s = sptest::LoadBytes(f.Bytes());
    auto *post = dynamic_cast<TZnakItem *>(s->Lists(ZnakTypeCode).Items(0));
    ASSERT_TRUE(post);
    // Only two plates are read, and asking for a third plate returns nullptr rather than failing.
    ASSERT_EQ(post->PlateCount(), 2);
    EXPECT_EQ(post->GetPlate(0)->LibIndex(), TSignPicture::Missing);
    EXPECT_EQ(post->GetPlate(0)->Metafile(), &MissingSignMetafile());
    // A missing plate takes the missing picture's width.
    EXPECT_EQ(post->GetPlate(0)->Width(), 60);
    EXPECT_EQ(post->GetPlate(1)->LibIndex(), 3);
    EXPECT_EQ(post->GetPlate(1)->Metafile(), &SignMetafileLibrary().GetMetafile(3));
    EXPECT_EQ(post->GetPlate(2), nullptr);
    auto *missing = dynamic_cast<TRoadSignItem *>(s->Lists(RoadSignTypeCode).Items(0));
    auto *found = dynamic_cast<TRoadSignItem *>(s->Lists(RoadSignTypeCode).Items(1));
    EXPECT_EQ(missing->LibIndex(), TSignPicture::Missing);
    EXPECT_EQ(missing->LibName(), Cp1251String("gone.emf"));
    // "5-19-1.EMF" resolves to index 2, the same entry "5-19-1.emf" gets in
    // PlateNumbersDescriptionsAndAreas, so the lookup is not affected by the case of the
    // extension.
    EXPECT_EQ(found->LibIndex(), 2);
    EXPECT_EQ(found->Width(), 90);
}

// A valid post 2 follows each faulty post. Reading must therefore check counts and lengths against
// the bytes of the record rather than run on into the next one.
TEST_F(SignItems, CountsAndLengthsAreCheckedAgainstTheBytes) {
    const struct {
        const char *Name;
        ByteBuilder Extra;
        const char *Message;
    } cases[] = {
        {"a plate count beyond the record", ByteBuilder().Tag("ZNNEWPNT").Tag("ZNSUBCNT").I32(1000000),
         "1000000 plates at offset"},
        {"a negative plate count", ByteBuilder().Tag("ZNNEWPNT").Tag("ZNSUBCNT").I32(-1), "-1 plates"},
        {"a metafile longer than the bytes left",
         ByteBuilder().Tag("ZNNEWPNT").Tag("ZNSUBCNT").I32(1).Tag("ZNSUBEM2").I32(500000).I32(0),
         "a metafile of 500000 bytes"},
        {"a stream-form header claiming more than is there",
         ByteBuilder().Tag("ZNNEWPNT").Tag("ZNSUBCNT").I32(1).Tag("ZNSUBEMF").Bytes(
             Str(FixtureSignBytes(0)).substr(0, 60)),
         "runs past the end"},
        {"bytes that are no metafile",
         ByteBuilder().Tag("ZNNEWPNT").Tag("ZNSUBCNT").I32(1).Tag("ZNSUBEM2").Str("12345678"), "not readable"},
        {"a plate without a field (the next record follows)",
         ByteBuilder().Tag("ZNNEWPNT").Tag("ZNSUBCNT").I32(2).Tag("ZNSUBSC").F32(1), "holds no field"},
    };
    for (const auto &c : cases) {
        StreetFile f = WithPoints();
        ItemRec r = Rec("ZNAK", 1, {1, 2, 3});
        r.Extra.Append(c.Extra);
        f.Lists = {{"ZNAK", {r, Post(2, {4, 5, 6}, {})}}};
        try {
            sptest::LoadBytes(f.Bytes(), "street.zrv");
            ADD_FAILURE() << c.Name;
        } catch (const EStreetError &e) {
            // Each message must name both the fault and the file name passed to LoadBytes.
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << c.Name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("street.zrv"), std::string::npos) << c.Name << ": " << e.what();
        }
    }
    StreetFile f = WithPoints();
    ItemRec r = Rec("ROADSGN2", 1, {1});
    // A second-type sign whose length claims 2^30 bytes in a short record must throw too.
    r.Extra.Tag("RSGNEMFD").I32(1 << 30);
    f.Lists = {{"ROADSGN2", {r}}};
    EXPECT_THROW(sptest::LoadBytes(f.Bytes()), EStreetError);
    // A picture item whose metafile is cut to 80 bytes must throw as well.
    f.Lists = {{"PICTURE", {Picture(1, {1, 2}, Str(FixtureSignBytes(0)).substr(0, 80))}}};
    EXPECT_THROW(sptest::LoadBytes(f.Bytes()), EStreetError);
}

TEST_F(SignItems, OldPostLayoutsGainTheNewOne) {
    StreetFile f = WithPoints();
    ItemRec old = Rec("ZNAK", 1, {1, 2, 3}); // no "ZNNEWPNT": 1 and 2 are the old direction points
    old.Extra.Tag("ZNSUBCNT").I32(0);
    // This post already has the new-layout marker but only two points; reading gives it a third
    // point.
    ItemRec two = Rec("ZNAK", 3, {4, 5});
    two.Extra.Tag("ZNNEWPNT");
    f.Lists = {{"ZNAK", {old, two}}};
    // Reading converts the old layout in place.
    std::unique_ptr<TStreetStructure> s = sptest::LoadBytes(f.Bytes());
    const auto point = [&](int item, int i) { return s->Lists(ZnakTypeCode).Items(item)->Points.GetPoint(i); };
    // Point 2 moves to the old point 1, point 1 three metres behind it along the old heading (+y).
    EXPECT_EQ(point(0, 2), (TXYZ{10, 0, 0}));
    EXPECT_EQ(point(0, 1), (TXYZ{10, -3, 0}));
    ASSERT_EQ(s->Lists(ZnakTypeCode).Items(1)->Points.Count(), 3);
    // The third point the reader adds to the two-point post.
    EXPECT_EQ(point(1, 2), (TXYZ{21, 1, 0}));
    // Saved again, the posts carry the new layout and read back unchanged.
    const std::vector<uint8_t> saved = sptest::SaveBytes(*s);
    // After one save the posts are in the new layout, and a second load and save must not move
    // them again.
    EXPECT_EQ(sptest::SaveBytes(*sptest::LoadBytes(saved)), saved);
}

// The cases show the rules. Dashes become dots, a leading zero in a part is dropped ("05" gives
// "5"), a part "0" becomes empty, and folders and the extension are removed ("8.2.1" loses ".1" as
// if it were an extension). With an underscore prefix, the plate's number is the middle part while
// the sign's is the first. With no number at all, a plate gets " " and a sign "?".
TEST(SignNumbers, FromFileNames) {
    const struct {
        const char *File, *Post, *Sign;
    } cases[] = {
        {"G2004_5-19-1_a.emf", "5.19.1", "G2004"},
        {"C:\\lib\\5-05.emf", "5.5", "5.5"},
        {"dir/3-0.emf", "3.", "3."},
        {"1-0-1.wmf", "1..1", "1..1"},
        {"", " ", "?"},
        {"_x.emf", " ", "?"},
        {"5-19-1.emf", "5.19.1", "5.19.1"},
        {"8.2.1", "8.2", "8.2"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SignNumberFromFileName(Cp1251String(c.File)), Cp1251String(c.Post)) << c.File;
        EXPECT_EQ(RoadSignNumberFromFileName(Cp1251String(c.File)), Cp1251String(c.Sign)) << c.File;
    }
}

TEST_F(SignItems, PlateNumbersDescriptionsAndAreas) {
    TStreetStructure s;
    auto *post = objtest::MakeAs<TZnakItem>(s, ZnakTypeCode, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}});
    TEmfSubItem *plate = post->AddPlate();
    // Before a picture is loaded the plate has no number.
    EXPECT_EQ(plate->GetSignNumber(), Cp1251String());
    plate->LoadFromFile((LibraryDir() / "5-19-1.emf").string());
    // Loading a file whose content equals a library picture binds the plate to that entry, index
    // 2.
    EXPECT_EQ(plate->LibIndex(), 2) << "a file equal to a library picture is the library's";
    EXPECT_EQ(plate->GetSignNumber(), Cp1251String("5.19.1"));
    EXPECT_EQ(plate->GetDescription(), Cp("Пешеходный переход"));
    EXPECT_FLOAT_EQ(plate->GetArea(), 0.49f);
    // A custom area overrides GetArea, while GetLibraryArea still reports the table's 0.49.
    plate->SetCustomArea(1.25f);
    EXPECT_FLOAT_EQ(plate->GetArea(), 1.25f);
    EXPECT_FLOAT_EQ(plate->GetLibraryArea(), 0.49f);
    // Text set on the plate takes over as its number; "9.9" has no table row, so its library area
    // is 0 and its description is empty.
    plate->SetText(Cp1251String("9.9"));
    EXPECT_EQ(plate->GetSignNumber(), Cp1251String("9.9"));
    EXPECT_FLOAT_EQ(plate->GetLibraryArea(), 0.0f) << "no table entry";
    EXPECT_EQ(plate->GetDescription(), Cp1251String());
    // Selecting the plate returns its index, the post records it as selected, and deleting it
    // resets the selection to -1.
    EXPECT_EQ(plate->Select(), 0);
    EXPECT_EQ(post->GetSelectedIndex(), 0);
    post->DeletePlate(0);
    EXPECT_EQ(post->GetSelectedIndex(), -1);
}

TEST_F(SignItems, PlateGeometryFollowsThePost) {
    TStreetStructure s;
    // Heading +y (90 degrees); the anchor at (10, 2).
    auto *post = objtest::MakeAs<TZnakItem>(s, ZnakTypeCode, {{10, -5, 0}, {10, 0, 0}, {10, 2, 1}});
    // The heading runs from point 0 to point 1, here from (10, -5) to (10, 0), which is +y, or
    // pi/2.
    EXPECT_NEAR(post->GetPostAngle(), Pi / 2, 1e-6);
    TEmfSubItem *plate = post->AddPlate();
    plate->LoadFromFile((LibraryDir() / "2-4.emf").string()); // 90 x 60
    // The origin's x runs along the heading and its z adds to the anchor's height. The anchor (10,
    // 2, 1) plus (1, 0, 0.5) therefore lands at (10, 3, 1.5).
    plate->SetOrigin({1, 0, 0.5f});
    const TXYZ at = plate->GetWorldPosition();
    EXPECT_NEAR(at.x, 10, 1e-5);
    EXPECT_NEAR(at.y, 3, 1e-5);
    EXPECT_NEAR(at.z, 1.5, 1e-5);
    plate->SetRotation(270);
    // The absolute angle is the post angle plus the plate's rotation, brought back into range:
    // pi/2 + 3pi/2 - 2pi = 0.
    EXPECT_NEAR(plate->GetAbsoluteAngle(), Pi / 2 + 3 * Pi / 2 - 2 * Pi, 1e-6);
    // 90 units at 150 a metre: 0.6 m wide; turned by 90 + 270 degrees it lies along +x again.
    TXYZ c[4];
    plate->GetCorners(c);
    // 90 x 60 units at 150 a metre gives 0.6 x 0.4 m, so the corners are 0.3 and 0.2 either side
    // of (10, 3).
    EXPECT_NEAR(c[0].x, 10 - 0.3, 1e-5); // top left
    EXPECT_NEAR(c[0].y, 3 + 0.2, 1e-5);
    EXPECT_NEAR(c[2].x, 10 + 0.3, 1e-5); // bottom right
    EXPECT_NEAR(c[2].y, 3 - 0.2, 1e-5);
    // A scale of 0 is drawn as 1 and stays 0.
    plate->SetScale(0);
    plate->GetCorners(c);
    EXPECT_NEAR(c[2].x - c[0].x, 0.6, 1e-5);
    EXPECT_EQ(plate->Scale(), 0.0f);
    // The sign scale of the street stretches every plate.
    s.SetZnakScale(2);
    plate->GetCorners(c);
    EXPECT_NEAR(c[2].x - c[0].x, 1.2, 1e-5);
    plate->ResetOrigin();
    EXPECT_EQ(plate->Origin(), (TXYZ{0, 0, 0}));
    // The nearest plate to the anchor is plate 0.
    EXPECT_EQ(post->NearestPlate({10, 2, 0}), 0);
    double d = 0;
    // (10.5, -5) is 0.5 m from the foot (10, -5), within the tolerance of 1, and d reports that
    // distance.
    EXPECT_TRUE(post->HitTest({10.5, -5, 0}, d, 1));
    EXPECT_NEAR(d, 0.5, 1e-6);
    // (12, -2.5) is 2 m off the post's line, beyond the tolerance.
    EXPECT_FALSE(post->HitTest({12, -2.5, 0}, d, 1));
}

TEST_F(SignItems, FootBarLiesBehindAndRightOfTheFootOnAVertexOfItsOwn) {
    TStreetStructure s;
    // Heading +y: behind the foot is -y, its right +x.
    auto *post = objtest::MakeAs<TZnakItem>(s, ZnakTypeCode, {{10, -5, 0}, {10, 0, 0}, {10, 2, 1}});
    s.UpdateGraphics(FullTypeSet());
    const std::vector<TDxVertex> bar = objtest::OwnVertices(s, *post, 0);
    // Six vertices, two triangles, form the foot bar.
    ASSERT_EQ(bar.size(), 6u);
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (const TDxVertex &v : bar) {
        x0 = std::min(x0, v.x), x1 = std::max(x1, v.x);
        y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
        EXPECT_EQ(v.z, 0);
    }
    // The bar is 0.3 m wide to the right (+x) of the foot at (10, -5), and runs 1 m behind it,
    // from y -6 to -5, flat at z 0.
    EXPECT_NEAR(x0, 10, 1e-5);
    EXPECT_NEAR(x1, 10.3, 1e-5);
    EXPECT_NEAR(y0, -6, 1e-5);
    EXPECT_NEAR(y1, -5, 1e-5);
    // A foot on a vertex another item shares has no bar.
    sptest::MakeItemOn(
        s, ZnakTypeCode,
        {post->Points.PointRec(0), s.Pool().AddPointRec({20, 0, 0}), s.Pool().AddPointRec({20, 2, 0})});
    // The second post shares the first post's foot vertex, so the first post draws no bar there;
    // its part 1 still has its 4 vertices.
    s.UpdateGraphics(FullTypeSet());
    EXPECT_TRUE(objtest::OwnVertices(s, *post, 0).empty());
    EXPECT_EQ(objtest::OwnVertices(s, *post, 1).size(), 4u) << "the post itself stays";
}

// ---- Chains of second-type signs

TRoadSignItem *SignOn(TStreetStructure &s, std::initializer_list<TStreetPointRec *> recs) {
    // Builds a second-type sign on existing point records, so that several signs can share a
    // vertex.
    return dynamic_cast<TRoadSignItem *>(sptest::MakeItemOn(s, RoadSignTypeCode, recs));
}

TEST_F(SignItems, AChainTakesItsRootsDirection) {
    TStreetStructure s;
    TStreetPointRec *a0 = s.Pool().AddPointRec({0, 0, 0}), *a1 = s.Pool().AddPointRec({0, 1, 0});
    TStreetPointRec *b0 = s.Pool().AddPointRec({0, -1, 0}), *c0 = s.Pool().AddPointRec({0, -2, 0});
    // A sign's last vertex is another sign's first: b ends on a0, where a starts, so a is b's
    // parent; c ends on b0, so b is c's parent.
    TRoadSignItem *a = SignOn(s, {a0, a1}), *b = SignOn(s, {b0, a0}), *c = SignOn(s, {c0, b0});
    EXPECT_EQ(a->GetChainParent(), nullptr);
    // A sign with no parent reports no root either; only signs hanging below another have one.
    EXPECT_EQ(a->GetChainRoot(), nullptr);
    EXPECT_EQ(b->GetChainParent(), a);
    EXPECT_EQ(c->GetChainParent(), b);
    EXPECT_EQ(c->GetChainRoot(), a);
    std::vector<TRoadSignItem *> chain;
    a->CollectChain(chain);
    // CollectChain gathers the signs below a, parent before child.
    EXPECT_EQ(chain, (std::vector<TRoadSignItem *>{b, c}));
    // Every sign in the chain faces along the root's direction: a runs from (0, 0) to (0, 1),
    // which is +y, or pi/2.
    EXPECT_NEAR(c->GetChainAngle(), Pi / 2, 1e-6);
    // Turning the root turns the signs below it; they rebuild without being modified.
    s.UpdateGraphics(FullTypeSet());
    s.ClearModified();
    // Moving the root's second point to (1, 0) turns the root to +x, so c's chain angle becomes 0.
    a->Points.SetPoint(1, {1, 0, 0});
    EXPECT_TRUE(b->Points.Changed());
    EXPECT_TRUE(c->Points.Changed());
    EXPECT_NEAR(c->GetChainAngle(), 0, 1e-6);
    // A single-vertex sign faces +x.
    TRoadSignItem *single = dynamic_cast<TRoadSignItem *>(objtest::MakeItem(s, RoadSignTypeCode, {{5, 5, 0}}));
    EXPECT_EQ(single->GetChainAngle(), 0);
}

TEST_F(SignItems, AChainThatLoopsStopsAtTheFirstRepeat) {
    TStreetStructure s;
    TStreetPointRec *p = s.Pool().AddPointRec({0, 0, 0}), *q = s.Pool().AddPointRec({0, 1, 0});
    // a ends on q, where b starts, and b ends on p, where a starts, so each is the other's parent.
    TRoadSignItem *a = SignOn(s, {p, q}), *b = SignOn(s, {q, p});
    EXPECT_EQ(a->GetChainParent(), b);
    EXPECT_EQ(b->GetChainParent(), a);
    // Walking up from a stops when it would reach a again, which leaves b as the root.
    EXPECT_EQ(a->GetChainRoot(), b);
    std::vector<TRoadSignItem *> chain;
    a->CollectChain(chain);
    // Collecting from a likewise stops at the repeat and yields only b.
    EXPECT_EQ(chain, (std::vector<TRoadSignItem *>{b}));
    a->Points.SetPoint(0, {0, -1, 0}); // PointsChanged over the loop ends
    EXPECT_TRUE(b->Points.Changed());
}

// The street's sign scale is 2 for the whole test.
TEST_F(SignItems, HitRadiusGrowsWithBothScales) {
    TStreetStructure s;
    s.SetZnakScale(2);
    auto *sign = dynamic_cast<TRoadSignItem *>(objtest::MakeItem(s, RoadSignTypeCode, {{0, 0, 0}}));
    sign->InitNewItem();
    sign->LoadFromFile((LibraryDir() / "3-24.emf").string());
    sign->SetScale(0.5f);
    // 90 x 0.5 x 0.5 x 2 / 150
    EXPECT_NEAR(sign->HitRadius(), 0.3, 1e-6);
    double d = 0;
    // The radius 0.3 plus the tolerance 0.1 gives 0.4: a point 0.35 away hits, and one 0.45 away
    // misses.
    EXPECT_TRUE(sign->HitTest({0.35, 0, 0}, d, 0.1));
    EXPECT_FALSE(sign->HitTest({0.45, 0, 0}, d, 0.1));
    // A scale of 0 is drawn as 1, which doubles the radius to 0.6.
    sign->SetScale(0);
    EXPECT_NEAR(sign->HitRadius(), 0.6, 1e-6);
    // "3-24.emf" is library entry 1, and its number comes from the file name.
    EXPECT_EQ(sign->LibIndex(), 1);
    EXPECT_EQ(sign->FileName(), Cp1251String("3-24.emf"));
    EXPECT_EQ(sign->GetSignNumber(), Cp1251String("3.24"));
}

TEST_F(SignItems, PictureFrameFollowsItsTwoPoints) {
    TStreetStructure s;
    auto *pic = objtest::MakeAs<TPictureItem>(s, PictureTypeCode, {{1, 1, 0}, {4, 1, 0}});
    TMetafile m;
    const auto bytes = TestEmf(90, 60, 0x112233);
    m.LoadFromBytes(bytes.data(), bytes.size());
    pic->SetMetafile(m);
    s.UpdateGraphics(FullTypeSet());
    const auto &batches = s.TypeBatches(PictureTypeCode);
    // The picture type gives two batches, and the second holds the frame lines.
    ASSERT_EQ(batches.size(), 2u);
    const TDxPrimCollection *lines = PrimCollection(batches[1].get());
    ASSERT_TRUE(lines);
    std::vector<TXYZ> ends;
    for (std::size_t i = 0; i < lines->Count(); ++i)
        if (!lines->Group(i).Deleted)
            for (const TDxVertex &v : lines->Group(i).Vertices)
                ends.push_back({v.x, v.y, v.z});
    // Eight vertices, four line segments, make up the frame.
    ASSERT_EQ(ends.size(), 8u);
    // 3 m wide for 90 units: 60 units hang 2 m below the top edge.
    EXPECT_EQ(ends[0], (TXYZ{1, 1, 0}));
    EXPECT_EQ(ends[1], (TXYZ{4, 1, 0}));
    EXPECT_NEAR(ends[3].y, -1, 1e-5);
    EXPECT_NEAR(ends[3].x, 4, 1e-5);

    // Along +y the frame hangs to the right of its top edge (+x).
    auto *up = objtest::MakeAs<TPictureItem>(s, PictureTypeCode, {{1, 1, 0}, {1, 4, 0}});
    up->SetMetafile(m);
    s.UpdateGraphics(FullTypeSet());
    // Part 1 of the item holds its frame lines.
    const std::vector<TDxVertex> frame = objtest::OwnVertices(s, *up, 1);
    ASSERT_EQ(frame.size(), 8u);
    EXPECT_NEAR(frame[1].x, 1, 1e-5);
    EXPECT_NEAR(frame[1].y, 4, 1e-5);
    // Along +y the 2 m hang to +x, so the frame's far corners are at x 3.
    EXPECT_NEAR(frame[3].x, 3, 1e-5);
    EXPECT_NEAR(frame[3].y, 4, 1e-5);
    EXPECT_NEAR(frame[5].x, 3, 1e-5);
    EXPECT_NEAR(frame[5].y, 1, 1e-5);
}

// Frames of a street with more distinct pictures in view than the texture cache keeps: plates and signs
// render their pictures in the first frame only.
TEST_F(SignItems, PicturesInViewRenderOnceOverFrames) {
    TStreetStructure s;
    // The 50 posts each get a plate picture and a sign picture, all differing in width, height or
    // colour, which makes 100 distinct pictures in view.
    for (int i = 0; i < 50; ++i) {
        const float x = float(i % 10) * 1.5f - 7, y = float(i / 10) * 1.5f - 4;
        auto *post =
            objtest::MakeAs<TZnakItem>(s, ZnakTypeCode, {{x, y, 0}, {x, y + 0.1f, 0}, {x, y + 0.2f, 0}});
        TMetafile m;
        // Plate pictures are 40 units high and sign pictures 41, so a plate and a sign never share
        // a texture.
        const auto bytes = TestEmf(40 + i, 40, 0x010101 * uint32_t(i + 1));
        m.LoadFromBytes(bytes.data(), bytes.size());
        post->AddPlate()->SetMetafile(m);
        auto *sign = objtest::MakeAs<TRoadSignItem>(s, RoadSignTypeCode, {{x + 0.7f, y, 0}});
        sign->InitNewItem();
        const auto other = TestEmf(40 + i, 41, 0x020202 * uint32_t(i + 1));
        TMemoryStream stream(other);
        sign->LoadFromMetafileStream(stream, Cp1251String("sign.emf"));
    }
    // 200 x 200 pixels, 10 a metre: every plate is drawn textured.
    auto device = std::make_shared<TRecordingDevice>(200, 200);
    TDisplayRenderer renderer(device);
    const auto frame = [&] {
        const uint64_t before = TEMFTexture::RenderCount();
        renderer.BeginDraw();
        // Ten pixels a metre across a 200-pixel view covers x and y from -10 to 10, which holds
        // the whole grid.
        renderer.Projection().Scale(true, 2 * 10.0f / 200, 2 * 10.0f / 200, 1);
        s.Draw({&renderer, {0, 0, 0}, 10}, TItemTypeSet{ZnakTypeCode, RoadSignTypeCode}, PlanLayerMask);
        renderer.EndDraw();
        // Each frame returns how many pictures were rendered into textures while it was drawn.
        return TEMFTexture::RenderCount() - before;
    };
    // The first frame renders each of the 100 pictures once, and later frames render none.
    EXPECT_EQ(frame(), 100u);
    EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(frame(), 0u);
    // The cache holds one entry for each distinct picture.
    EXPECT_EQ(TEMFTexture::Cache().size(), 100u);
}

} // namespace

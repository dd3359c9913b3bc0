#include "engine/Streams.h"
#include "engine/StreetError.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using sptest::ByteBuilder;

TEST(Streams, TypedReadsAreLittleEndianAndBounded) {
    ByteBuilder b;
    b.I32(-5).F32(1.5f).F64(2.25).U8(7).U16(0x1234);
    TMemoryStream s(b.Data());
    EXPECT_EQ(s.ReadInt32(), -5);
    EXPECT_EQ(s.ReadSingle(), 1.5f);
    EXPECT_EQ(s.ReadDouble(), 2.25);
    EXPECT_TRUE(s.ReadBool());
    EXPECT_EQ(s.ReadUInt16(), 0x1234);
    EXPECT_EQ(s.Remaining(), 0);
    try {
        s.ReadInt32("TTest.Load");
        FAIL();
    } catch (const EStreetError &e) {
        EXPECT_STREQ(e.what(), "TTest.Load: unexpected end of data (need 4 bytes, 0 left) at offset 19");
    }
}

TEST(Streams, ShortReadDoesNotMoveAndDoesNotTouchBuffer) {
    TMemoryStream s(ByteBuilder().U8(1).U8(2).Data());
    int32_t v = 42;
    EXPECT_THROW(s.ReadBuffer(&v, 4), EStreetError);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(s.Position(), 0);
}

TEST(Streams, CheckCountRefusesNegativeAndOversizedCounts) {
    TMemoryStream s(std::vector<uint8_t>(100));
    EXPECT_EQ(s.CheckCount(25, 4, "T.X"), 25);
    EXPECT_EQ(s.CheckCount(0, 28, "T.X"), 0);
    EXPECT_THROW(s.CheckCount(26, 4, "T.X"), EStreetError);
    EXPECT_THROW(s.CheckCount(-1, 4, "T.X"), EStreetError);
    EXPECT_THROW(s.CheckCount(INT64_MAX, 8, "T.X"), EStreetError);
    EXPECT_THROW(s.Skip(101), EStreetError);
    EXPECT_THROW(s.Seek(-1, TSeekOrigin::Begin), EStreetError);
}

TEST(Streams, MemoryWriteSeekOverwrite) {
    TMemoryStream s;
    s.WriteInt32(1);
    s.WriteInt32(2);
    s.Seek(-4, TSeekOrigin::Current);
    s.WriteInt32(3);
    s.Seek(0, TSeekOrigin::Begin);
    EXPECT_EQ(s.ReadInt32(), 1);
    EXPECT_EQ(s.ReadInt32(), 3);
    EXPECT_EQ(s.Size(), 8);
}

TEST(Streams, FileErrorsNameTheFile) {
    sptest::TempDir dir;
    const std::string missing = dir.File("нет.zrv");
    try {
        TFileStream f(missing);
        FAIL();
    } catch (const EStreetError &e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos);
    }
    sptest::WriteFileBytes(dir.File("a.bin"), {1, 2, 3});
    TFileStream f(dir.File("a.bin"));
    EXPECT_EQ(f.Size(), 3);
    try {
        f.ReadInt32("TStreetStructure.LoadFromStream");
        FAIL();
    } catch (const EStreetError &e) {
        EXPECT_NE(std::string(e.what()).find("a.bin"), std::string::npos);
    }
    // A folder is no file: an error rather than a read of its reported size.
    TMemoryStream m;
    EXPECT_THROW(m.LoadFromFile(dir.Path().string()), EStreetError);
}

// A file stream buffers what it reads: whatever the pattern of reads and seeks (small reads running on
// past a buffer's end, scattered reads, large reads straight to the caller, reads at and past the end),
// it gives the bytes and positions the same reads give on the file's bytes in memory.
TEST(Streams, FileReadsMatchTheBytesWhateverThePattern) {
    sptest::TempDir dir;
    std::vector<uint8_t> bytes(700 * 1000);
    uint32_t x = 12345;
    for (uint8_t &b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    sptest::WriteFileBytes(dir.File("big.bin"), bytes);
    TFileStream f(dir.File("big.bin"));
    TMemoryStream m(bytes);
    struct TStep {
        int64_t SeekTo; // -1: read on from where the last read ended
        int64_t Count;
    };
    const TStep steps[] = {
        {-1, 4},      {-1, 3},      {-1, 4096},  {-1, 5000},  {-1, 1},  {0, 16},
        {-1, 300000}, {4094, 8},    {-1, 70000}, {-1, 4},     {100, 2}, {690000, 9000},
        {-1, 5000},   {699999, 10}, {700000, 4}, {800000, 4}, {3, 1},   {-1, 1 << 20},
    };
    for (const TStep &step : steps) {
        SCOPED_TRACE("seek " + std::to_string(step.SeekTo) + " read " + std::to_string(step.Count));
        if (step.SeekTo >= 0) {
            EXPECT_EQ(f.Seek(step.SeekTo, TSeekOrigin::Begin), m.Seek(step.SeekTo, TSeekOrigin::Begin));
        }
        std::vector<uint8_t> a(static_cast<std::size_t>(step.Count), 0xEE), b = a;
        EXPECT_EQ(f.Read(a.data(), step.Count), m.Read(b.data(), step.Count));
        EXPECT_EQ(a, b);
        EXPECT_EQ(f.Position(), m.Position());
    }
    // Backwards within what was read, as the street reader peeks at a tag and steps back.
    f.Seek(1000, TSeekOrigin::Begin);
    const int32_t ahead = f.ReadInt32();
    f.Seek(-4, TSeekOrigin::Current);
    EXPECT_EQ(f.ReadInt32(), ahead);
    int32_t expected;
    std::memcpy(&expected, bytes.data() + 1000, 4);
    EXPECT_EQ(ahead, expected);
}

TEST(Streams, SaveIsAtomic) {
    sptest::TempDir dir;
    const std::string name = dir.File("street.zrv");
    sptest::WriteFileBytes(name, {9, 9});
    {
        TSaveFileStream out(name);
        out.WriteInt32(1);
        // Dropped without Commit: the old file stays.
    }
    EXPECT_EQ(sptest::ReadFileBytes(name), (std::vector<uint8_t>{9, 9}));
    TMemoryStream m;
    m.WriteInt32(0x04030201);
    m.SaveToFile(name);
    EXPECT_EQ(sptest::ReadFileBytes(name), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    // A folder that does not exist: the save fails loudly.
    EXPECT_THROW(m.SaveToFile(dir.File("no/such/folder/x.zrv")), EStreetError);
}

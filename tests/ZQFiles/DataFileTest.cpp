// The data file stream: the encodings of scene files read from real files,
// the end test, short reads, the read buffer's edges and the shared stream.
#include "Core/Stream/DataFile.h"

#include "Diagnostics/Diagnostics.h"
#include "TempFiles.h"
#include "TestSupport.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

class DataFileTest : public GlobalStateTest {
 protected:
  TTempDir Dir;
};

// Where the bytes of a read test come from: a file on disk read through its
// descriptor, or a span in memory. Every read test runs with both and expects
// the same values, positions, end tests and messages.
enum class TSource { Descriptor, Bytes };

class DataFileReadTest : public DataFileTest, public ::testing::WithParamInterface<TSource> {
 protected:
  // Opens bytes as File, from the source under test.
  TDataFile& OpenWith(const TBytes& bytes) {
    if (GetParam() == TSource::Descriptor) {
      File.Open(Dir.Write("data.bin", bytes).c_str());
      EXPECT_GE(File.Handle, 0);
    } else {
      // The span must outlive the reads: keep the bytes.
      File.OpenBytes(Kept.emplace_back(bytes));
      EXPECT_EQ(File.Handle, -1);
    }
    EXPECT_TRUE(File.IsOpen());
    return File;
  }
  std::deque<TBytes> Kept;
  TDataFile File;
};

INSTANTIATE_TEST_SUITE_P(Sources, DataFileReadTest, ::testing::Values(TSource::Descriptor, TSource::Bytes),
                         [](const ::testing::TestParamInfo<TSource>& info) {
                           return info.param == TSource::Descriptor ? "Descriptor" : "Bytes";
                         });

TBytes Concat(std::initializer_list<TBytes> parts) {
  TBytes all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TBytes Text(const std::string& text) { return TBytes(text.begin(), text.end()); }

TEST_P(DataFileReadTest, IntegersAndFloatsAreLittleEndian) {
  struct TCase {
    TBytes Bytes;
    int32_t Int;
    int64_t PositionAfter;
  };
  const TCase cases[] = {
      {{0xAB, 0xCD, 0xEF, 0x01}, 0x01EFCDAB, 4},
      {{0x10, 0xFE, 0xDC, 0xBA}, static_cast<int32_t>(0xBADCFE10u), 4},
      {{0xFF, 0xFF, 0xFF, 0xFF}, -1, 4},
      // Cut by the end of the file: the bytes that are there, high bytes zero.
      {{0x34, 0x12}, 0x1234, 2},
      {{0x7F}, 0x7F, 1},
      {{}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Int);
    TDataFile& file = OpenWith(c.Bytes);
    EXPECT_EQ(file.ReadInt(), c.Int);
    EXPECT_EQ(file.Tell(), c.PositionAfter);
    EXPECT_NE(file.IsEnd(), 0);
    EXPECT_EQ(file.ReadInt(), 0);  // at the end: zero, nothing consumed
    EXPECT_EQ(file.Tell(), c.PositionAfter);
  }
}

TEST_P(DataFileReadTest, FloatsVectorsColoursAndTheMaterialBlock) {
  // 1.0 = 00 00 80 3F, -2.5 = 00 00 20 C0, 0.25 = 00 00 80 3E.
  const TBytes one{0x00, 0x00, 0x80, 0x3F};
  const TBytes minus{0x00, 0x00, 0x20, 0xC0};
  const TBytes quarter{0x00, 0x00, 0x80, 0x3E};
  TDataFile& file = OpenWith(Concat({one, minus, quarter, minus, one, quarter, one}));
  EXPECT_EQ(file.ReadFloat(), 1.0f);
  const TVector3 v = file.ReadVector();
  EXPECT_EQ(v.x, -2.5f);
  EXPECT_EQ(v.y, 0.25f);
  EXPECT_EQ(v.z, -2.5f);
  float color[4] = {9, 9, 9, 9};
  file.ReadColor(color);
  EXPECT_EQ(color[0], 1.0f);
  EXPECT_EQ(color[1], 0.25f);
  EXPECT_EQ(color[2], 1.0f);
  EXPECT_EQ(color[3], 0.0f);  // past the end
  EXPECT_EQ(file.Tell(), 28);
}

TEST_P(DataFileReadTest, MaterialColorsAreSeventeenFloatsInFileOrder) {
  TBytes bytes;
  for (int i = 1; i <= 17; ++i) {
    const float value = static_cast<float>(i);
    uint8_t raw[4];
    std::memcpy(raw, &value, 4);
    bytes.insert(bytes.end(), raw, raw + 4);
  }
  TDataFile& file = OpenWith(bytes);
  float colors[17] = {};
  file.ReadMaterialColors(colors);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(colors[i], static_cast<float>(i + 1));
  EXPECT_EQ(file.Tell(), 68);
}

TEST_P(DataFileReadTest, MatrixIsStoredColumnByColumn) {
  // The floats 1, 2, ..., 16 written out by hand.
  const TBytes bytes{
      0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x80, 0x40,
      0x00, 0x00, 0xA0, 0x40, 0x00, 0x00, 0xC0, 0x40, 0x00, 0x00, 0xE0, 0x40, 0x00, 0x00, 0x00, 0x41,
      0x00, 0x00, 0x10, 0x41, 0x00, 0x00, 0x20, 0x41, 0x00, 0x00, 0x30, 0x41, 0x00, 0x00, 0x40, 0x41,
      0x00, 0x00, 0x50, 0x41, 0x00, 0x00, 0x60, 0x41, 0x00, 0x00, 0x70, 0x41, 0x00, 0x00, 0x80, 0x41,
  };
  TDataFile& file = OpenWith(bytes);
  const TMatrix m = file.ReadMatrix();
  const float expected[16] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], expected[i]) << "element " << i;
  EXPECT_NE(file.IsEnd(), 0);
}

TEST_P(DataFileReadTest, DumpWordIsTheLastFourBytesBigEndian) {
  TDataFile& file = OpenWith({0x01, 0x02, 0x03, 0x04, 0x0A, 0x0B, 0x0C, 0x0D});
  EXPECT_EQ(file.ReadDumpWord(), 168496141);
  EXPECT_EQ(file.Tell(), 8);
}

TEST_P(DataFileReadTest, Strings) {
  const std::string longest(499, 'x');
  struct TCase {
    const char* Name;
    TBytes Bytes;
    std::string Text;
    int64_t PositionAfter;
  };
  const TCase cases[] = {
      {"empty", Text("|rest"), "", 1},
      {"plain", Text("Box12|rest"), "Box12", 6},
      {"499 characters", Text(longest + "|rest"), longest, 500},
      // Longer than a string may be: 499 characters, the rest stays unread.
      {"500 characters", Text(longest + "yz|"), longest, 499},
      {"cut by the end", Text("abc"), "abc", 3},
      {"499 cut by the end", Text(longest), longest, 499},
      {"500 cut by the end", Text(longest + "y"), longest, 499},
      {"nothing left", TBytes{}, "", 0},
      // The text ends at its first zero byte; the reading goes on to the "|".
      {"zero byte inside", Text(std::string("ab\0cd|rest", 10)), "ab", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TDataFile& file = OpenWith(c.Bytes);
    EXPECT_EQ(std::string(file.ReadString()), c.Text);
    EXPECT_EQ(file.Tell(), c.PositionAfter);
  }
}

// A string that runs past the 64 KiB read window of a descriptor is read
// across it, as a string inside the window is.
TEST_P(DataFileReadTest, StringsAcrossTheReadWindow) {
  constexpr size_t kWindow = 64 * 1024;
  const std::string longest(499, 'x');
  struct TCase {
    size_t Start;
    std::string Stored;
    std::string Text;
    int64_t Length;  // bytes consumed
  };
  const TCase cases[] = {
      {kWindow - 3, "abcdef|rest", "abcdef", 7},
      {kWindow - 1, "|rest", "", 1},
      {kWindow - 1, "a|rest", "a", 2},
      {kWindow - 200, longest + "yz|", longest, 499},
      {kWindow - 200, longest + "|", longest, 500},
      {kWindow - 499, longest + "|", longest, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Start);
    TBytes bytes(c.Start, 0x20);
    const TBytes stored = Text(c.Stored);
    bytes.insert(bytes.end(), stored.begin(), stored.end());
    TDataFile& file = OpenWith(bytes);
    file.SkipBytes(static_cast<int64_t>(c.Start));
    EXPECT_EQ(std::string(file.ReadString()), c.Text);
    EXPECT_EQ(file.Tell(), static_cast<int64_t>(c.Start) + c.Length);
  }
}

TEST_P(DataFileReadTest, MemoryFiles) {
  struct TCase {
    const char* Name;
    TBytes Bytes;
    int Result;
    std::string BlobName;
    uint32_t Size;
    int64_t CountPosition;
    int64_t PositionAfter;
  };
  const TCase cases[] = {
      {"three bytes", Concat({Text("t.jpg|"), {3, 0, 0, 0, 'a', 'b', 'c', 0xEE}}), 0, "t.jpg", 3, 6, 13},
      {"size 0", Concat({Text("n|"), {0, 0, 0, 0, 7, 0, 0, 0}}), 0, "n", 0, 2, 6},
      // Damaged sizes are not allocated; the file stands behind the size.
      {"negative size", Concat({Text("n|"), {0xFE, 0xFF, 0xFF, 0xFF, 1, 2}}), -1, "n", 0, 2, 6},
      {"larger than the file", Concat({Text("n|"), {3, 0, 0, 0, 'a', 'b'}}), -1, "n", 0, 2, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TDataFile& file = OpenWith(c.Bytes);
    TMemoryFile blob;
    int64_t countPosition = -1;
    EXPECT_EQ(file.ReadMemoryFile(blob, &countPosition), c.Result);
    EXPECT_EQ(std::string(blob.Name), c.BlobName);
    EXPECT_EQ(blob.Size, c.Size);
    EXPECT_EQ(blob.Position, 0u);
    EXPECT_EQ(countPosition, c.CountPosition);
    EXPECT_EQ(file.Tell(), c.PositionAfter);
    if (c.Size == 3) {
      EXPECT_EQ(std::memcmp(blob.Data, "abc", 3), 0);
    }
  }
}

TEST_P(DataFileReadTest, RawBytesAreZeroFilledPastTheEnd) {
  TDataFile& file = OpenWith({1, 2, 3});
  uint8_t out[5] = {9, 9, 9, 9, 9};
  EXPECT_EQ(file.ReadBytes(5, out), out);
  const uint8_t expected[5] = {1, 2, 3, 0, 0};
  EXPECT_EQ(std::memcmp(out, expected, 5), 0);
  EXPECT_EQ(file.Tell(), 3);
}

TEST_P(DataFileReadTest, IsEndTurnsOnWithTheLastByte) {
  TDataFile& file = OpenWith({1, 2, 3, 4, 5});
  EXPECT_EQ(file.IsEnd(), 0);
  file.ReadInt();
  EXPECT_EQ(file.IsEnd(), 0);
  EXPECT_EQ(file.Remaining(), 1);
  EXPECT_EQ(file.ReadByte(), 5);
  EXPECT_NE(file.IsEnd(), 0);
  EXPECT_EQ(file.ReadByte(), 0);
  EXPECT_EQ(file.Remaining(), 0);
}

TEST_F(DataFileTest, WithoutAFileReadsGiveZero) {
  TDataFile file;
  EXPECT_FALSE(file.IsOpen());
  EXPECT_NE(file.IsEnd(), 0);
  EXPECT_EQ(file.ReadInt(), 0);
  EXPECT_EQ(file.ReadFloat(), 0.0f);
  const TVector3 v = file.ReadVector();
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(v.z, 0.0f);
  EXPECT_EQ(file.Tell(), 0);
}

TEST_P(DataFileReadTest, ValuesAcrossTheReadBufferAreWhole) {
  // Far larger than one buffer, with ints at every odd offset around the
  // buffer's edges and back steps over them.
  TBytes bytes(300000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  auto intAt = [&](size_t at) {
    return static_cast<int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                static_cast<uint32_t>(bytes[at + 3]) << 24);
  };
  TDataFile& file = OpenWith(bytes);
  file.ReadByte();
  for (size_t at = 1; at + 4 <= bytes.size(); at += 4) {
    ASSERT_EQ(file.ReadInt(), intAt(at)) << "at " << at;
  }
  // 299997 ints have been read up to 299997; three bytes remain.
  EXPECT_EQ(file.Tell(), 299997);
  EXPECT_EQ(file.Remaining(), 3);
  for (const int64_t back : {4, 70000, 65536, 100000}) {
    const int64_t before = file.Tell();
    file.StepBack(static_cast<int>(back));
    const int64_t at = before - back;
    ASSERT_EQ(file.Tell(), at);
    EXPECT_EQ(file.ReadInt(), intAt(static_cast<size_t>(at)));
  }
  file.StepBack(1000000);
  EXPECT_EQ(file.Tell(), 0);
  EXPECT_EQ(file.ReadInt(), intAt(0));
  // A large raw read crosses several buffers.
  std::vector<uint8_t> out(200000);
  file.ReadBytes(static_cast<int>(out.size()), out.data());
  EXPECT_EQ(std::memcmp(out.data(), bytes.data() + 4, out.size()), 0);
  EXPECT_EQ(file.SkipBytes(1000000), static_cast<int64_t>(bytes.size()) - 200004);
  EXPECT_NE(file.IsEnd(), 0);
}

// The bulk readers of index words and vertex records give the values and
// the end position of reading value by value: from the window, across the
// 64 KiB read buffer's edge at any phase, into the end of the file (a cut
// word or record is zero-filled), and through a reader that shares the stream.
TEST_P(DataFileReadTest, BulkArraysReadAsValueByValue) {
  constexpr int64_t kBuffer = 64 * 1024;
  TBytes bytes(2 * kBuffer + 123);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
  const int64_t size = static_cast<int64_t>(bytes.size());
  struct TCase {
    int64_t Start;
    int Count;
    bool Shared;
  };
  const TCase words[] = {
      {0, 100, false},         {kBuffer - 4 * 7, 20, false}, {kBuffer - 4 * 7 + 1, 20, false},
      {kBuffer - 2, 3, false}, {kBuffer - 3, 40000, false},  {size - 4 * 5 - 2, 9, false},
      {size - 1, 2, false},    {kBuffer - 4 * 3 - 2, 9, true}, {size - 3, 4, true},
  };
  const TCase records[] = {
      {0, 10, false},           {kBuffer - 88 * 2 - 40, 5, false}, {kBuffer - 1, 3, false},
      {kBuffer - 88, 1500, false}, {size - 88 * 2 - 30, 4, false}, {kBuffer - 88 - 7, 4, true},
  };
  // Positions the reader under test (through a holder when shared) and the
  // reference reader at start.
  auto open = [&](const TCase& c, TDataFile& reference, TDataFile& holder) -> TDataFile& {
    TDataFile& file = OpenWith(bytes);
    file.SkipBytes(c.Start);
    if (GetParam() == TSource::Descriptor) reference.Open((Dir.Dir() + "data.bin").c_str());
    else reference.OpenBytes(Kept.back());
    reference.SkipBytes(c.Start);
    if (!c.Shared) return file;
    holder.ShareWith(&file);
    return holder;
  };
  for (const TCase& c : words) {
    SCOPED_TRACE(testing::Message() << "words from " << c.Start << ", " << c.Count << (c.Shared ? ", shared" : ""));
    TDataFile reference;
    TDataFile holder;
    TDataFile& file = open(c, reference, holder);
    std::vector<uint16_t> got(static_cast<size_t>(c.Count), 0xAAAA);
    file.ReadIndexWords(c.Count, got.data());
    for (int i = 0; i < c.Count; ++i)
      ASSERT_EQ(got[static_cast<size_t>(i)], static_cast<uint16_t>(reference.ReadInt())) << "index " << i;
    EXPECT_EQ(file.Tell(), reference.Tell());
    EXPECT_EQ(File.Tell(), reference.Tell());
  }
  for (const TCase& c : records) {
    SCOPED_TRACE(testing::Message() << "records from " << c.Start << ", " << c.Count << (c.Shared ? ", shared" : ""));
    TDataFile reference;
    TDataFile holder;
    TDataFile& file = open(c, reference, holder);
    std::vector<float> got(static_cast<size_t>(c.Count) * 5, -1.0f);
    file.ReadVertexRecords(c.Count, got.data());
    for (int i = 0; i < c.Count; ++i) {
      float record[22];
      for (float& value : record) value = reference.ReadFloat();
      const float expected[5] = {record[0], record[1], record[2], record[6], 1.0f - record[7]};
      // Compared as bits: the pattern makes NaNs too.
      ASSERT_EQ(std::memcmp(got.data() + 5 * i, expected, sizeof expected), 0) << "record " << i;
    }
    EXPECT_EQ(file.Tell(), reference.Tell());
  }
}

TEST_P(DataFileReadTest, ASharedReaderReadsAtTheOwnersPosition) {
  TDataFile& owner = OpenWith({1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0});
  std::strcpy(owner.Directory, "nadro/");
  EXPECT_EQ(owner.ReadInt(), 1);
  TDataFile holder;
  holder.ShareWith(&owner);
  EXPECT_EQ(holder.Handle, owner.Handle);
  EXPECT_STREQ(holder.Directory, "nadro/");
  EXPECT_EQ(holder.Tell(), 4);
  EXPECT_EQ(holder.ReadInt(), 2);
  holder.ShareWith(nullptr);
  EXPECT_EQ(holder.Handle, -1);
  EXPECT_EQ(owner.Tell(), 8);
  EXPECT_EQ(owner.ReadInt(), 3);
}

TEST_P(DataFileReadTest, AClosedSourceLeavesNoFile) {
  TDataFile& file = OpenWith({1, 2, 3, 4, 5});
  EXPECT_EQ(file.ReadInt(), 0x04030201);
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_NE(file.IsEnd(), 0);
  EXPECT_EQ(file.Tell(), 0);
  EXPECT_EQ(file.ReadByte(), 0);
  // A path that does not open after a span leaves no file either.
  file.OpenBytes(Kept.emplace_back(TBytes{7}));
  EXPECT_EQ(file.Open((Dir.Dir() + "missing.bin").c_str()), -1);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.ReadByte(), 0);
}

TEST_F(DataFileTest, WriteTextToMemory) {
  TMemoryFile memory;
  TDataFile sink;
  sink.Memory = &memory;
  EXPECT_EQ(sink.WriteText("ab"), 2);
  EXPECT_EQ(sink.WriteText(nullptr), 0);
  ASSERT_EQ(memory.Size, 4u);
  EXPECT_EQ(std::memcmp(memory.Data, "ab||", 4), 0);

  TDataFile nowhere;
  EXPECT_EQ(nowhere.WriteText("abc"), 3);
}

TEST_F(DataFileTest, WriteTextToADescriptor) {
  const std::string path = (Dir.Path / "out.txt").string();
  FILE* created = std::fopen(path.c_str(), "wb");
  ASSERT_NE(created, nullptr);
  TDataFile file;
  file.Handle = fileno(created);
  EXPECT_EQ(file.WriteText("ab"), 2);
  file.Handle = -1;
  std::fclose(created);
  EXPECT_EQ(ReadAll(path), (TBytes{0x61, 0x62, 0x7C}));
}

TEST_F(DataFileTest, AppendByteGrowsByOneByte) {
  TMemoryFile memory;
  for (uint8_t b : {1, 2, 3}) memory.AppendByte(b);
  EXPECT_EQ(memory.Size, 3u);
  EXPECT_EQ(memory.Position, 3u);
  memory.Position = 1;
  memory.AppendByte(9);  // overwrites inside the buffer
  EXPECT_EQ(memory.Size, 3u);
  EXPECT_EQ(memory.Data[1], 9);
  const TMemoryFile copy(memory);
  EXPECT_EQ(copy.Size, 3u);
  EXPECT_NE(copy.Data, memory.Data);
  EXPECT_EQ(std::memcmp(copy.Data, memory.Data, 3), 0);
  memory.Release();
  EXPECT_EQ(memory.Data, nullptr);
  EXPECT_EQ(memory.Size, 0u);
}

TEST_F(DataFileTest, LoadFileReadsRegularFilesOnly) {
  TMemoryFile memory;
  const std::string path = Dir.Write("tex.bmp", Text("BMdata"));
  EXPECT_EQ(memory.LoadFile(path.c_str()), 0);
  EXPECT_EQ(memory.Size, 6u);
  EXPECT_EQ(memory.Position, 0u);
  EXPECT_STREQ(memory.Name, path.c_str());
  EXPECT_EQ(std::memcmp(memory.Data, "BMdata", 6), 0);

  for (const std::string& bad : {Dir.Dir() + "missing.bmp", Dir.Dir(), std::string("/dev/zero")}) {
    SCOPED_TRACE(bad);
    TMemoryFile other;
    EXPECT_EQ(other.LoadFile(bad.c_str()), -1);
    EXPECT_EQ(other.Size, 0u);
    EXPECT_EQ(OpenRead(bad.c_str()), -1);
  }
}

const TBytes kBegin{0xAB, 0xCD, 0xEF, 0x01};
const TBytes kEnd{0x10, 0xFE, 0xDC, 0xBA};

TEST_P(DataFileReadTest, CheckMarkerAcceptsEitherMarkerAndReportsAnythingElse) {
  struct TCase {
    const char* Name;
    TBytes Bytes;
    int Result;
    int64_t PositionAfter;
    std::string Box;  // empty: no box
  };
  const TCase cases[] = {
      {"begin", kBegin, 1, 4, ""},
      {"end", kEnd, 1, 4, ""},
      {"value 5", {5, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0, 1}, 0, 16,
       "\nChyba pri cteni souboru, ujistete se ze soubor neni poskozen atd.: 5\n9\n8\n7\nPozice: 4"},
      {"at the end", {0xAB, 0xCD}, 0, 2,
       "\nChyba pri cteni souboru, ujistete se ze soubor neni poskozen atd.: 52651\n0\n0\n0\nPozice: 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Boxes.Clear();
    TDataFile& file = OpenWith(c.Bytes);
    EXPECT_EQ(file.CheckMarker(), c.Result);
    EXPECT_EQ(file.Tell(), c.PositionAfter);
    if (c.Box.empty()) {
      EXPECT_TRUE(Boxes.Boxes().empty());
      continue;
    }
    ASSERT_EQ(Boxes.Boxes().size(), 1u);
    EXPECT_EQ(Boxes.Boxes()[0].Caption, "ZQ Core Message");
    EXPECT_EQ(Boxes.Boxes()[0].Text, c.Box);
    const std::string head = "\nTue Dec  9 17:51:18 2003 ZQFiles.cpp Line: ";
    const std::string entry = LastLogEntry;
    EXPECT_EQ(entry.substr(0, head.size()), head);
    const size_t note = entry.find(" - Pozn: ");
    ASSERT_NE(note, std::string::npos);
    EXPECT_EQ(entry.substr(note + 9), c.Box.substr(0, entry.size() - note - 9));
  }
}

TEST_P(DataFileReadTest, SkipBlockPassesNestedBlocksWhole) {
  const TBytes tail{77, 0, 0, 0};
  struct TCase {
    const char* Name;
    TBytes Bytes;  // what follows the block ID
    int Result;
    int64_t PositionAfter;
  };
  const TCase cases[] = {
      {"two nested blocks",
       Concat({kBegin, {5, 0, 0, 0}, {2, 0, 0, 0}, kBegin, {1, 0, 0, 0}, kEnd, {3, 0, 0, 0}, kBegin, kEnd, kEnd, tail}),
       1, 40},
      // A marker pattern at an odd offset inside the payload counts as well.
      {"marker inside data", Concat({kBegin, {0x00}, kBegin, {0x00, 0x00}, kEnd, kEnd, tail}), 1, 19},
      {"no begin marker", Concat({{1, 2, 3, 4}, kEnd, tail}), 1, 4},
      {"end marker first", Concat({kEnd, kBegin, tail}), 0, 4},
      {"cut by the end", Concat({kBegin, {1, 2, 3}}), 1, 7},
      {"nothing left", TBytes{}, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TDataFile& file = OpenWith(c.Bytes);
    EXPECT_EQ(file.SkipBlock(), c.Result);
    EXPECT_EQ(file.Tell(), c.PositionAfter);
    if (c.Result == 1 && file.Remaining() == 4) {
      EXPECT_EQ(file.ReadInt(), 77);
    }
  }
  EXPECT_TRUE(Boxes.Boxes().empty());
}

// SkipBlock as one byte read at a time: the rule it must keep however it
// searches its window.
int SkipBlockByteByByte(TDataFile& file, int64_t& position) {
  int depth = 0;
  uint8_t w0 = file.ReadByte(), w1 = file.ReadByte(), w2 = file.ReadByte();
  for (;;) {
    const uint8_t w3 = file.ReadByte();
    if (w0 == 0xAB && w1 == 0xCD && w2 == 0xEF && w3 == 0x01) ++depth;
    else if (w0 == 0x10 && w1 == 0xFE && w2 == 0xDC && w3 == 0xBA) --depth;
    position = file.Tell();
    if (file.IsEnd()) return 1;
    if (depth < 0) return 0;
    if (depth == 0) return 1;
    w0 = w1;
    w1 = w2;
    w2 = w3;
  }
}

TEST_P(DataFileReadTest, SkipBlockEndsWhereAByteByByteScanEnds) {
  // Blocks of noise rich in the markers' bytes and their beginnings, with
  // markers at every offset, some around the read buffer's edge (64 KiB).
  uint32_t seed = 12345;
  const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  const uint8_t pieces[][4] = {{0xAB, 0xCD, 0xEF, 0x01}, {0x10, 0xFE, 0xDC, 0xBA}, {0xAB, 0xCD, 0xEF, 0x00},
                               {0x10, 0xFE, 0xDC, 0x00}, {0x01, 0xBA, 0x01, 0xBA}, {0xCD, 0xEF, 0x01, 0x01}};
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    const size_t size = round < 12 ? 40 + next() % 400 : 65000 + next() % 1200;
    TBytes bytes;
    bytes.insert(bytes.end(), kBegin.begin(), kBegin.end());
    while (bytes.size() < size) {
      const uint32_t pick = next() % 10;
      if (pick < 6) bytes.insert(bytes.end(), pieces[pick], pieces[pick] + 4 - next() % 2);
      else bytes.push_back(static_cast<uint8_t>(pick == 6 ? 0x01 : pick == 7 ? 0xBA : next()));
    }
    // Ends inside the block, closes it, or closes it and more.
    if (round % 3 != 0) bytes.insert(bytes.end(), kEnd.begin(), kEnd.end());
    if (round % 3 == 2) bytes.insert(bytes.end(), kEnd.begin(), kEnd.end());
    // Every start a few bytes apart, so that the scan starts at every phase.
    for (size_t start = 0; start < 24 && start < bytes.size(); start += 1 + next() % 5) {
      TDataFile& file = OpenWith(bytes);
      TDataFile reference;
      reference.OpenBytes(bytes);
      file.SkipBytes(static_cast<int64_t>(start));
      reference.SkipBytes(static_cast<int64_t>(start));
      int64_t expectedPosition = 0;
      const int expected = SkipBlockByteByByte(reference, expectedPosition);
      ASSERT_EQ(file.SkipBlock(), expected) << "from " << start;
      ASSERT_EQ(file.Tell(), expectedPosition) << "from " << start;
    }
  }
}

// SkipBytes passes bytes inside the read window without copying them; it
// must land where reading the same bytes lands, at the window's edges and
// at the end of the file too.
TEST_P(DataFileReadTest, SkipBytesLandsWhereReadingTheBytesLands) {
  TBytes bytes(150000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  const int64_t size = static_cast<int64_t>(bytes.size());
  struct TCase {
    int64_t Start, Count;
  };
  const TCase cases[] = {
      {0, 0},          {0, 1},          {3, 65533},      {3, 65534},  {65535, 1},      {65536, 65536},
      {65530, 12},     {100, 100000},   {size - 5, 5},   {size - 5, 6}, {size - 5, 1000000}, {size, 4},
      {12, -3},
  };
  for (const TCase& c : cases) {
    TDataFile& file = OpenWith(bytes);
    TDataFile reference;
    reference.OpenBytes(bytes);
    file.SkipBytes(c.Start);
    // The reference reads every byte it passes.
    std::vector<uint8_t> read(bytes.size());
    if (c.Start > 0) reference.ReadBytes(static_cast<int>(c.Start), read.data());
    const int64_t expected = std::max<int64_t>(0, std::min(c.Count, size - c.Start));
    if (expected > 0) reference.ReadBytes(static_cast<int>(expected), read.data());
    EXPECT_EQ(file.SkipBytes(c.Count), expected) << c.Start << " + " << c.Count;
    EXPECT_EQ(file.Tell(), reference.Tell()) << c.Start << " + " << c.Count;
    EXPECT_EQ(file.ReadInt(), reference.ReadInt()) << c.Start << " + " << c.Count;
  }
}

}  // namespace

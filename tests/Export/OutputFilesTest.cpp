// WriteOutputFiles and FileContent on files made of bytes and parts: small
// files go through one buffer, large ones through a mapping that several
// threads fill; both must give the file's bytes in order, each once.
#include "SceneExport.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kMiB = 1u << 20;

// A byte that tells the part and the place in it apart, never 0 (the value
// of space reserved but not written).
uint8_t PatternByte(size_t part, size_t at) { return static_cast<uint8_t>((at * 31 + part * 7) % 251 + 1); }

// Counts the ranges a part is asked for that break its contract.
struct TFillLog {
  std::atomic<int> Calls{0};
  std::atomic<int> Misaligned{0};
};

Export::TFilePart PatternPart(size_t part, size_t size, const std::shared_ptr<TFillLog>& log) {
  return Export::TFilePart{size, [part, size, log](size_t from, size_t count, uint8_t* out) {
                     ++log->Calls;
                     if (from % 4 != 0 || (count % 4 != 0 && from + count != size) || from + count > size)
                       ++log->Misaligned;
                     for (size_t i = 0; i < count; ++i) out[i] = PatternByte(part, from + i);
                   }};
}

}  // namespace

TEST(OutputFilesTest, FilesAreTheirBytesThenTheirPartsInOrder) {
  const struct {
    const char* Name;
    size_t Bytes;
    std::vector<size_t> Parts;
  } cases[] = {
      {"small.glb", 12, {3, kMiB + 6, 1}},           // below the mapped size: one buffer
      {"small.obj", 3 * kMiB + 7, {2}},                // whole ranges of bytes written as they are
      {"large.glb", 10, {5 * kMiB + 2, 1, 3 * kMiB}},  // mapped, parts over several ranges
      {"text.obj", 6 * kMiB + 5, {}},                  // mapped, bytes only
      {"empty.bin", 0, {}},
  };
  const TTempDir folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto log = std::make_shared<TFillLog>();
    Export::TOutputFile file;
    file.Name = c.Name;
    TBytes expected;
    for (size_t i = 0; i < c.Bytes; ++i) file.Bytes.push_back(PatternByte(99, i));
    expected = file.Bytes;
    for (size_t p = 0; p < c.Parts.size(); ++p) {
      file.Parts.push_back(PatternPart(p, c.Parts[p], log));
      for (size_t i = 0; i < c.Parts[p]; ++i) expected.push_back(PatternByte(p, i));
    }
    EXPECT_EQ(Export::FileContent(file), expected);
    std::string error;
    ASSERT_TRUE(Export::WriteOutputFiles(folder.Path.string(), {file}, error)) << error;
    EXPECT_EQ(ReadAll(folder.File(c.Name)), expected);
    EXPECT_EQ(log->Misaligned.load(), 0);
  }
  // Nothing but the files themselves is left in the folder.
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path)) {
    EXPECT_EQ(entry.path().filename().string()[0] == '.', false) << entry.path();
    ++entries;
  }
  EXPECT_EQ(entries, std::size(cases));
}

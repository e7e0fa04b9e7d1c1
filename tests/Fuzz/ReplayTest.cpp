// Every kept fuzz input (fuzz/corpus/<target>) and every minimised finding
// (fuzz/regressions/<target>) replayed through what its fuzz target does
// with one input, so that the normal and the sanitizer builds check them on
// every run. A decoder result that breaks its contract stops the program.
#include "Core/Application.h"
#include "Core/Pictures/Pictures.h"
#include "FuzzInputs.h"
#include "TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kFuzzDir = NADRO_FUZZ_DIR;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files of a folder, in name order; none when it does not exist.
std::vector<fs::path> FilesOf(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file()) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

using TInput = void (*)(const uint8_t*, size_t);

class FuzzReplayTest : public GlobalStateTest {
 protected:
  // Replays every file of fuzz/<kind>/<target>; how many there were.
  size_t Replay(const char* kind, const char* target, TInput input) {
    const std::vector<fs::path> files = FilesOf(kFuzzDir / kind / target);
    for (const fs::path& file : files) {
      SCOPED_TRACE(file.string());
      const std::vector<uint8_t> bytes = ReadBytes(file);
      input(bytes.data(), bytes.size());
      // Whatever the scene, its textures stay within the scene's budget.
      EXPECT_LE(App.Textures.BytesHeld, Pictures::kSceneTextureBudget);
    }
    return files.size();
  }
};

TEST_F(FuzzReplayTest, KeptInputsAndFindingsReplay) {
  const struct {
    const char* Target;
    const char* Corpus;  // the kept corpus the target starts from
    TInput Input;
  } targets[] = {
      {"scene", "scene", FuzzSceneInput}, {"octree", "octree", FuzzOctreeInput},
      {"jpeg", "jpeg", FuzzJpegInput},    {"bmp", "bmp", FuzzBmpInput},
      {"import", "import", FuzzImportInput}, {"convert", "convert", FuzzConvertInput},
      {"export", "scene", FuzzExportInput},
  };
  for (const auto& t : targets) {
    SCOPED_TRACE(t.Target);
    EXPECT_GT(Replay("corpus", t.Corpus, t.Input), 0u) << "no kept corpus";
    Replay("regressions", t.Target, t.Input);
  }
}

}  // namespace

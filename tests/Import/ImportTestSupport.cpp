/*
 * Builds shell command lines for the import tool, the info tool and the viewer, runs them in a
 * folder made for the current test, and turns their results into values to check. SetUp has to
 * create Dir first, and an import has to write the scene before it can be read back or pictured. A
 * bad exit code while reading back is recorded without ending the test, so the caller still gets a
 * value.
 */
#include "ImportTestSupport.h"

#include "ImportTextures.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  // A single quote can't be escaped inside single quotes, so the string is closed, an escaped
  // quote added and the string reopened: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void ImportDirTest::SetUp() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "_" + test->name();
  // Names of parameterized tests contain slashes, which would otherwise nest folders.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  Dir = (fs::path(::testing::TempDir()) / ("nadro_import_" + std::to_string(getpid()) + "_" + name)).string();
  fs::remove_all(Dir);
  fs::create_directories(Dir);
}

void ImportDirTest::TearDown() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing.
  fs::remove_all(Dir, ignored);
}

TProgramRun ImportDirTest::RunZqsImport(const std::string& model, const std::string& scene, const std::string& options) {
  // The options stay unquoted so that "--fps 10" splits into two arguments.
  return RunProgram(Dir, Quoted(NADRO_ZQS_TOOL) + " import " + Quoted(model) + " -o " + Quoted(scene) + " " + options);
}

TJson ImportDirTest::SceneInfo(const std::string& scene) {
  const TProgramRun run = RunProgram(Dir, Quoted(NADRO_ZQS_TOOL) + " info --json " + Quoted(scene));
  EXPECT_EQ(run.Exit, 0) << run.Err;
  // With exceptions off, malformed output yields a discarded value instead of throwing.
  return TJson::parse(run.Out, nullptr, false);
}

TImage ImportDirTest::Screenshot(const std::string& scene) {
  const std::string png = (fs::path(Dir) / "shot.png").string();
  // Under AddressSanitizer, LeakSanitizer's thread tracer crashes at the
  // viewer's exit for some scenes (a null read while it walks the threads
  // Mesa's software renderer leaves), which ends the run with exit code 1
  // though nothing leaked. The viewer's own run tests keep the leak check;
  // these take the picture.
  const TProgramRun run =
      RunProgram(Dir, "SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 " +
                          Quoted(NADRO_VIEWER) + " " + Quoted(scene) + " --headless --frames 3 --screenshot " +
                          Quoted(png));
  EXPECT_EQ(run.Exit, 0) << run.Err;
  std::ifstream in(png, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TTexturePicture picture;
  std::string error;
  if (!DecodePicture(bytes.data(), bytes.size(), picture, error)) return TImage();
  return picture.Rgb;
}

void ImportDirTest::WriteText(const std::string& name, const std::string& text) {
  std::ofstream out(fs::path(Dir) / name, std::ios::binary);
  out << text;
}

bool IsPowerOfTwo(const TJson& value) {
  const int n = value.get<int>();
  // 64 & 63 is 0, while 96 & 95 leaves 64; zero would pass the mask, hence n > 0.
  return n > 0 && (n & (n - 1)) == 0;
}

double CoveredShare(const TImage& image) {
  const int top = image.Height / 16;  // the overlay's line
  size_t covered = 0, total = 0;
  for (int y = top; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x, ++total) {
      const uint8_t* p = image.At(x, y);
      // A channel sum up to 24, such as (8, 8, 8), still counts as black.
      if (p[0] + p[1] + p[2] > 24) ++covered;
    }
  // An empty image gives 0, which fails a caller's lower bound.
  return total == 0 ? 0.0 : static_cast<double>(covered) / static_cast<double>(total);
}

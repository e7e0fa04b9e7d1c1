// Texture files that claim huge pictures: each is a texture that cannot be
// loaded, with one "Error" box naming the file and the reason, and loading
// it costs no more than a few megabytes.
#include "Core/Application.h"
#include "Core/Pictures/Pictures.h"
#include "Core/Scene.h"
#include "Core/TextureFiles.h"
#include "Core/ZQFiles/LoadScene.h"
#include "Pictures.h"
#include "TempFiles.h"
#include "TestSupport.h"

#include <GL/gl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {


// Hands oversized, damaged or budget-breaking picture files to TTexture::LoadTexture and compares
// the result, the message boxes and the bytes held with what each case expects. Where memory use
// is measured, the load runs in a forked child that sends its result, growth and box texts back
// through a pipe. The budget test sets App.Textures.BytesHeld by hand before each load, and the
// context test takes its limit from the current GL context. The last test swaps the disk for files
// held in memory, and ends that with a null pointer.
struct TLoad {
  int Result = 0;
  long GrowthKb = -1;  // peak resident size of the loading process, above its size at the start
  std::string Boxes;   // caption: text, one a line
};

// Loads path as a texture in a child process, so that the peak resident
// size measures this load alone.
TLoad LoadInChild(const std::string& path) {
  int pipeEnds[2];
  // The default TLoad has a GrowthKb of -1, which fails the caller's check for at least 0, so a
  // load that was not measured cannot pass as a cheap one.
  if (::pipe(pipeEnds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    // ru_maxrss is a high-water mark that does not fall when memory is freed. The difference of
    // two readings therefore also shows buffers that LoadTexture released before it returned.
    rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    std::string boxes;
    // Set in the child's own copy of the process, so the parent's hook and its list of boxes stay
    // as they were.
    Platform::SetMessageBoxHook([&boxes](const Platform::TMessageBoxRecord& box) {
      boxes += box.Caption + ": " + box.Text + "\n";
      return Platform::TBoxAnswer::Ok;
    });
    int result = 0;
    {
      TTexture texture;
      result = texture.LoadTexture(path.c_str());
    }
    rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    // Two numbers, a line break, then the boxes, for example "-1 120", then "Error: ..." on the
    // next line. The parent parses exactly this layout.
    const std::string report =
        std::to_string(result) + " " + std::to_string(after.ru_maxrss - before.ru_maxrss) + "\n" + boxes;
    // A short write ends the child with status 1, and the parent then discards the report. _exit
    // keeps the child from returning into the test runner and running the remaining tests a second
    // time.
    const bool written = ::write(pipeEnds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  std::string report;
  char buffer[512];
  // read returns 0 only when no write end is open, which is why the parent closes its own first.
  // Draining the pipe before waitpid also keeps a child with a long report from blocking on a full
  // pipe while the parent waits for it.
  for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(got));
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  TLoad load;
  // A child that crashed or could not send its report gives the default TLoad, not half-read
  // numbers.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return load;
  std::istringstream in(report);
  in >> load.Result >> load.GrowthKb;
  // Skips the line break after the growth, so that Boxes begins with the first caption.
  in.ignore(1);
  // Box texts contain line breaks, so the delimiter is a NUL and everything left in the report is
  // taken.
  std::getline(in, load.Boxes, '\0');
  return load;
}

// The palette is 256 entries of 4 bytes and the pixel data is 2 bytes, so the file stays near a
// kilobyte whatever size it claims.
std::vector<uint8_t> Rle8Claiming(int32_t width, int32_t height) {
  return BuildBmp({width, height, 8, 1, 0, 40, std::vector<uint8_t>(1024, 0x40), {0, 1}});
}

// A real 8 x 8 picture. The cases then change only the claimed size or the number of scans, so the
// rest of the file is valid.
std::vector<uint8_t> SmallJpeg(TJpegKind kind = TJpegKind::Rgb, bool progressive = false) {
  return EncodeJpeg(TTestPicture::Rows(8, std::vector<std::vector<uint8_t>>(8, {90, 60, 30})), kind, progressive);
}

using HostileTextureTest = GlobalStateTest;

TEST_F(HostileTextureTest, HugePicturesAreRefusedWithOneBoxAndLittleMemory) {
  TTempDir folder;
  // 8000 x 8000 passes the side limit of 8192, but its 64000000 pixels take 192000000 bytes at
  // three bytes each, over 67108864. At one byte a pixel they would fit, so rlebytes.bmp shows
  // that the decoded size counts, not the palette indices.
  const struct {
    const char* Name;
    std::vector<uint8_t> File;
    const char* Reason;
  } cases[] = {
      {"side.jpg", WithJpegSize(SmallJpeg(), 26800, 26800), "26800 x 26800 pixels, more than 8192 a side"},
      {"deep.jpg", WithJpegSize(SmallJpeg(TJpegKind::Cmyk, true), 65500, 65500),
       "65500 x 65500 pixels, more than 8192 a side"},
      {"bytes.jpg", WithJpegSize(SmallJpeg(), 8000, 8000), "8000 x 8000 pixels, more than 67108864 bytes decoded"},
      {"scans.jpg", WithJpegScans(SmallJpeg(TJpegKind::Rgb, true), 300), "more than 256 scans"},
      {"side.bmp", BuildBmp({40000, 40000, 24, 0, 0, 40, {}, {}}), "40000 x 40000 pixels, more than 8192 a side"},
      {"rle.bmp", Rle8Claiming(60000, 50000), "60000 x 50000 pixels, more than 8192 a side"},
      {"rlebytes.bmp", Rle8Claiming(8000, 8000), "8000 x 8000 pixels, more than 67108864 bytes decoded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = folder.Write(c.Name, c.File);
    const TLoad load = LoadInChild(path);
    EXPECT_EQ(load.Result, -1);
    // The whole text is compared, so a second box would fail the case as surely as a wrong reason.
    EXPECT_EQ(load.Boxes, "Error: Unable to load texture " + path + ": " + c.Reason + ".\n");
    EXPECT_GE(load.GrowthKb, 0);
    // 8192 kB is far below what the claims would need: 40000 x 40000 at three bytes a pixel is 4.8
    // GB.
    EXPECT_LT(load.GrowthKb, 8 * 1024) << "kB above the size at the start";
    RecordProperty(std::string("peak_kB_") + c.Name, static_cast<int>(load.GrowthKb));
  }
}

TEST_F(HostileTextureTest, TheScenesTexturesShareOneBudget) {
  TTempDir folder;
  LoadScene(TSceneSource::Empty());
  const std::vector<uint8_t> bmp = EncodeBmp(TTestPicture::Rows(8, std::vector<std::vector<uint8_t>>(8, {1, 2, 3})));
  const std::string path = folder.Write("t.bmp", bmp);
  const std::string refused = "Unable to load texture " + path + ": more than " +
                              std::to_string(Pictures::kSceneTextureBudget) + " bytes of textures in the scene.";
  const struct {
    const char* Name;
    // A load is charged for the file's bytes and for the decoded picture, here 8 * 8 * 3 = 192
    // bytes. The first two cases are one byte short at each of these steps, and the third fits
    // exactly.
    uint64_t Left;  // budget left before the load
    int Result;
    std::vector<std::string> Boxes;
  } cases[] = {
      {"the file does not fit", bmp.size() - 1, -1, {refused}},
      {"the picture does not fit", bmp.size() + 8 * 8 * 3 - 1, -1, {refused}},
      {"both fit", bmp.size() + 8 * 8 * 3, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Boxes.Clear();
    App.Textures.BytesHeld = Pictures::kSceneTextureBudget - c.Left;
    TTexture texture;
    EXPECT_EQ(texture.LoadTexture(path.c_str()), c.Result);
    EXPECT_EQ(Boxes.Texts(), c.Boxes);
  }
  // The last case filled its gap to the byte. Its texture is already destroyed here, so destroying
  // a TTexture does not give its bytes back.
  EXPECT_EQ(App.Textures.BytesHeld, Pictures::kSceneTextureBudget);
  // A new scene starts with the whole budget.
  LoadScene(TSceneSource::Empty());
  EXPECT_EQ(App.Textures.BytesHeld, 0u);
  // Loading through the scene's texture list is charged the same sum as loading a TTexture
  // directly.
  EXPECT_GE(App.Textures.FindOrAddTexture(path.c_str(), nullptr), 0);
  EXPECT_EQ(App.Textures.BytesHeld, bmp.size() + 8 * 8 * 3);
}

using HostileTextureGLTest = GLWindowTest;

TEST_F(HostileTextureGLTest, TheContextsLargestTextureIsTheLimit) {
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  ASSERT_GT(largest, 0);
  TTempDir folder;
  // Wider than the cap without a context, within this context's largest.
  if (largest > Pictures::kNoContextMaxSide + 8) {
    // Eight rows keep the decoded size small, so only the side limit is tested. The file still has
    // scan data for just 8 x 8 pixels and is expected to load all the same.
    const std::string wide = folder.Write("wide.jpg", WithJpegSize(SmallJpeg(), Pictures::kNoContextMaxSide + 8, 8));
    TTexture texture;
    EXPECT_EQ(texture.LoadTexture(wide.c_str()), 1);
    EXPECT_NE(texture.GLName, 0u);
    EXPECT_TRUE(Boxes.Boxes().empty());
  }
  // A JPEG stores each side in 16 bits, so largest + 1 can be written only while it is at most
  // 65535.
  if (largest < 65535) {
    const std::string over = folder.Write("over.jpg", WithJpegSize(SmallJpeg(), static_cast<uint16_t>(largest + 1), 8));
    TTexture texture;
    EXPECT_EQ(texture.LoadTexture(over.c_str()), -1);
    EXPECT_EQ(texture.GLName, 0u);
    EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{"Unable to load texture " + over + ": " + std::to_string(largest + 1) +
                                                      " x 8 pixels, more than " + std::to_string(largest) + " a side."});
  }
}

}  // namespace

namespace {

using TextureFileSetTest = GlobalStateTest;

// The fuzz targets' way to textures: files held in memory, by exact name,
// and nothing read from the disk.
TEST_F(TextureFileSetTest, TexturesComeFromTheSetAlone) {
  const std::vector<uint8_t> bmp = EncodeBmp(TTestPicture::Rows(2, {{1, 2, 3}, {4, 5, 6}}));
  const TTextureFileSet files{{"set/t.bmp", bmp}, {"set/bad.jpg", {'n', 'o'}}};
  UseTextureFiles(&files);
  const struct {
    const char* Path;
    int Result;
    // The bytes stay in the texture even when decoding fails: bad.jpg gives -1 but keeps its 2
    // bytes. A missing file keeps none, and its result depends on the kind: -1 for a BMP, 0 for a
    // JPEG.
    size_t Kept;
    std::vector<std::string> Boxes;
  } cases[] = {
      {"set/t.bmp", 1, bmp.size(), {}},
      {"set/bad.jpg", -1, 2, {"Not a JPEG file: starts with 0x6e 0x6f"}},
      {"set/T.BMP", -1, 0, {"Failed to open DIB file set/T.BMP.\n"}},
      {"set/none.jpg", 0, 0, {"Unable to load JPG File!"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    Boxes.Clear();
    TTexture texture;
    EXPECT_EQ(texture.LoadTexture(c.Path), c.Result);
    EXPECT_EQ(texture.File.Size, c.Kept);
    EXPECT_EQ(Boxes.Texts(), c.Boxes);
  }
  // The set is a local object that is destroyed when the test returns, so its use ends here.
  UseTextureFiles(nullptr);
}

}  // namespace

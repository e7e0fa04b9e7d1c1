// The built viewer run as a program: a headless run that ends after its
// frames and leaves a screenshot, and the command line's failures.
#include "Pictures.h"
#include "ShellScene.h"
#include "TestSupport.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TRun = TProgramRun;

// The process ID keeps test programs that run side by side apart, while two calls with one name in
// the same process give the same path. Callers put the extension after it, so "nadro_shot" becomes
// nadro_shot_<pid>.png. Nothing is created here.
std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()))).string();
}

// Runs nadro with arguments (already quoted for the shell) in the run
// directory, after prefix (an environment for it).
TRun RunViewer(const std::string& arguments, const std::string& prefix = "") {
  return RunProgram(NADRO_RUN_DIR, prefix + "'" + NADRO_VIEWER + "' " + arguments);
}

struct TPicture {
  int Width = 0;
  int Height = 0;
  size_t Colours = 0;  // distinct colours
};

TPicture ReadPicture(const std::string& path) {
  TPicture picture;
  TTestPicture image;
  if (!ReadPng(path, image)) return picture;
  picture.Width = image.Width;
  picture.Height = image.Height;
  std::set<uint32_t> colours;
  const std::vector<uint8_t>& rgb = image.Rgb;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) colours.insert(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
  picture.Colours = colours.size();
  return picture;
}

}  // namespace

TEST(ViewerRunTest, HeadlessRunEndsAfterItsFramesWithAScreenshot) {
  const std::string shot = TempPath("nadro_shot") + ".png";
  const TRun run = RunViewer("--headless --frames 30 --screenshot '" + shot + "' '" + CameraScenePath() + "'");
  EXPECT_EQ(run.Exit, 0) << run.Err;
  const TPicture picture = ReadPicture(shot);
  EXPECT_EQ(picture.Width, 640);
  EXPECT_EQ(picture.Height, 480);
  std::filesystem::remove(shot);
}

TEST(ViewerRunTest, FailuresSayWhyInOneLine) {
  struct TCase {
    std::string Arguments;
    int ExitCode;  // -2: any non-zero code
    std::string Says;
  };
  const TCase cases[] = {
      {"--bogus", 2, "unknown option '--bogus'"},
      {"--frames", 2, "--frames needs a value"},
      // Outputs are refused before the run: a missing folder, an ending
      // that does not fit what is written.
      {"--headless --frames 2 --screenshot /nonexistent-dir/x.png '" + CameraScenePath() + "'", 2,
       "nadro: cannot write screenshot /nonexistent-dir/x.png: the folder /nonexistent-dir does not exist"},
      {"--headless --frames 2 --screenshot x.jpg '" + CameraScenePath() + "'", 2,
       "nadro: cannot write screenshot x.jpg: the output must end in .png"},
      {"--headless --frames 2 --record walk.png '" + CameraScenePath() + "'", 2,
       "nadro: cannot write walk walk.png: the output must end in .txt"},
  };
  for (const TCase& c : cases) {
    const TRun run = RunViewer(c.Arguments);
    if (c.ExitCode == -2) {
      EXPECT_GT(run.Exit, 0) << c.Arguments;
    } else {
      EXPECT_EQ(run.Exit, c.ExitCode) << c.Arguments;
    }
    EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err;
  }
}

// 1 whenever the scene could not be shown, whatever the reason.
TEST(ViewerRunTest, ExitCodeOneWhenTheSceneCannotBeShown) {
  const std::string noCamera = TempPath("nadro_no_camera") + ".zqs";
  TZQSWriter w;
  w.Version(4000);
  w.Save(noCamera);
  struct TCase {
    std::string Scene;
    std::string Says;
  };
  // The first scene is never written; the second is a file with a version and no objects.
  const TCase cases[] = {
      {TempPath("nadro_missing") + ".zqs", "File not found!"},
      {noCamera, "Ve scene nebyla nalezena zadna kamera. To je konec.."},
  };
  for (const TCase& c : cases) {
    const TRun run = RunViewer("--headless --frames 5 '" + c.Scene + "'");
    EXPECT_EQ(run.Exit, 1) << c.Scene;
    EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
  }
  std::filesystem::remove(noCamera);
}

// --log: the log's entries reach the file as they are made, each ending in
// "|"; --stats: one line at the end.
TEST(ViewerRunTest, LogFileAndStats) {
  const std::string log = TempPath("nadro_log") + ".txt";
  const TRun run = RunViewer("--headless --frames 3 --stats --log '" + log + "' '" + CameraScenePath() + "'");
  EXPECT_EQ(run.Exit, 0) << run.Err;
  const std::string text = ReadTextFile(log);
  EXPECT_NE(text.find(" - Entering: Loading ZQS File|"), std::string::npos) << text;
  EXPECT_NE(text.find(" - Exiting: Loading ZQS File - Succes|"), std::string::npos) << text;
  EXPECT_NE(text.find("Line: 44 - Entering: CreateDIDevice()|"), std::string::npos) << text;
  // Searching backwards from position 0 can match at the start alone, so nothing may be printed to
  // the error output before the statistics.
  EXPECT_EQ(run.Err.rfind("nadro: 3 frames in ", 0), 0u) << run.Err;
  EXPECT_NE(run.Err.find("camera from (0.000 0.000 0.000) to (0.000 0.000 0.000)\n"), std::string::npos) << run.Err;
  std::filesystem::remove(log);

  // The code is 2, as for a wrong option, and not the 1 of a scene that cannot be shown.
  const TRun unwritable = RunViewer("--headless --frames 1 --log /nonexistent-dir/log.txt");
  EXPECT_EQ(unwritable.Exit, 2);
  EXPECT_NE(unwritable.Err.find("cannot write log file /nonexistent-dir/log.txt"), std::string::npos);
}

// The thumbnail a file manager asks for: run as one runs it, with nothing
// in the environment but PATH (no display, no home folder), it draws the
// demo's start view at the asked size, the start window's shape.
TEST(ViewerRunTest, ThumbnailIsTheStartViewAtTheAskedSize) {
  const std::string demo = std::string(NADRO_RUN_DIR) + "/nadro/nadro22h.zqs";
  const struct {
    int Size, Width, Height;
  } cases[] = {{128, 128, 96}, {256, 256, 192}, {33, 33, 24}};
  for (const auto& c : cases) {
    const std::string picture = TempPath("nadro_thumb") + ".png";
    const TRun run = RunViewer("--thumbnail " + std::to_string(c.Size) + " '" + demo + "' '" + picture + "'",
                               "env -i PATH=/usr/bin:/bin ");
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    const TPicture image = ReadPicture(picture);
    EXPECT_EQ(image.Width, c.Width);
    EXPECT_EQ(image.Height, c.Height);
    // Not blank: the bricks, tiles and sign of the lobby give many colours.
    EXPECT_GT(image.Colours, 50u) << c.Size;
    std::filesystem::remove(picture);
  }
}

// A scene that cannot be drawn whole gives exit code 1, one line, and no
// picture; a file already at the output's name stays as it was.
TEST(ViewerRunTest, ThumbnailOfASceneThatCannotBeDrawnGivesNoPicture) {
  const std::string demoBytes = ReadTextFile(std::string(NADRO_RUN_DIR) + "/nadro/nadro22h.zqs");
  const std::string cut = TempPath("nadro_cut") + ".zqs";
  std::ofstream(cut, std::ios::binary) << demoBytes.substr(0, demoBytes.size() / 2);
  const std::string text = TempPath("nadro_text") + ".zqs";
  std::ofstream(text) << "not a scene at all\n";
  const std::string picture = TempPath("nadro_thumb_old") + ".png";
  for (const std::string& scene : {cut, text, TempPath("nadro_missing") + ".zqs"}) {
    std::ofstream(picture) << "old";
    const TRun run = RunViewer("--thumbnail 128 '" + scene + "' '" + picture + "'", "env -i PATH=/usr/bin:/bin ");
    EXPECT_EQ(run.Exit, 1) << scene;
    EXPECT_EQ(run.Err.rfind("nadro: no thumbnail of " + scene + ": ", 0), 0u) << run.Err;
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err;
    EXPECT_EQ(ReadTextFile(picture), "old") << scene;
  }
  for (const std::string& file : {cut, text, picture}) std::filesystem::remove(file);

  // A scene named like a picture is not drawn over itself.
  const std::string scene = TempPath("nadro_scene") + ".png";
  std::ofstream(scene, std::ios::binary) << demoBytes;
  const TRun itself = RunViewer("--thumbnail 128 '" + scene + "' '" + scene + "'");
  EXPECT_EQ(itself.Exit, 2);
  EXPECT_NE(itself.Err.find("it is the input"), std::string::npos) << itself.Err;
  EXPECT_EQ(ReadTextFile(scene), demoBytes);
  std::filesystem::remove(scene);
}

TEST(ViewerRunTest, HelpAndVersion) {
  EXPECT_EQ(RunViewer("--help").Exit, 0);
  EXPECT_EQ(RunViewer("--version").Exit, 0);
}

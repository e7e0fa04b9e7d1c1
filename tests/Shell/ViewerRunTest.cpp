// The built viewer run as a program: a headless run that ends after its
// frames and leaves a screenshot, and the command line's failures.
#include "ShellScene.h"
#include "TestSupport.h"

#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using TRun = TProgramRun;

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()))).string();
}

// Runs nadro with arguments (already quoted for the shell) in the run directory.
TRun RunViewer(const std::string& arguments) {
  return RunProgram(NADRO_RUN_DIR, std::string("'") + NADRO_VIEWER + "' " + arguments);
}

bool PngSize(const std::string& path, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  png_image_free(&image);
  return true;
}

}  // namespace

TEST(ViewerRunTest, HeadlessRunEndsAfterItsFramesWithAScreenshot) {
  const std::string shot = TempPath("nadro_shot") + ".png";
  const TRun run = RunViewer("--headless --frames 30 --screenshot '" + shot + "' '" + CameraScenePath() + "'");
  EXPECT_EQ(run.Exit, 0) << run.Err;
  int width = 0, height = 0;
  ASSERT_TRUE(PngSize(shot, width, height));
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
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
  EXPECT_EQ(run.Err.rfind("nadro: 3 frames in ", 0), 0u) << run.Err;
  EXPECT_NE(run.Err.find("camera from (0.000 0.000 0.000) to (0.000 0.000 0.000)\n"), std::string::npos) << run.Err;
  std::filesystem::remove(log);

  const TRun unwritable = RunViewer("--headless --frames 1 --log /nonexistent-dir/log.txt");
  EXPECT_EQ(unwritable.Exit, 2);
  EXPECT_NE(unwritable.Err.find("cannot write log file /nonexistent-dir/log.txt"), std::string::npos);
}

TEST(ViewerRunTest, HelpAndVersion) {
  EXPECT_EQ(RunViewer("--help").Exit, 0);
  EXPECT_EQ(RunViewer("--version").Exit, 0);
}

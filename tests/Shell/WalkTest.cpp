// Recorded walks: the file's text, the timedemo's figures, a replay in the
// loop, and --record and --timedemo run as a user would.
#include "Core/Application.h"
#include "Core/Scene.h"
#include "Platform/KeyCodes.h"
#include "Render/Render.h"
#include "Shell/Walk.h"
#include "ShellScene.h"
#include "TestSupport.h"

#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace KeyCode;

namespace {

// Elements 12 to 14 hold the translation, the column-major layout OpenGL uses, and the rest stays
// identity: Placed(1, 2, 3) is an unturned pose at x 1, y 2, z 3.
TMatrix Placed(float x, float y, float z) {
  TMatrix m = IdentityMatrix();
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

TEST(WalkTest, TextGivesBackEveryKeyAndEveryFloatExactly) {
  // A fixed seed draws the same frames in every run, so a failure can be repeated.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> number(-1000, 1000);
  std::vector<TWalkFrame> frames(40);
  for (TWalkFrame& frame : frames) {
    // Dividing by 7 gives values that seldom have a short decimal form, so a writer that dropped
    // digits would be caught.
    for (int i = 0; i < 16; ++i) frame.Camera[i] = number(random) / 7.0f;
    // Draws may repeat, so a frame holds one to five keys, each from 0 to 255, the range the
    // parser accepts.
    for (int k = 0; k < 5; ++k) frame.Keys.set(random() % 256);
    frame.WindowKeys.set(random() % 256);
  }
  // Frame 0 holds no key in either set, which covers the "-" written for an empty set; the last
  // check of this test looks for it.
  frames[0].Keys.reset();
  frames[0].WindowKeys.reset();
  frames[1].Camera[3] = -0.0f;
  std::vector<TWalkFrame> back;
  std::string error;
  ASSERT_TRUE(ParseWalk(FormatWalk(frames), back, error)) << error;
  ASSERT_EQ(back.size(), frames.size());
  for (std::size_t f = 0; f < frames.size(); ++f) {
    EXPECT_EQ(back[f].Keys, frames[f].Keys) << f;
    EXPECT_EQ(back[f].WindowKeys, frames[f].WindowKeys) << f;
    // Compared with EXPECT_EQ because EXPECT_FLOAT_EQ would let a difference of a few units in the
    // last place pass.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(back[f].Camera[i], frames[f].Camera[i]) << f << " " << i;
  }
  // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
  EXPECT_EQ(FormatWalk(frames).rfind("nadro walk 1\nkeys=- window=- camera=", 0), 0u);
}

TEST(WalkTest, TextThatIsNoWalkSaysWhichLine) {
  // The identity matrix as sixteen numbers. The leading space lets it follow the key fields
  // directly, and appending " 7" makes a seventeenth number.
  const std::string camera = " camera=1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
  struct TCase {
    std::string Text;
    std::string Says;
  };
  const TCase cases[] = {
      {"", "line 1: not a walk file"},
      {"nadro walk 2\n", "line 1: not a walk file"},
      {"nadro walk 1\n", "the walk has no frames"},
      {"# a comment\n\nnadro walk 1\nkeys=30 window=-" + camera + "\nkeys=30 window=-", "line 5: expected"},
      {"nadro walk 1\nkeys=256 window=-" + camera, "line 2: expected"},
      {"nadro walk 1\nkeys=1,,2 window=-" + camera, "line 2: expected"},
      {"nadro walk 1\nkeys=- window=-" + camera + " 7", "line 2: expected"},
      {"nadro walk 1\nkeys=- window=- camera=1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 x", "line 2: expected"},
      {"nadro walk 1\nkeys=- window=- camera=1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 inf", "line 2: expected"},
      {"nadro walk 1\nwindow=- keys=-" + camera, "line 2: expected"},
  };
  for (const TCase& c : cases) {
    std::vector<TWalkFrame> frames;
    std::string error;
    EXPECT_FALSE(ParseWalk(c.Text, frames, error)) << c.Text;
    EXPECT_EQ(error.rfind(c.Says, 0), 0u) << c.Text << " -> " << error;
  }
  std::vector<TWalkFrame> frames;
  std::string error;
  // The accepted counterpart: Windows line ends, and two keys in one list.
  EXPECT_TRUE(ParseWalk("nadro walk 1\r\nkeys=1,200 window=27" + camera + "\r\n", frames, error)) << error;
}

TEST(WalkTest, ReportGivesTheFrameTimeFigures) {
  std::vector<double> seconds;
  // Falling order means the report has to rank the times itself. They add up to 5050 ms, and 100 /
  // 5.05 gives 19.8 frames a second. The median is the 50th smallest time, 50 ms, not the 50.5 ms
  // halfway between the middle two.
  for (int i = 100; i >= 1; --i) seconds.push_back(i / 1000.0);  // 1 .. 100 ms, in any order
  EXPECT_EQ(TimedemoReport(seconds),
            "timedemo: 100 frames, 5.050 s, 19.8 frames a second; frame time min 1.00 ms, median 50.00 ms, "
            "99th percentile 99.00 ms, max 100.00 ms\n");
  // With a single frame every rank falls on that one time, and 1 / 0.004 gives 250 frames a
  // second.
  EXPECT_EQ(TimedemoReport({0.004}),
            "timedemo: 1 frames, 0.004 s, 250.0 frames a second; frame time min 4.00 ms, median 4.00 ms, "
            "99th percentile 4.00 ms, max 4.00 ms\n");
}

class WalkLoopTest : public ShellWindowTest {};

// The recorded keys act as pressed keys (F1 here), the camera stands where
// the walk puts it, and the loop ends with the walk's last frame.
TEST_F(WalkLoopTest, ReplayPressesTheKeysPlacesTheCameraAndEnds) {
  // Frame f stands at x = f, so the last place, (3, 2, 3), differs from the others and from the
  // origin where the scene's camera starts.
  std::vector<TWalkFrame> walk(4);
  for (int f = 0; f < 4; ++f) walk[static_cast<std::size_t>(f)].Camera = Placed(static_cast<float>(f), 2, 3);
  walk[1].WindowKeys.set(VK_F1);
  walk[2].Keys.set(DIK_A);  // the walk's place wins over the step the key made
  StartWalkReplay(walk);
  int frames = 0;
  // The hook keeps the latest count of drawn frames. The test sets no frame limit, so a count of 4
  // shows that the walk ended the loop.
  SetPassHook([&frames](int drawn) { frames = drawn; });
  EXPECT_EQ(RunMainLoop(), kExitShown);
  EXPECT_EQ(frames, 4);
  EXPECT_EQ(ShowOverlay, 0);
  const TSceneObject* camera = App.FindObject("11");
  ASSERT_NE(camera, nullptr);
  // All sixteen elements must match exactly: the step from the key in frame 2 may leave no trace.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(camera->Matrix[i], walk[3].Camera[i]) << i;
  ASSERT_EQ(WalkFrameTimes().size(), 4u);
  for (double seconds : WalkFrameTimes()) EXPECT_GT(seconds, 0);
}

// The process ID keeps test programs running at the same time from sharing a file.
std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()))).string();
}

// Only the viewer's path is quoted here; callers quote the paths inside arguments themselves.
TProgramRun RunViewer(const std::string& arguments) {
  return RunProgram(NADRO_RUN_DIR, std::string("'") + NADRO_VIEWER + "' " + arguments);
}

TEST(WalkRunTest, RecordedRunReplaysHeadlessWithItsFigures) {
  const std::string walk = TempPath("nadro_walk") + ".txt";
  const TProgramRun record = RunViewer("--headless --frames 5 --record '" + walk + "' '" + CameraScenePath() + "'");
  ASSERT_EQ(record.Exit, 0) << record.Err;
  std::vector<TWalkFrame> frames;
  std::string error;
  ASSERT_TRUE(LoadWalk(walk.c_str(), frames, error)) << error;
  EXPECT_EQ(frames.size(), 5u);

  // The walk moved by hand: the replay leaves the camera at its last place.
  frames.back().Camera = Placed(1, 2, 3);
  ASSERT_TRUE(SaveWalk(walk.c_str(), frames, error)) << error;
  // No --frames is given, so the five frames reported come from the walk. The timedemo's figures
  // go to standard output and the --stats line to standard error, hence the checks on both.
  const TProgramRun replay = RunViewer("--headless --stats --timedemo '" + walk + "' '" + CameraScenePath() + "'");
  EXPECT_EQ(replay.Exit, 0) << replay.Err;
  EXPECT_EQ(replay.Out.rfind("timedemo: 5 frames, ", 0), 0u) << replay.Out;
  EXPECT_NE(replay.Out.find("99th percentile"), std::string::npos) << replay.Out;
  EXPECT_NE(replay.Err.find("to (1.000 2.000 3.000)"), std::string::npos) << replay.Err;
  std::filesystem::remove(walk);

  struct TCase {
    std::string Arguments;
    std::string Says;
  };
  const TCase failures[] = {
      {"--headless --timedemo /nonexistent-dir/walk.txt", "nadro: cannot replay walk /nonexistent-dir/walk.txt: "},
      {"--timedemo a.txt --record b.txt", "give one of them"},
      {"--headless --frames 1 --record /nonexistent-dir/walk.txt '" + CameraScenePath() + "'",
       "nadro: cannot write walk /nonexistent-dir/walk.txt: "},
  };
  for (const TCase& c : failures) {
    const TProgramRun run = RunViewer(c.Arguments);
    EXPECT_NE(run.Exit, 0) << c.Arguments;
    EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
  }
}

// "--timedemo demo" replays the tour beside the demo the viewer shows (here
// the run directory's; the install check runs the installed one from an
// empty folder).
TEST(WalkRunTest, TimedemoDemoReplaysTheDemoTour) {
  // The frame limit cuts the tour short, so the report counts 3 frames.
  const TProgramRun run = RunViewer("--headless --frames 3 --timedemo demo");
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Out.rfind("timedemo: 3 frames, ", 0), 0u) << run.Out;
}

// The tour that `zqs demo` writes beside the demo scene: every frame a
// place, and it ends in the lobby.
TEST(WalkRunTest, DemoTourIsAWalk) {
  const std::string dir = TempPath("nadro_demo_walk");
  const TProgramRun demo = RunProgram(NADRO_RUN_DIR, std::string("'") + NADRO_ZQS_TOOL + "' demo '" + dir + "'");
  ASSERT_EQ(demo.Exit, 0) << demo.Err;
  std::vector<TWalkFrame> frames;
  std::string error;
  ASSERT_TRUE(LoadWalk((dir + "/nadro/demo-walk.txt").c_str(), frames, error)) << error;
  EXPECT_GT(frames.size(), 500u);
  // Element 12 is the camera's x: the tour starts at 0 and ends at -3.
  EXPECT_EQ(frames.front().Camera[12], 0.0f);
  EXPECT_FLOAT_EQ(frames.back().Camera[12], -3.0f);
  std::filesystem::remove_all(dir);
}

}  // namespace

// The desktop's ways in: mouse look with the right button, a .zqs file
// dropped on the window, and the F12 screenshot.
#include "Core/Application.h"
#include "Core/Navigation/Navigation.h"
#include "Core/Scene.h"
#include "Platform/KeyCodes.h"
#include "Platform/Platform.h"
#include "Platform/TestHooks.h"
#include "Render/Render.h"
#include "Shell/Shell.h"
#include "ShellScene.h"
#include "TempFiles.h"
#include "TestSupport.h"

#include <GL/gl.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Platform;
namespace fs = std::filesystem;

namespace {

class DesktopInputTest : public ShellWindowTest {
 protected:
  void SetUp() override {
    ShellWindowTest::SetUp();
    StartDirectory = fs::current_path();
    Temp = std::make_unique<TTempDir>();
    Dir = Temp->Path;
  }
  void TearDown() override {
    fs::current_path(StartDirectory);  // a dropped scene enters its own folder
    Temp.reset();
    ShellWindowTest::TearDown();
  }
  // Runs the loop for frames frames; onPass sees every pass.
  void RunFrames(int frames, std::function<void(int framesDrawn)> onPass = {}) {
    RunOptions.FrameLimit = frames;
    SetPassHook(std::move(onPass));
    RunMainLoop();
  }
  TSceneObject* Camera() { return App.FindObject(App.CurrentCamera); }

  // One press of F12 in the first frame, on a driven clock that stands still
  // but for 1999 ms at the end of frame 3 and 1 ms more at the end of frame
  // 5 (before the notice is read): what the overlay's notice and the
  // window's title were at the end of each of 8 frames.
  struct TShotNotices {
    std::vector<std::string> Notices;
    std::vector<std::string> Titles;
  };
  TShotNotices PressF12() {
    const std::string folder = Dir.string();
    RunOptions.ShotFolder = folder.c_str();
    TDrivenClock clock;
    DriveClock(&clock);
    TShotNotices seen;
    InjectKey(MainWindow, 0x45, true);  // F12
    RunFrames(8, [&](int frames) {
      if (frames == 1) InjectKey(MainWindow, 0x45, false);
      clock.Counter += clock.Frequency / 60;
      if (frames == 3) clock.Ticks += 1999;
      if (frames == 5) clock.Ticks += 1;
      seen.Notices.push_back(OverlayNotice() != nullptr ? OverlayNotice() : "");
      seen.Titles.push_back(DescribeWindow(MainWindow).Title);
    });
    DriveClock(nullptr);
    return seen;
  }
  // The one screenshot's "saved NAME".
  std::string SavedName() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Dir)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? "" : "saved " + names[0];
  }

  fs::path StartDirectory;
  std::unique_ptr<TTempDir> Temp;
  fs::path Dir;
};

TEST_F(DesktopInputTest, RightButtonHeldTurnsAndPitchesByThePixel) {
  TSceneObject* camera = Camera();
  ASSERT_NE(camera, nullptr);
  std::vector<TVector3> axes;
  RunFrames(6, [&](int frames) {
    if (frames == 1) {
      InjectMouseMove(MainWindow, 300, 200);  // no button: nothing
      InjectRightButton(MainWindow, true, 300, 200);
      InjectMouseMove(MainWindow, 320, 200);
      InjectMouseMove(MainWindow, 350, 200);  // 50 pixels right in one frame
    }
    if (frames == 2) InjectMouseMove(MainWindow, 350, 225);  // then 25 down
    if (frames == 3) {
      InjectRightButton(MainWindow, false, 350, 225);
      InjectMouseMove(MainWindow, 500, 400);  // released: nothing
    }
    axes.push_back(Camera()->GetAxisZ());
  });
  ASSERT_EQ(axes.size(), 6u);
  // 50 pixels at 0.004 radians each: a 0.2 rad turn to the right (Z towards X).
  EXPECT_NEAR(axes[1].x, std::sin(0.2f), 1e-4f);
  EXPECT_NEAR(axes[1].y, 0.0f, 1e-5f);
  // 25 pixels down: the nose 0.1 rad down (Z towards -Y).
  EXPECT_NEAR(axes[2].y, -std::sin(0.1f), 1e-4f);
  for (size_t i = 3; i < axes.size(); ++i) {
    EXPECT_NEAR(axes[i].x, axes[2].x, 1e-6f) << i;
    EXPECT_NEAR(axes[i].y, axes[2].y, 1e-6f) << i;
  }
  const TVector3 position = Camera()->GetPosition();
  EXPECT_NEAR(position.x * position.x + position.y * position.y + position.z * position.z, 0.0f, 1e-8f)
      << "looking does not move the camera";
}

TEST_F(DesktopInputTest, DroppedSceneLoadsInTheSameWindowAndF2LoadsItAgain) {
  TZQSWriter w;
  w.Version(4000);
  w.StartCamera("41");
  w.BeginObject();
  w.ObjectId("40");
  w.ObjectType(OT_CAMERA);
  w.EndObject();
  ASSERT_TRUE(w.Save((Dir / "Dropped.ZQS").string()));
  { std::ofstream((Dir / "notes.txt")) << "not a scene"; }

  TWindow* const window = MainWindow;
  std::vector<std::string> cameras;
  std::vector<int> windows;
  RunFrames(5, [&](int frames) {
    if (frames == 1) InjectDrop(MainWindow, (Dir / "notes.txt").c_str());
    if (frames == 2) InjectDrop(MainWindow, (Dir / "Dropped.ZQS").c_str());
    cameras.push_back(App.CurrentCamera);
    windows.push_back(MainWindow == window && LiveWindows().size() == 1 ? 1 : 0);
  });
  EXPECT_EQ(windows, std::vector<int>(5, 1)) << "no new window";
  EXPECT_EQ(cameras, (std::vector<std::string>{"11", "11", "41", "41", "41"}));
  EXPECT_TRUE(Boxes.Boxes().empty()) << Boxes.Boxes()[0].Text;
  EXPECT_STREQ(RunOptions.ScenePath, "Dropped.ZQS") << "F2 loads the dropped scene";
  EXPECT_EQ(fs::current_path(), fs::canonical(Dir)) << "opened from its own folder";
}

TEST_F(DesktopInputTest, ADroppedSceneWithSettingsGetsADeepDepthBufferAndAnOldOneTheViewersOwn) {
  // The import's scenes open with their settings block; the editor's never
  // carry one.
  const auto save = [&](const char* name, bool settings, const char* camera) {
    TZQSWriter w;
    w.Version(5000);
    if (settings) {
      ASSERT_TRUE(w.SceneSettings(TSceneSettings()));
    }
    w.StartCamera(std::to_string(std::stoi(camera) + 1));
    w.BeginObject();
    w.ObjectId(camera);
    w.ObjectType(OT_CAMERA);
    w.EndObject();
    ASSERT_TRUE(w.Save((Dir / name).string()));
  };
  save("imported.zqs", true, "40");
  save("edited.zqs", false, "50");
  std::vector<std::string> cameras;
  std::vector<int> depths, windows;
  std::vector<TWindow*> seen;
  RunFrames(6, [&](int frames) {
    if (frames == 1) InjectDrop(MainWindow, (Dir / "imported.zqs").c_str());
    if (frames == 3) InjectDrop(MainWindow, (Dir / "edited.zqs").c_str());
    GLint bits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &bits);
    depths.push_back(bits);
    cameras.push_back(App.CurrentCamera);
    windows.push_back(static_cast<int>(LiveWindows().size()));
    if (seen.empty() || seen.back() != MainWindow) seen.push_back(MainWindow);
  });
  EXPECT_EQ(cameras, (std::vector<std::string>{"11", "41", "41", "51", "51", "51"}));
  EXPECT_EQ(depths, (std::vector<int>{16, 24, 24, 16, 16, 16}));
  EXPECT_EQ(windows, std::vector<int>(6, 1)) << "the old window goes";
  EXPECT_EQ(seen.size(), 3u) << "a window made for each change of depth";
  EXPECT_TRUE(Boxes.Boxes().empty()) << Boxes.Boxes()[0].Text;
  EXPECT_STREQ(RunOptions.ScenePath, "edited.zqs");
}

TEST_F(DesktopInputTest, ADropThatCannotBeShownLeavesTheSceneOnScreen) {
  // Each is tried beside the scene on screen: its messages show, and the
  // scene, the window, the folder and F2's scene stay.
  TZQSWriter lights;
  lights.Version(4000);
  lights.BeginObject();
  lights.ObjectId("70");
  lights.ObjectType(OT_LIGHT);
  lights.EndObject();
  ASSERT_TRUE(lights.Save((Dir / "lights.zqs").string()));
  { std::ofstream(Dir / "empty.zqs"); }
  fs::create_directory(Dir / "folder.zqs");
  const struct {
    const char* Name;
    bool NotFound;  // its load says "File not found! PATH"
  } cases[] = {
      {"lights.zqs", false},
      {"empty.zqs", false},
      {"folder.zqs", true},
      {"missing.zqs", true},
  };
  const std::string shownScene = RunOptions.ScenePath;
  const fs::path shownFolder = fs::current_path();
  const int objects = App.Objects.Count;
  TWindow* const window = MainWindow;
  constexpr int kFrames = 10;
  std::vector<std::string> cameras, notices;
  std::vector<int> same;  // window, objects, F2's scene and the folder as they were
  int drawn = 0;
  RunFrames(kFrames, [&](int frames) {
    if (frames % 2 == 1 && frames / 2 < static_cast<int>(std::size(cases)))
      InjectDrop(MainWindow, (Dir / cases[frames / 2].Name).c_str());
    if (frames % 2 == 0 && frames > 0) notices.push_back(OverlayNotice() != nullptr ? OverlayNotice() : "");
    cameras.push_back(App.CurrentCamera);
    same.push_back(MainWindow == window && LiveWindows().size() == 1 && App.Objects.Count == objects &&
                   RunOptions.ScenePath == shownScene && fs::current_path() == shownFolder);
    drawn = frames;
  });
  EXPECT_EQ(drawn, kFrames) << "the session goes on";
  EXPECT_EQ(cameras, std::vector<std::string>(kFrames, "11"));
  EXPECT_EQ(same, std::vector<int>(kFrames, 1));
  std::vector<std::string> boxes;
  for (const auto& c : cases)
    if (c.NotFound) boxes.push_back("File not found! " + (Dir / c.Name).string());
  EXPECT_EQ(Boxes.Texts(), boxes);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(notices[i], "not loaded: " + (Dir / cases[i].Name).string()) << cases[i].Name;
}

TEST_F(DesktopInputTest, F12SavesOneDatedPngPerPress) {
  const std::string folder = Dir.string();
  RunOptions.ShotFolder = folder.c_str();
  InjectKey(MainWindow, 0x45, true);  // F12, held for the whole run
  RunFrames(40);
  std::vector<fs::path> shots;
  for (const auto& entry : fs::directory_iterator(Dir)) shots.push_back(entry.path());
  ASSERT_EQ(shots.size(), 1u) << "a held key saves once";
  const std::string name = shots[0].filename().string();
  // nadro-YYYY-MM-DD-HHMMSS.png
  EXPECT_EQ(name.size(), std::string("nadro-2026-12-21-123456.png").size()) << name;
  EXPECT_EQ(name.rfind("nadro-", 0), 0u) << name;
  EXPECT_GT(fs::file_size(shots[0]), 0u);
}

// After F12 the overlay line says "saved NAME" for two seconds; the
// window's title stays as it was.
TEST_F(DesktopInputTest, F12SaysSavedOnTheOverlayForTwoSeconds) {
  const std::string title = DescribeWindow(MainWindow).Title;
  const TShotNotices seen = PressF12();
  const std::string saved = SavedName();
  EXPECT_EQ(saved.rfind("saved nadro-", 0), 0u) << saved;
  EXPECT_EQ(seen.Notices, (std::vector<std::string>{saved, saved, saved, saved, "", "", "", ""}));
  EXPECT_EQ(seen.Titles, std::vector<std::string>(8, title));
}

// With the overlay off, the window's title says it and then gets its own
// title back.
TEST_F(DesktopInputTest, F12SaysSavedInTheTitleWhileTheOverlayIsOff) {
  const std::string title = DescribeWindow(MainWindow).Title;
  ShowOverlay = 0;
  const TShotNotices seen = PressF12();
  const std::string saved = SavedName();
  EXPECT_EQ(seen.Notices, std::vector<std::string>(8, ""));
  EXPECT_EQ(seen.Titles, (std::vector<std::string>{saved, saved, saved, saved, saved, title, title, title}));
}

}  // namespace

namespace {

constexpr int kUsageTab = 0x2B;  // the Tab key's USB HID usage

TEST_F(DesktopInputTest, WheelStepsAndTabNamesTheNextModeInTheTitle) {
  ASSERT_NE(Camera(), nullptr);
  std::vector<TVector3> positions;
  std::vector<std::string> titles;
  RunFrames(4, [&](int frames) {
    if (frames == 1) InjectWheel(MainWindow, 2);  // two notches away: a step of 0.5 each in fly mode
    if (frames == 2) {
      InjectKey(MainWindow, kUsageTab, true);
      InjectKey(MainWindow, kUsageTab, false);
    }
    positions.push_back(Camera()->GetPosition());
    titles.push_back(DescribeWindow(MainWindow).Title);
  });
  ASSERT_EQ(positions.size(), 4u);
  const TVector3 z = Camera()->GetAxisZ();
  EXPECT_NEAR(positions[1].x - positions[0].x, z.x * 1.0f, 1e-4f);
  EXPECT_NEAR(positions[1].z - positions[0].z, z.z * 1.0f, 1e-4f);
  EXPECT_EQ(titles[1], "OpenGL Nadro Project");
  EXPECT_EQ(titles[3].rfind("OpenGL Nadro Project - walk", 0), 0u) << titles[3];
}

}  // namespace

namespace {

TEST_F(DesktopInputTest, LookingPointerGoesBackToTheMiddleBeforeAnEdgeAndKeepsTurning) {
  ASSERT_NE(Camera(), nullptr);
  const bool cursorBefore = CursorShown();
  std::vector<TVector3> axes;
  bool hiddenWhileHeld = false;
  RunFrames(4, [&](int frames) {
    if (frames == 1) {
      InjectRightButton(MainWindow, true, 300, 240);
      InjectMouseMove(MainWindow, 630, 240);  // 330 pixels right, at the edge: back to the middle (320)
      InjectMouseMove(MainWindow, 345, 240);  // then 25 more from the middle
    }
    if (frames == 2) {
      hiddenWhileHeld = !CursorShown();
      InjectRightButton(MainWindow, false, 345, 240);
    }
    axes.push_back(Camera()->GetAxisZ());
  });
  ASSERT_EQ(axes.size(), 4u);
  // 355 pixels at 0.004 radians each, all to the right.
  EXPECT_NEAR(std::atan2(axes[1].x, axes[1].z), 355 * 0.004f, 1e-3f);
  EXPECT_TRUE(hiddenWhileHeld);
  EXPECT_EQ(CursorShown(), cursorBefore);
}

}  // namespace

namespace {

TEST_F(DesktopInputTest, ADoubleClickInOrbitModeOrbitsAboutThePointUnderTheCursor) {
  // A wall of one triangle across the view, 5 units ahead.
  ASSERT_GE(App.AddObject(App.Objects, VisibleObjectPrototype, "wall"), 0);
  TSceneObject* wall = App.FindObject("wall");
  ASSERT_NE(wall, nullptr);
  auto* vertices = static_cast<float*>(wall->AllocVertices(3));
  ASSERT_NE(vertices, nullptr);
  const float corners[15] = {-10, -10, 5, 0, 0, 10, -10, 5, 1, 0, 0, 10, 5, 0, 1};
  std::copy(std::begin(corners), std::end(corners), vertices);
  const int mesh = wall->AddMesh(3);
  ASSERT_GE(mesh, 0);
  uint16_t* indices = wall->MeshIndices(mesh);
  indices[0] = 0, indices[1] = 1, indices[2] = 2;
  RunOptions.Navigate = "orbit";
  SetNavigationMode(TNavigationMode::Orbit);
  RunFrames(3, [&](int frames) {
    if (frames == 1) InjectDoubleClick(MainWindow, 320, 240);
  });
  const glm::vec3 centre = OrbitCentre();
  EXPECT_NEAR(centre.z, 5, 1e-3f);
  EXPECT_NEAR(centre.x, 0, 0.05f);
  EXPECT_NEAR(centre.y, 0, 0.05f);
}

}  // namespace

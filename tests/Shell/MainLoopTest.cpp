// The entry loop: how each way of ending it ends the pass, the toggle keys
// and their delay, the F2 display switch, the frame limit and screenshot.
#include "Core/Application.h"
#include "Core/Scene.h"
#include "Core/ZQFiles/LoadScene.h"
#include "Platform/KeyCodes.h"
#include "Platform/Platform.h"
#include "Render/Render.h"
#include "SceneBehaviour.h"
#include "Shell/Shell.h"
#include "ShellScene.h"
#include "TempFiles.h"
#include "TestSupport.h"

#include <GL/gl.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace Platform;
using namespace KeyCode;

namespace {

// USB HID usage IDs of the keys the tests press.
constexpr int kUsageEscape = 0x29, kUsageF1 = 0x3A, kUsageF2 = 0x3B, kUsageF3 = 0x3C, kUsageF4 = 0x3D;
constexpr int kUsageH = 0x0B, kUsageL = 0x0F;

class MainLoopTest : public ShellWindowTest {
 protected:
  void Press(int usage) { InjectKey(MainWindow, usage, true); }
  // Runs the loop; onPass sees every pass that did frame work.
  int Run(std::function<void(int framesDrawn)> onPass = {}) {
    SetPassHook([this, onPass](int framesDrawn) {
      ++Passes;
      Frames = framesDrawn;
      if (onPass) onPass(framesDrawn);
    });
    return RunMainLoop();
  }
  int Passes = 0;
  int Frames = 0;
};

}  // namespace

TEST_F(MainLoopTest, EscapeEndsTheLoopAfterThePass) {
  Press(kUsageEscape);
  Press(kUsageF1);
  EXPECT_EQ(Run(), kExitShown) << "not the key message's code";
  EXPECT_EQ(Frames, 1);
  EXPECT_EQ(ShowOverlay, 0) << "the toggles of the last pass still act";
  EXPECT_EQ(MainWindow, nullptr);
  EXPECT_TRUE(LiveWindows().empty());
}

TEST_F(MainLoopTest, QuitMessageEndsTheLoopBeforeAnyFrameWork) {
  PostWindowMessage(MainWindow, WM_KEYDOWN, VK_F1, 0);
  PostQuit(5);
  EXPECT_EQ(Run(), 5);
  EXPECT_EQ(Passes, 0);
  EXPECT_EQ(WindowKeys[VK_F1], 1) << "the key message before the quit was handled";
  EXPECT_EQ(ShowOverlay, 1);
  EXPECT_EQ(MainWindow, nullptr);
}

TEST_F(MainLoopTest, CloseRequestQuitsWithExitCodeZero) {
  InjectWindowEvent(MainWindow, TWindowEvent::Close);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Passes, 0);
  EXPECT_TRUE(LiveWindows().empty());
}

TEST_F(MainLoopTest, MinimisedWindowDrawsNothingButEscapeStillEnds) {
  InjectWindowEvent(MainWindow, TWindowEvent::Minimise);
  Press(kUsageEscape);
  Run();
  EXPECT_FALSE(WindowActive);
  EXPECT_EQ(Passes, 1);
  EXPECT_EQ(Frames, 0);
}

// A held toggle key acts, then waits for the delay that drawn frames run
// down: 30 more frames, so it acts again in the 31st frame counting the one
// that acted.
TEST_F(MainLoopTest, HeldToggleKeyActsOnceEveryThirtyFrames) {
  Press(kUsageF1);
  std::vector<int> actedAt;
  int overlay = ShowOverlay;
  RunOptions.FrameLimit = 70;
  Run([&](int frames) {
    if (ShowOverlay != overlay) actedAt.push_back(frames);
    overlay = ShowOverlay;
  });
  EXPECT_EQ(actedAt, (std::vector<int>{1, 31, 61}));
}

TEST_F(MainLoopTest, KeysDownInOnePassAllAct) {
  Press(kUsageF1);
  Press(kUsageF3);
  RunOptions.FrameLimit = 1;
  Run();
  EXPECT_EQ(ShowOverlay, 0);
  EXPECT_EQ(DrawAllNodes, 1);
  EXPECT_EQ(ToggleDelay, 1);
}

TEST_F(MainLoopTest, ToggleDuringTheDelayIsDropped) {
  ToggleDelay = 5;
  Press(kUsageF3);
  RunOptions.FrameLimit = 40;
  Run([&](int frames) {
    if (frames == 1) InjectKey(MainWindow, kUsageF3, false);
  });
  EXPECT_EQ(DrawAllNodes, 0);
}

TEST_F(MainLoopTest, MinimisedWindowHoldsTheDelay) {
  Press(kUsageF1);
  Run([&](int) {
    if (Passes == 1) {
      EXPECT_EQ(ToggleDelay, 1);
      InjectWindowEvent(MainWindow, TWindowEvent::Minimise);
    }
    if (Passes == 60) Press(kUsageEscape);
  });
  EXPECT_EQ(Frames, 1);
  EXPECT_EQ(ToggleDelay, 1);
  EXPECT_EQ(ShowOverlay, 0);
}

TEST_F(MainLoopTest, F2SwitchesDisplayModeKeepingTheSecondWindowsSizeAndTitle) {
  struct TSeen {
    int Frame;
    bool Fullscreen;
    TWindowInfo Info;
  };
  std::vector<TSeen> switches;
  Platform::TWindow* window = MainWindow;
  Press(kUsageF2);
  Run([&](int frames) {
    if (MainWindow != window) {
      window = MainWindow;
      switches.push_back({frames, Fullscreen, DescribeWindow(MainWindow)});
      EXPECT_EQ(WindowKeys[VK_F2], 0);
      EXPECT_EQ(App.Objects.Count, 1) << "the same scene is loaded again";
      EXPECT_STREQ(App.SceneFile, CameraScenePath().c_str());
      if (switches.size() == 1) Press(kUsageF2);  // held back by the delay
      if (switches.size() == 2) Press(kUsageEscape);
    }
  });
  ASSERT_EQ(switches.size(), 2u);
  EXPECT_EQ(switches[0].Frame, 1);
  EXPECT_TRUE(switches[0].Fullscreen);
  EXPECT_TRUE(switches[0].Info.Popup);
  EXPECT_EQ(switches[1].Frame, 31);
  EXPECT_FALSE(switches[1].Fullscreen);
  EXPECT_FALSE(switches[1].Info.Popup);
  for (const TSeen& seen : switches) {
    EXPECT_EQ(seen.Info.Title, "Jaxo's Bitmap Font Tutorial");
    EXPECT_EQ(seen.Info.ClientWidth, 1024);
    EXPECT_EQ(seen.Info.ClientHeight, 768);
  }
  EXPECT_TRUE(LiveWindows().empty());
  EXPECT_FALSE(DisplayModeChanged());
}

TEST_F(MainLoopTest, FailedF2SwitchEndsAtOnce) {
  InjectFault(TFault::CreateWindow);
  Press(kUsageF2);
  EXPECT_EQ(Run(), kExitNotShown);
  EXPECT_EQ(Passes, 0) << "the pass ends where the switch failed";
  ASSERT_EQ(Boxes.Texts(), std::vector<std::string>{"Window Creation Error."});
  EXPECT_TRUE(LiveWindows().empty());
  EXPECT_EQ(MainWindow, nullptr);
}

TEST_F(MainLoopTest, FrameLimitEndsWithExitCodeZeroAndKeepsTheLastFrame) {
  const TTempDir folder;
  const std::string path = folder.File("shot.png");
  RunOptions.FrameLimit = 3;
  RunOptions.ScreenshotPath = path.c_str();
  PostWindowMessage(MainWindow, WM_KEYDOWN, VK_F1 + 20, 0);  // any message: its wParam is not the exit code
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Frames, 3);
  std::string error;
  ASSERT_TRUE(WriteScreenshot(path.c_str(), error)) << error;
  EXPECT_GT(std::filesystem::file_size(path), 0u);
  std::filesystem::remove(path);
  EXPECT_FALSE(WriteScreenshot("/nonexistent-dir/shot.png", error));
  EXPECT_FALSE(error.empty());
}

TEST_F(MainLoopTest, NoScreenshotWhenNoFrameWasDrawn) {
  RunOptions.ScreenshotPath = "unused.png";
  InjectWindowEvent(MainWindow, TWindowEvent::Minimise);
  Press(kUsageEscape);
  Run();
  std::string error;
  EXPECT_FALSE(WriteScreenshot("unused.png", error));
  EXPECT_EQ(error, "no frame was drawn");
}

TEST_F(MainLoopTest, F4MakesTheNextCameraCurrent) {
  App.AddObject(App.Objects, CameraPrototype, "first");
  App.AddObject(App.Objects, CameraPrototype, "second");
  std::snprintf(App.CurrentCamera, sizeof App.CurrentCamera, "first");
  Press(kUsageF4);
  RunOptions.FrameLimit = 1;
  Run();
  EXPECT_STREQ(App.CurrentCamera, "second");
}

// F4 cycles through every camera in store order, whatever lies between them.
TEST(CameraSwitchTest, CyclesThroughTheCamerasInStoreOrder) {
  ResetViewerState();
  TMessageBoxRecorder boxes;
  LoadScene(TSceneSource::Empty());
  App.AddObject(App.Objects, VisibleObjectPrototype, "mesh");
  App.AddObject(App.Objects, CameraPrototype, "cam1");
  App.AddObject(App.Objects, LightPrototype, "lamp");
  App.AddObject(App.Objects, CameraPrototype, "cam2");
  App.AddObject(App.Objects, VisibleObjectPrototype, "mesh2");
  App.AddObject(App.Objects, CameraPrototype, "cam3");
  struct TCase {
    const char* Current;
    const char* Next;
  };
  const TCase cases[] = {
      {"cam1", "cam2"}, {"cam2", "cam3"}, {"cam3", "cam1"},
      {"mesh", "cam1"},     // the current camera may be any object
      {"missing", "cam1"},  // names no object: the first camera
      {"", "cam1"},
  };
  for (const TCase& c : cases) {
    std::snprintf(App.CurrentCamera, sizeof App.CurrentCamera, "%s", c.Current);
    SwitchCamera();
    EXPECT_STREQ(App.CurrentCamera, c.Next) << c.Current;
  }
  // One camera: it stays current; none: nothing changes.
  ResetViewerState();
  LoadScene(TSceneSource::Empty());
  App.AddObject(App.Objects, CameraPrototype, "only");
  std::snprintf(App.CurrentCamera, sizeof App.CurrentCamera, "only");
  SwitchCamera();
  EXPECT_STREQ(App.CurrentCamera, "only");
  LoadScene(TSceneSource::Empty());
  SwitchCamera();
  EXPECT_STREQ(App.CurrentCamera, "only");
  EXPECT_TRUE(boxes.Boxes().empty());
  ResetViewerState();
}

// H and L come from the keyboard snapshot. The device made with the window
// gets the keyboard on the first frame's read, so they act from frame 2.
TEST_F(MainLoopTest, HClicksTheCarrier) {
  TKeyboardFeed feed;
  feed.Usages[kUsageH] = 1;
  FeedKeyboard(&feed);
  TTriggerRecorder triggers;
  RunOptions.FrameLimit = 40;
  Run();
  std::vector<TSentTrigger> clicks;
  for (const TSentTrigger& sent : triggers.Sent()) {
    if (sent.Trigger == "EEXECUTE_LEFTCLICK") clicks.push_back(sent);
  }
  const TSentTrigger carrierClick{"212474115", "EEXECUTE_LEFTCLICK"};
  EXPECT_EQ(clicks, (std::vector<TSentTrigger>{carrierClick, carrierClick}));  // frames 2 and 32
}

TEST_F(MainLoopTest, LSetsEveryLightUpAgainWithTheToggleThenInvertsIt) {
  AddSceneObject("lamp", LightPrototype);
  TKeyboardFeed feed;
  feed.Usages[kUsageL] = 1;
  FeedKeyboard(&feed);
  struct TSeen {
    int Frame;
    int Toggle;
    float Cutoff;
  };
  std::vector<TSeen> seen;
  int toggle = LightToggle;
  RunOptions.FrameLimit = 40;
  Run([&](int frames) {
    if (LightToggle == toggle) return;
    toggle = LightToggle;
    GLfloat cutoff = 0;
    glGetLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, &cutoff);
    seen.push_back({frames, LightToggle, cutoff});
  });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Frame, 2);
  EXPECT_EQ(seen[0].Toggle, 1);
  EXPECT_FLOAT_EQ(seen[0].Cutoff, 20.0f);  // set up with 0: the narrow cone
  EXPECT_EQ(seen[1].Frame, 32);
  EXPECT_EQ(seen[1].Toggle, 0);
  EXPECT_FLOAT_EQ(seen[1].Cutoff, 180.0f);  // then with 1: the wide one
}

// A key that goes down and up again between two frames acts once, in the
// next pass: Escape, a toggle key, a movement key of the snapshot.
TEST_F(MainLoopTest, TapShorterThanAFrameActsOnce) {
  InjectKey(MainWindow, kUsageEscape, true);
  InjectKey(MainWindow, kUsageEscape, false);
  EXPECT_EQ(Run(), kExitShown);
  EXPECT_EQ(Frames, 1);
}

TEST_F(MainLoopTest, TappedToggleAndMovementKeysActOnceThenRestUp) {
  constexpr int kUsageUp = 0x52;
  TKeyboardFeed feed;  // holds the keyboard, no key held
  FeedKeyboard(&feed);
  const TSceneObject* camera = App.FindObject(App.CurrentCamera);
  ASSERT_NE(camera, nullptr);
  const float startZ = camera->GetPosition().z;
  std::vector<int> overlayChanges;
  int overlay = ShowOverlay;
  RunOptions.FrameLimit = 80;
  Run([&](int frames) {
    if (frames == 3) {
      for (int usage : {kUsageF1, kUsageUp}) {
        InjectKey(MainWindow, usage, true);
        InjectKey(MainWindow, usage, false);
      }
    }
    if (ShowOverlay != overlay) overlayChanges.push_back(frames);
    overlay = ShowOverlay;
  });
  EXPECT_EQ(overlayChanges, std::vector<int>{4}) << "once, in the next pass, not again 31 frames later";
  EXPECT_EQ(WindowKeys[VK_F1], 0);
  EXPECT_NEAR(camera->GetPosition().z - startZ, 0.1f, 1e-5f) << "one step forward";
}

// The entry loop: window messages first, then one frame, then the toggle
// keys, until Escape, the quit message or a failed frame.
#include "Core/Application.h"
#include "Core/Navigation/Navigation.h"
#include "Core/Events/Events.h"
#include "Diagnostics/Diagnostics.h"
#include "Platform/KeyCodes.h"
#include "Platform/Platform.h"
#include "Render/Render.h"
#include "Shell/FramePacer.h"
#include "Shell/FrameTimer.h"
#include "Shell/Keyboard.h"
#include "Shell/Shell.h"
#include "Shell/Walk.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace KeyCode;

struct TCapturedFrame {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgb;  // rows top to bottom
};
TCapturedFrame Captured;

std::function<void(int)>& PassHook() {
  static std::function<void(int)> hook;
  return hook;
}

// Reads the back buffer that RenderFrame has just drawn, before the swap.
void CaptureFrame() {
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int width = viewport[2], height = viewport[3];
  if (width <= 0 || height <= 0) return;
  std::vector<uint8_t> bottomUp(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(viewport[0], viewport[1], width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
  const size_t row = static_cast<size_t>(width) * 3;
  Captured.Width = width;
  Captured.Height = height;
  Captured.Rgb.resize(bottomUp.size());
  for (int y = 0; y < height; ++y) {
    std::copy_n(bottomUp.data() + static_cast<size_t>(height - 1 - y) * row, row, Captured.Rgb.data() + y * row);
  }
}

// How long the window shows that a screenshot was saved.
constexpr uint32_t kShotNoticeMilliseconds = 2000;

// The window title a notice stands in for while the overlay is off, and
// when it goes back.
struct TTitleNotice {
  Platform::TWindow* Window = nullptr;  // null: no notice in a title
  std::string Title;
  uint32_t Until = 0;  // tick clock
};
TTitleNotice TitleNotice;

void ShowTitleNotice(const std::string& text) {
  if (TitleNotice.Window != MainWindow) {
    TitleNotice.Window = MainWindow;
    TitleNotice.Title = Platform::DescribeWindow(MainWindow).Title;
  }
  TitleNotice.Until = Platform::TickMilliseconds() + kShotNoticeMilliseconds;
  Platform::SetAppWindowTitle(MainWindow, text.c_str());
}

// Once its time is over, the window gets its own title back (a window made
// since, by F2, has its own title already).
void SettleTitleNotice() {
  if (TitleNotice.Window == nullptr) return;
  if (TitleNotice.Window == MainWindow &&
      static_cast<int32_t>(Platform::TickMilliseconds() - TitleNotice.Until) < 0)
    return;
  if (TitleNotice.Window == MainWindow) Platform::SetAppWindowTitle(MainWindow, TitleNotice.Title.c_str());
  TitleNotice = TTitleNotice{};
}

// F12: the frame just drawn goes to the pictures folder; standard error
// says where, and for two seconds the overlay line "saved NAME" (the
// window's title, while the overlay is off).
void ReportScreenshot() {
  const std::string folder = RunOptions.ShotFolder != nullptr ? RunOptions.ShotFolder : ".";
  std::string path, error;
  if (SaveScreenshotTo(folder, path, error)) {
    std::fprintf(stderr, "nadro: screenshot saved to %s\n", path.c_str());
    const std::string notice = "saved " + path.substr(path.rfind('/') + 1);
    if (ShowOverlay) {
      ShowOverlayNotice(notice, kShotNoticeMilliseconds);
    } else {
      ShowTitleNotice(notice);
    }
  } else {
    std::fprintf(stderr, "nadro: cannot save a screenshot in %s: %s\n", folder.c_str(), error.c_str());
  }
}

// --stats: what a run did, printed when it ends.
class TRunStats {
 public:
  void Begin() {
    Start = FrameTimer(TimerCommand::Now);
    StartCamera = CameraPosition();
  }
  void Print(int framesDrawn) const {
    const double seconds = FrameTimer(TimerCommand::Now) - Start;
    const TVector3 end = CameraPosition();
    std::fprintf(stderr,
                 "nadro: %d frames in %.2f s, %.1f frames a second; camera from (%.3f %.3f %.3f) to "
                 "(%.3f %.3f %.3f)\n",
                 framesDrawn, seconds, seconds > 0 ? framesDrawn / seconds : 0.0, StartCamera.x, StartCamera.y,
                 StartCamera.z, end.x, end.y, end.z);
  }

 private:
  static TVector3 CameraPosition() {
    const TSceneObject* camera = App.FindObject(App.CurrentCamera);
    return camera != nullptr ? camera->GetPosition() : TVector3{};
  }
  double Start = 0;
  TVector3 StartCamera{};
};

// Once per press, like F12: a held key acts in its first pass only.
bool TakePress(uint8_t key) {
  if (WindowKeys[key] == 0) return false;
  WindowKeys[key] = 0;
  return true;
}

// Seconds since the last navigation; a first frame counts as a 60th.
float NavigationSeconds() {
  static double last = -1;
  const double now = FrameTimer(TimerCommand::Now);
  const double seconds = last >= 0 && now >= last ? now - last : 1.0 / 60.0;
  last = now;
  return static_cast<float>(seconds);
}

// The mode after the window's own title while it is not fly mode. A notice
// in the title (F12 with the overlay off) holds it until it goes.
struct TModeTitle {
  Platform::TWindow* Window = nullptr;
  std::string Base;            // the window's own title
  std::string Status = "fly";  // the mode the title shows
};
TModeTitle ModeTitle;

void ShowNavigationMode() {
  if (MainWindow == nullptr || TitleNotice.Window != nullptr) return;
  if (ModeTitle.Window != MainWindow) ModeTitle = {MainWindow, Platform::DescribeWindow(MainWindow).Title, "fly"};
  const std::string status = NavigationStatus();
  if (status == ModeTitle.Status) return;
  ModeTitle.Status = status;
  const std::string title = status == "fly" ? ModeTitle.Base : ModeTitle.Base + " - " + status;
  Platform::SetAppWindowTitle(MainWindow, title.c_str());
}

}  // namespace

void SwitchCamera() {
  const int count = App.Objects.Count;
  int current = -1;
  for (int i = 0; i < count; ++i) {
    if (StrEqual(App.AllObjects()[i].ID, App.CurrentCamera)) current = i;
  }
  for (int step = 1; step <= count; ++step) {
    const int i = ((current < 0 ? -1 : current) + step) % count;
    auto* object = &App.AllObjects()[i];
    if (object->Type != OT_CAMERA || StrEqual(object->ID, App.CurrentCamera)) continue;
    CopyText(App.CurrentCamera, object->ID);
    return;
  }
}

namespace {

// The toggle keys that are down act, in this order, in one pass. False when
// the F2 switch could not make the new window.
bool HandleToggleKeys() {
  if (WindowKeys[VK_F1] != 0) {
    ShowOverlay = !ShowOverlay;
    ToggleDelay = 1;
  }
  if (WindowKeys[VK_F2] != 0) {
    WindowKeys[VK_F2] = 0;
    CloseGLWindow();
    Fullscreen = !Fullscreen;
    if (!OpenViewerWindow(kSwitchWindow, Fullscreen)) return false;
    ToggleDelay = 1;
  }
  if (WindowKeys[VK_F3] != 0) {
    DrawAllNodes = !DrawAllNodes;
    ToggleDelay = 1;
  }
  if (WindowKeys[VK_F4] != 0) {
    SwitchCamera();
    ToggleDelay = 1;
  }
  if (KeyboardState[DIK_H] != 0) {
    SendZQEvent(CarrierId, "EEXECUTE_LEFTCLICK");
    ToggleDelay = 1;
  }
  if (KeyboardState[DIK_L] != 0) {
    for (int i = 0; i < App.Objects.Count; ++i) {
      auto* object = &App.AllObjects()[i];
      if (object->Type == OT_LIGHT) static_cast<TLightObject*>(object)->SetupLight(LightToggle);
    }
    LightToggle = !LightToggle;
    ToggleDelay = 1;
  }
  return true;
}

}  // namespace

bool OpenViewerWindow(const TWindowValues& window, bool fullscreen) {
  return OpenGLWindow(window.Title, window.Width, window.Height, window.Bits, fullscreen);
}

int WinMain() {
  Fullscreen = false;
  TWindowValues start = kStartWindow;
  if (RunOptions.WindowWidth > 0 && RunOptions.WindowHeight > 0) {
    start.Width = RunOptions.WindowWidth;
    start.Height = RunOptions.WindowHeight;
  }
  if (!OpenViewerWindow(start, false)) return kExitNotShown;
  return RunMainLoop();
}

int RunMainLoop() {
  Captured = TCapturedFrame{};
  ModeTitle = TModeTitle{};
  TitleNotice = TTitleNotice{};
  Platform::TMessage message;
  int framesDrawn = 0;
  int exitCode = kExitShown;
  TFramePacer pacer;
  const Platform::TSurface* pacedSurface = nullptr;
  TRunStats stats;
  for (;;) {
    if (Platform::TakeMessage(message)) {
      if (message.Message == Platform::WM_QUIT) {
        // The quit message carries the code: 0 for a closed window, 1 when
        // the scene had no camera to show it from.
        exitCode = static_cast<int>(message.WParam);
        break;
      }
      if (message.Message == Platform::WM_DROPFILES) {
        NoteDroppedFile(Platform::TakeDroppedPath(message.WParam));
      } else {
        Platform::DeliverMessage(message);
      }
      continue;  // no frame while messages are waiting
    }
    bool done = false;
    if (DC != pacedSurface) {
      // A new window (the start, an F2 switch): its context learns the
      // swap interval before its first swap.
      pacedSurface = DC;
      const bool vsync = Platform::SetSwapInterval(RunOptions.Paced ? 1 : 0) && RunOptions.Paced;
      pacer.Start(vsync, Platform::DisplayRefreshRate(MainWindow));
    }
    if (RunOptions.Stats && framesDrawn == 0) stats.Begin();
    const double passStart = WalkReplaying() ? FrameTimer(TimerCommand::Now) : 0;
    UpdateFrameRate();
    ReadImmediateData();
    WalkBeforeNavigation();
    TNavigationInput navigation = NavigationKeys(KeyboardState);
    TakeMouseLook(navigation);
    navigation.NextMode = TakePress(VK_TAB);
    navigation.GoHome = TakePress(VK_HOME);
    navigation.FrameScene = TakePress('F');
    navigation.LevelCamera = TakePress('R');
    if (TakePress(VK_F10)) ShowHelp = !ShowHelp;
    NavigateScene(navigation, NavigationSeconds());
    ShowNavigationMode();
    WalkAfterNavigation();
    bool frameFailed = false;
    if (WindowActive) {
      frameFailed = RenderFrame() == 0;
      ++framesDrawn;
      done = frameFailed;
      if (frameFailed) exitCode = kExitNotShown;
    }
    if (!frameFailed) {
      if (WindowKeys[VK_ESCAPE] != 0) {
        done = true;
      } else {
        if (RunOptions.ScreenshotPath != nullptr && WindowActive &&
            (RunOptions.FrameLimit <= 0 || framesDrawn == RunOptions.FrameLimit)) {
          CaptureFrame();
        }
        if (WindowKeys[VK_F12] != 0 && WindowActive) {
          // Once per press, like F2: a held key does not fill the folder.
          WindowKeys[VK_F12] = 0;
          ReportScreenshot();
        }
        Platform::SwapBuffers(DC);
        if (WalkReplaying() && WindowActive) {
          // A frame's time ends when the GL has drawn it, not when the
          // commands were queued.
          glFinish();
          if (WalkFrameDone(FrameTimer(TimerCommand::Now) - passStart)) done = true;
        }
      }
    }
    SettleTitleNotice();
    if (ToggleDelay == 0 && !HandleToggleKeys()) return kExitNotShown;
    std::string dropped;
    if (TakeDroppedScene(dropped) && !LoadDroppedScene(dropped)) return kExitNotShown;
    if (RunOptions.FrameLimit > 0 && framesDrawn >= RunOptions.FrameLimit) done = true;
    SettleKeyMessages();
    if (PassHook()) PassHook()(framesDrawn);
    if (done) break;
    if (RunOptions.Paced) pacer.EndFrame();
  }
  if (RunOptions.Stats) stats.Print(framesDrawn);
  CloseGLWindow();
  return exitCode;
}

void SetPassHook(std::function<void(int framesDrawn)> hook) { PassHook() = std::move(hook); }

bool SaveScreenshotTo(const std::string& folder, std::string& path, std::string& error) {
  // The frame just drawn, the same that --screenshot keeps when it is the last.
  CaptureFrame();
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
  // Two shots in one second get a number of their own.
  path = folder + "/nadro-" + stamp + ".png";
  for (int n = 2; Platform::PathKind(path.c_str()) != Platform::TPathKind::Missing; ++n) {
    path = folder + "/nadro-" + stamp + "-" + std::to_string(n) + ".png";
  }
  return Platform::CheckOutputFile(path, {{".png"}}, error) && WriteScreenshot(path.c_str(), error);
}

bool WriteScreenshot(const char* path, std::string& error) {
  if (Captured.Rgb.empty()) {
    error = "no frame was drawn";
    return false;
  }
  return Platform::WritePng(path, Captured.Width, Captured.Height, Captured.Rgb.data(), error);
}

// The viewer's GL window: creation with its context and
// the start-up sequence, release, and the view for a client size.
#include "Core/Application.h"
#include "Core/Events/Events.h"
#include "Core/Navigation/Navigation.h"
#include "Core/ZQFiles/LoadScene.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "Render/Overlay.h"
#include "Render/Render.h"
#include "Shell/FrameTimer.h"
#include "Shell/Keyboard.h"
#include "Shell/Shell.h"
#include "Shell/Walk.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kWindowClass[] = "OpenGL";

// What the window was last opened with, so that a dropped scene that wants
// the other depth buffer gets a window like it.
struct TOpenedWindow {
  std::string Title;
  int Width = 0, Height = 0, Bits = 0;
  int DepthBits = Platform::kStandardDepthBits;  // as asked for
};
TOpenedWindow Opened;

// Scenes that carry their own ranges (zqs import's, drawn far) get the
// deeper depth buffer; every other scene the viewer's own, as always.
int DepthBitsFor(const char* scene) {
  return SceneOpensWithSettings(scene) ? Platform::kDeepDepthBits : Platform::kStandardDepthBits;
}

void ShowWindowError(const char* text) {
  Platform::ShowMessageBox("ERROR", text, Platform::TBoxButtons::Ok, Platform::TBoxIcon::Exclamation);
}

void ShowShutdownError(const char* text) {
  Platform::ShowMessageBox("SHUTDOWN ERROR", text, Platform::TBoxButtons::Ok, Platform::TBoxIcon::Information);
}

}  // namespace

bool OpenGLWindow(const char* title, int width, int height, int bits, bool fullscreen) {
  using namespace Platform;
  Fullscreen = fullscreen;
  ModuleInstance = ThisModule();
  if (!RegisterWindowClass(ModuleInstance, kWindowClass, MainWndProc)) {
    ShowWindowError("Failed To Register The Window Class.");
    return false;
  }
  if (Fullscreen && !ChangeDisplayMode(width, height, bits)) {
    if (ShowMessageBox("Jaxo GL",
                       "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?",
                       TBoxButtons::YesNo, TBoxIcon::Exclamation) == TBoxAnswer::Yes) {
      Fullscreen = false;
    } else {
      // The class stays registered: the program ends here.
      ShowMessageBox("ERROR", "Program Will Now Close.", TBoxButtons::Ok, TBoxIcon::Stop);
      return false;
    }
  }
  if (Fullscreen) ShowCursor(false);

  // The depth buffer is part of the window's frame buffer: it is chosen for
  // the scene before the scene is read.
  const int depthBits = DepthBitsFor(RunOptions.ScenePath);
  Opened = {title != nullptr ? title : "", width, height, bits, depthBits};
  const TWindowStyle style = Fullscreen ? TWindowStyle::Popup : TWindowStyle::Framed;
  MainWindow = CreateAppWindow(kWindowClass, title, width, height, style, depthBits);
  // A window system without the deeper buffer shows the scene with the
  // viewer's own.
  if (MainWindow == nullptr && depthBits != kStandardDepthBits)
    MainWindow = CreateAppWindow(kWindowClass, title, width, height, style);
  if (MainWindow == nullptr) {
    CloseGLWindow();
    ShowWindowError("Window Creation Error.");
    return false;
  }
  CreateDIDevice(MainWindow);
  DC = GetWindowSurface(MainWindow);
  if (DC == nullptr) {
    CloseGLWindow();
    ShowWindowError("Can't Create A GL Device Context.");
    return false;
  }
  TPixelFormat format;
  if (!ChoosePixelFormat(DC, bits, format)) {
    CloseGLWindow();
    ShowWindowError("Can't Find A Suitable PixelFormat.");
    return false;
  }
  if (!SetPixelFormat(DC, format)) {
    CloseGLWindow();
    ShowWindowError("Can't Set The PixelFormat.");
    return false;
  }
  GLContext = CreateGLContext(DC);
  if (GLContext == nullptr) {
    CloseGLWindow();
    ShowWindowError("Can't Create A GL Rendering Context.");
    return false;
  }
  if (!MakeGLContextCurrent(DC, GLContext)) {
    CloseGLWindow();
    ShowWindowError("Can't Activate The GL Rendering Context.");
    return false;
  }
  ShowAppWindow(MainWindow);
  ResizeView(width, height);
  if (!InitScene()) {
    CloseGLWindow();
    ShowWindowError("Initialization Failed.");
    return false;
  }
  return true;
}

void CloseGLWindow() {
  using namespace Platform;
  if (Fullscreen) {
    RestoreDisplayMode();
    ShowCursor(true);
  }
  if (GLContext != nullptr) {
    if (!ReleaseCurrentGLContext()) ShowShutdownError("Release Of DC And RC Failed.");
    if (!DeleteGLContext(GLContext)) ShowShutdownError("Release Rendering Context Failed.");
    GLContext = nullptr;
  }
  if (DC != nullptr) {
    if (!ReleaseWindowSurface(MainWindow, DC)) ShowShutdownError("Release Device Context Failed.");
    DC = nullptr;
  }
  if (MainWindow != nullptr) {
    if (!DestroyAppWindow(MainWindow)) ShowShutdownError("Could Not Release hWnd.");
    MainWindow = nullptr;
  }
  if (!UnregisterWindowClass(ModuleInstance, kWindowClass)) ShowShutdownError("Could Not Unregister Class.");
  ModuleInstance = nullptr;
  DeleteOverlayFont();
}

void ResizeView(int width, int height) {
  if (!Platform::HasGLContext()) return;
  if (height == 0) height = 1;
  glViewport(0, 0, width, height);
  SetSceneProjection(width, height);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void SetSceneProjection(int width, int height) {
  if (height == 0) height = 1;
  const GLdouble aspect = static_cast<GLfloat>(width) / static_cast<GLfloat>(height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const TSceneSettings& settings = App.Settings;
  if (!settings.Present) {
    gluPerspective(45.0, aspect, 0.1, 100.0);
    return;
  }
  // The near plane keeps the fixed projection's ratio to the far one, so a
  // scene drawn far keeps its depth resolution.
  gluPerspective(settings.FieldOfView, aspect, settings.FarPlane / 1000.0, settings.FarPlane);
}

// The start-up sequence, the same at start and after every display switch.
void SetStartGLState() {
  glEnable(GL_TEXTURE_2D);
  glShadeModel(GL_SMOOTH);
  glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

bool InitScene() {
  SetStartGLState();
  // A run that never shows the overlay (a thumbnail) asks the system for no
  // font: inside a file manager's sandbox the font cache cannot be written.
  if (RunOptions.OverlayFont) BuildOverlayFont();
  TSceneLoadOptions options;
  options.Normals = RunOptions.Normals;
  options.DropUnusedTextureCoordinates = true;
  {
    // The loop cannot see a quit during the load: the signals end it there.
    const Platform::TEndOnSignals endOnSignals;
    LoadScene(TSceneSource::File(RunOptions.ScenePath), options);
  }
  // A scene with settings of its own is seen through their projection.
  if (App.Settings.Present) {
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    SetSceneProjection(viewport[2], viewport[3]);
    glMatrixMode(GL_MODELVIEW);
  }
  // The carrier's box, from its own vertices, is what the ride tests the
  // camera against.
  if (TSceneObject* carrier = App.FindObject(CarrierId)) carrier->GetBoundingBox(1);
  SendZQEvent(CarrierId, "EEXECUTE_ANIMEND");
  App.CheckCurrentCamera();
  // Every scene starts in the command line's mode, else its own.
  TNavigationMode mode = TNavigationMode::Fly;
  const bool modeGiven = RunOptions.Navigate != nullptr && ParseNavigationMode(RunOptions.Navigate, mode);
  StartNavigation(modeGiven ? &mode : nullptr);

  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  return true;
}

namespace {

// What a load of a dropped scene shows, found by loading it in a child
// process, so that the scene on screen is touched only when the dropped one
// can take its place: it loads and holds a camera.
struct TDropTrial {
  bool Viewable = false;
  std::vector<Platform::TMessageBoxRecord> Boxes;  // in the order shown
};

TDropTrial TryDroppedScene(const std::string& path) {
  // The child writes one byte (1: a camera is there) and then each box as
  // its caption, a zero byte, its text, a zero byte, its icon.
  const auto load = [&path](std::vector<uint8_t>& bytes) {
    std::string said(1, '\0');
    Platform::SetMessageBoxHook([&said](const Platform::TMessageBoxRecord& box) {
      said += box.Caption + '\0' + box.Text + '\0' + static_cast<char>(box.Icon);
      return box.Buttons == Platform::TBoxButtons::YesNo ? Platform::TBoxAnswer::Yes : Platform::TBoxAnswer::Ok;
    });
    const std::string scene = Platform::EnterSceneDirectory(path);
    TSceneLoadOptions options;
    options.Normals = RunOptions.Normals;
    if (LoadScene(TSceneSource::File(scene.c_str()), options).Cameras > 0) said[0] = '\1';
    bytes.assign(said.begin(), said.end());
    return 0;
  };
  std::vector<uint8_t> output;
  TDropTrial trial;
  if (!Platform::RunInChild(load, output) || output.empty()) return trial;
  trial.Viewable = output[0] == 1;
  const std::string said(output.begin() + 1, output.end());
  for (size_t at = 0; at < said.size();) {
    const size_t captionEnd = said.find('\0', at);
    const size_t textEnd = captionEnd == std::string::npos ? captionEnd : said.find('\0', captionEnd + 1);
    if (textEnd == std::string::npos || textEnd + 1 >= said.size()) break;
    Platform::TMessageBoxRecord box;
    box.Caption = said.substr(at, captionEnd - at);
    box.Text = said.substr(captionEnd + 1, textEnd - captionEnd - 1);
    box.Icon = static_cast<Platform::TBoxIcon>(said[textEnd + 1]);
    trial.Boxes.push_back(std::move(box));
    at = textEnd + 2;
  }
  return trial;
}

}  // namespace

bool LoadDroppedScene(const std::string& path) {
  // A drop never ends the session: a scene that cannot be shown leaves the
  // one on screen as it is, after the messages its load gave.
  const TDropTrial trial = TryDroppedScene(path);
  if (!trial.Viewable) {
    for (const Platform::TMessageBoxRecord& box : trial.Boxes)
      Platform::ShowMessageBox(box.Caption.c_str(), box.Text.c_str(), Platform::TBoxButtons::Ok, box.Icon);
    std::fprintf(stderr, "nadro: %s: not loaded (it cannot be read or has no camera); the scene shown stays\n",
                 path.c_str());
    ShowOverlayNotice("not loaded: " + path, 4000);
    return true;
  }
  static std::string scene;
  scene = Platform::EnterSceneDirectory(path);
  RunOptions.ScenePath = scene.c_str();
  // A scene that wants the other depth buffer gets a window made for it,
  // as the F2 switch makes one.
  if (DepthBitsFor(RunOptions.ScenePath) != Opened.DepthBits) {
    const TOpenedWindow window = Opened;
    CloseGLWindow();
    return OpenGLWindow(window.Title.c_str(), window.Width, window.Height, window.Bits, Fullscreen);
  }
  // The window and its context stay: what the old scene gave the context
  // goes back before the new one is loaded.
  for (int i = 0; i < App.Textures.Count; ++i) {
    auto* texture = &App.AllTextures()[i];
    if (texture->GLName != 0) glDeleteTextures(1, &texture->GLName);
    texture->GLName = 0;
  }
  DeleteOverlayFont();
  InitScene();
  return true;
}

void ResetShellState() {
  // The platform layer frees the window and device themselves; only the
  // handles are forgotten here.
  ReleaseDIDevice();
  ResetWindowProcState();
  ModuleInstance = nullptr;
  MainWindow = nullptr;
  Opened = TOpenedWindow{};
  GLContext = nullptr;
  DC = nullptr;
  std::memset(WindowKeys, 0, sizeof WindowKeys);
  std::memset(KeyboardState, 0, sizeof KeyboardState);
  WindowActive = true;
  Fullscreen = false;
  ShowOverlay = 1;
  ShowHelp = 0;
  ShowOverlayNotice("", 0);
  DrawAllNodes = 0;
  LightToggle = 0;
  ToggleDelay = 0;
  RunOptions = TRunOptions{};
  SetPassHook({});
  StopWalk();
  ResetFrameTimer();
}

// The application shell: the entry loop, the window procedure, the window's
// platform handles and the run options of the command line.
#pragma once

#include "Core/NavigationInput.h"
#include "Core/ZQFiles/SceneNormals.h"
#include "Platform/Platform.h"

#include <cstdint>
#include <functional>
#include <string>

// A window the viewer opens by itself: its title, client size and colour
// depth. The start window, and the window of every F2 display switch.
struct TWindowValues {
  const char* Title;
  int Width;
  int Height;
  int Bits;
};
constexpr TWindowValues kStartWindow{"OpenGL Nadro Project", 640, 480, 16};
constexpr TWindowValues kSwitchWindow{"Jaxo's Bitmap Font Tutorial", 1024, 768, 32};
// OpenGLWindow with those values.
bool OpenViewerWindow(const TWindowValues& window, bool fullscreen);

// What the command line asks for; with no arguments the viewer runs as it
// always has (the start scene, no frame limit, no screenshot).
struct TRunOptions {
  const char* ScenePath = "nadro/nadro22h.zqs";  // loaded by every InitScene
  int FrameLimit = 0;                            // > 0: end after that many drawn frames
  const char* ScreenshotPath = nullptr;          // the last frame drawn, as PNG
  bool Paced = false;   // frames paced to the display (vsync, else a 60 Hz timer)
  bool Stats = false;   // at the end, frames, time and camera path on standard error
  const char* ShotFolder = nullptr;  // F12 screenshots; null: the working directory
  TNormalsMode Normals = TNormalsMode::Auto;  // which normals scenes are drawn with
  bool OverlayFont = true;  // false: no overlay font is made (a run that never shows the overlay)
  int WindowWidth = 0;   // > 0: the start window's client size instead of kStartWindow's
  int WindowHeight = 0;
  const char* Navigate = nullptr;  // "fly", "walk" or "orbit": every scene starts in it
};
extern TRunOptions RunOptions;

// The window's platform handles: none while no window exists.
extern Platform::TModule* ModuleInstance;
extern Platform::TWindow* MainWindow;
extern Platform::TGLContext* GLContext;
extern Platform::TSurface* DC;  // the window's drawing surface

// The window's state as its procedure and the toggle keys leave it.
extern uint8_t WindowKeys[256];  // key-down flags by virtual-key code
extern bool WindowActive;        // false while the window is minimised
extern bool Fullscreen;
extern int LightToggle;          // argument of the next L key set-up

// Opens the viewer's window with its GL context and the keyboard device,
// sets the view for its size and runs InitScene. The frame buffer has a
// 24-bit depth buffer when the scene at RunOptions.ScenePath opens with a
// settings block (SceneOpensWithSettings) and the window system gives one,
// else the viewer's 16-bit one. False, after the message box of the step
// that failed, with everything made so far released.
bool OpenGLWindow(const char* title, int width, int height, int bits, bool fullscreen);
// Releases the context, the surface, the window and its class (a message
// box for each step that fails) and the overlay font; restores the display
// mode after fullscreen.
void CloseGLWindow();
// The viewport and the scene's perspective for a client size (height 0
// counts as 1); nothing without a current GL context.
void ResizeView(int width, int height);
// The scene's perspective for a client size: 45 degrees from 0.1 to 100
// for a scene without settings, else its field of view and far plane.
void SetSceneProjection(int width, int height);
// The start-up sequence of a window, and of every F2 switch: the GL state,
// the overlay font, the scene at RunOptions.ScenePath, the carrier's box and
// its start trigger, the camera check, the texture mode.
bool InitScene();

// The viewer's exit codes: the scene was shown and the user ended the run
// (Escape, closing the window, the frame limit); the scene could not be
// shown (no camera, a window or GL set-up that failed); a bad command line.
enum : int { kExitShown = 0, kExitNotShown = 1, kExitUsage = 2 };

// Opens the start window and runs the loop. kExitNotShown when the window
// could not be opened (the failure was shown).
int WinMain();
// Runs passes over the open window until Escape, the quit message, a failed
// frame or the frame limit; closes the window and returns the exit code:
// kExitShown after Escape or the frame limit, the quit message's code,
// kExitNotShown after a failed frame, and kExitNotShown at once, without
// closing, when the F2 switch fails to make a window.
int RunMainLoop();
// Test seam: called at the end of every pass that produced a frame, with the
// number of RenderFrame calls so far. An empty function removes it.
void SetPassHook(std::function<void(int framesDrawn)> hook);

// The GL state the start-up sets before the scene is loaded: textures and
// the depth test on, smooth shading, the clear values.
void SetStartGLState();

// F4: the next camera object in store order after the current camera,
// wrapping round to the first, becomes current.
void SwitchCamera();

// The GL window's procedure: key flags, size, minimised state, close, the
// screen saver, the mouse pick.
intptr_t MainWndProc(Platform::TWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Called at the end of every pass: a key that went down and up again before
// this pass has now acted once, and its flag goes back to up.
void SettleKeyMessages();
// Mouse look: puts into input the mouse movement made with the right button
// held since the last call (once a frame), and starts counting afresh.
void TakeMouseLook(TNavigationInput& input);
// A file dropped on the window: a .zqs scene waits for the main loop,
// anything else is refused with a line on standard error.
void NoteDroppedFile(const std::string& path);
// The scene dropped last, once; false when none waits.
bool TakeDroppedScene(std::string& path);
// Loads the scene at path into the open window as the F2 switch loads its
// scene (the whole start-up sequence from the GL state on), from the
// scene's own directory, without a new window; F2 loads it again from then
// on. The old scene's textures and the overlay font are given back first.
// A scene that wants the other depth buffer (a scene of zqs import's after
// one without settings, or the other way round) gets a new window like the
// last one instead, through CloseGLWindow and OpenGLWindow; false when that
// window cannot be opened (the viewer then ends, as after a failed F2).
bool LoadDroppedScene(const std::string& path);
// F12: writes the frame just drawn as a PNG named after the date and time
// into folder; false with the reason when it cannot.
bool SaveScreenshotTo(const std::string& folder, std::string& path, std::string& error);
// Forgets the key taps, the mouse look and a dropped scene (tests).
void ResetWindowProcState();

// Writes the frame captured for RunOptions.ScreenshotPath (the last frame
// drawn, read back before it was shown) as PNG. False with the reason when no
// frame was drawn or the file cannot be written.
bool WriteScreenshot(const char* path, std::string& error);

// Puts the shell globals back to their start state, releasing a window and
// keyboard device still open (tests).
void ResetShellState();

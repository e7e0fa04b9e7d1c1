// The GL window's procedure: key flags, the mouse pick and mouse look; and
// the .zqs files dropped on the window.
#include "Core/Application.h"
#include "Core/Events/Events.h"
#include "Core/Navigation/Navigation.h"
#include "Render/Render.h"
#include "Shell/Shell.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <string>

namespace {

// Key flags whose key-down no pass has seen yet, and those whose key went
// up again before a pass saw it: such a tap still counts as down for one
// pass (SettleKeyMessages), so that a press shorter than a frame acts once.
uint8_t UnseenKeyDown[256];
uint8_t ReleaseAfterPass[256];

// Mouse look: while the right button is held, the cursor's movement since
// the last frame, in pixels; the same for the middle button's panning; and
// the wheel's notches.
struct TMouseLook {
  bool Held = false;
  bool CursorWasShown = true;
  int LastX = 0, LastY = 0;
  int MovedX = 0, MovedY = 0;
  bool PanHeld = false;
  int PanLastX = 0, PanLastY = 0;
  int PannedX = 0, PannedY = 0;
  int Wheel = 0;
};
TMouseLook MouseLook;

// The .zqs file dropped on the window last, until the main loop loads it.
std::string DroppedScene;

bool IsSceneFileName(const std::string& path) {
  if (path.size() < 4) return false;
  std::string extension = path.substr(path.size() - 4);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == ".zqs";
}

// Draws the pick image and sends the click trigger to the object whose pick
// colour lies under the cursor. x and y are the cursor's position in the
// client area, y counted from the top; GL counts rows from the bottom.
void PickAt(int x, int y) {
  if (RenderPickPass() == 0) return;  // no camera: the quit message is on its way
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (x < 0 || y < 0 || x >= viewport[2] || y >= viewport[3]) return;
  GLubyte pixel[4] = {};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, viewport[3] - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
  const int blue = pixel[2];
  if (blue == 0) return;  // the background
  TSceneObject* object = App.GetObject(blue - 1);
  if (object != nullptr) SendZQEvent(object->ID, "EEXECUTE_LEFTCLICK");
}

// Near an edge of the client area the looking pointer goes back to the
// middle; the move that brings it there counts for nothing.
void RecentrePointer(Platform::TWindow* window) {
  constexpr int kEdge = 24;
  const Platform::TWindowInfo info = Platform::DescribeWindow(window);
  if (info.ClientWidth <= 4 * kEdge || info.ClientHeight <= 4 * kEdge) return;
  if (MouseLook.LastX > kEdge && MouseLook.LastX < info.ClientWidth - kEdge && MouseLook.LastY > kEdge &&
      MouseLook.LastY < info.ClientHeight - kEdge)
    return;
  MouseLook.LastX = info.ClientWidth / 2;
  MouseLook.LastY = info.ClientHeight / 2;
  Platform::WarpPointer(window, MouseLook.LastX, MouseLook.LastY);
}

// The line of sight through the cursor (x, y from the client area's top
// left), from the near to the far plane of this frame's view, handed to
// the orbit; false when there is no camera or the mode is not orbit.
bool OrbitAboutCursor(int x, int y) {
  if (CurrentNavigationMode() != TNavigationMode::Orbit) return false;
  TSceneObject* camera = App.FindObject(App.CurrentCamera);
  if (camera == nullptr) return false;
  SetCameraView(*camera);
  GLdouble modelView[16], projection[16];
  GLint viewport[4] = {};
  glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (viewport[2] <= 0 || viewport[3] <= 0) return false;
  const double windowY = viewport[3] - 1 - y;
  GLdouble nearX, nearY, nearZ, farX, farY, farZ;
  if (gluUnProject(x, windowY, 0.0, modelView, projection, viewport, &nearX, &nearY, &nearZ) != GL_TRUE ||
      gluUnProject(x, windowY, 1.0, modelView, projection, viewport, &farX, &farY, &farZ) != GL_TRUE)
    return false;
  OrbitAboutPointOnLine(glm::vec3(nearX, nearY, nearZ), glm::vec3(farX, farY, farZ));
  return true;
}

}  // namespace

intptr_t MainWndProc(Platform::TWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  using namespace Platform;
  switch (message) {
    case WM_ACTIVATE:
      WindowActive = HighWord(wParam) == 0;
      return 0;
    case WM_SYSCOMMAND:
      // The screen saver and the monitor's power-down never start.
      if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER) return 0;
      break;
    case WM_CLOSE:
      PostQuit(0);
      return 0;
    case WM_KEYDOWN:
      if (wParam < sizeof WindowKeys) {
        // An auto-repeat of a key already down is no new press.
        if (WindowKeys[wParam] == 0) UnseenKeyDown[wParam] = 1;
        WindowKeys[wParam] = 1;
        ReleaseAfterPass[wParam] = 0;
      }
      return 0;
    case WM_KEYUP:
      if (wParam < sizeof WindowKeys) {
        if (UnseenKeyDown[wParam] != 0) {
          ReleaseAfterPass[wParam] = 1;
        } else {
          WindowKeys[wParam] = 0;
        }
      }
      return 0;
    case WM_SIZE:
      ResizeView(LowWord(static_cast<uintptr_t>(lParam)), HighWord(static_cast<uintptr_t>(lParam)));
      return 0;
    case WM_LBUTTONDOWN:
      PickAt(LowWord(static_cast<uintptr_t>(lParam)), HighWord(static_cast<uintptr_t>(lParam)));
      return 0;
    case WM_LBUTTONDBLCLK:
      // In orbit mode the point under the cursor becomes the centre; in
      // the other modes the second press is a click like the first.
      if (!OrbitAboutCursor(LowWord(static_cast<uintptr_t>(lParam)), HighWord(static_cast<uintptr_t>(lParam))))
        PickAt(LowWord(static_cast<uintptr_t>(lParam)), HighWord(static_cast<uintptr_t>(lParam)));
      return 0;
    case WM_RBUTTONDOWN:
      MouseLook.Held = true;
      MouseLook.LastX = SignedLowWord(static_cast<uintptr_t>(lParam));
      MouseLook.LastY = SignedHighWord(static_cast<uintptr_t>(lParam));
      // The pointer is hidden while it looks, and brought back to the
      // middle before it reaches an edge, so that turning never stops.
      MouseLook.CursorWasShown = CursorShown();
      ShowCursor(false);
      return 0;
    case WM_RBUTTONUP:
      if (MouseLook.Held) ShowCursor(MouseLook.CursorWasShown);
      MouseLook.Held = false;
      return 0;
    case WM_MBUTTONDOWN:
      MouseLook.PanHeld = true;
      MouseLook.PanLastX = SignedLowWord(static_cast<uintptr_t>(lParam));
      MouseLook.PanLastY = SignedHighWord(static_cast<uintptr_t>(lParam));
      return 0;
    case WM_MBUTTONUP:
      MouseLook.PanHeld = false;
      return 0;
    case WM_MOUSEWHEEL:
      MouseLook.Wheel += static_cast<int>(lParam);
      return 0;
    case WM_MOUSEMOVE: {
      const int x = SignedLowWord(static_cast<uintptr_t>(lParam));
      const int y = SignedHighWord(static_cast<uintptr_t>(lParam));
      if (MouseLook.Held) {
        MouseLook.MovedX += x - MouseLook.LastX;
        MouseLook.MovedY += y - MouseLook.LastY;
        MouseLook.LastX = x;
        MouseLook.LastY = y;
        RecentrePointer(window);
      }
      if (MouseLook.PanHeld) {
        MouseLook.PannedX += x - MouseLook.PanLastX;
        MouseLook.PannedY += y - MouseLook.PanLastY;
        MouseLook.PanLastX = x;
        MouseLook.PanLastY = y;
      }
      return 0;
    }
    default:
      break;
  }
  return DefaultWindowProc(window, message, wParam, lParam);
}

void SettleKeyMessages() {
  for (size_t key = 0; key < sizeof WindowKeys; ++key) {
    UnseenKeyDown[key] = 0;
    if (ReleaseAfterPass[key] != 0) WindowKeys[key] = 0;
    ReleaseAfterPass[key] = 0;
  }
}

void TakeMouseLook(TNavigationInput& input) {
  input.LookX = MouseLook.MovedX;
  input.LookY = MouseLook.MovedY;
  input.PanX = MouseLook.PannedX;
  input.PanY = MouseLook.PannedY;
  input.Wheel = MouseLook.Wheel;
  MouseLook.MovedX = MouseLook.MovedY = 0;
  MouseLook.PannedX = MouseLook.PannedY = 0;
  MouseLook.Wheel = 0;
}

void NoteDroppedFile(const std::string& path) {
  if (IsSceneFileName(path)) {
    DroppedScene = path;
  } else {
    std::fprintf(stderr, "nadro: not a .zqs scene, not loaded: %s\n", path.c_str());
  }
}

bool TakeDroppedScene(std::string& path) {
  if (DroppedScene.empty()) return false;
  path = DroppedScene;
  DroppedScene.clear();
  return true;
}

void ResetWindowProcState() {
  SettleKeyMessages();
  if (MouseLook.Held) Platform::ShowCursor(MouseLook.CursorWasShown);
  MouseLook = TMouseLook{};
  DroppedScene.clear();
}

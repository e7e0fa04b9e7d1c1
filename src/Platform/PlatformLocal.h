// State shared by the platform layer's own files; nothing outside
// src/Platform/ includes this.
#pragma once

#include "Platform/Platform.h"
#include "Platform/TestHooks.h"

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

struct TWindow {
  SDL_Window* Sdl = nullptr;
  uint32_t Id = 0;  // SDL's window ID, to route events
  std::string ClassName;
  TWindowProc Proc = nullptr;
  bool Popup = false;
  bool FullscreenMode = false;
  int DepthBits = kStandardDepthBits;  // what its frame buffer was made for
  bool HasFormat = false;  // a pixel format stays with the window once set
  TPixelFormat Format;
  TSurface* Surface = nullptr;
};

struct TSurface {
  TWindow* Window = nullptr;
};

struct TGLContext {
  SDL_GLContext Sdl = nullptr;
  TWindow* Window = nullptr;  // null once its window is gone
};

namespace Local {

// The layer keeps what it made in lists of owners; a handle is good while
// its list holds it.
template <typename T>
bool Holds(const std::vector<std::unique_ptr<T>>& list, const T* item) {
  return item != nullptr &&
         std::any_of(list.begin(), list.end(), [item](const std::unique_ptr<T>& p) { return p.get() == item; });
}

template <typename T>
void Erase(std::vector<std::unique_ptr<T>>& list, const T* item) {
  list.erase(std::remove_if(list.begin(), list.end(), [item](const std::unique_ptr<T>& p) { return p.get() == item; }),
             list.end());
}

// True when an injected fault makes this call fail (counts the call).
bool Fails(TFault fault);
void ClearAllFaults();

// Starts the video system on first use (the offscreen driver when headless).
bool EnsureVideo();
bool IsLiveWindow(const TWindow* window);
// The layer forgets its current GL context without telling SDL: a forked
// child must not touch the parent's context, whose threads it lacks.
void ForgetCurrentGLContext();
// The window holds the keyboard focus (or the keyboard feed says so).
bool WindowHoldsKeyboard(const TWindow* window);

// The one table from physical keys (USB HID usage IDs, which are SDL's
// scancodes) to the viewer's key codes; 0 for keys the viewer does not know.
uint8_t ScanCodeOfUsage(int usage);
uint8_t VirtualKeyOfUsage(int usage);

// A key went down (not an auto-repeat): the next keyboard read sees it.
void NoteKeyPress(int usage);

TLiveCounts LiveInputCounts();
void ResetInput();
void ResetClock();

}  // namespace Local
}  // namespace Platform

// Windows, their message queue, drawing surfaces, pixel formats and GL
// contexts on SDL. Handles are checked against the live lists before use, so
// a stale or foreign handle fails instead of touching freed memory.
#include "Platform/PlatformLocal.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>

namespace Platform {

// Keeps every window, surface, GL context and queued message of the layer in one state object and
// maps them onto SDL. TakeMessage drains SDL's events, which are translated into WM_ messages on
// the queue, and DeliverMessage hands a message to its window's own procedure. The set-up calls
// build on each other: a registered class, a window of it, the window's surface, a pixel format
// set through that surface, a context, and then making it current. Destroying a window also
// removes its surface and its queued messages, while its contexts stay listed without a window
// until they are deleted.
struct TModule {
  int Unused = 0;
};

namespace {

// Only the address counts: ThisModule hands it out and FindClass compares it.
TModule ThisProgram;

// Module and Name together form the key that RegisterWindowClass keeps unique. A window copies
// Proc when it is made, so it never points back into this entry.
struct TWindowClass {
  TModule* Module = nullptr;
  std::string Name;
  TWindowProc Proc = nullptr;
};

// The three unique_ptr lists own their objects. Current, TWindow::Surface, TGLContext::Window and
// the window in each queued message are plain pointers into those lists, so code that erases an
// entry must also clear or drop whatever points to it.
struct TWindowState {
  std::vector<TWindowClass> Classes;
  std::vector<std::unique_ptr<TWindow>> Windows;
  std::vector<std::unique_ptr<TSurface>> Surfaces;
  std::vector<std::unique_ptr<TGLContext>> Contexts;
  std::deque<TMessage> Queue;
  TGLContext* Current = nullptr;
  // Set by ChangeDisplayMode; HeldMode means something only while this is true.
  bool ModeHeld = false;
  SDL_DisplayMode HeldMode{};
  bool CursorVisible = true;
  std::map<uintptr_t, std::string> Drops;  // dropped paths not yet taken
  // Incremented before use, so the first drop is number 1. ResetPlatform leaves it alone, so a
  // number from before a reset does not come to mean a newer drop.
  uintptr_t LastDrop = 0;
};

TWindowState& State() {
  static TWindowState state;
  return state;
}

// A null module matches any module, which CreateAppWindow relies on because it is given only a
// class name; the earliest registration then wins. The result points into the vector, so it is
// good only until a class is registered or unregistered.
TWindowClass* FindClass(TModule* module, const char* name) {
  for (TWindowClass& windowClass : State().Classes) {
    if ((module == nullptr || windowClass.Module == module) && windowClass.Name == name) return &windowClass;
  }
  return nullptr;
}

TWindow* WindowOfId(uint32_t id) {
  for (const auto& window : State().Windows) {
    if (window->Id == id) return window.get();
  }
  return nullptr;
}

// SDL keeps these attributes globally and reads them when it next makes a window or context, so
// this must run just before each such call.
void ApplyGLAttributes(const TPixelFormat& format) {
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, format.ChannelBits);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, format.ChannelBits);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, format.ChannelBits);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, format.DepthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, format.DoubleBuffer ? 1 : 0);
}

// For example, 32 colour bits give 32 / 4 = 8 per channel, 64 give 16, and 16 would give 4 but are
// raised to 8. ColourBits keeps the number asked for.
TPixelFormat FormatFor(int colourBits, int depthBits) {
  TPixelFormat format;
  format.ColourBits = colourBits;
  // The colour bits spread over red, green, blue and an unused fourth share,
  // but never fewer than 8 per channel: picking reads blue bytes exactly.
  format.ChannelBits = std::max(8, colourBits / 4);
  format.DepthBits = depthBits;
  format.DoubleBuffer = true;
  return format;
}

// ---- Event translation

void Queue(TWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // The window may be null, as for PostQuit; such a message survives the destruction of any
  // window.
  State().Queue.push_back(TMessage{window, message, wParam, lParam});
}

bool IsMinimised(const TWindow* window) {
  return (SDL_GetWindowFlags(window->Sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

void TranslateWindowEvent(const SDL_WindowEvent& event) {
  TWindow* window = WindowOfId(event.windowID);
  if (window == nullptr) return;  // an event of a window already destroyed
  switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      Queue(window, WM_SIZE, 0, PackWords(event.data1, event.data2));
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      // Minimising is told as a size of 0 by 0, followed by a deactivation whose second word, 1,
      // marks the window as minimised.
      Queue(window, WM_SIZE, 0, PackWords(0, 0));
      Queue(window, WM_ACTIVATE, static_cast<uintptr_t>(PackWords(WA_INACTIVE, 1)), 0);
      break;
    // The restore event carries no size, so the window is asked for it; this undoes the 0 by 0
    // sent on minimising.
    case SDL_WINDOWEVENT_RESTORED: {
      int width = 0, height = 0;
      SDL_GetWindowSize(window->Sdl, &width, &height);
      Queue(window, WM_SIZE, 0, PackWords(width, height));
      Queue(window, WM_ACTIVATE, static_cast<uintptr_t>(PackWords(WA_ACTIVE, 0)), 0);
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST: {
      const uint32_t state = event.event == SDL_WINDOWEVENT_FOCUS_GAINED ? WA_ACTIVE : WA_INACTIVE;
      Queue(window, WM_ACTIVATE, static_cast<uintptr_t>(PackWords(state, IsMinimised(window) ? 1 : 0)), 0);
      break;
    }
    case SDL_WINDOWEVENT_CLOSE:
      // Sent as a system command rather than as WM_CLOSE, so the window's procedure can act on it
      // before DefaultWindowProc turns it into WM_CLOSE.
      Queue(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    default:
      break;
  }
}

// Turns one SDL event into queued messages, or into none. Key, mouse and window events whose
// window is no longer listed are dropped; file drops and the quit request fall back to the newest
// window.
void TranslateEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      TWindow* window = WindowOfId(event.key.windowID);
      const uint8_t key = Local::VirtualKeyOfUsage(event.key.keysym.scancode);
      if (window == nullptr) return;
      // Noted before the test for an unknown key, so a key without a virtual key code still
      // reaches the keyboard read. Auto-repeats are not noted, yet they still queue WM_KEYDOWN
      // below.
      if (event.type == SDL_KEYDOWN && event.key.repeat == 0) Local::NoteKeyPress(event.key.keysym.scancode);
      if (key == 0) return;
      Queue(window, event.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP, key, 0);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      TWindow* window = WindowOfId(event.button.windowID);
      if (window == nullptr) return;
      const bool down = event.type == SDL_MOUSEBUTTONDOWN;
      const intptr_t where = PackWords(event.button.x, event.button.y);
      // Only presses of the left button are passed on, not releases. Just the second click of a
      // quick run counts as a double click; a third arrives as a plain WM_LBUTTONDOWN.
      if (event.button.button == SDL_BUTTON_LEFT && down)
        Queue(window, event.button.clicks == 2 ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, 0, where);
      if (event.button.button == SDL_BUTTON_RIGHT) Queue(window, down ? WM_RBUTTONDOWN : WM_RBUTTONUP, 0, where);
      if (event.button.button == SDL_BUTTON_MIDDLE) Queue(window, down ? WM_MBUTTONDOWN : WM_MBUTTONUP, 0, where);
      break;
    }
    case SDL_MOUSEMOTION: {
      TWindow* window = WindowOfId(event.motion.windowID);
      if (window != nullptr) Queue(window, WM_MOUSEMOVE, 0, PackWords(event.motion.x, event.motion.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      TWindow* window = WindowOfId(event.wheel.windowID);
      // SDL reports reversed values when the system's scrolling is flipped, so a y of -1 then
      // becomes 1 notch.
      const int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
      // A purely sideways roll has a y of 0 and queues nothing. The last argument carries the
      // notches, not a pointer position.
      if (window != nullptr && notches != 0) Queue(window, WM_MOUSEWHEEL, 0, notches);
      break;
    }
    case SDL_DROPFILE: {
      TWindow* window = WindowOfId(event.drop.windowID);
      // A drop outside any of our windows goes to the newest one.
      if (window == nullptr && !State().Windows.empty()) window = State().Windows.back().get();
      if (window != nullptr && event.drop.file != nullptr) {
        // A message has no room for a string, so the path is stored under a number that travels as
        // wParam; TakeDroppedPath trades the number for the path.
        const uintptr_t drop = ++State().LastDrop;
        State().Drops[drop] = event.drop.file;
        Queue(window, WM_DROPFILES, drop, 0);
      }
      // SDL leaves the file name to the receiver to free, so this runs even when no window took
      // the drop.
      SDL_free(event.drop.file);
      break;
    }
    case SDL_WINDOWEVENT:
      TranslateWindowEvent(event.window);
      break;
    case SDL_QUIT:
      // The session asks the program to end (a signal): close the newest window.
      if (!State().Windows.empty()) {
        Queue(State().Windows.back().get(), WM_SYSCOMMAND, SC_CLOSE, 0);
      } else {
        // With no window left to ask, the quit message goes straight onto the queue.
        PostQuit(0);
      }
      break;
    default:
      break;
  }
}

// Unbinds the context first if it is current, so Current is never left pointing to a freed object.
// The caller's pointer is dead afterwards.
void DestroyContext(TGLContext* context) {
  if (State().Current == context) {
    SDL_GL_MakeCurrent(nullptr, nullptr);
    State().Current = nullptr;
  }
  SDL_GL_DeleteContext(context->Sdl);
  Local::Erase(State().Contexts, context);
}

// The order matters: contexts are unbound while the SDL window still exists, and the list entry
// goes last because window->Sdl is read from it. This does no checking, so the caller must pass a
// live window.
void DestroyWindowNow(TWindow* window) {
  for (const auto& context : State().Contexts) {
    if (context->Window != window) continue;
    if (State().Current == context.get()) {
      SDL_GL_MakeCurrent(nullptr, nullptr);
      State().Current = nullptr;
    }
    // The context itself stays listed, so DeleteGLContext still accepts it, but
    // MakeGLContextCurrent refuses it from now on.
    context->Window = nullptr;
  }
  if (window->Surface != nullptr) Local::Erase(State().Surfaces, window->Surface);
  auto& queue = State().Queue;
  // A later window could be allocated at the same address and would then receive the old window's
  // messages, so they are removed here.
  queue.erase(std::remove_if(queue.begin(), queue.end(), [window](const TMessage& m) { return m.Window == window; }),
              queue.end());
  SDL_DestroyWindow(window->Sdl);
  Local::Erase(State().Windows, window);
}

}  // namespace

// ---- Video system

namespace Local {

bool EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
  // SDL reads the hints while it starts, so they are set before SDL_InitSubSystem. A driver named
  // in the environment takes precedence over the offscreen one.
  if (IsHeadless() && std::getenv("SDL_VIDEODRIVER") == nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  // The viewer decides itself what closing its window means.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  // The GL library stays loaded for the whole run: without this SDL unloads
  // the driver with the last window and reloads it for the next one.
  SDL_GL_LoadLibrary(nullptr);
  SDL_DisableScreenSaver();
  return true;
}

// Compares addresses without reading through the pointer, so it can be asked about null or an
// already destroyed window.
bool IsLiveWindow(const TWindow* window) { return Local::Holds(State().Windows, window); }

// Afterwards HasGLContext is false, SwapBuffers skips its flush, and DestroyContext no longer
// tries to unbind the forgotten context.
void ForgetCurrentGLContext() { State().Current = nullptr; }

bool WindowHoldsKeyboard(const TWindow* window) {
  return IsLiveWindow(window) && SDL_GetKeyboardFocus() == window->Sdl;
}

}  // namespace Local

// The destroy helpers are called directly, not through the public calls, so an injected fault
// cannot stop the clean-up. Each helper removes the entry it is given, which is what ends the two
// loops.
void ResetPlatform() {
  TWindowState& state = State();
  while (!state.Contexts.empty()) DestroyContext(state.Contexts.back().get());
  while (!state.Windows.empty()) DestroyWindowNow(state.Windows.back().get());
  state.Surfaces.clear();
  state.Classes.clear();
  state.Queue.clear();
  state.Drops.clear();
  state.ModeHeld = false;
  if (!state.CursorVisible) ShowCursor(true);
  Local::ClearAllFaults();
  Local::ResetInput();
  Local::ResetClock();
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    SDL_Event event;
    // Events still waiting in SDL belong to the state just cleared; they are discarded
    // untranslated, but a dropped file name must still be freed.
    while (SDL_PollEvent(&event) != 0) {
      if (event.type == SDL_DROPFILE) SDL_free(event.drop.file);
    }
  }
}

// ---- Messages

bool TakeMessage(TMessage& message) {
  // Every pending SDL event is translated before one message is taken, so new input lines up
  // behind messages already posted. Before the video system starts there is nothing to poll, but
  // posted messages still come through.
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) TranslateEvent(event);
  }
  // The caller's message is left as it was when there is nothing to take.
  if (State().Queue.empty()) return false;
  message = State().Queue.front();
  State().Queue.pop_front();
  return true;
}

// The window can be destroyed between taking a message and delivering it, hence the check. The
// procedure may also destroy its own window, so nothing here reads the window after the call.
// WM_QUIT has no window and gives 0 without reaching any procedure.
intptr_t DeliverMessage(const TMessage& message) {
  if (!Local::IsLiveWindow(message.Window) || message.Window->Proc == nullptr) return 0;
  return message.Window->Proc(message.Window, message.Message, message.WParam, message.LParam);
}

// Each path can be taken once; a second call with the same number, or an unknown number, gives an
// empty string.
std::string TakeDroppedPath(uintptr_t drop) {
  auto& drops = State().Drops;
  const auto found = drops.find(drop);
  if (found == drops.end()) return "";
  std::string path = std::move(found->second);
  drops.erase(found);
  return path;
}

void PostQuit(int exitCode) { Queue(nullptr, WM_QUIT, static_cast<uintptr_t>(exitCode), 0); }

// The window is not checked here; if it is not live by the time of delivery, DeliverMessage drops
// the message.
void PostWindowMessage(TWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Queue(window, message, wParam, lParam);
}

// A close runs from WM_SYSCOMMAND with SC_CLOSE, through the window's procedure to here, and back
// to the same procedure as WM_CLOSE. That second call is made at once, not queued. WM_CLOSE itself
// gets no default action, so the procedure must destroy the window if it wants it gone.
intptr_t DefaultWindowProc(TWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == WM_SYSCOMMAND && wParam == SC_CLOSE && Local::IsLiveWindow(window)) {
    return DeliverMessage(TMessage{window, WM_CLOSE, 0, 0});
  }
  (void)lParam;
  return 0;
}

// ---- Windows

TModule* ThisModule() { return &ThisProgram; }

bool RegisterWindowClass(TModule* module, const char* name, TWindowProc proc) {
  // As in the other calls that can be made to fail, the fault is asked about before the arguments
  // are checked, so calls with bad arguments count too.
  if (Local::Fails(TFault::RegisterClass)) return false;
  if (module == nullptr || name == nullptr || proc == nullptr || FindClass(module, name) != nullptr) return false;
  State().Classes.push_back(TWindowClass{module, name, proc});
  return true;
}

bool UnregisterWindowClass(TModule* module, const char* name) {
  if (Local::Fails(TFault::UnregisterClass)) return false;
  if (module == nullptr || name == nullptr || FindClass(module, name) == nullptr) return false;
  // Windows are matched by class name alone, whatever module registered the class.
  for (const auto& window : State().Windows) {
    if (window->ClassName == name) return false;
  }
  auto& classes = State().Classes;
  classes.erase(std::remove_if(classes.begin(), classes.end(),
                               [&](const TWindowClass& c) { return c.Module == module && c.Name == name; }),
                classes.end());
  return true;
}

// Gives null for a bad size, an unknown class, a depth other than the two supported, or an SDL
// failure. The new window stays hidden until ShowAppWindow.
TWindow* CreateAppWindow(const char* className, const char* title, int width, int height, TWindowStyle style,
                         int depthBits) {
  if (Local::Fails(TFault::CreateWindow)) return nullptr;
  if (className == nullptr || width <= 0 || height <= 0) return nullptr;
  if (depthBits != kStandardDepthBits && depthBits != kDeepDepthBits) return nullptr;
  const TWindowClass* windowClass = FindClass(nullptr, className);
  if (windowClass == nullptr || !Local::EnsureVideo()) return nullptr;

  // On some window systems the frame buffer layout is fixed when the window
  // is made, so the window starts with the layout every viewer context uses.
  ApplyGLAttributes(FormatFor(32, depthBits));
  const bool popup = style == TWindowStyle::Popup;
  // This is where a mode held by ChangeDisplayMode takes effect: a popup made while it is held
  // becomes fullscreen in that mode. Any other window ignores it.
  const bool ownMode = popup && State().ModeHeld;
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | (popup ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_RESIZABLE);
  if (ownMode) flags |= SDL_WINDOW_FULLSCREEN;
  SDL_Window* sdl = SDL_CreateWindow(title != nullptr ? title : "", 0, 0, width, height, flags);
  if (sdl == nullptr) return nullptr;
  if (ownMode) SDL_SetWindowDisplayMode(sdl, &State().HeldMode);

  auto window = std::make_unique<TWindow>();
  window->Sdl = sdl;
  window->Id = SDL_GetWindowID(sdl);
  window->ClassName = className;
  window->Proc = windowClass->Proc;
  window->DepthBits = depthBits;
  window->Popup = popup;
  window->FullscreenMode = ownMode;
  // The list may move its unique_ptrs as it grows, but the TWindow stays where it is, so the
  // pointer returned remains a good handle.
  State().Windows.push_back(std::move(window));
  return State().Windows.back().get();
}

bool DestroyAppWindow(TWindow* window) {
  if (Local::Fails(TFault::DestroyWindow)) return false;
  if (!Local::IsLiveWindow(window)) return false;
  DestroyWindowNow(window);
  return true;
}

void ShowAppWindow(TWindow* window) {
  if (!Local::IsLiveWindow(window)) return;
  SDL_ShowWindow(window->Sdl);
  SDL_RaiseWindow(window->Sdl);
  // Without a window manager (a bare X server) raising gives no focus.
  if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) SDL_SetWindowInputFocus(window->Sdl);
}

// A window that is not live gives a default-constructed description rather than an error.
TWindowInfo DescribeWindow(const TWindow* window) {
  TWindowInfo info;
  if (!Local::IsLiveWindow(window)) return info;
  info.Title = SDL_GetWindowTitle(window->Sdl);
  SDL_GetWindowSize(window->Sdl, &info.ClientWidth, &info.ClientHeight);
  info.Popup = window->Popup;
  info.FullscreenMode = window->FullscreenMode;
  info.Visible = (SDL_GetWindowFlags(window->Sdl) & SDL_WINDOW_SHOWN) != 0;
  return info;
}

bool SetAppWindowTitle(TWindow* window, const char* title) {
  if (!Local::IsLiveWindow(window) || title == nullptr) return false;
  SDL_SetWindowTitle(window->Sdl, title);
  return true;
}

std::vector<TWindow*> LiveWindows() {
  std::vector<TWindow*> windows;
  for (const auto& window : State().Windows) windows.push_back(window.get());
  return windows;
}

// Starts from the input side's counts and fills in the three kinds of handle kept here.
TLiveCounts LiveCounts() {
  TLiveCounts counts = Local::LiveInputCounts();
  counts.Windows = static_cast<int>(State().Windows.size());
  counts.Surfaces = static_cast<int>(State().Surfaces.size());
  counts.Contexts = static_cast<int>(State().Contexts.size());
  return counts;
}

// Does not switch the screen itself: it looks up the mode on the first display and holds it for
// the next popup window. A failed call leaves a mode held earlier in place.
bool ChangeDisplayMode(int width, int height, int bits) {
  if (Local::Fails(TFault::DisplayMode)) return false;
  if (width <= 0 || height <= 0 || !Local::EnsureVideo()) return false;
  SDL_DisplayMode wanted{};
  wanted.w = width;
  wanted.h = height;
  SDL_DisplayMode closest{};
  if (SDL_GetClosestDisplayMode(0, &wanted, &closest) == nullptr) return false;
  // Formats like RGB888 count 24 bits but store 32: compare the storage.
  const int storedBits = SDL_BYTESPERPIXEL(closest.format) * 8;
  // SDL may offer a larger mode than the one asked for, so the size must match exactly, while
  // deeper storage is accepted. RGB888 takes 4 bytes, so its 32 bits satisfy a request for 32;
  // RGB565 takes 2, and its 16 do not.
  if (closest.w != width || closest.h != height || storedBits < bits) return false;
  State().HeldMode = closest;
  State().ModeHeld = true;
  return true;
}

// Fullscreen windows stay alive and become ordinary ones; clearing their flag keeps a second call
// from touching them again.
void RestoreDisplayMode() {
  State().ModeHeld = false;
  for (const auto& window : State().Windows) {
    if (window->FullscreenMode) {
      SDL_SetWindowFullscreen(window->Sdl, 0);
      window->FullscreenMode = false;
    }
  }
}

bool DisplayModeChanged() { return State().ModeHeld; }

// The wish is recorded even before the video system runs, so CursorShown answers from it at any
// time.
void ShowCursor(bool show) {
  State().CursorVisible = show;
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool CursorShown() { return State().CursorVisible; }

void WarpPointer(TWindow* window, int x, int y) {
  if (Local::IsLiveWindow(window)) SDL_WarpMouseInWindow(window->Sdl, x, y);
}


// Before the video system starts, this layer has not turned the screen saver off, so the answer is
// yes.
bool ScreenSaverAllowed() { return SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_IsScreenSaverEnabled() == SDL_TRUE; }

// ---- Surfaces, pixel formats, contexts

TSurface* GetWindowSurface(TWindow* window) {
  if (Local::Fails(TFault::GetSurface)) return nullptr;
  if (!Local::IsLiveWindow(window)) return nullptr;
  // A window has at most one surface, and repeated calls return the same one. They are not
  // counted, so a single release ends it for every holder.
  if (window->Surface == nullptr) {
    auto surface = std::make_unique<TSurface>();
    surface->Window = window;
    window->Surface = surface.get();
    State().Surfaces.push_back(std::move(surface));
  }
  return window->Surface;
}

bool ReleaseWindowSurface(TWindow* window, TSurface* surface) {
  if (Local::Fails(TFault::ReleaseSurface)) return false;
  // The surface's Window is read only after the list confirms the surface, since a stale pointer
  // must not be followed.
  if (!Local::IsLiveWindow(window) || !Local::Holds(State().Surfaces, surface) || surface->Window != window) return false;
  // Cleared so that the next GetWindowSurface makes a new surface instead of returning the erased
  // one.
  window->Surface = nullptr;
  Local::Erase(State().Surfaces, surface);
  return true;
}

// The depth comes from the window, whose frame buffer was made for it, not from the caller. A
// listed surface always has a live window, because destroying the window erases its surface.
bool ChoosePixelFormat(TSurface* surface, int colourBits, TPixelFormat& format) {
  if (Local::Fails(TFault::ChoosePixelFormat)) return false;
  if (!Local::Holds(State().Surfaces, surface) || colourBits <= 0 || colourBits > 64) return false;
  format = FormatFor(colourBits, surface->Window->DepthBits);
  return true;
}

bool SetPixelFormat(TSurface* surface, const TPixelFormat& format) {
  if (Local::Fails(TFault::SetPixelFormat)) return false;
  if (!Local::Holds(State().Surfaces, surface) || format.ChannelBits < 8 || format.DepthBits <= 0) return false;
  TWindow* window = surface->Window;
  // The first format set is final: a later call changes nothing and succeeds only if it asks for
  // the same format in all four fields.
  if (window->HasFormat) {
    const TPixelFormat& held = window->Format;
    return held.ColourBits == format.ColourBits && held.ChannelBits == format.ChannelBits &&
           held.DepthBits == format.DepthBits && held.DoubleBuffer == format.DoubleBuffer;
  }
  window->HasFormat = true;
  window->Format = format;
  return true;
}

TGLContext* CreateGLContext(TSurface* surface) {
  if (Local::Fails(TFault::CreateContext)) return nullptr;
  if (!Local::Holds(State().Surfaces, surface) || !surface->Window->HasFormat) return nullptr;
  TWindow* window = surface->Window;
  // Another window may have changed SDL's global attributes since this one was made, so they are
  // set again from its own format.
  ApplyGLAttributes(window->Format);
  SDL_GLContext sdl = SDL_GL_CreateContext(window->Sdl);
  if (sdl == nullptr) return nullptr;
  // SDL makes a new context current; a context is only made current when asked.
  int blueBits = 0;
  // Reads what the new context really got, which can differ from what was asked. It must happen
  // while that context is still current, so before the previous one is put back.
  SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &blueBits);
  TGLContext* previous = State().Current;
  // Puts back the context that was current before, so a caller drawing with it notices nothing,
  // whether or not the new one is kept.
  if (previous != nullptr && previous->Window != nullptr) {
    SDL_GL_MakeCurrent(previous->Window->Sdl, previous->Sdl);
  } else {
    SDL_GL_MakeCurrent(nullptr, nullptr);
    State().Current = nullptr;
  }
  if (blueBits < 8) {  // picking could not tell objects apart
    SDL_GL_DeleteContext(sdl);
    return nullptr;
  }
  auto context = std::make_unique<TGLContext>();
  context->Sdl = sdl;
  context->Window = window;
  State().Contexts.push_back(std::move(context));
  return State().Contexts.back().get();
}

bool MakeGLContextCurrent(TSurface* surface, TGLContext* context) {
  if (Local::Fails(TFault::MakeCurrent)) return false;
  // A null Window means the context has outlived its window and can only be deleted.
  if (!Local::Holds(State().Surfaces, surface) || !Local::Holds(State().Contexts, context) || context->Window == nullptr) {
    return false;
  }
  if (SDL_GL_MakeCurrent(surface->Window->Sdl, context->Sdl) != 0) return false;
  // Changed only once SDL has agreed, so a failed switch leaves the record of the earlier context.
  State().Current = context;
  return true;
}

bool ReleaseCurrentGLContext() {
  if (Local::Fails(TFault::ReleaseCurrent)) return false;
  // Without a running video system there is nothing to release, and the call still succeeds.
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GL_MakeCurrent(nullptr, nullptr) != 0) return false;
  State().Current = nullptr;
  return true;
}

bool DeleteGLContext(TGLContext* context) {
  if (Local::Fails(TFault::DeleteContext)) return false;
  if (!Local::Holds(State().Contexts, context)) return false;
  DestroyContext(context);
  return true;
}

bool HasGLContext() { return State().Current != nullptr; }

// Asks SDL for the current window rather than using Current. The size is in pixels, which on a
// high-density display can exceed the window size DescribeWindow gives. Without a current window,
// both arguments stay untouched.
bool CurrentDrawableSize(int& width, int& height) {
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  if (window == nullptr) return false;
  SDL_GL_GetDrawableSize(window, &width, &height);
  return true;
}

void SwapBuffers(TSurface* surface) {
  if (!Local::Holds(State().Surfaces, surface)) return;
  // The frame's work goes to the GL before the swap: the swap of the
  // offscreen driver's surface (headless runs) does not hand it over, and
  // the GL then holds every frame's queued work (a tiny scene's headless run
  // of 3,000 frames grew to 740 MB). On a display the swap flushes anyway.
  if (State().Current != nullptr) glFlush();
  SDL_GL_SwapWindow(surface->Window->Sdl);
}

// The interval applies to the current context, so one must have been made current first.
bool SetSwapInterval(int interval) {
  if (State().Current == nullptr) return false;
  return SDL_GL_SetSwapInterval(interval) == 0;
}

// A result of 0 means the rate is not known: the window is not live, SDL failed, or SDL itself
// reports no rate.
int DisplayRefreshRate(TWindow* window) {
  if (!Local::IsLiveWindow(window)) return 0;
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(window->Sdl, &mode) != 0) return 0;
  return mode.refresh_rate;
}

}  // namespace Platform

// The keyboard device: a once-per-frame snapshot of every key, read from
// SDL's keyboard state while the device's window holds the keyboard.
#include "Platform/PlatformLocal.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace Platform {

// Owns the input systems and keyboard devices in one shared state and hands out raw pointers,
// which are looked up in its lists before use. A keyboard is opened on a system, given a format
// and acquired before it can be read. Each read merges the keys held now, from SDL or a test feed,
// with presses noted since the last read, and translates usage IDs to key codes. The Inject
// functions take another path: they push synthetic SDL events for a live window onto the queue,
// where the event loop finds them like real ones.
struct TInputSystem {
  int Unused = 0;
};

struct TKeyboardDevice {
  TInputSystem* System = nullptr;
  TWindow* Window = nullptr;
  bool HasFormat = false;
  bool Acquired = false;
};

namespace {

struct TInputState {
  std::vector<std::unique_ptr<TInputSystem>> Systems;
  std::vector<std::unique_ptr<TKeyboardDevice>> Keyboards;
  // Not owned. While set, it replaces both SDL's key array and the test of which window holds the
  // keyboard.
  const TKeyboardFeed* Feed = nullptr;
  // Keys that went down since the last read, by usage ID.
  uint8_t Pressed[256] = {};
};

TInputState& State() {
  static TInputState state;
  return state;
}

bool HoldsKeyboard(const TKeyboardDevice* device) {
  if (State().Feed != nullptr) return State().Feed->HasKeyboard;
  return Local::WindowHoldsKeyboard(device->Window);
}

}  // namespace

int OpenInputSystem(TInputSystem*& system) {
  system = nullptr;
  if (Local::Fails(TFault::OpenInput)) return kInputFailed;
  State().Systems.push_back(std::make_unique<TInputSystem>());
  system = State().Systems.back().get();
  return kInputOk;
}

void CloseInputSystem(TInputSystem* system) {
  if (!Local::Holds(State().Systems, system)) return;
  // Devices may outlive their system; clearing the pointer keeps them from referring to the erased
  // object.
  for (const auto& device : State().Keyboards) {
    if (device->System == system) device->System = nullptr;
  }
  Local::Erase(State().Systems, system);
}

int OpenKeyboard(TInputSystem* system, TWindow* window, TKeyboardDevice*& device) {
  device = nullptr;
  if (Local::Fails(TFault::OpenKeyboard)) return kInputFailed;
  if (!Local::Holds(State().Systems, system)) return kInputFailed;
  auto keyboard = std::make_unique<TKeyboardDevice>();
  keyboard->System = system;
  keyboard->Window = window;
  State().Keyboards.push_back(std::move(keyboard));
  device = State().Keyboards.back().get();
  return kInputOk;
}

void CloseKeyboard(TKeyboardDevice* device) { Local::Erase(State().Keyboards, device); }

int SetKeyboardFormat(TKeyboardDevice* device) {
  if (Local::Fails(TFault::KeyboardFormat)) return kInputNoFormat;
  if (!Local::Holds(State().Keyboards, device)) return kInputFailed;
  device->HasFormat = true;
  return kInputOk;
}

// Can be repeated after a loss. A failed attempt on a device with a format also leaves it
// unacquired, since the flag takes the outcome of the focus test.
int AcquireKeyboard(TKeyboardDevice* device) {
  if (!Local::Holds(State().Keyboards, device)) return kInputFailed;
  if (!device->HasFormat) return kInputNoFormat;
  device->Acquired = HoldsKeyboard(device);
  return device->Acquired ? kInputOk : kInputNotAcquired;
}

void UnacquireKeyboard(TKeyboardDevice* device) {
  if (Local::Holds(State().Keyboards, device)) device->Acquired = false;
}

// Writes state only on kInputOk; on every other result the caller's array keeps its old contents.
// Losing the keyboard is reported once as kInputLost, after which reads give kInputNotAcquired
// until AcquireKeyboard succeeds.
int ReadKeyboard(TKeyboardDevice* device, uint8_t state[256]) {
  if (!Local::Holds(State().Keyboards, device)) return kInputFailed;
  if (!device->Acquired) return kInputNotAcquired;
  if (!HoldsKeyboard(device)) {
    device->Acquired = false;
    // Presses noted before the loss must not show up as keys down after the device is acquired
    // again.
    std::memset(State().Pressed, 0, sizeof State().Pressed);
    return kInputLost;
  }
  int count = 0;
  const uint8_t* down = nullptr;
  if (State().Feed != nullptr) {
    down = State().Feed->Usages;
    count = 256;
  } else {
    down = SDL_GetKeyboardState(&count);
  }
  std::memset(state, 0, 256);
  uint8_t* pressed = State().Pressed;
  for (int usage = 0; usage < 256; ++usage) {
    // The noted press keeps a key that went down and up between two reads from being missed: it
    // shows as down in one read. The count test guards against a key array shorter than 256.
    const bool isDown = (usage < count && down[usage] != 0) || pressed[usage] != 0;
    // Code 0 stands for a usage without a key code and is skipped, so state[0] stays 0.
    const uint8_t code = Local::ScanCodeOfUsage(usage);
    if (isDown && code != 0) state[code] = 0x80;
  }
  // The noted presses are shared by all devices, so the first successful read uses them up.
  std::memset(pressed, 0, sizeof State().Pressed);
  return kInputOk;
}

// Keeps the pointer, not a copy: the feed must stay alive until it is replaced, set to null or
// dropped by ResetInput.
void FeedKeyboard(const TKeyboardFeed* feed) { State().Feed = feed; }

// Pushing an event does not change SDL's own key array, so ReadKeyboard can learn of an injected
// key only through NoteKeyPress.
void InjectKey(TWindow* window, int usage, bool down) {
  if (!Local::IsLiveWindow(window) || usage <= 0 || usage >= SDL_NUM_SCANCODES) return;
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.windowID = window->Id;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = static_cast<SDL_Scancode>(usage);
  event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
  SDL_PushEvent(&event);
}

namespace {

// Pushes a single press without a release. A double click is one event with clicks set to 2, not
// two presses in a row.
void InjectLeftPress(TWindow* window, int x, int y, uint8_t clicks) {
  if (!Local::IsLiveWindow(window)) return;
  SDL_Event event{};
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.windowID = window->Id;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.state = SDL_PRESSED;
  event.button.clicks = clicks;
  event.button.x = x;
  event.button.y = y;
  SDL_PushEvent(&event);
}

void InjectButton(TWindow* window, uint8_t button, bool down, int x, int y) {
  if (!Local::IsLiveWindow(window)) return;
  SDL_Event event{};
  event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.windowID = window->Id;
  event.button.button = button;
  event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.button.clicks = 1;
  event.button.x = x;
  event.button.y = y;
  SDL_PushEvent(&event);
}

}  // namespace

void InjectClick(TWindow* window, int x, int y) { InjectLeftPress(window, x, y, 1); }

void InjectRightButton(TWindow* window, bool down, int x, int y) { InjectButton(window, SDL_BUTTON_RIGHT, down, x, y); }

void InjectDoubleClick(TWindow* window, int x, int y) { InjectLeftPress(window, x, y, 2); }

void InjectMiddleButton(TWindow* window, bool down, int x, int y) {
  InjectButton(window, SDL_BUTTON_MIDDLE, down, x, y);
}

void InjectWheel(TWindow* window, int notches) {
  if (!Local::IsLiveWindow(window)) return;
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.windowID = window->Id;
  // Positive notches mean scrolling away from the user, as SDL counts them with the normal
  // direction.
  event.wheel.y = notches;
  event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  SDL_PushEvent(&event);
}

void InjectMouseMove(TWindow* window, int x, int y) {
  if (!Local::IsLiveWindow(window)) return;
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.windowID = window->Id;
  event.motion.x = x;
  event.motion.y = y;
  SDL_PushEvent(&event);
}

void InjectDrop(TWindow* window, const char* path) {
  if (!Local::IsLiveWindow(window) || path == nullptr) return;
  SDL_Event event{};
  event.type = SDL_DROPFILE;
  event.drop.windowID = window->Id;
  event.drop.file = SDL_strdup(path);  // freed where the event is taken
  // Any result but 1 means the event was filtered out or failed to queue, so nobody will take the
  // path copy and it is freed here.
  if (SDL_PushEvent(&event) != 1) SDL_free(event.drop.file);
}

// Width and height matter only for Resize. Only the notice is queued; the SDL window itself is not
// resized, minimised or closed by this call.
void InjectWindowEvent(TWindow* window, TWindowEvent kind, int width, int height) {
  if (!Local::IsLiveWindow(window)) return;
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = window->Id;
  switch (kind) {
    case TWindowEvent::Minimise: event.window.event = SDL_WINDOWEVENT_MINIMIZED; break;
    case TWindowEvent::Restore: event.window.event = SDL_WINDOWEVENT_RESTORED; break;
    case TWindowEvent::Close: event.window.event = SDL_WINDOWEVENT_CLOSE; break;
    case TWindowEvent::Resize:
      event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
      event.window.data1 = width;
      event.window.data2 = height;
      break;
  }
  SDL_PushEvent(&event);
}

namespace Local {

// Usages outside 1 to 255 are ignored, which also keeps the index within Pressed.
void NoteKeyPress(int usage) {
  if (usage > 0 && usage < 256) State().Pressed[usage] = 1;
}

TLiveCounts LiveInputCounts() {
  TLiveCounts counts;
  counts.InputSystems = static_cast<int>(State().Systems.size());
  counts.Keyboards = static_cast<int>(State().Keyboards.size());
  return counts;
}

// Destroys every device and system, so pointers handed out earlier are dangling afterwards.
// Keyboards go first because they point to their systems.
void ResetInput() {
  State().Keyboards.clear();
  State().Systems.clear();
  State().Feed = nullptr;
  std::memset(State().Pressed, 0, sizeof State().Pressed);
}

}  // namespace Local
}  // namespace Platform

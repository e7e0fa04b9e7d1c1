// Test hooks of the platform layer: what tests put in the place of the
// machine (a driven clock, a keyboard feed, injected input and failures) and
// the count of live handles they check. Included by the tests and by the
// platform code that honours the hooks; the viewer's own code never calls
// them. The platform's API is Platform/Platform.h.
#pragma once

#include "Platform/Platform.h"

#include <cstdint>
#include <vector>

namespace Platform {

// How many of each handle are alive now (nothing may be left behind).
struct TLiveCounts {
  int Windows = 0, Surfaces = 0, Contexts = 0, InputSystems = 0, Keyboards = 0;
};
TLiveCounts LiveCounts();

// While a driven clock is installed, QueryCounterFrequency, ReadCounter and
// TickMilliseconds read it instead of the machine's clock. Pass null to remove it.
struct TDrivenClock {
  bool HasCounter = true;
  int64_t Frequency = 1000000;
  int64_t Counter = 0;
  uint32_t Ticks = 0;
};
void DriveClock(const TDrivenClock* clock);

// While a feed is installed, keyboard devices read it instead of
// the real keyboard. Keys are indexed by USB HID keyboard usage ID (0x04 is
// A, 0x60 keypad 8, 0xE4 right Ctrl), non-zero when down. Pass null to remove.
struct TKeyboardFeed {
  bool HasKeyboard = true;  // the device's window holds the keyboard
  uint8_t Usages[256] = {};
};
void FeedKeyboard(const TKeyboardFeed* feed);

// Injects input as the window system would deliver it, through the same
// translation as real events. Keys by USB HID usage ID; the click at
// a client-area position.
void InjectKey(TWindow* window, int usage, bool down);
void InjectClick(TWindow* window, int x, int y);
void InjectRightButton(TWindow* window, bool down, int x, int y);
void InjectMouseMove(TWindow* window, int x, int y);
// The middle button down or up at (x, y); the wheel rolled by notches.
void InjectMiddleButton(TWindow* window, bool down, int x, int y);
void InjectWheel(TWindow* window, int notches);
// The second press of a double click with the left button at (x, y).
void InjectDoubleClick(TWindow* window, int x, int y);
void InjectDrop(TWindow* window, const char* path);
enum class TWindowEvent { Minimise, Restore, Close, Resize };
void InjectWindowEvent(TWindow* window, TWindowEvent event, int width = 0, int height = 0);

// While a glyph feed is installed, RenderOverlayGlyphs hands out a copy of
// its glyphs (kOverlayGlyphCount of them, or it fails) instead of rendering
// a font. Pass null to remove it.
void FeedOverlayGlyphs(const std::vector<TGlyphBitmap>* glyphs);

// ---- Fault injection

enum class TFault {
  RegisterClass, DisplayMode, CreateWindow, GetSurface, ChoosePixelFormat, SetPixelFormat, CreateContext,
  MakeCurrent, ReleaseCurrent, DeleteContext, ReleaseSurface, DestroyWindow, UnregisterClass,
  OpenInput, OpenKeyboard, KeyboardFormat,
};
// The call fails, doing nothing, once it has succeeded succeedFirst times
// more; it then keeps failing until ClearFaults.
void InjectFault(TFault fault, int succeedFirst = 0);
void ClearFaults();

}  // namespace Platform

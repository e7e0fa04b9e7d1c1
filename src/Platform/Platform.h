// The platform layer: the only room that talks to SDL, the window system,
// the clock and the file system's quirks. Everything else of the viewer
// reaches the machine through the operations declared here; what tests put
// in the machine's place is declared in Platform/TestHooks.h.
//
// Handles (TWindow, TSurface, TGLContext, ...) are owned by this layer; a
// caller gives each back through its release call. Every call that can fail
// reports it in its result and leaves nothing half made.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

// ---- Message boxes ---------------------------------------------------------

enum class TBoxButtons { Ok, YesNo };
enum class TBoxIcon { Information, Exclamation, Stop, None };  // None: a plain box, no icon
enum class TBoxAnswer { Ok, Yes, No };

struct TMessageBoxRecord {
  std::string Caption;
  std::string Text;
  TBoxButtons Buttons = TBoxButtons::Ok;
  TBoxIcon Icon = TBoxIcon::Information;
};

// Shows a modal box and returns the button pressed. With a hook installed the
// hook answers instead (tests); where no box can be shown (headless, no
// display) the box is printed as "caption: text" on standard error and the
// default answer (Ok, or Yes for a Yes/No box) is returned.
TBoxAnswer ShowMessageBox(const char* caption, const char* text, TBoxButtons buttons, TBoxIcon icon);

// The plain box of files that cannot be read (texture and picture readers):
// caption "Error", the text, one OK button, no owner and no icon.
void ShowErrorBox(const char* text);

// Test seam: every box goes to the hook, which records it and answers from a
// script. Pass an empty function to remove it.
using TMessageBoxHook = std::function<TBoxAnswer(const TMessageBoxRecord&)>;
void SetMessageBoxHook(TMessageBoxHook hook);
// The hook installed now; empty when none is.
TMessageBoxHook InstalledMessageBoxHook();

// Headless mode prints boxes instead of showing them and opens windows on
// the offscreen video driver (a real GL context with no display).
void SetHeadless(bool headless);
bool IsHeadless();

// Puts the whole layer back to its start state: destroys every window,
// surface, context and keyboard device still alive, forgets the window
// classes, the queued messages, the faults, the keyboard feed and the driven
// clock (tests). The video system and its GL library stay loaded until the
// process ends.
void ResetPlatform();

// ---- Window messages -------------------------------------------------------

struct TWindow;

// Message numbers of the window procedure (our own numbering).
enum : uint32_t {
  WM_SIZE = 1,         // lParam: client width (low word), height (high word)
  WM_ACTIVATE,         // wParam: WA_* (low word), minimised flag (high word)
  WM_CLOSE,            // the user asks to close the window
  WM_QUIT,             // window null; wParam: the exit code
  WM_KEYDOWN,          // wParam: virtual-key code (KeyCode::VK_*)
  WM_KEYUP,            // wParam: virtual-key code
  WM_SYSCOMMAND,       // wParam: SC_*
  WM_LBUTTONDOWN,      // lParam: cursor x (low word), y (high word) in the client area
  WM_RBUTTONDOWN,      // lParam: as WM_LBUTTONDOWN
  WM_RBUTTONUP,        // lParam: as WM_LBUTTONDOWN
  WM_MOUSEMOVE,        // lParam: as WM_LBUTTONDOWN (signed words: outside while a button is held)
  WM_DROPFILES,        // wParam: the drop, whose path TakeDroppedPath gives
  WM_MBUTTONDOWN,      // lParam: as WM_LBUTTONDOWN
  WM_MBUTTONUP,        // lParam: as WM_LBUTTONDOWN
  WM_MOUSEWHEEL,       // lParam: notches rolled, away from the user positive
  WM_LBUTTONDBLCLK,    // lParam: as WM_LBUTTONDOWN; the second press of a double click, in its place
};
enum : uint32_t { WA_INACTIVE = 0, WA_ACTIVE = 1 };
enum : uint32_t { SC_CLOSE = 0xF060, SC_SCREENSAVE = 0xF140, SC_MONITORPOWER = 0xF170 };

struct TMessage {
  TWindow* Window = nullptr;
  uint32_t Message = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
};

inline intptr_t PackWords(int low, int high) {
  return static_cast<intptr_t>((static_cast<uint32_t>(high) & 0xFFFF) << 16 | (static_cast<uint32_t>(low) & 0xFFFF));
}
inline int LowWord(uintptr_t value) { return static_cast<int>(value & 0xFFFF); }
inline int HighWord(uintptr_t value) { return static_cast<int>((value >> 16) & 0xFFFF); }
// The words as signed numbers (mouse positions left of or above the window).
inline int SignedLowWord(uintptr_t value) { return static_cast<int16_t>(value & 0xFFFF); }
inline int SignedHighWord(uintptr_t value) { return static_cast<int16_t>((value >> 16) & 0xFFFF); }

using TWindowProc = intptr_t (*)(TWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Takes the oldest waiting message off the queue, after turning the window
// system's pending events into messages: keys by virtual-key code, size
// changes, minimise and restore as WM_ACTIVATE, the close request as
// WM_SYSCOMMAND SC_CLOSE, the left button with the cursor's client position,
// the right button down and up, mouse motion, files dropped on a window.
// False when nothing is waiting; never blocks.
bool TakeMessage(TMessage& message);
// Hands the message to its window's procedure and returns its result; 0 for
// a message without a live window.
intptr_t DeliverMessage(const TMessage& message);
// The path of the file that a WM_DROPFILES message's drop (its wParam)
// brought, once; "" for an unknown or already taken drop.
std::string TakeDroppedPath(uintptr_t drop);
// Queues WM_QUIT with the exit code.
void PostQuit(int exitCode);
// Queues a message for a window (null for the thread's own messages).
void PostWindowMessage(TWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// What a window does with a message its procedure does not handle: SC_CLOSE
// becomes WM_CLOSE for the window, the rest is ignored. Returns 0.
intptr_t DefaultWindowProc(TWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// ---- Windows ---------------------------------------------------------------

struct TModule;
// The running program (owner of its window classes).
TModule* ThisModule();

// A class names the procedure of the windows made from it. Registering a
// name twice fails; so does removing a class that is unknown or still has
// windows.
bool RegisterWindowClass(TModule* module, const char* name, TWindowProc proc);
bool UnregisterWindowClass(TModule* module, const char* name);

enum class TWindowStyle { Framed, Popup };

// The depth buffers a window can be made for: the viewer's own, and the
// deeper one for scenes drawn far (their settings give their ranges).
constexpr int kStandardDepthBits = 16;
constexpr int kDeepDepthBits = 24;

// Creates a hidden window of the class at (0, 0) whose client area is width
// x height, its frame buffer made for depthBits of depth (16 or 24; the
// formats chosen for its surface have them). A popup window holds the
// display mode set by ChangeDisplayMode, when one is set. Null on failure,
// a depth the window system cannot give among them.
TWindow* CreateAppWindow(const char* className, const char* title, int width, int height, TWindowStyle style,
                         int depthBits = kStandardDepthBits);
bool DestroyAppWindow(TWindow* window);
// Shows the window, raises it and gives it the keyboard focus.
void ShowAppWindow(TWindow* window);

struct TWindowInfo {
  std::string Title;
  int ClientWidth = 0;
  int ClientHeight = 0;
  bool Popup = false;
  bool FullscreenMode = false;  // holds a display mode of its own
  bool Visible = false;
};
TWindowInfo DescribeWindow(const TWindow* window);
// Gives a live window a new title; false for a window that is gone.
bool SetAppWindowTitle(TWindow* window, const char* title);
// The windows alive now, oldest first.
std::vector<TWindow*> LiveWindows();
// Asks for a full-screen display mode for the next popup window. False when
// the display has no mode of exactly that size with at least that many bits
// per pixel. RestoreDisplayMode gives the display back its own mode.
bool ChangeDisplayMode(int width, int height, int bits);
void RestoreDisplayMode();
bool DisplayModeChanged();

void ShowCursor(bool show);
bool CursorShown();
// Puts the pointer at (x, y) of the window's client area; the move comes
// back as a WM_MOUSEMOVE like any other.
void WarpPointer(TWindow* window, int x, int y);
// The screen saver and monitor power-down stay off while a window exists.
bool ScreenSaverAllowed();

// ---- Drawing surface, pixel format, GL context -------------------------------

// The drawing surface of a window (one per window, like a class-owned device
// context): what pixel formats are set on and contexts are made current on.
struct TSurface;
TSurface* GetWindowSurface(TWindow* window);
bool ReleaseWindowSurface(TWindow* window, TSurface* surface);

// The frame buffer layout a GL context is made for. Colour picking reads
// blue bytes back exactly, so every colour channel has at least 8 bits.
struct TPixelFormat {
  int ColourBits = 0;    // as asked
  int ChannelBits = 0;   // red, green and blue each
  int DepthBits = 0;
  bool DoubleBuffer = false;
};
// The format for colourBits with the depth buffer the surface's window was
// made for (16 bits unless it asked for more) and double buffering.
bool ChoosePixelFormat(TSurface* surface, int colourBits, TPixelFormat& format);
// A surface takes one format for its life; setting a different one fails.
bool SetPixelFormat(TSurface* surface, const TPixelFormat& format);

struct TGLContext;
// Needs a surface with a pixel format. Null on failure.
TGLContext* CreateGLContext(TSurface* surface);
bool MakeGLContextCurrent(TSurface* surface, TGLContext* context);
// Leaves the thread with no current context.
bool ReleaseCurrentGLContext();
bool DeleteGLContext(TGLContext* context);
// True while a GL context is current: GL calls may be made.
bool HasGLContext();
// The pixel size of the window whose GL context is current on this thread;
// false when there is none.
bool CurrentDrawableSize(int& width, int& height);
void SwapBuffers(TSurface* surface);
// Asks the current context to wait for the display's vertical refresh at
// each swap (interval 1) or not to wait (0). False when the driver refuses.
bool SetSwapInterval(int interval);
// The refresh rate of the display the window stands on, in frames a second;
// 0 when the display does not say.
int DisplayRefreshRate(TWindow* window);

// A window of the given client size with a current GL context (8 bits per
// colour channel, 16-bit depth, viewport over the whole client area), for
// drawing off screen: tools that load scenes headless, and tests that read
// pixels back. Ready() is false when none could be made; everything made is
// released by the destructor.
class TGLWindowContext {
 public:
  TGLWindowContext(const char* className, int width, int height, int colourBits = 32);
  ~TGLWindowContext();
  TGLWindowContext(const TGLWindowContext&) = delete;
  TGLWindowContext& operator=(const TGLWindowContext&) = delete;

  bool Ready() const { return Context != nullptr; }
  TWindow* Window = nullptr;
  TSurface* Surface = nullptr;
  TGLContext* Context = nullptr;

 private:
  const char* ClassName;
  bool Registered = false;
};

// ---- Clock -----------------------------------------------------------------

// The high-resolution counter: false when the machine has none.
bool QueryCounterFrequency(int64_t& countsPerSecond);
int64_t ReadCounter();
// Milliseconds since the clock's origin, wrapping at 2^32.
uint32_t TickMilliseconds();
// Gives the processor away for about that many seconds (nothing for 0 or less).
void Sleep(double seconds);

// ---- Keyboard device -------------------------------------------------------

// The per-frame keyboard snapshot: 256 bytes by scan-set code (KeyCode::DIK_*),
// 0x80 for a key that is down. Result codes are 0 for success.
enum : int { kInputOk = 0, kInputFailed = 1, kInputLost = 2, kInputNotAcquired = 3, kInputNoFormat = 4 };
struct TInputSystem;
struct TKeyboardDevice;

int OpenInputSystem(TInputSystem*& system);
void CloseInputSystem(TInputSystem* system);
// The keyboard device reads the keys while its window holds the keyboard.
int OpenKeyboard(TInputSystem* system, TWindow* window, TKeyboardDevice*& device);
void CloseKeyboard(TKeyboardDevice* device);
int SetKeyboardFormat(TKeyboardDevice* device);
// kInputNotAcquired while the window does not hold the keyboard.
int AcquireKeyboard(TKeyboardDevice* device);
void UnacquireKeyboard(TKeyboardDevice* device);
// Fills the snapshot. A key that went down since the last read counts as
// down for this one read even when it is up again, so that a tap shorter
// than a frame is not lost. kInputLost when the window lost the keyboard
// (the device must be acquired again); the snapshot is then untouched and
// the taps are forgotten.
int ReadKeyboard(TKeyboardDevice* device, uint8_t state[256]);

// ---- Files -----------------------------------------------------------------

// Writes an 8-bit RGB image (rows top to bottom, 3 bytes a pixel) as PNG.
// On failure returns false and says why in error.
bool WritePng(const char* path, int width, int height, const uint8_t* rgb, std::string& error);
// The same PNG as bytes in png (emptied first). False, with error, on failure.
bool EncodePng(int width, int height, const uint8_t* rgb, std::vector<uint8_t>& png, std::string& error);

// ---- Child processes ----------------------------------------------------------

// Runs job in a forked child and waits for it: the child has no GL context
// (GL calls are skipped as with none), is headless, and ends with this
// process. The bytes job puts in its vector come back in output; true when
// job returned 0 and its bytes arrived, false (output as far as it came)
// when job returned another value, crashed or could not start.
bool RunInChild(const std::function<int(std::vector<uint8_t>& bytes)>& job, std::vector<uint8_t>& output);

// While one lives, SIGTERM and SIGINT end the process at once with exit
// code 1 (130 for SIGINT), whatever it is doing; the handlers before come
// back when it goes. For work that cannot look at an event queue meanwhile
// and leaves nothing half-written when cut short (a scene load, the zqs
// commands, whose outputs have no name until they are whole).
class TEndOnSignals {
 public:
  TEndOnSignals();
  ~TEndOnSignals();
  TEndOnSignals(const TEndOnSignals&) = delete;
  TEndOnSignals& operator=(const TEndOnSignals&) = delete;

 private:
  void* Previous;  // the handlers before, as the system holds them
};

// ---- Output files --------------------------------------------------------------

// What a command may write a file to: Extensions lists the endings that fit
// what is written (".png"), matched without regard to letter case; an empty
// list allows any ending.
// Inputs names the files the command reads: path must not be one of them.
struct TOutputRule {
  TOutputRule(std::vector<std::string> extensions = {}, std::vector<std::string> inputs = {})
      : Extensions(std::move(extensions)), Inputs(std::move(inputs)) {}
  std::vector<std::string> Extensions;
  std::vector<std::string> Inputs;
};

// The one check every program makes before it writes a file, before any
// other work: path's folder must exist already (a missing folder is an
// error, never made), path must not name a folder, its ending must be one
// of rule's, and it must not be the same file as one of rule's inputs. True
// when path fits; otherwise false with a one-line reason in error ("the
// folder /x does not exist", "the output must end in .png", "it is the
// input m.obj itself").
bool CheckOutputFile(const std::string& path, const TOutputRule& rule, std::string& error);

// Whether a and b name one existing file (the same device and inode), by
// whatever way each is spelt: links, "..", another name of a hard link.
// False when either does not exist.
bool SameFile(const std::string& a, const std::string& b);
// The first of inputs that path names (as SameFile), or "" for none.
std::string InputAt(const std::string& path, const std::vector<std::string>& inputs);

// A file written whole for path and not yet in place. Where the file system
// allows it the file has no name at all until it is committed, so that a
// writer killed on the way leaves nothing; elsewhere it has a hidden name
// beside path (".NAME.part-PID-N") that StageFile of any later run removes
// once the process that made it is gone.
struct TStagedFile {
  std::string Path;       // the final name
  std::string Temporary;  // the hidden name, or "" while the file has none
  int Descriptor = -1;    // open while the file has no name
};
// Writes a file for path through write (given a descriptor open for reading
// and writing, it returns false with its reason in error on failure). True
// with staged filled; false with error ("No space left on device") and
// nothing left behind.
bool StageFile(const std::string& path, const std::function<bool(int, std::string&)>& write, TStagedFile& staged,
               std::string& error);
// Puts a staged file in place, replacing what path held. False with the
// system's reason in error; the staged file is gone either way.
bool CommitStagedFile(TStagedFile& staged, std::string& error);
// Drops a staged file that is not wanted after all.
void DiscardStagedFile(TStagedFile& staged);
// Removes the hidden temporary files in folder that a writer of this system
// left when it was killed (".NAME.part-PID-N", and "NAME.tmp-PID" of older
// imports) whose process is gone. StageFile does it for its folder.
void RemoveStaleTemporaries(const std::string& folder);

// Writes bytes to path whole or not at all: to a hidden temporary file
// beside it, then renamed over it, so that a failure leaves an old file at
// path as it was and no part of the new one. False, with error, on failure.
bool ReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// ---- File names ------------------------------------------------------------

// The file that path names, spelt as on disk. A path that exists comes back
// as written; otherwise backslashes and slashes both separate its components
// and each component is matched without regard to letter case (names
// written on Windows). Unchanged when no match is found.
std::string ResolvePath(const char* path);

enum class TPathKind { Missing, File, Other };
// Whether path names a regular file, something else (a directory, a
// device), or nothing.
TPathKind PathKind(const char* path);

// A scene names its textures relative to its own directory, and texture IDs
// (directory + name) must stay short. For a scene file that exists, makes
// its directory the working directory and returns its file name; otherwise
// (no such file, no directory part) returns path unchanged. A relative
// outPath (a screenshot to write later) is first made absolute, so that it
// still names the same place.
std::string EnterSceneDirectory(const std::string& path, std::string* outPath = nullptr);
// Makes directory the working directory; a relative outPath (when given) is
// first made absolute. False, with nothing changed, when that fails.
bool EnterDirectory(const std::string& directory, std::string* outPath = nullptr);

// The working directory as an absolute path; "." when it cannot be told.
std::string WorkingDirectory();
// The directory of the running program's file; "" when it cannot be told.
std::string ProgramDirectory();
// The XDG data directories, most important first: XDG_DATA_HOME (else
// ~/.local/share), then those of XDG_DATA_DIRS (else /usr/local/share and
// /usr/share). Relative entries are ignored, as the XDG rules ask.
std::vector<std::string> DataDirectories();
// The user's pictures directory (XDG_PICTURES_DIR of the user-dirs file),
// when it names a directory that exists; else "".
std::string PicturesDirectory();

// ---- Overlay font ------------------------------------------------------------

constexpr int kOverlayFirstCode = 32;
constexpr int kOverlayGlyphCount = 96;  // codes 32 to 127

// One glyph as glBitmap draws it: rows bottom to top, (Width + 7) / 8 bytes
// each, most significant bit leftmost; the origin offsets are glBitmap's
// xorig and yorig; Advance moves the raster position to the right.
struct TGlyphBitmap {
  int Width = 0;
  int Height = 0;
  int OriginX = 0;
  int OriginY = 0;
  int Advance = 0;
  std::vector<uint8_t> Rows;
};

// Renders the codes 32 to 127 of a bold sans-serif face, pixelHeight pixels
// to the em, into kOverlayGlyphCount one-bit bitmaps. False, with glyphs
// empty, when no font can be found or read.
bool RenderOverlayGlyphs(int pixelHeight, std::vector<TGlyphBitmap>& glyphs);

}  // namespace Platform

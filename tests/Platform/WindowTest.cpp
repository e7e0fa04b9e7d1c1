// Windows, GL contexts and the translation of window-system events into
// window messages, on the offscreen driver.
#include "Platform/KeyCodes.h"
#include "Platform/Platform.h"
#include "TestSupport.h"

#include <GL/gl.h>

#include <vector>

using namespace Platform;

namespace {

// Every message a window of the probe class receives.
std::vector<TMessage> Delivered;
// Records a message before passing it on. Messages that the default procedure sends while handling
// it are therefore listed after the one that caused them.
intptr_t ProbeProc(TWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Delivered.push_back(TMessage{window, message, wParam, lParam});
  return DefaultWindowProc(window, message, wParam, lParam);
}

// Gives each test a registered class, one framed window of 320 x 200 that is not yet shown, and an
// empty message queue. Tests can then compare exact message counts.
class PlatformWindowTest : public GlobalStateTest {
 protected:
  void SetUp() override {
    GlobalStateTest::SetUp();
    // The list is shared by the whole file and would otherwise still hold the messages of the test
    // before.
    Delivered.clear();
    ASSERT_TRUE(RegisterWindowClass(ThisModule(), "Probe", ProbeProc));
    Window = CreateAppWindow("Probe", "probe window", 320, 200, TWindowStyle::Framed);
    ASSERT_NE(Window, nullptr);
    TakeAllMessages();  // what the window system says about a new window
  }
  TWindow* Window = nullptr;
};

}  // namespace

// The colour buffer keeps 8 bits of blue whatever colour depth is asked
// for, so a pick colour reads back exactly.
TEST(PlatformGLTest, ContextKeepsEveryBlueByte) {
  // The depth asked for must not matter. With 5 bits of blue, as in common 16-bit formats, a value
  // of 1 would come back as 0 and 254 as 255.
  for (int bits : {16, 24, 32}) {
    // Clears the state left by the depth before, so each context is made from a fresh start.
    ResetViewerState();
    TTestGLWindow gl(64, 32, bits);
    ASSERT_TRUE(gl.Ready()) << bits;
    EXPECT_TRUE(HasGLContext());
    for (int blue : {1, 2, 127, 254, 255}) {
      glClearColor(0.0f, 0.0f, static_cast<float>(blue) / 255.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      // Filled with 9 so that a read that writes nothing fails the checks instead of passing on
      // zeros.
      uint8_t pixel[3] = {9, 9, 9};
      glReadPixels(10, 10, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
      EXPECT_EQ(pixel[0], 0) << bits;
      EXPECT_EQ(pixel[2], blue) << bits;
    }
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // GL sets the viewport to the window's size when a context is first made current, so this
    // checks the size of the drawing area without any glViewport call.
    EXPECT_EQ(viewport[2], 64);
    EXPECT_EQ(viewport[3], 32);
  }
  ResetViewerState();
  EXPECT_FALSE(HasGLContext());
}

TEST_F(PlatformWindowTest, WindowHasTitleAndClientSize) {
  TWindowInfo info = DescribeWindow(Window);
  EXPECT_EQ(info.Title, "probe window");
  EXPECT_EQ(info.ClientWidth, 320);
  EXPECT_EQ(info.ClientHeight, 200);
  EXPECT_FALSE(info.Popup);
  EXPECT_FALSE(info.Visible);
  ShowAppWindow(Window);
  EXPECT_TRUE(DescribeWindow(Window).Visible);
  EXPECT_FALSE(ScreenSaverAllowed());
}

// The order of the steps matters: a class can be unregistered only after its last window is
// destroyed, and both destroying and unregistering fail the second time.
TEST_F(PlatformWindowTest, ClassRules) {
  EXPECT_FALSE(RegisterWindowClass(ThisModule(), "Probe", ProbeProc));  // registered already
  EXPECT_FALSE(UnregisterWindowClass(ThisModule(), "Probe"));           // a window still uses it
  EXPECT_EQ(CreateAppWindow("Unknown", "x", 10, 10, TWindowStyle::Framed), nullptr);
  ASSERT_TRUE(DestroyAppWindow(Window));
  EXPECT_FALSE(DestroyAppWindow(Window));  // already gone
  EXPECT_TRUE(UnregisterWindowClass(ThisModule(), "Probe"));
  EXPECT_FALSE(UnregisterWindowClass(ThisModule(), "Probe"));
  EXPECT_TRUE(LiveWindows().empty());
}

TEST_F(PlatformWindowTest, SurfaceTakesOneFormatForItsLife) {
  TSurface* surface = GetWindowSurface(Window);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(GetWindowSurface(Window), surface);  // one surface per window
  EXPECT_EQ(CreateGLContext(surface), nullptr);  // no format yet
  TPixelFormat format16, format32;
  ASSERT_TRUE(ChoosePixelFormat(surface, 16, format16));
  ASSERT_TRUE(ChoosePixelFormat(surface, 32, format32));
  EXPECT_EQ(format16.ColourBits, 16);
  // Asking for 16 colour bits still gives 8 bits a channel. The request is recorded in ColourBits
  // but does not lower the precision.
  EXPECT_EQ(format16.ChannelBits, 8);
  EXPECT_EQ(format16.DepthBits, 16);
  EXPECT_TRUE(format16.DoubleBuffer);
  // This failing call is handed format16, which the next line then sets, so a failure has to leave
  // the earlier choice usable.
  EXPECT_FALSE(ChoosePixelFormat(surface, 0, format16));
  EXPECT_TRUE(SetPixelFormat(surface, format16));
  // Setting the same format again is accepted. Only a different one is refused.
  EXPECT_TRUE(SetPixelFormat(surface, format16));
  EXPECT_FALSE(SetPixelFormat(surface, format32));
}

TEST_F(PlatformWindowTest, AWindowMadeForTheDeepDepthBufferGetsIt) {
  TWindow* deep = CreateAppWindow("Probe", "deep", 64, 32, TWindowStyle::Framed, kDeepDepthBits);
  ASSERT_NE(deep, nullptr);
  TSurface* surface = GetWindowSurface(deep);
  TPixelFormat format;
  // The call asks only for a colour depth. The depth buffer's 24 bits come from the window, where
  // one made without kDeepDepthBits gets 16.
  ASSERT_TRUE(ChoosePixelFormat(surface, 32, format));
  EXPECT_EQ(format.DepthBits, 24);
  ASSERT_TRUE(SetPixelFormat(surface, format));
  TGLContext* context = CreateGLContext(surface);
  ASSERT_NE(context, nullptr);
  // glGetIntegerv answers for the current context, so the new one has to be made current before
  // its depth is read.
  ASSERT_TRUE(MakeGLContextCurrent(surface, context));
  GLint depthBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  // This is what the driver really allocated, which may be more than was asked for.
  EXPECT_GE(depthBits, 24);
  // Only the two depths the viewer uses.
  EXPECT_EQ(CreateAppWindow("Probe", "x", 10, 10, TWindowStyle::Framed, 32), nullptr);
  EXPECT_EQ(CreateAppWindow("Probe", "x", 10, 10, TWindowStyle::Framed, 0), nullptr);
}

// Each injected fault makes exactly its call fail and leaves nothing made.
TEST_F(PlatformWindowTest, FaultCountsSuccessfulCallsFirst) {
  // The 1 is the number of calls that still succeed: "second" is made, then both attempts at
  // "third" fail. The fault stays in force until ClearFaults.
  InjectFault(TFault::CreateWindow, 1);
  TWindow* second = CreateAppWindow("Probe", "second", 10, 10, TWindowStyle::Framed);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(CreateAppWindow("Probe", "third", 10, 10, TWindowStyle::Framed), nullptr);
  EXPECT_EQ(CreateAppWindow("Probe", "third", 10, 10, TWindowStyle::Framed), nullptr);
  // The fixture's window and "second". The failed attempts left no window behind.
  EXPECT_EQ(LiveWindows().size(), 2u);
  ClearFaults();
  EXPECT_NE(CreateAppWindow("Probe", "third", 10, 10, TWindowStyle::Framed), nullptr);
}

TEST_F(PlatformWindowTest, EventsBecomeMessages) {
  struct TCase {
    const char* Name;
    // A plain function pointer, so the lambdas cannot capture the fixture's window and receive it
    // as an argument.
    void (*Inject)(TWindow*);
    std::vector<TMessage> Expected;  // Window filled in below
  };
  // Keys go in as the window system's codes and come out as virtual-key codes, 0x3B as VK_F2, and
  // a key without a translation gives no message. Minimising and restoring give two messages each,
  // the size first and then the activation. Restoring reports the window's own 320 x 200, although
  // the resize event before it said 800 x 600.
  const std::vector<TCase> cases = {
      {"F2 down", [](TWindow* w) { InjectKey(w, 0x3B, true); }, {{nullptr, WM_KEYDOWN, KeyCode::VK_F2, 0}}},
      {"Escape up", [](TWindow* w) { InjectKey(w, 0x29, false); }, {{nullptr, WM_KEYUP, KeyCode::VK_ESCAPE, 0}}},
      {"letter H", [](TWindow* w) { InjectKey(w, 0x0B, true); }, {{nullptr, WM_KEYDOWN, 'H', 0}}},
      {"keypad 8", [](TWindow* w) { InjectKey(w, 0x60, true); }, {{nullptr, WM_KEYDOWN, 0x68, 0}}},
      {"unknown key", [](TWindow* w) { InjectKey(w, 0x87, true); }, {}},
      {"click", [](TWindow* w) { InjectClick(w, 17, 300); }, {{nullptr, WM_LBUTTONDOWN, 0, PackWords(17, 300)}}},
      {"right down", [](TWindow* w) { InjectRightButton(w, true, 5, 6); }, {{nullptr, WM_RBUTTONDOWN, 0, PackWords(5, 6)}}},
      {"right up", [](TWindow* w) { InjectRightButton(w, false, 7, 8); }, {{nullptr, WM_RBUTTONUP, 0, PackWords(7, 8)}}},
      {"move", [](TWindow* w) { InjectMouseMove(w, -3, 40); }, {{nullptr, WM_MOUSEMOVE, 0, PackWords(-3, 40)}}},
      {"resize", [](TWindow* w) { InjectWindowEvent(w, TWindowEvent::Resize, 800, 600); },
       {{nullptr, WM_SIZE, 0, PackWords(800, 600)}}},
      {"minimise", [](TWindow* w) { InjectWindowEvent(w, TWindowEvent::Minimise); },
       {{nullptr, WM_SIZE, 0, 0}, {nullptr, WM_ACTIVATE, static_cast<uintptr_t>(PackWords(WA_INACTIVE, 1)), 0}}},
      {"restore", [](TWindow* w) { InjectWindowEvent(w, TWindowEvent::Restore); },
       {{nullptr, WM_SIZE, 0, PackWords(320, 200)},
        {nullptr, WM_ACTIVATE, static_cast<uintptr_t>(PackWords(WA_ACTIVE, 0)), 0}}},
      {"close", [](TWindow* w) { InjectWindowEvent(w, TWindowEvent::Close); }, {{nullptr, WM_SYSCOMMAND, SC_CLOSE, 0}}},
  };
  for (const TCase& c : cases) {
    c.Inject(Window);
    // Empties the queue, so that no message is carried over into the next case.
    std::vector<TMessage> got = TakeAllMessages();
    // Stops the test on a different count, since the loop below indexes Expected by the number of
    // messages received.
    ASSERT_EQ(got.size(), c.Expected.size()) << c.Name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Window, Window) << c.Name;
      EXPECT_EQ(got[i].Message, c.Expected[i].Message) << c.Name;
      EXPECT_EQ(got[i].WParam, c.Expected[i].WParam) << c.Name;
      EXPECT_EQ(got[i].LParam, c.Expected[i].LParam) << c.Name;
    }
  }
}

TEST_F(PlatformWindowTest, DroppedFileComesWithItsPathOnce) {
  InjectDrop(Window, "/some/where/scene.zqs");
  const std::vector<TMessage> got = TakeAllMessages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Message, WM_DROPFILES);
  EXPECT_EQ(got[0].Window, Window);
  // WParam stands for the dropped path and can be redeemed once. The second call finds nothing and
  // returns an empty string.
  EXPECT_EQ(TakeDroppedPath(got[0].WParam), "/some/where/scene.zqs");
  EXPECT_EQ(TakeDroppedPath(got[0].WParam), "");
  // -3 is held as 0xFFFD in the low 16 bits. Read without its sign it would be 65533, a point far
  // to the right instead of just left of the window.
  EXPECT_EQ(SignedLowWord(static_cast<uintptr_t>(PackWords(-3, 40))), -3);
}

TEST_F(PlatformWindowTest, CloseCommandReachesTheProcedureAsClose) {
  InjectWindowEvent(Window, TWindowEvent::Close);
  // The queue is emptied once, before the first delivery. The WM_CLOSE counted below therefore
  // reached the procedure directly from the default handling of SC_CLOSE and not through this
  // list.
  for (const TMessage& message : TakeAllMessages()) DeliverMessage(message);
  ASSERT_EQ(Delivered.size(), 2u);
  EXPECT_EQ(Delivered[0].Message, WM_SYSCOMMAND);
  EXPECT_EQ(Delivered[1].Message, WM_CLOSE);
  // Other commands end in the default procedure without effect.
  Delivered.clear();
  EXPECT_EQ(DeliverMessage(TMessage{Window, WM_SYSCOMMAND, SC_SCREENSAVE, 0}), 0);
  // Just the command itself: unlike SC_CLOSE, it leads to no further message.
  EXPECT_EQ(Delivered.size(), 1u);
}

TEST_F(PlatformWindowTest, QuitCarriesTheExitCodeInOrder) {
  PostWindowMessage(Window, WM_KEYDOWN, KeyCode::VK_F1, 0);
  // The quit message keeps its place behind the key posted before it, so earlier input is still
  // handled. The exit code 7 travels in WParam.
  PostQuit(7);
  std::vector<TMessage> got = TakeAllMessages();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Message, WM_KEYDOWN);
  EXPECT_EQ(got[1].Message, WM_QUIT);
  EXPECT_EQ(got[1].Window, nullptr);
  EXPECT_EQ(got[1].WParam, 7u);
  EXPECT_EQ(DeliverMessage(got[1]), 0);  // no window: nobody receives it
  EXPECT_TRUE(Delivered.empty());
}

TEST_F(PlatformWindowTest, MessagesOfADestroyedWindowAreDropped) {
  InjectKey(Window, 0x3B, true);
  PostWindowMessage(Window, WM_CLOSE, 0, 0);
  PostQuit(0);
  // Destroying the window removes its key and close messages from the queue. The quit message
  // belongs to no window, so it survives.
  ASSERT_TRUE(DestroyAppWindow(Window));
  std::vector<TMessage> got = TakeAllMessages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Message, WM_QUIT);
}

TEST_F(PlatformWindowTest, PopupTakesTheChangedDisplayMode) {
  // The mode is changed before the popup is made, and the popup then reports full-screen mode.
  ASSERT_TRUE(ChangeDisplayMode(1024, 768, 32));  // the offscreen display takes any mode
  TWindow* popup = CreateAppWindow("Probe", "full", 1024, 768, TWindowStyle::Popup);
  ASSERT_NE(popup, nullptr);
  TWindowInfo info = DescribeWindow(popup);
  EXPECT_TRUE(info.Popup);
  EXPECT_TRUE(info.FullscreenMode);
  EXPECT_EQ(info.ClientWidth, 1024);
  EXPECT_EQ(info.ClientHeight, 768);
  // Restoring the mode also takes the existing popup out of full-screen mode, without destroying
  // it.
  RestoreDisplayMode();
  EXPECT_FALSE(DisplayModeChanged());
  EXPECT_FALSE(DescribeWindow(popup).FullscreenMode);
  // Without a count the very next call fails, and a failed change must not be recorded as a
  // changed mode.
  InjectFault(TFault::DisplayMode);
  EXPECT_FALSE(ChangeDisplayMode(1024, 768, 32));
  EXPECT_FALSE(DisplayModeChanged());
}

TEST_F(PlatformWindowTest, CursorFollowsShowCursor) {
  // Hiding comes first, so the later check for a shown cursor cannot pass on the starting state
  // alone.
  ShowCursor(false);
  EXPECT_FALSE(CursorShown());
  ShowCursor(true);
  EXPECT_TRUE(CursorShown());
}

// The window procedure's messages.
#include "Core/Application.h"
#include "Platform/KeyCodes.h"
#include "Platform/Platform.h"
#include "Render/Render.h"
#include "Shell/Shell.h"
#include "ShellScene.h"
#include "TestSupport.h"

#include <GL/gl.h>

#include <vector>

using namespace Platform;

namespace {

class WindowProcTest : public ShellWindowTest {
 protected:
  void SetUp() override {
    ShellWindowTest::SetUp();
    TakeAllMessages();
  }
  intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam = 0) {
    return MainWndProc(MainWindow, message, wParam, lParam);
  }
};

}  // namespace

TEST_F(WindowProcTest, ActivateFollowsTheMinimisedFlagOnly) {
  struct TCase {
    uintptr_t WParam;
    bool Active;
  };
  const TCase cases[] = {
      {static_cast<uintptr_t>(PackWords(WA_INACTIVE, 1)), false},  // minimised
      {static_cast<uintptr_t>(PackWords(WA_ACTIVE, 0)), true},     // restored
      {static_cast<uintptr_t>(PackWords(WA_INACTIVE, 0)), true},   // another window took the focus
      {static_cast<uintptr_t>(PackWords(WA_ACTIVE, 1)), false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Send(WM_ACTIVATE, c.WParam), 0);
    EXPECT_EQ(WindowActive, c.Active) << std::hex << c.WParam;
  }
}

// Down and up before any pass saw the key: it stays down for one pass.
TEST_F(WindowProcTest, KeyUpBeforeAnyPassSawTheKeyWaitsForThePass) {
  Send(WM_KEYDOWN, KeyCode::VK_ESCAPE);
  Send(WM_KEYUP, KeyCode::VK_ESCAPE);
  EXPECT_EQ(WindowKeys[KeyCode::VK_ESCAPE], 1);
  SettleKeyMessages();
  EXPECT_EQ(WindowKeys[KeyCode::VK_ESCAPE], 0);
  // Down, up and down again: held, not released by the pass.
  Send(WM_KEYDOWN, KeyCode::VK_F3);
  Send(WM_KEYUP, KeyCode::VK_F3);
  Send(WM_KEYDOWN, KeyCode::VK_F3);
  SettleKeyMessages();
  EXPECT_EQ(WindowKeys[KeyCode::VK_F3], 1);
}

TEST_F(WindowProcTest, KeyMessagesOnlySetFlags) {
  EXPECT_EQ(Send(WM_KEYDOWN, KeyCode::VK_F1), 0);
  EXPECT_EQ(Send(WM_KEYDOWN, KeyCode::VK_F1), 0);  // auto-repeat
  EXPECT_EQ(WindowKeys[KeyCode::VK_F1], 1);
  EXPECT_EQ(ShowOverlay, 1);
  SettleKeyMessages();  // a pass saw the key down
  EXPECT_EQ(WindowKeys[KeyCode::VK_F1], 1);
  EXPECT_EQ(Send(WM_KEYUP, KeyCode::VK_F1), 0);
  EXPECT_EQ(WindowKeys[KeyCode::VK_F1], 0);
  // A code beyond the flags is ignored rather than written past them.
  EXPECT_EQ(Send(WM_KEYDOWN, 256), 0);
  EXPECT_EQ(Send(WM_KEYDOWN, static_cast<uintptr_t>(-1)), 0);
}

TEST_F(WindowProcTest, ScreenSaverAndMonitorPowerAreSwallowed) {
  EXPECT_EQ(Send(WM_SYSCOMMAND, SC_SCREENSAVE), 0);
  EXPECT_EQ(Send(WM_SYSCOMMAND, SC_MONITORPOWER), 0);
  EXPECT_TRUE(TakeAllMessages().empty());
  EXPECT_FALSE(ScreenSaverAllowed());
  // Other commands go to the default procedure: closing the window becomes
  // the close request, which quits with exit code 0.
  EXPECT_EQ(Send(WM_SYSCOMMAND, SC_CLOSE), 0);
  std::vector<TMessage> queued = TakeAllMessages();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].Message, WM_QUIT);
  EXPECT_EQ(queued[0].WParam, 0u);
}

TEST_F(WindowProcTest, SizeSetsTheView) {
  EXPECT_EQ(Send(WM_SIZE, 0, PackWords(800, 600)), 0);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 800);
  EXPECT_EQ(viewport[3], 600);
  EXPECT_EQ(Send(WM_SIZE, 0, PackWords(0, 0)), 0);  // minimised
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[3], 1);
}

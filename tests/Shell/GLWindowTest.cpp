// The GL window: every failure of its creation and release with its box,
// nothing left behind, the full-screen refusal, the view for a size.
#include "Core/Application.h"
#include "Platform/Platform.h"
#include "Shell/Keyboard.h"
#include "Shell/Shell.h"
#include "TestSupport.h"

#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Platform;

namespace {

struct TShownBox {
  std::string Caption;
  std::string Text;
  TBoxButtons Buttons;
  TBoxIcon Icon;
};

// The boxes shown, without those of the scene load (the start scene is not
// in the test's working directory).
std::vector<TShownBox> WindowBoxes(const TMessageBoxRecorder& recorder) {
  std::vector<TShownBox> boxes;
  for (const TMessageBoxRecord& r : recorder.Boxes()) {
    // A box under any other caption is dropped here, so an empty expected list means no box under
    // these three captions rather than no box at all.
    if (r.Caption == "ERROR" || r.Caption == "SHUTDOWN ERROR" || r.Caption == "Jaxo GL") {
      boxes.push_back(TShownBox{r.Caption, r.Text, r.Buttons, r.Icon});
    }
  }
  return boxes;
}

// Compares the boxes in the order they were shown. ASSERT_EQ leaves this function when the counts
// differ, so the loop never indexes past the shorter list; the calling test itself goes on. The
// name marks which case or step failed.
void ExpectBoxes(const TMessageBoxRecorder& recorder, const std::vector<TShownBox>& expected, const std::string& name) {
  const std::vector<TShownBox> got = WindowBoxes(recorder);
  ASSERT_EQ(got.size(), expected.size()) << name;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].Caption, expected[i].Caption) << name;
    EXPECT_EQ(got[i].Text, expected[i].Text) << name;
    EXPECT_EQ(got[i].Buttons, expected[i].Buttons) << name;
    EXPECT_EQ(got[i].Icon, expected[i].Icon) << name;
  }
}

// Null globals alone could hide an object that was forgotten but not released, so the platform's
// live counts are checked as well.
void ExpectNothingLeft(const std::string& name) {
  EXPECT_EQ(MainWindow, nullptr) << name;
  EXPECT_EQ(DC, nullptr) << name;
  EXPECT_EQ(GLContext, nullptr) << name;
  EXPECT_FALSE(HasGLContext()) << name;
  const TLiveCounts live = LiveCounts();
  EXPECT_EQ(live.Windows, 0) << name;
  EXPECT_EQ(live.Surfaces, 0) << name;
  EXPECT_EQ(live.Contexts, 0) << name;
}

using OpenGLWindowTest = GlobalStateTest;

}  // namespace

TEST_F(OpenGLWindowTest, OpensTheWindowWithItsContextAndStartState) {
  ASSERT_TRUE(OpenViewerWindow(kStartWindow, false));
  ExpectBoxes(Boxes, {}, "open");
  ASSERT_NE(MainWindow, nullptr);
  const TWindowInfo info = DescribeWindow(MainWindow);
  EXPECT_EQ(info.Title, "OpenGL Nadro Project");
  EXPECT_EQ(info.ClientWidth, 640);
  EXPECT_EQ(info.ClientHeight, 480);
  EXPECT_FALSE(info.Popup);
  EXPECT_TRUE(info.Visible);
  EXPECT_TRUE(HasGLContext());
  EXPECT_NE(Keyboard, nullptr);
  EXPECT_FALSE(Fullscreen);

  // The GL state the scene pass starts from.
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  // Depth testing is off in a fresh context, as is 2D texturing, so finding both on shows that the
  // set-up ran.
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  GLint value = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &value);
  // GL starts with GL_LESS, so this value had to be set; it lets a fragment of equal depth
  // through. Smooth shading and modulation below are GL's defaults.
  EXPECT_EQ(value, GL_LEQUAL);
  glGetIntegerv(GL_SHADE_MODEL, &value);
  EXPECT_EQ(value, GL_SMOOTH);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
  EXPECT_EQ(value, GL_MODULATE);
  GLfloat clear[4] = {};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_FLOAT_EQ(clear[2], 0.0f);
  EXPECT_FLOAT_EQ(clear[3], 0.5f);
  GLint depthBits = 0, blueBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  glGetIntegerv(GL_BLUE_BITS, &blueBits);
  EXPECT_GE(depthBits, 16);
  EXPECT_GE(blueBits, 8);

  CloseGLWindow();
  ExpectBoxes(Boxes, {}, "close");
  ExpectNothingLeft("close");
  // The class went with the window: a second window registers it again.
  ASSERT_TRUE(OpenGLWindow("again", 320, 240, 32, false));
  EXPECT_EQ(DescribeWindow(MainWindow).Title, "again");
}

// Each case fails one stage, checks that the open cleans up after itself, then opens again without
// the fault. The second open matters because a class left registered is not among the live counts
// and would only show there.
TEST_F(OpenGLWindowTest, EachCreationFailureShowsItsTextAndLeavesNothing) {
  struct TCase {
    TFault Fault;
    const char* Text;
  };
  const TCase cases[] = {
      {TFault::RegisterClass, "Failed To Register The Window Class."},
      {TFault::CreateWindow, "Window Creation Error."},
      {TFault::GetSurface, "Can't Create A GL Device Context."},
      {TFault::ChoosePixelFormat, "Can't Find A Suitable PixelFormat."},
      {TFault::SetPixelFormat, "Can't Set The PixelFormat."},
      {TFault::CreateContext, "Can't Create A GL Rendering Context."},
      {TFault::MakeCurrent, "Can't Activate The GL Rendering Context."},
  };
  for (const TCase& c : cases) {
    // The case before left its window open, so the state and the recorded boxes are reset before
    // the next fault is set.
    ResetViewerState();
    Boxes.Clear();
    InjectFault(c.Fault);
    EXPECT_FALSE(OpenViewerWindow(kStartWindow, false)) << c.Text;
    // One box: the release of the parts made so far reports nothing.
    ExpectBoxes(Boxes, {{"ERROR", c.Text, TBoxButtons::Ok, TBoxIcon::Exclamation}}, c.Text);
    ExpectNothingLeft(c.Text);
    ClearFaults();
    Boxes.Clear();
    EXPECT_TRUE(OpenViewerWindow(kStartWindow, false)) << c.Text;
    ExpectBoxes(Boxes, {}, c.Text);
  }
}

TEST_F(OpenGLWindowTest, EachReleaseFailureIsReportedAndTheReleaseGoesOn) {
  struct TCase {
    TFault Fault;
    // One failed release can bring further boxes, listed in the order they appear. The first text
    // also labels the case, so the list must not be empty.
    std::vector<const char*> Texts;
  };
  const std::vector<TCase> cases = {
      {TFault::ReleaseCurrent, {"Release Of DC And RC Failed."}},
      {TFault::DeleteContext, {"Release Rendering Context Failed."}},
      {TFault::ReleaseSurface, {"Release Device Context Failed."}},
      // A window that stays keeps its class from going.
      {TFault::DestroyWindow, {"Could Not Release hWnd.", "Could Not Unregister Class."}},
      {TFault::UnregisterClass, {"Could Not Unregister Class."}},
  };
  for (const TCase& c : cases) {
    ResetViewerState();
    Boxes.Clear();
    ASSERT_TRUE(OpenViewerWindow(kStartWindow, false));
    // Set only after the window is open, so that the fault meets the release and not the creation.
    InjectFault(c.Fault);
    CloseGLWindow();
    std::vector<TShownBox> expected;
    for (const char* text : c.Texts) expected.push_back({"SHUTDOWN ERROR", text, TBoxButtons::Ok, TBoxIcon::Information});
    ExpectBoxes(Boxes, expected, c.Texts[0]);
    // The globals are cleared even when the release of their object failed.
    EXPECT_EQ(MainWindow, nullptr);
    EXPECT_EQ(DC, nullptr);
    EXPECT_EQ(GLContext, nullptr);
    EXPECT_EQ(ModuleInstance, nullptr);
  }
}

TEST_F(OpenGLWindowTest, FullScreenTakesTheDisplayAndGivesItBack) {
  ASSERT_TRUE(OpenViewerWindow(kSwitchWindow, true));
  EXPECT_TRUE(Fullscreen);
  const TWindowInfo info = DescribeWindow(MainWindow);
  EXPECT_TRUE(info.Popup);
  EXPECT_TRUE(info.FullscreenMode);
  EXPECT_EQ(info.ClientWidth, 1024);
  EXPECT_EQ(info.ClientHeight, 768);
  EXPECT_FALSE(CursorShown());
  CloseGLWindow();
  EXPECT_TRUE(CursorShown());
  EXPECT_FALSE(DisplayModeChanged());
  ExpectBoxes(Boxes, {}, "full screen");
}

TEST_F(OpenGLWindowTest, RefusedFullScreenModeAsksForWindowedMode) {
  const TShownBox question{"Jaxo GL",
                      "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?",
                      TBoxButtons::YesNo, TBoxIcon::Exclamation};
  // Yes: windowed, at the same size.
  InjectFault(TFault::DisplayMode);
  // The answer is queued before the open, because the question is asked and answered inside that
  // call.
  Boxes.Answer(TBoxAnswer::Yes);
  ASSERT_TRUE(OpenViewerWindow(kSwitchWindow, true));
  ExpectBoxes(Boxes, {question}, "yes");
  EXPECT_FALSE(Fullscreen);
  const TWindowInfo info = DescribeWindow(MainWindow);
  EXPECT_FALSE(info.Popup);
  EXPECT_EQ(info.ClientWidth, 1024);
  EXPECT_EQ(info.ClientHeight, 768);
  EXPECT_TRUE(CursorShown());
  CloseGLWindow();

  // No: the program is to close; the class stays registered.
  Boxes.Clear();
  // The display mode fault is still in force from the first half, as ClearFaults comes only
  // further down, so this open is refused too.
  Boxes.Answer(TBoxAnswer::No);
  EXPECT_FALSE(OpenViewerWindow(kSwitchWindow, true));
  ExpectBoxes(Boxes, {question, {"ERROR", "Program Will Now Close.", TBoxButtons::Ok, TBoxIcon::Stop}}, "no");
  EXPECT_TRUE(LiveWindows().empty());
  ClearFaults();
  Boxes.Clear();
  // The faults are cleared by now; it is the class left over from the refused open that makes this
  // one fail.
  EXPECT_FALSE(OpenViewerWindow(kStartWindow, false));
  ExpectBoxes(Boxes, {{"ERROR", "Failed To Register The Window Class.", TBoxButtons::Ok, TBoxIcon::Exclamation}},
              "class left registered");
}

TEST_F(OpenGLWindowTest, ViewFollowsTheClientSize) {
  ASSERT_TRUE(OpenViewerWindow(kStartWindow, false));
  struct TCase {
    int Width, Height;
    int ViewHeight;  // a minimised window's height 0 is taken as 1
  };
  // With 640 by 480 the aspect is 1.333, so the horizontal scale is 2.4142 / 1.333 = 1.8107. With
  // 300 by 0 the height counts as 1, the aspect is 300 and the scale 0.00805; a height of 0 would
  // mean dividing by zero.
  const TCase cases[] = {{640, 480, 480}, {1024, 768, 768}, {300, 0, 1}, {1, 1, 1}};
  for (const TCase& c : cases) {
    glMatrixMode(GL_MODELVIEW);
    // Puts a translation into the model-view matrix, so that the identity values checked below
    // show that ResizeView resets it.
    glTranslatef(5.0f, 0.0f, 0.0f);
    glMatrixMode(GL_TEXTURE);  // ResizeView must select the model-view matrix itself
    ResizeView(c.Width, c.Height);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], c.Width);
    EXPECT_EQ(viewport[3], c.ViewHeight);
    GLfloat projection[16] = {}, modelView[16] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    // 45 degrees vertically; the horizontal scale is the vertical one over
    // the aspect; near 0.1 and far 100 fix the depth terms.
    const float vertical = 1.0f / std::tan(22.5f * 3.14159265f / 180.0f);
    const float aspect = static_cast<float>(c.Width) / static_cast<float>(c.ViewHeight);
    EXPECT_NEAR(projection[5], vertical, 1e-4f);
    EXPECT_NEAR(projection[0], vertical / aspect, 1e-4f);
    // With near 0.1 and far 100 this is -100.1 / 99.9 = -1.002, and the term below is -20 / 99.9 =
    // -0.2002.
    EXPECT_NEAR(projection[10], -(100.0f + 0.1f) / (100.0f - 0.1f), 1e-4f);
    EXPECT_NEAR(projection[14], -2.0f * 100.0f * 0.1f / (100.0f - 0.1f), 1e-4f);
    EXPECT_FLOAT_EQ(modelView[0], 1.0f);
    // Element 12 is the x translation in GL's column order; it would not be 0 if the shift of 5
    // had survived.
    EXPECT_FLOAT_EQ(modelView[12], 0.0f);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
  }
}

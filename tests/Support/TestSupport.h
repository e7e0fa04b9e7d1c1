// Fixtures shared by the test programs.
#pragma once

#include "Core/ZQFiles/SceneSetup.h"
#include "Platform/Platform.h"
#include "Platform/TestHooks.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

// 1 when the test program is built with AddressSanitizer (GCC or Clang),
// for checks that memory set aside is poisoned.
#if defined(__SANITIZE_ADDRESS__)
#define NADRO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NADRO_TEST_ASAN 1
#endif
#endif

// A program run through the shell: its exit code (-1 when it did not exit
// normally) and what it printed.
struct TProgramRun {
  int Exit = -1;
  std::string Out;
  std::string Err;
};
// Runs command (already quoted for the shell) in directory, with no
// standard input, capturing both output streams.
TProgramRun RunProgram(const std::string& directory, const std::string& command);
// The whole content of a file; empty when it cannot be read.
std::string ReadTextFile(const std::string& path);

// Puts every global of the viewer back into its start state: the shell's
// (ResetShellState), then the scene side's and below (ResetGlobalState).
void ResetViewerState();

// Takes every window message waiting in the platform's queue, in order.
std::vector<Platform::TMessage> TakeAllMessages();

// Records every message box while it lives and answers from a script
// (default answer once the script is used up: Ok, or Yes for Yes/No boxes).
class TMessageBoxRecorder {
 public:
  TMessageBoxRecorder();
  ~TMessageBoxRecorder();
  TMessageBoxRecorder(const TMessageBoxRecorder&) = delete;
  TMessageBoxRecorder& operator=(const TMessageBoxRecorder&) = delete;

  void Answer(Platform::TBoxAnswer answer) { Script.push_back(answer); }
  const std::vector<Platform::TMessageBoxRecord>& Boxes() const { return Recorded; }
  std::vector<std::string> Texts() const;
  void Clear() { Recorded.clear(); }

 private:
  std::vector<Platform::TMessageBoxRecord> Recorded;
  std::deque<Platform::TBoxAnswer> Script;
};

// The usual base of a test that touches global state: resets it before and
// after, and records message boxes.
class GlobalStateTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetViewerState(); }
  void TearDown() override { ResetViewerState(); }
  TMessageBoxRecorder Boxes;
};

// A window with a current GL context on the offscreen driver, for tests that
// draw and read pixels back: 8 bits per colour channel, 16-bit depth buffer,
// viewport (0, 0, width, height). Ready() is false when none could be made.
class TTestGLWindow : public Platform::TGLWindowContext {
 public:
  explicit TTestGLWindow(int width = 640, int height = 480, int colourBits = 32)
      : Platform::TGLWindowContext("NadroTestGL", width, height, colourBits) {}
};

// GlobalStateTest with a 640 x 480 GL window made current for each test.
class GLWindowTest : public GlobalStateTest {
 protected:
  void SetUp() override {
    GlobalStateTest::SetUp();
    GL = std::make_unique<TTestGLWindow>();
    ASSERT_TRUE(GL->Ready()) << "no GL context on this machine";
  }
  void TearDown() override {
    GL.reset();
    GlobalStateTest::TearDown();
  }
  std::unique_ptr<TTestGLWindow> GL;
};

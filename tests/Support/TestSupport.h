// Fixtures shared by the test programs.
#pragma once

#include "Platform/Platform.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

// Puts every global of the viewer back into its start state: the stores, the
// prototypes, the ID generator, the string ring, the log buffers.
void ResetGlobalState();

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
  void SetUp() override { ResetGlobalState(); }
  void TearDown() override { ResetGlobalState(); }
  TMessageBoxRecorder Boxes;
};

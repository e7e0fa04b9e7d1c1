// A scene file for the shell's tests: one camera, which the file names as
// the start camera, so that start-up shows nothing and the loop runs.
#pragma once

#include "Core/Application.h"
#include "Core/Scene.h"
#include "Core/ZQFiles/ZQSWriter.h"
#include "Shell/Shell.h"
#include "TestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// The path stays allocated until the program ends, when the file goes.
inline std::string*& CameraSceneFile() {
  static std::string* file = nullptr;
  return file;
}

// Writes the scene once per test program and returns its path.
inline const std::string& CameraScenePath() {
  if (CameraSceneFile() == nullptr) {
    CameraSceneFile() = new std::string(
        (std::filesystem::temp_directory_path() / ("nadro_shell_" + std::to_string(getpid()) + ".zqs")).string());
    TZQSWriter w;
    w.Version(4000);
    w.StartCamera("11");  // the loader moves object IDs on by one: "10" is read as "11"
    w.BeginObject();
    w.ObjectId("10");
    w.ObjectType(OT_CAMERA);
    w.EndObject();
    w.Save(*CameraSceneFile());
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove(*CameraSceneFile(), ignored);
    });
  }
  return *CameraSceneFile();
}

// The start window open on the camera scene: camera "11" at the origin,
// looking along +Z; start-up showed nothing.
class ShellWindowTest : public GlobalStateTest {
 protected:
  void SetUp() override {
    GlobalStateTest::SetUp();
    RunOptions.ScenePath = CameraScenePath().c_str();
    ASSERT_TRUE(OpenViewerWindow(kStartWindow, false));
    ASSERT_TRUE(Boxes.Boxes().empty()) << Boxes.Boxes()[0].Text;
    ASSERT_STREQ(App.CurrentCamera, "11");
  }
};

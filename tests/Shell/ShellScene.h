// A scene file for the shell's tests: one camera, which the file names as
// the start camera, so that start-up shows nothing and the loop runs.
#pragma once

#include "Core/Scene.h"
#include "Core/ZQFiles/ZQSWriter.h"

#include <unistd.h>

#include <filesystem>
#include <string>

// Writes the scene once per test program and returns its path.
inline const std::string& CameraScenePath() {
  static const std::string path = [] {
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("nadro_shell_" + std::to_string(getpid()) + ".zqs")).string();
    TZQSWriter w;
    w.Version(4000);
    w.StartCamera("11");  // the loader moves object IDs on by one: "10" is read as "11"
    w.BeginObject();
    w.ObjectId("10");
    w.ObjectType(OT_CAMERA);
    w.EndObject();
    w.Save(file);
    return file;
  }();
  return path;
}

// Removes the scene file when the test program ends.
struct TCameraSceneCleanup {
  ~TCameraSceneCleanup() {
    std::error_code ignored;
    std::filesystem::remove(CameraScenePath(), ignored);
  }
};

// A test on the prepared registry with a folder of its own, removed after
// it, for scene files and the textures beside them.
#pragma once

#include "Core/ZQFiles/SceneLoader.h"
#include "Core/ZQFiles/ZQSWriter.h"
#include "SceneBehaviour.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

class SceneFolderTest : public PreparedSceneTest {
 public:
  void SetUp() override {
    PreparedSceneTest::SetUp();
    char folder[] = "/tmp/nzexpXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    Folder = folder;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
    PreparedSceneTest::TearDown();
  }

  // Loads the scene writer holds, written to Folder and loaded from there
  // (its textures beside it), as the viewer loads a scene.
  void LoadWritten(const TZQSWriter& writer) {
    ASSERT_TRUE(writer.Save(Folder + "/scene.zqs"));
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(Folder);
    SceneLoader.LoadSceneFile("scene.zqs");
    std::filesystem::current_path(previous);
  }

  std::string Folder;
};

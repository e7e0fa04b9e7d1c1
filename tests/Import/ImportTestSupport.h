// What the import tests share: a fresh folder per test, the tools run as
// programs in it, the scene's registry as `zqs info --json` prints it, and
// how much of the viewer's picture a scene covers.
#pragma once

#include "PictureFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

using TJson = nlohmann::json;

inline constexpr const char* kTestModels = "/usr/share/assimp/models";

class ImportDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // zqs import MODEL -o SCENE (relative to Dir) with further options.
  TProgramRun RunZqsImport(const std::string& model, const std::string& scene, const std::string& options = "");
  // zqs info --json of a scene in Dir; fails the test when it does not exit 0.
  TJson SceneInfo(const std::string& scene);
  // The viewer's third frame of the scene, headless; empty on failure.
  TImage Screenshot(const std::string& scene);
  void WriteText(const std::string& name, const std::string& text);
  std::string Dir;
};

std::string Quoted(const std::string& text);
bool IsPowerOfTwo(const TJson& value);
// The share of the picture below the overlay's line that is not black.
double CoveredShare(const TImage& image);

// What the fault tests share: a fresh folder per test, zqs run in it, small
// models written as text with a picture beside them, and the folder's
// contents to compare before and after.
#pragma once

#include "TempFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;
using TJson = nlohmann::json;

class FaultsTest : public ::testing::Test {
 protected:
  void SetUp() override { Dir = Scratch.Path; }
  // zqs with arguments (already quoted where needed), run in Dir.
  TProgramRun Zqs(const std::string& arguments) const;
  TJson SceneInfo(const std::string& scene) const;
  // A one-triangle OBJ model at name whose material shows the JPEG picture
  // at texture (relative to the model), side x side pixels of noise.
  void WriteModel(const std::string& name, const std::string& texture, int side = 16) const;
  // The demo scene with its textures in folder.
  void CopyDemo(const std::string& folder) const;
  void Write(const std::string& name, const std::string& text) const;
  // Every file below Dir (links as their targets' names) with its bytes.
  std::map<std::string, std::string> Contents() const;
  TTempDir Scratch;
  fs::path Dir;
};

std::string ReadText(const fs::path& path);

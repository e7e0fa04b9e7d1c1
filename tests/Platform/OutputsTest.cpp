// The rule for every file the programs write: the folder exists, the ending
// fits, and the file appears whole or not at all.
#include "Platform/Platform.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

TEST(OutputRuleTest, FolderAndEndingAreCheckedWithOneLine) {
  const TTempDir folder;
  const std::string dir = folder.Path.string();
  folder.Write("plain.txt", TBytes{'x'});
  fs::create_directory(folder.Path / "shot.png");
  struct TCase {
    std::string Path;
    std::vector<std::string> Endings;
    const char* Says;  // null: fits
  } cases[] = {
      {dir + "/out.png", {".png"}, nullptr},
      {dir + "/OUT.PNG", {".png"}, nullptr},
      {"relative.zqs", {".zqs"}, nullptr},
      {dir + "/walk", {}, nullptr},
      {dir + "/model.glb", {".gltf", ".glb", ".obj"}, nullptr},
      {dir + "/missing/deeper/out.png", {".png"}, "the folder {dir}/missing/deeper does not exist"},
      {"/nonexistent-dir/d.zqs", {".zqs"}, "the folder /nonexistent-dir does not exist"},
      {dir + "/plain.txt/out.png", {".png"}, "{dir}/plain.txt is not a folder"},
      {dir + "/out.jpg", {".png"}, "the output must end in .png"},
      {dir + "/duck.obj", {".zqs"}, "the output must end in .zqs"},
      {dir + "/model.fbx", {".gltf", ".glb", ".obj"}, "the output must end in .gltf, .glb or .obj"},
      {dir + "/.png", {".png"}, "the output must end in .png"},
      {dir + "/shot.png", {".png"}, "{dir}/shot.png is a folder"},
      {"", {".png"}, "no file name given"},
  };
  for (const TCase& c : cases) {
    std::string error;
    const bool fits = Platform::CheckOutputFile(c.Path, {c.Endings}, error);
    if (c.Says == nullptr) {
      EXPECT_TRUE(fits) << c.Path << ": " << error;
      continue;
    }
    std::string says = c.Says;
    if (says.find("{dir}") != std::string::npos) says.replace(says.find("{dir}"), 5, dir);
    EXPECT_FALSE(fits) << c.Path;
    EXPECT_EQ(error, says) << c.Path;
  }
  // Nothing was made on the way.
  EXPECT_FALSE(fs::exists(folder.Path / "missing"));
}

TEST(OutputRuleTest, ReplaceFileIsWholeOrNothing) {
  const TTempDir folder;
  const std::string path = folder.File("scene.txt");
  std::string error;
  ASSERT_TRUE(Platform::ReplaceFile(path, {'o', 'l', 'd'}, error)) << error;
  ASSERT_TRUE(Platform::ReplaceFile(path, {'n', 'e', 'w', '!'}, error)) << error;
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new!");

  // A rename that fails (over a folder that holds something): what stood
  // there stays, and no temporary file is left behind.
  folder.Write("taken/inside.txt", TBytes{'i'});
  EXPECT_FALSE(Platform::ReplaceFile(folder.File("taken"), {'x'}, error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_regular_file(folder.Path / "taken" / "inside.txt"));
  int entries = 0;
  for (auto it = fs::directory_iterator(folder.Path); it != fs::directory_iterator(); ++it) ++entries;
  EXPECT_EQ(entries, 2);  // scene.txt and taken

  EXPECT_FALSE(Platform::ReplaceFile(folder.File("no-folder/x.txt"), {'x'}, error));
  EXPECT_FALSE(fs::exists(folder.Path / "no-folder"));
}

// What the commands write never costs what they read or what was there:
// outputs that are inputs (by name, link or ".."), texture folders that
// would lie over an input's pictures, texture folders shared by two scenes,
// re-imports, and writes that fail on the way.
#include "FaultsSupport.h"

#include "ModelImport.h"
#include "PictureFiles.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <set>

namespace {

TEST_F(FaultsTest, NoCommandWritesOverWhatItReads) {
  WriteModel("m.obj", "tex.jpg");
  CopyDemo("demo");
  fs::copy_file(Dir / "demo" / "nadro22h.zqs", Dir / "s.glb");
  fs::create_directory(Dir / "sub");
  fs::create_symlink("s.glb", Dir / "link.glb");
  fs::create_symlink("m.obj", Dir / "linked.zqs");
  // The model's own texture where the import would put the scene's.
  WriteModel("over.obj", "over_textures/tex.jpg");
  const struct {
    std::string Command;
    int Exit;
    std::string Says;
  } cases[] = {
      {"export s.glb -o s.glb", 2, "s.glb: it is the input s.glb itself"},
      {"export s.glb -o link.glb", 2, "link.glb: it is the input s.glb itself"},
      {"export s.glb -o sub/../s.glb", 2, "sub/../s.glb: it is the input s.glb itself"},
      {"export demo/nadro22h.zqs -o demo/textures/x.gltf", 2, "demo/textures/planks.jpg: it is the input textures/planks.jpg itself"},
      {"import m.obj -o linked.zqs", 2, "linked.zqs: it is the input m.obj itself"},
      {"import over.obj -o over.zqs", 1, "over_textures/tex.jpg: it is the input"},
  };
  const std::map<std::string, std::string> before = Contents();
  for (const auto& c : cases) {
    const TProgramRun run = Zqs(c.Command);
    EXPECT_EQ(run.Exit, c.Exit) << c.Command << "\n" << run.Err;
    EXPECT_NE(run.Err.find(c.Says), std::string::npos) << c.Command << "\n" << run.Err;
    EXPECT_EQ(Contents(), before) << c.Command;  // nothing written, nothing replaced
  }
}

TEST(TextureFolderTest, EverySceneNameHasAFolderOfItsOwn) {
  const std::vector<std::string> names = {
      "scene.zqs",
      "a/b/scene.zqs",  // the folder of the scene does not count
      "my_long_scene_name_v1.zqs",
      "my_long_scene_name_v2.zqs",
      "my_long_scene_name_that_goes_on_and_on_v1.zqs",
      "my_long_scene_name_that_goes_on_and_on_v2.zqs",
      "my scene.zqs",
      "my_scene.zqs",
      "my-scene.zqs",
      "Scene.zqs",
      "scéne.zqs",
      ".zqs",
  };
  std::set<std::string> folders;
  for (const std::string& name : names) {
    const std::string folder = TextureFolderFor(name);
    // The import's limit, which keeps texture IDs within 63 characters.
    EXPECT_LE(folder.size(), 24u) << name << ": " << folder;
    EXPECT_EQ(folder.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"),
              std::string::npos)
        << folder;
    if (name != "a/b/scene.zqs") {
      EXPECT_TRUE(folders.insert(folder).second) << name << " shares " << folder;
    }
  }
  // Short plain names keep the folder earlier imports made.
  EXPECT_EQ(TextureFolderFor("scene.zqs"), "scene_textures");
  EXPECT_EQ(TextureFolderFor("a/b/scene.zqs"), "scene_textures");
  EXPECT_EQ(TextureFolderFor("my_scene.zqs"), "my_scene_textures");
}

TEST_F(FaultsTest, TwoScenesWithALongSharedPrefixKeepTheirOwnTextures) {
  WriteModel("small.obj", "small.jpg", 64);
  WriteModel("large.obj", "large.jpg", 512);
  ASSERT_EQ(Zqs("import small.obj -o my_long_scene_name_v1.zqs").Exit, 0);
  ASSERT_EQ(Zqs("import large.obj -o my_long_scene_name_v2.zqs").Exit, 0);
  const TJson first = SceneInfo("my_long_scene_name_v1.zqs");
  const TJson second = SceneInfo("my_long_scene_name_v2.zqs");
  ASSERT_EQ(first["textures"].size(), 1u);
  ASSERT_EQ(second["textures"].size(), 1u);
  EXPECT_NE(first["textures"][0]["id"], second["textures"][0]["id"]);
  EXPECT_EQ(first["textures"][0]["width"], 64);
  EXPECT_EQ(second["textures"][0]["width"], 512);
}

// A result made by hand: a scene whose bytes name each texture as the
// loader reads names ("folder/name|"), and the pictures.
TImportResult HandResult(const std::vector<std::pair<std::string, std::string>>& textures) {
  TImportResult result;
  std::string scene = "ZQS";
  for (const auto& [name, bytes] : textures) {
    scene += name + "|";
    result.Textures.push_back({name, std::vector<uint8_t>(bytes.begin(), bytes.end())});
  }
  result.Scene.assign(scene.begin(), scene.end());
  return result;
}

TEST_F(FaultsTest, AReimportReplacesItsPicturesAndRemovesTheOnesItNoLongerNames) {
  const std::string scene = (Dir / "s.zqs").string();
  std::string error;
  ASSERT_TRUE(WriteImportedScene(scene, HandResult({{"s_textures/one.jpg", "1"}, {"s_textures/two.jpg", "2"}}), error))
      << error;
  Write("s_textures/mine.jpg", "a picture of the user's");
  ASSERT_TRUE(WriteImportedScene(scene, HandResult({{"s_textures/one.jpg", "one"}}), error)) << error;
  EXPECT_EQ(ReadText(Dir / "s_textures/one.jpg"), "one");
  EXPECT_FALSE(fs::exists(Dir / "s_textures/two.jpg"));
  EXPECT_TRUE(fs::exists(Dir / "s_textures/mine.jpg"));  // never named by the scene
  // Nor is an input removed, named or not.
  TImportResult again = HandResult({});
  Write("s_textures/input.jpg", "read");
  again.Scene = HandResult({{"s_textures/one.jpg", ""}, {"s_textures/input.jpg", ""}}).Scene;
  ASSERT_TRUE(WriteImportedScene(scene, again, error)) << error;
  again = HandResult({});
  again.Inputs = {(Dir / "s_textures/input.jpg").string()};
  ASSERT_TRUE(WriteImportedScene(scene, again, error)) << error;
  EXPECT_FALSE(fs::exists(Dir / "s_textures/one.jpg"));
  EXPECT_TRUE(fs::exists(Dir / "s_textures/input.jpg"));
}

TEST_F(FaultsTest, AWriteThatFailsNamesThePathAndTheReasonAndLeavesNothing) {
  // A file size limit makes the second picture fail as a full disk would,
  // after the first was written and its folder made.
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    const bool written = WriteImportedScene(
        (Dir / "s.zqs").string(),
        HandResult({{"s_textures/small.jpg", "x"}, {"s_textures/deeper/large.jpg", std::string(5000, 'x')}}), error);
    const std::string expected = "cannot write " + (Dir / "s_textures/deeper/large.jpg").string() + ": File too large";
    _exit(written ? 3 : error == expected ? 0 : (std::fprintf(stderr, "%s\n", error.c_str()), 4));
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(Contents().empty());
  EXPECT_FALSE(fs::exists(Dir / "s_textures"));
}

}  // namespace

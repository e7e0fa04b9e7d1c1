// `zqs demo DIR` run as a program: its exit codes, and the scene it writes
// read back by `zqs info --json` without a single message.
#include "TestSupport.h"

#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

using TRun = TProgramRun;

class DemoCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::path(::testing::TempDir()) / ("nadro_demo_command_" + std::to_string(getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(Dir, ignored);
  }
  // Runs zqs with arguments (quoted for the shell) in the test's folder.
  TRun Zqs(const std::string& arguments) {
    return RunProgram(Dir.string(), std::string("'") + NADRO_ZQS_TOOL + "' " + arguments);
  }
  fs::path Dir;
};

TEST_F(DemoCommandTest, RefusesWrongUsageAndUnwritableFolders) {
  struct TCase {
    const char* Arguments;
    int Exit;
    const char* ErrorHas;
  };
  const TCase cases[] = {
      {"demo", 2, "usage: zqs demo DIR"},
      {"demo a b", 2, "usage: zqs demo DIR"},
      {"demo --bogus", 2, "usage: zqs demo DIR"},
      {"demo ''", 2, "usage: zqs demo DIR"},
      // A file where the scene's folder must go.
      {"demo blocked", 1, "zqs demo: cannot create"},
  };
  std::ofstream(Dir / "blocked") << "a file, not a folder";
  for (const TCase& c : cases) {
    const TRun run = Zqs(c.Arguments);
    EXPECT_EQ(run.Exit, c.Exit) << c.Arguments;
    EXPECT_NE(run.Err.find(c.ErrorHas), std::string::npos) << c.Arguments << ": " << run.Err;
  }
}

TEST_F(DemoCommandTest, WrittenSceneLoadsWithoutMessages) {
  const TRun demo = Zqs("demo .");
  ASSERT_EQ(demo.Exit, 0) << demo.Err;
  EXPECT_NE(demo.Out.find("wrote ./nadro/nadro22h.zqs"), std::string::npos) << demo.Out;
  for (const char* texture : {"bricks.jpg", "tiles.bmp", "planks.jpg", "metal.jpg", "plaster.jpg", "wallpaper.jpg",
                              "gallery.jpg", "welcome.jpg"})
    EXPECT_TRUE(fs::is_regular_file(Dir / "nadro" / "textures" / texture)) << texture;

  const TRun info = Zqs("info --json nadro/nadro22h.zqs");
  EXPECT_EQ(info.Exit, 0) << info.Err;
  const auto json = nlohmann::json::parse(info.Out, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << info.Out;
  EXPECT_TRUE(json["messages"].empty()) << json["messages"].dump();
  EXPECT_EQ(json["currentCamera"], "101");
  EXPECT_GE(json["octree"]["triangles"].get<int>(), 20000);
  for (const auto& texture : json["textures"]) EXPECT_TRUE(texture["loaded"].get<bool>()) << texture.dump();

  // Writing again over an existing scene gives the same bytes.
  const std::string first = ReadTextFile((Dir / "nadro" / "nadro22h.zqs").string());
  ASSERT_EQ(Zqs("demo .").Exit, 0);
  EXPECT_EQ(ReadTextFile((Dir / "nadro" / "nadro22h.zqs").string()), first);
}

}  // namespace

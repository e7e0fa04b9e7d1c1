// zqs web run as a program: the folder it writes (the page's files and the
// scene exactly as zqs export writes it), and what it refuses without
// leaving anything behind.
#include "TempFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Puts text in single quotes so that a path with spaces stays one argument of the command line.
// The text must hold no single quote itself, as that would end the quoting early.
std::string Quote(const std::string& text) { return "'" + text + "'"; }

std::string Bytes(const fs::path& file) { return ReadTextFile(file.string()); }

class WebToolTest : public ::testing::Test {
 protected:
  static std::string DemoScene() { return std::string(NADRO_RUN_DIR) + "/nadro/nadro22h.zqs"; }
  // The program runs with the scratch folder as its working folder, so a relative name in
  // arguments, such as made or a-file below, lands there and goes away with Scratch.
  TProgramRun Zqs(const std::string& arguments) {
    return RunProgram(Scratch.Path.string(), Quote(NADRO_ZQS_TOOL) + " " + arguments);
  }
  TTempDir Scratch;
};

TEST_F(WebToolTest, WritesThePageBesideTheExportedScene) {
  const fs::path folder = Scratch.Path / "page";
  const TProgramRun web = Zqs("web " + Quote(DemoScene()) + " -o " + Quote(folder.string()));
  ASSERT_EQ(web.Exit, 0) << web.Err;
  EXPECT_NE(web.Err.find("made the folder"), std::string::npos) << web.Err;
  const TProgramRun exported = Zqs("export " + Quote(DemoScene()) + " -o " + Quote((Scratch.Path / "demo.glb").string()));
  ASSERT_EQ(exported.Exit, 0) << exported.Err;
  // Compared byte for byte, so two separate runs on one scene must give identical output: nothing
  // that varies by run, such as a time or an output path, may enter the file.
  EXPECT_EQ(Bytes(folder / "scene.glb"), Bytes(Scratch.Path / "demo.glb"));

  const std::string html = Bytes(folder / "index.html");
  EXPECT_NE(html.find("<script src=\"nadro-web.js\"></script>"), std::string::npos);
  EXPECT_NE(html.find("href=\"nadro-web.css\""), std::string::npos);
  // The page's script is the bundle itself: it fetches nothing but the scene
  // beside it.
  const std::string script = Bytes(folder / "nadro-web.js");
  // The floor on the size tells a whole bundle from an empty or placeholder script; a missing file
  // fails here too if it reads as empty.
  EXPECT_GT(script.size(), 100000u);
  EXPECT_NE(script.find("scene.glb"), std::string::npos);
  EXPECT_EQ(script.find("https://"), std::string::npos);

  // Written again into the folder that now exists: the same files, no note.
  const TProgramRun again = Zqs("web " + Quote(DemoScene()) + " -o " + Quote(folder.string()));
  ASSERT_EQ(again.Exit, 0) << again.Err;
  EXPECT_EQ(again.Err.find("made the folder"), std::string::npos);
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
  // Three of the four are read above, and the page links a stylesheet as well. A temporary file
  // left by either run would raise the count; demo.glb lies outside the folder and is not counted.
  EXPECT_EQ(files, 4u);
}

TEST_F(WebToolTest, RefusesWhatItCannotWriteAndLeavesNothing) {
  // The unnamed stream is closed at the end of this statement, so the text is on disk before the
  // first run.
  std::ofstream(Scratch.Path / "a-file") << "not a folder";
  struct TCase {
    const char* Name;
    std::string Arguments;
    const char* Message;
  };
  const TCase cases[] = {
      {"no folder given", Quote(DemoScene()), "usage: zqs web SCENE -o DIR"},
      {"-o without a folder", Quote(DemoScene()) + " -o", "-o needs a folder"},
      {"a missing scene", "missing.zqs -o made", "missing.zqs: cannot open the scene"},
      {"a file in the folder's place", Quote(DemoScene()) + " -o a-file", "is a file, not a folder"},
      {"a folder whose parent is missing", Quote(DemoScene()) + " -o no/such/place", "its parent folder does not exist"},
  };
  for (const TCase& c : cases) {
    const TProgramRun run = Zqs("web " + c.Arguments);
    EXPECT_EQ(run.Exit, 2) << c.Name;
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << c.Name << ": " << run.Err;
  }
  // The missing scene's row names made as its folder, so the refusal must leave no folder there
  // even though its parent exists.
  EXPECT_FALSE(fs::exists(Scratch.Path / "made"));
  EXPECT_FALSE(fs::exists(Scratch.Path / "no"));
  EXPECT_EQ(Bytes(Scratch.Path / "a-file"), "not a folder");
}

}  // namespace

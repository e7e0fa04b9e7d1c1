// The rule for every file the programs write: the folder exists, the ending
// fits, and the file appears whole or not at all.
#include "Platform/Platform.h"
#include "TempFiles.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Runs the Platform output functions on real files in a temporary folder and checks both the error
// text and what the folder holds afterwards. CheckOutputFile judges a path by its folder, its
// ending and the inputs it must not overwrite. ReplaceFile writes and renames in one call, while
// StageFile keeps the new content out of sight until CommitStagedFile gives it its name or
// DiscardStagedFile drops it. ReplaceFile also clears out temporary files whose writers have
// ended.
TEST(OutputRuleTest, FolderAndEndingAreCheckedWithOneLine) {
  const TTempDir folder;
  const std::string dir = folder.Path.string();
  folder.Write("plain.txt", TBytes{'x'});
  // A folder with a fitting ending, so the ending check lets it through and only the check for a
  // folder can refuse it.
  fs::create_directory(folder.Path / "shot.png");
  // The ending is compared without regard to case, and an empty list accepts any name. A path
  // without a folder part, such as relative.zqs, is accepted, while ".png" is refused because
  // nothing stands before the ending.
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
    // Only the endings are given here, so the list of inputs is empty and no path can clash with
    // one.
    const bool fits = Platform::CheckOutputFile(c.Path, {c.Endings}, error);
    if (c.Says == nullptr) {
      EXPECT_TRUE(fits) << c.Path << ": " << error;
      continue;
    }
    std::string says = c.Says;
    // The temporary folder's path is known only at run time, so the table holds a marker of 5
    // characters. No expected text has it more than once, so one replacement is enough.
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
  // The second call meets an existing file, so this covers replacing as well as creating.
  ASSERT_TRUE(Platform::ReplaceFile(path, {'n', 'e', 'w', '!'}, error)) << error;
  std::ifstream in(path, std::ios::binary);
  // Reads to the end of the file, so bytes left over from the old content would show up after
  // "new!".
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new!");

  // A rename that fails (over a folder that holds something): what stood
  // there stays, and no temporary file is left behind.
  folder.Write("taken/inside.txt", TBytes{'i'});
  EXPECT_FALSE(Platform::ReplaceFile(folder.File("taken"), {'x'}, error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_regular_file(folder.Path / "taken" / "inside.txt"));
  int entries = 0;
  // The iterator also lists hidden names but does not enter subfolders. A forgotten temporary file
  // would make the count 3, while inside.txt is not counted.
  for (auto it = fs::directory_iterator(folder.Path); it != fs::directory_iterator(); ++it) ++entries;
  EXPECT_EQ(entries, 2);  // scene.txt and taken

  // A missing parent folder is an error and is not created.
  EXPECT_FALSE(Platform::ReplaceFile(folder.File("no-folder/x.txt"), {'x'}, error));
  EXPECT_FALSE(fs::exists(folder.Path / "no-folder"));
}

TEST(OutputRuleTest, AnOutputThatIsAnInputIsRefusedHoweverItIsNamed) {
  const TTempDir folder;
  const std::string dir = folder.Path.string();
  folder.Write("model.glb", TBytes{'m'});
  folder.Write("other.glb", TBytes{'o'});
  fs::create_directory(folder.Path / "sub");
  fs::create_symlink(folder.Path / "model.glb", folder.Path / "link.glb");
  // A hard link has a path of its own and no target to resolve, so comparing resolved paths would
  // miss it. The files' identity has to be compared.
  fs::create_hard_link(folder.Path / "model.glb", folder.Path / "hard.glb");
  const std::vector<std::string> inputs{dir + "/model.glb"};
  // The message names the input as it was listed, however the output was spelled.
  const std::string refused = "it is the input " + dir + "/model.glb itself; writing it would replace what is read";
  const struct {
    std::string Path;
    bool Refused;
  } cases[] = {
      {dir + "/model.glb", true},         // by its name
      {dir + "/link.glb", true},          // through a symbolic link
      {dir + "/sub/../model.glb", true},  // through ".."
      {dir + "/./model.glb", true},
      {dir + "/hard.glb", true},          // another name of the same file
      {dir + "/other.glb", false},        // a file that is not read
      {dir + "/new.glb", false},          // not there yet
  };
  for (const auto& c : cases) {
    std::string error;
    const bool fits = Platform::CheckOutputFile(c.Path, {{".glb"}, inputs}, error);
    EXPECT_EQ(fits, !c.Refused) << c.Path << ": " << error;
    if (c.Refused) {
      EXPECT_EQ(error, refused) << c.Path;
    }
  }
  // A relative input names the same file as an absolute output.
  const std::string here = fs::current_path().string();
  // Relative names resolve against the working folder, which belongs to the whole process. It is
  // put back before the temporary folder goes away.
  fs::current_path(folder.Path);
  EXPECT_TRUE(Platform::SameFile("model.glb", dir + "/link.glb"));
  EXPECT_FALSE(Platform::SameFile("model.glb", "missing.glb"));
  fs::current_path(here);
  // The answer is the matching entry as it stands in the list, here the second, and not the path
  // that was asked about.
  EXPECT_EQ(Platform::InputAt(dir + "/hard.glb", {dir + "/other.glb", dir + "/model.glb"}), dir + "/model.glb");
  // Still one byte: none of the checks wrote to the file.
  EXPECT_EQ(fs::file_size(folder.Path / "model.glb"), 1u);
}

TEST(OutputRuleTest, AStagedFileHasNoNameUntilItIsCommitted) {
  const TTempDir folder;
  const std::string path = folder.File("scene.zqs");
  folder.Write("scene.zqs", TBytes{'o', 'l', 'd'});
  // Reads the folder anew at each call and includes hidden names, so a visible temporary file
  // would show up in the list.
  const auto names = [&folder]() {
    std::vector<std::string> listed;
    for (const auto& entry : fs::directory_iterator(folder.Path)) listed.push_back(entry.path().filename().string());
    return listed;
  };
  Platform::TStagedFile staged;
  std::string error;
  // The writer gets an open descriptor and reports success by its return value. A short write
  // counts as failure.
  const auto write = [](int descriptor, std::string&) { return ::write(descriptor, "new!", 4) == 4; };
  ASSERT_TRUE(Platform::StageFile(path, write, staged, error)) << error;
  // Written in full and still out of sight: the old file is all there is.
  EXPECT_EQ(names(), std::vector<std::string>{"scene.zqs"});
  // The old content is 3 bytes and the new one 4, so the size alone tells which of them the name
  // leads to.
  EXPECT_EQ(fs::file_size(path), 3u);
  ASSERT_TRUE(Platform::CommitStagedFile(staged, error)) << error;
  EXPECT_EQ(names(), std::vector<std::string>{"scene.zqs"});
  EXPECT_EQ(fs::file_size(path), 4u);
  // A failed write leaves nothing and says why.
  const auto fails = [](int, std::string& why) {
    why = "No space left on device";
    return false;
  };
  EXPECT_FALSE(Platform::StageFile(folder.File("other.zqs"), fails, staged, error));
  EXPECT_EQ(error, "No space left on device");
  EXPECT_EQ(names(), std::vector<std::string>{"scene.zqs"});
  // Dropped: nothing.
  ASSERT_TRUE(Platform::StageFile(folder.File("dropped.zqs"), write, staged, error)) << error;
  // Unlike the failed write above, this content was written in full, so discarding it has to
  // remove a complete file.
  Platform::DiscardStagedFile(staged);
  EXPECT_EQ(names(), std::vector<std::string>{"scene.zqs"});
}

TEST(OutputRuleTest, TemporariesOfWritersThatAreGoneAreRemoved) {
  // A process that has ended: its number names no process (until reused).
  const pid_t gone = fork();
  // _exit ends the child at once, without running the rest of the tests in it.
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  // An ended child keeps its process number until it is waited for, so without this call the
  // number would still look alive.
  waitpid(gone, nullptr, 0);
  // The parent of this process serves as a writer that is still running and is not the test
  // itself.
  const std::string dead = std::to_string(gone), alive = std::to_string(getppid());
  const TTempDir folder;
  // With 4711 as the ended process, ".scene.zqs.part-4711-123456" goes, but ".scene.zqs.part-4711"
  // stays because it lacks the second number.
  const struct {
    std::string Name;
    bool Stays;
  } cases[] = {
      {".scene.zqs.part-" + dead + "-123456", false},
      {"tex.jpg.tmp-" + dead, false},
      {".scene.zqs.part-" + alive + "-7", true},  // its writer is still there
      {"tex.jpg.tmp-" + alive, true},
      {"scene.zqs", true},
      {".scene.zqs.part-" + dead, true},       // not the pattern
      {"scene.part-" + dead + "-1", true},     // not hidden
      {"tex.jpg.tmp-" + dead + "x", true},
  };
  for (const auto& c : cases) folder.Write(c.Name, TBytes{'x'});
  std::string error;
  // Writing new.zqs triggers the cleaning, which also covers leftovers of other outputs in the
  // same folder.
  ASSERT_TRUE(Platform::ReplaceFile(folder.File("new.zqs"), {'n'}, error)) << error;
  for (const auto& c : cases) EXPECT_EQ(fs::exists(folder.Path / c.Name), c.Stays) << c.Name;
}

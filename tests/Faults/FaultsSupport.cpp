/*
 * Gives the fault tests their inputs and their view of the outcome: texts, a small model or the
 * demo scene are put in Dir, zqs runs there as a separate process, and its result or the folder's
 * state is read back. Contents taken before and after a run are plain maps, so comparing them
 * shows a file added, removed or changed.
 */
#include "FaultsSupport.h"

#include "PictureFiles.h"

#include <fstream>
#include <iterator>

namespace {

std::string Quote(const std::string& text) { return "'" + text + "'"; }

}  // namespace

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TProgramRun FaultsTest::Zqs(const std::string& arguments) const {
  return RunProgram(Dir.string(), Quote(NADRO_ZQS_TOOL) + " " + arguments);
}

TJson FaultsTest::SceneInfo(const std::string& scene) const {
  const TProgramRun run = Zqs("info --json " + Quote(scene));
  EXPECT_EQ(run.Exit, 0) << run.Err;
  // With exceptions off, output that is not JSON gives a discarded value instead of a throw.
  return TJson::parse(run.Out, nullptr, false);
}

void FaultsTest::WriteModel(const std::string& name, const std::string& texture, int side) const {
  const std::string stem = fs::path(name).stem().string();
  Write(name, "mtllib " + stem + ".mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl paint\nf 1/1 2/2 3/3\n");
  Write(stem + ".mtl", "newmtl paint\nKd 1 1 1\nmap_Kd " + texture + "\n");
  TImage picture(side, side);
  // Keeps bits 13 to 20 of the product, so neighbouring bytes differ widely: i = 0, 1, 2 give 0,
  // 187, 119.
  for (size_t i = 0; i < picture.Rgb.size(); ++i) picture.Rgb[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  std::string error;
  fs::create_directories((Dir / texture).parent_path());
  ASSERT_TRUE(WriteJpeg((Dir / texture).string(), picture, 90, error)) << error;
}

void FaultsTest::CopyDemo(const std::string& folder) const {
  fs::copy(fs::path(NADRO_RUN_DIR) / "nadro", Dir / folder, fs::copy_options::recursive);
}

void FaultsTest::Write(const std::string& name, const std::string& text) const {
  fs::create_directories((Dir / name).parent_path());
  std::ofstream(Dir / name, std::ios::binary) << text;
}

std::map<std::string, std::string> FaultsTest::Contents() const {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(Dir)) {
    const std::string name = fs::relative(entry.path(), Dir).string();
    // Links are tested first because is_regular_file follows them and would record a link to a
    // file as the file itself.
    if (entry.is_symlink()) contents[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file()) contents[name] = ReadText(entry.path());
    else contents[name] = "(folder)";
  }
  return contents;
}

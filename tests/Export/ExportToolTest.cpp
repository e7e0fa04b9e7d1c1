// zqs export run as a program: the demo scene in each format checked by the
// Khronos glTF validator and counted against zqs info, a damaged scene, and
// outputs that cannot be written.
#include "BehaviourGraph.h"
#include "Core/ZQFiles/ZQSWriter.h"
#include "TempFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using TJson = nlohmann::json;
namespace fs = std::filesystem;

std::string Quote(const std::string& text) { return "'" + text + "'"; }

class ExportToolTest : public ::testing::Test {
 protected:
  // The test's own folder, apart from runs in other build folders.
  void SetUp() override { Dir = Scratch.Path; }

  static std::string DemoScene() { return std::string(NADRO_RUN_DIR) + "/nadro/nadro22h.zqs"; }

  TProgramRun Zqs(const std::string& arguments) {
    return RunProgram(Dir.string(), Quote(NADRO_ZQS_TOOL) + " " + arguments);
  }

  // The validator's report of one file (see tools/gltf-validator).
  TJson Validate(const fs::path& file) {
    const TProgramRun run =
        RunProgram(Dir.string(), Quote(NADRO_NODE) + " " + Quote(NADRO_GLTF_VALIDATOR) + " " + Quote(file.string()));
    EXPECT_NE(run.Exit, 2) << run.Out << run.Err;
    const TJson report = TJson::parse(run.Out, nullptr, false);
    EXPECT_FALSE(report.is_discarded()) << "validator said: " << run.Out << run.Err;
    return report;
  }

  // The names in Dir: what an export left behind.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TTempDir Scratch;
  TJson ExpectRoundTrip(const std::string& scene, const std::string& name, int& triangles);

  fs::path Dir;
};

// The JSON of a .gltf, or of a .glb's JSON chunk.
TJson GltfJson(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.compare(0, 4, "glTF") != 0) return TJson::parse(bytes);
  uint32_t length = 0;
  std::memcpy(&length, bytes.data() + 12, 4);
  return TJson::parse(bytes.substr(20, length));
}

// Exports scene to name and checks the file with the validator and against
// what zqs info counts in the registry: nodes, triangles, materials,
// textures, cameras, lights, animations and their channels. Returns the
// file's JSON and the triangle count.
TJson ExportToolTest::ExpectRoundTrip(const std::string& scene, const std::string& name, int& triangles) {
  const TProgramRun info = Zqs("info --json " + Quote(scene));
  EXPECT_EQ(info.Exit, 0) << info.Err;
  const TJson registry = TJson::parse(info.Out, nullptr, false);
  if (registry.is_discarded()) return TJson();

  int objectTriangles = 0, cameras = 0, lights = 0, animations = 0, textured = 0;
  for (const TJson& object : registry["objects"]) {
    const int type = object["type"];
    cameras += type == 2;
    lights += type == 3;
    if (type == 1)
      for (const TJson& mesh : object["meshes"]) objectTriangles += mesh["indexCount"].get<int>() / 3;
    animations += object["keys"].size() >= 2 && object["numFrames"].get<int>() > 0;
  }
  for (const TJson& texture : registry["textures"]) textured += texture["loaded"].get<bool>();
  const bool octree = !registry["octree"].is_null() && registry["octree"]["vertexCount"].get<int>() > 0;
  triangles = objectTriangles + (octree ? registry["octree"]["triangles"].get<int>() : 0);

  const TProgramRun run = Zqs("export " + Quote(scene) + " -o " + Quote(name));
  EXPECT_EQ(run.Exit, 0) << run.Err;
  // A triangle that a scene lists twice (in two leaves, or twice in one) is
  // exported once, and the summary says how many were merged.
  const size_t merged = run.Out.find(" listed twice, merged)");
  if (merged != std::string::npos) {
    const size_t open = run.Out.rfind('(', merged);
    triangles -= std::stoi(run.Out.substr(open + 1, merged - open - 1));
  }
  const TJson report = Validate(Dir / name);
  EXPECT_EQ(report["errors"], 0) << report["messages"].dump(1);
  EXPECT_EQ(report["warnings"], 0) << report["messages"].dump(1);
  EXPECT_EQ(report["info"]["totalTriangleCount"], triangles);
  EXPECT_EQ(report["info"]["materialCount"], registry["materials"].size());
  EXPECT_EQ(report["info"]["animationCount"], animations);

  const TJson gltf = GltfJson(Dir / name);
  // One node per object, and the octree's node with one per octree material.
  int octreeMeshes = 0;
  for (const TJson& mesh : gltf.value("meshes", TJson::array()))
    octreeMeshes += mesh["name"].get<std::string>().rfind("Octree ", 0) == 0;
  EXPECT_EQ(gltf["nodes"].size(), registry["objects"].size() + (octree ? 1 + octreeMeshes : 0));
  EXPECT_EQ(gltf.value("images", TJson::array()).size(), textured);
  EXPECT_EQ(gltf.value("cameras", TJson::array()).size(), cameras);
  if (lights > 0) {
    EXPECT_EQ(gltf["extensions"]["KHR_lights_punctual"]["lights"].size(), lights);
  }
  size_t channels = 0;
  for (const TJson& animation : gltf.value("animations", TJson::array())) channels += animation["channels"].size();
  EXPECT_GE(channels, 3u * animations);
  EXPECT_EQ(gltf["scene"], 0);
  EXPECT_EQ(gltf["scenes"][0]["extras"]["zqs"]["startCamera"], registry["currentCamera"]);
  return gltf;
}

TEST_F(ExportToolTest, DemoExportsWithoutValidatorErrorsAndKeepsWhatInfoCounts) {
  int triangles = 0;
  for (const std::string name : {"demo.glb", "demo.gltf"}) {
    SCOPED_TRACE(name);
    const TJson gltf = ExpectRoundTrip(DemoScene(), name, triangles);
    // The demo's octree builder lists every triangle once.
    EXPECT_EQ(Zqs("export " + Quote(DemoScene()) + " -o " + name).Out.find("merged"), std::string::npos);
    EXPECT_GT(gltf["meshes"].size(), 1u);
    EXPECT_GT(gltf["animations"].size(), 0u);
    // The doors, the button and the banner's chain in the file's own
    // behaviour graph, which the validator passes as extensions it does not
    // know; the carrier's ride stays in the extras, and the export says so.
    EXPECT_EQ(BehaviourGraphProblems(gltf), std::vector<std::string>{});
    const std::vector<std::string> operations = BehaviourGraphOperations(gltf);
    EXPECT_EQ(std::count(operations.begin(), operations.end(), "event/onSelect"), 5);  // three doors, button, cabin
    EXPECT_EQ(std::count(operations.begin(), operations.end(), "event/onStart"), 1);
    EXPECT_EQ(gltf.value("extensionsUsed", TJson()), TJson::array({"KHR_lights_punctual", "KHR_interactivity", "KHR_node_selectability"}));
    EXPECT_NE(Zqs("export " + Quote(DemoScene()) + " -o " + name)
                  .Err.find("zqs export: note: the behaviour graph (KHR_interactivity) leaves to extras.zqs only: "
                            "the carrier's ride of the camera\n"),
              std::string::npos);
  }
  // A .gltf keeps its buffer and its pictures beside it, JPEG as JPEG and
  // BMP as PNG.
  const TJson gltfText = GltfJson(Dir / "demo.gltf");
  for (const TJson& image : gltfText["images"]) {
    const fs::path picture = Dir / image["uri"].get<std::string>();
    EXPECT_TRUE(fs::exists(picture)) << image.dump();
    std::string extension = picture.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(extension == ".jpg" || extension == ".png") << image.dump();
  }
  EXPECT_TRUE(fs::exists(Dir / "demo.bin"));

  const TProgramRun obj = Zqs("export " + Quote(DemoScene()) + " -o demo.obj");
  ASSERT_EQ(obj.Exit, 0) << obj.Err;
  std::ifstream in(Dir / "demo.obj");
  int faces = 0;
  for (std::string line; std::getline(in, line);) faces += line.rfind("f ", 0) == 0;
  EXPECT_EQ(faces, triangles);
  EXPECT_TRUE(fs::exists(Dir / "demo.mtl"));
}

// Scenes that zqs import makes from real models (textured, with cameras and
// lights) export with the same counts and no validator error. (Imported
// animations hold a key a frame, and baking them steps the viewer's key
// searches over every key each frame: too slow for a sanitizer build; the
// demo's animations make the round trip above.)
TEST_F(ExportToolTest, ImportedModelsExportWithTheirCounts) {
  const std::string models = "/usr/share/assimp/models/";
  const char* const cases[] = {
      "glTF2/BoxTextured-glTF/BoxTextured.gltf",  // a texture
      "Collada/lights.dae",                         // lights
      "glTF2/cameras/Cameras.gltf",                 // cameras
      "OBJ/spider.obj",                             // several materials and textures
  };
  for (const char* model : cases) {
    SCOPED_TRACE(model);
    ASSERT_TRUE(fs::exists(models + model)) << "scripts/install-deps.sh installs assimp-testmodels";
    const std::string stem = fs::path(model).stem().string();
    fs::create_directory(Dir / stem);  // import makes no missing folder
    const std::string scene = (Dir / stem / (stem + ".zqs")).string();
    const TProgramRun imported = Zqs("import " + Quote(models + model) + " -o " + Quote(scene));
    ASSERT_EQ(imported.Exit, 0) << imported.Err;
    int triangles = 0;
    const TJson gltf = ExpectRoundTrip(scene, stem + ".glb", triangles);
    EXPECT_GT(triangles, 0);
    // No events: no behaviour graph, and nothing it would leave out.
    EXPECT_FALSE(gltf.value("extensions", TJson::object()).contains("KHR_interactivity"));
    EXPECT_EQ(Zqs("export " + Quote(scene) + " -o " + Quote(stem + ".glb")).Err.find("behaviour"), std::string::npos);
  }
}

// A scene that loads with messages is exported as far as it loaded, and
// the tool says so.
TEST_F(ExportToolTest, DamagedSceneExportsWhatLoadedWithExitCodeOne) {
  TZQSWriter writer;
  writer.Version(5030);
  writer.BeginObject();
  writer.ObjectId("6");
  writer.ObjectType(1);  // a visible object
  writer.Vertices({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}});
  writer.IndexList("nothing", {0, 1, 2});
  writer.EndObject();
  writer.BeginObject();
  writer.ObjectId("8");
  std::vector<uint8_t> bytes = writer.Data();
  // Cut inside the second object: the load reports the damage.
  bytes.resize(bytes.size() - 3);
  {
    std::ofstream out(Dir / "damaged.zqs", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const TProgramRun run = Zqs("export damaged.zqs -o damaged.glb");
  EXPECT_EQ(run.Exit, 1) << run.Err;
  EXPECT_NE(run.Err.find("what loaded was exported"), std::string::npos) << run.Err;
  ASSERT_TRUE(fs::exists(Dir / "damaged.glb"));
  const TJson report = Validate(Dir / "damaged.glb");
  EXPECT_EQ(report["errors"], 0) << report["messages"].dump(1);
  EXPECT_EQ(report["info"]["totalTriangleCount"], 1);
}

// An output that cannot be written: one line, exit code 2, and nothing of
// the export left behind.
TEST_F(ExportToolTest, UnwritableOutputGivesOneLineAndLeavesNothing) {
  { std::ofstream(Dir / "plain.txt") << "x"; }
  fs::create_directories(Dir / "taken.glb");
  const struct {
    std::string Output;
    int Exit;
  } cases[] = {
      {"missing/out.glb", 2},
      {"plain.txt/out.gltf", 2},
      {"taken.glb", 2},  // a folder holds the name
      {"out.png", 2},    // no format of the export
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Output);
    const TProgramRun run = Zqs("export " + Quote(DemoScene()) + " -o " + Quote(c.Output));
    EXPECT_EQ(run.Exit, c.Exit);
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_EQ(Listing(), (std::vector<std::string>{"plain.txt", "taken.glb"}));
    EXPECT_TRUE(fs::is_empty(Dir / "taken.glb"));
  }
}

TEST_F(ExportToolTest, ArgumentsTheToolRefuses) {
  for (const std::string arguments : {"", "scene.zqs", "-o out.glb", "scene.zqs -o", "scene.zqs -o x.glb --fps 0",
                                      "scene.zqs -o x.glb --fps many", "a.zqs b.zqs -o x.glb",
                                      "--bogus scene.zqs -o x.glb"}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(Zqs("export " + arguments).Exit, 2);
  }
  EXPECT_EQ(Zqs("export nowhere.zqs -o x.glb").Exit, 2);
  EXPECT_EQ(Listing(), std::vector<std::string>{});
}

}  // namespace

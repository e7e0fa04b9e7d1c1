// zqs import on real models of Debian's assimp-testmodels, end to end: the
// tool writes the scene, `zqs info` loads it with exit code 0 and no message
// and counts what the import said it wrote, and the viewer's first frames
// show the model over a plausible part of the picture.
#include "ImportTestSupport.h"

#include "CaseName.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

struct TModelCase {
  const char* Name;
  const char* Model;  // under the package's model folder
  int OctreeTriangles;
  int Textures;
  int AnimatedObjects;
  bool AddedCamera;
};

const TModelCase kModels[] = {
    {"OBJ spider with its textures", "OBJ/spider.obj", 1368, 4, 0, true},
    {"glTF textured box", "glTF2/BoxTextured-glTF/BoxTextured.gltf", 12, 1, 0, true},
    {"GLB box with an embedded texture", "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", 12, 1, 0, true},
    {"glTF milk truck", "glTF/CesiumMilkTruck/CesiumMilkTruck.gltf", 3624, 1, 0, true},
    {"Collada duck with its camera and light", "Collada/duck.dae", 4212, 1, 0, false},
    {"3DS rotating cube", "3DS/RotatingCube.3DS", 0, 0, 1, true},
    {"3DS box carried by an animated node", "3DS/CameraRollAnimWithChildObject.3ds", 12, 0, 2, true},
    {"FBX box", "FBX/box.fbx", 12, 0, 0, true},
    {"PLY creature", "PLY/Wuson.ply", 3732, 0, 0, true},
    {"binary STL, Z up", "STL/Spider_binary.stl", 1368, 0, 0, true},
    {"IFC house, in metres", "IFC/AC14-FZK-Haus.ifc", 35906, 0, 0, true},
};

void PrintTo(const TModelCase& c, std::ostream* out) { *out << c.Name; }

class RealModelTest : public ImportDirTest, public ::testing::WithParamInterface<TModelCase> {};

TEST_P(RealModelTest, ImportsLoadsAndShows) {
  const TModelCase& c = GetParam();
  const std::string model = std::string(kTestModels) + "/" + c.Model;
  if (!fs::exists(model)) GTEST_SKIP() << "assimp-testmodels is not installed";
  const TProgramRun import = RunZqsImport(model, "scene.zqs");
  ASSERT_EQ(import.Exit, 0) << import.Err;
  EXPECT_NE(import.Out.find("wrote"), std::string::npos);

  const TJson info = SceneInfo("scene.zqs");
  EXPECT_TRUE(info["messages"].empty()) << info["messages"].dump();
  if (c.OctreeTriangles > 0) EXPECT_EQ(info["octree"]["triangles"], c.OctreeTriangles);
  else EXPECT_TRUE(info["octree"].is_null() || info["octree"]["triangles"] == 0);
  EXPECT_EQ(static_cast<int>(info["textures"].size()), c.Textures);
  for (const TJson& texture : info["textures"]) {
    EXPECT_TRUE(texture["loaded"].get<bool>()) << texture.dump();
    EXPECT_TRUE(IsPowerOfTwo(texture["width"]) && IsPowerOfTwo(texture["height"])) << texture.dump();
  }
  int animated = 0, cameras = 0, lights = 0;
  for (const TJson& object : info["objects"]) {
    if (object["numFrames"].get<int>() > 0) ++animated;
    if (object["type"] == 2) ++cameras;
    if (object["type"] == 3) ++lights;
  }
  EXPECT_EQ(animated, c.AnimatedObjects);
  EXPECT_GE(cameras, 1);
  EXPECT_GE(lights, 1);
  EXPECT_LE(lights, 8);
  EXPECT_EQ(import.Out.find("1 added (the start camera)") != std::string::npos, c.AddedCamera) << import.Out;

  const double covered = CoveredShare(Screenshot("scene.zqs"));
  EXPECT_GT(covered, 0.01) << "the model does not show from the start camera";
  EXPECT_LT(covered, 0.95) << "the start camera stands inside the model";
}

INSTANTIATE_TEST_SUITE_P(Models, RealModelTest, ::testing::ValuesIn(kModels), TCaseName());

TEST_F(ImportDirTest, AnimatedModelPlaysInALoop) {
  const std::string model = std::string(kTestModels) + "/3DS/RotatingCube.3DS";
  if (!fs::exists(model)) GTEST_SKIP() << "assimp-testmodels is not installed";
  ASSERT_EQ(RunZqsImport(model, "cube.zqs", "--fps 10").Exit, 0);
  const TJson info = SceneInfo("cube.zqs");
  const TJson* cube = nullptr;
  for (const TJson& object : info["objects"])
    if (object["numFrames"].get<int>() > 0) cube = &object;
  ASSERT_NE(cube, nullptr);
  // Playing from the start, rewinding at the end; a key on every frame.
  EXPECT_EQ((*cube)["animWS"], 1);
  EXPECT_EQ((*cube)["repeating"], 3);
  EXPECT_EQ((*cube)["keys"].size(), (*cube)["numFrames"].get<size_t>() + 1);
}

}  // namespace

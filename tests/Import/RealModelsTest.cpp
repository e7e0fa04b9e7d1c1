// zqs import on real models of Debian's assimp-testmodels, end to end: the
// tool writes the scene, `zqs info` loads it with exit code 0 and no message
// and counts what the import said it wrote, and the viewer's first frames
// show the model over a plausible part of the picture.
#include "ImportTestSupport.h"

#include "CaseName.h"

#include <filesystem>
#include <fstream>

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
    // Their own cameras stand inside the model or see little of it.
    {"Collada cameras, skinned", "Collada/cameras.dae", 36, 0, 0, true},
    {"FBX spider with its camera", "FBX/spider.fbx", 1368, 4, 0, true},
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

namespace {

TJson OctreeBox(const TJson& info) { return {info["octree"]["boxMin"], info["octree"]["boxMax"]}; }

TEST_F(ImportDirTest, ASkinnedMeshStandsInItsFirstPose) {
  const std::string model = std::string(kTestModels) + "/glTF2/simple_skin/simple_skin.gltf";
  if (!fs::exists(model)) GTEST_SKIP() << "assimp-testmodels is not installed";
  // The strip as it comes, its animation starting from the bind pose; and
  // the same strip with its upper joint turned a quarter round about Z and
  // no animation: its upper half stands out to the side.
  std::ifstream in(model);
  TJson gltf = TJson::parse(in);
  ASSERT_TRUE(gltf["nodes"][2].contains("rotation"));
  gltf["nodes"][2]["rotation"] = {0.0, 0.0, 0.70710678, 0.70710678};
  gltf.erase("animations");
  WriteText("bent.gltf", gltf.dump());
  const TProgramRun straight = RunZqsImport(model, "straight.zqs", "--scale 1");
  const TProgramRun bent = RunZqsImport("bent.gltf", "bent.zqs", "--scale 1");
  ASSERT_EQ(straight.Exit, 0) << straight.Err;
  ASSERT_EQ(bent.Exit, 0) << bent.Err;
  EXPECT_NE(bent.Out.find("1 skinned meshes posed by their bones"), std::string::npos) << bent.Out;
  const TJson straightBox = OctreeBox(SceneInfo("straight.zqs")), bentBox = OctreeBox(SceneInfo("bent.zqs"));
  // The joints stand at (0, 1), their bind matrices put them at (0.5, 1):
  // at rest the strip moves half a unit to the left; bent, its top corners
  // go to (-1, 0.5) and (-1, 1.5), its middle to (-0.25, 0.75) and
  // (0.25, 1.25).
  const float rest[2][2] = {{-0.5f, 0}, {0.5f, 2}}, turned[2][2] = {{-1, 0}, {0.5f, 1.5f}};
  for (int corner = 0; corner < 2; ++corner)
    for (int axis = 0; axis < 2; ++axis) {
      EXPECT_NEAR(straightBox[corner][axis].get<float>(), rest[corner][axis], 1e-4f) << straightBox.dump();
      EXPECT_NEAR(bentBox[corner][axis].get<float>(), turned[corner][axis], 1e-4f) << bentBox.dump();
    }
}

TEST_F(ImportDirTest, ASkinNamingMissingBonesKeepsItsBindPoseWithANote) {
  const std::string model = std::string(kTestModels) + "/X/anim_test.x";
  if (!fs::exists(model)) GTEST_SKIP() << "assimp-testmodels is not installed";
  const TProgramRun run = RunZqsImport(model, "scene.zqs");
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_NE(run.Out.find("names bone joint3, which the model does not hold: kept in its bind pose"), std::string::npos)
      << run.Out;
  EXPECT_TRUE(SceneInfo("scene.zqs")["messages"].empty());
}

}  // namespace

// What zqs import says about how its scene is to be seen, read back as the
// viewer loads it: real size, the ranges and field of view of the settings
// block, the navigation, and a start camera that shows the model.
#include "ImportTestSupport.h"
#include "ModelImport.h"
#include "ViewCoverage.h"

#include "Core/Application.h"
#include "Core/Octree.h"
#include "Core/TextureFiles.h"
#include "Core/ZQFiles/LoadScene.h"
#include "Core/ZQFiles/SceneLoader.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The imported scene loaded into App as the viewer loads it.
class ImportedSceneTest : public GlobalStateTest {
 protected:
  bool Load(const std::string& model, const TImportOptions& options = {}) {
    std::string error;
    if (!ImportModelFile(model, options, Result, error)) {
      ADD_FAILURE() << error;
      return false;
    }
    // The textures from memory, beside the scene.
    Textures.clear();
    for (const TImportedFile& file : Result.Textures) Textures[file.Name] = file.Bytes;
    UseTextureFiles(&Textures);
    LoadScene(TSceneSource::Bytes(Result.Scene, "scene.zqs"));
    UseTextureFiles(nullptr);
    EXPECT_TRUE(Boxes.Texts().empty()) << Boxes.Texts().front();
    return true;
  }
  TVector3 BoxSize() const {
    const TOctreeNode* root = App.Octree.Root;
    if (root == nullptr) return {};
    return {root->BoxMax[0] - root->BoxMin[0], root->BoxMax[1] - root->BoxMin[1], root->BoxMax[2] - root->BoxMin[2]};
  }
  TImportResult Result;
  TTextureFileSet Textures;
};

TEST_F(ImportedSceneTest, TheHouseComesAtRealSizeAndIsWalkedThrough) {
  const std::string model = std::string(kTestModels) + "/IFC/AC14-FZK-Haus.ifc";
  if (!fs::exists(model)) GTEST_SKIP() << "assimp-testmodels is not installed";
  ASSERT_TRUE(Load(model));
  const TSceneSettings& settings = App.Settings;
  ASSERT_TRUE(settings.Present);
  const TVector3 size = BoxSize();
  const float diagonal = Vec3Length(size);
  EXPECT_GE(diagonal, 10.0f);
  EXPECT_FLOAT_EQ(settings.MetresPerUnit, 1.0f);
  EXPECT_EQ(settings.Navigation, "walk");
  EXPECT_FLOAT_EQ(settings.EyeHeight, 1.7f);
  EXPECT_NEAR(settings.WalkSpeed, 1.5f / 60, 1e-6f);  // walking pace in metres
  EXPECT_TRUE(settings.VertexNormals);
  // Drawn whole from anywhere inside, and from the start camera.
  EXPECT_GE(settings.OctreeRange, diagonal);
  const TSceneObject* camera = App.FindObject(App.CurrentCamera);
  ASSERT_NE(camera, nullptr);
  const TVector3 eye = TranslationOf(camera->Matrix);
  const TOctreeNode* root = App.Octree.Root;
  for (int corner = 0; corner < 8; ++corner) {
    const TVector3 p{root->BoxMin[0] + (corner & 1 ? size.x : 0), root->BoxMin[1] + (corner & 2 ? size.y : 0),
                     root->BoxMin[2] + (corner & 4 ? size.z : 0)};
    EXPECT_LT(Vec3Length(Vec3Sub(p, eye)), settings.OctreeRange);
  }
  EXPECT_GT(settings.FarPlane, settings.OctreeRange);
}

TEST_F(ImportedSceneTest, SmallObjectsAreOrbitedAndScaleIsStated) {
  struct TCase {
    const char* Name;
    float Side;   // metres
    float Scale;  // --scale, 0 none
    float MetresPerUnit;
    float Diagonal;
    const char* Navigation;
  };
  const float root3 = std::sqrt(3.0f);
  const TCase cases[] = {
      {"a chair-sized box at real size", 0.5f, 0, 1, 0.5f * root3, "orbit"},
      {"a die, scaled up to be seen", 0.02f, 0, 0.02f * root3, 1, "orbit"},
      {"a van-sized box", 5, 0, 1, 5 * root3, "orbit"},
      {"a hall-sized box", 7, 0, 1, 7 * root3, "walk"},
      {"the hall at half size", 7, 0.5f, 2, 3.5f * root3, "walk"},
  };
  for (const TCase& c : cases) {
    const std::string path = (fs::path(::testing::TempDir()) / ("nadro_view_box-" + std::to_string(getpid()) + ".obj")).string();
    {
      std::ofstream obj(path);
      for (int i = 0; i < 8; ++i) obj << "v " << (i & 1 ? c.Side : 0) << " " << (i & 2 ? c.Side : 0) << " " << (i & 4 ? c.Side : 0) << "\n";
      obj << "f 1 2 4 3\nf 5 7 8 6\nf 1 5 6 2\nf 3 4 8 7\nf 1 3 7 5\nf 2 6 8 4\n";
    }
    TImportOptions options;
    options.Scale = c.Scale;
    ResetViewerState();
    ASSERT_TRUE(Load(path, options)) << c.Name;
    EXPECT_NEAR(App.Settings.MetresPerUnit, c.MetresPerUnit, 1e-4f) << c.Name;
    EXPECT_NEAR(Vec3Length(BoxSize()), c.Diagonal, 1e-3f) << c.Name;
    EXPECT_EQ(App.Settings.Navigation, c.Navigation) << c.Name;
    EXPECT_EQ(App.Settings.EyeHeight > 0, std::string(c.Navigation) == "walk") << c.Name;
    fs::remove(path);
  }
}

TEST_F(ImportedSceneTest, AModelCameraThatShowsTheModelStartsWithItsFieldOfView) {
  const std::string model = std::string(kTestModels) + "/Collada/duck.dae";
  if (!fs::exists(model)) GTEST_SKIP() << "assimp-testmodels is not installed";
  ASSERT_TRUE(Load(model));
  EXPECT_FALSE(Result.Summary.AddedCamera);
  // The file's yfov, 37.8492 degrees.
  EXPECT_NEAR(App.Settings.FieldOfView, 37.8492f, 0.01f);
  const TSceneObject* camera = App.FindObject(App.CurrentCamera);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->FileName, std::string("camera1"));
}

TEST_F(ImportedSceneTest, InfiniteVerticesLeaveTheSettingsInRange) {
  const std::string model = std::string(kTestModels) + "/glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb";
  if (!fs::exists(model)) GTEST_SKIP() << "assimp-testmodels is not installed";
  // Load fails the test on any message, the settings' range check among them.
  ASSERT_TRUE(Load(model));
  EXPECT_TRUE(App.Settings.Present);
  for (float value : {App.Settings.OctreeRange, App.Settings.FarPlane, App.Settings.WalkSpeed, App.Settings.FieldOfView})
    EXPECT_TRUE(std::isfinite(value) && value > 0) << value;
}

// Every triangle of the octree, with its corners' positions and normals.
struct TNormalsCheck {
  size_t Triangles = 0;
  size_t Agreeing = 0;  // the corners' normals lie on the side the winding says
  double SignedVolume = 0;
};

void CheckNode(const TOctree& octree, const TOctreeNode* node, TNormalsCheck& check) {
  if (node == nullptr) return;
  for (int i = 0; i < node->Count; ++i) {
    const auto* list = static_cast<const TMOOMSBuffer*>(node->Items[i]);
    const auto* indices = static_cast<const uint16_t*>(list->Data);
    for (int t = 0; t + 2 < list->DataSize / 2; t += 3) {
      TVector3 p[3], normal{0, 0, 0};
      for (int k = 0; k < 3; ++k) {
        const float* v = octree.Vertices + 5 * indices[t + k];
        const float* n = octree.Normals.data() + 3 * indices[t + k];
        p[k] = {v[0], v[1], v[2]};
        normal = Vec3Add(normal, TVector3{n[0], n[1], n[2]});
      }
      // The scene's axes are left-handed: the front side's winding is
      // clockwise there, so the right-handed cross product points in.
      const TVector3 inward = Cross(Vec3Sub(p[1], p[0]), Vec3Sub(p[2], p[0]));
      if (Vec3Length(inward) < 1e-12f) continue;
      ++check.Triangles;
      if (Dot(normal, inward) < 0) ++check.Agreeing;
      check.SignedVolume += Dot(p[0], Cross(p[1], p[2])) / 6.0;
    }
  }
  for (const TOctreeNode* child : node->Children) CheckNode(octree, child, check);
}

TEST_F(ImportedSceneTest, NormalsArePresentAndPointOutOfClosedMeshes) {
  struct TCase {
    const char* Model;
    double Agreeing;  // share of triangles at least
  };
  // The model's own normals (PLY, FBX), Assimp's from the winding (STL, Z up:
  // another axis change), and normals through node transforms (glTF).
  const TCase cases[] = {
      {"PLY/Wuson.ply", 0.99},
      {"FBX/box.fbx", 1.0},
      {"STL/Spider_binary.stl", 0.99},
      {"glTF2/BoxTextured-glTF/BoxTextured.gltf", 1.0},
  };
  // The embedded box with its mesh node mirrored (scale -1 along X): the
  // winding turns with the mirror, the normals must not.
  const std::string boxModel = std::string(kTestModels) + "/glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf";
  if (!fs::exists(boxModel)) GTEST_SKIP() << "assimp-testmodels is not installed";
  std::ifstream boxFile(boxModel);
  TJson box = TJson::parse(boxFile);
  box["nodes"][1]["scale"] = {-1.0, 1.0, 1.0};
  const std::string mirrored = (fs::path(::testing::TempDir()) / ("nadro_mirrored_box-" + std::to_string(getpid()) + ".gltf")).string();
  std::ofstream(mirrored) << box.dump();
  std::vector<TCase> all(std::begin(cases), std::end(cases));
  all.push_back({mirrored.c_str(), 1.0});
  for (const TCase& c : all) {
    const std::string model = c.Model[0] == '/' ? c.Model : std::string(kTestModels) + "/" + c.Model;
    if (!fs::exists(model)) GTEST_SKIP() << "assimp-testmodels is not installed";
    ResetViewerState();
    ASSERT_TRUE(Load(model)) << c.Model;
    EXPECT_TRUE(App.Settings.VertexNormals) << c.Model;
    EXPECT_EQ(App.Octree.NormalsSource, TNormalsSource::File) << c.Model;
    ASSERT_NE(App.Octree.DrawNormals(), nullptr) << c.Model;
    TNormalsCheck check;
    CheckNode(App.Octree, App.Octree.Root, check);
    ASSERT_GT(check.Triangles, 0u) << c.Model;
    EXPECT_GE(static_cast<double>(check.Agreeing) / check.Triangles, c.Agreeing) << c.Model;
    // Clockwise outside in left-handed axes: a closed mesh's signed volume
    // by the right-handed rule is negative.
    EXPECT_LT(check.SignedVolume, 0) << c.Model;
  }
  fs::remove(mirrored);
}

}  // namespace

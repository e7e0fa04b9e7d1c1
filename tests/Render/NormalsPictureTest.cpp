// Scenes whose vertices carry normals are lit by them: a sphere shows its
// roundness, faces turned from the light are darker. Without normals (an
// old scene) the same geometry is drawn in one flat colour, as always.
// The scene's settings block also gives the projection and the octree's
// draw range.
#include "Core/Application.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "Core/ZQFiles/ZQSWriter.h"
#include "RenderScene.h"

#include "Render/Render.h"
#include "Shell/Shell.h"
#include "TempFiles.h"
#include "TestSupport.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace RenderScene;

namespace {

// Diffuse white with a little ambient, so that an unlit side still shows.
void Matte(float (&colors)[17]) {
  for (float& c : colors) c = 0.0f;
  for (int i = 0; i < 3; ++i) {
    colors[i] = 0.6f;        // diffuse
    colors[4 + i] = 0.15f;   // ambient
  }
  colors[3] = colors[7] = colors[11] = colors[15] = 1.0f;
}

struct TMesh {
  std::vector<TZQSVertex> Vertices;
  std::vector<int32_t> Indices;
};

// A sphere of radius r around centre, its normals pointing out.
TMesh Sphere(TVector3 centre, float r) {
  constexpr int kRings = 24;
  constexpr int kSegments = 48;
  TMesh mesh;
  for (int ring = 0; ring <= kRings; ++ring) {
    const float theta = std::numbers::pi_v<float> * static_cast<float>(ring) / kRings;
    for (int segment = 0; segment <= kSegments; ++segment) {
      const float phi = 2.0f * std::numbers::pi_v<float> * static_cast<float>(segment) / kSegments;
      const TVector3 n = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
      mesh.Vertices.push_back({centre.x + r * n.x, centre.y + r * n.y, centre.z + r * n.z, 0, 0, n.x, n.y, n.z});
    }
  }
  for (int ring = 0; ring < kRings; ++ring) {
    for (int segment = 0; segment < kSegments; ++segment) {
      const int a = ring * (kSegments + 1) + segment;
      const int b = a + kSegments + 1;
      mesh.Indices.insert(mesh.Indices.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
  }
  return mesh;
}

// A square of side 2 facing -z (towards the camera) turned by angle degrees
// about the vertical axis through centre.
TMesh TurnedSquare(TVector3 centre, float degrees) {
  const float a = degrees * std::numbers::pi_v<float> / 180.0f;
  const TVector3 right = {std::cos(a), 0, std::sin(a)};
  const TVector3 normal = {std::sin(a), 0, -std::cos(a)};
  TMesh mesh;
  for (const auto& [sx, sy] : {std::pair{-1.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}})
    mesh.Vertices.push_back({centre.x + sx * right.x, centre.y + sy, centre.z + sx * right.z, 0, 0, normal.x, normal.y,
                             normal.z});
  mesh.Indices = {0, 1, 2, 1, 3, 2};
  return mesh;
}

enum class TWhere { Object, Octree };

class NormalsPicture : public TFrameTest {
 protected:

  // A camera at the origin looking along +z, a light straight behind it
  // shining the same way, and the meshes (as one object, or as the octree).
  void LoadScene(const std::vector<TMesh>& meshes, TWhere where, const TSceneSettings* settings) {
    if (where == TWhere::Object) LoadParts({meshes}, {}, settings);
    else LoadParts({}, meshes, settings);
  }
  // The same with objects of their own (in the order given, each of its
  // meshes) and the octree's meshes, drawn after them.
  void LoadParts(const std::vector<std::vector<TMesh>>& objects, const std::vector<TMesh>& octreeMeshes,
                 const TSceneSettings* settings) {
    TZQSWriter w;
    w.Version(5030);
    if (settings != nullptr) {
      ASSERT_TRUE(w.SceneSettings(*settings));
    }
    w.BeginObject();
    w.ObjectId("10");
    w.ObjectType(OT_CAMERA);
    w.ObjectMatrix(IdentityMatrix());
    w.EndObject();
    w.StartCamera("11");
    w.BeginObject();
    w.ObjectId("30");
    w.ObjectType(OT_LIGHT);
    w.ObjectMatrix(WithTranslation(IdentityMatrix(), 0, 0, -1000));
    w.EndObject();
    TZQSMaterial matte;
    matte.Id = "matte";
    Matte(matte.Colors);
    const auto join = [](const std::vector<TMesh>& meshes) {
      TMesh all;
      for (const TMesh& mesh : meshes) {
        const int first = static_cast<int>(all.Vertices.size());
        all.Vertices.insert(all.Vertices.end(), mesh.Vertices.begin(), mesh.Vertices.end());
        for (int32_t i : mesh.Indices) all.Indices.push_back(first + i);
      }
      return all;
    };
    int id = 40;
    for (const std::vector<TMesh>& meshes : objects) {
      const TMesh all = join(meshes);
      w.BeginObject();
      w.ObjectId(std::to_string(id++));
      w.ObjectType(OT_VISIBLEOBJECT);
      w.Vertices(all.Vertices);
      w.IndexList("matte", all.Indices);
      w.Material(matte);
      w.EndObject();
    }
    if (!octreeMeshes.empty()) {
      const TMesh all = join(octreeMeshes);
      const std::vector<TZQSVertex>& vertices = all.Vertices;
      TZQSOctree octree;
      TZQSOctreeMaterial material;
      material.Id = "matte";
      std::copy(std::begin(matte.Colors), std::end(matte.Colors), material.Colors);
      octree.Materials.push_back(material);
      octree.Vertices = vertices;
      octree.Root.BoxMin = {-50, -50, -50};
      octree.Root.BoxMax = {50, 50, 50};
      TZQSOctreeNode leaf;
      leaf.Lists.push_back({"matte", all.Indices});
      leaf.BoxMin = {vertices[0].x, vertices[0].y, vertices[0].z};
      leaf.BoxMax = leaf.BoxMin;
      for (const TZQSVertex& v : vertices) {
        leaf.BoxMin = {std::min(leaf.BoxMin.x, v.x), std::min(leaf.BoxMin.y, v.y), std::min(leaf.BoxMin.z, v.z)};
        leaf.BoxMax = {std::max(leaf.BoxMax.x, v.x), std::max(leaf.BoxMax.y, v.y), std::max(leaf.BoxMax.z, v.z)};
      }
      octree.Root.Children = {leaf};
      w.Octree(octree);
    }
    const std::string path = Dir.Write("scene.zqs", w.Data());
    SceneLoader.LoadSceneFile(path.c_str());
    EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{});
    SetSceneProjection(kWidth, kHeight);
    glMatrixMode(GL_MODELVIEW);
    RenderFrame();
  }
  int Brightness(TVector3 view) {
    const auto p = ScreenOf(view);
    const TRgb c = ReadPixel(p[0], p[1]);
    return c[0] + c[1] + c[2];
  }
  TTempDir Dir;
};

TEST_F(NormalsPicture, ASphereWithNormalsShowsItsRoundnessAndWithoutIsFlat) {
  TSceneSettings withNormals;
  withNormals.VertexNormals = true;
  for (TWhere where : {TWhere::Object, TWhere::Octree}) {
    for (const TSceneSettings* settings : {static_cast<const TSceneSettings*>(&withNormals), static_cast<const TSceneSettings*>(nullptr)}) {
      SCOPED_TRACE(testing::Message() << (where == TWhere::Object ? "object" : "octree")
                                      << (settings != nullptr ? " with normals" : " without"));
      PrepareFrame();
      LoadScene({Sphere({0, 0, 5}, 1)}, where, settings);
      // Across the face seen: the centre, and points ever nearer the rim.
      const int centre = Brightness({0, 0, 4});
      const int middle = Brightness({0.6f, 0, 4.2f});
      const int rim = Brightness({0, -0.95f, 4.7f});
      EXPECT_GT(centre, 0);
      EXPECT_GT(rim, 0);
      if (settings != nullptr) {
        EXPECT_GT(centre, middle + 30);
        EXPECT_GT(middle, rim + 60);
      } else {
        EXPECT_EQ(centre, middle);
        EXPECT_EQ(centre, rim);
      }
    }
  }
}

TEST_F(NormalsPicture, FacesTurnedFurtherFromTheLightAreDarker) {
  TSceneSettings withNormals;
  withNormals.VertexNormals = true;
  LoadScene({TurnedSquare({-1.5f, 0, 6}, 0), TurnedSquare({1.5f, 0, 6}, 60)}, TWhere::Object, &withNormals);
  const int facing = Brightness({-1.5f, 0, 6});
  const int turned = Brightness({1.5f, 0, 6});
  // Lambert: the turned face gets cos 60 = half the diffuse light.
  EXPECT_GT(facing, turned + 100);
  EXPECT_GT(turned, 0);

  // The same file without its settings block: one colour, as ever.
  PrepareFrame();
  LoadScene({TurnedSquare({-1.5f, 0, 6}, 0), TurnedSquare({1.5f, 0, 6}, 60)}, TWhere::Object, nullptr);
  EXPECT_EQ(Brightness({-1.5f, 0, 6}), Brightness({1.5f, 0, 6}));
}

// Lists without normals drawn after lists with them look exactly as in a
// scene without any: the GL state the normal arrays need is put back.
TEST_F(NormalsPicture, ListsWithoutNormalsLookAsEverBesideListsWithThem) {
  TSceneSettings withNormals;
  withNormals.VertexNormals = true;
  TMesh plain = TurnedSquare({1.5f, 0, 6}, 60);
  for (TZQSVertex& v : plain.Vertices) v.nx = v.ny = v.nz = 0.0f;  // no normals: drawn without
  const TMesh lit = TurnedSquare({-1.5f, 0, 6}, 30);
  LoadParts({{lit}, {plain}}, {TurnedSquare({0, 2.5f, 7}, 45)}, nullptr);
  const int objectAlone = Brightness({1.5f, 0, 6});
  const int octreeAlone = Brightness({0, 2.5f, 7});
  PrepareFrame();
  // Now the first object is drawn with normals; the second has none, and so
  // has the octree (its list holds the zero normals too).
  TMesh plainOctree = TurnedSquare({0, 2.5f, 7}, 45);
  for (TZQSVertex& v : plainOctree.Vertices) v.nx = v.ny = v.nz = 0.0f;
  LoadParts({{lit}, {plain}}, {plainOctree}, &withNormals);
  ASSERT_NE(App.FindObject("41"), nullptr);
  ASSERT_NE(App.FindObject("42"), nullptr);
  EXPECT_EQ(App.FindObject("41")->NormalsSource, TNormalsSource::File);
  EXPECT_EQ(App.FindObject("42")->NormalsSource, TNormalsSource::Rejected);
  EXPECT_EQ(App.Octree.NormalsSource, TNormalsSource::Rejected);
  EXPECT_NE(Brightness({-1.5f, 0, 6}), objectAlone);  // the lit one is shaded
  EXPECT_EQ(Brightness({1.5f, 0, 6}), objectAlone);
  EXPECT_EQ(Brightness({0, 2.5f, 7}), octreeAlone);
}

// An object matrix that scales leaves the lighting as it is: the GL makes
// the normals unit again.
TEST_F(NormalsPicture, AScaledObjectIsLitAsItsUnscaledSelf) {
  TSceneSettings withNormals;
  withNormals.VertexNormals = true;
  LoadParts({{TurnedSquare({0, 0, 2}, 30)}}, {}, &withNormals);
  const int unscaled = Brightness({0, 0, 6});
  TSceneObject* square = App.FindObject("41");
  ASSERT_NE(square, nullptr);
  for (float scale : {3.0f, 0.5f}) {
    square->Matrix = IdentityMatrix();
    for (int i : {0, 5, 10}) square->Matrix[i] = scale;
    RenderFrame();
    EXPECT_NEAR(Brightness({0, 0, 2 * scale}), unscaled, 3) << scale;
  }
}

TEST_F(NormalsPicture, ComputedNormalsShadeASceneWithoutAny) {
  TMesh sphere = Sphere({0, 0, 5}, 1);
  for (TZQSVertex& v : sphere.Vertices) v.nx = v.ny = v.nz = 0.0f;
  SceneLoader.NormalsMode = TNormalsMode::Compute;
  LoadScene({sphere}, TWhere::Object, nullptr);
  EXPECT_GT(Brightness({0, 0, 4}), Brightness({0, -0.95f, 4.7f}) + 90);
}

TEST_F(NormalsPicture, TheSettingsGiveTheProjectionAndTheOctreeRange) {
  // A square 14 units ahead, off to the side: outside the fixed 45 degrees
  // and 10 units of octree range, inside 90 degrees and 20 units.
  TSceneSettings wide;
  wide.FieldOfView = 90.0f;
  wide.OctreeRange = 20.0f;
  wide.FarPlane = 50.0f;
  const TVector3 where = {9, 0, 14};
  LoadScene({TurnedSquare(where, 0)}, TWhere::Octree, &wide);
  // With 90 degrees, x / z = 9 / 14 of the half width right of the centre.
  const int x = static_cast<int>(std::lround(kWidth / 2.0 + (9.0 / 14.0) * (kHeight / 2.0)));
  EXPECT_GT(ReadPixel(x, kHeight / 2)[0], 0);

  // Without the block the same octree is culled at 10 units, and the fixed
  // projection would put the square outside the picture anyway.
  PrepareFrame();
  LoadScene({TurnedSquare({2, 0, 14}, 0)}, TWhere::Octree, nullptr);
  EXPECT_EQ(Brightness({2, 0, 14}), 0);
}

}  // namespace

// A scene file written with the ZQS writer, loaded by the scene loader and
// drawn: the whole way from the file's UVs and texture file to the pixels.
#include "Core/Application.h"
#include "Core/Navigation/CollisionTriangles.h"
#include "Core/ZQFiles/LoadScene.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "Core/ZQFiles/ZQSWriter.h"
#include "RenderScene.h"

#include "Render/Render.h"
#include "TempFiles.h"
#include "TestSupport.h"

#include <cstring>
#include <string>
#include <vector>

using namespace RenderScene;

namespace {

// A 24-bit BMP of side x side pixels in four quadrants: red and yellow on
// top, blue and green below (rows stored bottom first, BGR, padded to 4).
TBytes QuadrantBmp(int side) {
  const int rowBytes = (side * 3 + 3) / 4 * 4;
  const int imageBytes = rowBytes * side;
  TBytes bmp;
  auto put16 = [&bmp](int v) { bmp.insert(bmp.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  auto put32 = [&bmp](int v) { bmp.insert(bmp.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
  bmp.insert(bmp.end(), {'B', 'M'});
  put32(54 + imageBytes), put32(0), put32(54);
  put32(40), put32(side), put32(side), put16(1), put16(24), put32(0), put32(imageBytes);
  put32(2835), put32(2835), put32(0), put32(0);
  for (int row = 0; row < side; ++row) {  // bottom row first
    const bool top = row >= side / 2;
    for (int x = 0; x < side; ++x) {
      const bool right = x >= side / 2;
      const TRgb c = top ? (right ? kYellow : kRed) : (right ? kGreen : kBlue);
      bmp.insert(bmp.end(), {uint8_t(c[2]), uint8_t(c[1]), uint8_t(c[0])});
    }
    bmp.insert(bmp.end(), static_cast<size_t>(rowBytes - side * 3), 0);
  }
  return bmp;
}

// Emission only: the colour drawn is the emission (times the texture).
void Emissive(float (&colors)[17], TRgb emission) {
  std::memset(colors, 0, sizeof colors);
  for (int i = 0; i < 3; ++i) colors[12 + i] = emission[i] / 255.0f;
  colors[3] = colors[7] = colors[11] = colors[15] = 1.0f;
}

// A quad of side 2 * half around centre in the XY plane, UVs as a scene
// file holds them (v = 0 at the top).
std::vector<TZQSVertex> QuadVertices(TVector3 centre, float half) {
  return {{centre.x - half, centre.y + half, centre.z, 0, 0},
          {centre.x + half, centre.y + half, centre.z, 1, 0},
          {centre.x - half, centre.y - half, centre.z, 0, 1},
          {centre.x + half, centre.y - half, centre.z, 1, 1}};
}
std::vector<int32_t> QuadIndices(int first) {
  return {first, first + 1, first + 2, first + 1, first + 3, first + 2};
}

// The start of a scene file: the camera (ID 11) at the origin looking
// along +Z, and object 20, a quad of side 2 * half at centre textured with
// wall.bmp and drawn in its colours (white emission).
void WriteCameraAndWall(TZQSWriter& w, TVector3 centre, float half) {
  w.Version(5030);
  w.BeginObject();
  w.ObjectId("10");
  w.ObjectType(2);
  w.ObjectMatrix(IdentityMatrix());
  w.EndObject();
  w.StartCamera("11");
  w.BeginObject();
  w.ObjectId("20");
  w.ObjectType(1);
  w.ObjectMatrix(WithTranslation(IdentityMatrix(), centre.x, centre.y, centre.z));
  w.Vertices(QuadVertices({0, 0, 0}, half));
  w.IndexList("wallmat", QuadIndices(0));
  TZQSMaterial wall;
  wall.Id = "wallmat";
  wall.TextureFile = "wall.bmp";
  Emissive(wall.Colors, {255, 255, 255});
  w.Material(wall);
  w.Texture("wall.bmp");
  w.EndObject();
}

class SceneFile : public TFrameTest {
 protected:
  TTempDir Dir;
};

// (Short names: the texture ID is its path, at most 63 characters.)
TEST_F(SceneFile, Draws) {
  Dir.Write("wall.bmp", QuadrantBmp(8));
  TZQSWriter w;
  // A textured wall 4 units ahead.
  WriteCameraAndWall(w, {0, 0, 4}, 1);
  // The static geometry: a cyan quad on the left, 6 units ahead, and a
  // second one 14 units ahead that the view test leaves out.
  TZQSOctree octree;
  TZQSOctreeMaterial floor;
  floor.Id = "floor";
  Emissive(floor.Colors, kCyan);
  octree.Materials.push_back(floor);
  octree.Vertices = QuadVertices({-2, 0, 6}, 0.5f);
  for (const TZQSVertex& v : QuadVertices({6, 0, 14}, 1)) octree.Vertices.push_back(v);
  octree.Root.BoxMin = {-50, -50, -50};
  octree.Root.BoxMax = {50, 50, 50};
  TZQSOctreeNode nearLeaf, farLeaf;
  nearLeaf.Lists.push_back({"floor", QuadIndices(0)});
  nearLeaf.BoxMin = {-2.5f, -0.5f, 6};
  nearLeaf.BoxMax = {-1.5f, 0.5f, 6};
  farLeaf.Lists.push_back({"floor", QuadIndices(4)});
  farLeaf.BoxMin = {5, -1, 14};
  farLeaf.BoxMax = {7, 1, 14};
  octree.Root.Children = {nearLeaf, farLeaf};
  w.Octree(octree);
  const std::string path = Dir.Write("scene.zqs", w.Data());

  SceneLoader.LoadSceneFile(path.c_str());
  EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{});
  ASSERT_NE(App.FindObject(App.CurrentCamera), nullptr);
  RenderFrame();

  // The picture stands upright and unmirrored.
  EXPECT_EQ(At({-0.5f, 0.5f, 4}), kRed);
  EXPECT_EQ(At({0.5f, 0.5f, 4}), kYellow);
  EXPECT_EQ(At({-0.5f, -0.5f, 4}), kBlue);
  EXPECT_EQ(At({0.5f, -0.5f, 4}), kGreen);
  EXPECT_EQ(At({-2, 0, 6}), kCyan);
  EXPECT_EQ(At({6, 0, 14}), kBlack);
  DrawAllNodes = 1;
  RenderFrame();
  DrawAllNodes = 0;
  EXPECT_EQ(At({6, 0, 14}), kCyan);
}

// An octree of one quad of the material, 6 units ahead at x.
TZQSOctree QuadOctree(const TZQSOctreeMaterial& material, float x) {
  TZQSOctree octree;
  octree.Materials.push_back(material);
  octree.Vertices = QuadVertices({x, 0, 6}, 0.5f);
  octree.Root.BoxMin = {-50, -50, -50};
  octree.Root.BoxMax = {50, 50, 50};
  octree.Root.Lists.push_back({material.Id, QuadIndices(0)});
  return octree;
}

// The viewer's load keeps only the positions of an octree that no texture
// is drawn on (no texture named, or one that did not load), and the frame,
// the collision triangles and the scene's bounds stay as they are with
// every coordinate kept. An octree with a texture keeps its coordinates.
TEST_F(SceneFile, OctreesWithoutATextureKeepTheirPositionsAloneAndLookTheSame) {
  Dir.Write("wall.bmp", QuadrantBmp(8));
  TZQSWriter w;
  // A textured object drawn before the octrees: its texture and coordinates
  // must not reach them.
  WriteCameraAndWall(w, {0, 1.5f, 6}, 0.5f);
  TZQSOctreeMaterial plain, missing, textured;
  plain.Id = "plain";
  Emissive(plain.Colors, kCyan);
  missing.Id = "missing";
  missing.TextureFile = "missing.bmp";
  Emissive(missing.Colors, kYellow);
  textured.Id = "textured";
  textured.TextureFile = "wall.bmp";
  Emissive(textured.Colors, kWhite);
  w.Octree(QuadOctree(plain, -1.5f));
  ASSERT_TRUE(w.ExtraOctree(QuadOctree(missing, 0)));
  ASSERT_TRUE(w.ExtraOctree(QuadOctree(textured, 1.5f)));
  const std::string path = Dir.Write("scene.zqs", w.Data());

  struct TLoaded {
    std::vector<int> VertexFloats;
    std::vector<uint8_t> Frame;
    std::vector<TCollisionTriangle> Triangles;
    TQueryBox Bounds{};
    std::vector<std::string> Boxes;
  };
  const auto load = [this, &path](bool drop) {
    TSceneLoadOptions options;
    options.DropUnusedTextureCoordinates = drop;
    Boxes.Clear();
    LoadScene(TSceneSource::File(path.c_str()), options);
    TLoaded loaded;
    loaded.Boxes = Boxes.Texts();
    App.ForEachOctree([&loaded](const TOctree& octree) { loaded.VertexFloats.push_back(octree.VertexFloats); });
    RenderFrame();
    loaded.Frame = ReadFrame();
    App.ForEachOctree([&loaded](const TOctree& octree) {
      GatherOctreeTriangles(octree, {glm::vec3(-100), glm::vec3(100)}, loaded.Triangles);
    });
    EXPECT_TRUE(SceneBounds(loaded.Bounds));
    return loaded;
  };
  const TLoaded full = load(false), lean = load(true), again = load(false);
  EXPECT_EQ(full.VertexFloats, (std::vector<int>{kVertexFloats, kVertexFloats, kVertexFloats}));
  EXPECT_EQ(again.VertexFloats, full.VertexFloats);  // a later load starts from full vertices
  EXPECT_EQ(lean.VertexFloats, (std::vector<int>{kPositionFloats, kPositionFloats, kVertexFloats}));
  EXPECT_EQ(lean.Boxes, full.Boxes);
  EXPECT_EQ(At({-1.5f, 0, 6}), kCyan);
  EXPECT_EQ(At({0, 0, 6}), kYellow);
  EXPECT_EQ(At({1.25f, 0.25f, 6}), kRed);  // the texture's top left quadrant
  EXPECT_TRUE(lean.Frame == full.Frame);
  EXPECT_TRUE(again.Frame == full.Frame);
  ASSERT_EQ(lean.Triangles.size(), 6u);
  ASSERT_EQ(lean.Triangles.size(), full.Triangles.size());
  for (size_t i = 0; i < full.Triangles.size(); ++i) {
    EXPECT_EQ(lean.Triangles[i].A, full.Triangles[i].A) << i;
    EXPECT_EQ(lean.Triangles[i].B, full.Triangles[i].B) << i;
    EXPECT_EQ(lean.Triangles[i].C, full.Triangles[i].C) << i;
  }
  EXPECT_EQ(lean.Bounds.Min, full.Bounds.Min);
  EXPECT_EQ(lean.Bounds.Max, full.Bounds.Max);
}

}  // namespace

// Vertex normals of objects and of the octree: which of the file's are kept
// for drawing, and the normals made from the triangles at load.
#include "SceneFixture.h"

#include "Core/ZQFiles/SceneNormals.h"

#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace {

using VertexNormalsTest = SceneLoadTest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A triangle whose three vertices carry the normal n (or, with tilt, that
// normal for the first two and a bad one for the last).
std::vector<TZQSVertex> Triangle(TVector3 n, TVector3 last) {
  return {{0, 0, 0, 0, 0, n.x, n.y, n.z}, {1, 0, 0, 1, 0, n.x, n.y, n.z}, {0, 1, 0, 0, 1, last.x, last.y, last.z}};
}

void WriteScene(TZQSWriter& w, bool flag, const std::vector<TZQSVertex>& vertices) {
  w.Version(5030);
  TSceneSettings settings;
  settings.VertexNormals = flag;
  if (flag) w.SceneSettings(settings);
  WriteObject(w, "4", OT_VISIBLEOBJECT, [&](TZQSWriter& o) {
    o.Vertices(vertices);
    o.IndexList("m", {0, 1, 2});
  });
  TZQSOctree octree;
  octree.Vertices = vertices;
  octree.Root.Lists = {{"m", {0, 1, 2}}};
  w.Octree(octree);
}

TEST_F(VertexNormalsTest, TheFileNormalsAreDrawnWhereTheModeAndTheirLengthsSaySo) {
  const TVector3 up{0, 0, 1};
  const TVector3 tilted{0.6f, 0, 0.8f};
  const struct {
    const char* Name;
    TNormalsMode Mode;
    bool Flag;
    TVector3 Last;
    TNormalsSource Expected;
  } cases[] = {
      {"AutoWithFlag", TNormalsMode::Auto, true, tilted, TNormalsSource::File},
      {"AutoWithoutFlag", TNormalsMode::Auto, false, tilted, TNormalsSource::None},
      {"AutoNaN", TNormalsMode::Auto, true, {kNaN, 0, 1}, TNormalsSource::Rejected},
      {"AutoInfinite", TNormalsMode::Auto, true, {0, kInf, 0}, TNormalsSource::Rejected},
      {"AutoZero", TNormalsMode::Auto, true, {0, 0, 0}, TNormalsSource::Rejected},
      {"AutoTooLong", TNormalsMode::Auto, true, {0, 0, 1.0012f}, TNormalsSource::Rejected},
      {"AutoWithinTolerance", TNormalsMode::Auto, true, {0, 0, 0.9992f}, TNormalsSource::File},
      {"FileWithoutFlag", TNormalsMode::File, false, tilted, TNormalsSource::File},
      {"FileZero", TNormalsMode::File, false, {0, 0, 0}, TNormalsSource::Rejected},
      {"OffWithFlag", TNormalsMode::Off, true, tilted, TNormalsSource::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    SceneLoader.NormalsMode = c.Mode;
    TZQSWriter w;
    WriteScene(w, c.Flag, Triangle(up, c.Last));
    Load(w);
    EXPECT_TRUE(Boxes.Texts().empty());
    TSceneObject* object = Object("5");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->NormalsSource, c.Expected);
    EXPECT_EQ(App.Octree.NormalsSource, c.Expected);
    // The positions and texture coordinates are as always.
    ASSERT_EQ(object->VertexCount(), 3);
    const auto* v = static_cast<const float*>(object->Vertices.Data);
    EXPECT_EQ(std::vector<float>(v, v + 15), (std::vector<float>{0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 0}));
    if (c.Expected != TNormalsSource::File) {
      EXPECT_EQ(object->DrawNormals(), nullptr);
      EXPECT_EQ(App.Octree.DrawNormals(), nullptr);
      continue;
    }
    const std::vector<float> expected = {0, 0, 1, 0, 0, 1, c.Last.x, c.Last.y, c.Last.z};
    ASSERT_NE(object->DrawNormals(), nullptr);
    EXPECT_EQ(std::vector<float>(object->DrawNormals(), object->DrawNormals() + 9), expected);
    ASSERT_NE(App.Octree.DrawNormals(), nullptr);
    EXPECT_EQ(std::vector<float>(App.Octree.DrawNormals(), App.Octree.DrawNormals() + 9), expected);
  }
}

TEST_F(VertexNormalsTest, AnObjectThatCopiesVerticesCopiesTheirNormals) {
  TZQSWriter w;
  TSceneSettings settings;
  settings.VertexNormals = true;
  w.SceneSettings(settings);
  WriteObject(w, "4", OT_VISIBLEOBJECT, [](TZQSWriter& o) {
    o.Vertices(Triangle({0, 1, 0}, {0, 1, 0}));
    o.IndexList("m", {0, 1, 2});
  });
  WriteObject(w, "6", OT_VISIBLEOBJECT, [](TZQSWriter& o) {
    o.FileIndex("5");
    o.IndexList("m", {0, 1, 2});
  });
  Load(w);
  TSceneObject* copy = Object("7");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->NormalsSource, TNormalsSource::File);
  ASSERT_NE(copy->DrawNormals(), nullptr);
  EXPECT_EQ(copy->DrawNormals()[4], 1.0f);
}

// A closed cube of 8 shared corners, each triangle clockwise seen from
// outside as the scene files' front faces are (12 triangles).
std::vector<TZQSVertex> CubeCorners() {
  std::vector<TZQSVertex> corners;
  for (int i = 0; i < 8; ++i)
    corners.push_back({static_cast<float>(i & 1), static_cast<float>((i >> 1) & 1), static_cast<float>((i >> 2) & 1)});
  return corners;
}
const std::vector<int32_t> kCubeIndices = {
    0, 1, 2, 1, 3, 2,  // z = 0, facing -z
    4, 6, 5, 5, 6, 7,  // z = 1, facing +z
    0, 4, 1, 1, 4, 5,  // y = 0, facing -y
    2, 3, 6, 3, 7, 6,  // y = 1, facing +y
    0, 2, 4, 2, 6, 4,  // x = 0, facing -x
    1, 5, 3, 3, 5, 7,  // x = 1, facing +x
};

// Every corner of every triangle: its position and its normal.
void ExpectCubeFaceNormals(const float* vertices, const float* normals, const uint16_t* indices, int count) {
  std::set<int> used;
  for (int t = 0; t < count; t += 3) {
    // The face's outward normal is the axis on which all three corners agree.
    for (int axis = 0; axis < 3; ++axis) {
      const float a = vertices[indices[t] * kVertexFloats + axis];
      if (a != vertices[indices[t + 1] * kVertexFloats + axis] || a != vertices[indices[t + 2] * kVertexFloats + axis])
        continue;
      for (int k = 0; k < 3; ++k) {
        const float* n = normals + indices[t + k] * kNormalFloats;
        EXPECT_FLOAT_EQ(n[axis], a == 0.0f ? -1.0f : 1.0f) << t << " " << k;
        EXPECT_FLOAT_EQ(n[(axis + 1) % 3], 0.0f);
        used.insert(indices[t + k]);
      }
    }
  }
  EXPECT_EQ(used.size(), 24u);  // each corner split into one vertex per face
}

TEST_F(VertexNormalsTest, ComputedNormalsSplitAtCreasesAndPointOut) {
  SceneLoader.NormalsMode = TNormalsMode::Compute;
  TZQSWriter w;
  WriteObject(w, "4", OT_VISIBLEOBJECT, [](TZQSWriter& o) {
    o.Vertices(CubeCorners());
    o.IndexList("m", kCubeIndices);
  });
  TZQSOctree octree;
  octree.Vertices = CubeCorners();
  octree.Root.Lists = {{"m", kCubeIndices}};
  w.Octree(octree);
  Load(w);
  TSceneObject* cube = Object("5");
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->NormalsSource, TNormalsSource::Computed);
  ASSERT_EQ(cube->VertexCount(), 24);
  // The split renumbers corners up to the last copy: the draws' largest
  // index follows.
  EXPECT_EQ(cube->GetMesh(0)->LargestIndex, 23);
  ASSERT_NE(cube->DrawNormals(), nullptr);
  ExpectCubeFaceNormals(static_cast<const float*>(cube->Vertices.Data), cube->DrawNormals(), cube->MeshIndices(0), 36);
  // The first eight vertices are the file's, the rest copies of them.
  const auto* v = static_cast<const float*>(cube->Vertices.Data);
  EXPECT_EQ(v[7 * kVertexFloats], 1.0f);
  EXPECT_EQ(v[7 * kVertexFloats + 2], 1.0f);

  EXPECT_EQ(App.Octree.NormalsSource, TNormalsSource::Computed);
  ASSERT_EQ(App.Octree.VertexCount, 24);
  EXPECT_EQ(App.Octree.LargestIndex, 23);
  ASSERT_NE(App.Octree.DrawNormals(), nullptr);
  auto* list = static_cast<TMOOMSBuffer*>(App.Octree.Root->Items[0]);
  ExpectCubeFaceNormals(App.Octree.Vertices, App.Octree.DrawNormals(), static_cast<const uint16_t*>(list->Data), 36);
}

TEST(ComputeSmoothNormals, AverageAcrossGentleFoldsAndSeams) {
  // Two triangles folded by 20 degrees along the x axis, the second with
  // its own copies of the shared edge's vertices (a texture seam).
  const float s = std::sin(20.0f * 3.14159265f / 180.0f);
  const float c = std::cos(20.0f * 3.14159265f / 180.0f);
  const std::vector<float> vertices = {
      0, 0, 0, 0, 0,  1, 0, 0, 0, 0,  0, -1, 0, 0, 0,        // flat in z = 0
      0, 0, 0, 0, 0,  1, 0, 0, 0, 0,  0, c, s, 0, 0,         // folded up
  };
  std::vector<uint16_t> indices = {0, 1, 2, 3, 5, 4};
  const std::vector<std::span<uint16_t>> lists = {indices};
  std::vector<float> normals;
  std::vector<int32_t> splits;
  ComputeSmoothNormals(vertices.data(), 6, lists, kCreaseAngleDegrees, normals, splits);
  EXPECT_TRUE(splits.empty());
  ASSERT_EQ(normals.size(), 18u);
  EXPECT_TRUE(NormalsAreUnit(normals.data(), 6));
  // The seam's vertices share the averaged normal, halfway between the faces.
  for (int v : {0, 1, 3, 4}) {
    EXPECT_NEAR(normals[v * 3 + 1], -std::sin(10.0f * 3.14159265f / 180.0f), 1e-4) << v;
    EXPECT_GT(normals[v * 3 + 2], 0.98f) << v;
  }
  EXPECT_EQ(std::vector<float>(normals.begin() + 6, normals.begin() + 9), (std::vector<float>{0, 0, 1}));
  EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 3, 5, 4}));
}

}  // namespace

namespace {

TEST(NormalsAreUnit, FindsABadNormalWhereverItStands) {
  constexpr int kCount = 21;
  std::vector<float> normals;
  for (int i = 0; i < kCount; ++i) normals.insert(normals.end(), {0.0f, 0.6f, 0.8f});
  EXPECT_TRUE(NormalsAreUnit(normals.data(), kCount));
  EXPECT_TRUE(NormalsAreUnit(normals.data(), 0));
  for (int at : {0, 7, 8, 15, 16, 20}) {
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0f, 0.5f}) {
      std::vector<float> damaged = normals;
      damaged[static_cast<size_t>(at) * 3 + 1] = bad;
      EXPECT_FALSE(NormalsAreUnit(damaged.data(), kCount)) << at << " " << bad;
    }
  }
}

}  // namespace

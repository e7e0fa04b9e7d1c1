// The import's own normal and weld passes against the Assimp steps they
// stand in for, on real models and on a fixture of creases and near
// positions: after the same read, the meshes must come out byte for byte
// the same (every channel, the faces, the bone weights, the morph targets).
#include "SmoothNormals.h"

#include "CaseName.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr const char* kModelFolder = "/usr/share/assimp/models/";
// The steps the import reads with before its passes.
const unsigned kRead = aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_GenUVCoords |
                       aiProcess_TransformUVCoords | aiProcess_ValidateDataStructure;

// Two folded strips: one folded at 90 degrees (split at an 80 degree
// crease, smooth at 100), one at 60 degrees, and corners that repeat a
// position up to a hair (well within the mesh's tolerance), or exactly with
// another texture coordinate, so that both the search radius and the
// weld's channels decide.
constexpr const char* kFoldedObj =
    "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nv 0 1 0\nv 0 1 1\n"
    "v 0.0000001 0 0\nv 0 0 1.0000001\n"
    "v 3 0 0\nv 4 0 0\nv 4 0 1\nv 3 0 1\nv 2.5 0.866 0\nv 2.5 0.866 1\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 0.5\n"
    "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\nf 7/5 8/4 6/3\nf 7/1 6/3 5/2\n"
    "f 9/1 10/2 11/3\nf 9/1 11/3 12/4\nf 9/1 12/4 14/3\nf 9/1 14/3 13/2\n";

// Triangles among clusters of corners scattered up to twice the normal
// pass's search radius (a ten-thousandth of the box's diagonal) around a
// few thousand centres, so that some corners of a cluster lie within the
// radius of each other and some just beyond; more than 65,536 of them, so
// that the pass searches through its grid.
std::string ClusteredObj() {
  uint32_t state = 12345;
  const auto next = [&state]() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;  // 0..1
  };
  const float radius = 1e-4f * std::sqrt(3.0f);
  std::string obj;
  char line[96];
  static float centres[3000][3];
  for (auto& centre : centres)
    for (float& c : centre) c = next();
  const int corners = 72000;
  for (int v = 0; v < corners; ++v) {
    const float* centre = centres[static_cast<int>(next() * 2999.99f)];
    float p[3];
    for (int a = 0; a < 3; ++a) p[a] = centre[a] + (next() - 0.5f) * 4 * radius;
    std::snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", p[0], p[1], p[2]);
    obj += line;
  }
  // The box's corners, so that the radius is the one above.
  obj += "v 0 0 0\nv 1 1 1\nf 72001 72002 1\n";
  for (int f = 0; f + 3 <= corners; f += 3) {
    std::snprintf(line, sizeof line, "f %d %d %d\n", f + 1, f + 2, f + 3);
    obj += line;
  }
  return obj;
}

struct TPassCase {
  const char* Name;
  const char* Model;  // under the package's model folder; "" the folded strips, "*" the clusters
  float Crease;
};

void PrintTo(const TPassCase& c, std::ostream* out) { *out << c.Name; }

const TPassCase kCases[] = {
    {"fixture at the import's crease", "", 80},
    {"fixture smooth over every fold", "", 100},
    {"fixture split at a narrow crease", "", 30},
    {"clusters of corners around the search radius", "*", 80},
    {"OBJ of 55 meshes without normals", "OBJ/regr01.obj", 80},
    {"OFF sharing vertices between faces", "OFF/Wuson.off", 80},
    {"Collada concave polygon", "Collada/ConcavePolygon.dae", 80},
    {"MD5 cube with bones, no normals", "MD5/SimpleCube.md5mesh", 80},
    {"SMD creature with bones", "SMD/WusonSMD.smd", 80},
    {"FBX with tangents and bones", "FBX/huesitos.fbx", 80},
    {"Collada cube with two texture sets", "Collada/cube_with_2UVs.DAE", 80},
    {"PLY with vertex colours", "PLY/float-color.ply", 80},
    {"glTF morphing cube", "glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf", 80},
    {"binary STL", "STL/Spider_binary.stl", 80},
};

const aiScene* Read(Assimp::Importer& importer, const TPassCase& c) {
  importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
  importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, c.Crease);
  if (c.Model[0] == '\0') return importer.ReadFileFromMemory(kFoldedObj, std::strlen(kFoldedObj), kRead, "obj");
  if (c.Model[0] == '*') {
    static const std::string clusters = ClusteredObj();
    return importer.ReadFileFromMemory(clusters.data(), clusters.size(), kRead, "obj");
  }
  return importer.ReadFile(std::string(kModelFolder) + c.Model, kRead);
}

template <typename T>
void ExpectSameArray(const T* expected, const T* actual, unsigned count, const std::string& what) {
  ASSERT_EQ(expected == nullptr, actual == nullptr) << what;
  if (expected != nullptr) {
    EXPECT_EQ(std::memcmp(expected, actual, sizeof(T) * count), 0) << what;
  }
}

template <typename TMesh>
void ExpectSameVertices(const TMesh& expected, const TMesh& actual, const std::string& what) {
  ASSERT_EQ(expected.mNumVertices, actual.mNumVertices) << what;
  const unsigned n = expected.mNumVertices;
  ExpectSameArray(expected.mVertices, actual.mVertices, n, what + " positions");
  ExpectSameArray(expected.mNormals, actual.mNormals, n, what + " normals");
  ExpectSameArray(expected.mTangents, actual.mTangents, n, what + " tangents");
  ExpectSameArray(expected.mBitangents, actual.mBitangents, n, what + " bitangents");
  for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++c)
    ExpectSameArray(expected.mTextureCoords[c], actual.mTextureCoords[c], n, what + " uv " + std::to_string(c));
  for (unsigned c = 0; c < AI_MAX_NUMBER_OF_COLOR_SETS; ++c)
    ExpectSameArray(expected.mColors[c], actual.mColors[c], n, what + " colours " + std::to_string(c));
}

void ExpectSameMesh(const aiMesh& expected, const aiMesh& actual, const std::string& what) {
  ExpectSameVertices(expected, actual, what);
  ASSERT_EQ(expected.mNumFaces, actual.mNumFaces) << what;
  for (unsigned f = 0; f < expected.mNumFaces; ++f) {
    ASSERT_EQ(expected.mFaces[f].mNumIndices, actual.mFaces[f].mNumIndices) << what;
    ExpectSameArray(expected.mFaces[f].mIndices, actual.mFaces[f].mIndices, expected.mFaces[f].mNumIndices,
                    what + " face " + std::to_string(f));
  }
  ASSERT_EQ(expected.mNumBones, actual.mNumBones) << what;
  for (unsigned b = 0; b < expected.mNumBones; ++b) {
    ASSERT_EQ(expected.mBones[b]->mNumWeights, actual.mBones[b]->mNumWeights) << what << " bone " << b;
    for (unsigned w = 0; w < expected.mBones[b]->mNumWeights; ++w) {
      EXPECT_EQ(expected.mBones[b]->mWeights[w].mVertexId, actual.mBones[b]->mWeights[w].mVertexId) << what;
      EXPECT_EQ(expected.mBones[b]->mWeights[w].mWeight, actual.mBones[b]->mWeights[w].mWeight) << what;
    }
  }
  ASSERT_EQ(expected.mNumAnimMeshes, actual.mNumAnimMeshes) << what;
  for (unsigned a = 0; a < expected.mNumAnimMeshes; ++a)
    ExpectSameVertices(*expected.mAnimMeshes[a], *actual.mAnimMeshes[a], what + " morph target " + std::to_string(a));
}

class MeshPassesTest : public ::testing::TestWithParam<TPassCase> {};

TEST_P(MeshPassesTest, GiveWhatAssimpsStepsGive) {
  const TPassCase& c = GetParam();
  if (c.Model[0] != '\0' && c.Model[0] != '*' && !fs::exists(std::string(kModelFolder) + c.Model))
    GTEST_SKIP() << "assimp-testmodels is not installed";
  Assimp::Importer theirs, ours;
  const aiScene* expected = Read(theirs, c);
  const aiScene* actual = Read(ours, c);
  ASSERT_NE(expected, nullptr) << theirs.GetErrorString();
  ASSERT_NE(actual, nullptr);
  ASSERT_EQ(expected->mNumMeshes, actual->mNumMeshes);

  expected = theirs.ApplyPostProcessing(aiProcess_GenSmoothNormals);
  ASSERT_NE(expected, nullptr);
  bool generated = false;
  for (unsigned m = 0; m < actual->mNumMeshes; ++m) {
    generated = generated || actual->mMeshes[m]->mNormals == nullptr;
    GenerateSmoothNormals(*actual->mMeshes[m], c.Crease);
  }
  for (unsigned m = 0; m < actual->mNumMeshes; ++m)
    ExpectSameMesh(*expected->mMeshes[m], *actual->mMeshes[m], "mesh " + std::to_string(m) + " with normals");

  expected = theirs.ApplyPostProcessing(aiProcess_JoinIdenticalVertices);
  ASSERT_NE(expected, nullptr);
  unsigned before = 0, after = 0;
  for (unsigned m = 0; m < actual->mNumMeshes; ++m) {
    before += actual->mMeshes[m]->mNumVertices;
    JoinIdenticalVertices(*actual->mMeshes[m]);
    after += actual->mMeshes[m]->mNumVertices;
  }
  for (unsigned m = 0; m < actual->mNumMeshes; ++m)
    ExpectSameMesh(*expected->mMeshes[m], *actual->mMeshes[m], "mesh " + std::to_string(m) + " welded");
  // The fixture is there for both passes: it has no normals, and corners
  // to weld.
  if (c.Model[0] == '\0') {
    EXPECT_TRUE(generated && after < before);
  }
}

INSTANTIATE_TEST_SUITE_P(Models, MeshPassesTest, ::testing::ValuesIn(kCases), TCaseName());

// A mesh that no read would give: faces naming vertices past the end, a
// bone weight past the end, an unused vertex. Both passes stay within the
// arrays; the weld keeps indices past the end past it (the conversion
// leaves such faces out), and drops the unused vertex.
TEST(MeshPassesRobustness, IndicesPastTheEndStayOutside) {
  aiMesh mesh;
  mesh.mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  mesh.mNumVertices = 5;
  mesh.mVertices = new aiVector3D[5]{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {9, 9, 9}};
  mesh.mNumFaces = 2;
  mesh.mFaces = new aiFace[2];
  const unsigned corners[2][3] = {{0, 1, 2}, {3, 2, 7}};
  for (int f = 0; f < 2; ++f) {
    mesh.mFaces[f].mNumIndices = 3;
    mesh.mFaces[f].mIndices = new unsigned[3]{corners[f][0], corners[f][1], corners[f][2]};
  }
  mesh.mNumBones = 1;
  mesh.mBones = new aiBone*[1]{new aiBone};
  mesh.mBones[0]->mNumWeights = 2;
  mesh.mBones[0]->mWeights = new aiVertexWeight[2]{{1, 0.5f}, {40, 0.5f}};

  JoinIdenticalVertices(mesh);
  // Vertex 3 joins vertex 0 (same position, nothing else), vertex 4 is used
  // by no face.
  EXPECT_EQ(mesh.mNumVertices, 3u);
  EXPECT_EQ(mesh.mFaces[1].mIndices[0], 0u);
  EXPECT_GE(mesh.mFaces[1].mIndices[2], mesh.mNumVertices);
  ASSERT_EQ(mesh.mBones[0]->mNumWeights, 1u);
  EXPECT_EQ(mesh.mBones[0]->mWeights[0].mVertexId, 1u);
  // The face past the end gives no normal; the others their face's.
  GenerateSmoothNormals(mesh, 80);
  ASSERT_NE(mesh.mNormals, nullptr);
  for (unsigned v = 0; v < mesh.mNumVertices; ++v) EXPECT_EQ(mesh.mNormals[v], aiVector3D(0, 0, 1)) << v;
}

}  // namespace
